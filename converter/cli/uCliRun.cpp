#include "uCliRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "uConversionPaths.h"
#include "uInterrupt.h"
#include "uDorviVerifier.h"
#include "uConversionRun.h"
#include "uCountText.h"
#include "uRunSummary.h"
#include "uDorviConverter.h"
#include "uDorviDocumentCache.h"
#include "uDorviGlobals.h"
#include "uDorviPdf.h"
#include "uDorviXmlValue.h"
#include "uGlobalConfig.h"


namespace {

// The "name=folder" lines of the volume folders, as the converter keeps them.
std::vector<std::pair<std::string, std::string>> VolumeEntries(const std::vector<std::string>& Lines) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const std::string& line : Lines) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) entries.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return entries;
}

// The options of the check of --verify, as dorvi-verify checks. Placeholder documents
// have one page on purpose, so links to their other pages are only warned about.
TVerifyOptions VerifyOptions(const TConversionSetup& Setup) {
  TVerifyOptions options;
  options.LinkPagesAsWarnings = Setup.CreateDummyPdf;
  options.Threads = Setup.Jobs;
  options.DataFolder = Setup.DataPath;
  return options;
}

// Has the run check the complete submission before it replaces the previous one: its
// problems are errors of the run, so a submission that fails keeps the previous one in
// place.
void CheckBeforeReplacing(TDorviConverter& Converter, TDorviVerifier& Verifier, TRunReport& Report) {
  Converter.CheckSubmission = [&Converter, &Verifier, &Report] {
    Report.Verification = Verifier.Execute(Converter.GetVersionPath());
    std::vector<std::string> problems;
    for (const TVerifyFinding& finding : Report.Verification->Findings)
      if (finding.Severity == TVerifySeverity::Problem) problems.push_back(FindingLine(finding));
    return problems;
  };
}

// After the run: checks the link registration the run wrote (written only once the
// submission had passed), then shows the check's warnings (files nothing refers to,
// such as the PDF of a merged duplicate: lines of the check, not warnings of the
// conversion) and its summary. Problems of the registration are errors of the run.
int TellVerification(const TRunOutcome& Outcome, TDorviVerifier& Verifier, TTerminalUserInterface& Ui,
                     TRunReport& Report, int Status) {
  if (!Report.Verification) return Status;
  const size_t before = Report.Verification->Findings.size();
  if (Outcome.Registered())
    Report.Verification = Verifier.ExecuteRegistration(std::move(*Report.Verification), Outcome.RegistrationFile);
  std::vector<std::string> problems;
  for (size_t i = 0; i < Report.Verification->Findings.size(); ++i) {
    const TVerifyFinding& finding = Report.Verification->Findings[i];
    if (finding.Severity != TVerifySeverity::Problem) {
      Ui.ShowResult(FindingLine(finding));
    } else if (i >= before) {
      problems.push_back(FindingText(finding));
      Report.Errors.push_back(FindingLine(finding));
    }
  }
  Ui.ShowResult("Verified: " + VerifySummaryLine(*Report.Verification));
  if (problems.empty()) return Status;
  Ui.ShowErrors("The check of the submission found problems:", problems);
  return ExitFailed;
}

// The run cannot start without the page-image converter: both places it was looked for
// are named.
int ConverterNotFound(TTerminalUserInterface& Ui, TRunReport& Report) {
  // The program looked beside itself, then at the installed place: name both.
  std::string places = DorviGlobals().ConverterPath;
  if (places == ProgramDirectory() + "ScanBinder")
    places += " or " + std::filesystem::path(ProgramDirectory() + InstalledScanBinder).lexically_normal().string();
  Ui.ShowErrors("ScanBinder converter not found!", {"Expected at " + places});
  Report.Errors = {"ScanBinder converter not found!", "Expected at " + places};
  return ExitFailed;
}

