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

// Flushes that wait on the disk together; more add nothing on the disks measured.
constexpr std::size_t FlushThreads = 32;

// Opens Path (a file or a folder) and flushes it: 0 or the system's error number.
int FlushPath(const std::string& Path, bool Folder) {
  const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | (Folder ? O_DIRECTORY : 0));
  if (Fd < 0) return errno;
  return SyncAndClose(Fd);
}

// Flushes every path of Paths on several threads; the first failure in list order wins.
std::string FlushAll(const std::vector<std::string>& Paths, bool Folders) {
  std::atomic<std::size_t> Next{0};
  std::mutex Mutex;
  std::size_t FailedAt = Paths.size();
  int FailedError = 0;
  const auto Work = [&] {
    for (std::size_t I = Next++; I < Paths.size(); I = Next++) {
      if (const int Error = FlushPath(Paths[I], Folders)) {
        const std::lock_guard<std::mutex> Lock(Mutex);
        if (I < FailedAt) FailedAt = I, FailedError = Error;
      }
    }
  };
  std::vector<std::thread> Threads;
  const std::size_t Count = std::min(FlushThreads, Paths.size());
  for (std::size_t T = 1; T < Count; ++T) Threads.emplace_back(Work);
  Work();
  for (std::thread& Thread : Threads) Thread.join();
  return FailedAt < Paths.size() ? WriteErrorText(Paths[FailedAt], FailedError) : std::string();
}

}  // namespace

TDeferredFlush::TDeferredFlush(std::string Folder) : FFolder(std::move(Folder)) { DeferFlushBelow(FFolder); }

TDeferredFlush::~TDeferredFlush() { EndDeferredFlush(FFolder); }

std::string TDeferredFlush::Flush() {
  std::vector<std::string> Files;
  std::vector<std::string> Folders;
  std::error_code Ec;
  for (fs::recursive_directory_iterator It(FFolder, Ec), End; !Ec && It != End; It.increment(Ec)) {
    // The kinds come with the listing: no status call per entry.
    if (It->is_symlink(Ec)) continue;
    if (It->is_regular_file(Ec))
      Files.push_back(It->path().string());
    else if (It->is_directory(Ec))
      Folders.push_back(It->path().string());
  }
  if (Ec) return "Cannot read the folder \"" + FFolder + "\": " + Ec.message();
  // The folders after their files, the deepest first, the folder itself last: each
  // folder is flushed once the names in it are final.
  std::sort(Folders.begin(), Folders.end(), [](const std::string& A, const std::string& B) {
    return std::count(A.begin(), A.end(), '/') > std::count(B.begin(), B.end(), '/');
  });
  if (std::string Problem = FlushAll(Files, false); !Problem.empty()) return Problem;
  if (std::string Problem = FlushAll(Folders, true); !Problem.empty()) return Problem;
  // Named like the folders below it, without the final "/".
  std::string Self = FFolder;
  while (Self.size() > 1 && Self.back() == '/') Self.pop_back();
  return FlushAll({Self}, true);
}
