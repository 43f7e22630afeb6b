#pragma once
// Reads every page of a TIFF file as page images for the PDF.

#include <functional>
#include <string>
#include <vector>

#include "uPageImage.h"
#include "uSpool.h"

struct TPageRaster;
// Called for every page just read, with its pixels for text recognition.
using TPageRasterUse = std::function<void(TPageImage& Page, TPageRaster& Raster)>;

// Appends the pages of the TIFF file to Pages, decoded pages compressed into Spool (bilevel
// ones as G4 where that takes less room than their samples, the others with Flate; Spool
// throws TSpoolError when it cannot be written). False when the file cannot be read:
// missing, not a TIFF, truncated, data that does not decode, of a layout that libtiff
// cannot decode, or a page whose decoded samples exceed 1 GiB or that is wider than
// 262 144 pixels. With UseRaster, every page's pixels are handed to it as the page is
// read (a large page at a reduced size), before the next page is read.
bool ReadTiffPages(const std::string& FileName, std::vector<TPageImage>& Pages, TSpool& Spool,
                   const TPageRasterUse& UseRaster = {});
