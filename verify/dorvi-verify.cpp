// dorvi-verify: checks a converted submission (see --help).

#include <cstdio>

#include "uDorviVerifier.h"
#include "uGlobalConfig.h"
#include "uResultWriter.h"
#include "uSubmissionCompare.h"
#include "uVerifyCommandLine.h"

namespace {

// Writes Json to the file named by --json ("-": standard output), whole and checked; a
// result that did not arrive whole is no result: false after telling why.
bool WriteJson(const std::string& File, const std::string& Json) {
  // WriteResult returns an empty text on success, so any text is the reason to tell.
  if (const std::string fault = WriteResult(File, Json); !fault.empty()) {
    std::fprintf(stderr, "dorvi-verify: %s\n", fault.c_str());
    return false;
  }
  return true;
}

// --compare: status 0 when nothing changed, 1 when something did.
int Compare(const TVerifyCommandLine& C) {
  std::string folders[2];
  const std::string* paths[2] = {&C.Old, &C.New};
  // Both paths must lead to a version folder before anything is compared; the first that does not
  // ends the run with its own message.
  for (int i = 0; i < 2; ++i) {
    std::string error;
    folders[i] = TDorviVerifier::FindVersionFolder(*paths[i], error);
    if (folders[i].empty()) {
      std::fprintf(stderr, "dorvi-verify: %s\n", error.c_str());
      return VerifyNotSubmission;
    }
  }
  const TCompareReport report = CompareSubmissions(folders[0], folders[1]);
  if (!report.Error.empty()) {
    std::fprintf(stderr, "dorvi-verify: %s\n", report.Error.c_str());
    return VerifyNotSubmission;
  }
  // When the JSON goes to standard output the text moves to standard error, so that a program
  // reading the output gets nothing but JSON.
  const bool jsonOnStdout = C.Json && *C.Json == "-";
  // Quiet silences the text only when nothing changed; differences are still printed.
  if (!C.Quiet || report.Changed()) std::fputs(CompareText(report).c_str(), jsonOnStdout ? stderr : stdout);
  // A result that could not be written outranks the outcome of the comparison, so a caller cannot
  // take a missing file for a pass.
  if (C.Json && !WriteJson(*C.Json, CompareJson(report))) return VerifyNotSubmission;
  return report.Changed() ? VerifyProblems : VerifyPassed;
}

}  // namespace

int main(int argc, char** argv) {
  // The link registration lies in the converter's global options path.
  SetProgramIdentity(ConverterIdentity);
  const TVerifyCommandLine c = ParseVerifyCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  // Faults in the command line come first, even when help or the version was asked for as well.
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
  // A comparison has its own two paths and never looks at c.Submission.
  if (c.Compare) return Compare(c);
  std::string error;
  const std::string folder = TDorviVerifier::FindVersionFolder(c.Submission, error);
  if (folder.empty()) {
    std::fprintf(stderr, "dorvi-verify: %s\n", error.c_str());
    return VerifyNotSubmission;
  }
  TVerifyOptions options;
  options.Registration = c.Registration;
  options.Threads = c.Jobs;
  options.DataFolder = c.DataFolder;
  // Asked for in each run, so the report can state a fingerprint even when none was given to
  // compare with.
  options.Fingerprint = true;
  options.ExpectedFingerprint = c.Fingerprint;
  const TVerifyReport report = TDorviVerifier(options).Execute(folder);

  const bool jsonOnStdout = c.Json && *c.Json == "-";
  PrintVerifyReport(report, c.Quiet, jsonOnStdout ? stderr : stdout);
  // As in Compare, a failed write replaces the report's own status.
  if (c.Json && !WriteJson(*c.Json, VerifyReportJson(report))) return VerifyNotSubmission;
  return report.Status();
}
