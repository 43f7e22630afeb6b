// qpdf without its deprecated pointer holder.
#define POINTERHOLDER_TRANSITION 4
#include "uDorviPageCount.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The whole of a regular file of at most MaxBytes; false when it is larger or cannot be
// read, and the caller reads it its own way.
bool ReadSmallFile(const std::string& FileName, std::string& Content, off_t MaxBytes) {
  const int Fd = open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return false;
  struct stat Info;
  bool Whole = fstat(Fd, &Info) == 0 && S_ISREG(Info.st_mode) && Info.st_size <= MaxBytes;
  if (Whole) {
    Content.resize(size_t(Info.st_size));
    size_t Got = 0;
    for (ssize_t N; Got < Content.size(); Got += size_t(N))
      if ((N = read(Fd, Content.data() + Got, Content.size() - Got)) <= 0) break;
    Whole = Got == Content.size();
  }
  close(Fd);
  return Whole;
}

}  // namespace

int GetPdfPageCount(const std::string& FileName) {
  try {
    QPDF Pdf;
    Pdf.setSuppressWarnings(true);
    // qpdf reads a file through stdio and seeks before every read, a system call each
    // time; a file of moderate size is read once and parsed in memory instead.
    std::string Content;
    if (ReadSmallFile(FileName, Content, off_t(64) << 20))
      Pdf.processMemoryFile(FileName.c_str(), Content.data(), Content.size());
    else
      Pdf.processFile(FileName.c_str());
    return int(QPDFPageDocumentHelper(Pdf).getAllPages().size());
  } catch (const std::exception&) {
    return -1;
  }
}
