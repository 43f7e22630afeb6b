#pragma once
// Writes page images as one PDF, one image per page filling the page. The bytes depend
// only on the images: no clock time, and a document identifier derived from the content.

#include <string>
#include <vector>

#include "uPageImage.h"

// Writes the PDF whole: to a temporary file in the same folder, every write checked,
// flushed to disk and renamed at the end. Spooled page data is read from SpoolFd. False
// when the file cannot be written whole (nothing is left behind then), with Problem,
// when given, naming the file and the system's reason. Md5Hex, when given, receives the
// MD5 digest of the bytes written (32 lower-case hexadecimal digits), taken as they pass.
bool WritePdf(const std::string& PdfFileName, const std::vector<TPageImage>& Pages, int SpoolFd,
              std::string* Md5Hex = nullptr, std::string* Problem = nullptr);
