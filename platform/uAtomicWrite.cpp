#include "uAtomicWrite.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "uErrors.h"
#include "uFileWriter.h"

namespace fs = std::filesystem;

namespace {

// Removes Path (named Name, Prefix.size() characters of it the prefix) when it is a work
// entry of a process that is gone and belongs to this user.
void RemoveIfStale(const fs::path& Path, const std::string& Name, size_t PrefixSize) {
  const size_t dash = Name.find('-', PrefixSize);
  if (dash == std::string::npos || dash == PrefixSize) return;
  const std::string digits = Name.substr(PrefixSize, dash - PrefixSize);
  if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) return;
  const pid_t pid = static_cast<pid_t>(std::stol(digits));
  // Only when the process is known to be gone: a process of another user answers
  // EPERM and counts as running.
  if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) return;
  struct stat st {};
  if (::lstat(Path.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return;
  std::error_code removeError;
  fs::remove_all(Path, removeError);
}

}  // namespace

void RemoveStaleWorkEntries(const std::string& Folder, const std::string& Prefix) {
  std::error_code ec;
  for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(Prefix)) RemoveIfStale(it->path(), name, Prefix.size());
  }
}

namespace {

// Removes the temporary files that killed writers left for File. A folder is listed once
// per process, at the first file written into it, and what looks like a temporary is
// kept aside for the file it belongs to: listing a folder of many files for each of them
// would make writing them cost the square of their number. Only processes that are gone
// leave such files, so what one leaves after that listing waits for the next process.
// A folder this process has just made holds none and is not listed.
void RemoveStaleTemporaries(const std::string& File, bool NewFolder) {
  static std::mutex Mutex;
  static std::unordered_map<std::string, std::vector<std::string>> Leftovers;
  const fs::path Path(File);
  const std::string Folder = Path.parent_path().string();
  const std::string Prefix = Path.filename().string() + ".tmp";
  std::vector<std::string> Names;
  {
    const std::lock_guard<std::mutex> Lock(Mutex);
    const auto [Known, Added] = Leftovers.try_emplace(Folder);
    std::vector<std::string>& Found = Known->second;
    if (Added && !NewFolder) {
      std::error_code ec;
      for (fs::directory_iterator it(Folder.empty() ? "." : Folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.find(".tmp") != std::string::npos) Found.push_back(std::move(name));
      }
    }
    for (auto It = Found.begin(); It != Found.end();) {
      if (It->starts_with(Prefix)) {
        Names.push_back(std::move(*It));
        It = Found.erase(It);
      } else {
        ++It;
      }
    }
  }
  for (const std::string& Name : Names) RemoveIfStale(Path.parent_path() / Name, Name, Prefix.size());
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
  auto fail = [&](int error) { throw EFileWriteError(FileName, error); };
  // A folder that cannot be made is the reason a file in it cannot be written: its
  // error is reported rather than the "No such file or directory" of the open after it.
  std::error_code folderError;
  bool madeFolder = false;
  const auto makeFolder = [&folderError, &madeFolder](const fs::path& File) {
    std::error_code ec;
    madeFolder = File.has_parent_path() && fs::create_directories(File.parent_path(), ec);
    if (!madeFolder && ec) folderError = ec;
  };
  makeFolder(FileName);
  // A file of a folder that is the run's own work needs no temporary name.
  if (!folderError && WriteFileInPlace(FileName, Bytes)) return;
  const std::string path = LinkTarget(FileName);
  if (path != FileName) makeFolder(path);

  // A file its owner made read-only stays as it is, also for a privileged user.
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) fail(S_ISDIR(existing.st_mode) ? EISDIR : EINVAL);
  if (exists && (!(existing.st_mode & S_IWUSR) || ::access(path.c_str(), W_OK) != 0)) fail(EACCES);

  // The temporary name beside the target carries the process id, so that a later write
  // removes what a killed one left.
  RemoveStaleTemporaries(path, madeFolder);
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
