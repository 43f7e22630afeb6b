/*
 * Derives the dossier folder from a version folder and decides whether a reference leads to a
 * regular file inside it. ResolveReference judges twice: first on the normalized text, without
 * touching the disk, then on the canonical path with links resolved. Both tests need the folders
 * as SubmissionFolders builds them, ending in a slash.
 */
#include "uVerifyPaths.h"

#include <sys/stat.h>

#include <cctype>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string WithSlash(std::string Path) {
  if (Path.empty() || Path.back() != '/') Path += '/';
  return Path;
}

// "scheme:" at the start of a reference: a URL, never a file of the submission.
bool HasScheme(const std::string& Reference) {
  size_t i = 0;
  while (i < Reference.size() && (std::isalnum(static_cast<unsigned char>(Reference[i])) || Reference[i] == '+' ||
                                  Reference[i] == '-' || Reference[i] == '.'))
    ++i;
  return i > 0 && i < Reference.size() && Reference[i] == ':' && std::isalpha(static_cast<unsigned char>(Reference[0]));
}

}  // namespace

bool PathIsBelow(const std::string& Path, const std::string& Folder) {
  // The slash that ends Folder makes the prefix test exact: "/d/" does not match "/dx/a". A folder
  // is not below itself.
  return Path.size() > Folder.size() && Path.compare(0, Folder.size(), Folder) == 0;
}

TSubmissionFolders SubmissionFolders(const std::string& VersionFolder) {
  TSubmissionFolders folders;
  std::error_code ec;
  fs::path version = fs::absolute(VersionFolder, ec).lexically_normal();
  // "/d/v1/" has an empty last part; without this step its parent would be "/d/v1", not "/d".
  if (!version.has_filename()) version = version.parent_path();
  folders.Version = WithSlash(version.string());
  folders.Dossier = WithSlash(version.parent_path().string());
  fs::path real = fs::canonical(folders.Dossier, ec);
  folders.DossierReal = ec ? folders.Dossier : WithSlash(real.string());
  return folders;
}

TResolvedRef ResolveReference(const TSubmissionFolders& Folders, const std::string& Reference) {
  TResolvedRef ref;
  ref.Shown = Reference;
  if (Reference.empty() || Reference[0] == '/' || HasScheme(Reference) || Reference.find('\0') != std::string::npos) {
    ref.Kind = TRefKind::Outside;
    return ref;
  }
  // With the version folder "/d/v1/", "../s/a.pdf" becomes "/d/s/a.pdf" and passes, while
  // "../../a.pdf" becomes "/a.pdf" and is Outside.
  const std::string full = (fs::path(Folders.Version) / Reference).lexically_normal().string();
  if (!PathIsBelow(full, Folders.Dossier)) {
    ref.Kind = TRefKind::Outside;
    return ref;
  }
  ref.Shown = fs::path(full).lexically_relative(Folders.Version).string();
  std::error_code ec;
  const fs::path real = fs::canonical(full, ec);
  if (ec) {
    ref.Kind = TRefKind::Missing;
    return ref;
  }
  // Compared with DossierReal because the dossier folder may itself be reached through a link.
  if (!PathIsBelow(real.string(), Folders.DossierReal)) {
    ref.Kind = TRefKind::OutsideLink;
    return ref;
  }
  struct stat info;
  if (stat(real.c_str(), &info) != 0) {
    ref.Kind = TRefKind::Missing;
    return ref;
  }
  ref.Kind = S_ISREG(info.st_mode) ? TRefKind::File : TRefKind::NotRegular;
  ref.RealPath = real.string();
  return ref;
}
