#pragma once
// Bilevel pages that cannot be copied, coded again as one G4 stream with libtiff's own
// encoder straight into the scratch file.

#include "uTiffReading.h"

namespace TiffPages {

enum class TG4Result { Coded, Unreadable, GaveUp };

// Codes the bilevel page as G4 (with Raster, its rows also for text recognition): Coded,
// GaveUp when G4 would take more room than the samples or the encoder failed (the caller
// then uses Flate), Unreadable when the page's data cannot be decoded.
TG4Result EncodeG4(TIFF* Tif, const TDirectory& D, TPageImage& Page, TSpool& Spool, TPageRaster* Raster);

}  // namespace TiffPages
