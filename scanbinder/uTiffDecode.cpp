#include "uTiffDecode.h"

#include <zlib.h>

#include <bit>
#include <vector>

namespace TiffPages {

namespace {

// Compresses the rows of one page with Flate straight into the scratch file.
class TFlateWriter {
public:
  explicit TFlateWriter(TSpool& Spool) : Spool(Spool), Start(Spool.Size()) {
    if (deflateInit(&Stream, Z_BEST_SPEED) != Z_OK) throw std::bad_alloc();
  }
  ~TFlateWriter() { deflateEnd(&Stream); }
  TFlateWriter(const TFlateWriter&) = delete;
  TFlateWriter& operator=(const TFlateWriter&) = delete;

  void Add(const unsigned char* Data, size_t Size) { Run(Data, Size, Z_NO_FLUSH); }

  // Ends the stream; where it lies in the scratch file goes into the page.
  void Finish(TPageImage& Page) {
    Run(nullptr, 0, Z_FINISH);
    Page.Spooled = true;
    Page.Offset = Start;
    Page.Length = Spool.Size() - Start;
  }

private:
  void Run(const unsigned char* Data, size_t Size, int Flush) {
    Stream.next_in = const_cast<unsigned char*>(Data);
    Stream.avail_in = uInt(Size);
    int Result;
    do {
      Stream.next_out = Out;
      Stream.avail_out = sizeof Out;
      Result = deflate(&Stream, Flush);
      if (Result == Z_STREAM_ERROR) throw std::bad_alloc();
      Spool.Write(Out, sizeof Out - Stream.avail_out);
    } while (Stream.avail_out == 0 || (Flush == Z_FINISH && Result != Z_STREAM_END));
  }

