/*
 * Builds element ids from a kind's prefix and a number brought to exactly five bytes, so 42 for
 * idkProduct becomes "IDP00042".
 */
#include "uDorviXmlId.h"

#include <array>

namespace {
// Indexed by the value of TDorviIdKind, so the order must match that enumeration; at() throws for
// a value beyond the list.
constexpr std::array<std::string_view, 11> Prefixes = {
    "IDH", "IDC", "IDP", "IDS", "IDO", "IDT", "IDL", "IDD", "IDR", "IDA", "IDF"};
constexpr int NumberWidth = 5;
}  // namespace

std::string_view IdPrefix(TDorviIdKind Kind) {
  return Prefixes.at(static_cast<std::size_t>(Kind));
}

int IdWidth(TDorviIdKind /*Kind*/) { return NumberWidth; }

std::string PadNumber(std::string_view Text, int Width) {
  if (Width <= 0) return {};
  const auto width = static_cast<std::size_t>(Width);
  // At width 5 "1234567" becomes "34567", so longer numbers with the same last five digits share
  // an id.
  if (Text.size() >= width) return std::string(Text.substr(Text.size() - width));
  std::string result(width - Text.size(), '0');
  result += Text;
  return result;
}

std::string FormatNumber(int64_t Value, int Width) {
  return PadNumber(std::to_string(Value), Width);
}

std::string MakeId(std::string_view NumberText, TDorviIdKind Kind) {
  std::string id(IdPrefix(Kind));
  id += PadNumber(NumberText, IdWidth(Kind));
  return id;
}

std::string MakeIdFromNumber(int64_t Number, TDorviIdKind Kind) {
  return MakeId(std::to_string(Number), Kind);
}
