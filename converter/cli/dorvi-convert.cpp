// dorvi-convert: converts a DORVI V2 dossier into a DORVI.xml (v3) submission on the
// command line, with the same engine and settings as the window.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "uCliOptions.h"
#include "uCliRun.h"
#include "uDorviGlobals.h"
#include "uInterrupt.h"
#include "uProgramIdentity.h"
#include "uTerminalUserInterface.h"

int main(int argc, char** argv) {
  InstallInterruptHandler();
  SetProgramIdentity(ConverterIdentity);

  TCliParseResult parsed = ParseCliOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.Error.empty()) {
    std::fprintf(stderr, "dorvi-convert: %s\nTry 'dorvi-convert --help'.\n", parsed.Error.c_str());
    return ExitUsage;
  }
  const TCliOptions& options = parsed.Options;
  if (options.Help) {
    std::fputs(CliHelpText().c_str(), stdout);
    return ExitConverted;
  }
  if (options.Version) {
    std::printf("dorvi-convert: %s\n", TitleText(true).c_str());
    return ExitConverted;
  }

  const char* term = std::getenv("TERM");
  TTerminalSetup setup;
  setup.OutputIsTerminal = isatty(STDOUT_FILENO) && term && std::strcmp(term, "dumb") != 0;
  setup.InputIsTerminal = isatty(STDIN_FILENO);
  setup.Answers = options.Answers;
  setup.Overwrite = options.Overwrite;
  TTerminalUserInterface ui(setup);
  ui.TakeInterrupt = TakeInterrupts;
  ui.InterruptPending = [] { return PendingInterrupts() > 0; };
  ui.StopWithoutAsking = TerminationRequested;
  ui.OnInterrupt = [] {
    if (!DorviGlobals().Aborted()) DorviGlobals().SetAborted(true);
  };
  return RunConversion(options, ui);
}
