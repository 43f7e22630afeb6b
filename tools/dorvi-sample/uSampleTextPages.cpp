#include "uSampleTextPages.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "uSamplePages.h"
#include "uSampleRandom.h"

namespace {

const char* const FontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};

// Words of a toxicology report; sentences are drawn from them.
const char* const Words[] = {
    "the", "study", "was", "performed", "according", "to", "guideline", "and", "in", "compliance",
    "with", "good", "laboratory", "practice", "animals", "were", "dosed", "orally", "by", "gavage",
    "for", "ninety", "days", "groups", "of", "ten", "male", "female", "rats", "received", "test",
    "substance", "at", "dose", "levels", "body", "weight", "food", "consumption", "clinical", "signs",
    "recorded", "daily", "no", "mortality", "occurred", "during", "treatment", "period", "liver",
    "kidney", "weights", "increased", "high", "group", "histopathology", "revealed", "minimal",
    "changes", "which", "considered", "adaptive", "effects", "observed", "lowest", "NOAEL", "mg/kg",
    "bw/day", "based", "on", "findings", "this", "report", "describes", "results", "analysis",
    "samples", "collected", "before", "after", "administration", "plasma", "concentrations",
    "measured", "validated", "method", "statistical", "evaluation", "showed", "significant",
    "differences", "between", "control", "treated", "hematology", "parameters", "remained", "within",
    "normal", "range", "reference", "values", "historical", "data", "laboratory", "confirmed",
    "stability", "homogeneity", "formulations", "prepared", "weekly", "stored", "room", "temperature",
    "protected", "from", "light", "sponsor", "approved", "protocol", "amendments", "deviations",
    "did", "not", "affect", "integrity", "conclusions", "drawn", "are", "supported", "evidence",
    "water", "soil", "residue", "trials", "field", "crop", "harvest", "interval", "application",
    "rate", "hectare", "formulation", "active", "ingredient", "purity", "batch", "certificate",
    "analytical", "standard", "recovery", "limit", "quantification", "detection", "mean", "deviation",
};
constexpr int WordCount = int(sizeof Words / sizeof Words[0]);

constexpr int Margin = 300;       // one inch
constexpr int PixelSize = 46;     // 11 points at 300 dpi
constexpr int LineAdvance = 72;   // 1.5 lines

// The page's sentences as words: 6 to 18 words each, the first capitalised, a full stop
// after the last, now and then a comma.
std::vector<std::string> Sentence(TSampleRandom& Random) {
  std::vector<std::string> Out;
  const int N = Random.Between(6, 18);
  for (int I = 0; I < N; ++I) {
    std::string W = Words[Random.Below(WordCount)];
    if (I == 0 && W[0] >= 'a' && W[0] <= 'z') W[0] = char(W[0] - 'a' + 'A');
    if (I == N - 1) W += '.';
    else if (I > 1 && Random.Chance(8)) W += ',';
    Out.push_back(std::move(W));
  }
  return Out;
}

}  // namespace

struct TTextPageWriter::TFont {
  FT_Library Library = nullptr;
  FT_Face Face = nullptr;
  ~TFont() {
    if (Face) FT_Done_Face(Face);
    if (Library) FT_Done_FreeType(Library);
  }
};

TTextPageWriter::TTextPageWriter(uint64_t Seed, int Lines)
    : FFont(std::make_unique<TFont>()), FSeed(Seed),
      FLines(Lines <= 0 ? FullPageLines() : std::min(Lines, FullPageLines())) {
  if (FT_Init_FreeType(&FFont->Library) != 0) throw std::runtime_error("cannot start FreeType");
  for (const char* File : FontFiles)
    if (FT_New_Face(FFont->Library, File, 0, &FFont->Face) == 0) break;
  if (!FFont->Face)
    throw std::runtime_error("no font for text pages (install fonts-dejavu-core or fonts-liberation)");
  FT_Set_Pixel_Sizes(FFont->Face, 0, PixelSize);
}

TTextPageWriter::~TTextPageWriter() = default;

int TTextPageWriter::FullPageLines() { return (Height - 2 * Margin) / LineAdvance; }

