#include "uTiffPages.h"

#include <tiffio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// libtiff reports problems through global handlers; one file is read at a time.
bool TiffFailed = false;

void OnTiffError(const char*, const char*, va_list) { TiffFailed = true; }

struct TTiffCloser {
  void operator()(TIFF* Tif) const { TIFFClose(Tif); }
};
using TTiffHandle = std::unique_ptr<TIFF, TTiffCloser>;

// Decoded images beyond this size are refused rather than allocated.
constexpr uint64_t MaxDecodedBytes = uint64_t(1) << 30;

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
};

// Points per pixel from a resolution and its unit; 72 dpi when there is none.
double PointsPerPixel(TIFF* Tif, ttag_t Tag) {
  float Res = 0;
  uint16_t Unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(Tif, TIFFTAG_RESOLUTIONUNIT, &Unit);
  if (!TIFFGetField(Tif, Tag, &Res) || !(Res > 0) || Unit == RESUNIT_NONE) return 1.0;
  double Dpi = Unit == RESUNIT_CENTIMETER ? double(Res) * 2.54 : double(Res);
  return 72.0 / Dpi;
}

// Where the one strip's data lies in the file; false when it does not lie wholly
// inside the file (a truncated file) or is empty.
bool LocateStrip(TIFF* Tif, const std::string& FileName, TPageImage& Page) {
  uint64_t* Offsets = nullptr;
  uint64_t* Counts = nullptr;
  if (!TIFFGetField(Tif, TIFFTAG_STRIPOFFSETS, &Offsets) || !Offsets ||
      !TIFFGetField(Tif, TIFFTAG_STRIPBYTECOUNTS, &Counts) || !Counts || Counts[0] == 0)
    return false;
  struct stat Info;
  if (fstat(TIFFFileno(Tif), &Info) != 0 || Offsets[0] > uint64_t(Info.st_size) ||
      Counts[0] > uint64_t(Info.st_size) - Offsets[0])
    return false;
  Page.Source = FileName;
  Page.Offset = Offsets[0];
  Page.Length = Counts[0];
  return true;
}

bool IsBilevel(const TDirectory& D) {
  return D.BitsPerSample == 1 && D.SamplesPerPixel == 1 &&
         (D.Photometric == PHOTOMETRIC_MINISWHITE || D.Photometric == PHOTOMETRIC_MINISBLACK);
}

// Fax data of one strip copied as it is. Several strips cannot simply be joined: each
// strip restarts the two-dimensional coding against a white line, so such images are
// decoded instead; so is two-dimensional G3 with fill bits, whose byte alignment before
// the tag bit has no PDF parameter.
bool CanCopyFax(const TDirectory& D) {
  if (!IsBilevel(D) || D.Tiled || D.Strips != 1) return false;
  switch (D.Compression) {
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_CCITTRLE:
      return true;
    case COMPRESSION_CCITTFAX3:
      return !((D.T4Options & GROUP3OPT_2DENCODING) && (D.T4Options & GROUP3OPT_FILLBITS)) &&
             !(D.T4Options & GROUP3OPT_UNCOMPRESSED);
    default:
      return false;
  }
}

bool CopyFax(TIFF* Tif, const std::string& FileName, const TDirectory& D, TPageImage& Page) {
  if (!LocateStrip(Tif, FileName, Page)) return false;
  // PDF fax data has the first pixel in the high bit.
  Page.ReverseBits = D.FillOrder == FILLORDER_LSB2MSB;
  Page.Filter = TImageFilter::CCITTFax;
  Page.Components = 1;
  Page.BitsPerComponent = 1;
  // Fax codes paint "white" runs as 0 bits; with black as 0 they show as black.
  Page.BlackIs1 = D.Photometric == PHOTOMETRIC_MINISBLACK;
  if (D.Compression == COMPRESSION_CCITTFAX4) {
    Page.K = -1;
  } else if (D.Compression == COMPRESSION_CCITTRLE) {
    Page.K = 0;
    Page.EncodedByteAlign = true;  // every row starts on a byte
  } else {
    Page.K = (D.T4Options & GROUP3OPT_2DENCODING) ? 4 : 0;
    Page.EncodedByteAlign = (D.T4Options & GROUP3OPT_FILLBITS) != 0;
  }
  return true;
}

