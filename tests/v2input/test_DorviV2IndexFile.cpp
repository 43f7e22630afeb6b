/*
 * Checks the table class by writing small byte strings to files, loading them and comparing rows,
 * fields and error texts. Loading splits the bytes into lines and sorts them by the integer of
 * their first field, so expected rows are given in sorted order, not file order. Rows are then
 * read by position, with the key included, or by key, with the key left out. Both ways fill the
 * same row object, so a result must be copied before the next access. The last test compares key
 * lookup with a plain scan over pseudo-random tables.
 */
#include "uDorviV2IndexFile.h"

#include <gmock/gmock.h>
#include <unistd.h>

#include "uGlobalConfig.h"
#include "uV2TestFiles.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Returns a copy, which stays valid when the table refills its shared row on the next access.
std::vector<std::string> Fields(const TDorviV2Row& Row) { return Row.Items; }

class IndexFileTest : public TV2TempDir {
protected:
  std::vector<std::string> SortedLines(const std::string& Bytes) {
    TDorviV2IndexFile Table(Write("table", Bytes));
    // The lines are copied into strings because Table is destroyed on return. Lines() is called
    // twice, so both calls must refer to the same container for the iterators to form a range.
    return {Table.Lines().begin(), Table.Lines().end()};
  }
};

// Blanks may lead but not trail, and a sign comes before the hexadecimal prefix: "-$10" is -16.
// Values beyond 32 bits signed give the default instead of wrapping, so "$80000000" does not turn
// negative.
TEST(V2StrToIntDef, ReadsDecimalAndHexadecimalFirstFields) {
  struct Case {
    const char* Text;
    int Expected;
  } Cases[] = {
      {"42", 42},           {"  -7", -7},        {"+5", 5},          {"$1F", 31},
      {"x10", 16},          {"0x10", 16},        {"0X1a", 26},       {"-$10", -16},
      {"2147483647", 2147483647},                {"-2147483648", -2147483647 - 1},
      {"2147483648", 0},    {"$80000000", 0},    {"12 ", 0},         {"abc", 0},
      {"", 0},              {"-", 0},            {"0x", 0},          {"1.5", 0},
      {"00000012", 12},     {"$", 0},            {"1e3", 0},         {"$ff", 255},
  };
  for (const auto& C : Cases) EXPECT_EQ(V2StrToIntDef(C.Text, 0), C.Expected) << C.Text;
  // A default other than 0 shows that the caller's value comes back, not a fixed zero.
  EXPECT_EQ(V2StrToIntDef("abc", -1), -1);
}

TEST_F(IndexFileTest, LinesAreSplitAtCrLfLfAndLoneCrWithoutTrailingLine) {
  struct Case {
    // A std::string with an explicit length, since one case holds a NUL: 4 + 3 + 1 + 4 = 12 bytes.
    // A plain C string would stop before it.
    std::string Bytes;
    std::vector<std::string> Lines;
  } Cases[] = {
      {"", {}},
      {"1|a", {"1|a"}},
      {"1|a\r\n2|b\r\n", {"1|a", "2|b"}},
      {"1|a\n2|b\r3|c", {"1|a", "2|b", "3|c"}},
      // A lone CR before CR LF leaves an empty row (which sorts as 0, before 1).
      {"1|a\r\r\n2|b", {"", "1|a", "2|b"}},
      {"1|a\n\n", {"", "1|a"}},
      {std::string("1|a\n2|b\0" "3|c\n", 12), {"1|a", "2|b"}},  // the NUL ends the text
  };
  for (const auto& C : Cases) {
    TDorviV2IndexFile Table(Write("table", C.Bytes));
    EXPECT_EQ(std::vector<std::string>(Table.Lines().begin(), Table.Lines().end()), C.Lines)
        << testing::PrintToString(C.Bytes);
    EXPECT_EQ(Table.RowCount(), static_cast<int>(C.Lines.size()));
  }
}

