#pragma once
// The program's version resource: eleven named strings compiled into each program.
// A program installs its own resource at start-up (the converter's or the link
// handler's); a program that installed none has no version resource.

#include <array>
#include <string>

struct TVersionResource {
  // In the order CompanyName, FileDescription, FileVersion, InternalName,
  // LegalCopyright, LegalTradeMarks, OriginalFilename, ProductName, ProductVersion,
  // Comments, Author.
  std::array<const char*, 11> Values;
};

extern const TVersionResource ConverterVersionResource;
extern const TVersionResource HandlerVersionResource;

// Installs the running program's resource (nullptr: none); returns the previous one.
const TVersionResource* SetProgramVersionResource(const TVersionResource* Resource);
const TVersionResource* ProgramVersionResource();

// One string of the running program's version resource, index 1 to 11 (see
// TVersionResource), blanks and control characters trimmed from both ends; the empty
// text when there is no resource or the index lies outside 1 to 11.
std::string VersionInfoValue(int Index);

// The file version; unless Full, cut before its last full stop ("3.0.4.0" -> "3.0.4").
std::string VersionText(bool Full);

// The file description (or the program's file name without extension when that is
// empty), followed by " - Version " and VersionText(Full) when that is not empty.
std::string TitleText(bool Full);
