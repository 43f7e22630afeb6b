#include "uDorviV2IndexFile.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <numeric>
#include <stdexcept>

#include "uGlobalConfig.h"

const std::string& TDorviV2TextList::Fields(int k) const {
  if (k < 0 || k >= Count()) {
    std::string Msg = "Field " + std::to_string(k) + " is out of range (the row has " +
                      std::to_string(Count()) + " fields)";
    if (!Source.empty()) Msg += " in \"" + Source + "\"";
    throw EDorviV2RangeError(Msg);
  }
  return Items[static_cast<size_t>(k)];
}

std::string ReadV2TextFile(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  if (!In) throw EFOpenError("Cannot open file \"" + FileName + "\"");
  std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  if (In.bad()) throw EInOutError("Cannot read file \"" + FileName + "\"");
  if (auto Nul = Text.find('\0'); Nul != std::string::npos) Text.resize(Nul);
  return Text;
}

std::vector<std::string> SplitV2Lines(std::string_view Text) {
  std::vector<std::string> Lines;
  size_t Start = 0;
  const size_t N = Text.size();
  while (Start < N) {
    size_t End = Start;
    while (End < N && Text[End] != '\r' && Text[End] != '\n') ++End;
    Lines.emplace_back(Text.substr(Start, End - Start));
    if (End < N && Text[End] == '\r' && End + 1 < N && Text[End + 1] == '\n') ++End;
    Start = End + 1;
  }
  return Lines;
}

void SplitV2Fields(std::string_view Text, TDorviV2TextList& Row) {
  for (;;) {
    size_t Bar = Text.find('|');
    if (Bar == std::string_view::npos) {
      Row.Items.emplace_back(Text);
      return;
    }
    Row.Items.emplace_back(Text.substr(0, Bar));
    Text.remove_prefix(Bar + 1);
  }
}

static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int V2StrToIntDef(std::string_view Text, int Default) {
  size_t i = 0;
  while (i < Text.size() && Text[i] == ' ') ++i;
  bool Negative = false;
  if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) Negative = Text[i++] == '-';
  unsigned Base = 10;
  if (i < Text.size() && (Text[i] == '$' || Text[i] == 'x' || Text[i] == 'X')) {
    Base = 16;
    ++i;
  } else if (i + 1 < Text.size() && Text[i] == '0' && (Text[i + 1] == 'x' || Text[i + 1] == 'X')) {
    Base = 16;
    i += 2;
  }
  if (i >= Text.size()) return Default;
  // Magnitude limit: 2^31 for a negative number, 2^31 - 1 otherwise.
  const uint64_t Limit = Negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  uint64_t Value = 0;
  for (; i < Text.size(); ++i) {
    int d = HexDigit(Text[i]);
    if (d < 0 || static_cast<unsigned>(d) >= Base) return Default;
    Value = Value * Base + static_cast<unsigned>(d);
    if (Value > Limit) return Default;
  }
  return Negative ? static_cast<int>(-static_cast<int64_t>(Value)) : static_cast<int>(Value);
}

TDorviV2IndexFile::TDorviV2IndexFile(const std::string& FileName) { LoadFromFile(FileName); }

void TDorviV2IndexFile::LoadFromFile(const std::string& FileName) {
  FFileName = FileName;
  FRow.Source = FileName;
  if (FileName.empty()) return;
  std::vector<std::string> Lines = SplitV2Lines(ReadV2TextFile(FileName));

  // Sort once by the precomputed key; a stable sort keeps equal keys in file order.
  std::vector<int> Keys(Lines.size());
  for (size_t i = 0; i < Lines.size(); ++i) {
    // A line without a bar has the empty text as its first field here, so it sorts as 0.
    std::string_view Line = Lines[i];
    const size_t Bar = Line.find('|');
    Keys[i] = Bar == std::string_view::npos ? 0 : V2StrToIntDef(Line.substr(0, Bar), 0);
  }
  std::vector<size_t> Order(Lines.size());
  std::iota(Order.begin(), Order.end(), size_t{0});
  std::stable_sort(Order.begin(), Order.end(), [&](size_t a, size_t b) { return Keys[a] < Keys[b]; });

  FLines.clear();
  FLines.reserve(Lines.size());
  for (size_t i : Order) FLines.push_back(std::move(Lines[i]));
  FKeyIndex.clear();
  FKeyIndexBuilt = false;
}

const TDorviV2Row& TDorviV2IndexFile::RowByIndex(int n) {
  if (n < 0 || n >= RowCount())
    throw EDorviV2RangeError("Row " + std::to_string(n) + " is out of range (the table has " +
                             std::to_string(RowCount()) + " rows) in \"" + FFileName + "\"");
  FRow.Clear();
  SplitV2Fields(FLines[static_cast<size_t>(n)], FRow);
  return FRow;
}

void TDorviV2IndexFile::BuildKeyIndex() {
  FKeyIndex.clear();
  FKeyIndex.reserve(FLines.size());
  for (size_t i = 0; i < FLines.size(); ++i) {
    std::string_view Line = FLines[i];
    size_t Bar = Line.find('|');
    if (Bar == std::string_view::npos) continue;  // a line without a bar never matches
    FKeyIndex.try_emplace(LowerCaseAscii(Line.substr(0, Bar)), static_cast<int>(i));
  }
  FKeyIndexBuilt = true;
}

const TDorviV2Row& TDorviV2IndexFile::RowByKey(std::string_view Key) {
  if (!FKeyIndexBuilt) BuildKeyIndex();
  FRow.Clear();
  auto It = FKeyIndex.find(LowerCaseAscii(Key));
  if (It == FKeyIndex.end()) {
    FRow.Items.emplace_back();
    return FRow;
  }
  std::string_view Line = FLines[static_cast<size_t>(It->second)];
  SplitV2Fields(Line.substr(Line.find('|') + 1), FRow);
  return FRow;
}
