#include "uTextLayer.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace {

// Lines at most this far off one of the four straight directions are drawn in it.
constexpr double SnapRadians = 15 * M_PI / 180;

// The type size of a line whose letters stand this high, from the top of its tallest
// letter to the bottom of its lowest: printed type is larger than its letters' extent,
// and readers join lines into one column only when their distance fits their size.
constexpr double TypeSizeOfHeight = 1.3;

// A number with at most Decimals decimals, trailing zeros and a lone "-0" dropped.
std::string Number(double Value, int Decimals = 2) {
  char Text[64];
  std::snprintf(Text, sizeof Text, "%.*f", Decimals, Value);
  std::string S = Text;
  if (S.find('.') != std::string::npos) {
    while (S.back() == '0') S.pop_back();
    if (S.back() == '.') S.pop_back();
  }
  if (S == "-0") S = "0";
  return S;
}

// The UTF-16 units of a UTF-8 text as hexadecimal digits, four per unit; bytes that are
// not UTF-8 become U+FFFD. Count receives the number of units.
std::string Utf16Hex(const std::string& Text, size_t& Count) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string Out;
  Count = 0;
  auto Unit = [&](uint32_t U) {
    for (int Shift = 12; Shift >= 0; Shift -= 4) Out += Hex[(U >> Shift) & 15];
    ++Count;
  };
  const auto* P = reinterpret_cast<const unsigned char*>(Text.data());
  const auto* End = P + Text.size();
  while (P < End) {
    uint32_t C = *P++;
    int More = C >= 0xF0 ? 3 : C >= 0xE0 ? 2 : C >= 0xC0 ? 1 : 0;
    if (C >= 0x80 && (More == 0 || C >= 0xF8)) {
      Unit(0xFFFD);
      continue;
    }
    C &= More == 3 ? 0x07 : More == 2 ? 0x0F : More == 1 ? 0x1F : 0x7F;
    bool Bad = false;
    for (; More > 0; --More) {
      if (P >= End || (*P & 0xC0) != 0x80) {
        Bad = true;
        break;
      }
      C = (C << 6) | (*P++ & 0x3F);
    }
    if (Bad || C > 0x10FFFF || (C >= 0xD800 && C <= 0xDFFF)) {
      Unit(0xFFFD);
    } else if (C >= 0x10000) {
      C -= 0x10000;
      Unit(0xD800 + (C >> 10));
      Unit(0xDC00 + (C & 0x3FF));
    } else {
      Unit(C);
    }
  }
  return Out;
}

void Put16(std::string& S, uint32_t V) {
  S += char((V >> 8) & 0xFF);
  S += char(V & 0xFF);
}
void Put32(std::string& S, uint32_t V) {
  Put16(S, V >> 16);
  Put16(S, V & 0xFFFF);
}

uint32_t TableChecksum(const std::string& Table) {
  uint32_t Sum = 0;
  for (size_t I = 0; I < Table.size(); I += 4) {
    uint32_t Word = 0;
    for (size_t J = 0; J < 4; ++J)
      Word = (Word << 8) | (I + J < Table.size() ? uint8_t(Table[I + J]) : 0);
    Sum += Word;
  }
  return Sum;
}

}  // namespace

std::string DeflateBytes(const std::string& Data) {
  uLongf Size = compressBound(uLong(Data.size()));
  std::string Out(Size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(Out.data()), &Size, reinterpret_cast<const Bytef*>(Data.data()),
                uLong(Data.size()), Z_BEST_COMPRESSION) != Z_OK)
    throw std::bad_alloc();
  Out.resize(Size);
  return Out;
}

