#pragma once
// dorvi.xml.js: the submission's document text as a script the viewer page can load.
// A page opened from a file may not read a sibling file, but it may run a classic
// <script src> beside it, so the viewer takes dorvi.xml from this script's variable.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Name of the global variable that holds the document text.
inline constexpr const char* ViewerScriptVariable = "DORVI_XML";

// Text as a double-quoted JavaScript string literal made only of printable ASCII: the
// text is read as UTF-8 and every other character is written as \uXXXX (a surrogate
// pair above U+FFFF), so the script means the same in any charset the browser assumes.
// Bytes that are no valid UTF-8 become U+FFFD, as a browser would read them. Quotes,
// backslashes, line breaks, U+2028/U+2029 and "<" are escaped as well, so the literal
// can stand in any script, including one inside an HTML page ("</script>").
std::string JavaScriptStringLiteral(std::string_view Text);

// The whole script: "var DORVI_XML = <literal>;" and a line feed.
std::string DorviViewerScript(std::string_view XmlText);

// The same text in parts, for a viewer that shows its first screen before it has read
// all of a large submission: the folder below the version folder and the name of part
// Index in it ("dorvi.xml.parts/part-0000.js").
inline constexpr const char* ViewerPartsFolder = "dorvi.xml.parts/";
std::string ViewerPartFileName(std::size_t Index);

// The text cut into pieces after a line end (never inside a line, so never inside a tag
// or a character), the first piece up to FirstSize bytes and every other one up to
// PartSize (a line longer than that makes its piece longer). Each piece becomes one
// script "var DORVI_XML_PART = [<index>, <count>, <literal>];" and a line feed; the
// pieces in order are the whole text. An empty text gives one empty part.
inline constexpr std::size_t ViewerFirstPartSize = std::size_t(256) << 10;
inline constexpr std::size_t ViewerPartSize = std::size_t(2) << 20;
std::vector<std::string> DorviViewerScriptParts(std::string_view XmlText, std::size_t FirstSize = ViewerFirstPartSize,
                                                std::size_t PartSize = ViewerPartSize);

// dorvi.xml.js (as DorviViewerScript gives it) and the parts, the text encoded once.
struct TDorviViewerScripts {
  std::string Whole;
  std::vector<std::string> Parts;
};
TDorviViewerScripts DorviViewerScripts(std::string_view XmlText, std::size_t FirstSize = ViewerFirstPartSize,
                                       std::size_t PartSize = ViewerPartSize);
