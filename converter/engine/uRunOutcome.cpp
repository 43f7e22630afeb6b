/*
 * Words a clause without a closing full stop from the folder and reason recorded in the outcome.
 */
#include "uRunOutcome.h"

std::string TRunOutcome::RegistrationWarning() const {
  if (End != TRunEnd::Converted || RegistrationError.empty()) return {};
  return "the link registration could not be written to '" + RegistrationFolder + "': " + RegistrationError +
         "; links to this submission will ask for its index.html";
}
