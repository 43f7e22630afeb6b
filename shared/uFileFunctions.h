#pragma once
// File copy, search and content checks shared by both programs.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "uAtomicWrite.h"

// Copies one regular file; onto an existing directory the source's name is appended.
// Creates the destination's directory, keeps the source's modification time, never
// replaces a read-only destination. A source that is no regular file (a device, a pipe,
// a folder) is not copied, and opening it never blocks. The copy is written whole (every
// write checked, flushed to disk, renamed into place), so the destination either holds
// all of the source or what it held before. False on any failure, with errno telling
// why and Problem, when given, naming the file and the system's reason ("Cannot write
// file "...": No space left on device"); raises nothing. Checksum, when given, receives
// the MD5 digest of the bytes written (as TGlobalConfig::FileChecksum tells it), so that
// the copy need not be read again for it.
bool CopyFileTo(const std::string& Source, const std::string& Destination, std::string* Problem = nullptr,
                std::string* Checksum = nullptr);

// Whether a file of a dossier may be read into a submission: the empty text when File,
// after following every symbolic link, is a regular file that lies inside the folder
// Volume; otherwise why not, as a short sentence without a full stop. A dossier comes from elsewhere, and a
// link in it must not carry a file from outside its volume into what is sent on, nor a
// device or a pipe that never ends.
// RealPath, when given, receives the file's path with every link resolved: reading that
// path reads the file that was checked.
std::string DossierFileProblem(const std::string& File, const std::string& Volume,
                               std::string* RealPath = nullptr);

// DossierFileProblem for many files in few folders, as the page images of a dossier lie:
// the resolved path of each folder and volume is kept, so that a plain file (no link)
// costs one lstat instead of resolving every folder above it again. Anything else is
// checked in full, with the same answer. Safe to use from several threads.
class TDossierFileChecker {
public:
  std::string Problem(const std::string& File, const std::string& Volume, std::string* RealPath = nullptr);
  // Forgets the resolved folders (after the input changed on disk).
  void Clear();

private:
  // The resolved form of a folder, or nothing when it cannot be resolved.
  std::optional<std::string> Resolved(const std::string& Folder);
  std::mutex FMutex;
  std::unordered_map<std::string, std::optional<std::string>> FFolders;
};

// Appends Directory + name of every non-directory entry matching Mask (wildcards * and ?,
// letter case ignored, "*.*" matches every name), hidden files included, names in
// case-insensitive order. With Recurse, then searches each non-hidden subdirectory the
// same way, depth first. The list is not cleared. Folders that could not be listed
// whole (a path too long for the system, no permission) are appended to Unlisted when
// it is given.
void FindFiles(std::vector<std::string>& List, const std::string& Directory,
               const std::string& Mask, bool Recurse, std::vector<std::string>* Unlisted = nullptr);

// Whether the file's bytes contain Text (exact bytes); the empty text is never found.
// Reads 16384-byte blocks; a file that cannot be opened raises EFOpenError.
bool FileContainsText(std::string_view Text, const std::string& FileName);

// Creates the missing directories, then the file with exactly one blank byte, replacing
// an existing one. Raises EFCreateError on failure.
void CreatePlaceholderFile(const std::string& FileName);

// Writes Text into the file Name, a report a person asked for: a regular file (or a new
// one) is written whole, a pipe or a terminal in place, every write checked. The reason
// of a failure, else empty.
std::string WriteTextFile(const std::string& Name, std::string_view Text);