// What the command line chose for the run.
TConversionSetup SetupOf(const TCliOptions& Options) {
  TConversionSetup setup;
  setup.Source = Options.Source;
  setup.Destination = Options.Destination;
  setup.FilesInFolder = Options.FilesInFolder.value_or(500);
  setup.Jobs = Options.Jobs.value_or(0);
  setup.CreateDummyPdf = Options.PlaceholderPdf || DorviGlobals().GetCreateDummyPdf();
  setup.TextRecognition = Options.TextRecognition;
  setup.RotatePages = Options.RotatePages;
  setup.UseCache = !Options.NoCache;
  setup.Renditions = Options.Renditions.value_or("");
  setup.CacheFolder = Options.CacheDir.value_or("");
  setup.SlurmWorkers = Options.SlurmWorkers;
  setup.SlurmCores = Options.SlurmCores;
  if (!Options.SlurmOptions.empty()) setup.SlurmOptions = Options.SlurmOptions;
  // Given on the command line, so they win over a remembered folder of the same name,
  // and again once step 00 has ended: its guesses of sibling folders would otherwise
  // replace them, and a volume stored elsewhere could not be named without a terminal.
  setup.Volumes = Options.Volumes;
  return setup;
}

// Where each volume folder known after the run came from: SOURCE, the command line, the
// options file (Stored), a prompt, or else the guess of step 00.
std::vector<TRunReport::TVolume> VolumeOrigins(const TDorviConverter& Converter, const TConversionSetup& Setup,
                                               const TTerminalUserInterface& Ui,
                                               const std::vector<std::pair<std::string, std::string>>& Stored) {
  std::vector<TRunReport::TVolume> volumes;
  for (const auto& [name, folder] : VolumeEntries(Converter.VolumePaths)) {
    std::string origin = "guessed";
    for (const auto& [given, dir] : Setup.Volumes)
      if (given == name && RunDirectory(dir) == folder) origin = "--volume";
    for (const std::string& chosen : Ui.ChosenFolders)
      if (origin == "guessed" && RunDirectory(chosen) == folder) origin = "asked";
    for (const auto& [storedName, dir] : Stored)
      if (origin == "guessed" && storedName == name && dir == folder) origin = "stored";
    if (origin == "guessed" && folder == RunDirectory(Setup.Source)) origin = "source";
    volumes.push_back({name, folder, origin});
  }
  return volumes;
}

