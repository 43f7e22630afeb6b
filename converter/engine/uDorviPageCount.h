#pragma once
// The page count of a PDF file, read with qpdf.

#include <string>

// Number of pages of the PDF file; -1 when it is missing or cannot be read as PDF.
int GetPdfPageCount(const std::string& FileName);
