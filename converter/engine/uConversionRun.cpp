/*
 * Brings the choices for one conversion into a TDorviConverter and keeps the matching settings in
 * the options INI. ConfigureConversion is the centre: a value given in the setup beats the stored
 * one, and the setup's folders become absolute through RunDirectory before the converter gets
 * them. The functions that read stored numbers replace one out of range by a default, so an INI
 * edited by hand cannot bring it into a run. StoreVolumePaths belongs after the run, as it saves
 * what the converter holds at that moment.
 */
#include "uConversionRun.h"

#include <filesystem>
#include <system_error>

#include "uDorviConverter.h"
#include "uDorviDocumentCache.h"
#include "uDorviDocumentRanges.h"
#include "uDorviGlobals.h"
#include "uDorviRecognitionIdentity.h"
#include "uGlobalConfig.h"

namespace fs = std::filesystem;

std::string RunDirectory(const std::string& Path) {
  if (Path.empty()) return {};
  std::error_code Ec;
  // Normalising is purely textual: with /work as the current directory, "in/../vol" becomes
  // /work/vol/, and symbolic links are not resolved.
  std::string Dir = fs::absolute(Path, Ec).lexically_normal().string();
  // If no absolute path can be formed, the text is used as given; as empty input has already
  // returned, back() below has a character to read.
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
  // A number out of range counts as unset and is not clamped: a stored 300 gives 0, not 256.
  return Jobs >= 1 && Jobs <= MaxBindingJobs ? Jobs : 0;
}

void StoreBindingJobs(int Jobs) {
  TGlobalConfig::WriteIniString("options", DorviGlobals().OptionsFileName(), BindingJobsKey,
                                std::to_string(Jobs >= 1 && Jobs <= MaxBindingJobs ? Jobs : 0));
}

TDorviClusterSettings StoredClusterSettings() {
  const std::string File = DorviGlobals().OptionsFileName();
  TDorviClusterSettings Settings;
  const int Workers = DecimalOf(TGlobalConfig::ReadIniString("options", File, SlurmWorkersKey, "0"), 0);
  Settings.Workers = Workers >= 1 && Workers <= MaxBindingJobs ? Workers : 0;
  const int Cores = DecimalOf(TGlobalConfig::ReadIniString("options", File, SlurmCoresKey, "1"), 1);
  // Cores fall back to 1 where workers fall back to 0: no workers is a valid choice, but a worker
  // needs a core.
  Settings.CoresPerWorker = Cores >= 1 && Cores <= MaxBindingJobs ? Cores : 1;
  Settings.SchedulerOptions = SplitSchedulerOptions(TGlobalConfig::ReadIniString("options", File, SlurmOptionsKey, ""));
  return Settings;
}

void StoreClusterSettings(const TDorviClusterSettings& Settings) {
  const std::string File = DorviGlobals().OptionsFileName();
  TGlobalConfig::WriteIniString("options", File, SlurmWorkersKey, std::to_string(Settings.Workers));
  TGlobalConfig::WriteIniString("options", File, SlurmCoresKey, std::to_string(Settings.CoresPerWorker));
  std::string Options;
  // The list becomes one line, so the options "-p" and "long" are stored as "-p long" and split
  // again on reading.
  for (const std::string& Option : Settings.SchedulerOptions) Options += (Options.empty() ? "" : " ") + Option;
  TGlobalConfig::WriteIniString("options", File, SlurmOptionsKey, Options);
}

std::string StoredCacheFolder() {
  return TGlobalConfig::ReadIniString("options", DorviGlobals().OptionsFileName(), CacheFolderKey, "");
}

void StoreCacheFolder(const std::string& Folder) {
  TGlobalConfig::WriteIniString("options", DorviGlobals().OptionsFileName(), CacheFolderKey, Folder);
}

std::int64_t StoredCacheMaxMB() {
  const std::string Text = TGlobalConfig::ReadIniString("options", DorviGlobals().OptionsFileName(), CacheMaxMBKey,
                                                        std::to_string(DefaultCacheMaxMB));
  // The fallback -1 keeps unusable text apart from a stored 0, which is valid and turns the cache
  // off.
  const int MaxMB = DecimalOf(Text, -1);
  return MaxMB >= 0 ? MaxMB : DefaultCacheMaxMB;
}

