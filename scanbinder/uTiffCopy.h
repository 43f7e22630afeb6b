#pragma once
// Page data that a PDF holds as it is: fax (G4, G3, modified Huffman), JPEG and LZW of one
// strip, copied from the file instead of being coded again, once it is known to decode
// cleanly.

#include <string>

#include "uTiffReading.h"

namespace TiffPages {

// Whether the page's fax data can be copied as it is.
bool CanCopyFax(const TDirectory& D);
// Takes the page's fax data as it lies in the file (with Raster, its rows painted for text
// recognition); false when it does not decode cleanly, and the page is decoded instead.
bool CopyFax(TIFF* Tif, const std::string& FileName, const TDirectory& D, TPageImage& Page,
             TPageRaster* Raster);

// Whether the page's JPEG data can be copied as it is.
bool CanCopyJpeg(const TDirectory& D);
// Takes the page's JPEG stream, made complete with the shared tables; false when it does
// not decode cleanly.
bool CopyJpeg(TIFF* Tif, const std::string& FileName, const TDirectory& D, TPageImage& Page);

// Whether the page's LZW data can be copied as it is (IsNewStyleLzw decides the rest).
bool CanCopyLzw(const TDirectory& D);
// Whether the strip's LZW data is coded high bit first, as a PDF reader reads it.
bool IsNewStyleLzw(TIFF* Tif);
// Takes the page's LZW data as it lies in the file; false when it does not decode.
bool CopyLzw(TIFF* Tif, const std::string& FileName, const TDirectory& D, TPageImage& Page);

}  // namespace TiffPages
