#include "uCliRun.h"

#include <filesystem>
#include <system_error>

#include "uDorviConverter.h"
#include "uDorviGlobals.h"
#include "uGlobalConfig.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* VolumePathsSection = "DorviV2VolumePaths";

// A directory given on the command line, made absolute (the page-image converter runs
// in another directory) and ending in "/".
std::string DirectoryArgument(const std::string& Path) {
  std::error_code ec;
  std::string dir = fs::absolute(Path, ec).lexically_normal().string();
  if (ec || dir.empty()) dir = Path;
  if (dir.back() != '/') dir += '/';
  return dir;
}

// Removes the version folder of a stopped run.
void DeleteVersionFolder(const std::string& VersionPath) {
  std::error_code ec;
  fs::remove_all(VersionPath, ec);
}

int Convert(const TCliOptions& Options, TTerminalUserInterface& Ui, TDorviConverter& Converter) {
  TDorviGlobals& globals = DorviGlobals();
  if (!globals.ConverterFound) {
    Ui.ShowErrors("ScanBinder converter not found!", {"Expected at " + globals.ConverterPath});
    return ExitFailed;
  }
  const std::string optionsIni = globals.OptionsFileName();

  Converter.CreateDummyPdf = Options.PlaceholderPdf || globals.GetCreateDummyPdf();
  Converter.SetFilesPerFolder(Options.FilesInFolder.value_or(500));
  TGlobalConfig::ReadIniSection(VolumePathsSection, optionsIni, Converter.VolumePaths);
  // Given on the command line, so they win over a remembered folder of the same name,
  // and again once step 00 has ended: its guesses of sibling folders would otherwise
  // replace them, and a volume stored elsewhere could not be named without a terminal.
  auto applyVolumes = [&] {
    for (const auto& [name, dir] : Options.Volumes) Converter.SetVolumePath(name, DirectoryArgument(dir));
  };
  applyVolumes();
  Ui.OnStepState = [&](int Step, int State) {
    if (Step == 0 && State != TDorviConverter::StateRunning) applyVolumes();
  };
  Converter.OnProgress = [&Ui](TDorviXmlBaseNode*, const std::string& Text, int Percent) {
    try {
      Ui.ShowStatus(Text, Percent);
    } catch (...) {
    }
  };
  Converter.SetSourcePath(DirectoryArgument(Options.Source));
  Converter.SetDestinationPath(DirectoryArgument(Options.Destination));

  globals.SetAborted(false);
  bool converted = Converter.Execute();
  Ui.OnStepState = nullptr;
  Ui.Finish();

  int status = ExitConverted;
  if (!converted && globals.Aborted()) {
    // The version folder holds this run's partial output only once the old one has
    // been removed, which happens before step 01 starts. Stopped earlier, it may hold
    // the previous submission, which stays.
    if (Ui.StepNotified(1)) DeleteVersionFolder(Converter.GetVersionPath());
    ShowWarning("Conversion aborted by user");
    status = ExitAborted;
  } else if (!converted) {
    Ui.ShowErrors("Conversion failed with the following errors:", Converter.Errors);
    status = ExitFailed;
  }

  TGlobalConfig::WriteIniSection(VolumePathsSection, optionsIni, false, Converter.VolumePaths);

  if (status == ExitConverted) {
    const std::string versionPath = Converter.GetVersionPath();
    if (!Ui.StepNotified(1)) {
      Ui.ShowResult("Existing submission kept: " + versionPath);
    } else {
      Ui.ShowResult("Submission: " + versionPath);
      if (fs::exists(versionPath + "index.html")) Ui.ShowResult("Viewer: " + versionPath + "index.html");
    }
  }
  return status;
}

}  // namespace

int RunConversion(const TCliOptions& Options, TTerminalUserInterface& Ui) {
  TUserInterfaceScope scope(Ui);
  try {
    TDorviConverter converter;
    return Convert(Options, Ui, converter);
  } catch (const std::exception& e) {
    Ui.OnStepState = nullptr;
    Ui.Finish();
    Ui.ShowErrors("Unexpected error:", {e.what()});
  } catch (...) {
    Ui.OnStepState = nullptr;
    Ui.Finish();
    Ui.ShowErrors("Unexpected error:", {"unknown error"});
  }
  return ExitUnexpected;
}
