#pragma once
// The two paths of a conversion checked before a run, for every front end: a wrong
// source or destination is described in plain words (what is wrong, and where the index
// volume may be instead of the folder given), a destination inside the dossier or a
// source inside the submission it would receive is refused before anything is written,
// and the errors of the file system are phrased without the library's raw text.

#include <exception>
#include <string>
#include <utility>
#include <vector>

// Empty when Source is a V2 index volume (a folder with index/ and label.txt); else the
// plain reason ("no such directory", "not a directory", "not a V2 index volume ..."),
// with a hint when Source holds exactly one index volume.
std::string SourcePathProblem(const std::string& Source);

// "SOURCE '...': " followed by SourcePathProblem, or empty.
std::string CheckSourcePath(const std::string& Source);

// Empty when Folder, given as the folder of a volume, is an existing directory; else
// "no such directory" or "not a directory".
std::string VolumeFolderProblem(const std::string& Folder);

// Empty when Destination is a writable folder or can be created; else the plain reason
// (as the system says it: "Not a directory", "Permission denied").
std::string DestinationPathProblem(const std::string& Destination);

// "cannot write to '...': " followed by DestinationPathProblem, or empty.
std::string CheckDestinationPath(const std::string& Destination);

// Empty when a conversion of Source into Destination writes nowhere into the dossier
// and deletes nothing of it: Destination lies inside none of the VolumeFolders (name
// and folder; the folder of the index volume among them), and Source does not lie
// inside VersionFolder, the submission folder the run would replace (empty: not known).
// Otherwise the sentence that names both folders.
std::string DossierOverlapProblem(const std::string& Source, const std::string& Destination,
                                  const std::vector<std::pair<std::string, std::string>>& VolumeFolders,
                                  const std::string& VersionFolder);

// DossierOverlapProblem before a run, from what can be known without writing: the
// source folder, the folders beside it whose labels name volumes of the same dossier,
// the given volume folders, and the version folder the source's label file names below
// Destination.
std::string CheckDossierOverlap(const std::string& Source, const std::string& Destination,
                                const std::vector<std::pair<std::string, std::string>>& Volumes);

// The text of an error for a person: a std::filesystem error as
// "cannot access '<path>': <reason>", any other exception's own text.
std::string PlainErrorText(const std::exception& Error);
