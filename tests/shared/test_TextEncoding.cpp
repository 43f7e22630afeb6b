/*
 * Checks two ways of making bytes of unknown encoding presentable, each with a table whose case
 * names appear on failure. PathAsUtf8Text gives valid UTF-8 and loses the control characters,
 * which become "_"; EscapedText keeps every byte recognisable through backslash escapes.
 */
#include <gtest/gtest.h>

#include "uTextEncoding.h"

// The encoding is decided for each part between slashes: in "\xC3\xA9\xE9" the last byte is not
// UTF-8, so all three are read singly and the valid pair becomes two characters. Literals are
// split after some escapes because \x would swallow a following hex digit such as "e".
TEST(TextEncoding, PathAsUtf8TextDecodesEachPartAndReplacesControls) {
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"UTF-8 keeps every byte", "DATA/caf\xC3\xA9 \xF0\x9F\x93\x84.txt", "DATA/caf\xC3\xA9 \xF0\x9F\x93\x84.txt"},
      {"single-byte code page", "caf\xE9.txt", "caf\xC3\xA9.txt"},
      {"only the part that is not UTF-8 is read as ISO 8859-1", "\xC3\xA9t\xC3\xA9/D\xFC" "sseldorf/\xC3\xBC.txt",
       "\xC3\xA9t\xC3\xA9/D\xC3\xBC" "sseldorf/\xC3\xBC.txt"},
      {"a part with a stray byte is read whole as ISO 8859-1", "\xC3\xA9\xE9", "\xC3\x83\xC2\xA9\xC3\xA9"},
      {"tab, line break, carriage return, escape, delete", "a\tb\nc\rd\x1B" "e\x7F" "f", "a_b_c_d_e_f"},
      {"C1 controls in UTF-8", "a\xC2\x85" "b\xC2\x9F" "c\xC2\xA0" "d", "a_b_c\xC2\xA0" "d"},
      {"C1 controls from a code page", "\x80\x93quote\x94", "__quote_"},
      {"a part that starts with a byte-order mark keeps it", "\xEF\xBB\xBF" "x", "\xEF\xBB\xBF" "x"},
      {"slashes and empty parts stay", "/a//b/", "/a//b/"},
      {"the empty path", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PathAsUtf8Text(c.in), c.out) << c.name;
}

// The case with a zero byte gives its length, 5, as the string would otherwise end at that byte.
TEST(TextEncoding, EscapedTextShowsEveryByte) {
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"plain and UTF-8 text stays", "caf\xC3\xA9.txt", "caf\xC3\xA9.txt"},
      {"a byte that starts no UTF-8 character", "caf\xE9.txt", "caf\\xE9.txt"},
      {"named controls", "a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {"other controls", std::string("a\0b\x1B\x7F", 5), "a\\x00b\\x1B\\x7F"},
      {"C1 control in UTF-8", "a\xC2\x85", "a\\u0085"},
      {"a backslash is doubled", "a\\xE9", "a\\\\xE9"},
      {"a truncated sequence", "ab\xE2\x82", "ab\\xE2\\x82"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapedText(c.in), c.out) << c.name;
}
