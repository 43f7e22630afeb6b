/*
 * Sets random sentences in a real font with FreeType, skews and turns the sheet, and stores it as
 * a bilevel or gray TIFF page. Write first draws a level page into a coverage buffer and notes the
 * ink box of each word. It then applies the scan's geometry twice: as a forward map for the boxes
 * and as its inverse for the pixels, so the two must be changed together. The random draws start
 * from the seed and the page number; adding or reordering a draw changes the pages a given seed
 * produces.
 */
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

// Tried from top to bottom by the constructor, which keeps the first that opens. Another font has
// other glyph widths, so the line breaks and word boxes depend on which of these is installed.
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
// The same kind of report in French and in German, with their accented letters.
const char* const FrenchWords[] = {
    "l'étude", "a", "été", "réalisée", "selon", "la", "ligne", "directrice", "et", "conformément", "aux",
    "bonnes", "pratiques", "de", "laboratoire", "les", "animaux", "ont", "reçu", "par", "voie", "orale",
    "pendant", "quatre-vingt-dix", "jours", "groupes", "dix", "mâles", "femelles", "substance", "d'essai",
    "à", "doses", "poids", "corporel", "consommation", "nourriture", "signes", "cliniques", "enregistrés",
    "quotidiennement", "aucune", "mortalité", "n'est", "survenue", "traitement", "période", "foie", "reins",
    "augmenté", "élevée", "histopathologie", "révélé", "changements", "minimes", "considérés", "comme",
    "adaptatifs", "effets", "observés", "plus", "faible", "dose", "fondée", "sur", "résultats", "ce",
    "rapport", "décrit", "analyse", "échantillons", "prélevés", "avant", "après", "l'administration",
    "concentrations", "plasmatiques", "mesurées", "méthode", "validée", "évaluation", "statistique",
    "différences", "significatives", "entre", "témoins", "traités", "paramètres", "hématologiques",
    "restés", "dans", "intervalle", "référence", "données", "historiques", "stabilité", "homogénéité",
    "préparations", "hebdomadaires", "conservées", "température", "ambiante", "protégées", "lumière",
    "protocole", "approuvé", "écarts", "n'ont", "pas", "affecté", "intégrité", "conclusions", "où", "très",
    "essais", "résidus", "récolte", "intervalle", "préalable", "être", "matière", "active", "pureté",
};
const char* const GermanWords[] = {
    "die", "Studie", "wurde", "gemäß", "der", "Richtlinie", "und", "nach", "Guter", "Laborpraxis",
    "durchgeführt", "Tiere", "erhielten", "über", "neunzig", "Tage", "Gruppen", "von", "zehn", "männlichen",
    "weiblichen", "Ratten", "Prüfsubstanz", "in", "Dosierungen", "Körpergewicht", "Futterverbrauch",
    "klinische", "Anzeichen", "täglich", "aufgezeichnet", "keine", "Todesfälle", "während", "Behandlung",
    "Zeitraum", "Leber", "Nieren", "Gewichte", "erhöht", "höchsten", "Gruppe", "Histopathologie", "zeigte",
    "geringfügige", "Veränderungen", "adaptive", "Wirkungen", "beobachtet", "niedrigste", "Befunde",
    "dieser", "Bericht", "beschreibt", "Ergebnisse", "Analyse", "Proben", "gesammelt", "vor", "Verabreichung",
    "Plasmakonzentrationen", "gemessen", "validierten", "Methode", "statistische", "Auswertung",
    "signifikante", "Unterschiede", "zwischen", "Kontrolle", "behandelten", "Blutwerte", "blieben",
    "innerhalb", "Normbereichs", "Referenzwerte", "historische", "Daten", "bestätigt", "Stabilität",
    "Homogenität", "Zubereitungen", "wöchentlich", "hergestellt", "gelagert", "Raumtemperatur", "geschützt",
    "Licht", "Auftraggeber", "genehmigt", "Prüfplan", "Änderungen", "Abweichungen", "beeinträchtigten",
    "nicht", "Schlussfolgerungen", "gestützt", "Wasser", "Böden", "Rückstände", "Feldversuche", "Ernte",
    "Anwendungsmenge", "Wirkstoff", "Reinheit", "Charge", "Bestimmungsgrenze", "Mittelwert", "für", "müssen",
};

// One inch of margin, 11 points of type, 1.5 lines, a third of an inch between columns, at
// Dpi: the page's measures in pixels.
struct TMeasures {
  int Width, Height, Margin, PixelSize, LineAdvance, Gutter;
  explicit TMeasures(int Dpi)
      : Width(int(std::lround(8.2677 * Dpi))), Height(int(std::lround(11.6929 * Dpi))), Margin(Dpi),
        PixelSize(int(std::lround(11.0 * Dpi / 72))), LineAdvance(int(std::lround(17.28 * Dpi / 72))),
        Gutter(Dpi / 3) {}
  // The lines that fit between the top and bottom margins, rounded down: at 300 dpi (3508 - 600) /
  // 72 gives 40.
  int FullPageLines() const { return (Height - 2 * Margin) / LineAdvance; }
};

