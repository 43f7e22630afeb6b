#include "uViewerScriptText.h"

namespace {

// The range decides between one and four bytes: U+00E9 is below 0x800 and becomes C3 A9.
// Surrogates are not checked here; the caller has to join or reject them first.
void AppendUtf8(std::string& Out, char32_t Code) {
  if (Code < 0x80) {
    Out += static_cast<char>(Code);
  } else if (Code < 0x800) {
    Out += static_cast<char>(0xC0 | (Code >> 6));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    Out += static_cast<char>(0xE0 | (Code >> 12));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (Code >> 18));
    Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  }
}

// The four hexadecimal digits at Text[Pos]; -1 when they are not.
long HexUnit(std::string_view Text, size_t Pos) {
  if (Pos + 4 > Text.size()) return -1;
  long value = 0;
  for (size_t i = Pos; i < Pos + 4; ++i) {
    const char c = Text[i];
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// Reads the string literal whose text starts at Script[Pos] (after its opening quote) into
// Text; Pos then stands after its closing quote. False when the literal is malformed.
bool ReadLiteral(std::string_view Script, size_t& Pos, std::string& Text) {
  size_t pos = Pos;
  std::string& text = Text;
  for (;;) {
    if (pos >= Script.size()) return false;
    const char c = Script[pos++];
    if (c == '"') break;
    if (c == '\n' || c == '\r') return false;
    if (c != '\\') {
      text += c;
      continue;
    }
    if (pos >= Script.size()) return false;
    const char e = Script[pos++];
    switch (e) {
      case '"': case '\\': case '/': text += e; continue;
      case 'b': text += '\b'; continue;
      case 'f': text += '\f'; continue;
      case 'n': text += '\n'; continue;
      case 'r': text += '\r'; continue;
      case 't': text += '\t'; continue;
      case 'u': break;
      default: return false;
    }
    long unit = HexUnit(Script, pos);
    if (unit < 0) return false;
    pos += 4;
    char32_t code = static_cast<char32_t>(unit);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A high surrogate needs its low half right after it.
      long low = Script.substr(pos, 2) == "\\u" ? HexUnit(Script, pos + 2) : -1;
      if (low < 0xDC00 || low > 0xDFFF) return false;
      pos += 6;
      code = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return false;
    }
    AppendUtf8(text, code);
  }
  Pos = pos;
  return true;
}

// Whether Rest is the end of a statement: ";" with a line end or nothing after it.
bool StatementEnd(std::string_view Rest) { return Rest == ";" || Rest == ";\n" || Rest == ";\r\n"; }

// The decimal number at Script[Pos], no sign, no leading zero; Pos then after it.
bool ReadNumber(std::string_view Script, size_t& Pos, size_t& Number) {
  const size_t start = Pos;
  Number = 0;
  while (Pos < Script.size() && Script[Pos] >= '0' && Script[Pos] <= '9' && Pos - start < 9)
    Number = Number * 10 + size_t(Script[Pos++] - '0');
  return Pos > start && (Script[start] != '0' || Pos == start + 1);
}

}  // namespace

std::optional<std::string> ViewerScriptText(std::string_view Script) {
  constexpr std::string_view Head = "var DORVI_XML = \"";
  if (Script.substr(0, Head.size()) != Head) return std::nullopt;
  std::string text;
  text.reserve(Script.size());
  size_t pos = Head.size();
  if (!ReadLiteral(Script, pos, text) || !StatementEnd(Script.substr(pos))) return std::nullopt;
  return text;
}

std::optional<TViewerScriptPart> ViewerScriptPart(std::string_view Script) {
  constexpr std::string_view Head = "var DORVI_XML_PART = [";
  if (Script.substr(0, Head.size()) != Head) return std::nullopt;
  TViewerScriptPart part;
  size_t pos = Head.size();
  if (!ReadNumber(Script, pos, part.Index) || Script.substr(pos, 2) != ", ") return std::nullopt;
  pos += 2;
  if (!ReadNumber(Script, pos, part.Count) || Script.substr(pos, 3) != ", \"") return std::nullopt;
  pos += 3;
  part.Text.reserve(Script.size());
  if (!ReadLiteral(Script, pos, part.Text) || Script.substr(pos, 1) != "]" || !StatementEnd(Script.substr(pos + 1)))
    return std::nullopt;
  if (part.Index >= part.Count) return std::nullopt;
  return part;
}
