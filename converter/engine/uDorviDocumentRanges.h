#pragma once
// The page ranges of the documents of a dossier: every distinct first page named in the
// table of contents starts a document that runs up to the page before the next one, and
// the documents are ordered volume by volume (the last volume of the volume table
// first), within a volume by first page.

#include <string>
#include <string_view>
#include <vector>

// The signed decimal number that the whole text spells (an optional sign, then digits,
// within 32 bits), or Default.
int DecimalOf(std::string_view Text, int Default);

// One table-of-contents row as the range planning reads it.
struct TDorviFirstPageRow {
  std::string FirstPage;  // the first-page text, only used when its value is above 0
  std::string Volume;     // volume id of that page, empty when the page is not listed
  std::string Title;      // document title
};

// One document to create: its first and last page and its title.
struct TDorviDocumentRange {
  int FirstPage = 0;
  int LastPage = 0;
  std::string Title;
};

struct TDorviRangePlan {
  std::vector<TDorviDocumentRange> Ranges;  // in creation order
  // Some first page has no page row, or lies on a volume the volume table lacks (or a
  // first page lies beyond the last listed page).
  bool Unassigned = false;
};

// Plans the documents: Rows in table order (a later row naming the same first page
// replaces the title and volume of the earlier one), LastListedPage the number in the
// last page row (-1 when it is no number), VolumeIds the volume table's ids in row order.
TDorviRangePlan PlanDocumentRanges(const std::vector<TDorviFirstPageRow>& Rows,
                                   int LastListedPage,
                                   const std::vector<std::string>& VolumeIds);
