#pragma once
// Whether a PDF is the document of certain page images: a stored document is taken for
// these pages only when its page images are what binding them gives.

#include <string>
#include <vector>

// True when the PDF file has PageCount pages, one for each page of the TIFF files Images
// in order, and each page's image is that page's: where the converter program copies a
// page's compressed data as it lies in the TIFF file (fax, JPEG and LZW data of one
// strip), the image stream must hold those bytes; for any other page its pixel size
// must be the page's. False for anything that cannot be read.
bool PdfHoldsPageImages(const std::string& PdfFileName, const std::vector<std::string>& Images, int PageCount);
