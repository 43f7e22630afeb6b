// A page image from a dossier, as ScanBinder reads it: every page of the TIFF either
// read with a sane size on paper and data that lies within the file, or refused.
#include <sys/stat.h>

#include <vector>

#include "uFuzzSupport.h"
#include "uSpool.h"
#include "uTiffPages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string file = InputFile(Data, Size, "page.tif");
  std::vector<TPageImage> pages;
  try {
    TSpool spool(FuzzFolder() + "out.pdf");
    if (!ReadTiffPages(file, pages, spool)) return 0;
    for (const TPageImage& page : pages) {
      if (page.Width == 0 || page.Height == 0) PropertyBroken("a page of no pixels");
      if (!(page.WidthPt >= 1 && page.WidthPt <= 14400 && page.HeightPt >= 1 && page.HeightPt <= 14400))
        PropertyBroken("a page size outside 1 to 14400 points");
      // Data copied as it is must lie inside the input file.
      if (!page.Spooled && page.Offset + page.Length > Size) PropertyBroken("page data beyond the end of the file");
      if (page.Spooled && page.Offset + page.Length > spool.Size()) PropertyBroken("page data beyond the scratch file");
    }
  } catch (const TSpoolError&) {
  }
  return 0;
}
