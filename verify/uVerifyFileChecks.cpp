#define POINTERHOLDER_TRANSITION 4
#include "uVerifyFileChecks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include "uMD5.h"

namespace {

// Files up to this size are read into memory whole, so that the PDF check reads the
// same bytes as the digest; larger ones are digested piece by piece.
constexpr uint64_t WholeFileLimit = uint64_t(512) << 20;
constexpr size_t PieceSize = size_t(8) << 20;

// A buffer that grows and is never cleared: filling it costs no zeroing.
struct TBuffer {
  std::unique_ptr<char[]> Data;
  size_t Capacity = 0;
  char* Reserve(size_t Size) {
    if (Size > Capacity) {
      Data.reset(new char[Size]);
      Capacity = Size;
    }
    return Data.get();
  }
};

// Reads up to Size bytes; the count read, or -1.
ssize_t ReadFully(int Fd, char* Out, size_t Size) {
  size_t done = 0;
  while (done < Size) {
    ssize_t n = read(Fd, Out + done, Size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

void RunCheck(TFileCheck& Check, TBuffer& Buffer) {
  // Not following a link and not waiting on a pipe: the path was resolved to a regular
  // file before, and anything else found now is refused.
  const int fd = open(Check.Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    Check.ReadError = std::strerror(errno);
    return;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    Check.ReadError = "not a regular file";
    close(fd);
    return;
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  TMD5 md5;
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  if (size <= WholeFileLimit) {
    char* data = Buffer.Reserve(std::max<size_t>(size, 1));
    const ssize_t n = ReadFully(fd, data, size);
    close(fd);
    if (n < 0) {
      Check.ReadError = std::strerror(errno);
      return;
    }
    md5.Update(data, static_cast<size_t>(n));
    Check.Md5 = md5.HexDigest();
    if (Check.Pdf) Check.Pages = PdfPagesOf(data, static_cast<size_t>(n), Check.Path, Check.PdfError);
    return;
  }
  char* piece = Buffer.Reserve(PieceSize);
  for (;;) {
    const ssize_t n = ReadFully(fd, piece, PieceSize);
    if (n < 0) {
      Check.ReadError = std::strerror(errno);
      close(fd);
      return;
    }
    md5.Update(piece, static_cast<size_t>(n));
    if (static_cast<size_t>(n) < PieceSize) break;
  }
  close(fd);
  Check.Md5 = md5.HexDigest();
  if (Check.Pdf) Check.PdfError = "larger than " + std::to_string(WholeFileLimit >> 20) + " MiB, not opened";
}

}  // namespace

int PdfPagesOf(const char* Data, size_t Size, const std::string& Name, std::string& Error) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    // A damaged file is refused, never repaired in passing.
    pdf.setAttemptRecovery(false);
    pdf.processMemoryFile(Name.c_str(), Data, Size);
    const auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    for (auto page : pages) {
      QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
      if (contents.isArray()) {
        for (int i = 0; i < contents.getArrayNItems(); ++i) contents.getArrayItem(i).isStream();
      } else {
        contents.isStream();
      }
    }
    if (pdf.anyWarnings()) {
      Error = pdf.getWarnings().front().getMessageDetail();
      return -1;
    }
    if (pages.empty()) {
      Error = "it has no pages";
      return -1;
    }
    return static_cast<int>(pages.size());
  } catch (const QPDFExc& e) {
    Error = e.getMessageDetail();
    return -1;
  } catch (const std::exception& e) {
    Error = e.what();
    return -1;
  }
}

void RunFileChecks(std::vector<TFileCheck>& Checks, int Threads) {
  if (Checks.empty()) return;
  if (Threads <= 0) Threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  Threads = std::min<int>(Threads, static_cast<int>(Checks.size()));
  std::atomic<size_t> next = 0;
  auto work = [&] {
    TBuffer buffer;
    for (size_t i; (i = next++) < Checks.size();) RunCheck(Checks[i], buffer);
  };
  std::vector<std::thread> workers;
  for (int t = 1; t < Threads; ++t) workers.emplace_back(work);
  work();
  for (std::thread& worker : workers) worker.join();
}
