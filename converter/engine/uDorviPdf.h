#pragma once
// The PDF bridge: page images to one PDF through the converter program, and the page
// count of a PDF file. Free functions without state between calls.

#include <string>
#include <vector>

// Creates PdfFileName from page image entries, each "VOLUME^/path/of/PAGE.TIF", in
// order: copies the images into a private work folder (asking for a missing volume),
// writes the list file and runs the converter program (DorviGlobals().ConverterPath).
// ErrorText is empty on success and names the failure otherwise. Progress goes to the
// installed front end. An empty list returns at once and touches nothing.
void TiffToPdf(const std::string& PdfFileName, const std::vector<std::string>& Entries,
               std::string& ErrorText);

// Number of pages of the PDF file; -1 when it is missing or cannot be read as PDF.
int GetPdfPageCount(const std::string& FileName);