void StoreCacheMaxMB(std::int64_t MaxMB) {
  TGlobalConfig::WriteIniString("options", DorviGlobals().OptionsFileName(), CacheMaxMBKey,
                                std::to_string(MaxMB >= 0 ? MaxMB : DefaultCacheMaxMB));
}

std::string CacheFolderOf(const std::string& Chosen) {
  if (!Chosen.empty()) return RunDirectory(Chosen);
  const std::string Stored = StoredCacheFolder();
  return Stored.empty() ? TDorviDocumentCache::DefaultFolder() : RunDirectory(Stored);
}

// The document cache of a run, or none: without binding (placeholder PDFs), when turned
// off for the run, or with a size bound of 0. The recognition languages, their data and
// the recognition module change every recognised PDF, so they are part of every key, and
// so is showing turned pages upright.
static std::shared_ptr<TDorviDocumentCache> MakeDocumentCache(const TConversionSetup& Setup,
                                                              const std::string& TextRecognition,
                                                              bool RotatePages) {
  const std::int64_t MaxMB = StoredCacheMaxMB();
  const std::string Folder = CacheFolderOf(Setup.CacheFolder);
  if (Setup.CreateDummyPdf || !Setup.UseCache || MaxMB <= 0 || Folder.empty()) return nullptr;
  // The shift turns MiB into bytes: 2 becomes 2097152. Rotation enters the key text only with
  // recognition on: "eng" with rotation gives "text recognition=eng;rotate pages", while without
  // languages both rotation settings give the same text.
  return std::make_shared<TDorviDocumentCache>(
      Folder, MaxMB << 20, DorviGlobals().ConverterPath,
      "text recognition=" + TextRecognition + (RotatePages && !TextRecognition.empty() ? ";rotate pages" : "") +
          "\n" + TextRecognitionIdentity(DorviGlobals().ConverterPath, TextRecognition),
      TGlobalConfig::ReadIniString("options", DorviGlobals().OptionsFileName(), CacheSharedKey, "0") == "1");
}

void ConfigureConversion(TDorviConverter& Converter, const TConversionSetup& Setup) {
  Converter.CreateDummyPdf = Setup.CreateDummyPdf;
  // An optional holding an empty string counts as given: it switches recognition off for this run
  // instead of falling back to the stored languages.
  Converter.TextRecognition = Setup.TextRecognition ? *Setup.TextRecognition : DorviGlobals().GetTextRecognition();
  Converter.Jobs = Setup.Jobs > 0 ? Setup.Jobs : StoredBindingJobs();
  Converter.Cluster = StoredClusterSettings();
  if (Setup.SlurmWorkers) Converter.Cluster.Workers = *Setup.SlurmWorkers;
  if (Setup.SlurmCores) Converter.Cluster.CoresPerWorker = *Setup.SlurmCores;
  if (Setup.SlurmOptions) Converter.Cluster.SchedulerOptions = *Setup.SlurmOptions;
  Converter.RotatePages = Setup.RotatePages ? *Setup.RotatePages : DorviGlobals().GetRotatePages();
  // Must follow the recognition and rotation lines above, whose final values go into the cache's
  // key text.
  Converter.DocumentCache = MakeDocumentCache(Setup, Converter.TextRecognition, Converter.RotatePages);
  Converter.SetFilesPerFolder(Setup.FilesInFolder);
  // Remembered folders are loaded first so that the setup's volumes, applied next, can win over
  // those of the same name.
  TGlobalConfig::ReadIniSection(VolumePathsSection, DorviGlobals().OptionsFileName(),
                                Converter.VolumePaths);
  ApplySetupVolumes(Converter, Setup);
  if (!Setup.DataPath.empty()) Converter.DataPath = RunDirectory(Setup.DataPath);
  Converter.SetSourcePath(RunDirectory(Setup.Source));
  Converter.SetDestinationPath(RunDirectory(Setup.Destination));
}

void StoreVolumePaths(const TDorviConverter& Converter) {
  TGlobalConfig::WriteIniSection(VolumePathsSection, DorviGlobals().OptionsFileName(), false,
                                 Converter.VolumePaths);
}
