// Small hand-written PDF files for rendition attachments: a given number of A4 pages,
// each with one line of text, optionally with XMP metadata that claims PDF/A-1b.
#pragma once

#include <string>

std::string MakeSamplePdf(const std::string& Title, int Pages, bool PdfA1);
