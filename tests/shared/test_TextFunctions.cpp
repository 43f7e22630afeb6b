/*
 * Checks the small text helpers, mostly with tables of input and expected output. The converters
 * that can fail must raise EConvertError with the exact message, which quotes the input unchanged.
 */
#include <gtest/gtest.h>

#include "uCountText.h"
#include "uGlobalConfig.h"

// The text is not read as a number: "10" is true but "01" is false, and so is the word "true".
TEST(TextFunctions, FlagToBoolText) {
  struct Case { const char* in; const char* out; } cases[] = {
      {"1", "true"}, {"10", "true"}, {"0", "false"}, {"01", "false"}, {"", "false"}, {"true", "false"}};
  for (const auto& c : cases) EXPECT_EQ(FlagToBoolText(c.in), c.out) << c.in;
}

TEST(TextFunctions, StrToBoolAcceptsWordsAndNumbers) {
  struct Case { const char* in; bool out; } cases[] = {
      {"true", true}, {"TRUE", true}, {"False", false}, {"0", false}, {"2", true}, {"-1", true}, {"0.0", false}, {"+1", true}, {"+0", false}};
  for (const auto& c : cases) EXPECT_EQ(StrToBool(c.in), c.out) << c.in;
  // "nan" and "inf" are here because common number parsers accept them; blanks and a double sign
  // are refused too.
  for (const char* bad : {"", "yes", "1x", " true", "nan", "inf", "+-1", "+"}) {
    try {
      StrToBool(bad);
      // Reached only when nothing was raised, so a bad text that is accepted counts as a failure.
      ADD_FAILURE() << bad;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.what(), "'" + std::string(bad) + "' is not a valid boolean value");
    }
  }
}

TEST(TextFunctions, UsDateToIsoDate) {
  // 2000 is a leap year, being divisible by 400, while 1900 among the bad dates is not. Blanks
  // around the date are allowed.
  struct Case { const char* in; const char* out; } cases[] = {
      {"3/7/2004", "2004-03-07"}, {"12/31/1999", "1999-12-31"}, {"02/29/2000", "2000-02-29"},
      {" 1/1/2010 ", "2010-01-01"}};
  for (const auto& c : cases) EXPECT_EQ(UsDateToIsoDate(c.in), c.out) << c.in;
  // Month comes first, so 31/12/1999 fails on month 31. The year needs four digits, and month and
  // day take two at most.
  for (const char* bad : {"31/12/1999", "2/29/1900", "2/30/2004", "0/1/2000", "1/0/2000", "1/1",
                          "1/1/04", "1/1/2000x", "", "1-1-2000", "123/1/2000"}) {
    try {
      UsDateToIsoDate(bad);
      ADD_FAILURE() << bad;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.what(), "'" + std::string(bad) + "' is not a valid date");
    }
  }
}

TEST(TextFunctions, FileNameMappingsKeepLength) {
  EXPECT_EQ(SafeFileName("a:b?c"), "a_b_c");
  // Replacement goes byte by byte: the two UTF-8 bytes of one letter give two underscores, and the
  // tab stays.
  EXPECT_EQ(SafeFileName("M\xc3\xbcller\tx"), "M__ller\tx");
  EXPECT_EQ(SafeFileName(" \"*/:<>?\\|.-_'"), "__________.-_'");
  // Each special character has a substitute of its own, except that both kinds of slash become
  // "-".
  EXPECT_EQ(LabelToFileName("A B#C%D&E/F\\G?H"), "A_B=C$D+E-F-G~H");
  EXPECT_EQ(LabelToFileName("x:y*"), "x:y*");
  EXPECT_EQ(ToSlashes("a\\b\\c/d"), "a/b/c/d");
  EXPECT_EQ(ToBackslashes("a/b/c\\d"), "a\\b\\c\\d");
}

TEST(TextFunctions, HtmlEscape) {
  EXPECT_EQ(HtmlEscape("a<b&\""), "a&lt;b&amp;&quot;");
  EXPECT_EQ(HtmlEscape("it's > \xe4"), "it's &gt; \xe4");
  // The view holds five bytes, but the output ends at the zero byte, so "<b" is not in it.
  EXPECT_EQ(HtmlEscape(std::string_view("a&\0<b", 5)), "a&amp;");
  std::string out = "<x ";
  // The escaped text is appended; the "<" already in the string must stay as it is.
  HtmlEscapeTo(out, "\"q\"");
  EXPECT_EQ(out, "<x &quot;q&quot;");
}

TEST(TextFunctions, SameTextIgnoresAsciiCaseOnly) {
  EXPECT_TRUE(SameText("Index", "iNDEX"));
  EXPECT_FALSE(SameText("Index", "Indexe"));
  EXPECT_FALSE(SameText("\xc4", "\xe4"));  // bytes above 127 are compared exactly
  EXPECT_EQ(LowerCaseAscii("DH_Ver\xc4"), "dh_ver\xc4");
  EXPECT_EQ(IncludeTrailingSlash("/a"), "/a/");
  EXPECT_EQ(IncludeTrailingSlash("/a/"), "/a/");
}

TEST(TextFunctions, CountTextTakesTheSingularForOneOnly) {
  // 11 and -1 guard against a rule that looks at the last digit or ignores the sign.
  struct Case { long long count; const char* out; } cases[] = {
      {0, "0 documents"}, {1, "1 document"}, {2, "2 documents"}, {11, "11 documents"}, {-1, "-1 documents"}};
  for (const auto& c : cases) EXPECT_EQ(CountText(c.count, "document", "documents"), c.out) << c.count;
}
