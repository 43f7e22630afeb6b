#pragma once
// The two paths of dorvi-convert checked before a run, so that a wrong path is told in
// one line instead of by the engine's messages about emptied paths, and the phrasing
// of file-system errors without the library's raw text.

#include <exception>
#include <string>

// Empty when Source is a V2 index volume (a folder with index/ and label.txt); else the
// one-line fault, with a hint when Source holds exactly one index volume.
std::string CheckSourcePath(const std::string& Source);

// Empty when Destination is a writable folder or can be created; else
// "cannot write to '...': <reason>".
std::string CheckDestinationPath(const std::string& Destination);

// The text of an error for a person: a std::filesystem error as
// "cannot access '<path>': <reason>", any other exception's own text.
std::string PlainErrorText(const std::exception& Error);
