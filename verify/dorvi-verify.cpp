// dorvi-verify: checks a converted submission (see --help).

#include <cstdio>

#include "uDorviVerifier.h"
#include "uGlobalConfig.h"
#include "uResultWriter.h"
#include "uVerifyCommandLine.h"

int main(int argc, char** argv) {
  // The link registration lies in the converter's global options path.
  SetProgramIdentity(ConverterIdentity);
  const TVerifyCommandLine c = ParseVerifyCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!c.Error.empty()) {
    std::fprintf(stderr, "dorvi-verify: %s\nTry 'dorvi-verify --help'.\n", c.Error.c_str());
    return VerifyNotSubmission;
  }
  if (c.Help) {
    std::fputs(VerifyHelpText().c_str(), stdout);
    return VerifyPassed;
  }
  if (c.Version) {
    std::printf("dorvi-verify %s\n", VersionText(false).c_str());
    return VerifyPassed;
  }
  std::string error;
  const std::string folder = TDorviVerifier::FindVersionFolder(c.Submission, error);
  if (folder.empty()) {
    std::fprintf(stderr, "dorvi-verify: %s\n", error.c_str());
    return VerifyNotSubmission;
  }
  TVerifyOptions options;
  options.Registration = c.Registration;
  options.Threads = c.Jobs;
  const TVerifyReport report = TDorviVerifier(options).Execute(folder);

  const bool jsonOnStdout = c.Json && *c.Json == "-";
  PrintVerifyReport(report, c.Quiet, jsonOnStdout ? stderr : stdout);
  // A result that did not arrive whole is no result.
  if (c.Json) {
    if (const std::string fault = WriteResult(*c.Json, VerifyReportJson(report)); !fault.empty()) {
      std::fprintf(stderr, "dorvi-verify: %s\n", fault.c_str());
      return VerifyNotSubmission;
    }
  }
  return report.Status();
}
