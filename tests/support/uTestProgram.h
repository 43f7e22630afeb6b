#pragma once
// Running the programs under test from end-to-end tests: each with its own HOME and XDG
// folders, standard input from /dev/null, output captured.

#include <functional>
#include <map>
#include <string>
#include <vector>

// A temporary folder removed with everything in it when the object goes.
class TTempFolder {
public:
  TTempFolder();
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  const std::string& Path() const { return FPath; }  // ends with "/"

private:
  std::string FPath;
};

// A fresh HOME with its XDG configuration and data folders.
class TTestHome {
public:
  TTestHome();
  std::string Home() const { return Folder.Path() + "home/"; }
  std::string ConfigHome() const { return Folder.Path() + "config/"; }
  std::string DataHome() const { return Folder.Path() + "data/"; }
  // The options INI shared by the converter's front ends.
  std::string OptionsIni() const { return ConfigHome() + "DORVI/DorviConverter.ini"; }
  // The global options path, where link-registration files land.
  std::string GlobalOptionPath() const { return DataHome() + "DORVI/"; }
  std::vector<std::string> Environment() const;

private:
  TTempFolder Folder;
};

struct TRunResult {
  int ExitStatus = -1;  // -1 when ended by a signal
  std::string Out, Err;
};

// dorvi-convert with --verify added (unless given, or --help or --version is): every
// conversion a test runs checks its own output, so that a conversion that writes a
// wrong checksum or a dangling reference fails a test somewhere.
std::vector<std::string> WithVerify(const std::vector<std::string>& Args);

// Runs Args (Args[0] a path; see WithVerify) in the environment of Home. OnOutLine, when given, sees
// every complete line of standard output as it arrives, with the child's process id.
// With StartInterrupted the program starts with a SIGINT pending (blocked before the
// start, so it is delivered as soon as the program can take it).
TRunResult RunProgram(const std::vector<std::string>& Args, const TTestHome& Home,
                      const std::function<void(const std::string& Line, int Pid)>& OnOutLine = {},
                      bool StartInterrupted = false);

// A folder "bin/" below Folder with dorvi-convert, its data and a page-image converter
// slowed down, so that a run is still in step 06 when a signal sent at its start
// arrives; returns the folder.
std::string SlowConverterBin(const std::string& Folder);
// The same folder with a page-image converter that runs Script (a shell script) instead.
std::string ConverterBinWith(const std::string& Folder, const std::string& Script);

// The programs as built: DORVI_BIN_DIR + name.
std::string ProgramPath(const std::string& Name);

// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& Path);
// Writes a whole file, making its folder first.
void WriteFile(const std::string& Path, const std::string& Bytes);

// Every regular file below Folder with its bytes, by path relative to Folder.
std::map<std::string, std::string> TreeFiles(const std::string& Folder);

// The names of the entries of Folder (hidden ones included), sorted.
std::vector<std::string> FolderEntries(const std::string& Folder);
