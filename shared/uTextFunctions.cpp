/*
 * Converts, escapes and compares byte strings without using the locale. Letter case is changed for
 * ASCII letters only, so the bytes of UTF-8 sequences pass through the case functions untouched.
 * The boolean and date parsers accept a text as a whole or throw EConvertError quoting it in full,
 * while the replacing and escaping functions take any input.
 */
#include "uTextFunctions.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "uErrors.h"

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads 1 to MaxDigits digits at Pos; false when there are none or too many.
bool ReadNumber(std::string_view Text, size_t& Pos, size_t MinDigits, size_t MaxDigits, int& Value) {
  size_t start = Pos;
  while (Pos < Text.size() && IsDigit(Text[Pos])) ++Pos;
  // The whole run of digits is consumed before it is counted, so "123" fails as a month instead of
  // being read as 12 with a 3 left over. Callers allow at most four digits, which keeps Value far
  // from overflowing.
  size_t n = Pos - start;
  if (n < MinDigits || n > MaxDigits) return false;
  Value = 0;
  for (size_t i = start; i < Pos; ++i) Value = Value * 10 + (Text[i] - '0');
  return true;
}

// 2000 is a leap year, 1900 is not.
bool IsLeapYear(int Year) { return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0; }

int DaysInMonth(int Year, int Month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Month indexes the table, so it must already be known to lie in 1 to 12.
  return Month == 2 && IsLeapYear(Year) ? 29 : days[Month - 1];
}

}  // namespace

std::string BoolToStr(bool Value) { return Value ? "true" : "false"; }

bool StrToBool(std::string_view Text) {
  if (SameText(Text, "true")) return true;
  if (SameText(Text, "false")) return false;
  // Any number: zero is false, every other number true. A leading plus sign belongs to
  // the number; inf and nan are words, not numbers.
  std::string_view digits = Text;
  // from_chars accepts a minus sign but no plus, so "+5" is parsed as "5". "+-5" keeps its plus
  // and is therefore rejected.
  if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-') digits.remove_prefix(1);
  double number = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // The number must use up the whole text: "1x" and "1 " are refused, and so is "1e999", which is
  // out of range for a double.
  if (!digits.empty() && ec == std::errc() && end == digits.data() + digits.size() &&
      std::isfinite(number))
    return number != 0;
  throw EConvertError("'" + std::string(Text) + "' is not a valid boolean value");
}

std::string FlagToBoolText(std::string_view Text) {
  // Only the first byte counts: "10" gives "true", "01" and an empty text give "false".
  return BoolToStr(!Text.empty() && Text[0] == '1');
}

std::string UsDateToIsoDate(std::string_view Text) {
  // Blanks around the date are tolerated; the year must have four digits.
  size_t first = Text.find_first_not_of(' ');
  size_t last = Text.find_last_not_of(' ');
  std::string_view date = first == std::string_view::npos ? std::string_view{}
                                                          : Text.substr(first, last - first + 1);
  size_t pos = 0;
  int month = 0, day = 0, year = 0;
  // The order matters: every step moves pos on for the next one, and the month range is checked
  // before DaysInMonth uses it. "2/29/2024" passes and becomes "2024-02-29"; "2/29/2023" fails on
  // the day.
  bool ok = ReadNumber(date, pos, 1, 2, month) && pos < date.size() && date[pos++] == '/' &&
            ReadNumber(date, pos, 1, 2, day) && pos < date.size() && date[pos++] == '/' &&
            ReadNumber(date, pos, 4, 4, year) && pos == date.size() && year >= 1 &&
            month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
  if (!ok) throw EConvertError("'" + std::string(Text) + "' is not a valid date");
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
  return buffer;
}

std::string SafeFileName(std::string_view Text) {
  std::string result(Text);
  for (char& c : result) {
    unsigned char b = static_cast<unsigned char>(c);
    // The test is made per byte, so a character of two UTF-8 bytes becomes two underscores.
    if (b >= 128 || std::string_view(" \"*/:<>?\\|").find(c) != std::string_view::npos) c = '_';
  }
  return result;
}

std::string LabelToFileName(std::string_view Text) {
  std::string result(Text);
  for (char& c : result) {
    // The mapping cannot be undone: "a/b", "a\b" and "a-b" all give "a-b".
    switch (c) {
      case ' ': c = '_'; break;
      case '#': c = '='; break;
      case '%': c = '$'; break;
      case '&': c = '+'; break;
      case '/':
      case '\\': c = '-'; break;
      case '?': c = '~'; break;
      default: break;
    }
  }
  return result;
}

std::string ToSlashes(std::string_view Text) {
  std::string result(Text);
  for (char& c : result)
    if (c == '\\') c = '/';
  return result;
}

std::string ToBackslashes(std::string_view Text) {
  std::string result(Text);
  for (char& c : result)
    if (c == '/') c = '\\';
  return result;
}

void HtmlEscapeTo(std::string& Out, std::string_view Text) {
  size_t zero = Text.find('\0');
  if (zero != std::string_view::npos) Text = Text.substr(0, zero);
  // Copy runs of plain bytes at once; most texts have nothing to escape.
  size_t start = 0;
  // start marks the first byte not yet copied. For "a<b" the loop appends "a" and "&lt;" and sets
  // start to 2; the append after the loop adds "b". Apostrophes are left alone, so the result
  // suits attribute values in double quotes.
  for (size_t i = 0; i < Text.size(); ++i) {
    const char* entity;
    switch (Text[i]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      default: continue;
    }
    Out.append(Text.data() + start, i - start);
    Out.append(entity);
    start = i + 1;
  }
  Out.append(Text.data() + start, Text.size() - start);
}

std::string HtmlEscape(std::string_view Text) {
  std::string result;
  result.reserve(Text.size());
  HtmlEscapeTo(result, Text);
  return result;
}

std::string JsonString(std::string_view Text) {
  std::string out = "\"";
  out.reserve(Text.size() + 2);
  for (const char c : Text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

bool SameText(std::string_view A, std::string_view B) {
  // Equal lengths let the loop index both texts with one counter.
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (LowerAscii(A[i]) != LowerAscii(B[i])) return false;
  return true;
}

std::string LowerCaseAscii(std::string_view Text) {
  std::string result(Text);
  for (char& c : result) c = LowerAscii(c);
  return result;
}

std::string UpperFirst(std::string_view Text) {
  std::string Result(Text);
  if (!Result.empty() && Result[0] >= 'a' && Result[0] <= 'z') Result[0] = static_cast<char>(Result[0] - 'a' + 'A');
  return Result;
}

std::string IncludeTrailingSlash(std::string_view Path) {
  std::string result(Path);
  // An empty path stays empty, since a lone "/" would name the root directory.
  if (!result.empty() && result.back() != '/') result += '/';
  return result;
}
