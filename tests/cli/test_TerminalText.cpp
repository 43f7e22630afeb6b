#include <gtest/gtest.h>

#include "uTerminalText.h"

namespace {

TEST(TerminalText, DisplayTextIsUtf8WhateverTheTableHeld) {
  // A code-page title (0xFC is u-umlaut) is shown as UTF-8; UTF-8 stays as it is.
  EXPECT_EQ(DisplayText("\xDC" "berblick\r\n(3)", " "), "\xC3\x9C" "berblick (3)");
  EXPECT_EQ(DisplayText("\xC3\x9C" "berblick", " "), "\xC3\x9C" "berblick");
}

TEST(TerminalText, ReplaceLineBreaks) {
  EXPECT_EQ(ReplaceLineBreaks("a\r\nb\nc\rd", " "), "a b c d");
  EXPECT_EQ(ReplaceLineBreaks("a\r\n\r\nb", "|"), "a||b");
  EXPECT_EQ(ReplaceLineBreaks("\n", "-"), "-");
}

TEST(TerminalText, FitTextKeepsStartAndEndWithinWidth) {
  struct {
    std::string Text;
    size_t Width;
    std::string Expected;
  } cases[] = {
      {"short", 10, "short"},
      {"exactly10!", 10, "exactly10!"},
      {"/very/long/path/to/PAGES/00/00/01/00000123.TIF", 24, "/very/l...1/00000123.TIF"},
      {"abcdefgh", 4, "abcd"},
      {"", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FitText(c.Text, c.Width), c.Expected) << c.Text;
}

TEST(TerminalText, FitTextCountsCharactersAndNeverSplitsOne) {
  // Every "ä" is two bytes and one column; each cut falls between characters, and a
  // longer text fills the width exactly.
  std::string text;
  for (int i = 0; i < 30; ++i) text += "\xc3\xa4";
  EXPECT_EQ(TextWidth(text), 30u);
  EXPECT_EQ(FitText(text, 30), text);
  for (size_t width = 1; width < 30; ++width) {
    std::string fitted = FitText(text, width);
    EXPECT_EQ(TextWidth(fitted), width);
    std::string withoutDots = fitted;
    if (auto p = withoutDots.find("..."); p != std::string::npos) withoutDots.erase(p, 3);
    EXPECT_EQ(withoutDots.size() % 2, 0u) << width;
    for (size_t i = 0; i < withoutDots.size(); i += 2) EXPECT_EQ(withoutDots.substr(i, 2), "\xc3\xa4");
  }
  EXPECT_EQ(FitText("/d\xc3\xa4" "ta/\xc3\xbc" "berblick/PAGES/00000123.TIF", 20),
            "/d\xc3\xa4" "ta...00000123.TIF");
  EXPECT_EQ(PadText("\xc3\xa4" "b", 4), "\xc3\xa4" "b  ");
  EXPECT_EQ(PadText("abcdef", 4), "abcdef");
}

}  // namespace
