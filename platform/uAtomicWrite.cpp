#include "uAtomicWrite.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "uErrors.h"

namespace fs = std::filesystem;

void RemoveStaleWorkEntries(const std::string& Folder, const std::string& Prefix) {
  std::error_code ec;
  for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(Prefix)) continue;
    const size_t dash = name.find('-', Prefix.size());
    if (dash == std::string::npos || dash == Prefix.size()) continue;
    const std::string digits = name.substr(Prefix.size(), dash - Prefix.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(digits));
    // Only when the process is known to be gone: a process of another user answers
    // EPERM and counts as running.
    if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || st.st_uid != ::geteuid()) continue;
    std::error_code removeError;
    fs::remove_all(it->path(), removeError);
  }
}

namespace {

// Writes all of Bytes to Fd; the errno of a failure, else 0.
int WriteAllBytes(int Fd, std::string_view Bytes) {
  const char* data = Bytes.data();
  size_t left = Bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(Fd, data, left);
    if (n < 0) {
      if (errno != EINTR) return errno;
    } else {
      data += n;
      left -= size_t(n);
    }
  }
  return 0;
}

// The file a name stands for after following its symbolic links (also a link whose
// target does not exist yet): the new text belongs there, and the link stays a link.
std::string LinkTarget(const std::string& FileName) {
  namespace fs = std::filesystem;
  fs::path path(FileName);
  std::error_code ec;
  for (int hop = 0; hop < 40 && fs::is_symlink(fs::symlink_status(path, ec)); ++hop) {
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) break;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path.string();
}

}  // namespace

void WriteFileAtomically(const std::string& FileName, std::string_view Bytes) {
  namespace fs = std::filesystem;
  auto fail = [&](int error) {
    throw EInOutError("Cannot write file \"" + FileName + "\": " + std::strerror(error));
  };
  // A folder that cannot be made is the reason a file in it cannot be written: its
  // error is told rather than the "No such file or directory" of the open after it.
  std::error_code folderError;
  const auto makeFolder = [&folderError](const fs::path& File) {
    std::error_code ec;
    if (File.has_parent_path() && !fs::create_directories(File.parent_path(), ec) && ec) folderError = ec;
  };
  makeFolder(FileName);
  const std::string path = LinkTarget(FileName);
  makeFolder(path);

  // A file its owner made read-only stays as it is, also for a privileged user.
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) fail(S_ISDIR(existing.st_mode) ? EISDIR : EINVAL);
  if (exists && (!(existing.st_mode & S_IWUSR) || ::access(path.c_str(), W_OK) != 0)) fail(EACCES);

  // A unique temporary name beside the target, so that the rename stays on one file
  // system; it carries the process id, so that a later write removes what a killed
  // one left.
  RemoveStaleWorkEntries(fs::path(path).parent_path().string(), fs::path(path).filename().string() + ".tmp");
  static std::atomic<unsigned> counter{0};
  int fd = -1;
  std::string temp;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT && folderError) fail(folderError.value());
    // A folder that takes no new file while the file itself may be written: written in
    // place, the one way left to store the text.
    if (!exists || (error != EACCES && error != EPERM)) fail(error);
    const int in = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (in < 0) fail(errno);
    int inPlaceError = WriteAllBytes(in, Bytes);
    if (!inPlaceError && ::fsync(in) != 0) inPlaceError = errno;
    if (::close(in) != 0 && !inPlaceError) inPlaceError = errno;
    if (inPlaceError) fail(inPlaceError);
    return;
  }

  int error = WriteAllBytes(fd, Bytes);
  // The new file keeps the old one's permissions (a private 0600 stays private).
  if (!error && exists && ::fchmod(fd, existing.st_mode & 07777) != 0) error = errno;
  if (!error && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && !error) error = errno;
  if (!error && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(temp.c_str());
    fail(error);
  }
}
