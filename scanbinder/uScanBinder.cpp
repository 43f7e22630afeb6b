// ScanBinder -p<pdf file> -c<list file>
// Binds the TIFF images named in the list file (one path per line) into one PDF, one
// page per TIFF page, in list order. Exit codes: 0 success, -1 bad arguments, -2 the PDF
// cannot be written, -3 an image cannot be read (also: its data does not decode, or a page
// would decode to more than 1 GiB or is wider than 262 144 pixels), -4 the list file
// cannot be read.

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "uPdfBinder.h"
#include "uTiffPages.h"

namespace {

enum TExitCode { ecSuccess = 0, ecBadArguments = -1, ecPdfNotWritten = -2,
                 ecImageNotRead = -3, ecListNotRead = -4 };

// The image paths of the list file; lines end with CR LF (a bare LF is accepted too),
// empty lines are skipped. False when the file cannot be read.
bool ReadListFile(const std::string& FileName, std::vector<std::string>& Paths) {
  std::ifstream In(FileName, std::ios::binary);
  if (!In) return false;
  std::string Line;
  while (std::getline(In, Line)) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (!Line.empty()) Paths.push_back(Line);
  }
  return !In.bad();
}

// For a person who starts the program by hand; the exit status stays the call
// contract's.
const char* const UsageText =
    "Usage: ScanBinder -p<pdf file> -c<list file>\n"
    "Binds the TIFF images named in the list file (one path per line) into one PDF.\n"
    "Exit status: 0 done, 255 bad arguments, 254 the PDF cannot be written,\n"
    "253 an image cannot be read, 252 the list file cannot be read.\n";

int Run(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) == "--help") {
    std::fputs(UsageText, stderr);
    return ecBadArguments;
  }
  std::string PdfFile, ListFile;
  bool HavePdf = false, HaveList = false;
  for (int I = 1; I < argc; ++I) {
    const std::string Arg = argv[I];
    if (Arg.rfind("-p", 0) == 0 && !HavePdf && Arg.size() > 2) {
      PdfFile = Arg.substr(2);
      HavePdf = true;
    } else if (Arg.rfind("-c", 0) == 0 && !HaveList && Arg.size() > 2) {
      ListFile = Arg.substr(2);
      HaveList = true;
    } else {
      return ecBadArguments;
    }
  }
  if (!HavePdf || !HaveList) return ecBadArguments;

  std::vector<std::string> Images;
  if (!ReadListFile(ListFile, Images) || Images.empty()) return ecListNotRead;

  // Each page's data is made, checked and set aside (copied data stays in its TIFF,
  // decoded data goes compressed into the scratch file) before the next page is read.
  TSpool Spool(PdfFile);
  std::vector<TPageImage> Pages;
  try {
    for (const std::string& Image : Images)
      if (!ReadTiffPages(Image, Pages, Spool)) return ecImageNotRead;
  } catch (const TSpoolError&) {
    return ecPdfNotWritten;
  }
  return WritePdf(PdfFile, Pages, Spool.Fd()) ? ecSuccess : ecPdfNotWritten;
}

}  // namespace

int main(int argc, char** argv) {
  // Page data passes through buffers of a few hundred kilobytes to a few megabytes, one
  // page after the other: keep freed memory for reuse instead of mapping fresh pages for
  // every buffer.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    return ecImageNotRead;
  }
}
