#include "uTiffPages.h"

#include "uPageRaster.h"

#include <tiffio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>  // before jpeglib.h, which uses FILE

#include <jpeglib.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdarg>
#include <cstring>
#include <exception>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

// libtiff reports problems through global handlers; one file is read at a time.
bool TiffFailed = false;
int TiffWarnings = 0;

void OnTiffError(const char*, const char*, va_list) { TiffFailed = true; }
void OnTiffWarning(const char*, const char*, va_list) { ++TiffWarnings; }

struct TTiffCloser {
  void operator()(TIFF* Tif) const { TIFFClose(Tif); }
};
using TTiffHandle = std::unique_ptr<TIFF, TTiffCloser>;

// A page whose decoded samples (or, through the RGBA reader, 8-bit RGB) would exceed
// this size is refused: 1 GiB holds an A1 colour scan at 600 dpi or an A0 bilevel scan
// at 1200 dpi, and a damaged or hostile header cannot make the run decode for hours.
constexpr uint64_t MaxDecodedBytes = uint64_t(1) << 30;
// Wider pages are refused too: 262 144 pixels are 5.5 metres at 1200 dpi, and buffers
// that libtiff and the row reader size by the width stay at a few megabytes.
constexpr uint32_t MaxWidth = uint32_t(1) << 18;
// Strips up to this size are decoded in one call (an A4 bilevel page at 600 dpi takes
// 4.4 MB); larger ones row by row, so that memory stays small.
constexpr uint64_t WholeStripBytes = uint64_t(8) << 20;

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

bool IsFax(const TDirectory& D) {
  return D.Compression == COMPRESSION_CCITTFAX4 || D.Compression == COMPRESSION_CCITTFAX3 ||
         D.Compression == COMPRESSION_CCITTRLE || D.Compression == COMPRESSION_CCITTRLEW;
}

