/*
 * Forwards each text to the installed front end under its message kind, looking up the caption at
 * every call so that it follows the current identity.
 */
#include "uMessageBoxes.h"

#include "uProgramIdentity.h"
#include "uUserInterface.h"

void ShowInfo(const std::string& Text) {
  UserInterface().ShowMessage(TMsgKind::Information, ProgramIdentity().ApplicationTitle, Text);
}

void ShowError(const std::string& Text) {
  UserInterface().ShowMessage(TMsgKind::Error, ProgramIdentity().ApplicationTitle, Text);
}

void ShowWarning(const std::string& Text) {
  UserInterface().ShowMessage(TMsgKind::Warning, ProgramIdentity().ApplicationTitle, Text);
}
