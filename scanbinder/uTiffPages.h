#pragma once
// Reads every page of a TIFF file as page images for the PDF.

#include <string>
#include <vector>

#include "uPageImage.h"

// Appends the pages of the TIFF file to Pages; false when the file cannot be read
// (missing, not a TIFF, truncated, corrupt, or of a layout that cannot be represented).
bool ReadTiffPages(const std::string& FileName, std::vector<TPageImage>& Pages);