bool CanCopyJpeg(const TDirectory& D) {
  if (D.Compression != COMPRESSION_JPEG || D.Tiled || D.Strips != 1 || D.BitsPerSample != 8 ||
      D.Planar != PLANARCONFIG_CONTIG)
    return false;
  return (D.SamplesPerPixel == 1 && D.Photometric == PHOTOMETRIC_MINISBLACK) ||
         (D.SamplesPerPixel == 3 &&
          (D.Photometric == PHOTOMETRIC_YCBCR || D.Photometric == PHOTOMETRIC_RGB));
}

// A strip's JPEG data is an abbreviated stream; the shared tables (JPEGTables, itself a
// stream of SOI, tables, EOI) go between its SOI and the rest to make it complete.
bool CopyJpeg(TIFF* Tif, const std::string& FileName, const TDirectory& D, TPageImage& Page) {
  unsigned char Soi[2];
  if (!LocateStrip(Tif, FileName, Page) || Page.Length < 4 ||
      pread(TIFFFileno(Tif), Soi, 2, off_t(Page.Offset)) != 2 || Soi[0] != 0xFF || Soi[1] != 0xD8)
    return false;
  uint32_t TablesSize = 0;
  const uint8_t* Tables = nullptr;
  if (TIFFGetField(Tif, TIFFTAG_JPEGTABLES, &TablesSize, &Tables) && Tables && TablesSize > 4) {
    Page.Prefix.assign(reinterpret_cast<const char*>(Tables), TablesSize - 2);  // without EOI
    Page.Offset += 2;                                                           // without SOI
    Page.Length -= 2;
  }
  Page.Filter = TImageFilter::DCT;
  Page.Components = D.SamplesPerPixel;
  Page.BitsPerComponent = 8;
  Page.NoColorTransform = D.Photometric == PHOTOMETRIC_RGB;
  return true;
}

// LZW of 8-bit gray or RGB in one strip: PDF's LZW filter is TIFF's code (high bit
// first, code width growing one code early), and TIFF's horizontal differencing is PDF's
// predictor 2. Fill order 2 keeps to the decoded path.
bool CanCopyLzw(const TDirectory& D) {
  if (D.Compression != COMPRESSION_LZW || D.Tiled || D.Strips != 1 || D.BitsPerSample != 8 ||
      D.Planar != PLANARCONFIG_CONTIG || D.FillOrder != FILLORDER_MSB2LSB || D.ExtraSamples != 0 ||
      (D.Predictor != PREDICTOR_NONE && D.Predictor != PREDICTOR_HORIZONTAL))
    return false;
  return (D.SamplesPerPixel == 1 &&
          (D.Photometric == PHOTOMETRIC_MINISBLACK || D.Photometric == PHOTOMETRIC_MINISWHITE)) ||
         (D.SamplesPerPixel == 3 && D.Photometric == PHOTOMETRIC_RGB);
}

// Old-style LZW (bits low first, as some early writers made it) starts with 0x00 0x01 and
// only libtiff reads it; a strip that cannot be located is left to the decoded path,
// which reports it.
bool IsNewStyleLzw(TIFF* Tif) {
  uint64_t* Offsets = nullptr;
  unsigned char Head[2];
  if (!TIFFGetField(Tif, TIFFTAG_STRIPOFFSETS, &Offsets) || !Offsets ||
      pread(TIFFFileno(Tif), Head, 2, off_t(Offsets[0])) != 2)
    return false;
  return !(Head[0] == 0 && (Head[1] & 1));
}

// The strip is decoded once, and the result thrown away, so that corrupt data is refused
// here as on the decoded path instead of making a PDF that no reader can show; decoding
// LZW costs little next to compressing the samples again.
bool CopyLzw(TIFF* Tif, const std::string& FileName, const TDirectory& D, TPageImage& Page) {
  const tmsize_t Size = TIFFStripSize(Tif);
  if (Size <= 0 || uint64_t(Size) > MaxDecodedBytes) return false;
  const std::unique_ptr<char[]> Samples(new char[size_t(Size)]);
  if (TIFFReadEncodedStrip(Tif, 0, Samples.get(), Size) != Size) return false;
  if (!LocateStrip(Tif, FileName, Page)) return false;
  Page.Filter = TImageFilter::LZW;
  Page.Components = D.SamplesPerPixel;
  Page.BitsPerComponent = 8;
  Page.Predictor = D.Predictor;
  Page.Inverted = D.Photometric == PHOTOMETRIC_MINISWHITE;
  return true;
}

