#pragma once
// The viewer files of the earlier releases of this program, by their SHA-256, so that a
// submission made by an earlier release is told apart from one whose viewer was altered.
// The table is made from the program's own history by tools/viewer-releases.sh.

#include <string>
#include <vector>

struct TViewerReleaseFile {
  const char* Release;  // "3.0.4 of 2026-12-14 (e7a503e)": version, date, tag or commit
  const char* Path;     // relative to the version folder: "index.html", "utils/..."
  const char* Sha256;   // 64 lower-case hexadecimal digits
};

extern const std::vector<TViewerReleaseFile> ViewerReleaseFiles;
