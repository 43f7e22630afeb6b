/*
 * Gives fuzz targets a temporary folder, input files inside it and a way to end the run on a
 * broken property. The folder is made on the first FuzzFolder call and reused afterwards.
 */
#include "uFuzzSupport.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

const std::string& FuzzFolder() {
  // Never destroyed: the exit handler that removes the folder runs after the static
  // objects are gone.
  static const std::string& folder = *new std::string([] {
    std::string pattern = (std::filesystem::temp_directory_path() / "dorvi-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) PropertyBroken("cannot make a temporary folder");
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(FuzzFolder(), ec);
    });
    return pattern + "/";
  }());
  return folder;
}

// A later call with the same Name overwrites the earlier file.
std::string InputFile(const uint8_t* Data, size_t Size, const std::string& Name) {
  const std::string path = FuzzFolder() + Name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
  return path;
}

void PropertyBroken(std::string_view What) {
  // The length is passed along because a view need not end in a NUL.
  std::fprintf(stderr, "property broken: %.*s\n", static_cast<int>(What.size()), What.data());
  // Abort runs no exit handlers, so the temporary folder remains.
  std::abort();
}