bool Deflate(const std::string& Raw, std::string& Out) {
  uLongf Size = compressBound(uLong(Raw.size()));
  Out.resize(Size);
  if (compress2(reinterpret_cast<Bytef*>(Out.data()), &Size,
                reinterpret_cast<const Bytef*>(Raw.data()), uLong(Raw.size()), Z_BEST_SPEED) != Z_OK)
    return false;
  Out.resize(Size);
  return true;
}

// Gray, bilevel, palette and RGB images in strips, decoded by libtiff row by row in
// their own sample layout (the layout PDF images use too).
bool CanDecodeSamples(const TDirectory& D) {
  if (D.Tiled || D.Planar != PLANARCONFIG_CONTIG) return false;
  const uint16_t B = D.BitsPerSample;
  switch (D.Photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      return D.SamplesPerPixel == 1 && (B == 1 || B == 2 || B == 4 || B == 8 || B == 16);
    case PHOTOMETRIC_PALETTE:
      return D.SamplesPerPixel == 1 && (B == 1 || B == 2 || B == 4 || B == 8);
    case PHOTOMETRIC_RGB:
      return D.SamplesPerPixel == 3 && (B == 8 || B == 16) && D.Compression != COMPRESSION_JPEG &&
             D.Compression != COMPRESSION_OJPEG;
    default:
      return false;
  }
}

bool ReadPalette(TIFF* Tif, const TDirectory& D, std::string& Palette) {
  uint16_t *R = nullptr, *G = nullptr, *B = nullptr;
  if (!TIFFGetField(Tif, TIFFTAG_COLORMAP, &R, &G, &B)) return false;
  const size_t N = size_t(1) << D.BitsPerSample;
  // Some writers store 8-bit values in the 16-bit colour map.
  bool EightBit = true;
  for (size_t I = 0; I < N; ++I)
    if (R[I] > 255 || G[I] > 255 || B[I] > 255) EightBit = false;
  const int Shift = EightBit ? 0 : 8;
  Palette.resize(3 * N);
  for (size_t I = 0; I < N; ++I) {
    Palette[3 * I] = char(R[I] >> Shift);
    Palette[3 * I + 1] = char(G[I] >> Shift);
    Palette[3 * I + 2] = char(B[I] >> Shift);
  }
  return true;
}

bool DecodeSamples(TIFF* Tif, const TDirectory& D, TPageImage& Page) {
  const tmsize_t RowBytes = TIFFScanlineSize(Tif);
  if (RowBytes <= 0 || uint64_t(RowBytes) * D.Height > MaxDecodedBytes) return false;
  std::string Raw(size_t(RowBytes) * D.Height, '\0');
  uint32_t RowsPerStrip = D.Height;
  TIFFGetFieldDefaulted(Tif, TIFFTAG_ROWSPERSTRIP, &RowsPerStrip);
  if (RowsPerStrip == 0 || RowsPerStrip > D.Height) RowsPerStrip = D.Height;
  for (uint32_t Strip = 0, Row = 0; Row < D.Height; ++Strip, Row += RowsPerStrip) {
    const uint32_t Rows = std::min(RowsPerStrip, D.Height - Row);
    const tmsize_t Want = RowBytes * Rows;
    if (TIFFReadEncodedStrip(Tif, Strip, Raw.data() + size_t(RowBytes) * Row, Want) != Want)
      return false;
  }
  if (D.Photometric == PHOTOMETRIC_MINISWHITE)
    for (char& C : Raw) C = char(~C);  // white is 0: turn into gray values
  // libtiff gives 16-bit samples in host order; PDF wants them big-endian.
  if (D.BitsPerSample == 16 && std::endian::native == std::endian::little)
    for (size_t I = 0; I + 1 < Raw.size(); I += 2) std::swap(Raw[I], Raw[I + 1]);
  if (D.Photometric == PHOTOMETRIC_PALETTE && !ReadPalette(Tif, D, Page.Palette)) return false;
  Page.Filter = TImageFilter::Flate;
  Page.Components = D.SamplesPerPixel;
  Page.BitsPerComponent = D.BitsPerSample;
  return Deflate(Raw, Page.Data);
}

