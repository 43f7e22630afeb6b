#pragma once
// What the units of the TIFF page reader share: libtiff's error state, the page's
// directory as read from its tags, the size limits, and the reader of a page's rows.

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "uPageImage.h"
#include "uPageRaster.h"
#include "uSpool.h"

namespace TiffPages {

// libtiff reports problems through global handlers; one file is read at a time.
inline bool TiffFailed = false;
inline int TiffWarnings = 0;

struct TTiffCloser {
  void operator()(TIFF* Tif) const { TIFFClose(Tif); }
};
using TTiffHandle = std::unique_ptr<TIFF, TTiffCloser>;

// A page whose decoded samples (or, through the RGBA reader, 8-bit RGB) would exceed
// this size is refused: 1 GiB holds an A1 colour scan at 600 dpi or an A0 bilevel scan
// at 1200 dpi, and a damaged or hostile header cannot make the run decode for hours.
inline constexpr uint64_t MaxDecodedBytes = uint64_t(1) << 30;
// Wider pages are refused too: 262 144 pixels are 5.5 metres at 1200 dpi, and buffers
// that libtiff and the row reader size by the width stay at a few megabytes.
inline constexpr uint32_t MaxWidth = uint32_t(1) << 18;
// Strips up to this size are decoded in one call (an A4 bilevel page at 600 dpi takes
// 4.4 MB); larger ones row by row, so that memory stays small.
inline constexpr uint64_t WholeStripBytes = uint64_t(8) << 20;

struct TDirectory {
  uint32_t Width = 0, Height = 0;
  uint16_t Compression = COMPRESSION_NONE, Photometric = PHOTOMETRIC_MINISWHITE;
  uint16_t BitsPerSample = 1, SamplesPerPixel = 1, Planar = PLANARCONFIG_CONTIG;
  uint16_t FillOrder = FILLORDER_MSB2LSB;
  uint32_t T4Options = 0;
  uint16_t Predictor = PREDICTOR_NONE;
  uint16_t ExtraSamples = 0;
  bool Tiled = false;
  uint32_t Strips = 0;
  uint32_t TileWidth = 0, TileLength = 0, RowsPerStrip = 0;
};

inline bool IsFax(const TDirectory& D) {
  return D.Compression == COMPRESSION_CCITTFAX4 || D.Compression == COMPRESSION_CCITTFAX3 ||
         D.Compression == COMPRESSION_CCITTRLE || D.Compression == COMPRESSION_CCITTRLEW;
}

// Bytes of a row of Width pixels of Samples samples of Bits bits, padded to a byte.
inline uint64_t RowBytes(uint64_t Width, uint32_t Bits, uint32_t Samples) {
  return (Width * Bits * Samples + 7) / 8;
}

inline bool IsBilevel(const TDirectory& D) {
  return D.BitsPerSample == 1 && D.SamplesPerPixel == 1 &&
         (D.Photometric == PHOTOMETRIC_MINISWHITE || D.Photometric == PHOTOMETRIC_MINISBLACK);
}

// Calls Use for every row of the page, top to bottom, in the sample layout PDF images
// use too (samples of a pixel together, packed, the first pixel in the high bits, 16-bit
// samples in host order), through one reused buffer that Use may change. Images in
// strips of interleaved samples are read row by row; tiled images and images stored in
// planes through a band of one row of tiles or strips. Bits and Samples describe the
// decoded layout. Use may return false to stop reading. False when the data cannot be
// decoded or Use stopped. OnlyChecking: the rows are read to see that they decode, and
// their samples are not used.
template <class TUse>
bool ReadRows(TIFF* Tif, const TDirectory& D, uint32_t Bits, uint32_t Samples, TUse&& Use,
              bool OnlyChecking = false) {
  auto Take = [&Use](unsigned char* Row) {
    if constexpr (std::is_void_v<std::invoke_result_t<TUse&, unsigned char*>>) {
      Use(Row);
      return true;
    } else {
      return bool(Use(Row));
    }
  };
  const uint64_t Stride = RowBytes(D.Width, Bits, Samples);
  if (Stride * D.Height > MaxDecodedBytes) return false;
  const bool Separate = D.Planar == PLANARCONFIG_SEPARATE && Samples > 1;
  if (!D.Tiled && !Separate) {
    const tmsize_t Scan = TIFFScanlineSize(Tif);
    if (Scan <= 0 || uint64_t(Scan) < Stride) return false;
    // Strips of moderate size are decoded whole: the decoder then runs its own loop over
    // the rows instead of being entered once per row, which for a sparse fax page costs
    // as much as the decoding. Fax data that ends (EOFB) before the strip's last row
    // leaves the rest of a whole strip's buffer as it was, with only a warning, while
    // row by row libtiff paints the missing rows white: fax strips are read whole only
    // to check their codes, where a warning refuses the data anyway.
    const uint64_t StripBytes = uint64_t(Scan) * D.RowsPerStrip;
    if (StripBytes <= WholeStripBytes && (!IsFax(D) || OnlyChecking)) {
      const std::unique_ptr<unsigned char[]> Strip(new unsigned char[size_t(StripBytes)]);
      for (uint32_t Top = 0; Top < D.Height; Top += D.RowsPerStrip) {
        const uint32_t Rows = std::min(D.RowsPerStrip, D.Height - Top);
        const tmsize_t Want = Scan * tmsize_t(Rows);
        if (TIFFReadEncodedStrip(Tif, TIFFComputeStrip(Tif, Top, 0), Strip.get(), Want) < Want || TiffFailed)
          return false;
        for (uint32_t R = 0; R < Rows; ++R)
          if (!Take(Strip.get() + uint64_t(R) * uint64_t(Scan))) return false;
      }
      return true;
    }
    const std::unique_ptr<unsigned char[]> Row(new unsigned char[size_t(Scan)]);
    for (uint32_t Y = 0; Y < D.Height; ++Y) {
      if (TIFFReadScanline(Tif, Row.get(), Y, 0) < 0 || TiffFailed || !Take(Row.get())) return false;
    }
    return true;
  }
  // Planes are interleaved sample by sample, which needs whole bytes; tiles are placed
  // at whole bytes, which their width (a multiple of 16 in valid files) gives.
  const uint32_t UnitSamples = Separate ? 1 : Samples;
  const uint32_t UnitWidth = D.Tiled ? D.TileWidth : D.Width;
  const uint32_t BandRows = D.Tiled ? D.TileLength : std::min(D.RowsPerStrip, D.Height);
  if ((Separate && Bits % 8 != 0) || UnitWidth == 0 || BandRows == 0 ||
      (uint64_t(UnitWidth) * Bits * UnitSamples) % 8 != 0)
    return false;
  const uint64_t UnitStride = RowBytes(UnitWidth, Bits, UnitSamples);
  const uint64_t UnitSize = UnitStride * BandRows, BandSize = Stride * BandRows;
  if (UnitSize > MaxDecodedBytes || BandSize > MaxDecodedBytes) return false;
  const std::unique_ptr<unsigned char[]> Unit(new unsigned char[size_t(UnitSize)]);
  const std::unique_ptr<unsigned char[]> Band(new unsigned char[size_t(BandSize)]);
  const uint32_t Planes = Separate ? Samples : 1, SampleBytes = Bits / 8;
  for (uint32_t Top = 0; Top < D.Height; Top += BandRows) {
    const uint32_t Rows = std::min(BandRows, D.Height - Top);
    for (uint32_t Plane = 0; Plane < Planes; ++Plane)
      for (uint32_t Left = 0; Left < D.Width; Left += UnitWidth) {
        tmsize_t Got;
        if (D.Tiled)
          Got = TIFFReadEncodedTile(Tif, TIFFComputeTile(Tif, Left, Top, 0, uint16_t(Plane)), Unit.get(),
                                    tmsize_t(UnitSize));
        else
          Got = TIFFReadEncodedStrip(Tif, TIFFComputeStrip(Tif, Top, uint16_t(Plane)), Unit.get(),
                                     tmsize_t(UnitStride * Rows));
        if (Got < tmsize_t(UnitStride * Rows) || TiffFailed) return false;
        const uint32_t Columns = std::min(UnitWidth, D.Width - Left);
        for (uint32_t R = 0; R < Rows; ++R) {
          const unsigned char* From = Unit.get() + R * UnitStride;
          unsigned char* To = Band.get() + R * Stride;
          if (!Separate) {
            std::memcpy(To + uint64_t(Left) * Bits * Samples / 8, From, RowBytes(Columns, Bits, Samples));
          } else {
            To += (uint64_t(Left) * Samples + Plane) * SampleBytes;
            for (uint32_t C = 0; C < Columns; ++C, To += Samples * SampleBytes, From += SampleBytes)
              std::memcpy(To, From, SampleBytes);
          }
        }
      }
    for (uint32_t R = 0; R < Rows; ++R)
      if (!Take(Band.get() + R * Stride)) return false;
  }
  return true;
}

// Decodes the whole page once and throws the samples away, so that data copied as it is
// is known to be decodable (as a PDF reader will decode it) without being kept.
inline bool Decodable(TIFF* Tif, const TDirectory& D, uint32_t Bits, uint32_t Samples) {
  return ReadRows(Tif, D, Bits, Samples, [](unsigned char*) {}, true);
}

}  // namespace TiffPages
