/*
 * Loads a whole file into memory through one descriptor, so the type and size checks apply to the
 * very file that is then read.
 */
#include "uVerifyReadFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr off_t SmallFileLimit = off_t(256) << 20;

}  // namespace

bool ReadSmallFile(const std::string& Path, std::string& Bytes, std::string& Error) {
  // O_NOFOLLOW makes a final symbolic link fail here; O_NONBLOCK keeps open from hanging on a pipe
  // without a writer.
  const int fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    Error = std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > SmallFileLimit) {
    Error = S_ISREG(info.st_mode) ? "larger than 256 MiB" : "not a regular file";
    close(fd);
    return false;
  }
  Bytes.resize(static_cast<size_t>(info.st_size));
  size_t done = 0;
  while (done < Bytes.size()) {
    const ssize_t n = read(fd, Bytes.data() + done, Bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  // Drops the unfilled tail when the file ended early.
  Bytes.resize(done);
  return true;
}
