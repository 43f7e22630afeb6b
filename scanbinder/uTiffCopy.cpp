#include "uTiffCopy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>  // before jpeglib.h, which uses FILE

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>

namespace TiffPages {

// Where the one strip's data lies in the file; false when it does not lie wholly
// inside the file (a truncated file) or is empty.
static bool LocateStrip(TIFF* Tif, const std::string& FileName, TPageImage& Page) {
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
static void SkipFaxRuns(unsigned char*, uint32_t*, uint32_t*, uint32_t) {}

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
      Raster->PutBits(Y++, Row, Inverse);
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

namespace {

struct TJpegErrors {
  jpeg_error_mgr Manager;
  std::jmp_buf Exit;
  int Warnings = 0;
};

}  // namespace

static void OnJpegError(j_common_ptr Info) { std::longjmp(reinterpret_cast<TJpegErrors*>(Info->err)->Exit, 1); }

static void OnJpegMessage(j_common_ptr Info, int Level) {
  if (Level < 0) ++reinterpret_cast<TJpegErrors*>(Info->err)->Warnings;  // corrupt data
}

// Decodes a JPEG stream exactly as the PDF will hold it, without a warning, and checks
// that it has the image's width and samples, and its height or, coded with all the rows
// of its strip, at most MaxRows (then Page.DataRows receives them). It is decoded at an
// eighth of its size with the colours as coded: every coefficient is still read, but the
// work per pixel (inverse transform, upsampling, colour conversion) that makes up most of
// decoding is skipped.
static bool JpegDecodes(const std::string& Stream, TPageImage& Page, uint32_t MaxRows) {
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
            Info.image_height >= Page.Height && Info.image_height <= std::max(Page.Height, MaxRows) &&
            Info.num_components == Page.Components;
  Page.DataRows = Ok && Info.image_height > Page.Height ? Info.image_height : 0;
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
// libtiff's RGBA reader. Where RowsPerStrip is larger than the image, a scanner may have
// coded the strip with that many rows: it is copied as it is all the same, and the rows
// beyond the image fall below the page.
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
  uint32_t RowsPerStrip = D.Height;
  TIFFGetFieldDefaulted(Tif, TIFFTAG_ROWSPERSTRIP, &RowsPerStrip);
  return pread(TIFFFileno(Tif), Stream.data() + Page.Prefix.size(), size_t(Page.Length), off_t(Page.Offset)) ==
             ssize_t(Page.Length) &&
         JpegDecodes(Stream, Page, RowsPerStrip);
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

}  // namespace TiffPages
