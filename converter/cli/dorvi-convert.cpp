// dorvi-convert: converts a DORVI V2 dossier into a DORVI.xml (v3) submission on the
// command line, with the same engine and settings as the window.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "uCliOptions.h"
#include "uCliRun.h"
#include "uDorviGlobals.h"
#include "uFileFunctions.h"
#include "uInterrupt.h"
#include "uProgramIdentity.h"
#include "uResultWriter.h"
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

  // With the result on standard output, everything else goes to standard error; quiet,
  // only errors and warnings are printed.
  const bool jsonOnStdout = options.Json && *options.Json == "-";
  std::FILE* out = jsonOnStdout ? stderr : stdout;
  std::FILE* discard = nullptr;
  if (options.Quiet) {
    discard = std::fopen("/dev/null", "w");
    if (discard) out = discard;
  }
  const char* term = std::getenv("TERM");
  TTerminalSetup setup;
  setup.Out = out;
  setup.OutputIsTerminal = !options.Quiet && isatty(fileno(out)) && term && std::strcmp(term, "dumb") != 0;
  setup.InputIsTerminal = isatty(STDIN_FILENO);
  setup.Answers = options.Answers;
  setup.Overwrite = options.Overwrite;
  setup.Quiet = options.Quiet;
  TTerminalUserInterface ui(setup);
  ui.TakeInterrupt = TakeInterrupts;
  ui.InterruptPending = [] { return PendingInterrupts() > 0; };
  ui.StopWithoutAsking = TerminationRequested;
  ui.OnInterrupt = [] {
    if (!DorviGlobals().Aborted()) DorviGlobals().SetAborted(true);
    return DorviGlobals().Aborted();
  };
  TRunReport report;
  int status = ExitUnexpected;
  {
    std::optional<TKeepOutputOnInterrupt> keepOutput;
    if (setup.OutputIsTerminal) keepOutput.emplace(fileno(out));
    status = RunConversion(options, ui, report, out);
  }
  if (discard) std::fclose(discard);

  // A result that did not arrive whole is no result.
  if (options.Json) {
    if (const std::string fault = WriteResult(*options.Json, ReportJson(report)); !fault.empty()) {
      std::fprintf(stderr, "dorvi-convert: %s\n", fault.c_str());
      if (status == ExitConverted) status = ExitUnexpected;
    }
  }
  return status;
}
