/*
 * Carries settings between the options INI, the choices of a front end and the converter.
 * ConfigureConversion comes before the run and StoreVolumePaths after it, so folders learned in
 * one run are known to the next.
 */
#include "uConversionRun.h"

#include <filesystem>
#include <system_error>

#include "uDorviConverter.h"
#include "uDorviDocumentRanges.h"
#include "uDorviGlobals.h"
#include "uGlobalConfig.h"

namespace fs = std::filesystem;

std::string RunDirectory(const std::string& Path) {
  if (Path.empty()) return {};
  std::error_code Ec;
  std::string Dir = fs::absolute(Path, Ec).lexically_normal().string();
  // Path is not empty here, so neither is Dir, and back() is valid.
  if (Ec || Dir.empty()) Dir = Path;
  if (Dir.back() != '/') Dir += '/';
  return Dir;
}

void ApplySetupVolumes(TDorviConverter& Converter, const TConversionSetup& Setup) {
  for (const auto& [Name, Dir] : Setup.Volumes) Converter.SetVolumePath(Name, RunDirectory(Dir));
}

int StoredBindingJobs() {
  const std::string Text =
      TGlobalConfig::ReadIniString("options", DorviGlobals().OptionsFileName(), BindingJobsKey, "0");
  const int Jobs = DecimalOf(Text, 0);
  // 256 is kept, while 257 or a negative number counts as unset.
  return Jobs >= 1 && Jobs <= MaxBindingJobs ? Jobs : 0;
}

void StoreBindingJobs(int Jobs) {
  TGlobalConfig::WriteIniString("options", DorviGlobals().OptionsFileName(), BindingJobsKey,
                                std::to_string(Jobs >= 1 && Jobs <= MaxBindingJobs ? Jobs : 0));
}

void ConfigureConversion(TDorviConverter& Converter, const TConversionSetup& Setup) {
  Converter.CreateDummyPdf = Setup.CreateDummyPdf;
  Converter.Jobs = Setup.Jobs > 0 ? Setup.Jobs : StoredBindingJobs();
  Converter.SetFilesPerFolder(Setup.FilesInFolder);
  // Read before the setup's volumes are applied, so that those replace remembered folders of the
  // same name.
  TGlobalConfig::ReadIniSection(VolumePathsSection, DorviGlobals().OptionsFileName(),
                                Converter.VolumePaths);
  ApplySetupVolumes(Converter, Setup);
  if (!Setup.DataPath.empty()) Converter.DataPath = RunDirectory(Setup.DataPath);
  Converter.SetSourcePath(RunDirectory(Setup.Source));
  // This creates a missing destination folder and throws if it cannot, so path checks belong
  // before ConfigureConversion.
  Converter.SetDestinationPath(RunDirectory(Setup.Destination));
}

void StoreVolumePaths(const TDorviConverter& Converter) {
  TGlobalConfig::WriteIniSection(VolumePathsSection, DorviGlobals().OptionsFileName(), false,
                                 Converter.VolumePaths);
}
