#include "uConversionPaths.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "uCaseInsensitiveLookup.h"
#include "uDorviConverter.h"
#include "uDorviV2LabelFile.h"
#include "uTextFunctions.h"

namespace fs = std::filesystem;

namespace {

// What keeps Folder from being an index volume, in words for the parentheses of the
// message: both parts missing, or the one that is missing or of the wrong kind; empty
// when it is one.
std::string IndexVolumeFault(const fs::path& Folder) {
  // Names in any case, as the engine finds them.
  std::error_code ec;
  const std::string folder = IncludeTrailingSlash(Folder.string());
  const auto label = FindPathIgnoringCase(folder + "label.txt");
  const auto index = FindPathIgnoringCase(folder + "index");
  const bool labelFile = label && fs::is_regular_file(*label, ec);
  const bool indexFolder = index && fs::is_directory(*index, ec);
  if (labelFile && indexFolder) return {};
  if (!label && !index) return "no index/ folder and label.txt";
  std::string fault;
  if (!label) fault = "no label.txt";
  else if (!labelFile) fault = "its " + fs::path(*label).filename().string() + " is not a file";
  if (!fault.empty() && !indexFolder) fault += ", and ";
  if (!index) fault += "no index/ folder";
  else if (!indexFolder) fault += "its " + fs::path(*index).filename().string() + " is not a folder";
  return fault;
}

bool IsIndexVolume(const fs::path& Folder) { return IndexVolumeFault(Folder).empty(); }

// A path made absolute, its links resolved as far as it exists, in normal form and
// without a final slash.
fs::path RealPath(const std::string& Path) {
  std::error_code ec;
  fs::path real = fs::absolute(Path, ec).lexically_normal();
  if (ec) real = fs::path(Path).lexically_normal();
  // Each stage keeps the last usable form: if the links cannot be resolved, the absolute path
  // stays. The loop below turns "/d/vol/" into "/d/vol", so that parent_path() of the result is
  // "/d"; a bare root has no relative part and is left alone.
  if (fs::path canonical = fs::weakly_canonical(real, ec); !ec) real = canonical.lexically_normal();
  while (real.has_relative_path() && real.filename().empty()) real = real.parent_path();
  return real;
}

// Whether Path is Folder or lies below it.
bool LiesInside(const fs::path& Path, const fs::path& Folder) {
  // Compared by path elements, not by characters: below "/d/vol", "/d/vol/out" gives "out" and the
  // folder itself ".", while "/d/vol2" gives "../vol2" and is outside.
  const fs::path relative = Path.lexically_relative(Folder);
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

std::string VolumeFolderProblem(const std::string& Folder) {
  std::error_code ec;
  // The status follows links, so a link to a directory passes and a dangling one counts as
  // missing.
  const fs::file_status status = fs::status(Folder, ec);
  if (!fs::exists(status)) return "no such directory";
  if (!fs::is_directory(status)) return "not a directory";
  return {};
}

std::string SourcePathProblem(const std::string& Source) {
  if (std::string problem = VolumeFolderProblem(Source); !problem.empty()) return problem;
  std::error_code ec;
  const std::string missing = IndexVolumeFault(Source);
  if (missing.empty()) return {};
  std::string fault = "not a V2 index volume (" + missing + ")";
  // The parent of the volumes given by mistake: name the one index volume inside.
  std::string found;
  int volumes = 0;
  for (fs::directory_iterator it(Source, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (!it->is_directory(typeEc) || !IsIndexVolume(it->path())) continue;
    if (++volumes > 1) break;
    found = it->path().string();
  }
  if (volumes == 1) fault += "; did you mean '" + found + "'?";
  return fault;
}

std::string CheckSourcePath(const std::string& Source) {
  const std::string problem = SourcePathProblem(Source);
  return problem.empty() ? problem : "SOURCE '" + Source + "': " + problem;
}

std::string DestinationPathProblem(const std::string& Destination) {
  std::error_code ec;
  // The folder itself, or the nearest existing folder above it that would receive it.
  fs::path existing = fs::absolute(Destination, ec).lexically_normal();
  if (ec) return ec.message();
  // symlink_status does not follow links, so a dangling link stops the climb and is reported as
  // missing below, instead of its parent being tested. With only "/d" present, "/d/new/x" climbs
  // to "/d".
  while (!fs::exists(fs::symlink_status(existing, ec)) && existing.has_parent_path() &&
         existing != existing.parent_path())
    existing = existing.parent_path();
  const fs::file_status status = fs::status(existing, ec);
  if (!fs::is_directory(status)) return std::strerror(fs::exists(status) ? ENOTDIR : ENOENT);
  // Creating entries in a folder takes both write and search permission.
  if (::access(existing.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return {};
}

std::string CheckDestinationPath(const std::string& Destination) {
  const std::string problem = DestinationPathProblem(Destination);
  return problem.empty() ? problem : "cannot write to '" + Destination + "': " + problem;
}

std::string DossierOverlapProblem(const std::string& Source, const std::string& Destination,
                                  const std::vector<std::pair<std::string, std::string>>& VolumeFolders,
                                  const std::string& VersionFolder) {
  const fs::path destination = RealPath(Destination);
  for (const auto& [name, folder] : VolumeFolders) {
    // Only this direction is refused: destination "/d" with a volume in "/d/vol" passes. A volume
    // without a folder is skipped.
    if (folder.empty() || !LiesInside(destination, RealPath(folder))) continue;
    return "the destination '" + Destination + "' lies inside the folder '" + folder + "' of volume " + name +
           " of the dossier; a conversion would write into the dossier (choose a destination outside it)";
  }
  // The run renames the version folder aside, which would take a source inside it along.
  if (!VersionFolder.empty() && LiesInside(RealPath(Source), RealPath(VersionFolder)))
    return "the source '" + Source + "' lies inside the submission folder '" + VersionFolder +
           "' that converting into '" + Destination + "' would replace (choose another destination)";
  return {};
}

std::string CheckDossierOverlap(const std::string& Source, const std::string& Destination,
                                const std::vector<std::pair<std::string, std::string>>& Volumes) {
  std::vector<std::pair<std::string, std::string>> folders = Volumes;
  std::string versionFolder;
  try {
    const TDorviV2LabelFile label(IncludeTrailingSlash(Source) + "label.txt");
    const std::string baseName = label.GetVolumeBaseName();
    // Put first because DossierOverlapProblem names the first folder that matches.
    folders.insert(folders.begin(), {label.GetVolumeName(), Source});
    versionFolder = IncludeTrailingSlash(Destination) + baseName + "/" +
                    TDorviConverter::VersionFolderName(label.GetVersion()) + "/";
    // The other volumes of a dossier copied whole lie beside the index volume, their
    // labels naming the same dossier.
    std::error_code ec;
    // The scan below meets the source folder too; its second entry does no harm, as the first
    // match decides.
    const fs::path parent = RealPath(Source).parent_path();
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code typeEc;
      if (!it->is_directory(typeEc) || !FindPathIgnoringCase(it->path().string() + "/label.txt")) continue;
      try {
        const TDorviV2LabelFile sibling(it->path().string() + "/label.txt");
        // Without the test for an empty base name, all labels lacking one would count as the same
        // dossier.
        if (!baseName.empty() && sibling.GetVolumeBaseName() == baseName)
          folders.emplace_back(sibling.GetVolumeName(), it->path().string() + "/");
      } catch (const std::exception&) {
        // A label that cannot be read names no volume of this dossier.
      }
    }
  } catch (const std::exception&) {
    // Without a readable label the run itself reports the source; the folder still counts.
    folders.insert(folders.begin(), {"(index volume)", Source});
  }
  // When the source's label could not be read, versionFolder is still empty and only the volume
  // folders are compared.
  return DossierOverlapProblem(Source, Destination, folders, versionFolder);
}

std::string PlainErrorText(const std::exception& Error) {
  if (const auto* fsError = dynamic_cast<const fs::filesystem_error*>(&Error)) {
    // An error that carries no path leaves only the system's reason to tell.
    if (fsError->path1().empty()) return fsError->code().message();
    return "cannot access '" + fsError->path1().string() + "': " + fsError->code().message();
  }
  return Error.what();
}