TEST_F(IndexFileTest, RowsAreOrderedByTheIntegerOfTheirFirstField) {
  // As text "10" would come before "9"; as numbers the keys are 0, 9 and 10.
  EXPECT_THAT(SortedLines("10|x\r\n9|y\r\nabc|z\r\n"), ElementsAre("abc|z", "9|y", "10|x"));
  // The keys read as -3, 14, 15 and 16, so decimal and hexadecimal notations sort together.
  EXPECT_THAT(SortedLines("$10|h\n14|d\n-3|n\n0x0F|e\n"),
              ElementsAre("-3|n", "14|d", "0x0F|e", "$10|h"));
  // A line without a bar is keyed by the empty text (0), whatever it holds; an empty line too.
  EXPECT_THAT(SortedLines("2|b\n5\n\n-1|a\n"), ElementsAre("-1|a", "5", "", "2|b"));
  // Equal keys keep their file order.
  EXPECT_THAT(SortedLines("1|first\n0|z\n1|second\nfoo|third\n"),
              ElementsAre("0|z", "foo|third", "1|first", "1|second"));
}

TEST_F(IndexFileTest, RowByIndexSplitsEveryBarIncludingTrailingOnes) {
  TDorviV2IndexFile Table(Write("table", "1|a|b|c\n2|a||c|\n3\n\n4| x |\n"));
  std::vector<std::vector<std::string>> Rows;
  for (int i = 0; i < Table.RowCount(); ++i) Rows.push_back(Fields(Table.RowByIndex(i)));
  // Lines without a bar ("3" and the empty line) sort as 0, in file order.
  EXPECT_THAT(Rows, ElementsAre(ElementsAre("3"), ElementsAre(""), ElementsAre("1", "a", "b", "c"),
                                ElementsAre("2", "a", "", "c", ""), ElementsAre("4", " x ", "")));
  // Indexes start at 0, so the row count itself is the first invalid one.
  EXPECT_THROW(Table.RowByIndex(Table.RowCount()), EDorviV2RangeError);
  TDorviV2IndexFile One(Write("one", "1|a\n"));
  try {
    (void)One.RowByIndex(1);
    FAIL() << "row 1 of a table of one row must be out of range";
  } catch (const EDorviV2RangeError& E) {
    EXPECT_THAT(E.what(), HasSubstr("Row 1 is out of range (the table has 1 row)"));
  }
}

TEST_F(IndexFileTest, RowByKeyReturnsTheFieldsAfterTheKeyOfTheFirstMatch) {
  // Sorted, the three keys that are not numbers come first as 0, with "ABC|1|2" ahead of
  // "abc|later"; then both rows of key 3 in file order, then 7.
  TDorviV2IndexFile Table(Write("table", "3|second|x\nABC|1|2\n3|first\nabc|later\nxyz\n7|\n"));
  EXPECT_THAT(Fields(Table.RowByKey("abc")), ElementsAre("1", "2"));
  EXPECT_THAT(Fields(Table.RowByKey("aBc")), ElementsAre("1", "2"));
  // The first match in sorted (stable) order, not merely any line with the key.
  EXPECT_THAT(Fields(Table.RowByKey("3")), ElementsAre("second", "x"));
  EXPECT_THAT(Fields(Table.RowByKey("7")), ElementsAre(""));
  // A line without a bar never matches; keys are compared as text, not as numbers.
  EXPECT_THAT(Fields(Table.RowByKey("xyz")), ElementsAre(""));
  // "03" equals 3 as a number but differs as text, so this is a miss.
  EXPECT_THAT(Fields(Table.RowByKey("03")), ElementsAre(""));
}

TEST_F(IndexFileTest, MissedKeyGivesOneEmptyFieldAndFurtherFieldsAreOutOfRange) {
  TDorviV2IndexFile Table(Write("dh_ver", "1|1/2/2003|a|b|U1|2/3/2004\n"));
  const TDorviV2Row& Row = Table.RowByKey("2");
  EXPECT_EQ(Row.Count(), 1);
  EXPECT_EQ(Row.Fields(0), "");
  try {
    (void)Row.Fields(1);
    FAIL() << "field 1 of a missed key must be out of range";
  } catch (const EDorviV2RangeError& E) {
    // The valid field indexes of a missed key are just 0, and the message uses the singular for a
    // count of one.
    EXPECT_THAT(E.what(), HasSubstr("Field 1 is out of range (the row has 1 field)"));
    EXPECT_THAT(E.what(), HasSubstr("dh_ver"));
  }
  EXPECT_THROW((void)Row.Fields(-1), EDorviV2RangeError);
}

TEST_F(IndexFileTest, RowAccessesShareOneBuffer) {
  TDorviV2IndexFile Table(Write("table", "1|a|b\n2|c\n"));
  const TDorviV2Row& First = Table.RowByIndex(0);
  const TDorviV2Row& Second = Table.RowByIndex(1);
  // The addresses are compared: First now shows row 1, although it was obtained for row 0.
  EXPECT_EQ(&First, &Second);
  EXPECT_THAT(Fields(First), ElementsAre("2", "c"));
  const TDorviV2Row& ByKey = Table.RowByKey("1");
  EXPECT_EQ(&ByKey, &First);
  EXPECT_THAT(Fields(First), ElementsAre("a", "b"));
}

