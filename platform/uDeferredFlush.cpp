#include "uDeferredFlush.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "uFileWriter.h"

namespace fs = std::filesystem;

namespace {

// After the write-back, asking a file costs an open and a close; a few threads share them.
constexpr std::size_t CheckThreads = 4;

std::string WithoutFinalSlash(std::string Path) {
  while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
  return Path;
}

// Writes back what of Path is not yet on disk and waits for it: 0, or the system's error
// number, also for a write-back that failed earlier and that nobody has been told of.
int WaitForFile(const std::string& Path) {
  const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
  if (Fd < 0) return errno;
  int Error = ::sync_file_range(Fd, 0, 0,
                                SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) == 0
                  ? 0
                  : errno;
  if (::close(Fd) != 0 && Error == 0) Error = errno;
  return Error;
}

// Asks every file of Paths on a few threads; the first failure in list order wins.
std::string WaitForAll(const std::vector<std::string>& Paths) {
  std::atomic<std::size_t> Next{0};
  std::mutex Mutex;
  std::size_t FailedAt = Paths.size();
  int FailedError = 0;
  const auto Work = [&] {
    for (std::size_t I = Next++; I < Paths.size(); I = Next++) {
      if (const int Error = WaitForFile(Paths[I])) {
        const std::lock_guard<std::mutex> Lock(Mutex);
        if (I < FailedAt) FailedAt = I, FailedError = Error;
      }
    }
  };
  std::vector<std::thread> Threads;
  const std::size_t Count = std::min(CheckThreads, Paths.size() / 256 + 1);
  for (std::size_t T = 1; T < Count; ++T) Threads.emplace_back(Work);
  Work();
  for (std::thread& Thread : Threads) Thread.join();
  return FailedAt < Paths.size() ? WriteErrorText(Paths[FailedAt], FailedError) : std::string();
}

}  // namespace

TDeferredFlush::TDeferredFlush(std::string Folder, bool FilesInPlace) : FFolder(std::move(Folder)) {
  const fs::path Parent = fs::path(WithoutFinalSlash(FFolder)).parent_path();
  FParentFd = ::open(Parent.empty() ? "." : Parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (FParentFd < 0) FParentError = errno;
  DeferFlushBelow(FFolder, FilesInPlace);
}

TDeferredFlush::~TDeferredFlush() {
  EndDeferredFlush(FFolder);
  if (FParentFd >= 0) ::close(FParentFd);
}

std::string TDeferredFlush::Flush() {
  std::vector<std::string> Files;
  std::error_code Ec;
  for (fs::recursive_directory_iterator It(FFolder, Ec), End; !Ec && It != End; It.increment(Ec)) {
    // The kinds come with the listing: no status call per entry.
    if (!It->is_symlink(Ec) && It->is_regular_file(Ec)) Files.push_back(It->path().string());
  }
  const std::string Folder = WithoutFinalSlash(FFolder);
  if (Ec) return "Cannot read the folder \"" + Folder + "\": " + Ec.message();
  if (FParentFd < 0) return WriteErrorText(Folder, FParentError);
  // One write-back of the file system: the files' data, their inodes and the folders
  // that name them, and one emptying of the disk's cache.
  const int SyncError = ::syncfs(FParentFd) == 0 ? 0 : errno;
  // Each file then tells whether its own write-back failed, so that the error names it.
  if (std::string Problem = WaitForAll(Files); !Problem.empty()) return Problem;
  return SyncError ? WriteErrorText(Folder, SyncError) : std::string();
}