std::string TextLayerContent(const TPageText& Text, const TPageImage& Page) {
  if (Page.Width == 0 || Page.Height == 0) return {};
  // Pixels to points; page space has y upwards.
  const double Sx = Page.WidthPt / Page.Width, Sy = Page.HeightPt / Page.Height;
  static const std::string Space = [] {
    size_t Units = 0;
    return Utf16Hex(" ", Units);
  }();
  std::string Out;
  for (const TRecognisedLine& Line : Text.Lines) {
    // The line's direction u and its upward direction v in page space, both of length 1;
    // the font size is the text's height measured along v.
    const double Ux0 = Line.DirX * Sx, Uy0 = -Line.DirY * Sy, Along = std::hypot(Ux0, Uy0);
    const double Vx0 = Line.DirY * Line.Height * Sx, Vy0 = Line.DirX * Line.Height * Sy;
    const double Size = TypeSizeOfHeight * std::hypot(Vx0, Vy0);
    if (Along <= 0 || Size <= 0) continue;
    double Ux = Ux0 / Along, Uy = Uy0 / Along, Vx = Vx0 / Size, Vy = Vy0 / Size;
    // A line that runs a few degrees off level (or off straight up or down) is drawn in
    // the nearest of those four directions, each word level on its own place on the
    // printed line: readers take glyphs at a slight angle for several lines and split
    // words among them, while words that step along a skewed line stay one line.
    const double Quarter = std::round(std::atan2(Uy, Ux) / (M_PI / 2)) * (M_PI / 2);
    const double Off = std::remainder(std::atan2(Uy, Ux) - Quarter, 2 * M_PI);
    const bool Snapped = std::fabs(Off) <= SnapRadians;
    if (Snapped) {
      Ux = std::round(std::cos(Quarter)), Uy = std::round(std::sin(Quarter));
      Vx = -Uy, Vy = Ux;
    }
    const double Det = Ux * Vy - Uy * Vx;
    if (std::fabs(Det) < 1e-6) continue;
    // Width of one glyph at scale 100, in points.
    const double Glyph = double(GlyphlessWidth) / 1000 * Size;
    // The line's middle across u, for drawing every word of a snapped line on one baseline.
    double Across = 0, Count = 0;
    if (Snapped)
      for (const TRecognisedWord& Word : Line.Words) {
        const double L = Word.Length * Along / 2;
        const double Mx = Word.X * Sx + (Ux0 / Along) * L, My = Page.HeightPt - Word.Y * Sy + (Uy0 / Along) * L;
        Across += Mx * Vx + My * Vy;
        ++Count;
      }
    if (Count > 0) Across /= Count;
    std::string Body;
    bool First = true;
    double PrevX = 0, PrevY = 0, PrevEnd = 0;  // the word before: start, and its end along u
    for (const TRecognisedWord& Word : Line.Words) {
      size_t Units = 0;
      const std::string Hex = Utf16Hex(Word.Text, Units);
      double Length = Word.Length * Along;
      if (Units == 0 || Length <= 0) continue;
      double X = Word.X * Sx, Y = Page.HeightPt - Word.Y * Sy;
      if (Snapped) {
        // The word's middle stays where it is printed; it runs along u from there.
        const double Mx = X + (Ux0 / Along) * Length / 2, My = Y + (Uy0 / Along) * Length / 2;
        Length *= std::cos(Off);
        X = Mx - Ux * Length / 2;
        Y = My - Uy * Length / 2;
        const double Shift = Across - (X * Vx + Y * Vy);
        X += Shift * Vx;
        Y += Shift * Vy;
      }
      if (First) {
        Body += Number(Ux, 5) + ' ' + Number(Uy, 5) + ' ' + Number(Vx, 5) + ' ' + Number(Vy, 5) + ' ' + Number(X) +
                ' ' + Number(Y) + " Tm ";
      } else {
        // The offset from the word before in text space: along the line and across it.
        const double Dx = X - PrevX, Dy = Y - PrevY;
        const double Tx = (Dx * Vy - Dy * Vx) / Det, Ty = (Ux * Dy - Uy * Dx) / Det;
        // A space between the two words, stretched over the gap (or a sliver where the
        // boxes touch): readers then separate the words by the character, not by a guess.
        const double Gap = std::max(Tx - PrevEnd, 0.05 * Size);
        Body += Number(100 * Gap / Glyph) + " Tz <" + Space + "> Tj\n";
        Body += Number(Tx) + ' ' + Number(Ty) + " Td ";
      }
      Body += Number(100 * Length / (double(Units) * Glyph)) + " Tz <" + Hex + "> Tj\n";
      First = false;
      PrevX = X;
      PrevY = Y;
      PrevEnd = Length;
    }
    if (Body.empty()) continue;
    // One text object per line: each reader starts a new line where a text object
    // starts on another baseline.
    Out += "BT\n3 Tr\n";
    Out += TextLayerFontName;
    Out += ' ' + Number(Size) + " Tf\n" + Body + "ET\n";
  }
  return Out;
}

