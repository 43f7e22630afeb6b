/*
 * Checks the two paths of a run against the file system and words file-system exceptions for a
 * person. Both checks only look and create nothing; an empty result means the path passed,
 * anything else is a finished message that RunConversion prints before it creates a converter.
 */
#include "uCliPaths.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "uCaseInsensitiveLookup.h"
#include "uTextFunctions.h"

namespace fs = std::filesystem;

namespace {

bool IsIndexVolume(const fs::path& Folder) {
  // Names in any case, as the engine finds them.
  std::error_code ec;
  const std::string folder = IncludeTrailingSlash(Folder.string());
  const auto label = FindPathIgnoringCase(folder + "label.txt");
  const auto index = FindPathIgnoringCase(folder + "index");
  return label && fs::is_regular_file(*label, ec) && index && fs::is_directory(*index, ec);
}

}  // namespace

std::string CheckSourcePath(const std::string& Source) {
  const std::string quoted = "SOURCE '" + Source + "': ";
  std::error_code ec;
  const fs::file_status status = fs::status(Source, ec);
  if (!fs::exists(status)) return quoted + "no such directory";
  if (!fs::is_directory(status)) return quoted + "not a directory";
  if (IsIndexVolume(Source)) return {};
  std::string fault = quoted + "not a V2 index volume (no index/ folder and label.txt)";
  // The parent of the volumes given by mistake: name the one index volume inside.
  std::string found;
  int volumes = 0;
  // An entry whose type cannot be read is skipped through its own error code, while a failure of
  // the listing itself ends the loop.
  for (fs::directory_iterator it(Source, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (!it->is_directory(typeEc) || !IsIndexVolume(it->path())) continue;
    // A second volume makes the hint ambiguous, so the count stays at 2 and no name is suggested.
    if (++volumes > 1) break;
    found = it->path().string();
  }
  if (volumes == 1) fault += "; did you mean '" + found + "'?";
  return fault;
}

std::string CheckDestinationPath(const std::string& Destination) {
  const std::string quoted = "cannot write to '" + Destination + "': ";
  std::error_code ec;
  // The folder itself, or the nearest existing folder above it that would receive it.
  fs::path existing = fs::absolute(Destination, ec).lexically_normal();
  if (ec) return quoted + ec.message();
  // With only /data existing, /data/out/new climbs to /data. Links are not followed here, so a
  // dangling link stops the climb and is then reported as ENOENT. The root is its own parent,
  // which ends the loop.
  while (!fs::exists(fs::symlink_status(existing, ec)) && existing.has_parent_path() &&
         existing != existing.parent_path())
    existing = existing.parent_path();
  const fs::file_status status = fs::status(existing, ec);
  if (!fs::is_directory(status)) return quoted + std::strerror(fs::exists(status) ? ENOTDIR : ENOENT);
  // Creating an entry in a folder takes search permission as well as write permission.
  if (::access(existing.c_str(), W_OK | X_OK) != 0) return quoted + std::strerror(errno);
  return {};
}

std::string PlainErrorText(const std::exception& Error) {
  if (const auto* fsError = dynamic_cast<const fs::filesystem_error*>(&Error)) {
    if (fsError->path1().empty()) return fsError->code().message();
    return "cannot access '" + fsError->path1().string() + "': " + fsError->code().message();
  }
  return Error.what();
}