  TSpool& Spool;
  const uint64_t Start;
  z_stream Stream{};
  unsigned char Out[1 << 16];
};

}  // namespace

// Gray, bilevel, palette and RGB images of 1 to 16 bits, in strips or tiles, samples
// interleaved or in planes: decoded by libtiff in their own sample layout (the layout
// PDF images use too), without loss.
bool CanDecodeSamples(const TDirectory& D) {
  const uint16_t B = D.BitsPerSample;
  const bool Depth = B == 1 || B == 2 || B == 4 || B == 8 || B == 16;
  if (!Depth || D.ExtraSamples != 0 || D.Compression == COMPRESSION_OJPEG) return false;
  switch (D.Photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_PALETTE:
      return D.SamplesPerPixel == 1;
    case PHOTOMETRIC_RGB:
      return D.SamplesPerPixel == 3 && D.Compression != COMPRESSION_JPEG &&
             (D.Planar == PLANARCONFIG_CONTIG || B >= 8);
    default:
      return false;
  }
}

// The colour map as 16-bit values; some writers store 8-bit values in it, which are
// widened. A palette of up to 8 bits gives an indexed image (RGB triples of 8 bits in
// Palette8); one of 16 bits, which PDF cannot index, gives 16-bit RGB.
static bool ReadColorMap(TIFF* Tif, const TDirectory& D, std::vector<uint16_t>& Map) {
  uint16_t *R = nullptr, *G = nullptr, *B = nullptr;
  if (!TIFFGetField(Tif, TIFFTAG_COLORMAP, &R, &G, &B) || !R || !G || !B) return false;
  const size_t N = size_t(1) << D.BitsPerSample;
  bool EightBit = true;
  for (size_t I = 0; I < N; ++I)
    if (R[I] > 255 || G[I] > 255 || B[I] > 255) EightBit = false;
  Map.resize(3 * N);
  for (size_t I = 0; I < N; ++I) {
    Map[3 * I] = EightBit ? uint16_t(R[I] * 257) : R[I];
    Map[3 * I + 1] = EightBit ? uint16_t(G[I] * 257) : G[I];
    Map[3 * I + 2] = EightBit ? uint16_t(B[I] * 257) : B[I];
  }
  return true;
}

bool DecodeSamples(TIFF* Tif, const TDirectory& D, TPageImage& Page, TSpool& Spool, TPageRaster* Raster) {
  std::vector<uint16_t> Map;
  if (D.Photometric == PHOTOMETRIC_PALETTE && !ReadColorMap(Tif, D, Map)) return false;
  const bool Wide = D.Photometric == PHOTOMETRIC_PALETTE && D.BitsPerSample == 16;
  Page.Filter = TImageFilter::Flate;
  Page.Components = Wide ? 3 : D.SamplesPerPixel;
  Page.BitsPerComponent = D.BitsPerSample;
  if (D.Photometric == PHOTOMETRIC_PALETTE && !Wide) {
    Page.Palette.resize(Map.size());
    for (size_t I = 0; I < Map.size(); ++I) Page.Palette[I] = char(Map[I] >> 8);
  }
  const size_t Stride = size_t(RowBytes(D.Width, D.BitsPerSample, D.SamplesPerPixel));
  std::vector<unsigned char> Rgb(Wide ? size_t(D.Width) * 6 : 0);
  // Bilevel and 8-bit gray rows are what recognition reads too; other layouts are decoded
  // for it apart (DecodeGrayRaster).
  const bool Gray = D.Photometric == PHOTOMETRIC_MINISWHITE || D.Photometric == PHOTOMETRIC_MINISBLACK;
  const int RasterBits = Gray && (D.BitsPerSample == 1 || D.BitsPerSample == 8) ? D.BitsPerSample : 0;
  if (Raster && RasterBits) Raster->Start(D.Width, D.Height, RasterBits);
  uint32_t Y = 0;
  TFlateWriter Flate(Spool);
  auto Use = [&](unsigned char* Row) {
    if (Wide) {
      // PDF samples are big-endian.
      const uint16_t* Index = reinterpret_cast<const uint16_t*>(Row);
      for (uint32_t X = 0; X < D.Width; ++X)
        for (int C = 0; C < 3; ++C) {
          const uint16_t V = Map[3 * size_t(Index[X]) + C];
          Rgb[6 * X + 2 * C] = uint8_t(V >> 8);
          Rgb[6 * X + 2 * C + 1] = uint8_t(V);
        }
      Flate.Add(Rgb.data(), Rgb.size());
      return;
    }
    if (D.Photometric == PHOTOMETRIC_MINISWHITE)
      for (size_t I = 0; I < Stride; ++I) Row[I] = uint8_t(~Row[I]);  // white is 0: make gray values
    if (Raster && RasterBits) {
      // Gray values now: 0 is black, which bilevel rows of the raster turn round.
      if (RasterBits == 1)
        Raster->PutBits(Y++, Row, true);
      else
        Raster->PutGray(Y++, Row);
    }
    // libtiff gives 16-bit samples in host order; PDF wants them big-endian.
    if (D.BitsPerSample == 16 && std::endian::native == std::endian::little)
      for (size_t I = 0; I + 1 < Stride; I += 2) std::swap(Row[I], Row[I + 1]);
    Flate.Add(Row, Stride);
  };
  if (!ReadRows(Tif, D, D.BitsPerSample, D.SamplesPerPixel, Use)) {
    if (Raster) Raster->State = TPageRaster::TState::None;
    return false;
  }
  Flate.Finish(Page);
  return true;
}

// Reads the page through libtiff's RGBA reader a band of rows at a time, aligned to the
// strips or tiles where they are small, so that memory stays near one band; calls
// UseRow(pixels, y) for every row, top to bottom. False when the page does not decode.
template <class TUseRow>
static bool ReadRgbaRows(TIFF* Tif, const TDirectory& D, TUseRow&& UseRow) {
  char Message[1024];
  TIFFRGBAImage Image;
  if (!TIFFRGBAImageOK(Tif, Message) || !TIFFRGBAImageBegin(&Image, Tif, 0, Message)) return false;
  struct TEnd {
    TIFFRGBAImage& Image;
    ~TEnd() { TIFFRGBAImageEnd(&Image); }
  } End{Image};
  Image.req_orientation = ORIENTATION_TOPLEFT;
  constexpr uint64_t BandBytes = 16 << 20;
  const uint64_t RowRgba = uint64_t(D.Width) * 4;
  uint32_t Unit = D.Tiled ? D.TileLength : D.RowsPerStrip;
  if (Unit == 0 || Unit > D.Height) Unit = D.Height;
  uint32_t Band = std::max<uint32_t>(1, uint32_t(std::min<uint64_t>(D.Height, BandBytes / RowRgba)));
  if (Band >= Unit) Band = Band / Unit * Unit;                     // whole strips or tiles
  else if (Unit * RowRgba <= 4 * BandBytes) Band = Unit;           // one strip or tile
  // Another orientation flips or turns the whole image: read it in one band.
  if (Image.orientation != ORIENTATION_TOPLEFT) Band = D.Height;
  std::vector<uint32_t> Raster(size_t(D.Width) * Band);
  for (uint32_t Top = 0; Top < D.Height; Top += Band) {
    const uint32_t Rows = std::min(Band, D.Height - Top);
    Image.row_offset = int(Top);
    Image.col_offset = 0;
    if (!TIFFRGBAImageGet(&Image, Raster.data(), D.Width, Rows) || TiffFailed) return false;
    for (uint32_t R = 0; R < Rows; ++R) UseRow(Raster.data() + size_t(R) * D.Width, Top + R);
  }
  return true;
}

// Everything else (CMYK, YCbCr without JPEG, CIE L*a*b*, LogLuv, alpha, old JPEG, colour
// JPEG in several strips or tiles): libtiff's RGBA reader, written as 8-bit RGB.
bool DecodeRgba(TIFF* Tif, const TDirectory& D, TPageImage& Page, TSpool& Spool) {
  if (uint64_t(D.Width) * D.Height * 3 > MaxDecodedBytes) return false;
  std::vector<unsigned char> Rgb(size_t(D.Width) * 3);
  TFlateWriter Flate(Spool);
  const bool Read = ReadRgbaRows(Tif, D, [&](const uint32_t* From, uint32_t) {
    for (uint32_t X = 0; X < D.Width; ++X) {
      Rgb[3 * X] = uint8_t(TIFFGetR(From[X]));
      Rgb[3 * X + 1] = uint8_t(TIFFGetG(From[X]));
      Rgb[3 * X + 2] = uint8_t(TIFFGetB(From[X]));
    }
    Flate.Add(Rgb.data(), Rgb.size());
  });
  if (!Read) return false;
  Flate.Finish(Page);
  Page.Filter = TImageFilter::Flate;
  Page.Components = 3;
  Page.BitsPerComponent = 8;
  return true;
}

// A page whose layout gives no rows to keep (colour, palette, JPEG, 16-bit) is decoded
// once more for recognition, as 8-bit gray through libtiff's RGBA reader. False when it
// does not decode.
bool DecodeGrayRaster(TIFF* Tif, const TDirectory& D, TPageRaster& Raster) {
  TIFFSetDirectory(Tif, TIFFCurrentDirectory(Tif));  // from the top again
  Raster.Start(D.Width, D.Height, 8);
  std::vector<unsigned char> Gray(D.Width);
  const bool Read = ReadRgbaRows(Tif, D, [&](const uint32_t* From, uint32_t Y) {
    for (uint32_t X = 0; X < D.Width; ++X)
      Gray[X] = uint8_t((299 * TIFFGetR(From[X]) + 587 * TIFFGetG(From[X]) + 114 * TIFFGetB(From[X])) / 1000);
    Raster.PutGray(Y, Gray.data());
  });
  if (!Read) Raster.State = TPageRaster::TState::None;
  return Read;
}

}  // namespace TiffPages
