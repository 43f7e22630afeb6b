#include "uDorviXmlValue.h"

#include <algorithm>

#include "uTextFunctions.h"

namespace {

// XML allows no control character but tab, line feed and carriage return, not even as
// a character reference: a file holding one is not XML at all. Each other control
// character of the UTF-8 text becomes U+FFFD, the replacement character.
bool IsForbiddenControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
}

void WriteXmlCharacters(std::string& Out, std::string_view Utf8) {
  if (std::none_of(Utf8.begin(), Utf8.end(), IsForbiddenControl)) {
    HtmlEscapeTo(Out, Utf8);
    return;
  }
  std::string replaced;
  replaced.reserve(Utf8.size() + 8);
  for (const char c : Utf8) {
    if (IsForbiddenControl(c)) replaced += "\xEF\xBF\xBD";
    else replaced += c;
  }
  HtmlEscapeTo(Out, replaced);
}

}  // namespace

void WriteAttributeValueXml(std::string& Out, std::string_view Value) {
  if (IsWellFormedUtf8(Value)) {
    WriteXmlCharacters(Out, WithoutLeadingByteOrderMarks(Value));
    return;
  }
  WriteXmlCharacters(Out, Latin1ToUtf8(Value));
}
