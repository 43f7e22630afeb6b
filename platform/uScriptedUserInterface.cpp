#include "uScriptedUserInterface.h"

#include <stdexcept>

TMsgButton TScriptedUserInterface::Ask(const TQuestion& Question) {
  Questions.push_back(Question);
  return Confirm(Question.Icon, Question.Caption, Question.Text, Question.Buttons);
}

std::optional<std::string> TScriptedUserInterface::AskFolder(const TQuestion& Question) {
  Questions.push_back(Question);
  return SelectFolder(Question.Text, Question.Folder);
}

void TScriptedUserInterface::ShowMessage(TMsgKind Kind, const std::string& Caption,
                                         const std::string& Text) {
  const char* what = Kind == TMsgKind::Error     ? "error"
                     : Kind == TMsgKind::Warning ? "warning"
                                                 : "info";
  Shown.push_back({what, Caption, Text});
}

TMsgButton TScriptedUserInterface::Confirm(TMsgKind, const std::string& Caption,
                                           const std::string& Text, TMsgButtons Buttons) {
  Shown.push_back({"confirm", Caption, Text});
  // An exhausted queue declines rather than agrees, so unscripted questions never get a Yes.
  if (Answers.empty()) return Buttons.Contains(TMsgButton::No) ? TMsgButton::No : TMsgButton::Cancel;
  TMsgButton answer = Answers.front();
  Answers.pop_front();
  // The question is already logged and the answer used up when this throws, so a caller that
  // catches it goes on with the next answer.
  if (!Buttons.Contains(answer))
    throw std::logic_error("scripted answer is not among the buttons of: " + Text);
  return answer;
}

std::optional<std::string> TScriptedUserInterface::SelectFolder(const std::string& Caption,
                                                                const std::string& StartFolder) {
  Shown.push_back({"folder", Caption, StartFolder});
  if (Folders.empty()) return std::nullopt;
  auto folder = Folders.front();
  Folders.pop_front();
  return folder;
}

std::optional<std::string> TScriptedUserInterface::SelectFile(const std::string& Title,
                                                              const std::string& Filter) {
  Shown.push_back({"file", Title, Filter});
  if (Files.empty()) return std::nullopt;
  auto file = Files.front();
  Files.pop_front();
  return file;
}

void TScriptedUserInterface::Notify(int Code, int State, std::string_view Text) {
  // Text is only a view, so the log keeps its own copy.
  Notifications.push_back({Code, State, std::string(Text)});
  if (OnNotify) OnNotify(Notifications.back());
}

void TScriptedUserInterface::ProcessPendingInput() {
  ++PendingInputCalls;
  // The handler sees a count that already includes this call.
  if (OnPendingInput) OnPendingInput();
}

std::vector<std::string> TScriptedUserInterface::StepTrace() const {
  std::vector<std::string> trace;
  for (const auto& n : Notifications) {
    // Code 199 is traced without its state; 203 with state 1 gives "203:1", and 215 is left out.
    if (n.Code == 199)
      trace.push_back("199");
    else if (n.Code >= 200 && n.Code <= 214)
      trace.push_back(std::to_string(n.Code) + ":" + std::to_string(n.State));
  }
  return trace;
}