int Convert(const TCliOptions& Options, TTerminalUserInterface& Ui, TDorviConverter& Converter,
            TRunReport& Report) {
  TDorviGlobals& globals = DorviGlobals();
  if (!globals.ConverterFound) return ConverterNotFound(Ui, Report);
  const TConversionSetup setup = SetupOf(Options);
  Ui.OnStepState = [&](int Step, int State) {
    if (Step == 0 && State != TDorviConverter::StateRunning) ApplySetupVolumes(Converter, setup);
  };
  Converter.OnProgress = [&Ui](TDorviXmlBaseNode*, const std::string& Text, int Percent) {
    try {
      Ui.ShowStatus(Text, Percent);
    } catch (...) {
    }
  };
  Converter.OnProgressCount = [&Ui](int Position, int Count) { Ui.ShowProgressCount(Position, Count); };
  Converter.OnRunProgress = [&Ui](const TRunProgressFigures& Figures) { Ui.ShowRunProgress(Figures); };
  ConfigureConversion(Converter, setup);
  // Written before the run: a stored setting must not change a run unnoticed.
  Report.StoredSettings = StoredSettingsInEffect(setup, Options.PlaceholderPdf);
  if (const std::string line = StoredSettingsLine(Report.StoredSettings); !line.empty() && !Options.Quiet)
    Ui.ShowMessage(TMsgKind::Information, {}, line);
  const auto stored = VolumeEntries(Converter.VolumePaths);
  TDorviVerifier verifier(VerifyOptions(setup));
  if (Options.Verify) CheckBeforeReplacing(Converter, verifier, Report);

  globals.SetAborted(false);
  Report.Ran = true;
  Converter.Execute();
  const TRunOutcome& outcome = Converter.Outcome;
  Ui.OnStepState = nullptr;
  Ui.Stopped = outcome.End == TRunEnd::Stopped;
  Ui.End();

  int status = ExitConverted;
  if (outcome.End == TRunEnd::Stopped) {
    ShowWarning("Conversion aborted by user");
    status = ExitAborted;
  } else if (!outcome.DossierOverlap.empty()) {
    // Found once the volume table was read: refused as the paths are refused before.
    Ui.ShowErrors("dorvi-convert: " + outcome.DossierOverlap, {});
    Report.Errors.push_back(ValueToUtf8(outcome.DossierOverlap));
    status = ExitUsage;
  } else if (outcome.End == TRunEnd::Failed) {
    std::vector<std::string> errors = outcome.Errors;
    // Nobody could be asked to insert a missing volume: the prompt's "Aborted by user."
    // would blame a person, so the way out is shown in its place.
    if (!Ui.DeclinedText.empty())
      for (const std::size_t declined : outcome.DeclinedVolumeErrors)
        if (declined < errors.size()) errors[declined] = Ui.DeclinedText;
    Ui.ShowErrors("Conversion failed with the following errors:", errors);
    for (const std::string& error : errors) Report.Errors.push_back(ValueToUtf8(error));
    status = ExitFailed;
    TellVerification(outcome, verifier, Ui, Report, status);
  }

  // A cache that could not be written cost only speed: the run went on without it.
  if (!outcome.CacheWarning.empty()) Ui.ShowMessage(TMsgKind::Warning, {}, outcome.CacheWarning);

  // The options file may not take them (a settings folder without write permission):
  // the submission is no less complete for it, so this is shown as a warning.
  std::string settingsError;
  try {
    StoreVolumePaths(Converter);
  } catch (const std::exception& e) {
    settingsError = PlainErrorText(e);
  }

  Report.Volumes = VolumeOrigins(Converter, setup, Ui, stored);

  // What the run left undone without failing (pages without text) or changed to get on
  // (a file copied under another name) is shown after it, one line each.
  for (const std::string& warning : outcome.Warnings) {
    Ui.ShowMessage(TMsgKind::Warning, {}, warning);
    Report.Errors.push_back(ValueToUtf8(warning));
  }
  if (const std::string warning = outcome.RegistrationWarning(); !warning.empty()) {
    Ui.ShowMessage(TMsgKind::Warning, {}, warning);
    Report.Errors.push_back(warning);
  } else if (outcome.Registered()) {
    Report.LinkRegistration = outcome.RegistrationFile;
    Report.LinkRegistrationReplaced = outcome.RegistrationReplacedIndex;
  }
  if (!settingsError.empty()) {
    const std::string warning = "the volume folders could not be stored in the settings: " + settingsError;
    Ui.ShowMessage(TMsgKind::Warning, {}, warning);
    Report.Errors.push_back(warning);
  }
  // A stop that came once nothing was left to stop: the line that it was received stands
  // above, so the end of the story is told too.
  if (status == ExitConverted && TerminationRequested() && Converter.VersionFolderReplaced)
    Ui.ShowMessage(TMsgKind::Information, {},
                   "The stop came after the conversion had finished: the submission is complete.");
  if (status == ExitConverted) {
    Report.Submission = outcome.VersionPath;
    Report.Viewer = outcome.Viewer;
    if (outcome.End == TRunEnd::Kept) {
      Ui.ShowResult("Existing submission kept: " + outcome.VersionPath);
    } else {
      Ui.ShowResult("Submission: " + outcome.VersionPath);
      if (!Report.Viewer.empty()) Ui.ShowResult("Viewer: " + Report.Viewer);
      if (!Report.LinkRegistrationReplaced.empty())
        Ui.ShowResult("Links re-pointed: " + std::filesystem::path(Report.LinkRegistration).stem().string() + " led to " +
                      Report.LinkRegistrationReplaced + ", now to " + Report.Viewer);
      Report.Fingerprint = outcome.Fingerprint;
      if (!Report.Fingerprint.empty()) Ui.ShowResult("Fingerprint: " + Report.Fingerprint);
      if (!outcome.RegistrationError.empty()) status = ExitUnregistered;
      status = TellVerification(outcome, verifier, Ui, Report, status);
    }
    if (!settingsError.empty()) status = ExitUnregistered;
    // Nothing was converted: a script that converts again after the pages changed must
    // not take the old submission for a new one.
    if (outcome.End == TRunEnd::Kept) status = ExitKept;
  }
  return status;
}