// The code points of a UTF-8 word.
std::vector<FT_ULong> CodePoints(const std::string& Word) {
  std::vector<FT_ULong> Out;
  for (size_t I = 0; I < Word.size();) {
    const auto C = static_cast<unsigned char>(Word[I]);
    // The lead byte tells how many continuation bytes follow, and its payload mask shrinks with
    // them. For é, the bytes C3 A9, More is 1 and the mask 0x1F, so U starts as 3 and becomes (3
    // << 6) | 0x29 = 0xE9.
    const int More = C >= 0xF0 ? 3 : C >= 0xE0 ? 2 : C >= 0xC0 ? 1 : 0;
    FT_ULong U = More == 0 ? C : C & (0x3F >> More);
    // The bound on the word's size keeps a sequence cut short at the end from reading past it.
    for (int K = 1; K <= More && I + size_t(K) < Word.size(); ++K) U = (U << 6) | (Word[I + size_t(K)] & 0x3F);
    Out.push_back(U);
    I += size_t(More) + 1;
  }
  return Out;
}

// Element (Number - 1) modulo the list's size.
template <class T>
const T& InTurn(const std::vector<T>& List, int Number) {
  // List must not be empty, as its size is the divisor. Adding the size before the second modulo
  // keeps the index from going negative for numbers below 1: with three elements, Number 1 gives
  // index 0, 4 gives 0 again, and 0 gives 2.
  return List[size_t((Number - 1) % int(List.size()) + int(List.size())) % List.size()];
}

// The page's sentences as words: 6 to 18 words each, the first capitalised, a full stop
// after the last, now and then a comma.
std::vector<std::string> Sentence(TSampleRandom& Random, const std::string& Language) {
  // List and Count must choose by the same test, or Below could return an index past the end of
  // the shorter list. Any language other than fra and deu falls back to the English words.
  const char* const* List = Language == "fra" ? FrenchWords : Language == "deu" ? GermanWords : Words;
  const int Count = Language == "fra"   ? int(std::size(FrenchWords))
                    : Language == "deu" ? int(std::size(GermanWords))
                                        : int(std::size(Words));
  std::vector<std::string> Out;
  const int N = Random.Between(6, 18);
  for (int I = 0; I < N; ++I) {
    std::string W = List[Random.Below(Count)];
    // Capitalises plain ASCII letters only. A word such as "élevée" begins with a byte outside a
    // to z and stays as it is, because changing one byte of a UTF-8 sequence would break the
    // letter.
    if (I == 0 && W[0] >= 'a' && W[0] <= 'z') W[0] = char(W[0] - 'a' + 'A');
    // The last word takes the full stop and so never a comma as well; the first two words take no
    // comma either.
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
    // The face goes first: FT_Done_FreeType also destroys the faces that still belong to the
    // library, so releasing the face afterwards would touch freed memory.
    if (Face) FT_Done_Face(Face);
    if (Library) FT_Done_FreeType(Library);
  }
};

TTextPageWriter::TTextPageWriter(uint64_t Seed, int Lines, TTextPageStyle Style)
    : FFont(std::make_unique<TFont>()), FSeed(Seed), FLines(Lines), FStyle(std::move(Style)) {
  // FFont is already built when this or the font check below throws, so TFont's destructor
  // releases whatever was opened by then.
  if (FT_Init_FreeType(&FFont->Library) != 0) throw std::runtime_error("cannot start FreeType");
  for (const char* File : FontFiles)
    if (FT_New_Face(FFont->Library, File, 0, &FFont->Face) == 0) break;
  if (!FFont->Face)
    throw std::runtime_error("no font for text pages (install fonts-dejavu-core or fonts-liberation)");
}

// Defined here because the unique_ptr must see the complete TFont to delete it, and the header
// only declares that type.
TTextPageWriter::~TTextPageWriter() = default;

