/*
 * Fits text into terminal lines by counting characters instead of bytes. Measuring and cutting
 * expect UTF-8, which DisplayText produces before it replaces line breaks.
 */
#include "uTerminalText.h"

#include <vector>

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
      // CR LF is one break, so its LF is skipped and a single Separator is written.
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

size_t TextWidth(std::string_view Text) {
  size_t width = 0;
  for (char c : Text)
    if (!IsContinuationByte(c)) ++width;
  return width;
}

std::string FitText(std::string_view Text, size_t Width) {
  // Where each character starts, and the end of the text.
  std::vector<size_t> starts;
  // The first byte counts as a start even when it is a continuation byte, so a cut text never
  // loses its beginning.
  for (size_t i = 0; i < Text.size(); ++i)
    if (!IsContinuationByte(Text[i]) || i == 0) starts.push_back(i);
  const size_t count = starts.size();
  if (count <= Width) return std::string(Text);
  starts.push_back(Text.size());
  if (Width < 5) return std::string(Text.substr(0, starts[Width]));
  // Width 20 keeps 17 characters, 5 from the start and 12 from the end; the three dots fill the
  // rest.
  const size_t keep = Width - 3;
  const size_t head = keep / 3;
  const size_t tail = keep - head;
  return std::string(Text.substr(0, starts[head])) + "..." + std::string(Text.substr(starts[count - tail]));
}

std::string PadText(std::string_view Text, size_t Width) {
  std::string out(Text);
  for (size_t width = TextWidth(Text); width < Width; ++width) out += ' ';
  return out;
}
