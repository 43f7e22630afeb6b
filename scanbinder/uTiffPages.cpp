#include "uTiffPages.h"

#include <tiffio.h>

#include <cstdarg>

#include "uTiffCopy.h"
#include "uTiffDecode.h"
#include "uTiffG4Encoder.h"
#include "uTiffReading.h"

using namespace TiffPages;

namespace {

void OnTiffError(const char*, const char*, va_list) { TiffFailed = true; }
void OnTiffWarning(const char*, const char*, va_list) { ++TiffWarnings; }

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