#pragma once
// The volume of every page that the dossier's page table lists. Page numbers come from
// the dossier and may reach 2^31 - 1, so only listed pages take room.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TDorviPageVolumes {
public:
  void clear() {
    FPages.clear();
    FSize = 0;
  }

  // Sets the volume id of a page (0 or more); a page set again keeps the last id.
  void Set(int Page, std::string VolumeId) {
    FSize = std::max(FSize, static_cast<std::size_t>(Page) + 1);
    // The table's rows come in ascending page order, so this appends as a rule.
    auto at = FPages.end();
    if (!FPages.empty() && FPages.back().first >= Page) at = FPages.begin() + (Find(Page) - FPages.cbegin());
    if (at != FPages.end() && at->first == Page) at->second = std::move(VolumeId);
    else FPages.emplace(at, Page, std::move(VolumeId));
  }

  // The volume id of the page; empty when the page is not listed.
  const std::string& operator[](int64_t Page) const {
    auto at = Find(Page);
    return at != FPages.end() && at->first == Page ? at->second : Empty();
  }

  // One more than the highest page listed: the length of a page-by-page list.
  std::size_t size() const { return FSize; }

private:
  using TPages = std::vector<std::pair<int64_t, std::string>>;

public:
  // A run of listed pages for a range-for loop. (Not std::ranges::subrange: clang 14
  // cannot instantiate it with GCC 12's library.)
  struct TPageRange {
    TPages::const_iterator First, Last;
    TPages::const_iterator begin() const { return First; }
    TPages::const_iterator end() const { return Last; }
  };

  // The listed pages from First to Last in ascending order, as pairs of page and id.
  TPageRange InRange(int64_t First, int64_t Last) const {
    return {Find(First), Last < First ? Find(First) : Find(Last + 1)};
  }

private:
  TPages::const_iterator Find(int64_t Page) const {
    return std::lower_bound(FPages.begin(), FPages.end(), Page,
                            [](const auto& Entry, int64_t P) { return Entry.first < P; });
  }
  static const std::string& Empty() {
    static const std::string empty;
    return empty;
  }
  TPages FPages;
  std::size_t FSize = 0;
};