std::string GlyphlessFontProgram() {
  // Two glyphs (.notdef and the glyph every code shows), both without outline.
  const int Glyphs = 2, UnitsPerEm = 1000;
  std::string Head;
  Put32(Head, 0x00010000);   // version
  Put32(Head, 0x00010000);   // font revision
  Put32(Head, 0);            // checksum adjustment, set below
  Put32(Head, 0x5F0F3CF5);   // magic number
  Put16(Head, 0x000B);       // flags: baseline at 0, left side bearing at 0, integer scaling
  Put16(Head, UnitsPerEm);
  for (int I = 0; I < 4; ++I) Put32(Head, 0);  // created, modified: none
  Put16(Head, 0);                               // xMin
  Put16(Head, uint16_t(GlyphlessDescent));      // yMin
  Put16(Head, GlyphlessWidth);                  // xMax
  Put16(Head, GlyphlessAscent);                 // yMax
  Put16(Head, 0);            // mac style
  Put16(Head, 8);            // smallest readable size
  Put16(Head, 2);            // font direction hint
  Put16(Head, 0);            // short loca offsets
  Put16(Head, 0);            // glyph data format

  std::string Hhea;
  Put32(Hhea, 0x00010000);
  Put16(Hhea, GlyphlessAscent);
  Put16(Hhea, uint16_t(GlyphlessDescent));
  Put16(Hhea, 0);               // line gap
  Put16(Hhea, GlyphlessWidth);  // advance width max
  Put16(Hhea, 0);               // min left side bearing
  Put16(Hhea, 0);               // min right side bearing
  Put16(Hhea, GlyphlessWidth);  // x max extent
  Put16(Hhea, 1);               // caret slope rise
  Put16(Hhea, 0);               // caret slope run
  for (int I = 0; I < 5; ++I) Put16(Hhea, 0);  // caret offset, reserved
  Put16(Hhea, 0);               // metric data format
  Put16(Hhea, Glyphs);          // advance widths in hmtx

  std::string Maxp;
  Put32(Maxp, 0x00010000);
  Put16(Maxp, Glyphs);
  for (int I = 0; I < 13; ++I) Put16(Maxp, I == 6 ? 1 : 0);  // one zone; nothing else

  std::string Hmtx;
  for (int I = 0; I < Glyphs; ++I) {
    Put16(Hmtx, GlyphlessWidth);
    Put16(Hmtx, 0);
  }
  std::string Loca;
  for (int I = 0; I <= Glyphs; ++I) Put16(Loca, 0);  // every glyph empty
  const std::string Glyf;

  // A Unicode map of one segment that maps nothing but the end marker.
  std::string Cmap;
  Put16(Cmap, 0);  // version
  Put16(Cmap, 1);  // one subtable
  Put16(Cmap, 3);  // Windows
  Put16(Cmap, 1);  // Unicode BMP
  Put32(Cmap, 12);
  Put16(Cmap, 4);   // format
  Put16(Cmap, 24);  // length
  Put16(Cmap, 0);   // language
  Put16(Cmap, 2);   // 2 x segments
  Put16(Cmap, 2);   // search range
  Put16(Cmap, 0);   // entry selector
  Put16(Cmap, 0);   // range shift
  Put16(Cmap, 0xFFFF);  // end codes
  Put16(Cmap, 0);       // reserved
  Put16(Cmap, 0xFFFF);  // start codes
  Put16(Cmap, 1);       // deltas
  Put16(Cmap, 0);       // range offsets

  std::string Post;
  Put32(Post, 0x00030000);  // no glyph names
  for (int I = 0; I < 7; ++I) Put32(Post, 0);

  std::string Name;
  Put16(Name, 0);
  Put16(Name, 0);
  Put16(Name, 6);

  const std::pair<const char*, const std::string*> Tables[] = {
      {"cmap", &Cmap}, {"glyf", &Glyf}, {"head", &Head}, {"hhea", &Hhea}, {"hmtx", &Hmtx},
      {"loca", &Loca}, {"maxp", &Maxp}, {"name", &Name}, {"post", &Post}};
  const uint16_t Count = uint16_t(std::size(Tables));
  std::string Font;
  Put32(Font, 0x00010000);
  Put16(Font, Count);
  Put16(Font, 128);  // search range: 8 tables x 16
  Put16(Font, 3);    // entry selector
  Put16(Font, uint16_t(Count * 16 - 128));
  uint32_t Offset = 12 + 16u * Count;
  std::string Data;
  size_t HeadAt = 0;
  for (const auto& [Tag, Table] : Tables) {
    Font.append(Tag, 4);
    Put32(Font, TableChecksum(*Table));
    Put32(Font, Offset);
    Put32(Font, uint32_t(Table->size()));
    if (std::string(Tag) == "head") HeadAt = Data.size();
    Data += *Table;
    while (Data.size() % 4) Data += '\0';
    Offset = uint32_t(12 + 16u * Count + Data.size());
  }
  Font += Data;
  const uint32_t Adjustment = 0xB1B0AFBAu - TableChecksum(Font);
  const size_t At = 12 + 16u * Count + HeadAt + 8;
  for (int I = 0; I < 4; ++I) Font[At + I] = char((Adjustment >> (24 - 8 * I)) & 0xFF);
  return Font;
}

std::string GlyphlessCidToGidMap() {
  std::string Map;
  Map.reserve(2 * 65536);
  for (int I = 0; I < 65536; ++I) Put16(Map, 1);
  return Map;
}

std::string GlyphlessToUnicode() {
  return "/CIDInit /ProcSet findresource begin\n"
         "12 dict begin\n"
         "begincmap\n"
         "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
         "/CMapName /Adobe-Identity-UCS def\n"
         "/CMapType 2 def\n"
         "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
         "1 beginbfrange\n<0000> <FFFF> <0000>\nendbfrange\n"
         "endcmap\n"
         "CMapName currentdict /CMap defineresource pop\n"
         "end\n"
         "end\n";
}
