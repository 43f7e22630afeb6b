/*
 * Checks the fixed-width numbers and the ids built from them, where a three-letter prefix for the
 * kind is followed by five padded characters. Text that is too long loses its front without an
 * error, so ids stay distinct only while the numbers fit the width.
 */
#include <gtest/gtest.h>

#include "uDorviXmlId.h"

// The input is treated as text, not as a number: zeros are put in front until the width is
// reached, so "-5" becomes "000-5" with the sign in the middle. A width of 0 gives an empty text.
TEST(XmlId, PadNumberKeepsTheLastBytes) {
  struct Case {
    const char* text;
    int width;
    const char* padded;
  } cases[] = {
      {"7", 5, "00007"},     {"123456", 5, "23456"}, {"", 5, "00000"},
      {"-5", 5, "000-5"},    {"ab", 3, "0ab"},       {"12345", 5, "12345"},
      {"3", 2, "03"},        {"123", 2, "23"},       {"9", 0, ""},
      {"00000012", 8, "00000012"},
  };
  for (const auto& c : cases) EXPECT_EQ(PadNumber(c.text, c.width), c.padded) << c.text;
  EXPECT_EQ(FormatNumber(123, 8), "00000123");
  // This number has nine digits, so the leading 1 is cut and the result looks like that of 0.
  EXPECT_EQ(FormatNumber(100000000, 8), "00000000");
}

TEST(XmlId, IdsCarryTheKindPrefix) {
  struct Case {
    TDorviIdKind kind;
    const char* number;
    const char* id;
  } cases[] = {
      {idkHeader, "1", "IDH00001"},        {idkCompany, "12", "IDC00012"},
      {idkProduct, "3", "IDP00003"},       {idkActiveSubstance, "4", "IDS00004"},
      {idkConcentration, "5", "IDO00005"}, {idkTocEntry, "", "IDT00000"},
      {idkHyperlink, "7", "IDL00007"},     {idkDocument, "7", "IDD00007"},
      {idkReportData, "8", "IDR00008"},    {idkAttachment, "123456", "IDA23456"},
      {idkAdditionalFile, "10", "IDF00010"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeId(c.number, c.kind), c.id) << c.id;
  EXPECT_EQ(MakeIdFromNumber(-5, idkDocument), "IDD000-5");
  EXPECT_EQ(MakeIdFromNumber(1, idkDocument), "IDD00001");
}
