#pragma once
// Helpers for the engine tests: a temporary folder, small V2 dossiers written by hand
// (label file and index tables), and a converter run with the scripted front end and
// its own configuration and data folders.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "uDorviConverter.h"
#include "uDorviGlobals.h"
#include "uGlobalConfig.h"
#include "uScriptedUserInterface.h"

namespace dorvi_test {

namespace fs = std::filesystem;

// A fresh folder below the temporary directory, removed with everything in it.
class TTempDir {
public:
  TTempDir() {
    std::string Pattern = (fs::temp_directory_path() / "dorvi-engine-XXXXXX").string();
    if (!mkdtemp(Pattern.data())) throw std::runtime_error("mkdtemp failed");
    Path = Pattern + "/";
  }
  ~TTempDir() {
    std::error_code Ec;
    fs::remove_all(Path, Ec);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  std::string Path;  // ends with "/"
};

inline void WriteFile(const std::string& FileName, const std::string& Bytes) {
  fs::create_directories(fs::path(FileName).parent_path());
  std::ofstream Out(FileName, std::ios::binary | std::ios::trunc);
  Out << Bytes;
  if (!Out) throw std::runtime_error("cannot write " + FileName);
}

inline std::string ReadFile(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  if (!In) throw std::runtime_error("cannot read " + FileName);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// The rows of one index table, one text per line.
using TRows = std::vector<std::string>;

// One V2 volume directory: its label file and, on the index volume, the index tables.
struct TTestVolume {
  std::string Path;  // ends with "/"

  // label.txt with the given lines, each ended by CR LF.
  void WriteLabel(const std::vector<std::string>& Lines) const {
    std::string Bytes;
    for (const auto& Line : Lines) Bytes += Line + "\r\n";
    WriteFile(Path + "label.txt", Bytes);
  }
  // index/<Name> with the rows, each ended by CR LF.
  void WriteTable(const std::string& Name, const TRows& Rows) const {
    std::string Bytes;
    for (const auto& Row : Rows) Bytes += Row + "\r\n";
    WriteFile(Path + "index/" + Name, Bytes);
  }
  void RemoveTable(const std::string& Name) const { fs::remove(Path + "index/" + Name); }
};

// The tables of a small dossier: version 7 of UHID UH1 on volume ABCDEFGH_001, with
// one company, product, active substance and concentration.
inline std::map<std::string, TRows> SmallDossierTables() {
  return {
      {"dh_ver", {"7|3/7/2004|x|x|UH1|4/1/2004"}},
      {"dh_vol", {"1|ABCDEFGH_001"}},
      {"dc_toc", {"1|0|0|0|0||Dossier"}},  // the first row is the root: no entries
      {"dc_pag", {"1|1|0|0|0|07", "2|1|0|0|0|07"}},
      {"dh_has", {"UH1|Dossier title|Sub & title|Authority|Guideline|Regulation|M\xFCller"}},
      {"dh_com", {"1|UH1|ACME \"Chemicals\"|AC|Germany|DE"}},
      {"dh_pro", {"1|UH1|Product|WG|1"}},
      {"dh_asu", {"1|UH1|Substance|123|50-00-0|1"}},
      {"dh_rps", {"1|1|250 g/l"}},
  };
}

// Writes the index volume of a dossier: label ABCDEFGH_001 with Version, and Tables.
inline TTestVolume WriteDossier(const std::string& Directory,
                                const std::map<std::string, TRows>& Tables,
                                const std::string& Label = "ABCDEFGH_001",
                                const std::string& Version = "7") {
  TTestVolume Volume{Directory};
  Volume.WriteLabel({Label, "DORVI V2 dossier", Version + ",rest"});
  fs::create_directories(Directory + "index");
  for (const auto& [Name, Rows] : Tables) Volume.WriteTable(Name, Rows);
  return Volume;
}

// Sets an environment variable for a scope, then restores it.
class TEnvScope {
public:
  TEnvScope(const char* Name, const std::string& Value) : Name(Name) {
    if (const char* Old = std::getenv(Name)) Previous = Old;
    setenv(Name, Value.c_str(), 1);
  }
  ~TEnvScope() {
    if (Previous)
      setenv(Name, Previous->c_str(), 1);
    else
      unsetenv(Name);
  }
  TEnvScope(const TEnvScope&) = delete;
  TEnvScope& operator=(const TEnvScope&) = delete;

private:
  const char* Name;
  std::optional<std::string> Previous;
};

// The real page-image converter and the scriptable fake that tests put in its place.
const std::string RealScanBinder = std::string(DORVI_BIN_DIR) + "/ScanBinder";
const std::string FakeScanBinder =
    std::string(DORVI_SOURCE_DIR) + "/tests/engine/fakes/fake-scanbinder";

// Points the settings object at a converter program for a scope.
class TScanBinderScope {
public:
  explicit TScanBinderScope(const std::string& Program) : Previous(DorviGlobals().ConverterPath) {
    DorviGlobals().ConverterPath = Program;
  }
  ~TScanBinderScope() { DorviGlobals().ConverterPath = Previous; }
  TScanBinderScope(const TScanBinderScope&) = delete;
  TScanBinderScope& operator=(const TScanBinderScope&) = delete;

private:
  std::string Previous;
};

// Everything one converter run needs: a temporary folder holding the source volume
// ("source/ABCDEFGH_001/"), the destination ("out/"), the configuration folders and a
// data directory; the scripted front end and the converter's program identity are
// installed for the lifetime of the object.
class TConverterRun {
public:
  TTempDir Temp;
  TEnvScope ConfigHome{"XDG_CONFIG_HOME", Temp.Path + "config"};
  TEnvScope DataHome{"XDG_DATA_HOME", Temp.Path + "share"};
  TEnvScope CacheHome{"XDG_CACHE_HOME", Temp.Path + "cache"};
  TScriptedUserInterface Ui;
  TUserInterfaceScope UiScope{Ui};
  TProgramIdentityScope Identity{ConverterIdentity};
  std::string Source = Temp.Path + "source/ABCDEFGH_001/";
  std::string Destination = Temp.Path + "out/";
  std::string Data = Temp.Path + "data/";
  std::unique_ptr<TDorviConverter> Converter;

  TConverterRun() {
    ClearPathLookupCache();
    fs::create_directories(Destination);
    WriteFile(Data + "index.html", "<html></html>\n");
    WriteFile(Data + "utils/dorvi-3-0.xsl", "<xsl/>\n");
  }

  // Writes the index volume with the tables (see WriteDossier).
  TTestVolume WriteSource(const std::map<std::string, TRows>& Tables,
                          const std::string& Label = "ABCDEFGH_001",
                          const std::string& Version = "7") {
    return WriteDossier(Source, Tables, Label, Version);
  }

  // A new converter configured as the main window configures it.
  TDorviConverter& NewConverter() {
    Converter = std::make_unique<TDorviConverter>();
    Converter->DataPath = Data;
    Converter->SetFilesPerFolder(500);
    Converter->SetSourcePath(Source);
    Converter->SetDestinationPath(Destination);
    return *Converter;
  }

  // Runs a new converter and returns the result of Execute.
  bool Execute() {
    Ui.Notifications.clear();
    return NewConverter().Execute();
  }

  // The version folder of the small dossier.
  std::string VersionFolder() const { return Destination + "ABCDEFGH/07.00/"; }
  // The global options path of the run.
  std::string GlobalOptionPath() const { return Temp.Path + "share/DORVI/"; }
};

}  // namespace dorvi_test
