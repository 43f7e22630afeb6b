/*
 * Keeps one current front end for the whole program as an unowned pointer, which starts at a
 * silent implementation and returns to it on null, so a caller always gets a usable object. An
 * installed front end must outlive its installation.
 */
#include "uUserInterface.h"

TMsgButtons::TMsgButtons(std::initializer_list<TMsgButton> Buttons) {
  // Order and duplicates leave no trace: Yes and No give 4 | 8 = 12 either way round.
  for (TMsgButton b : Buttons) Mask |= Bit(b);
}

TMsgButtons::TMsgButtons(std::initializer_list<TMsgButton> Buttons, TMsgButton Default) : TMsgButtons(Buttons) {
  if (Contains(Default)) FDefault = Default;
}

namespace {

// Used when no front end is installed: a batch run must never wait for a person.
class TSilentUserInterface final : public TUserInterface {
public:
  void ShowMessage(TMsgKind, const std::string&, const std::string&) override {}
  TMsgButton Confirm(TMsgKind, const std::string&, const std::string&, TMsgButtons Buttons) override {
    if (Buttons.Contains(TMsgButton::No)) return TMsgButton::No;
    if (Buttons.Contains(TMsgButton::Cancel)) return TMsgButton::Cancel;
    return TMsgButton::OK;
  }
  std::optional<std::string> SelectFolder(const std::string&, const std::string&) override { return {}; }
  std::optional<std::string> SelectFile(const std::string&, const std::string&) override { return {}; }
  void Notify(int, int, std::string_view) override {}
  void ProcessPendingInput() override {}
};

TSilentUserInterface SilentUi;
TUserInterface* CurrentUi = &SilentUi;

}  // namespace

TUserInterface& UserInterface() { return *CurrentUi; }

TUserInterface* SetUserInterface(TUserInterface* Ui) {
  TUserInterface* previous = CurrentUi;
  CurrentUi = Ui ? Ui : &SilentUi;
  // The silent one is reported as nullptr, which this function accepts back, so nested scopes can
  // restore it.
  return previous == &SilentUi ? nullptr : previous;
}
