// One index table of a V2 dossier: a bar-separated text file held in memory, its rows
// ordered by the integer value of their first field, read by position or by key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "uErrors.h"

// A field, line or row number beyond the end of a list.
class EDorviV2RangeError : public EDorviError {
public:
  using EDorviError::EDorviError;
};

// A list of texts with checked access: the row buffer of a table, and the lines of a
// label file. Asking for an item it does not have raises an out-of-range error that
// names the item number (and the file the list came from).
class TDorviV2TextList {
public:
  std::vector<std::string> Items;
  std::string Source;  // file the texts came from; named in the out-of-range error

  int Count() const { return static_cast<int>(Items.size()); }
  const std::string& Fields(int k) const;
  const std::string& operator[](int k) const { return Fields(k); }
  void Clear() { Items.clear(); }
};

using TDorviV2Row = TDorviV2TextList;

// What one table or label file, and one line of it, may hold. Real tables stay far
// below (a dossier of a million pages lists them in about 30 MiB); a larger file or
// line is broken or hostile, and reading it whole would exhaust the memory.
inline constexpr long long MaxV2FileBytes = 256ll << 20;
inline constexpr size_t MaxV2LineBytes = size_t(1) << 20;

// Whole file as bytes, cut at the first NUL. A file that cannot be opened, is no regular
// file or is larger than MaxV2FileBytes raises an input/output error naming it.
std::string ReadV2TextFile(const std::string& FileName);
// Raises an input/output error naming the file and line when a line is longer than
// MaxV2LineBytes.
void CheckV2LineLengths(const std::vector<std::string_view>& Lines, const std::string& FileName);
// Lines (views into Text) ending at CR LF, LF or a lone CR; a break at the very end adds no line.
std::vector<std::string_view> SplitV2Lines(std::string_view Text);
// Appends the bar-separated fields of Text to Row (n bars give n + 1 fields).
void SplitV2Fields(std::string_view Text, TDorviV2TextList& Row);
// The integer reading of a first field: optional leading blanks and sign, then decimal
// digits or hexadecimal digits after $, x or 0x, nothing after; must fit a signed
// 32-bit integer. Anything else gives Default.
int V2StrToIntDef(std::string_view Text, int Default);

class TDorviV2IndexFile {
public:
  explicit TDorviV2IndexFile(const std::string& FileName);
  TDorviV2IndexFile(const TDorviV2IndexFile&) = delete;
  TDorviV2IndexFile& operator=(const TDorviV2IndexFile&) = delete;

  void LoadFromFile(const std::string& FileName);
  int RowCount() const { return static_cast<int>(FLines.size()); }
  // The fields of line n; the returned row is this table's one shared buffer.
  const TDorviV2Row& RowByIndex(int n);
  // The fields after the first bar of the first line (in sorted order) whose first field
  // equals Key, letter case ignored; one empty field when no line matches.
  const TDorviV2Row& RowByKey(std::string_view Key);

  const std::string& FileName() const { return FFileName; }
  // The lines in sorted order; views into the table's text, valid until the next load.
  const std::vector<std::string_view>& Lines() const { return FLines; }

private:
  void BuildKeyIndex();

  std::string FFileName;
  std::string FText;  // the whole file up to its first NUL
  std::vector<std::string_view> FLines;
  TDorviV2Row FRow;
  // Open-addressing index of first fields (letter case ignored) -> first line in sorted
  // order that carries it; built on the first key lookup, so lookups answer exactly like
  // a scan from the top. A slot holds the key's hash and line number + 1 (0: empty).
  struct TKeySlot {
    uint32_t Hash;
    uint32_t Line;
  };
  std::vector<TKeySlot> FKeyIndex;
  bool FKeyIndexBuilt = false;
};
