/*
 * Builds a table of the files below the program's data folder, with one SHA-256 digest per
 * relative path, to which files elsewhere can be compared. ReadProgramData fills and sorts the
 * table, and Find then searches it by path. Failures come back as text in Error, possibly beside a
 * partly filled Files, so Error has to be looked at first.
 */
#include "uProgramData.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "uPlatformFolders.h"
#include "uSubmissionFingerprint.h"
#include "uVerifyReadFile.h"
#include "uViewerReleases.h"

namespace fs = std::filesystem;

const TProgramDataFile* TProgramData::Find(const std::string& Path) const {
  // The binary search needs Files in the order of ReadProgramData's final sort; the pointer
  // returned points into Files and ends with it.
  auto it = std::lower_bound(Files.begin(), Files.end(), Path,
                             [](const TProgramDataFile& F, const std::string& P) { return F.Path < P; });
  return it != Files.end() && it->Path == Path ? &*it : nullptr;
}

std::string DefaultDataFolder() { return CompanionPath(ProgramDirectory(), "data/", InstalledDataFolder); }

TProgramData ReadProgramData(const std::string& Folder) {
  TProgramData data;
  data.Folder = Folder.empty() ? DefaultDataFolder() : Folder;
  if (!data.Folder.empty() && data.Folder.back() != '/') data.Folder += '/';
  std::error_code ec;
  if (data.Folder.empty() || !fs::is_directory(data.Folder, ec)) {
    data.Error = "the program's data folder '" + data.Folder + "' does not exist";
    return data;
  }
  fs::recursive_directory_iterator it(data.Folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    // The converter copies what the links of its own folder name; so is it read here.
    if (!it->is_regular_file(ec)) continue;
    // The key is the path below the folder, under the link's own name:
    // "data/utils/dorvi-viewer.js" is kept as "utils/dorvi-viewer.js".
    const std::string path = it->path().lexically_relative(data.Folder).string();
    std::string bytes, error;
    // Links are resolved first, so that the digest is of the target's bytes.
    if (!ReadSmallFile(fs::canonical(it->path(), ec).string(), bytes, error)) {
      data.Error = "the program's data file '" + it->path().string() + "' cannot be read: " + error;
      return data;
    }
    data.Files.push_back({path, Sha256Hex(bytes)});
  }
  if (ec) data.Error = "the program's data folder '" + data.Folder + "' cannot be listed: " + ec.message();
  std::sort(data.Files.begin(), data.Files.end(),
            [](const TProgramDataFile& A, const TProgramDataFile& B) { return A.Path < B.Path; });
  return data;
}

std::string ViewerFileRole(const std::string& Path) {
  if (Path == "index.html") return "the viewer page";
  if (Path == "utils/dorvi-viewer.js") return "the viewer script";
  if (Path == "utils/dorvi-viewer.css") return "the viewer's style sheet";
  if (Path == "utils/dorvi-3-0.xsl") return "the stylesheet that shows dorvi.xml";
  if (Path == "utils/dorvi-3-0.xsd") return "the schema of dorvi.xml";
  return "the viewer file";
}

std::string EarlierReleaseOf(const std::string& Path, const std::string& Sha256) {
  // Path and digest must both match exactly; the first match wins, and empty means no listed
  // release.
  for (const TViewerReleaseFile& file : ViewerReleaseFiles)
    if (Path == file.Path && Sha256 == file.Sha256) return file.Release;
  return {};
}
