#pragma once
// A fresh directory for one test, removed with everything in it at the end.

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "uTestProgram.h"

class TTestTempDir {
public:
  TTestTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dorvi-test-XXXXXX").string();
    Path = std::string(mkdtemp(pattern.data())) + "/";
  }
  ~TTestTempDir() {
    std::error_code ec;
    std::filesystem::permissions(Path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(Path, ec);
  }
  // Writes a file below the directory (creating its folders) and returns its path.
  std::string Write(const std::string& Relative, const std::string& Bytes) const {
    WriteFile(Path + Relative, Bytes);
    return Path + Relative;
  }
  static std::string Read(const std::string& File) { return ReadFile(File); }
  std::string Path;  // ends with "/"
};
