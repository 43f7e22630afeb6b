#pragma once
// The error texts of how a converter program ended: its exit code, the signal that ended
// it, and the reason it gave.

#include <string>

#include "uProcess.h"

// The converter program's failures by exit code; a program that cannot be started
// counts as -1.
std::string ExitCodeText(int ExitCode);

// The reason a converter program gave for a failure (the last line of what it wrote),
// after the failure's own text on a line of its own; the text alone when it gave none.
std::string WithReason(const std::string& Text, std::string Reason);

// The error text of a converter program's end: its exit code, or the signal that ended it.
std::string EndText(const std::string& Program, const TProcessResult& Result);
