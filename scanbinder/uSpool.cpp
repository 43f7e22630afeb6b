/*
 * Appends data to a scratch file made beside the PDF at the first write, and cuts it back to an
 * earlier length.
 */
#include "uSpool.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

TSpool::~TSpool() {
  if (File >= 0) close(File);
}

void TSpool::Fail(const char* What, int Error) const {
  throw TSpoolError("Cannot " + std::string(What) + " a scratch file beside \"" + PdfFileName +
                    "\": " + std::strerror(Error));
}

void TSpool::Write(const void* Data, size_t Size) {
  if (File < 0) {
    std::string Name = PdfFileName + ".XXXXXX";
    File = mkostemp(Name.data(), O_CLOEXEC);
    if (File < 0) Fail("create", errno);
    // From here the open descriptor alone keeps the data, so it vanishes even if the process is
    // killed.
    unlink(Name.c_str());
  }
  const char* P = static_cast<const char*>(Data);
  while (Size > 0) {
    const ssize_t Done = write(File, P, Size);
    if (Done < 0 && errno == EINTR) continue;
    if (Done <= 0) Fail("write", Done < 0 ? errno : ENOSPC);
    P += Done;
    Size -= size_t(Done);
    Written += uint64_t(Done);
  }
}

void TSpool::Truncate(uint64_t Size) {
  if (File < 0 || Size >= Written) return;
  // ftruncate leaves the offset alone; without the seek the next write would leave a gap of zeros.
  if (ftruncate(File, off_t(Size)) != 0 || lseek(File, off_t(Size), SEEK_SET) != off_t(Size))
    Fail("cut", errno);
  Written = Size;
}
