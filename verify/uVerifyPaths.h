#pragma once
// Where a file reference of a submission leads, decided before anything is read: only a
// regular file inside the dossier folder (the folder that holds the version folders)
// is ever opened; a reference that leads out of it, also through a symbolic link inside
// it, is reported and its target left unread.

#include <string>

struct TSubmissionFolders {
  std::string Version;      // absolute, normalised, ending with "/"
  std::string Dossier;      // its parent, ending with "/"
  std::string DossierReal;  // the dossier folder with every link resolved, ending with "/"
};

// The folders of the version folder VersionFolder (which need not be absolute).
TSubmissionFolders SubmissionFolders(const std::string& VersionFolder);

enum class TRefKind {
  File,         // a regular file inside the dossier folder: RealPath may be opened
  Outside,      // leads out of the dossier folder by its text (absolute, "..", a scheme)
  OutsideLink,  // leads out through a symbolic link
  Missing,      // nothing there (or a link to nothing)
  NotRegular,   // a folder, device, pipe or socket
};

struct TResolvedRef {
  TRefKind Kind = TRefKind::Missing;
  std::string Shown;     // the path relative to the version folder ("../02.00/x" for another version)
  std::string RealPath;  // for File: the path with every link resolved
};

// Resolves Reference, a path relative to the version folder written with "/".
TResolvedRef ResolveReference(const TSubmissionFolders& Folders, const std::string& Reference);

// True when Path (absolute, normalised) lies below Folder (ending with "/").
bool PathIsBelow(const std::string& Path, const std::string& Folder);
