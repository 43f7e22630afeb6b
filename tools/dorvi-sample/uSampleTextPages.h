// Pages of printed prose for text recognition: sentences of real words set in a real font
// (DejaVu Serif, else Liberation Serif) at 11 points, A4 at 300 dpi, bilevel, CCITT G4,
// turned by a fraction of a degree as a scanner's feed turns a sheet. What each page shows
// is returned word by word, so that what recognition read can be measured.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A printed word and the box of its ink on the page, in pixels (origin top left, right
// and bottom exclusive).
struct TPrintedWord {
  std::string Text;
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class TTextPageWriter {
public:
  static constexpr int Width = 2480;
  static constexpr int Height = 3508;
  // Lines: text lines per page, at most a full page (0: a full page). Throws
  // std::runtime_error when no font can be loaded.
  TTextPageWriter(uint64_t Seed, int Lines);
  ~TTextPageWriter();
  TTextPageWriter(const TTextPageWriter&) = delete;
  TTextPageWriter& operator=(const TTextPageWriter&) = delete;

  // Writes the page of Number to FileName; its words in reading order. Equal numbers give
  // equal pages.
  std::vector<TPrintedWord> Write(const std::string& FileName, int Number);

  // The lines of a full page.
  static int FullPageLines();

private:
  struct TFont;
  std::unique_ptr<TFont> FFont;
  uint64_t FSeed;
  int FLines;
};

// The name of the file, in OUTDIR, that lists the printed words of every text page: a
// header line, then one line per word in reading order: page number, word, left, top,
// right, bottom, separated by tabs.
inline constexpr const char* TextPagesTruthFile = "text-pages.tsv";
