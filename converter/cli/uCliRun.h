#pragma once
// One conversion driven from the command line, configured and finished as the window
// does it, ending in the exit status of dorvi-convert and a report of the run.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "uCliOptions.h"
#include "uConversionRun.h"
#include "uRunOutcome.h"
#include "uVerifyReport.h"
#include "uTerminalUserInterface.h"

// The exit statuses, stable for scripts.
enum TExitStatus : int {
  ExitConverted = 0,
  ExitFailed = 1,
  ExitUsage = 2,
  ExitAborted = 3,
  ExitUnexpected = 4,
  // Converted, but the link-registration file or the settings could not be written.
  ExitUnregistered = 5,
  // Nothing converted: the existing submission was kept, because the question whether to
  // replace it was answered No or nobody could be asked.
  ExitKept = 6,
};

// What a run did, for the summary line and the machine-readable result.
struct TRunReport {
  int Status = ExitUnexpected;
  // How the run ended, as the engine found it.
  TRunEnd End = TRunEnd::Converted;
  std::string Submission;        // the version folder of a converted or kept submission
  std::string Viewer;            // its index.html, when there is one
  std::string LinkRegistration;  // the link-registration file, when written
  // The index.html the links of that file led to before this run, when it was another
  // submission's (the same dossier and version converted into another folder).
  std::string LinkRegistrationReplaced;
  std::string Fingerprint;       // the SHA-256 over the submission's files, as dorvi-verify shows it
  // What became of the submission that was in the version folder before the run:
  // "none", "kept" (also put back after a failure or stop) or "replaced".
  std::string PreviousSubmission = "none";
  int Documents = 0, Pages = 0, Attachments = 0, AdditionalFiles = 0;
  int DuplicatesMerged = 0, DocumentsReplaced = 0, Warnings = 0;
  // How the documents came to be: placeholders, or bound except those copied from the
  // document cache; with text recognition, the pages left without text.
  bool Placeholders = false, Recognised = false;
  int DocumentsFromCache = 0;
  long long PagesWithoutText = 0;
  // The version folder that holds the previous submission again, when it was kept.
  std::string PreviousFolder;
  double ElapsedSeconds = 0;  // the run, without the time spent waiting for answers
  double WaitingSeconds = 0;  // time the questions waited for a person's answer
  std::vector<std::string> Errors;
  std::vector<std::pair<std::string, std::string>> Answers;  // question, answer given
  // Volume folders known after the run: name, folder, where it came from ("--volume",
  // "asked", "stored", "source" or "guessed").
  struct TVolume {
    std::string Name, Folder, Origin;
  };
  std::vector<TVolume> Volumes;
  // Workers that bound on a cluster, and the machines their tasks ran on.
  int ClusterWorkers = 0;
  std::vector<std::string> ClusterNodes;
  bool Ran = false;  // false when the run was refused before it began
  // The stored settings that changed this run (not chosen on the command line).
  std::vector<TStoredSetting> StoredSettings;
  // The check of the converted submission (--verify), when it ran.
  std::optional<TVerifyReport> Verification;
};

// The line that tells how many cluster workers bound and on which machines.
std::string ClusterLine(int Workers, const std::vector<std::string>& Nodes);

// Runs the conversion with Ui installed as the front end; returns the exit status and
// fills Report. Prints the summary (unless Quiet) and the volume lines (when Verbose)
// to Out. For a program that ends after it: the run's document tree stays in memory.

int RunConversion(const TCliOptions& Options, TTerminalUserInterface& Ui, TRunReport& Report,
                  std::FILE* Out = stdout);

// The one-line summary of a run.
std::string SummaryLine(const TRunReport& Report);

// The run as a JSON object (keys documented in the README), ending with a newline.
std::string ReportJson(const TRunReport& Report);
