/*
 * Checks the front end that is there by default, which declines every question put to it here, and
 * the scripted one that replaces it for a scope and records what it was asked.
 */
#include <gtest/gtest.h>

#include "uScriptedUserInterface.h"

TEST(UserInterface, SilentFrontEndAnswersNoAndCancelsPrompts) {
  TUserInterface& ui = UserInterface();
  EXPECT_EQ(ui.Confirm(TMsgKind::Confirmation, "c", "t", {TMsgButton::Yes, TMsgButton::No}), TMsgButton::No);
  EXPECT_EQ(ui.Confirm(TMsgKind::Confirmation, "c", "t", {TMsgButton::OK, TMsgButton::Cancel}),
            TMsgButton::Cancel);
  EXPECT_FALSE(ui.SelectFolder("c", "/").has_value());
}

TEST(UserInterface, ScriptedFrontEndRecordsAndAnswersInOrder) {
  TScriptedUserInterface scripted;
  scripted.Answers = {TMsgButton::Yes, TMsgButton::YesToAll};
  // From here UserInterface() gives the scripted front end; declared after it, the scope ends
  // first.
  TUserInterfaceScope scope(scripted);
  TUserInterface& ui = UserInterface();
  ui.ShowMessage(TMsgKind::Warning, "Cap", "careful");
  EXPECT_EQ(ui.Confirm(TMsgKind::Confirmation, "Cap", "q1", {TMsgButton::Yes, TMsgButton::No}), TMsgButton::Yes);
  EXPECT_EQ(ui.Confirm(TMsgKind::Confirmation, "Cap", "q2",
                       {TMsgButton::Yes, TMsgButton::No, TMsgButton::YesToAll}),
            TMsgButton::YesToAll);
  // Both queued answers are used up, so this question gets No.
  EXPECT_EQ(ui.Confirm(TMsgKind::Confirmation, "Cap", "q3", {TMsgButton::Yes, TMsgButton::No}), TMsgButton::No);
  ui.Notify(199, 0, "");
  ui.Notify(200, 3, "");
  ui.Notify(50, 0, "page");
  ASSERT_EQ(scripted.Shown.size(), 4u);
  EXPECT_EQ(scripted.Shown[0], (TScriptedUserInterface::TShown{"warning", "Cap", "careful"}));
  // Code 50 is not in the trace, and a second value of 0 is left out: (199, 0) gives "199", (200,
  // 3) gives "200:3".
  EXPECT_EQ(scripted.StepTrace(), (std::vector<std::string>{"199", "200:3"}));
}
