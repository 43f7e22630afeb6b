// The plain text of a bound document's pages.

#include "uPageTextFile.h"

std::string PlainPageText(const TPageText& Text) {
  std::string Out;
  for (const TRecognisedLine& Line : Text.Lines) {
    bool First = true;
    for (const TRecognisedWord& Word : Line.Words) {
      // Skipped before First changes, so empty words add no blank and a line of them no line feed.
      if (Word.Text.empty()) continue;
      if (!First) Out += ' ';
      First = false;
      // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and
      // become blanks.
      for (const char C : Word.Text) Out += static_cast<unsigned char>(C) < 0x20 ? ' ' : C;
    }
    if (!First) Out += '\n';
  }
  return Out;
}

std::string PlainDocumentText(const std::map<int, TPageText>& Texts, int PageCount) {
  std::string Out;
  for (int Page = 1; Page <= PageCount; ++Page) {
    if (Page > 1) Out += '\f';
    const auto Found = Texts.find(Page);
    if (Found != Texts.end()) Out += PlainPageText(Found->second);
  }
  return Out;
}