// Everything else (tiles, separate planes, CMYK, YCbCr without JPEG, alpha, old JPEG,
// multi-strip fax and JPEG): libtiff's RGBA reader, written as 8-bit RGB.
bool DecodeRgba(TIFF* Tif, const TDirectory& D, TPageImage& Page) {
  const uint64_t Pixels = uint64_t(D.Width) * D.Height;
  if (Pixels * 4 > MaxDecodedBytes) return false;
  std::vector<uint32_t> Raster(Pixels);
  if (!TIFFReadRGBAImageOriented(Tif, D.Width, D.Height, Raster.data(), ORIENTATION_TOPLEFT, 0))
    return false;
  std::string Raw(Pixels * 3, '\0');
  for (uint64_t I = 0; I < Pixels; ++I) {
    Raw[3 * I] = char(TIFFGetR(Raster[I]));
    Raw[3 * I + 1] = char(TIFFGetG(Raster[I]));
    Raw[3 * I + 2] = char(TIFFGetB(Raster[I]));
  }
  Page.Filter = TImageFilter::Flate;
  Page.Components = 3;
  Page.BitsPerComponent = 8;
  return Deflate(Raw, Page.Data);
}

bool ReadDirectory(TIFF* Tif, const std::string& FileName, TPageImage& Page) {
  TDirectory D;
  if (!TIFFGetField(Tif, TIFFTAG_IMAGEWIDTH, &D.Width) ||
      !TIFFGetField(Tif, TIFFTAG_IMAGELENGTH, &D.Height) || D.Width == 0 || D.Height == 0)
    return false;
  TIFFGetFieldDefaulted(Tif, TIFFTAG_COMPRESSION, &D.Compression);
  TIFFGetFieldDefaulted(Tif, TIFFTAG_BITSPERSAMPLE, &D.BitsPerSample);
  TIFFGetFieldDefaulted(Tif, TIFFTAG_SAMPLESPERPIXEL, &D.SamplesPerPixel);
  TIFFGetFieldDefaulted(Tif, TIFFTAG_PLANARCONFIG, &D.Planar);
  TIFFGetFieldDefaulted(Tif, TIFFTAG_FILLORDER, &D.FillOrder);
  if (!TIFFGetField(Tif, TIFFTAG_PHOTOMETRIC, &D.Photometric))
    D.Photometric = D.SamplesPerPixel == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_RGB;
  if (D.Compression == COMPRESSION_CCITTFAX3) TIFFGetFieldDefaulted(Tif, TIFFTAG_GROUP3OPTIONS, &D.T4Options);
  if (D.Compression == COMPRESSION_LZW) TIFFGetFieldDefaulted(Tif, TIFFTAG_PREDICTOR, &D.Predictor);
  uint16_t* ExtraTypes = nullptr;
  TIFFGetFieldDefaulted(Tif, TIFFTAG_EXTRASAMPLES, &D.ExtraSamples, &ExtraTypes);
  D.Tiled = TIFFIsTiled(Tif) != 0;
  D.Strips = D.Tiled ? 0 : TIFFNumberOfStrips(Tif);

  Page.Width = D.Width;
  Page.Height = D.Height;
  Page.WidthPt = D.Width * PointsPerPixel(Tif, TIFFTAG_XRESOLUTION);
  Page.HeightPt = D.Height * PointsPerPixel(Tif, TIFFTAG_YRESOLUTION);

  if (CanCopyFax(D)) return CopyFax(Tif, FileName, D, Page);
  if (CanCopyJpeg(D)) return CopyJpeg(Tif, FileName, D, Page);
  if (CanCopyLzw(D) && IsNewStyleLzw(Tif)) return CopyLzw(Tif, FileName, D, Page);
  if (CanDecodeSamples(D)) return DecodeSamples(Tif, D, Page);
  return DecodeRgba(Tif, D, Page);
}

}  // namespace

bool ReadTiffPages(const std::string& FileName, std::vector<TPageImage>& Pages) {
  TIFFSetWarningHandler(nullptr);
  TIFFSetErrorHandler(OnTiffError);
  TiffFailed = false;
  TTiffHandle Tif(TIFFOpen(FileName.c_str(), "r"));
  if (!Tif || TiffFailed) return false;
  do {
    TPageImage Page;
    if (!ReadDirectory(Tif.get(), FileName, Page) || TiffFailed) return false;
    Pages.push_back(std::move(Page));
  } while (TIFFReadDirectory(Tif.get()));
  return !TiffFailed;
}
