// The planning of document ranges: first pages with their closing key, the order volume
// by volume, and the first pages that lie on no known volume.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "uDorviDocumentRanges.h"

namespace {

// "first-last:title" per range, in creation order.
std::vector<std::string> Describe(const TDorviRangePlan& Plan) {
  std::vector<std::string> Texts;
  // Bounds and title go into one text per range, so a single vector comparison checks the contents
  // and the order together.
  for (const auto& R : Plan.Ranges)
    Texts.push_back(std::to_string(R.FirstPage) + "-" + std::to_string(R.LastPage) + ":" + R.Title);
  return Texts;
}

// Each range ends one page before the next higher first page, whichever volume that page is on. In
// the second case B runs from 5 to 19 because C starts at 20 on volume 2, yet C is listed first
// because volume ids are taken from the last to the first. The highest range ends at
// LastListedPage.
TEST(DocumentRanges, PlansRangesInVolumeOrder) {
  struct TCase {
    const char* Name;
    std::vector<TDorviFirstPageRow> Rows;
    int LastListedPage;
    std::vector<std::string> VolumeIds;
    std::vector<std::string> Expected;
    // True when a first page above 0 starts no range. Rows of 0, below 0 or without a number do
    // not set it.
    bool Unassigned;
  };
  const TCase Cases[] = {
      {"three documents up to the last listed page",
       {{"9", "1", "C"}, {"1", "1", "A"}, {"5", "1", "B"}},
       12, {"1"}, {"1-4:A", "5-8:B", "9-12:C"}, false},
      {"the last volume row goes first, then by first page",
       {{"1", "1", "A"}, {"5", "1", "B"}, {"20", "2", "C"}},
       24, {"1", "2"}, {"20-24:C", "1-4:A", "5-19:B"}, false},
      {"a later row naming the same first page gives the title",
       {{"3", "1", "old"}, {"0003", "1", "new"}, {"3", "1", "latest"}},
       5, {"1"}, {"3-5:latest"}, false},
      {"volume ids compare exactly and need the bar",
       {{"1", "1", "A"}, {"4", "V1", "B"}},
       6, {"1", "v1", "V"}, {"1-3:A"}, true},
      {"a first page without a page row", {{"1", "1", "A"}, {"4", "", "B"}}, 6, {"1"},
       {"1-3:A"}, true},
      {"first pages of 0 and below start nothing", {{"0", "1", "A"}, {"-2", "1", "B"},
       {"x", "1", "C"}, {"2", "1", "D"}}, 3, {"1"}, {"2-3:D"}, false},
      {"a first page beyond the last listed page leaves the closing key behind",
       {{"1", "1", "A"}, {"9", "1", "B"}}, 5, {"1"}, {"1-5:A"}, true},
      {"a last page row that is no number closes at page 0", {{"1", "1", "A"}}, -1, {"1"},
       {}, true},
      {"no first pages", {}, 4, {"1"}, {}, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TDorviRangePlan Plan = PlanDocumentRanges(Case.Rows, Case.LastListedPage, Case.VolumeIds);
    EXPECT_EQ(Describe(Plan), Case.Expected);
    EXPECT_EQ(Plan.Unassigned, Case.Unassigned);
  }
}

// The second argument comes back for refused text. None of the valid texts here reads as -9, so a
// refusal cannot pass for a value. 2147483647 is the largest 32-bit int; one more is refused
// instead of wrapping round.
TEST(DocumentRanges, DecimalOfReadsOnlyWholeSignedDecimals) {
  struct TCase {
    const char* Text;
    int Expected;
  };
  const TCase Cases[] = {{"12", 12},  {"+7", 7},    {"-3", -3},        {"007", 7},
                         {"", -9},    {" 1", -9},   {"1 ", -9},        {"0x10", -9},
                         {"$10", -9}, {"1e3", -9},  {"2147483647", 2147483647},
                         {"2147483648", -9}};
  for (const TCase& Case : Cases) EXPECT_EQ(DecimalOf(Case.Text, -9), Case.Expected) << Case.Text;
}

}  // namespace