// The counts of the run, as its outcome gives them.
void CountSubmission(const TRunOutcome& Outcome, TRunReport& Report) {
  Report.Documents = Outcome.Documents;
  Report.Pages = Outcome.Pages;
  Report.Attachments = Outcome.Attachments;
  Report.AdditionalFiles = Outcome.AdditionalFiles;
  Report.DuplicatesMerged = Outcome.DuplicatesMerged;
  Report.DocumentsReplaced = Outcome.DocumentsReplaced;
  Report.End = Outcome.End;
  Report.Placeholders = Outcome.Placeholders;
  Report.Recognised = Outcome.Recognised;
  Report.DocumentsFromCache = Outcome.DocumentsFromCache;
  Report.PagesWithoutText = Outcome.PagesWithoutText;
  Report.PreviousFolder = Outcome.PreviousFolder;
}

std::string JsonText(const std::string& Text) { return JsonString(ValueToUtf8(Text)); }

std::string PreviousSubmissionText(TPreviousSubmission Previous) {
  switch (Previous) {
    case TPreviousSubmission::Kept: return "kept";
    case TPreviousSubmission::Replaced: return "replaced";
    case TPreviousSubmission::None: break;
  }
  return "none";
}

// How a run ended, in the word of the JSON result.
std::string RunEndText(TRunEnd End) {
  switch (End) {
    case TRunEnd::Converted: return "converted";
    case TRunEnd::Kept: return "kept";
    case TRunEnd::Failed: return "failed";
    case TRunEnd::Stopped: return "stopped";
    case TRunEnd::Raised: break;
  }
  return "raised";
}

std::string JsonPath(const std::string& Path) { return Path.empty() ? "null" : JsonText(Path); }

}  // namespace

int RunConversion(const TCliOptions& Options, TTerminalUserInterface& Ui, TRunReport& Report, std::FILE* Out) {
  const auto started = std::chrono::steady_clock::now();
  // A wrong path is shown in one line before anything else happens.
  std::vector<std::string> faults{CheckSourcePath(Options.Source), CheckDestinationPath(Options.Destination)};
  for (const auto& [name, folder] : Options.Volumes) {
    if (const std::string problem = VolumeFolderProblem(folder); !problem.empty())
      faults.push_back("option --volume " + name + "=" + folder + ": " + problem);
  }
  faults.push_back(CheckDossierOverlap(Options.Source, Options.Destination, Options.Volumes));
  // A recognition language that is not installed is refused before anything is made,
  // naming the package that installs it.
  try {
    TDorviGlobals& globals = DorviGlobals();
    const std::string languages = Options.TextRecognition ? *Options.TextRecognition : globals.GetTextRecognition();
    if (!languages.empty() && !Options.PlaceholderPdf && !globals.GetCreateDummyPdf() && globals.ConverterFound &&
        IsTextRecognitionList(languages))
      faults.push_back(TextRecognitionProblem(globals.ConverterPath, languages));
  } catch (const std::exception&) {
    // A stored option that cannot be read is the run's own error, reported by the run.
  }
  for (const std::string& fault : faults) {
    if (fault.empty()) continue;
    std::fprintf(stderr, "dorvi-convert: %s\n", fault.c_str());
    Report.Errors.push_back(fault);
    return Report.Status = ExitUsage;
  }
  int status = ExitUnexpected;
  {
    TUserInterfaceScope scope(Ui);
    std::unique_ptr<TDorviConverter> converter;
    try {
      converter = std::make_unique<TDorviConverter>();
      status = Convert(Options, Ui, *converter, Report);
      CountSubmission(converter->Outcome, Report);
      Report.ClusterWorkers = converter->Outcome.ClusterWorkers;
      Report.ClusterNodes = converter->Outcome.ClusterNodes;
    } catch (const std::exception& e) {
      if (converter) CountSubmission(converter->Outcome, Report);
      Report.End = TRunEnd::Raised;
      Ui.OnStepState = nullptr;
      Ui.End();
      Ui.ShowErrors("Unexpected error:", {PlainErrorText(e)});
      Report.Errors.push_back(PlainErrorText(e));
    } catch (...) {
      if (converter) CountSubmission(converter->Outcome, Report);
      Report.End = TRunEnd::Raised;
      Ui.OnStepState = nullptr;
      Ui.End();
      Ui.ShowErrors("Unexpected error:", {"unknown error"});
      Report.Errors.push_back("unknown error");
    }
    // Also after a raised error, which the run has answered by putting the previous
    // submission back.
    if (converter) Report.PreviousSubmission = PreviousSubmissionText(converter->Outcome.PreviousSubmission);
    // The program ends after the run: the document tree of a large dossier (hundreds of
    // thousands of elements) is left for the system to take back with the process at
    // once, instead of being taken apart element by element (a quarter of a second at
    // 50 000 documents).
    if (converter) (void)converter->Xml.release();
  }
  Report.Status = status;
  Report.Answers = Ui.GivenAnswers;
  Report.Warnings = Ui.WarningCount;
  // The run's own time, and apart from it the time the questions waited for a person.
  Report.WaitingSeconds = std::chrono::duration<double>(Ui.WaitingTime).count();
  Report.ElapsedSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started - Ui.WaitingTime).count();
  if (Report.Ran && !Options.Quiet) {
    if (Options.Verbose) {
      for (const auto& volume : Report.Volumes)
        std::fprintf(Out, "Volume %s: %s (%s)\n", volume.Name.c_str(), volume.Folder.c_str(), volume.Origin.c_str());
    }
    if (Report.ClusterWorkers > 0)
      std::fprintf(Out, "%s\n", ClusterLine(Report.ClusterWorkers, Report.ClusterNodes).c_str());
    std::fprintf(Out, "%s\n", SummaryLine(Report).c_str());
    if (const std::string line = StoredSettingsLine(Report.StoredSettings); !line.empty())
      std::fprintf(Out, "%s\n", line.c_str());
    std::fflush(Out);
  }
  return status;
}

