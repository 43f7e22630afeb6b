// The label file of a V2 volume: line 1 names the volume; on the index volume the
// version line (line 3, or line 4 after a "dorvi 2.0" marker in line 2) gives the version.
#pragma once

#include <memory>
#include <string>

#include "uDorviV2IndexFile.h"

class TDorviV2LabelFile {
public:
  // Path of label.txt, or of a directory: a path whose file-name part is not label.txt
  // (letter case ignored) is replaced by its directory part followed by label.txt.
  explicit TDorviV2LabelFile(const std::string& Path);
  TDorviV2LabelFile(const TDorviV2LabelFile&) = delete;
  TDorviV2LabelFile& operator=(const TDorviV2LabelFile&) = delete;

  // Reads the file when it exists (the name is matched ignoring letter case, as volumes
  // come from CD-ROMs in upper case); otherwise FileName becomes empty and Lines stays.
  void LoadFromFile(const std::string& Path);

  std::string GetVolumeLabel() const;
  std::string GetVolumeName() const;      // the label made safe for file names
  std::string GetVolumeBaseName() const;  // the volume name without its last four characters
  std::string GetVersionLine() const;
  std::string GetVersion() const;  // the version line up to its first comma

  std::string FileName;
  std::unique_ptr<TDorviV2TextList> Lines;  // absent when no file was read
  int VersionLineOffset = 0;                // 1 when line 2 is the marker
};

// The path Create reads for a given path (see the constructor).
std::string LabelFilePath(const std::string& Path);
