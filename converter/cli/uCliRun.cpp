#include "uCliRun.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "uCliPaths.h"
#include "uConversionRun.h"
#include "uDorviConverter.h"
#include "uDorviGlobals.h"
#include "uGlobalConfig.h"

namespace fs = std::filesystem;

namespace {

int Convert(const TCliOptions& Options, TTerminalUserInterface& Ui, TDorviConverter& Converter) {
  TDorviGlobals& globals = DorviGlobals();
  if (!globals.ConverterFound) {
    Ui.ShowErrors("ScanBinder converter not found!", {"Expected at " + globals.ConverterPath});
    return ExitFailed;
  }
  TConversionSetup setup;
  setup.Source = Options.Source;
  setup.Destination = Options.Destination;
  setup.FilesInFolder = Options.FilesInFolder.value_or(500);
  setup.CreateDummyPdf = Options.PlaceholderPdf || globals.GetCreateDummyPdf();
  // Given on the command line, so they win over a remembered folder of the same name,
  // and again once step 00 has ended: its guesses of sibling folders would otherwise
  // replace them, and a volume stored elsewhere could not be named without a terminal.
  setup.Volumes = Options.Volumes;
  Ui.OnStepState = [&](int Step, int State) {
    if (Step == 0 && State != TDorviConverter::StateRunning) ApplySetupVolumes(Converter, setup);
  };
  Converter.OnProgress = [&Ui](TDorviXmlBaseNode*, const std::string& Text, int Percent) {
    try {
      Ui.ShowStatus(Text, Percent);
    } catch (...) {
    }
  };
  ConfigureConversion(Converter, setup);

  globals.SetAborted(false);
  bool converted = Converter.Execute();
  Ui.OnStepState = nullptr;
  Ui.Finish();

  int status = ExitConverted;
  if (!converted && globals.Aborted()) {
    RemoveStoppedRunOutput(Converter);
    ShowWarning("Conversion aborted by user");
    status = ExitAborted;
  } else if (!converted) {
    Ui.ShowErrors("Conversion failed with the following errors:", Converter.Errors);
    status = ExitFailed;
  }

  StoreVolumePaths(Converter);

  if (status == ExitConverted && !Converter.LinkRegistrationError.empty()) {
    const std::string file = Converter.LinkRegistrationFile;
    const std::string folder =
        file.empty() ? globals.GetGlobalOptionPath() : fs::path(file).parent_path().string() + "/";
    Ui.ShowMessage(TMsgKind::Warning, {},
                   "the link registration could not be written to '" + folder +
                       "': " + Converter.LinkRegistrationError +
                       "; links to this submission will ask for its index.html");
  }
  if (status == ExitConverted) {
    const std::string versionPath = Converter.GetVersionPath();
    if (!Converter.VersionFolderReplaced) {
      Ui.ShowResult("Existing submission kept: " + versionPath);
    } else {
      Ui.ShowResult("Submission: " + versionPath);
      std::error_code ec;
      if (fs::exists(versionPath + "index.html", ec)) Ui.ShowResult("Viewer: " + versionPath + "index.html");
      if (!Converter.LinkRegistrationError.empty()) status = ExitUnregistered;
    }
  }
  return status;
}

}  // namespace

int RunConversion(const TCliOptions& Options, TTerminalUserInterface& Ui) {
  // A wrong path is told in one line before anything else happens.
  for (const std::string& fault : {CheckSourcePath(Options.Source), CheckDestinationPath(Options.Destination)}) {
    if (fault.empty()) continue;
    std::fprintf(stderr, "dorvi-convert: %s\n", fault.c_str());
    return ExitUsage;
  }
  TUserInterfaceScope scope(Ui);
  try {
    TDorviConverter converter;
    return Convert(Options, Ui, converter);
  } catch (const std::exception& e) {
    Ui.OnStepState = nullptr;
    Ui.Finish();
    Ui.ShowErrors("Unexpected error:", {PlainErrorText(e)});
  } catch (...) {
    Ui.OnStepState = nullptr;
    Ui.Finish();
    Ui.ShowErrors("Unexpected error:", {"unknown error"});
  }
  return ExitUnexpected;
}
