/*
 * Reads a bar-separated table into memory and serves its rows by position or by key. Loading reads
 * the bytes, splits them into lines, checks their lengths, sorts them by the number in the first
 * field and keeps them as views into one stored text. Both row lookups split a line into the same
 * shared row buffer, so a returned row lasts only until the next lookup. The first key lookup
 * after a load builds a hash index over the sorted lines, and later ones reuse it.
 */
#include "uDorviV2IndexFile.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <numeric>
#include <stdexcept>

#include "uCountText.h"
#include "uFileDescriptor.h"
#include "uGlobalConfig.h"

// The range test runs on the signed number, so a negative k is refused before the cast could turn
// it into a huge index.
const std::string& TDorviV2TextList::Fields(int k) const {
  if (k < 0 || k >= Count()) {
    std::string Msg = "Field " + std::to_string(k) + " is out of range (the row has " +
                      CountText(Count(), "field", "fields") + ")";
    if (!Source.empty()) Msg += " in \"" + Source + "\"";
    throw EDorviV2RangeError(Msg);
  }
  return Items[static_cast<size_t>(k)];
}

std::string ReadV2TextFile(const std::string& FileName) {
  // Non-blocking, so that a pipe in place of a table cannot hold the run; only a
  // regular file is then read, and only up to a size no real table reaches.
  TFd File{::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (File.Fd < 0) throw EFOpenError("Cannot open file \"" + FileName + "\". " + std::strerror(errno));
  // The check uses the open descriptor rather than the path, so it describes the very file that is
  // read below.
  struct stat St {};
  if (::fstat(File.Fd, &St) != 0 || !S_ISREG(St.st_mode))
    throw EFOpenError("Cannot open file \"" + FileName + "\". It is not a regular file.");
  const auto TooLarge = [&] {
    return EInOutError("The file \"" + FileName + "\" is larger than " + std::to_string(MaxV2FileBytes >> 20) +
                       " MiB.");
  };
  if (St.st_size > MaxV2FileBytes) throw TooLarge();
  std::string Text;
  Text.reserve(static_cast<size_t>(St.st_size));
  char Buffer[65536];
  for (;;) {
    const ssize_t Got = ::read(File.Fd, Buffer, sizeof Buffer);
    // A read interrupted by a signal has delivered nothing and is simply repeated.
    if (Got < 0 && errno == EINTR) continue;
    if (Got < 0) throw EInOutError("Cannot read file \"" + FileName + "\". " + std::strerror(errno));
    if (Got == 0) break;
    // The file may grow while it is read.
    if (Text.size() + static_cast<size_t>(Got) > static_cast<size_t>(MaxV2FileBytes)) throw TooLarge();
    Text.append(Buffer, static_cast<size_t>(Got));
  }
  if (auto Nul = Text.find('\0'); Nul != std::string::npos) Text.resize(Nul);
  return Text;
}

void CheckV2LineLengths(const std::vector<std::string_view>& Lines, const std::string& FileName) {
  for (size_t i = 0; i < Lines.size(); ++i) {
    if (Lines[i].size() > MaxV2LineBytes)
      throw EInOutError("Line " + std::to_string(i + 1) + " of the file \"" + FileName + "\" is longer than " +
                        std::to_string(MaxV2LineBytes >> 10) + " KiB.");
  }
}

std::vector<std::string_view> SplitV2Lines(std::string_view Text) {
  std::vector<std::string_view> Lines;
  size_t Start = 0;
  const size_t N = Text.size();
  // An empty text gives no lines, while blank lines inside are kept: "a\r\n\nb" gives "a", "" and
  // "b".
  while (Start < N) {
    size_t End = Start;
    while (End < N && Text[End] != '\r' && Text[End] != '\n') ++End;
    Lines.push_back(Text.substr(Start, End - Start));
    // Steps onto the LF of a CR LF pair, so that the pair counts as one break and adds no blank
    // line.
    if (End < N && Text[End] == '\r' && End + 1 < N && Text[End + 1] == '\n') ++End;
    Start = End + 1;
  }
  return Lines;
}

void SplitV2Fields(std::string_view Text, TDorviV2TextList& Row) {
  // Each turn cuts off the text before the next bar, and the remainder becomes the last field.
  // "a||b" gives "a", "" and "b"; an empty text still gives one empty field, so a row is never
  // without fields.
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

// Examples: " 12" gives 12, "-$10" gives -16 and "x1F" gives 31, while "12 ", "0x" and
// "2147483648" give Default.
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
    // HexDigit also accepts a to f, so the comparison with Base is what refuses them in a decimal
    // number.
    if (d < 0 || static_cast<unsigned>(d) >= Base) return Default;
    Value = Value * Base + static_cast<unsigned>(d);
    // Testing after every digit keeps Value at 2^31 or less, so the next multiplication cannot
    // overflow 64 bits however long the text is.
    if (Value > Limit) return Default;
  }
  // Negated in 64 bits, because 2^31 itself does not fit an int although -2^31 does.
  return Negative ? static_cast<int>(-static_cast<int64_t>(Value)) : static_cast<int>(Value);
}

TDorviV2IndexFile::TDorviV2IndexFile(const std::string& FileName) { LoadFromFile(FileName); }

