/*
 * Holds an INI file in memory as a list of sections with raw lines, loaded by the constructor
 * through Parse. The reading and writing calls find their section with FindSection and work on
 * Sections alone; the disk is touched again only by UpdateFile. Original keeps the sections as
 * last read or written, and Modified compares both lists to decide whether a write is needed.
 */
#include "uIniFile.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "uErrors.h"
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
    // Tells a file that exists but did not open from one that is missing: UpdateFile refuses to
    // replace the first and creates the second.
    Unreadable = std::filesystem::exists(Name, ec);
  }
  Original = Sections;
}

void TIniFile::Parse(std::string_view Bytes) {
  TSection* current = nullptr;
  while (!Bytes.empty()) {
    size_t eol = Bytes.find('\n');
    std::string_view line = Bytes.substr(0, eol);
    // At the last line, which may lack a line end, eol is npos; the rest is then set empty by
    // hand, since npos + 1 would wrap to 0 and parse the same line forever.
    Bytes = eol == std::string_view::npos ? std::string_view{} : Bytes.substr(eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      std::string_view name = line.substr(1, line.size() - 2);
      // A repeated header, in any letter case, continues the section already there, so each name
      // occurs once in Sections and FindSection may stop at its first match.
      current = FindSection(name);
      if (!current) current = &Sections.emplace_back(TSection{std::string(name), {}});
    } else if (current && !IsBlank(line)) {
      current->Lines.emplace_back(line);
    }
  }
}

// The result points into the vector Sections, so adding or erasing a section can leave it
// dangling. Callers that add one take the new pointer from emplace_back.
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
      // The + 1 skips the "=" itself. For the line "Path=a=b" the name is "Path" and the result
      // "a=b", as only the first "=" separates.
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

void TIniFile::WriteLines(std::string_view Section, const std::vector<std::string>& Lines) {
  // Returns before the lookup, so that an empty list does not create a section.
  if (Lines.empty()) return;
  TSection* s = FindSection(Section);
  if (!s) s = &Sections.emplace_back(TSection{std::string(Section), {}});
  // The first entry of each name (letter case folded) in the section, by its position.
  std::unordered_map<std::string, size_t> first;
  first.reserve(s->Lines.size() + Lines.size());
  for (size_t i = 0; i < s->Lines.size(); ++i) {
    std::string_view name;
    // emplace leaves an existing name alone, so with duplicate entries the index keeps the first
    // one, the same entry that ReadString and WriteString use.
    if (EntryName(s->Lines[i], name)) first.emplace(LowerCaseAscii(name), i);
  }
  for (const std::string& line : Lines) {
    std::string_view name;
    std::string entry = line;
    // A line without "=" is a name with an empty value, as WriteLine sets it.
    if (!EntryName(line, name)) {
      name = line;
      entry += '=';
    }
    // The size before push_back is the position the new entry will get. With one line "A=1"
    // present, "b=2" is indexed at 1 and appended; a following "B=3" finds position 1 and replaces
    // it, so the last value wins.
    const auto [at, added] = first.emplace(LowerCaseAscii(name), s->Lines.size());
    if (added)
      s->Lines.push_back(std::move(entry));
    else
      s->Lines[at->second] = std::move(entry);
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

// Sections without entries are dropped on both sides, because Text does not write them: an added
// empty section is no change. The order of sections and lines does count.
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
  // Reached only when the write did not throw; after a failure Modified stays true and a later
  // UpdateFile tries again.
  Original = Sections;
}
