/*
 * Sorts bytes into UTF-8 characters, control characters and stray bytes, and rebuilds texts from
 * the result. SequenceLength is the one judge of what is well formed, and ControlCharacter may
 * only be given a length it has accepted. The functions differ in how much one bad byte spoils:
 * the whole text in ValueToUtf8, the part between two slashes in PathAsUtf8Text, that byte alone
 * in EscapedText.
 */
#include "uTextEncoding.h"

#include <cstdio>

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

bool IsContinuation(unsigned char Byte) { return (Byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence that starts at p, or 0 when none does.
int SequenceLength(const unsigned char* p, const unsigned char* end) {
  // Reads *p before any bounds check, so callers must ensure p < end.
  const unsigned char lead = *p;
  if (lead < 0x80) return 1;
  int length;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  // C0 and C1 could only begin overlong forms, so they fall through to 0 like a stray continuation
  // byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;        // overlong
    else if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;        // overlong
    else if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // The length test must come first, as it keeps p[1] and p[2] inside the text: E2 82 at the very
  // end has 2 of 3 bytes and yields 0.
  if (end - p < length || p[1] < low || p[1] > high) return 0;
  for (int i = 2; i < length; ++i)
    if (!IsContinuation(p[i])) return 0;
  // U+FFFE and U+FFFF are not characters.
  if (lead == 0xEF && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF)) return 0;
  return length;
}

// The control character (U+0000 to U+001F, U+007F to U+009F) that a well-formed
// sequence of Length bytes at p encodes, or -1 when it encodes another character.
int ControlCharacter(const unsigned char* p, int Length) {
  if (Length == 1) return p[0] < 0x20 || p[0] == 0x7F ? p[0] : -1;
  // Here the second byte equals the code point: C2 85 is U+0085.
  if (Length == 2 && p[0] == 0xC2 && p[1] <= 0x9F) return p[1];
  return -1;
}

}  // namespace

bool IsWellFormedUtf8(std::string_view Text) {
  const auto* p = reinterpret_cast<const unsigned char*>(Text.data());
  const auto* end = p + Text.size();
  while (p < end) {
    const int length = SequenceLength(p, end);
    if (length == 0) return false;
    p += length;
  }
  return true;
}

std::string Latin1ToUtf8(std::string_view Text) {
  std::string encoded;
  encoded.reserve(Text.size() * 2);
  for (const char c : Text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      encoded += c;
    } else {
      // For example E9 becomes C3 (C0 | 3) and A9 (80 | 29).
      encoded += static_cast<char>(0xC0 | (byte >> 6));
      encoded += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return encoded;
}

// The result points into the caller's bytes and must not outlive them.
std::string_view WithoutLeadingByteOrderMarks(std::string_view Utf8) {
  // The decoder drops a leading byte-order mark, and the encoder drops a leading U+FEFF
  // of the decoded text again.
  for (int i = 0; i < 2 && Utf8.starts_with(ByteOrderMark); ++i) Utf8.remove_prefix(ByteOrderMark.size());
  return Utf8;
}

std::string ValueToUtf8(std::string_view Value) {
  if (!IsWellFormedUtf8(Value)) return Latin1ToUtf8(Value);
  return std::string(WithoutLeadingByteOrderMarks(Value));
}

std::string PathAsUtf8Text(std::string_view Path) {
  std::string Out;
  Out.reserve(Path.size());
  std::size_t Start = 0;
  for (;;) {
    const std::size_t Slash = Path.find('/', Start);
    // A leading or doubled slash gives an empty part, so "/a//b" keeps all its slashes.
    const std::string_view Part = Path.substr(Start, Slash == std::string_view::npos ? Slash : Slash - Start);
    // From here the part is well formed, so SequenceLength cannot return 0 and stall the loop
    // below.
    const std::string Utf8 = IsWellFormedUtf8(Part) ? std::string(Part) : Latin1ToUtf8(Part);
    const auto* p = reinterpret_cast<const unsigned char*>(Utf8.data());
    const auto* end = p + Utf8.size();
    while (p < end) {
      const int Length = SequenceLength(p, end);
      if (ControlCharacter(p, Length) >= 0) Out += '_';
      else Out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(Length));
      p += Length;
    }
    if (Slash == std::string_view::npos) break;
    Out += '/';
    Start = Slash + 1;
  }
  return Out;
}

std::string EscapedText(std::string_view Text) {
  std::string Out;
  Out.reserve(Text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(Text.data());
  const auto* end = p + Text.size();
  char Code[16];
  while (p < end) {
    const int Length = SequenceLength(p, end);
    if (Length == 0) {
      std::snprintf(Code, sizeof Code, "\\x%02X", *p);
      Out += Code;
      // Moving on by a single byte lets a valid character right after a broken one survive: E2 82
      // 41 becomes \xE2\x82A.
      ++p;
      continue;
    }
    const int Control = ControlCharacter(p, Length);
    if (Control == '\t') Out += "\\t";
    else if (Control == '\n') Out += "\\n";
    else if (Control == '\r') Out += "\\r";
    else if (Control >= 0x80) {
      std::snprintf(Code, sizeof Code, "\\u%04X", Control);
      Out += Code;
    } else if (Control >= 0) {
      std::snprintf(Code, sizeof Code, "\\x%02X", Control);
      Out += Code;
    } else if (*p == '\\') {
      // Doubling keeps a name that really contains "\x41" distinct from an escaped byte.
      Out += "\\\\";
    } else {
      Out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(Length));
    }
    p += Length;
  }
  return Out;
}
