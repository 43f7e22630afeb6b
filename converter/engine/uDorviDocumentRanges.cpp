// The page ranges of the documents: first-page list, closing key, ranges and the volume
// order, kept as name=value lists so that equal names and sort order behave exactly as
// the lists of the index tables do.

#include "uDorviDocumentRanges.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "uDorviXmlId.h"
#include "uTextFunctions.h"

int DecimalOf(std::string_view Text, int Default) {
  if (!Text.empty() && Text.front() == '+') Text.remove_prefix(1);
  int Value = 0;
  const char* End = Text.data() + Text.size();
  const auto [Last, Error] = std::from_chars(Text.data(), End, Value);
  if (Text.empty() || Error != std::errc() || Last != End) return Default;
  return Value;
}

namespace {

// Lines "name=value" held as pairs.
struct TLine {
  std::string Name;
  std::string Value;
};
using TLines = std::vector<TLine>;

// Ascending by the whole line "name=value", letter case ignored.
void SortLines(TLines& Lines) {
  std::vector<std::pair<std::string, TLine>> Keyed;
  Keyed.reserve(Lines.size());
  for (TLine& Line : Lines)
    Keyed.emplace_back(LowerCaseAscii(Line.Name + "=" + Line.Value), std::move(Line));
  std::stable_sort(Keyed.begin(), Keyed.end(),
                   [](const auto& A, const auto& B) { return A.first < B.first; });
  Lines.clear();
  for (auto& Entry : Keyed) Lines.push_back(std::move(Entry.second));
}

// The text after the first bar of a value.
std::string AfterFirstBar(const std::string& Value) {
  const auto Bar = Value.find('|');
  return Bar == std::string::npos ? std::string() : Value.substr(Bar + 1);
}

// The integer of a page key, its blanks removed; a key that is no number gives 0.
int PageOfKey(std::string Key) {
  Key.erase(std::remove(Key.begin(), Key.end(), ' '), Key.end());
  return DecimalOf(Key, 0);
}

// Sets lines of a list by name, letter case ignored: an existing name is replaced in
// place, a new one appended. A map of the names makes each set one hash look-up.
class TIndexedList {
public:
  explicit TIndexedList(TLines& Lines) : FLines(Lines) {}
  void Set(const std::string& Name, const std::string& Value) {
    const auto [It, Added] = FIndex.try_emplace(LowerCaseAscii(Name), FLines.size());
    if (Added)
      FLines.push_back({Name, Value});
    else
      FLines[It->second] = {Name, Value};
  }

private:
  TLines& FLines;
  std::unordered_map<std::string, std::size_t> FIndex;
};

}  // namespace

TDorviRangePlan PlanDocumentRanges(const std::vector<TDorviFirstPageRow>& Rows,
                                   int LastListedPage,
                                   const std::vector<std::string>& VolumeIds) {
  // First pages, eight-digit keys, value "volume|title"; the closing key comes after
  // the last listed page and ends the last document.
  TLines FirstPages;
  {
    TIndexedList Index(FirstPages);
    for (const TDorviFirstPageRow& Row : Rows)
      if (DecimalOf(Row.FirstPage, 0) > 0)
        Index.Set(PadNumber(Row.FirstPage, 8), Row.Volume + "|" + Row.Title);
  }
  FirstPages.push_back({FormatNumber(static_cast<int64_t>(LastListedPage) + 1, 8), "x|"});
  SortLines(FirstPages);

  // Each first page up to the next one.
  TLines Ranges;
  {
    TIndexedList Index(Ranges);
    for (std::size_t i = 0; i + 1 < FirstPages.size(); ++i)
      Index.Set(FirstPages[i].Name + "|" + FirstPages[i + 1].Name,
                FirstPages[i].Value);
  }
  FirstPages = std::move(Ranges);
  Ranges.clear();

  // Volume by volume from the last row of the volume table: a range whose volume no row
  // names stays behind and makes the plan fail.
  {
    TIndexedList Index(Ranges);
    for (auto Id = VolumeIds.rbegin(); Id != VolumeIds.rend(); ++Id) {
      const std::string Prefix = *Id + "|";
      TLines Left;
      for (auto& Line : FirstPages) {
        if (Line.Value.compare(0, Prefix.size(), Prefix) == 0)
          Index.Set(Line.Name, AfterFirstBar(Line.Value));
        else
          Left.push_back(std::move(Line));
      }
      FirstPages = std::move(Left);
    }
  }

  TDorviRangePlan Plan;
  Plan.Unassigned = !FirstPages.empty();
  for (const auto& Line : Ranges) {
    const auto Bar = Line.Name.find('|');
    TDorviDocumentRange Range;
    Range.FirstPage = PageOfKey(Line.Name.substr(0, Bar));
    const int64_t Next = Bar == std::string::npos ? 0 : PageOfKey(Line.Name.substr(Bar + 1));
    Range.LastPage = Next - 1 < Range.FirstPage ? Range.FirstPage : static_cast<int>(Next - 1);
    Range.Title = Line.Value;
    Plan.Ranges.push_back(std::move(Range));
  }
  return Plan;
}
