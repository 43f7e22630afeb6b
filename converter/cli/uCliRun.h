#pragma once
// One conversion driven from the command line, configured and finished as the window
// does it, ending in the exit status of dorvi-convert.

#include "uCliOptions.h"
#include "uTerminalUserInterface.h"

// The exit statuses, stable for scripts.
enum TExitStatus : int {
  ExitConverted = 0,
  ExitFailed = 1,
  ExitUsage = 2,
  ExitAborted = 3,
  ExitUnexpected = 4,
  // Converted, but the link-registration file could not be written.
  ExitUnregistered = 5,
};

// Runs the conversion with Ui installed as the front end; returns the exit status.
int RunConversion(const TCliOptions& Options, TTerminalUserInterface& Ui);