std::string ClusterLine(int Workers, const std::vector<std::string>& Nodes) {
  std::string Names;
  for (const std::string& Node : Nodes) Names += (Names.empty() ? "" : ", ") + Node;
  return "Cluster: " + CountText(Workers, "worker", "workers") + " on " +
         CountText(int(Nodes.size()), "node", "nodes") + (Names.empty() ? "" : " (" + Names + ")");
}

std::string SummaryLine(const TRunReport& R) {
  char elapsed[80];
  if (R.WaitingSeconds >= 0.05)
    std::snprintf(elapsed, sizeof elapsed, "%.1f s (and %.1f s waiting for answers)", R.ElapsedSeconds,
                  R.WaitingSeconds);
  else
    std::snprintf(elapsed, sizeof elapsed, "%.1f s", R.ElapsedSeconds);
  // A run that wrote no submission says what it kept, not counts that read like output.
  const std::string kept = KeptPhrase(R.PreviousFolder);
  switch (R.End) {
    case TRunEnd::Kept:
      return "Summary: nothing converted; the existing submission in " + R.Submission + " was kept, " + elapsed;
    case TRunEnd::Failed: return "Summary: conversion failed after " + std::string(elapsed) + "; " + kept;
    case TRunEnd::Stopped: return "Summary: conversion stopped after " + std::string(elapsed) + "; " + kept;
    case TRunEnd::Raised:
      return "Summary: conversion ended by an unexpected error after " + std::string(elapsed) + "; " + kept;
    case TRunEnd::Converted: break;
  }
  // How the documents came to be, and the pages that got text.
  return "Summary: " + DocumentsPhrase(R.Documents, R.DocumentsFromCache, R.Placeholders) + ", " +
         PagesPhrase(R.Pages, R.Recognised, R.PagesWithoutText) + ", " + CountText(R.Attachments, "attachment", "attachments") + ", " +
         CountText(R.AdditionalFiles, "additional file", "additional files") + ", " +
         CountText(R.DuplicatesMerged, "duplicate merged", "duplicates merged") + ", " +
         CountText(R.DocumentsReplaced, "document replaced by an attachment", "documents replaced by attachments") +
         ", " + CountText(R.Warnings, "warning", "warnings") + ", " + elapsed;
}

