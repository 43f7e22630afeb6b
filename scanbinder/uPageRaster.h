#pragma once
// A page's pixels as text recognition reads them: bilevel rows packed eight pixels to a
// byte (first pixel in the high bit, 1 black), or gray rows of one byte per pixel (0
// black). Filled while the page is read for the PDF, when recognition is on.

#include <cstddef>
#include <cstdint>
#include <vector>

struct TPageRaster {
  enum class TState {
    None,      // not decoded (recognition off)
    Ready,     // Data holds the page
    TooLarge,  // more pixels than recognition takes: left without text
  };
  TState State = TState::None;
  uint32_t Width = 0;
  uint32_t Height = 0;
  int Bits = 1;       // 1 or 8
  size_t Stride = 0;  // bytes per row
  double DpiX = 0, DpiY = 0;  // 0 when the image names no sane resolution
  std::vector<unsigned char> Data;

  // Prepares Data for rows of the given layout.
  void Start(uint32_t W, uint32_t H, int BitsPerPixel) {
    Width = W;
    Height = H;
    Bits = BitsPerPixel;
    Stride = Bits == 1 ? (size_t(W) + 7) / 8 : size_t(W);
    Data.assign(Stride * H, 0);
    State = TState::Ready;
  }
  unsigned char* Row(uint32_t Y) { return Data.data() + Stride * Y; }
};

// Pages with more pixels than this are not recognised: one page's engine memory grows
// with its pixels, and this bound keeps a worker under about 500 MB (an A3 scan at 400
// dpi, or an A4 one at 600 dpi, still passes).
inline constexpr uint64_t MaxRecognitionPixels = uint64_t(36) << 20;
