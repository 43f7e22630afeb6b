#pragma once
// What every front end does around one conversion run, in one place: configure a new
// converter from the stored settings and the chosen paths, and finish the run by
// storing the volume folders it knew. (What a stopped or failed run leaves in its
// version folder is settled by the run itself.)

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "uDorviClusterTasks.h"

class TDorviConverter;

// The options INI section of the remembered volume folders ("name=directory" lines).
inline constexpr const char* VolumePathsSection = "DorviV2VolumePaths";

// Documents bound at the same time: at most this many, and where the stored setting
// lies (option BindingJobs of section "options"; 0 or missing: one per processor core).
inline constexpr int MaxBindingJobs = 256;
inline constexpr const char* BindingJobsKey = "BindingJobs";

// The stored number of documents bound at the same time, 1 to MaxBindingJobs; 0 when
// unset or not such a number (one per processor core).
int StoredBindingJobs();
void StoreBindingJobs(int Jobs);

// The stored folder of the document cache (option CacheFolder; empty: the user's cache
// folder) and its size bound in MiB (option CacheMaxMB; 0: no cache).
std::string StoredCacheFolder();
void StoreCacheFolder(const std::string& Folder);
std::int64_t StoredCacheMaxMB();
void StoreCacheMaxMB(std::int64_t MaxMB);
// The cache folder a run uses: Chosen when given, else the stored one, else the default.
std::string CacheFolderOf(const std::string& Chosen = {});

// Binding workers on a Slurm cluster (options SlurmWorkers, SlurmCoresPerWorker and
// SlurmOptions of section "options"; workers 0 or missing: on this machine).
inline constexpr const char* SlurmWorkersKey = "SlurmWorkers";
inline constexpr const char* SlurmCoresKey = "SlurmCoresPerWorker";
inline constexpr const char* SlurmOptionsKey = "SlurmOptions";
// The stored cluster settings; the scheduler options split at blanks.
TDorviClusterSettings StoredClusterSettings();
void StoreClusterSettings(const TDorviClusterSettings& Settings);

// What a front end chose for one run.
struct TConversionSetup {
  std::string Source;       // the index volume, as typed or given
  std::string Destination;  // the destination root, as typed or given
  int FilesInFolder = 500;  // the engine keeps 1 to 500 and takes 500 for anything else
  bool CreateDummyPdf = false;
  // Languages of text recognition for this run ("eng+deu"; empty: none); without a value
  // the stored option TextRecognition holds.
  std::optional<std::string> TextRecognition;
  // Whether recognition shows turned pages upright; without a value the stored option
  // RotatePages holds.
  std::optional<bool> RotatePages;
  int Jobs = 0;  // documents bound at the same time; 0: the stored setting
  // Volume name and directory, winning over the remembered folders of the same name.
  std::vector<std::pair<std::string, std::string>> Volumes;
  // Whether documents bound before are reused from the document cache, and its folder for
  // this run (empty: the stored one).
  bool UseCache = true;
  std::string CacheFolder;
  // The cluster's workers for this run, each value given winning over the stored one.
  std::optional<int> SlurmWorkers;
  std::optional<int> SlurmCores;
  std::optional<std::vector<std::string>> SlurmOptions;
  // The data directory copied into the submission; empty: the one beside the program.
  std::string DataPath;
};

// A directory text made absolute (the page-image converter runs in another directory)
// and ending in "/"; an empty text stays empty.
std::string RunDirectory(const std::string& Path);

// Configures a new converter: the placeholder option, text recognition, the files per folder, the volume
// folders remembered in the options INI, then the volumes of the setup, the source and
// the destination.
void ConfigureConversion(TDorviConverter& Converter, const TConversionSetup& Setup);

// Applies the volumes of the setup again (after step 00 guessed sibling folders).
void ApplySetupVolumes(TDorviConverter& Converter, const TConversionSetup& Setup);

// Stores the volume folders the converter knows after the run in the options INI,
// replacing the stored ones (folders picked during the run included).
void StoreVolumePaths(const TDorviConverter& Converter);
