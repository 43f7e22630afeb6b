#include "uDorviXmlValue.h"

#include <algorithm>

#include "uTextFunctions.h"

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

bool IsContinuation(unsigned char Byte) { return (Byte & 0xC0) == 0x80; }

void DropByteOrderMark(std::string_view& Text) {
  if (Text.starts_with(ByteOrderMark)) Text.remove_prefix(ByteOrderMark.size());
}

}  // namespace

bool IsWellFormedUtf8(std::string_view Text) {
  const auto* p = reinterpret_cast<const unsigned char*>(Text.data());
  const auto* end = p + Text.size();
  while (p < end) {
    const unsigned char lead = *p;
    if (lead < 0x80) {
      ++p;
      continue;
    }
    int length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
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
      return false;
    }
    if (end - p < length || p[1] < low || p[1] > high) return false;
    for (int i = 2; i < length; ++i)
      if (!IsContinuation(p[i])) return false;
    // U+FFFE and U+FFFF are not characters.
    if (lead == 0xEF && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF)) return false;
    p += length;
  }
  return true;
}

namespace {

// ISO 8859-1: every byte is the code point of the same number.
std::string Latin1ToUtf8(std::string_view Value) {
  std::string encoded;
  encoded.reserve(Value.size() * 2);
  for (const char c : Value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      encoded += c;
    } else {
      encoded += static_cast<char>(0xC0 | (byte >> 6));
      encoded += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return encoded;
}

// XML allows no control character but tab, line feed and carriage return, not even as
// a character reference: a file holding one is not XML at all. Each other control
// character of the UTF-8 text becomes U+FFFD, the replacement character.
bool IsForbiddenControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
}

void WriteXmlCharacters(std::string& Out, std::string_view Utf8) {
  if (std::none_of(Utf8.begin(), Utf8.end(), IsForbiddenControl)) {
    HtmlEscapeTo(Out, Utf8);
    return;
  }
  std::string replaced;
  replaced.reserve(Utf8.size() + 8);
  for (const char c : Utf8) {
    if (IsForbiddenControl(c)) replaced += "\xEF\xBF\xBD";
    else replaced += c;
  }
  HtmlEscapeTo(Out, replaced);
}

}  // namespace

void WriteAttributeValueXml(std::string& Out, std::string_view Value) {
  if (IsWellFormedUtf8(Value)) {
    // The decoder drops a leading byte-order mark, and the encoder drops a leading
    // U+FEFF of the decoded text again.
    DropByteOrderMark(Value);
    DropByteOrderMark(Value);
    WriteXmlCharacters(Out, Value);
    return;
  }
  WriteXmlCharacters(Out, Latin1ToUtf8(Value));
}

std::string ValueToUtf8(std::string_view Value) {
  if (!IsWellFormedUtf8(Value)) return Latin1ToUtf8(Value);
  DropByteOrderMark(Value);
  DropByteOrderMark(Value);
  return std::string(Value);
}