void TDorviV2IndexFile::LoadFromFile(const std::string& FileName) {
  FFileName = FileName;
  FRow.Source = FileName;
  if (FileName.empty()) return;
  std::string Text = ReadV2TextFile(FileName);
  const std::vector<std::string_view> Lines = SplitV2Lines(Text);
  CheckV2LineLengths(Lines, FileName);

  // Sort (key, position) pairs: equal keys keep their file order.
  std::vector<std::pair<int, uint32_t>> Order(Lines.size());
  for (size_t i = 0; i < Lines.size(); ++i) {
    // A line without a bar has the empty text as its first field here, so it sorts as 0.
    const std::string_view Line = Lines[i];
    const size_t Bar = Line.find('|');
    // Keys compare as numbers, and an unreadable key counts as 0: "10|a", "2|b", "x|c" are ordered
    // x, 2, 10.
    Order[i] = {Bar == std::string_view::npos ? 0 : V2StrToIntDef(Line.substr(0, Bar), 0),
                static_cast<uint32_t>(i)};
  }
  std::sort(Order.begin(), Order.end());

  // The lines become views into the table's own copy of the text, by their offsets.
  FKeyIndex.clear();
  // The index holds line positions of the former table, so the next RowByKey has to build it anew.
  FKeyIndexBuilt = false;
  // Taken before the move: a short string may keep its characters inside the object, so moving it
  // can change their address, and only the offsets stay valid.
  const char* const OldBase = Text.data();
  FText = std::move(Text);
  FLines.clear();
  FLines.reserve(Lines.size());
  for (const auto& [Key, i] : Order)
    FLines.emplace_back(FText.data() + (Lines[i].data() - OldBase), Lines[i].size());
}

const TDorviV2Row& TDorviV2IndexFile::RowByIndex(int n) {
  if (n < 0 || n >= RowCount())
    throw EDorviV2RangeError("Row " + std::to_string(n) + " is out of range (the table has " +
                             CountText(RowCount(), "row", "rows") + ") in \"" + FFileName + "\"");
  // Clear empties the fields but keeps Source, so an out-of-range field error still names the
  // file.
  FRow.Clear();
  SplitV2Fields(FLines[static_cast<size_t>(n)], FRow);
  return FRow;
}

namespace {

// FNV-1a over the ASCII-lower-cased bytes, so keys that SameText finds equal hash alike.
uint32_t KeyHash(std::string_view Key) {
  uint64_t Hash = 1469598103934665603ull;
  for (unsigned char c : Key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    Hash = (Hash ^ c) * 1099511628211ull;
  }
  // Folds the upper half into the lower, since the slot is chosen from the low bits.
  return static_cast<uint32_t>(Hash ^ (Hash >> 32));
}

std::string_view FirstField(std::string_view Line) { return Line.substr(0, Line.find('|')); }

}  // namespace

void TDorviV2IndexFile::BuildKeyIndex() {
  // A power of two lets Mask replace the modulo. At least twice the line count, the table always
  // keeps empty slots, which is what ends every probe; 9 lines get 32 slots.
  size_t Size = 16;
  while (Size < FLines.size() * 2) Size *= 2;
  FKeyIndex.assign(Size, TKeySlot{0, 0});
  const size_t Mask = Size - 1;
  for (size_t i = 0; i < FLines.size(); ++i) {
    const std::string_view Line = FLines[i];
    const size_t Bar = Line.find('|');
    if (Bar == std::string_view::npos) continue;  // a line without a bar never matches
    const std::string_view Key = Line.substr(0, Bar);
    const uint32_t Hash = KeyHash(Key);
    // Linear probing: a slot taken by another key sends the search to the next one, wrapping at
    // the end. RowByKey must walk the same way.
    for (size_t s = Hash & Mask;; s = (s + 1) & Mask) {
      TKeySlot& Slot = FKeyIndex[s];
      if (Slot.Line == 0) {
        // Stored as i + 1 because 0 marks an empty slot.
        Slot = {Hash, static_cast<uint32_t>(i + 1)};
        break;
      }
      // An earlier line with the same key keeps the slot: the first match wins.
      if (Slot.Hash == Hash && SameText(FirstField(FLines[Slot.Line - 1]), Key)) break;
    }
  }
  FKeyIndexBuilt = true;
}

const TDorviV2Row& TDorviV2IndexFile::RowByKey(std::string_view Key) {
  // Must come first: Mask below is derived from the size of the built index.
  if (!FKeyIndexBuilt) BuildKeyIndex();
  FRow.Clear();
  const uint32_t Hash = KeyHash(Key);
  const size_t Mask = FKeyIndex.size() - 1;
  for (size_t s = Hash & Mask;; s = (s + 1) & Mask) {
    const TKeySlot& Slot = FKeyIndex[s];
    // Slots are never freed singly, so an empty one proves that the key is absent.
    if (Slot.Line == 0) break;
    const std::string_view Line = FLines[Slot.Line - 1];
    if (Slot.Hash == Hash && SameText(FirstField(Line), Key)) {
      // The key itself is left out: looking up "7" in "7|a|b" gives "a" as field 0, whereas
      // RowByIndex gives "7".
      SplitV2Fields(Line.substr(Line.find('|') + 1), FRow);
      return FRow;
    }
  }
  // One empty field lets a caller read field 0 without first testing for a match.
  FRow.Items.emplace_back();
  return FRow;
}