TEST_F(IndexFileTest, BytesAreTakenAsTheyAre) {
  // No byte-order mark is removed: it stays in the first field, which then reads as 0.
  TDorviV2IndexFile Table(Write("table", "\xEF\xBB\xBF" "5|bom\n1|\xFC" "ber\n"));
  EXPECT_THAT(Fields(Table.RowByIndex(0)), ElementsAre("\xEF\xBB\xBF" "5", "bom"));
  // The byte FC comes back without conversion. The literal is split because "be" are hexadecimal
  // digits and would otherwise extend the escape.
  EXPECT_THAT(Fields(Table.RowByKey("1")), ElementsAre("\xFC" "ber"));
}

TEST_F(IndexFileTest, MissingFileRaisesAnErrorNamingIt) {
  const std::string Name = DirText() + "no_such_table";
  try {
    TDorviV2IndexFile Table(Name);
    FAIL() << "a missing file must raise";
  } catch (const EFOpenError& E) {
    EXPECT_THAT(E.what(), HasSubstr(Name));
  }
  TDorviV2IndexFile Empty("");
  EXPECT_EQ(Empty.RowCount(), 0);
}

TEST_F(IndexFileTest, ReloadingReplacesRowsAndKeyIndex) {
  TDorviV2IndexFile Table(Write("a", "1|old\n"));
  EXPECT_THAT(Fields(Table.RowByKey("1")), ElementsAre("old"));
  Table.LoadFromFile(Write("b", "2|x\n1|new\n"));
  EXPECT_EQ(Table.RowCount(), 2);
  // Key 1 is in both files with different fields, so the answer tells the new rows from the old.
  EXPECT_THAT(Fields(Table.RowByKey("1")), ElementsAre("new"));
}

}  // namespace

namespace {

// The key index must answer exactly like a scan of the sorted lines from the top:
// random tables with repeated keys in mixed letter case, bar-less lines and hex keys.
TEST_F(IndexFileTest, KeyLookupAgreesWithAScanFromTheTop) {
  // "1", "01", "$1" and "x1" all sort as 1 yet are different keys, so their rows mix in file
  // order; "abc" and "ABC" are one key in different case.
  const char* const Keys[] = {"1", "01", "$1", "abc", "ABC", "aBc", "x1", "X1", "", "7", "-7", "0x7"};
  // The fixed seed gives the same tables on each run, so a failure can be repeated.
  uint64_t State = 12345;
  auto Next = [&](int n) {
    State = State * 6364136223846793005ull + 1442695040888963407ull;
    // The shift leaves 31 bits, which fit an int; the result lies in 0 to n - 1, so n must be
    // positive.
    return static_cast<int>((State >> 33) % static_cast<uint64_t>(n));
  };
  for (int Round = 0; Round < 20; ++Round) {
    std::string Bytes;
    const int Rows = 1 + Next(40);
    for (int r = 0; r < Rows; ++r) {
      // The 12 must equal the number of entries in Keys.
      Bytes += Keys[Next(12)];
      // The row number makes the fields of repeated keys differ, so picking the wrong duplicate
      // shows up.
      if (Next(6)) Bytes += "|" + std::to_string(r) + "|v";  // some lines have no bar
      Bytes += Next(2) ? "\r\n" : "\n";
    }
    TDorviV2IndexFile Table(Write("table", Bytes));
    const std::vector<std::string_view> Lines = Table.Lines();
    for (const char* Key : Keys) {
      // Stays as it is when no line matches, which is also what RowByKey gives for a missed key.
      std::vector<std::string> Expected = {""};
      for (std::string_view Line : Lines) {
        const size_t Bar = Line.find('|');
        if (Bar != std::string_view::npos && SameText(Line.substr(0, Bar), Key)) {
          TDorviV2Row Row;
          SplitV2Fields(Line.substr(Bar + 1), Row);
          Expected = Row.Items;
          // Stops at the first match in sorted order; a later duplicate must not replace it.
          break;
        }
      }
      EXPECT_EQ(Fields(Table.RowByKey(Key)), Expected) << "key " << Key << " in\n" << Bytes;
    }
  }
}

}  // namespace
