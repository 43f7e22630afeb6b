#pragma once
// Validates a dorvi.xml text against the schema shipped in data/utils with xmllint.
// Header-only so that the end-to-end tests of later steps can use it as well.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "uProcess.h"

// True when xmllint accepts FileText as valid against data/utils/dorvi-3-0.xsd.
inline bool ValidatesAgainstDorviSchema(const std::string& FileText) {
  std::string path = (std::filesystem::temp_directory_path() / "dorvi-schema-XXXXXX").string();
  const int fd = mkstemp(path.data());
  if (fd < 0) return false;
  close(fd);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << FileText;
  }
  const TProcessResult result = RunProcess(
      {"xmllint", "--noout", "--schema", DORVI_SOURCE_DIR "/data/utils/dorvi-3-0.xsd", path});
  std::filesystem::remove(path);
  return result.Started && !result.Signaled && result.ExitCode == 0;
}
