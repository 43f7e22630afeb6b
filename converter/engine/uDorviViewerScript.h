#pragma once
// dorvi.xml.js: the submission's document text as a script the viewer page can load.
// A page opened from a file may not read a sibling file, but it may run a classic
// <script src> beside it, so the viewer takes dorvi.xml from this script's variable.

#include <string>
#include <string_view>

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
