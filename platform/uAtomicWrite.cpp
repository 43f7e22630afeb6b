#include "uAtomicWrite.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "uErrors.h"
#include "uFileWriter.h"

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
  auto fail = [&](int error) { throw EFileWriteError(FileName, error); };
  // A folder that cannot be made is the reason a file in it cannot be written: its
  // error is reported rather than the "No such file or directory" of the open after it.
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

  // The temporary name beside the target carries the process id, so that a later write
  // removes what a killed one left.
  RemoveStaleWorkEntries(fs::path(path).parent_path().string(), fs::path(path).filename().string() + ".tmp");
  std::optional<TFileWriter> writer;
  try {
    writer.emplace(path);
  } catch (const EFileWriteError& E) {
    const int error = E.Error();
    if (error == ENOENT && folderError) fail(folderError.value());
    // A folder that takes no new file while the file itself may be written: written in
    // place, the one way left to store the text.
    if (!exists || (error != EACCES && error != EPERM)) fail(error);
    if (const int inPlaceError = WriteFileDirectly(path, Bytes, O_TRUNC, true)) fail(inPlaceError);
    return;
  }
  // The new file keeps the old one's permissions (a private 0600 stays private).
  if (exists && ::fchmod(writer->Fd(), existing.st_mode & 07777) != 0) fail(errno);
  try {
    writer->Write(Bytes);
    writer->Commit();
  } catch (const EFileWriteError& E) {
    // Named as the caller named it, not by the file a link leads to.
    fail(E.Error());
  }
}
