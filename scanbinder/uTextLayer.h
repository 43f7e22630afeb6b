#pragma once
// The invisible text layer of a searchable scan: the words that recognition found on a
// page, drawn over its image in text render mode 3 (neither filled nor stroked) with a
// font that has no glyphs, each word stretched over the box where it is printed. A
// viewer's search then highlights the printed words, selecting a line copies its text,
// and text extraction reads the page in reading order.

#include <string>
#include <vector>

#include "uPageImage.h"

// Recognised text of one page, in reading order, in the page image's pixels (origin top
// left, y downwards).
struct TRecognisedWord {
  std::string Text;  // UTF-8
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
struct TRecognisedLine {
  std::vector<TRecognisedWord> Words;
  // Two points of the line's baseline.
  double BaseX1 = 0, BaseY1 = 0, BaseX2 = 0, BaseY2 = 0;
};
using TPageText = std::vector<TRecognisedLine>;

// The resource name under which a page's text layer finds its font.
inline constexpr const char* TextLayerFontName = "/FText";

// The content stream operators that draw the page's words invisibly; empty when the
// page holds no word. Numbers are written with fixed precision: the same words give the
// same bytes.
std::string TextLayerContent(const TPageText& Text, const TPageImage& Page);

// The glyphless font: a TrueType program with one empty glyph, every character code
// mapped to it (CIDToGIDMap: two bytes per code, all 1) and to itself as Unicode (the
// ToUnicode map); codes are UTF-16 units, two bytes each.
std::string GlyphlessFontProgram();
std::string GlyphlessCidToGidMap();
std::string GlyphlessToUnicode();
// Width of every glyph in thousandths of the font size, and the font's vertical extent.
inline constexpr int GlyphlessWidth = 500;
inline constexpr int GlyphlessAscent = 800;
inline constexpr int GlyphlessDescent = -200;

// Data compressed with Flate at the best compression (deterministic for one zlib).
std::string DeflateBytes(const std::string& Data);
