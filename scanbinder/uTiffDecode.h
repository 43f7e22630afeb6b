#pragma once
// Pages decoded by libtiff and compressed again with Flate into the scratch file: their own
// samples where a PDF image can hold them, else 8-bit RGB; and a gray copy for text
// recognition of pages whose rows it cannot read.

#include "uTiffReading.h"

namespace TiffPages {

// Whether the page's samples can be kept in their own layout.
bool CanDecodeSamples(const TDirectory& D);
// Decodes the page's samples into the scratch file (with Raster, bilevel and 8-bit gray
// rows also for text recognition); false when the page does not decode.
bool DecodeSamples(TIFF* Tif, const TDirectory& D, TPageImage& Page, TSpool& Spool, TPageRaster* Raster);
// Decodes any other page through libtiff's RGBA reader as 8-bit RGB; false when it does not
// decode.
bool DecodeRgba(TIFF* Tif, const TDirectory& D, TPageImage& Page, TSpool& Spool);
// Decodes the page once more as 8-bit gray for text recognition; false when it does not
// decode.
bool DecodeGrayRaster(TIFF* Tif, const TDirectory& D, TPageRaster& Raster);

}  // namespace TiffPages
