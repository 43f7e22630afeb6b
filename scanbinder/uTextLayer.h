#pragma once
// The invisible text layer of a searchable scan: the words that recognition found on a
// page, drawn over its image in text render mode 3 (neither filled nor stroked) with a
// font that has no glyphs, each word stretched over the box where it is printed. A
// viewer's search then highlights the printed words, selecting a line copies its text,
// and text extraction reads the page in reading order.

#include <string>
#include <vector>

#include "uPageImage.h"

// Recognised text of one page, in reading order (block, paragraph, line, word), in the
// page image's pixels (origin top left, y downwards) of the page as it is stored, however
// it was turned or straightened to be read.
struct TRecognisedWord {
  std::string Text;  // UTF-8, without blanks
  // Where the word starts on its line's baseline, and how far it runs along the line.
  double X = 0, Y = 0, Length = 0;
};
struct TRecognisedLine {
  std::vector<TRecognisedWord> Words;
  // The direction the line is read in, as a unit vector ((1, 0) for a level line, (0, 1)
  // for a line that runs down the stored image), and the height of its text across it.
  double DirX = 1, DirY = 0, Height = 0;
};
struct TPageText {
  std::vector<TRecognisedLine> Lines;
  // Quarter turns clockwise (0 to 3) that show the page the right way up.
  int Turn = 0;
};

// The resource name under which a page's text layer finds its font.
inline constexpr const char* TextLayerFontName = "/FText";

// The content stream operators that draw the page's words invisibly; empty when the
// page holds no word. Each line is a text object of its own whose text matrix runs along
// the printed line; each word is stretched over its length, a space character fills the
// gap to the next word, so that every reader separates the words and breaks the lines
// where they are printed. Numbers are written with fixed precision: the same words give
// the same bytes.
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