// Works in three passes: it sets the text on the level page, moves the word boxes to where the
// skewed and turned scan shows them, and samples the scan pixel by pixel from the level page. The
// words are returned only after the file is written, since a failed write throws.
std::vector<TPrintedWord> TTextPageWriter::Write(const std::string& FileName, int Number) {
  FT_Face Face = FFont->Face;
  const TMeasures M(InTurn(FStyle.Dpis, Number));
  const int Width = M.Width, Height = M.Height;
  const int Columns = InTurn(FStyle.Columns, Number);
  const std::string& Language = InTurn(FStyle.Languages, Number);
  const int Lines = FLines <= 0 ? M.FullPageLines() : std::min(FLines, M.FullPageLines());
  // What the margins and gutters leave, shared evenly. Two columns at 300 dpi get (2480 - 600 -
  // 100) / 2 = 890 pixels each.
  const int ColumnWidth = (Width - 2 * M.Margin - (Columns - 1) * M.Gutter) / Columns;
  FT_Set_Pixel_Sizes(Face, 0, FT_UInt(M.PixelSize));
  TSampleRandom Random(FSeed * 0xD1B54A32D192ED03ull + static_cast<uint64_t>(Number));
  // Coverage of the level page, 0 to 255.
  std::vector<uint8_t> Ink(size_t(Width) * Height, 0);
  // FreeType gives advances in 64ths of a pixel, hence the shift. A glyph that cannot be loaded
  // counts as 0 wide, which matches the drawing loop, where it is skipped without moving the pen.
  auto Advance = [&](FT_ULong C) {
    if (FT_Load_Char(Face, C, FT_LOAD_DEFAULT) != 0) return 0;
    return int(Face->glyph->advance.x >> 6);
  };
  auto WordWidth = [&](const std::string& W) {
    int X = 0;
    for (const FT_ULong C : CodePoints(W)) X += Advance(C);
    return X;
  };
  const int Space = Advance(' ');
  std::vector<TPrintedWord> Printed;
  // Pending and Next live across lines and columns, so a sentence broken at the end of a line goes
  // on in the next line or at the top of the next column.
  std::vector<std::string> Pending;
  size_t Next = 0;
  // Column after column, each filled line by line.
  for (int Column = 0; Column < Columns; ++Column) {
    const int Left = M.Margin + Column * (ColumnWidth + M.Gutter), Right = Left + ColumnWidth;
    for (int Line = 0; Line < Lines; ++Line) {
      const int Baseline = M.Margin + M.PixelSize + Line * M.LineAdvance;
      int X = Left;
      for (;;) {
        if (Next == Pending.size()) {
          Pending = Sentence(Random, Language);
          Next = 0;
        }
        const std::string& W = Pending[Next];
        const int Wide = WordWidth(W);
        // The word is left in Pending and opens the next line. The test X > Left lets a word wider
        // than the column stand alone on a line; without it that word would never be placed and
        // the remaining lines would stay empty.
        if (X > Left && X + Wide > Right) break;
        TPrintedWord Word{W, Width, Height, 0, 0, Column * Lines + Line};
        int Pen = X;
        for (const FT_ULong C : CodePoints(W)) {
          if (FT_Load_Char(Face, C, FT_LOAD_RENDER) != 0) continue;
          const FT_GlyphSlot G = Face->glyph;
          const FT_Bitmap& B = G->bitmap;
          for (unsigned R = 0; R < B.rows; ++R)
            for (unsigned Col = 0; Col < B.width; ++Col) {
              // Bitmap rows lie pitch bytes apart, which can be more than the glyph's width.
              const uint8_t V = B.buffer[R * unsigned(B.pitch) + Col];
              const int Px = Pen + G->bitmap_left + int(Col), Py = Baseline - G->bitmap_top + int(R);
              if (!V || Px < 0 || Py < 0 || Px >= Width || Py >= Height) continue;
              uint8_t& To = Ink[size_t(Py) * Width + size_t(Px)];
              // The larger coverage wins, so the faint edge of one glyph cannot lighten a
              // neighbour it overlaps.
              To = std::max(To, V);
              // The same threshold decides below which pixels of a bilevel page turn black, so the
              // box leaves out faint edges that would not be printed there.
              if (V >= 128) {
                Word.Left = std::min(Word.Left, Px);
                Word.Top = std::min(Word.Top, Py);
                Word.Right = std::max(Word.Right, Px + 1);
                Word.Bottom = std::max(Word.Bottom, Py + 1);
              }
            }
          Pen += int(G->advance.x >> 6);
        }
        // A word that left no pixel dark enough still has its inverted box and is not reported,
        // though it takes up its space on the line.
        if (Word.Right > Word.Left) Printed.push_back(std::move(Word));
        X += Wide + Space;
        ++Next;
      }
    }
  }

  // The sheet skewed about the page's centre (by default 0.2 to 0.8 degrees either way),
  // then scanned turned by quarter turns clockwise; the boxes turn with it.
  const double RandomDegrees = (Random.Between(20, 80) / 100.0) * (Random.Chance(50) ? 1 : -1);
  const double Degrees = FStyle.Skews.empty() ? RandomDegrees : InTurn(FStyle.Skews, Number);
  const int Quarters = (InTurn(FStyle.Turns, Number) / 90) % 4;
  const double A = Degrees * M_PI / 180, Cos = std::cos(A), Sin = std::sin(A);
  const double Cx = Width / 2.0, Cy = Height / 2.0;
  // A sheet turned by one or three quarters lies sideways, so its width and height change places.
  const int OutW = Quarters % 2 ? Height : Width, OutH = Quarters % 2 ? Width : Height;
  // Where a point of the level page lands on the scan.
  auto Forward = [&](double Px, double Py, double& X, double& Y) {
    // With y growing downwards a positive angle turns clockwise: a point to the right of the
    // centre moves down. The quarter turn follows the skew, so InkAt has to undo the two in the
    // opposite order.
    const double Sx = Cx + (Px - Cx) * Cos - (Py - Cy) * Sin, Sy = Cy + (Px - Cx) * Sin + (Py - Cy) * Cos;
    switch (Quarters) {
      case 1: X = Height - Sy, Y = Sx; break;
      case 2: X = Width - Sx, Y = Height - Sy; break;
      case 3: X = Sy, Y = Width - Sx; break;
      default: X = Sx, Y = Sy; break;
    }
  };
  // The coverage under a pixel of the scan, from the level page.
  auto InkAt = [&](int X, int Y) -> uint8_t {
    // Going from the scan back to the level page gives each output pixel a value; pushing ink
    // forward would leave holes. The half takes the pixel's centre.
    double Ox = X + 0.5, Oy = Y + 0.5, Sx, Sy;
    switch (Quarters) {
      case 1: Sx = Oy, Sy = Height - Ox; break;
      case 2: Sx = Width - Ox, Sy = Height - Oy; break;
      case 3: Sx = Width - Oy, Sy = Ox; break;
      default: Sx = Ox, Sy = Oy; break;
    }
    const double Dx = Sx - Cx, Dy = Sy - Cy;
    // Floor rather than a plain cast: -0.3 becomes -1 and is rejected as off the page, while a
    // cast would give 0 and repeat the edge pixel.
    const int Lx = int(std::floor(Cx + Dx * Cos + Dy * Sin)), Ly = int(std::floor(Cy - Dx * Sin + Dy * Cos));
    if (Lx < 0 || Ly < 0 || Lx >= Width || Ly >= Height) return 0;
    return Ink[size_t(Ly) * Width + size_t(Lx)];
  };
  for (TPrintedWord& W : Printed) {
    // All four corners are mapped, because after a skew or a turn any of them may be the
    // outermost. The upright box around them can be a little larger than the ink itself.
    double L = OutW, T = OutH, R = 0, B = 0;
    for (const double Px : {double(W.Left), double(W.Right)})
      for (const double Py : {double(W.Top), double(W.Bottom)}) {
        double X, Y;
        Forward(Px, Py, X, Y);
        L = std::min(L, X), R = std::max(R, X), T = std::min(T, Y), B = std::max(B, Y);
      }
    W.Left = int(std::lround(L)), W.Top = int(std::lround(T)), W.Right = int(std::lround(R)),
    W.Bottom = int(std::lround(B));
  }

  const double Dpi = InTurn(FStyle.Dpis, Number);
  if (InTurn(FStyle.Formats, Number) == "jpeg") {
    // Gray paper with a little grain under gray ink, as a scanner sees a printed sheet.
    std::vector<uint8_t> Gray(size_t(OutW) * OutH);
    // The grain has a generator of its own, so it takes no draws from the one that chose the words
    // and the skew.
    TSampleRandom Grain(FSeed ^ (0x9E3779B97F4A7C15ull * static_cast<uint64_t>(Number)));
    for (int Y = 0; Y < OutH; ++Y)
      for (int X = 0; X < OutW; ++X) {
        const int Paper = 236 + Grain.Below(16), Ink = InkAt(X, Y);
        // Blends from the paper's shade at no ink to 30 at full ink. For paper of 240, coverage 0
        // gives 240, 128 gives 240 - 210 * 128 / 255 = 135 and 255 gives 30.
        Gray[size_t(Y) * OutW + size_t(X)] = uint8_t(Paper - (Paper - 30) * Ink / 255);
      }
    WriteGrayJpegPageFile(FileName, OutW, OutH, Dpi, Gray);
    return Printed;
  }
  // Rows are padded to whole bytes: a sideways page 3508 pixels wide takes 439 bytes a row. Within
  // a byte the leftmost pixel is the highest bit, so pixel 10 is bit 0x20 of byte 1.
  const int Stride = (OutW + 7) / 8;
  std::vector<uint8_t> Bits(size_t(Stride) * OutH, 0);
  for (int Y = 0; Y < OutH; ++Y)
    for (int X = 0; X < OutW; ++X)
      if (InkAt(X, Y) >= 128) Bits[size_t(Y) * Stride + size_t(X / 8)] |= uint8_t(0x80 >> (X % 8));
  WritePageFile(FileName, OutW, OutH, Dpi, Bits);
  return Printed;
}
