// Pages of printed prose for text recognition: sentences of real words set in a real font
// (DejaVu Serif, else Liberation Serif) at 11 points on A4, by default at 300 dpi,
// bilevel, CCITT G4, turned by a fraction of a degree as a scanner's feed turns a sheet.
// Pages may also be scanned sideways or upside down, skewed by a given angle, set in two
// or three columns, in French or German with their accented letters, at 200 to 400 dpi
// and stored as gray JPEG. What each page shows is returned word by word, so that what
// recognition read can be measured.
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
  int Line = 0;  // the printed line it stands on, counted on the page from 0 in reading order
};

// How the pages are printed and scanned. Each list is used page by page in turn (page N
// takes element (N - 1) modulo its size), so that one dossier can hold every case.
struct TTextPageStyle {
  std::vector<int> Turns{0};          // degrees clockwise the sheet was scanned turned: 0, 90, 180, 270
  std::vector<double> Skews;          // degrees the sheet was skewed (clockwise positive); empty: a
                                      // random fraction of a degree either way
  std::vector<int> Columns{1};        // 1 to 3
  std::vector<std::string> Languages{"eng"};  // eng, fra or deu
  std::vector<int> Dpis{300};         // 100 to 1200
  std::vector<std::string> Formats{"g4"};     // g4 (bilevel) or jpeg (gray)
};

class TTextPageWriter {
public:
  // Lines: text lines per column, at most a full page (0: a full page). Throws
  // std::runtime_error when no font can be loaded.
  TTextPageWriter(uint64_t Seed, int Lines, TTextPageStyle Style = {});
  ~TTextPageWriter();
  TTextPageWriter(const TTextPageWriter&) = delete;
  TTextPageWriter& operator=(const TTextPageWriter&) = delete;

  // Writes the page of Number to FileName; its words in reading order. Equal numbers give
  // equal pages.
  std::vector<TPrintedWord> Write(const std::string& FileName, int Number);

private:
  struct TFont;
  std::unique_ptr<TFont> FFont;
  uint64_t FSeed;
  int FLines;
  TTextPageStyle FStyle;
};

// The name of the file, in OUTDIR, that lists the printed words of every text page: a
// header line, then one line per word in reading order: page number, word, left, top,
// right, bottom, line, separated by tabs.
inline constexpr const char* TextPagesTruthFile = "text-pages.tsv";