std::string ReportJson(const TRunReport& R) {
  char elapsed[32], waiting[32];
  std::snprintf(elapsed, sizeof elapsed, "%.3f", R.ElapsedSeconds);
  std::snprintf(waiting, sizeof waiting, "%.3f", R.WaitingSeconds);
  std::string json = "{\n";
  json += "  \"status\": " + std::to_string(R.Status) + ",\n";
  json += "  \"outcome\": " + JsonText(RunEndText(R.End)) + ",\n";
  json += "  \"submission\": " + JsonPath(R.Submission) + ",\n";
  json += "  \"viewer\": " + JsonPath(R.Viewer) + ",\n";
  json += "  \"link_registration\": " + JsonPath(R.LinkRegistration) + ",\n";
  json += "  \"link_registration_replaced\": " +
          (R.LinkRegistrationReplaced.empty()
               ? std::string("null")
               : "{\"key\": " + JsonText(std::filesystem::path(R.LinkRegistration).stem().string()) +
                     ", \"previous_index\": " + JsonText(R.LinkRegistrationReplaced) +
                     ", \"index\": " + JsonPath(R.Viewer) + "}") +
          ",\n";
  json += "  \"fingerprint\": " + JsonPath(R.Fingerprint) + ",\n";
  json += "  \"previous_submission\": " + JsonText(R.PreviousSubmission) + ",\n";
  json += "  \"counts\": {\"documents\": " + std::to_string(R.Documents) + ", \"pages\": " +
          std::to_string(R.Pages) + ", \"attachments\": " + std::to_string(R.Attachments) +
          ", \"additional_files\": " + std::to_string(R.AdditionalFiles) +
          ", \"duplicates_merged\": " + std::to_string(R.DuplicatesMerged) +
          ", \"documents_replaced\": " + std::to_string(R.DocumentsReplaced) +
          ", \"warnings\": " + std::to_string(R.Warnings) +
          ", \"documents_from_cache\": " + std::to_string(R.DocumentsFromCache) +
          ", \"pages_without_text\": " + std::to_string(R.PagesWithoutText) + "},\n";
  json += "  \"elapsed_seconds\": " + std::string(elapsed) + ",\n";
  json += "  \"waiting_seconds\": " + std::string(waiting) + ",\n";
  if (R.ClusterWorkers > 0) {
    json += "  \"cluster\": {\"workers\": " + std::to_string(R.ClusterWorkers) + ", \"nodes\": [";
    for (size_t i = 0; i < R.ClusterNodes.size(); ++i) json += (i ? ", " : "") + JsonText(R.ClusterNodes[i]);
    json += "]},\n";
  }
  if (R.Verification)
    json += "  \"verification\": {\"problems\": " + std::to_string(R.Verification->Problems()) +
            ", \"warnings\": " + std::to_string(R.Verification->Warnings()) +
            ", \"files\": " + std::to_string(R.Verification->FilesChecked) + "},\n";
  json += "  \"errors\": [";
  for (size_t i = 0; i < R.Errors.size(); ++i) json += (i ? ", " : "") + JsonText(R.Errors[i]);
  json += "],\n  \"answers\": [";
  for (size_t i = 0; i < R.Answers.size(); ++i)
    json += std::string(i ? ", " : "") + "{\"question\": " + JsonText(R.Answers[i].first) +
            ", \"answer\": " + JsonText(R.Answers[i].second) + "}";
  json += "],\n  \"stored_settings\": [";
  for (size_t i = 0; i < R.StoredSettings.size(); ++i)
    json += std::string(i ? ", " : "") + "{\"key\": " + JsonText(R.StoredSettings[i].Key) +
            ", \"value\": " + JsonText(R.StoredSettings[i].Value) + ", \"effect\": " +
            JsonText(R.StoredSettings[i].Effect) + "}";
  json += "],\n  \"volumes\": [";
  for (size_t i = 0; i < R.Volumes.size(); ++i)
    json += std::string(i ? ", " : "") + "{\"name\": " + JsonText(R.Volumes[i].Name) +
            ", \"folder\": " + JsonText(R.Volumes[i].Folder) + ", \"origin\": " + JsonText(R.Volumes[i].Origin) + "}";
  json += "]\n}\n";
  return json;
}
