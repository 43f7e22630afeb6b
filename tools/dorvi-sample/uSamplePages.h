// Page images of a sample dossier: A4 at 300 dpi, bilevel, CCITT G4, one strip; the
// page number is drawn large so that page order can be checked by eye in a PDF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct tiff TIFF;

// Writes Bits (rows of Width pixels packed MSB first, 1 black, one strip) as the only
// image of Tif, coded as CCITT G4, at Dpi; false when it cannot be written.
bool WriteG4Strip(TIFF* Tif, int Width, int Height, double Dpi, std::vector<uint8_t>& Bits);

// Writes Bits as the TIFF file FileName (as WriteG4Strip); raises std::runtime_error
// naming the file and the system's reason when any of it cannot be written.
void WritePageFile(const std::string& FileName, int Width, int Height, double Dpi, std::vector<uint8_t>& Bits);
// The same for a gray page (one byte a pixel, 0 black) stored as JPEG.
void WriteGrayJpegPageFile(const std::string& FileName, int Width, int Height, double Dpi,
                           std::vector<uint8_t>& Gray);

class TSamplePageWriter {
public:
  static constexpr int Width = 2480;
  static constexpr int Height = 3508;

  explicit TSamplePageWriter(uint64_t Seed);
  // Writes the page that shows Number to FileName. The text-like bars beside the number
  // depend only on Number and the seed, so equal numbers give byte-identical files.
  void Write(const std::string& FileName, int Number);

private:
  void FillRect(int x, int y, int w, int h);
  void DrawDigit(int Digit, int x, int y, int w, int h, int t);
  void ClearDirty();

  uint64_t FSeed;
  static constexpr int Stride = Width / 8;
  std::vector<uint8_t> FBits;  // 0 = white (min-is-white)
  struct TRect {
    int y, h;
  };
  std::vector<TRect> FDirty;  // row bands drawn on, cleared after each page
};

// A tiny page for dossiers whose size matters more than their pictures: 64 x 90 pixels
// at 8 dpi (still about A4), bilevel, CCITT G4, with the page number as a row of bit
// blocks so that no two pages of a dossier are the same.
void WriteTinySamplePage(const std::string& FileName, int Number);
