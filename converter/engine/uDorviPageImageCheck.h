#pragma once
// Whether a PDF is the document of certain page images: a stored document is taken for
// these pages only when its page images are what binding them gives.

#include <string>
#include <vector>

// True when the PDF (its bytes) has PageCount pages, one for each page of the TIFF
// files (their bytes, in order), and each page's one image is that page's: of its pixel
// size, and where the converter program copies a page's compressed data as it lies in
// the file (fax, JPEG and LZW data of one strip), an image stream that holds those
// bytes. False for anything that cannot be read, and for a TIFF file of another layout
// than the classic one (such a document is bound again).
bool PdfHoldsPageImages(const std::string& Pdf, const std::vector<std::string>& Tiffs, int PageCount);
