#include "uIniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "uErrors.h"
#include "uFileFunctions.h"
#include "uFileWriter.h"
#include "uTextFunctions.h"

namespace {

bool IsBlank(std::string_view Line) { return Line.find_first_not_of(" \t") == std::string_view::npos; }

// The name of an entry line: the text before its first "="; lines without one have none.
bool EntryName(std::string_view Line, std::string_view& Name) {
  size_t eq = Line.find('=');
  if (eq == std::string_view::npos) return false;
  Name = Line.substr(0, eq);
  return true;
}

}  // namespace

TIniFile::TIniFile(std::string FileName) : Name(std::move(FileName)) {
  std::ifstream in(Name, std::ios::binary);
  if (in) {
    std::ostringstream bytes;
    bytes << in.rdbuf();
    Parse(bytes.str());
  } else {
    std::error_code ec;
    Unreadable = std::filesystem::exists(Name, ec);
  }
  Original = Sections;
}

void TIniFile::Parse(std::string_view Bytes) {
  TSection* current = nullptr;
  while (!Bytes.empty()) {
    size_t eol = Bytes.find('\n');
    std::string_view line = Bytes.substr(0, eol);
    Bytes = eol == std::string_view::npos ? std::string_view{} : Bytes.substr(eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      std::string_view name = line.substr(1, line.size() - 2);
      current = FindSection(name);
      if (!current) current = &Sections.emplace_back(TSection{std::string(name), {}});
    } else if (current && !IsBlank(line)) {
      current->Lines.emplace_back(line);
    }
  }
}

TIniFile::TSection* TIniFile::FindSection(std::string_view Section) {
  for (auto& s : Sections)
    if (SameText(s.Name, Section)) return &s;
  return nullptr;
}

const TIniFile::TSection* TIniFile::FindSection(std::string_view Section) const {
  for (const auto& s : Sections)
    if (SameText(s.Name, Section)) return &s;
  return nullptr;
}

void TIniFile::ReadSection(std::string_view Section, std::vector<std::string>& List) const {
  if (const TSection* s = FindSection(Section)) List.insert(List.end(), s->Lines.begin(), s->Lines.end());
}

std::string TIniFile::ReadString(std::string_view Section, std::string_view Key,
                                 const std::string& Default) const {
  if (const TSection* s = FindSection(Section)) {
    for (const auto& line : s->Lines) {
      std::string_view name;
      if (EntryName(line, name) && SameText(name, Key)) return line.substr(name.size() + 1);
    }
  }
  return Default;
}

void TIniFile::WriteString(std::string_view Section, std::string_view Key, std::string_view Value) {
  std::string line;
  line.reserve(Key.size() + 1 + Value.size());
  line.append(Key).append("=").append(Value);
  TSection* s = FindSection(Section);
  if (!s) s = &Sections.emplace_back(TSection{std::string(Section), {}});
  for (auto& existing : s->Lines) {
    std::string_view name;
    if (EntryName(existing, name) && SameText(name, Key)) {
      existing = std::move(line);
      return;
    }
  }
  s->Lines.push_back(std::move(line));
}

void TIniFile::WriteLine(std::string_view Section, std::string_view Line) {
  size_t eq = Line.find('=');
  if (eq == std::string_view::npos) {
    WriteString(Section, Line, "");
  } else {
    WriteString(Section, Line.substr(0, eq), Line.substr(eq + 1));
  }
}

void TIniFile::EraseSection(std::string_view Section) {
  std::erase_if(Sections, [&](const TSection& s) { return SameText(s.Name, Section); });
}

std::vector<TIniFile::TSection> TIniFile::Normalised() const {
  std::vector<TSection> result;
  for (const auto& s : Sections)
    if (!s.Lines.empty()) result.push_back(s);
  return result;
}

bool TIniFile::Modified() const {
  std::vector<TSection> original;
  for (const auto& s : Original)
    if (!s.Lines.empty()) original.push_back(s);
  return Normalised() != original;
}

std::string TIniFile::Text() const {
  std::string text;
  for (const auto& s : Sections) {
    if (s.Lines.empty()) continue;
    text.append("[").append(s.Name).append("]\r\n");
    for (const auto& line : s.Lines) text.append(line).append("\r\n");
    text.append("\r\n");
  }
  return text;
}

void TIniFile::UpdateFile() {
  // The folder is there afterwards also when nothing had to be written.
  std::error_code ec;
  if (std::filesystem::path(Name).has_parent_path())
    std::filesystem::create_directories(std::filesystem::path(Name).parent_path(), ec);
  if (!Modified()) return;
  // Writing over a file we could not read would throw its content away.
  if (Unreadable) throw EInOutError("Cannot read file \"" + Name + "\"");
  WriteFileAtomically(Name, Text());
  Original = Sections;
}

namespace {

// The file a name stands for after following its symbolic links (also a link whose
// target does not exist yet): the new text belongs there, and the link stays a link.
std::string LinkTarget(const std::string& FileName) {
  namespace fs = std::filesystem;
  fs::path path(FileName);
  std::error_code ec;
  for (int hop = 0; hop < 40 && fs::is_symlink(fs::symlink_status(path, ec)); ++hop) {
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) break;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path.string();
}

}  // namespace

void WriteFileAtomically(const std::string& FileName, std::string_view Bytes) {
  namespace fs = std::filesystem;
  auto fail = [&](int error) { throw EFileWriteError(FileName, error); };
  std::error_code ec;
  if (fs::path(FileName).has_parent_path()) fs::create_directories(fs::path(FileName).parent_path(), ec);
  const std::string path = LinkTarget(FileName);
  if (fs::path(path).has_parent_path()) fs::create_directories(fs::path(path).parent_path(), ec);

  // A file its owner made read-only stays as it is, also for a privileged user.
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) fail(S_ISDIR(existing.st_mode) ? EISDIR : EINVAL);
  if (exists && (!(existing.st_mode & S_IWUSR) || ::access(path.c_str(), W_OK) != 0)) fail(EACCES);

  // The temporary name beside the target carries the process id, so that a later write
  // removes what a killed one left.
  RemoveStaleWorkEntries(fs::path(path).parent_path().string(), fs::path(path).filename().string() + ".tmp");
  std::optional<TFileWriter> writer;
  try {
    writer.emplace(path);
  } catch (const EFileWriteError& E) {
    const int error = E.Error();
    // A folder that takes no new file while the file itself may be written: written in
    // place, the one way left to store the text.
    if (!exists || (error != EACCES && error != EPERM)) fail(error);
    if (const int inPlaceError = WriteFileDirectly(path, Bytes, O_TRUNC, true)) fail(inPlaceError);
    return;
  }
  // The new file keeps the old one's permissions (a private 0600 stays private).
  if (exists && ::fchmod(writer->Fd(), existing.st_mode & 07777) != 0) fail(errno);
  try {
    writer->Write(Bytes);
    writer->Commit();
  } catch (const EFileWriteError& E) {
    // Named as the caller named it, not by the file a link leads to.
    fail(E.Error());
  }
}
