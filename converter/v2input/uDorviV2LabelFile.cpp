/*
 * Finds a volume's label file, keeps its lines and picks the volume name and version from them by
 * position. The constructor sends its path through LabelFilePath, while LoadFromFile takes its
 * path as given. Without loaded lines the getters work from an empty text; with them, a line the
 * file lacks raises the out-of-range error.
 */
#include "uDorviV2LabelFile.h"

#include <filesystem>
#include <optional>

#include "uGlobalConfig.h"

namespace {
const char* const kLabelFileName = "label.txt";
const char* const kMarker = "dorvi 2.0";
}  // namespace

std::string LabelFilePath(const std::string& Path) {
  // A directory needs its final slash: "/vol/disk1" leads to "/vol/label.txt", "/vol/disk1/" to
  // "/vol/disk1/label.txt".
  const size_t Slash = Path.rfind('/');
  const std::string Dir = Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
  if (SameText(Path.substr(Dir.size()), kLabelFileName)) return Path;
  // A bare name has no directory part: it stays relative rather than becoming the root.
  return Dir + kLabelFileName;
}

TDorviV2LabelFile::TDorviV2LabelFile(const std::string& Path) { LoadFromFile(LabelFilePath(Path)); }

void TDorviV2LabelFile::LoadFromFile(const std::string& Path) {
  // The name on disk may differ in letter case (LABEL.TXT from a CD-ROM volume).
  std::optional<std::string> Found;
  if (!Path.empty()) Found = FindPathIgnoringCase(Path);
  std::error_code Ec;
  if (!Found || !std::filesystem::is_regular_file(*Found, Ec)) {
    FileName.clear();
    return;
  }
  FileName = *Found;
  if (!Lines) Lines = std::make_unique<TDorviV2TextList>();
  Lines->Source = FileName;
  const std::string Text = ReadV2TextFile(FileName);
  const std::vector<std::string_view> Split = SplitV2Lines(Text);
  CheckV2LineLengths(Split, FileName);
  Lines->Items.assign(Split.begin(), Split.end());
  VersionLineOffset = SameText((*Lines)[1], kMarker) ? 1 : 0;
}

std::string TDorviV2LabelFile::GetVolumeLabel() const { return Lines ? (*Lines)[0] : std::string(); }

std::string TDorviV2LabelFile::GetVolumeName() const { return LabelToFileName(GetVolumeLabel()); }

std::string TDorviV2LabelFile::GetVolumeBaseName() const {
  const std::string Name = GetVolumeName();
  // A name of four characters or fewer gives an empty text.
  return Name.size() > 4 ? Name.substr(0, Name.size() - 4) : std::string();
}

std::string TDorviV2LabelFile::GetVersionLine() const {
  return Lines ? (*Lines)[2 + VersionLineOffset] : std::string();
}

std::string TDorviV2LabelFile::GetVersion() const {
  const std::string Line = GetVersionLine();
  const size_t Comma = Line.find(',');
  // Without a comma the version is empty, not the whole line.
  return Comma == std::string::npos ? std::string() : Line.substr(0, Comma);
}
