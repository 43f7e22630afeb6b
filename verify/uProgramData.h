#pragma once
// What this program ships for every submission: the files of its data folder (the
// viewer page, its script and style, the stylesheet and the schema), which the converter
// copies into each version folder unchanged. The receiver's check compares a
// submission's copies with these and validates dorvi.xml against this schema, never
// against what the submission carries.

#include <string>
#include <vector>

struct TProgramDataFile {
  std::string Path;    // relative to the data folder, as in a version folder ("utils/...")
  std::string Sha256;  // of its bytes
};

struct TProgramData {
  std::string Folder;                   // ending with "/"
  std::vector<TProgramDataFile> Files;  // every regular file below Folder, sorted by path
  std::string Error;                    // why the folder cannot be read; empty when it can

  // The file of the data folder at Path, or nothing.
  const TProgramDataFile* Find(const std::string& Path) const;
};

// The data folder the converter copies from: beside the program, else at its installed
// place (as the converter finds it).
std::string DefaultDataFolder();

// Reads the data folder Folder (empty: DefaultDataFolder()).
TProgramData ReadProgramData(const std::string& Folder);

// What the viewer file at Path is, for a message: "the viewer script".
std::string ViewerFileRole(const std::string& Path);

// The earlier release of this program whose viewer file at Path has the SHA-256
// Sha256, or the empty text when none has.
std::string EarlierReleaseOf(const std::string& Path, const std::string& Sha256);
