/*
 * Checks how a stored attribute value becomes the bytes between the quotes. A value that is valid
 * UTF-8 throughout keeps its characters, otherwise each of its bytes is read as Latin-1; markup
 * characters are then escaped and forbidden control characters replaced.
 */
#include <gtest/gtest.h>

#include "uDorviXmlValue.h"

namespace {
std::string Written(std::string_view Value) {
  std::string out;
  WriteAttributeValueXml(out, Value);
  return out;
}
}  // namespace

// Bytes of a stored value -> bytes between the quotes of the attribute.
TEST(XmlValue, Utf8IsKeptAnythingElseIsReadAsLatin1) {
  // The fields are std::string because one value contains a zero byte, which needs an explicit
  // length.
  struct Case {
    const char* name;
    std::string value;
    std::string written;
  } cases[] = {
      {"ascii", "abc", "abc"},
      {"utf-8 kept", "M\xC3\xBCller", "M\xC3\xBCller"},
      {"windows-1252 umlaut", "M\xFCller", "M\xC3\xBCller"},
      {"byte 80 is U+0080, not a euro sign", "\x80", "\xC2\x80"},
      {"byte-order mark only", "\xEF\xBB\xBF", ""},
      {"byte-order mark dropped", "\xEF\xBB\xBFx", "x"},
      {"mark inside kept", "x\xEF\xBB\xBF", "x\xEF\xBB\xBF"},
      {"decoder and encoder each drop a leading mark", "\xEF\xBB\xBF\xEF\xBB\xBFx", "x"},
      {"U+FFFF malformed", "\xEF\xBF\xBF", "\xC3\xAF\xC2\xBF\xC2\xBF"},
      {"U+FFFE malformed", "\xEF\xBF\xBE", "\xC3\xAF\xC2\xBF\xC2\xBE"},
      {"U+FFFD kept", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"one stray byte re-encodes the whole value", "\xC3\xA4x\xFF",
       "\xC3\x83\xC2\xA4x\xC3\xBF"},
      {"four-byte sequence at the end", "x\xF0\x9F\x98\x80", "x\xF0\x9F\x98\x80"},
      {"cut four-byte sequence at the end", "x\xF0\x9F\x98", "x\xC3\xB0\xC2\x9F\xC2\x98"},
      {"U+10FFFF kept", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
      {"overlong slash", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"overlong three-byte", "\xE0\x80\xAF", "\xC3\xA0\xC2\x80\xC2\xAF"},
      {"encoded surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
      {"lone continuation byte", "a\xBF", "a\xC2\xBF"},
      {"escaping", "a\"b&c<d>e'f\tg", "a&quot;b&amp;c&lt;d&gt;e'f\tg"},
      {"escaping after re-encoding", "\xE9&\"", "\xC3\xA9&amp;&quot;"},
      {"line breaks kept for the file writer", "a\r\nb\nc\rd", "a\r\nb\nc\rd"},
      {"control characters XML forbids replaced", std::string("a\x01" "b\x1F\x0B\0" "c", 7),
       "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "c"},
      {"control character in a Latin-1 value", "\x07\xE9", "\xEF\xBF\xBD\xC3\xA9"},
      {"C1 controls are XML characters", "\xC2\x85", "\xC2\x85"},
  };
  // In the stray byte case, FF makes the whole value invalid, so even the good pair C3 A4 is
  // split: C3 gives C3 83, A4 gives C2 A4, x stays and FF gives C3 BF.
  for (const auto& c : cases) EXPECT_EQ(Written(c.value), c.written) << c.name;
}

// Only the new value is escaped; the quote and the angle bracket already in the output stay as
// they are.
TEST(XmlValue, WriteAppends) {
  std::string out = "<x v=\"";
  WriteAttributeValueXml(out, "&");
  EXPECT_EQ(out, "<x v=\"&amp;");
}
