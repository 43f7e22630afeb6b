#pragma once
// A front end for tests: records everything shown to the person and answers questions
// and prompts from lists given in advance, in order.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "uUserInterface.h"

class TScriptedUserInterface final : public TUserInterface {
public:
  // One thing shown: a message box, a question, a prompt.
  struct TShown {
    std::string What;  // "info", "error", "warning", "confirm", "folder", "file"
    std::string Caption;
    std::string Text;
    bool operator==(const TShown&) const = default;
  };
  // One notification.
  struct TNotification {
    int Code;
    int State;
    std::string Text;
    bool operator==(const TNotification&) const = default;
  };

  std::vector<TShown> Shown;
  std::vector<TNotification> Notifications;
  std::deque<TMsgButton> Answers;                    // for Confirm; empty: No, else Cancel
  std::deque<std::optional<std::string>> Folders;    // for SelectFolder; empty: cancelled
  std::deque<std::optional<std::string>> Files;      // for SelectFile; empty: cancelled
  int PendingInputCalls = 0;
  // Called from ProcessPendingInput, e.g. to press Stop in the middle of a run.
  std::function<void()> OnPendingInput;
  // Called for every notification after it is recorded.
  std::function<void(const TNotification&)> OnNotify;

  // Every question and folder prompt asked with its identity, in order; each is also
  // recorded in Shown and answered as Confirm and SelectFolder answer.
  std::vector<TQuestion> Questions;

  TMsgButton Ask(const TQuestion& Question) override;
  std::optional<std::string> AskFolder(const TQuestion& Question) override;
  void ShowMessage(TMsgKind Kind, const std::string& Caption, const std::string& Text) override;
  TMsgButton Confirm(TMsgKind Kind, const std::string& Caption, const std::string& Text,
                     TMsgButtons Buttons) override;
  std::optional<std::string> SelectFolder(const std::string& Caption,
                                          const std::string& StartFolder) override;
  std::optional<std::string> SelectFile(const std::string& Title, const std::string& Filter) override;
  void Notify(int Code, int State, std::string_view Text) override;
  void ProcessPendingInput() override;

  // The step notifications (codes 199 and 200 to 214) only, as "199", "200:3", ...
  std::vector<std::string> StepTrace() const;
};
