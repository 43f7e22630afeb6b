#include "uFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

struct TDeferredFolder {
  std::string Folder;
  bool FilesInPlace;
};
std::mutex DeferredMutex;
std::vector<TDeferredFolder> DeferredFolders;
// How many deferrals there are: the common case, none, needs no lock.
std::atomic<int> DeferredCount{0};

}  // namespace

void DeferFlushBelow(const std::string& Folder, bool FilesInPlace) {
  const std::lock_guard<std::mutex> Lock(DeferredMutex);
  DeferredFolders.push_back({Folder, FilesInPlace});
  DeferredCount = int(DeferredFolders.size());
}

void EndDeferredFlush(const std::string& Folder) {
  const std::lock_guard<std::mutex> Lock(DeferredMutex);
  for (auto It = DeferredFolders.begin(); It != DeferredFolders.end(); ++It) {
    if (It->Folder == Folder) {
      DeferredFolders.erase(It);
      break;
    }
  }
  DeferredCount = int(DeferredFolders.size());
}

namespace {

// Whether FileName lies below a deferred folder (with InPlaceOnly: one whose new files
// are written in place).
bool BelowDeferredFolder(const std::string& FileName, bool InPlaceOnly) {
  if (DeferredCount == 0) return false;
  const std::lock_guard<std::mutex> Lock(DeferredMutex);
  for (const TDeferredFolder& Deferred : DeferredFolders) {
    const std::string& Folder = Deferred.Folder;
    if ((Deferred.FilesInPlace || !InPlaceOnly) && !Folder.empty() && Folder.back() == '/' &&
        FileName.starts_with(Folder))
      return true;
  }
  return false;
}

}  // namespace

bool FlushIsDeferred(const std::string& FileName) { return BelowDeferredFolder(FileName, false); }

bool FilesInPlace(const std::string& FileName) { return BelowDeferredFolder(FileName, true); }

int WriteAllBytes(int Fd, const void* Data, size_t Size) {
  const char* p = static_cast<const char*>(Data);
  while (Size > 0) {
    const ssize_t n = ::write(Fd, p, Size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that takes nothing of a non-empty buffer would loop for ever; the system
    // does this only when the device is full.
    if (n == 0) return ENOSPC;
    p += n;
    Size -= size_t(n);
  }
  return 0;
}

int SyncAndClose(int Fd) {
  int error = ::fsync(Fd) == 0 ? 0 : errno;
  // A failed close is not retried: on Linux the descriptor is gone all the same.
  if (::close(Fd) != 0 && error == 0) error = errno;
  return error;
}

int WriteFileDirectly(const std::string& FileName, std::string_view Bytes, int Flags, bool Sync) {
  const int fd = ::open(FileName.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | Flags, 0666);
  if (fd < 0) return errno;
  const int writeError = WriteAllBytes(fd, Bytes.data(), Bytes.size());
  const int closeError = Sync ? SyncAndClose(fd) : ::close(fd) == 0 ? 0 : errno;
  return writeError ? writeError : closeError;
}

bool WriteFileInPlace(const std::string& FileName, std::string_view Bytes) {
  if (!FilesInPlace(FileName)) return false;
  int fd = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  const bool created = fd >= 0;
  if (!created && errno == EEXIST) {
    // Only a regular file that its owner may write (a read-only one stays as it is,
    // also for a privileged user), never through a link.
    struct stat existing {};
    if (::lstat(FileName.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode) || !(existing.st_mode & S_IWUSR))
      return false;
    fd = ::open(FileName.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  }
  if (fd < 0) return false;
  int error = WriteAllBytes(fd, Bytes.data(), Bytes.size());
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error) {
    if (created) ::unlink(FileName.c_str());
    throw EFileWriteError(FileName, error);
  }
  return true;
}

std::string WriteErrorText(const std::string& FileName, int Error) {
  return "Cannot write file \"" + FileName + "\": " + std::strerror(Error);
}

TFileWriter::TFileWriter(std::string Target) : FTarget(std::move(Target)) {
  // A new file in a folder that is the caller's own work: written under its own name.
  // Exclusive, so that an existing file (or a link in its place) takes the way below.
  if (FilesInPlace(FTarget)) {
    FFd = ::open(FTarget.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (FFd >= 0) {
      FTemp = FTarget;
      FInPlace = true;
      return;
    }
  }
  // The process id in the name lets a later writer recognise what a killed one left.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100 && FFd < 0; ++attempt) {
    FTemp = FTarget + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    FFd = ::open(FTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (FFd < 0 && errno != EEXIST) break;
  }
  if (FFd < 0) {
    const int error = errno;
    FTemp.clear();
    throw EFileWriteError(FTarget, error);
  }
}

TFileWriter::~TFileWriter() {
  if (FFd >= 0) ::close(FFd);
  if (!FTemp.empty()) ::unlink(FTemp.c_str());
}

void TFileWriter::Fail(int Error) {
  if (FError == 0) FError = Error;
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
  ::unlink(FTemp.c_str());
  FTemp.clear();
  throw EFileWriteError(FTarget, FError);
}

void TFileWriter::Write(const void* Data, size_t Size) {
  if (FFd < 0) throw EFileWriteError(FTarget, FError ? FError : EBADF);
  if (const int error = WriteAllBytes(FFd, Data, Size)) Fail(error);
}

void TFileWriter::Commit() {
  if (FFd < 0) throw EFileWriteError(FTarget, FError ? FError : EBADF);
  const int fd = FFd;
  FFd = -1;
  const int error = !FlushIsDeferred(FTarget) ? SyncAndClose(fd) : ::close(fd) == 0 ? 0 : errno;
  if (error) Fail(error);
  if (!FInPlace && ::rename(FTemp.c_str(), FTarget.c_str()) != 0) Fail(errno);
  FTemp.clear();
}
