#include "uTerminalText.h"

#include "uDorviXmlValue.h"

namespace {
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

std::string ReplaceLineBreaks(std::string_view Text, std::string_view Separator) {
  std::string out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size(); ++i) {
    char c = Text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
      out += Separator;
    } else {
      out += c;
    }
  }
  return out;
}

std::string DisplayText(std::string_view Text, std::string_view Separator) {
  return ReplaceLineBreaks(ValueToUtf8(Text), Separator);
}

std::string FitText(std::string_view Text, size_t Width) {
  if (Text.size() <= Width) return std::string(Text);
  if (Width < 5) {
    size_t n = Width;
    while (n > 0 && IsContinuationByte(Text[n])) --n;
    return std::string(Text.substr(0, n));
  }
  size_t keep = Width - 3;
  size_t head = keep / 3;
  while (head > 0 && IsContinuationByte(Text[head])) --head;
  size_t tailStart = Text.size() - (keep - head);
  while (tailStart < Text.size() && IsContinuationByte(Text[tailStart])) ++tailStart;
  return std::string(Text.substr(0, head)) + "..." + std::string(Text.substr(tailStart));
}