// Bytes of a row of Width pixels of Samples samples of Bits bits, padded to a byte.
uint64_t RowBytes(uint64_t Width, uint32_t Bits, uint32_t Samples) {
  return (Width * Bits * Samples + 7) / 8;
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
bool Decodable(TIFF* Tif, const TDirectory& D, uint32_t Bits, uint32_t Samples) {
  return ReadRows(Tif, D, Bits, Samples, [](unsigned char*) {}, true);
}

// Resolutions outside this range (dots per inch) are taken as damaged, like a missing
// one: scans lie between 50 and a few thousand dpi; fax resolutions lie above 98.
constexpr double MinDpi = 10, MaxDpi = 20000;
// Page sides beyond this (200 inches, the largest page PDF readers accept) are scaled
// down, keeping the proportions.
constexpr double MaxSidePt = 14400;

// Dots per inch of a resolution tag; 0 when missing or outside the sane range.
double Dpi(TIFF* Tif, ttag_t Tag, uint16_t Unit) {
  float Res = 0;
  if (!TIFFGetField(Tif, Tag, &Res) || Unit == RESUNIT_NONE) return 0;
  const double Value = Unit == RESUNIT_CENTIMETER ? double(Res) * 2.54 : double(Res);
  return Value >= MinDpi && Value <= MaxDpi ? Value : 0;
}

// The page size in points: the image at its resolution, or at 72 dpi when either
// resolution is missing or not sane; at most MaxSidePt on either side, at least 1 point.
void PageSize(TIFF* Tif, TPageImage& Page) {
  uint16_t Unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(Tif, TIFFTAG_RESOLUTIONUNIT, &Unit);
  double X = Dpi(Tif, TIFFTAG_XRESOLUTION, Unit), Y = Dpi(Tif, TIFFTAG_YRESOLUTION, Unit);
  if (X == 0 || Y == 0) X = Y = 72;
  double W = Page.Width * 72.0 / X, H = Page.Height * 72.0 / Y;
  const double Scale = std::min(1.0, MaxSidePt / std::max(W, H));
  Page.WidthPt = std::max(1.0, W * Scale);
  Page.HeightPt = std::max(1.0, H * Scale);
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

// libtiff's fax decoder paints each row's runs through a fill function (its pseudo-tag
// TIFFTAG_FAXFILLFUNC); checking the codes needs no pixels, so nothing is painted.
void SkipFaxRuns(unsigned char*, uint32_t*, uint32_t*, uint32_t) {}

// Fax data that libtiff decodes only with warnings (rows of the wrong length, a premature
// end, an end of data before the last row) is not copied: the page is decoded instead,
// as libtiff reads it.
// With Raster, the check paints the rows into it instead, for text recognition: the
// data is decoded once either way.
bool CopyFax(TIFF* Tif, const std::string& FileName, const TDirectory& D, TPageImage& Page,
             TPageRaster* Raster) {
  void* Fill = nullptr;
  TIFFGetField(Tif, TIFFTAG_FAXFILLFUNC, &Fill);
  if (!Raster) TIFFSetField(Tif, TIFFTAG_FAXFILLFUNC, &SkipFaxRuns);
  TiffWarnings = 0;
  bool Clean;
  if (Raster) {
    Raster->Start(D.Width, D.Height, 1);
    uint32_t Y = 0;
    const bool Inverse = D.Photometric == PHOTOMETRIC_MINISBLACK;
    Clean = ReadRows(Tif, D, 1, 1, [&](unsigned char* Row) {
      unsigned char* To = Raster->Row(Y++);
      for (size_t I = 0; I < Raster->Stride; ++I) To[I] = Inverse ? uint8_t(~Row[I]) : Row[I];
    }, true) && TiffWarnings == 0;
    if (!Clean) Raster->State = TPageRaster::TState::None;
  } else {
    Clean = Decodable(Tif, D, 1, 1) && TiffWarnings == 0;
  }
  TIFFSetField(Tif, TIFFTAG_FAXFILLFUNC, Fill);
  if (!Clean || !LocateStrip(Tif, FileName, Page)) {
    if (Raster) Raster->State = TPageRaster::TState::None;
    // After a strip read whole, libtiff would read the next row on from where the data
    // ended: reading the directory again makes the decoded path start at the top.
    TIFFSetDirectory(Tif, TIFFCurrentDirectory(Tif));
    return false;
  }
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

struct TJpegErrors {
  jpeg_error_mgr Manager;
  std::jmp_buf Exit;
  int Warnings = 0;
};

void OnJpegError(j_common_ptr Info) { std::longjmp(reinterpret_cast<TJpegErrors*>(Info->err)->Exit, 1); }

void OnJpegMessage(j_common_ptr Info, int Level) {
  if (Level < 0) ++reinterpret_cast<TJpegErrors*>(Info->err)->Warnings;  // corrupt data
}

// Decodes a JPEG stream exactly as the PDF will hold it, without a warning, and checks
// that it has the image's size and samples. It is decoded at an eighth of its size with
// the colours as coded: every coefficient is still read, but the work per pixel (inverse
// transform, upsampling, colour conversion) that makes up most of decoding is skipped.
bool JpegDecodes(const std::string& Stream, const TPageImage& Page) {
  jpeg_decompress_struct Info;
  TJpegErrors Errors;
  Info.err = jpeg_std_error(&Errors.Manager);
  Errors.Manager.error_exit = OnJpegError;
  Errors.Manager.emit_message = OnJpegMessage;
  if (setjmp(Errors.Exit)) {
    jpeg_destroy_decompress(&Info);
    return false;
  }
  jpeg_create_decompress(&Info);
  jpeg_mem_src(&Info, reinterpret_cast<const unsigned char*>(Stream.data()), static_cast<unsigned long>(Stream.size()));
  bool Ok = jpeg_read_header(&Info, TRUE) == JPEG_HEADER_OK && Info.image_width == Page.Width &&
            Info.image_height == Page.Height && Info.num_components == Page.Components;
  if (Ok) {
    Info.scale_num = 1;
    Info.scale_denom = 8;
    Info.out_color_space = Info.jpeg_color_space;
    Info.dct_method = JDCT_IFAST;
    Info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&Info);
    JSAMPARRAY Row = (*Info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&Info), JPOOL_IMAGE,
                                               Info.output_width * Info.output_components, 1);
    while (Info.output_scanline < Info.output_height) jpeg_read_scanlines(&Info, Row, 1);
    jpeg_finish_decompress(&Info);
  }
  jpeg_destroy_decompress(&Info);
  return Ok && Errors.Warnings == 0;
}

// A strip's JPEG data is an abbreviated stream; the shared tables (JPEGTables, itself a
// stream of SOI, tables, EOI) go between its SOI and the rest to make it complete. The
// stream is decoded once before it is taken; one that does not decode cleanly is left to
// libtiff's RGBA reader.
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
  // The strip's bytes lie inside the file (LocateStrip): at most the file's size.
  std::string Stream = Page.Prefix;
  Stream.resize(Page.Prefix.size() + size_t(Page.Length));
  return pread(TIFFFileno(Tif), Stream.data() + Page.Prefix.size(), size_t(Page.Length), off_t(Page.Offset)) ==
             ssize_t(Page.Length) &&
         JpegDecodes(Stream, Page);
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
// costs little next to compressing the samples again.
bool CopyLzw(TIFF* Tif, const std::string& FileName, const TDirectory& D, TPageImage& Page) {
  if (!Decodable(Tif, D, 8, D.SamplesPerPixel) || !LocateStrip(Tif, FileName, Page)) return false;
  Page.Filter = TImageFilter::LZW;
  Page.Components = D.SamplesPerPixel;
  Page.BitsPerComponent = 8;
  Page.Predictor = D.Predictor;
  Page.Inverted = D.Photometric == PHOTOMETRIC_MINISWHITE;
  return true;
}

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
bool ReadColorMap(TIFF* Tif, const TDirectory& D, std::vector<uint16_t>& Map) {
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
    if (Raster && RasterBits && Y < D.Height) {
      // Gray values now: 0 is black, which bilevel rows of the raster turn round.
      unsigned char* To = Raster->Row(Y++);
      for (size_t I = 0; I < Raster->Stride; ++I) To[I] = RasterBits == 1 ? uint8_t(~Row[I]) : Row[I];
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

// The G4 encoder below writes a TIFF of one strip through these procedures into a file
// that exists only as positions: the strip's bytes, written while Collecting, are
// appended to the scratch file; the header and the directory are counted and dropped.
struct TG4Sink {
  TG4Sink(TSpool& Spool, uint64_t Limit) : Spool(Spool), Limit(Limit) {}
  TSpool& Spool;
  const uint64_t Limit;    // more coded bytes than this: give up
  uint64_t Position = 0, End = 0;
  bool Collecting = false;
  uint64_t Start = 0;      // where the strip begins in the file
  uint64_t Kept = 0;       // bytes of the strip passed to the scratch file
  bool GaveUp = false;     // over the limit, or a write that does not extend the strip
  std::exception_ptr SpoolFailure;
};

tmsize_t SinkRead(thandle_t, void*, tmsize_t) { return 0; }

tmsize_t SinkWrite(thandle_t Handle, void* Data, tmsize_t Size) {
  TG4Sink& Sink = *static_cast<TG4Sink*>(Handle);
  if (Size < 0) return -1;
  if (Sink.Collecting) {
    if (Sink.GaveUp || Sink.SpoolFailure || Sink.Position != Sink.Start + Sink.Kept ||
        uint64_t(Size) > Sink.Limit - Sink.Kept) {
      Sink.GaveUp = true;
      return -1;
    }
    // libtiff is C: an exception must not pass through it.
    try {
      Sink.Spool.Write(Data, size_t(Size));
    } catch (const TSpoolError&) {
      Sink.SpoolFailure = std::current_exception();
      return -1;
    }
    Sink.Kept += uint64_t(Size);
  }
  Sink.Position += uint64_t(Size);
  Sink.End = std::max(Sink.End, Sink.Position);
  return Size;
}

toff_t SinkSeek(thandle_t Handle, toff_t Offset, int Whence) {
  TG4Sink& Sink = *static_cast<TG4Sink*>(Handle);
  if (Whence == SEEK_CUR) Offset += Sink.Position;
  else if (Whence == SEEK_END) Offset += Sink.End;
  Sink.Position = Offset;
  return Offset;
}

int SinkClose(thandle_t) { return 0; }
toff_t SinkSize(thandle_t Handle) { return static_cast<TG4Sink*>(Handle)->End; }
int SinkMap(thandle_t, void**, toff_t*) { return 0; }
void SinkUnmap(thandle_t, void*, toff_t) {}

enum class TG4Result { Coded, Unreadable, GaveUp };

// A bilevel page that cannot be copied (fax data in several strips or in tiles, bilevel
// LZW, PackBits or uncompressed data) is coded again as one G4 stream with libtiff's own
// encoder, row by row straight into the scratch file: scans of typed or written pages
// take a third or less of the room Flate needs. G4 that would need more room than the samples themselves (noise, fine
// dithering) is given up, and so is a page whose encoder fails: the caller compresses
// those with Flate. Unreadable when the page's data cannot be decoded.
TG4Result EncodeG4(TIFF* Tif, const TDirectory& D, TPageImage& Page, TSpool& Spool, TPageRaster* Raster) {
  if (Raster) Raster->Start(D.Width, D.Height, 1);
  const bool Inverse = D.Photometric == PHOTOMETRIC_MINISBLACK;
  const uint64_t SpoolStart = Spool.Size();
  TG4Sink Sink{Spool, RowBytes(D.Width, 1, 1) * D.Height};
  // The encoder reports through the reader's error handler: whatever it reports is taken
  // back from TiffFailed, which stays the reader's.
  const bool ReaderFailed = TiffFailed;
  TTiffHandle Out(TIFFClientOpen("G4", "w", &Sink, SinkRead, SinkWrite, SinkSeek, SinkClose, SinkSize,
                                 SinkMap, SinkUnmap));
  bool Coding = Out != nullptr;
  if (Coding) {
    TIFF* O = Out.get();
    Coding = TIFFSetField(O, TIFFTAG_IMAGEWIDTH, D.Width) && TIFFSetField(O, TIFFTAG_IMAGELENGTH, D.Height) &&
             TIFFSetField(O, TIFFTAG_BITSPERSAMPLE, 1) && TIFFSetField(O, TIFFTAG_SAMPLESPERPIXEL, 1) &&
             TIFFSetField(O, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
             TIFFSetField(O, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) &&
             TIFFSetField(O, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) &&
             TIFFSetField(O, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4) &&
             TIFFSetField(O, TIFFTAG_ROWSPERSTRIP, D.Height) &&
             // The coded data is passed on in pieces of 64 KiB; by default libtiff would
             // buffer as much as the page's samples.
             TIFFWriteBufferSetup(O, nullptr, tmsize_t(1) << 16);
  }
  TiffFailed = ReaderFailed;
  Sink.Collecting = true;
  Sink.Start = Sink.End;
  // The samples go in as they are (0 the colour that fax codes call white); the
  // photometric goes into the PDF as BlackIs1. Rows reach the encoder only while the
  // reader has reported nothing.
  uint32_t Y = 0;
  auto Code = [&](unsigned char* Row) {
    if (Raster && Y < D.Height) {
      unsigned char* To = Raster->Row(Y);
      for (size_t I = 0; I < Raster->Stride; ++I) To[I] = Inverse ? uint8_t(~Row[I]) : Row[I];
    }
    Coding = Coding && TIFFWriteScanline(Out.get(), Row, Y++, 0) == 1 && !TiffFailed && !Sink.GaveUp &&
             !Sink.SpoolFailure;
    TiffFailed = false;
    return Coding;
  };
  const bool Read = ReadRows(Tif, D, 1, 1, Code);
  const bool ReadFailed = TiffFailed;
  if (Read && Coding)
    Coding = TIFFFlushData(Out.get()) == 1 && !TiffFailed && !Sink.GaveUp && !Sink.SpoolFailure;
  Sink.Collecting = false;
  Out.reset();  // writes the directory, which the sink drops
  TiffFailed = ReadFailed;
  if (Sink.SpoolFailure) std::rethrow_exception(Sink.SpoolFailure);
  if (!Coding || !Read) {
    if (Raster) Raster->State = TPageRaster::TState::None;
    Spool.Truncate(SpoolStart);
    // When the encoder stopped first, the rest of the page is yet to be read: the Flate
    // path reads it again and finds out.
    return Coding ? TG4Result::Unreadable : TG4Result::GaveUp;
  }
  Page.Filter = TImageFilter::CCITTFax;
  Page.Components = 1;
  Page.BitsPerComponent = 1;
  Page.K = -1;
  Page.BlackIs1 = D.Photometric == PHOTOMETRIC_MINISBLACK;
  Page.Spooled = true;
  Page.Offset = SpoolStart;
  Page.Length = Sink.Kept;
  return TG4Result::Coded;
}

// Reads the page through libtiff's RGBA reader a band of rows at a time, aligned to the
// strips or tiles where they are small, so that memory stays near one band; calls
// UseRow(pixels, y) for every row, top to bottom. False when the page does not decode.
template <class TUseRow>
bool ReadRgbaRows(TIFF* Tif, const TDirectory& D, TUseRow&& UseRow) {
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
  const bool Read = ReadRgbaRows(Tif, D, [&](const uint32_t* From, uint32_t Y) {
    unsigned char* To = Raster.Row(Y);
    for (uint32_t X = 0; X < D.Width; ++X)
      To[X] = uint8_t((299 * TIFFGetR(From[X]) + 587 * TIFFGetG(From[X]) + 114 * TIFFGetB(From[X])) / 1000);
  });
  if (!Read) Raster.State = TPageRaster::TState::None;
  return Read;
}

bool ReadPageData(TIFF* Tif, const std::string& FileName, const TDirectory& D, TPageImage& Page,
                  TSpool& Spool, TPageRaster* Raster);

bool ReadDirectory(TIFF* Tif, const std::string& FileName, TPageImage& Page, TSpool& Spool,
                   TPageRaster* Raster) {
  TDirectory D;
  if (!TIFFGetField(Tif, TIFFTAG_IMAGEWIDTH, &D.Width) ||
      !TIFFGetField(Tif, TIFFTAG_IMAGELENGTH, &D.Height) || D.Width == 0 || D.Height == 0 ||
      D.Width > MaxWidth)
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
  if (D.Tiled) {
    TIFFGetField(Tif, TIFFTAG_TILEWIDTH, &D.TileWidth);
    TIFFGetField(Tif, TIFFTAG_TILELENGTH, &D.TileLength);
  } else {
    D.RowsPerStrip = D.Height;
    TIFFGetFieldDefaulted(Tif, TIFFTAG_ROWSPERSTRIP, &D.RowsPerStrip);
    if (D.RowsPerStrip == 0 || D.RowsPerStrip > D.Height) D.RowsPerStrip = D.Height;
  }
  // Every way of reading decodes the samples as stored, a strip or tile at a time at the
  // least: a page whose samples, or one strip or tile of them, exceed the bound is refused
  // before libtiff is asked for a buffer of that size (thousands of samples per pixel
  // made it ask for 12 GB).
  const uint64_t RowBytes = (uint64_t(D.Width) * D.BitsPerSample * D.SamplesPerPixel + 7) / 8;
  if (D.SamplesPerPixel == 0 || RowBytes * D.Height > MaxDecodedBytes ||
      (D.Tiled ? TIFFTileSize64(Tif) : TIFFStripSize64(Tif)) > MaxDecodedBytes)
    return false;

  Page.Width = D.Width;
  Page.Height = D.Height;
  PageSize(Tif, Page);
  if (Raster) {
    uint16_t Unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(Tif, TIFFTAG_RESOLUTIONUNIT, &Unit);
    Raster->DpiX = Dpi(Tif, TIFFTAG_XRESOLUTION, Unit);
    Raster->DpiY = Dpi(Tif, TIFFTAG_YRESOLUTION, Unit);
    if (uint64_t(D.Width) * D.Height > MaxRecognitionPixels) {
      Raster->State = TPageRaster::TState::TooLarge;
      Raster = nullptr;
    }
  }
  if (!ReadPageData(Tif, FileName, D, Page, Spool, Raster)) return false;
  // The data was copied as it is, or kept in no layout recognition reads.
  if (Raster && Raster->State != TPageRaster::TState::Ready && !TiffFailed) DecodeGrayRaster(Tif, D, *Raster);
  return true;
}

bool ReadPageData(TIFF* Tif, const std::string& FileName, const TDirectory& D, TPageImage& Page,
                  TSpool& Spool, TPageRaster* Raster) {
  // Data to be copied that does not decode cleanly is decoded instead, as libtiff reads
  // it; an error (TiffFailed) ends there.
  auto Forget = [&Page] {
    const TPageImage Size = Page;
    Page = {};
    Page.Width = Size.Width;
    Page.Height = Size.Height;
    Page.WidthPt = Size.WidthPt;
    Page.HeightPt = Size.HeightPt;
  };
  if (CanCopyFax(D)) {
    if (CopyFax(Tif, FileName, D, Page, Raster)) return true;
    if (TiffFailed) return false;
    Forget();
  }
  if (CanCopyJpeg(D)) {
    if (CopyJpeg(Tif, FileName, D, Page)) return true;
    Forget();
    return DecodeRgba(Tif, D, Page, Spool);
  }
  if (CanCopyLzw(D) && IsNewStyleLzw(Tif)) return CopyLzw(Tif, FileName, D, Page);
  if (CanDecodeSamples(D)) {
    if (IsBilevel(D)) {
      const TG4Result G4 = EncodeG4(Tif, D, Page, Spool, Raster);
      if (G4 != TG4Result::GaveUp) return G4 == TG4Result::Coded;
    }
    return DecodeSamples(Tif, D, Page, Spool, Raster);
  }
  return DecodeRgba(Tif, D, Page, Spool);
}

}  // namespace

bool ReadTiffPages(const std::string& FileName, std::vector<TPageImage>& Pages, TSpool& Spool,
                   const TPageRasterUse& UseRaster) {
  TIFFSetWarningHandler(OnTiffWarning);
  TIFFSetErrorHandler(OnTiffError);
  TiffFailed = false;
  // Read, not mapped: a page file is small, and unmapping it costs a TLB flush.
  TTiffHandle Tif(TIFFOpen(FileName.c_str(), "rm"));
  if (!Tif || TiffFailed) return false;
  do {
    TPageImage Page;
    TPageRaster Raster;
    if (!ReadDirectory(Tif.get(), FileName, Page, Spool, UseRaster ? &Raster : nullptr) || TiffFailed)
      return false;
    if (UseRaster) UseRaster(Page, Raster);
    Pages.push_back(std::move(Page));
  } while (TIFFReadDirectory(Tif.get()));
  return !TiffFailed;
}
