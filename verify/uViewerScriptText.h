#pragma once
// Reading back the document text that dorvi.xml.js holds, so that it can be compared
// with dorvi.xml byte for byte.

#include <optional>
#include <string>
#include <string_view>

// The text of the one string literal in Script, which must have the form
//   var DORVI_XML = "...";  (a line end after it allowed)
// with the escapes \" \\ \/ \b \f \n \r \t and \uXXXX (surrogate pairs joined), as UTF-8.
// Nothing when the script has another form or the literal is malformed.
std::optional<std::string> ViewerScriptText(std::string_view Script);
