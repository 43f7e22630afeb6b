#pragma once
// Reading back the document text that dorvi.xml.js holds, so that it can be compared
// with dorvi.xml byte for byte.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The text of the one string literal in Script, which must have the form
//   var DORVI_XML = "...";  (a line end after it allowed)
// with the escapes \" \\ \/ \b \f \n \r \t and \uXXXX (surrogate pairs joined), as UTF-8.
// Nothing when the script has another form or the literal is malformed.
std::optional<std::string> ViewerScriptText(std::string_view Script);

// One part of the same text for a viewer that reads it in parts: a script of the form
//   var DORVI_XML_PART = [INDEX, COUNT, "..."];  (a line end after it allowed)
// with the literal as above and INDEX below COUNT. Nothing when it has another form.
struct TViewerScriptPart {
  size_t Index = 0;
  size_t Count = 0;
  std::string Text;
};
std::optional<TViewerScriptPart> ViewerScriptPart(std::string_view Script);
