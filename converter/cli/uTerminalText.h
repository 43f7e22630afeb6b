#pragma once
// Small text helpers of the terminal front end.

#include <string>
#include <string_view>

// Every CR LF, lone CR or lone LF replaced by Separator.
std::string ReplaceLineBreaks(std::string_view Text, std::string_view Separator);

// An engine text as a terminal shows it: table texts may be single-byte code-page text
// (a title with an umlaut), which becomes UTF-8; line breaks become Separator.
std::string DisplayText(std::string_view Text, std::string_view Separator);

// The columns a UTF-8 text takes: its characters (every character one column).
size_t TextWidth(std::string_view Text);

// The text in at most Width characters: a longer text keeps its start and its end (the
// file name of a path) with "..." between them, cut only between UTF-8 characters.
std::string FitText(std::string_view Text, size_t Width);

// The text followed by spaces up to Width characters.
std::string PadText(std::string_view Text, size_t Width);
