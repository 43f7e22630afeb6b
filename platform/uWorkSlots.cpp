#include "uWorkSlots.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

namespace {

constexpr int PollMilliseconds = 100;  // how often a waiting Take looks at its stop flag

}  // namespace

std::unique_ptr<TWorkSlots> TWorkSlots::Create(int Count) {
  if (Count < 1) return nullptr;
  // A folder only this user can enter, so that no one else can take or add slots.
  std::error_code Ec;
  const std::filesystem::path Temp = std::filesystem::temp_directory_path(Ec);
  if (Ec) return nullptr;
  std::string Folder = (Temp / (std::string(FolderPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
  if (!::mkdtemp(Folder.data())) return nullptr;
  const std::string Path = Folder + "/slots";
  // The pipe is opened for reading and writing: the open does not wait for a peer, and
  // the bytes stay in the pipe while this end is open, whoever else comes and goes.
  const int Fd = ::mkfifo(Path.c_str(), 0600) == 0 ? ::open(Path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC) : -1;
  const std::string Free(size_t(Count), 's');
  if (Fd < 0 || ::write(Fd, Free.data(), Free.size()) != ssize_t(Free.size())) {
    if (Fd >= 0) ::close(Fd);
    ::unlink(Path.c_str());
    ::rmdir(Folder.c_str());
    return nullptr;
  }
  return std::unique_ptr<TWorkSlots>(new TWorkSlots(Fd, Path, Folder));
}

std::unique_ptr<TWorkSlots> TWorkSlots::Open(const std::string& Path) {
  struct stat Info {};
  if (::stat(Path.c_str(), &Info) != 0 || !S_ISFIFO(Info.st_mode)) return nullptr;
  const int Fd = ::open(Path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) return nullptr;
  return std::unique_ptr<TWorkSlots>(new TWorkSlots(Fd, Path, {}));
}

TWorkSlots::~TWorkSlots() {
  ::close(FFd);
  if (!FFolder.empty()) {
    ::unlink(FPath.c_str());
    ::rmdir(FFolder.c_str());
  }
}

bool TWorkSlots::TryTake() {
  char Slot;
  for (;;) {
    const ssize_t N = ::read(FFd, &Slot, 1);
    if (N == 1) return true;
    if (N < 0 && errno == EINTR) continue;
    return false;  // EAGAIN: none free
  }
}

bool TWorkSlots::TakeWithin(int Milliseconds) {
  if (TryTake()) return true;
  pollfd Wait{FFd, POLLIN, 0};
  return ::poll(&Wait, 1, Milliseconds) > 0 && TryTake();
}

bool TWorkSlots::Take(const std::function<bool()>& Stopped, int Patience) {
  const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(Patience);
  for (;;) {
    if (Stopped && Stopped()) return false;
    if (TryTake()) return true;
    if (std::chrono::steady_clock::now() >= Until) return false;
    // Several processes wait on the same pipe: a byte that one of them sees may be gone
    // before this one reads, so the read above decides, not the wake-up.
    pollfd Wait{FFd, POLLIN, 0};
    ::poll(&Wait, 1, PollMilliseconds);
  }
}

void TWorkSlots::Give() {
  const char Slot = 's';
  while (::write(FFd, &Slot, 1) < 0 && errno == EINTR) {
  }
}
