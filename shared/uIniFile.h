#pragma once
// Our INI file: sections of raw lines. Section and entry names compare without regard
// to ASCII letter case; values are neither trimmed nor unquoted; blank lines and lines
// before the first section are not entries. Written with CR LF, one empty line after
// each section, sections without entries left out, and only when something changed.

#include <string>
#include <string_view>
#include <vector>

#include "uAtomicWrite.h"

class TIniFile {
public:
  // Reads the file when it exists; a missing or unreadable file gives an empty INI
  // (an unreadable one is then never written over).
  explicit TIniFile(std::string FileName);

  const std::string& FileName() const { return Name; }

  // Appends the non-blank lines of the section, unchanged, in file order.
  void ReadSection(std::string_view Section, std::vector<std::string>& List) const;
  // The text after the first "=" of the first entry named Key; Default when missing.
  std::string ReadString(std::string_view Section, std::string_view Key,
                         const std::string& Default) const;
  // Replaces the first entry named Key by "Key=Value", or appends it at the end of
  // the section (the section at the end of the file when missing).
  void WriteString(std::string_view Section, std::string_view Key, std::string_view Value);
  // Sets an entry given as one line "name=value" (name: the text before the first "=").
  void WriteLine(std::string_view Section, std::string_view Line);
  // Sets every line as WriteLine does, in order; each name is found through an index of
  // the section's names, so that many lines cost no more than their length.
  void WriteLines(std::string_view Section, const std::vector<std::string>& Lines);
  // Removes the section with all its entries.
  void EraseSection(std::string_view Section);

  // True when the content differs from what was read.
  bool Modified() const;
  // Creates the file's folder, then writes the file when modified (WriteFileAtomically).
  // Raises EInOutError naming the file.
  void UpdateFile();

  // The file's bytes in our layout.
  std::string Text() const;

private:
  struct TSection {
    std::string Name;
    std::vector<std::string> Lines;
    bool operator==(const TSection&) const = default;
  };
  TSection* FindSection(std::string_view Section);
  const TSection* FindSection(std::string_view Section) const;
  void Parse(std::string_view Bytes);
  std::vector<TSection> Normalised() const;

  std::string Name;
  std::vector<TSection> Sections;
  std::vector<TSection> Original;
  bool Unreadable = false;  // the file exists but could not be read
};
