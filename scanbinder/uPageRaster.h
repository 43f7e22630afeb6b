#pragma once
// A page's pixels as text recognition reads them: bilevel rows packed eight pixels to a
// byte (first pixel in the high bit, 1 black), or gray rows of one byte per pixel (0
// black). Filled row by row while the page is read for the PDF, when recognition is on.
// A page with more pixels than recognition takes at once is kept at a reduced size, each
// raster pixel the mean gray of a square of the page's pixels, so that it is read too.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Pages with more pixels than this are read at a reduced size: one page's engine memory
// grows with its pixels, and this bound keeps a worker under about 500 MB (an A3 scan at
// 400 dpi, or an A4 one at 600 dpi, is read at full size).
inline constexpr uint64_t MaxRecognitionPixels = uint64_t(36) << 20;

struct TPageRaster {
  enum class TState {
    None,   // not decoded (recognition off)
    Ready,  // Data holds the page
  };
  TState State = TState::None;
  uint32_t Width = 0;
  uint32_t Height = 0;
  int Bits = 1;       // 1 or 8
  size_t Stride = 0;  // bytes per row
  double DpiX = 0, DpiY = 0;  // of the page; 0 when the image names no sane resolution
  std::vector<unsigned char> Data;
  // Each raster pixel stands for Reduce x Reduce pixels of the page (1: the page as it is),
  // which is PageWidth x PageHeight pixels.
  uint32_t Reduce = 1;
  uint32_t PageWidth = 0, PageHeight = 0;

  // Prepares Data for the rows of a page of W x H pixels of the given depth.
  void Start(uint32_t W, uint32_t H, int BitsPerPixel) {
    PageWidth = W;
    PageHeight = H;
    Reduce = 1;
    while (uint64_t((W + Reduce - 1) / Reduce) * ((H + Reduce - 1) / Reduce) > MaxRecognitionPixels) ++Reduce;
    Width = (W + Reduce - 1) / Reduce;
    Height = (H + Reduce - 1) / Reduce;
    Bits = Reduce > 1 ? 8 : BitsPerPixel;
    Stride = Bits == 1 ? (size_t(Width) + 7) / 8 : size_t(Width);
    Data.assign(Stride * Height, 0);
    Sums.assign(Reduce > 1 ? Width : 0, 0);
    State = TState::Ready;
  }

  // Row Y of the page, bilevel and packed; its 1 bits are black, or white with Invert.
  void PutBits(uint32_t Y, const unsigned char* Row, bool Invert) {
    if (Y >= PageHeight) return;
    if (Reduce == 1) {
      unsigned char* To = Data.data() + Stride * Y;
      for (size_t I = 0; I < Stride; ++I) To[I] = Invert ? uint8_t(~Row[I]) : Row[I];
      return;
    }
    for (uint32_t X = 0; X < PageWidth; ++X) {
      const bool Black = ((Row[X >> 3] >> (7 - (X & 7))) & 1) != Invert;
      Sums[X / Reduce] += Black ? 0 : 255;
    }
    EndRow(Y);
  }
  // Row Y of the page in gray, 0 black.
  void PutGray(uint32_t Y, const unsigned char* Row) {
    if (Y >= PageHeight) return;
    if (Reduce == 1) {
      std::memcpy(Data.data() + Stride * Y, Row, Width);
      return;
    }
    for (uint32_t X = 0; X < PageWidth; ++X) Sums[X / Reduce] += Row[X];
    EndRow(Y);
  }

private:
  std::vector<uint32_t> Sums;  // a reduced row being gathered

  // After the last page row of a square: the mean of each square becomes a raster pixel.
  void EndRow(uint32_t Y) {
    if (Y % Reduce != Reduce - 1 && Y != PageHeight - 1) return;
    const uint32_t Rows = Y % Reduce + 1;
    unsigned char* To = Data.data() + Stride * (Y / Reduce);
    for (uint32_t X = 0; X < Width; ++X) {
      const uint32_t Columns = std::min(Reduce, PageWidth - X * Reduce);
      To[X] = uint8_t(Sums[X] / (Columns * Rows));
      Sums[X] = 0;
    }
  }
};
