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