std::vector<TPrintedWord> TTextPageWriter::Write(const std::string& FileName, int Number) {
  FT_Face Face = FFont->Face;
  TSampleRandom Random(FSeed * 0xD1B54A32D192ED03ull + static_cast<uint64_t>(Number));
  // Coverage of the level page, 0 to 255.
  std::vector<uint8_t> Ink(size_t(Width) * Height, 0);
  auto Advance = [&](char C) {
    if (FT_Load_Char(Face, FT_ULong(static_cast<unsigned char>(C)), FT_LOAD_DEFAULT) != 0) return 0;
    return int(Face->glyph->advance.x >> 6);
  };
  auto WordWidth = [&](const std::string& W) {
    int X = 0;
    for (char C : W) X += Advance(C);
    return X;
  };
  const int Space = Advance(' ');
  std::vector<TPrintedWord> Printed;
  std::vector<std::string> Pending;
  size_t Next = 0;
  for (int Line = 0; Line < FLines; ++Line) {
    const int Baseline = Margin + PixelSize + Line * LineAdvance;
    int X = Margin;
    for (;;) {
      if (Next == Pending.size()) {
        Pending = Sentence(Random);
        Next = 0;
      }
      const std::string& W = Pending[Next];
      const int Wide = WordWidth(W);
      if (X > Margin && X + Wide > Width - Margin) break;
      TPrintedWord Word{W, Width, Height, 0, 0};
      int Pen = X;
      for (char C : W) {
        if (FT_Load_Char(Face, FT_ULong(static_cast<unsigned char>(C)), FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot G = Face->glyph;
        const FT_Bitmap& B = G->bitmap;
        for (unsigned R = 0; R < B.rows; ++R)
          for (unsigned Col = 0; Col < B.width; ++Col) {
            const uint8_t V = B.buffer[R * unsigned(B.pitch) + Col];
            const int Px = Pen + G->bitmap_left + int(Col), Py = Baseline - G->bitmap_top + int(R);
            if (!V || Px < 0 || Py < 0 || Px >= Width || Py >= Height) continue;
            uint8_t& To = Ink[size_t(Py) * Width + size_t(Px)];
            To = std::max(To, V);
            if (V >= 128) {
              Word.Left = std::min(Word.Left, Px);
              Word.Top = std::min(Word.Top, Py);
              Word.Right = std::max(Word.Right, Px + 1);
              Word.Bottom = std::max(Word.Bottom, Py + 1);
            }
          }
        Pen += int(G->advance.x >> 6);
      }
      if (Word.Right > Word.Left) Printed.push_back(std::move(Word));
      X += Wide + Space;
      ++Next;
    }
  }

  // The sheet turned by 0.2 to 0.8 degrees either way about the page's centre; the boxes
  // turn with it.
  const double Degrees = (Random.Between(20, 80) / 100.0) * (Random.Chance(50) ? 1 : -1);
  const double A = Degrees * M_PI / 180, Cos = std::cos(A), Sin = std::sin(A);
  const double Cx = Width / 2.0, Cy = Height / 2.0;
  const int Stride = Width / 8;
  std::vector<uint8_t> Bits(size_t(Stride) * Height, 0);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) {
      const double Dx = X + 0.5 - Cx, Dy = Y + 0.5 - Cy;
      const int Sx = int(std::floor(Cx + Dx * Cos + Dy * Sin)), Sy = int(std::floor(Cy - Dx * Sin + Dy * Cos));
      if (Sx < 0 || Sy < 0 || Sx >= Width || Sy >= Height || Ink[size_t(Sy) * Width + size_t(Sx)] < 128) continue;
      Bits[size_t(Y) * Stride + size_t(X / 8)] |= uint8_t(0x80 >> (X % 8));
    }
  for (TPrintedWord& W : Printed) {
    double L = Width, T = Height, R = 0, B = 0;
    for (const double Px : {double(W.Left), double(W.Right)})
      for (const double Py : {double(W.Top), double(W.Bottom)}) {
        const double X = Cx + (Px - Cx) * Cos - (Py - Cy) * Sin, Y = Cy + (Px - Cx) * Sin + (Py - Cy) * Cos;
        L = std::min(L, X), R = std::max(R, X), T = std::min(T, Y), B = std::max(B, Y);
      }
    W.Left = int(std::lround(L)), W.Top = int(std::lround(T)), W.Right = int(std::lround(R)),
    W.Bottom = int(std::lround(B));
  }

  WritePageFile(FileName, Width, Height, 300.0, Bits);
  return Printed;
}
