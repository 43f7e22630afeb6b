#include "uFileFunctions.h"
#include "uFileDescriptor.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "uAtomicWrite.h"
#include "uErrors.h"
#include "uFileWriter.h"
#include "uMD5.h"
#include "uTextFunctions.h"

namespace fs = std::filesystem;

namespace {

// Names in the order they are listed: letter case ignored, then byte order.
bool NameLess(const std::string& A, const std::string& B) {
  std::string a = LowerCaseAscii(A), b = LowerCaseAscii(B);
  return a != b ? a < b : A < B;
}

}  // namespace

bool CopyFileTo(const std::string& Source, const std::string& Destination, std::string* Problem,
                std::string* Checksum) {
  // Every failure sets errno and, when asked for, the sentence that names the file.
  const auto fail = [&](int Error, const std::string& Text) {
    if (Problem) *Problem = Text;
    errno = Error;
    return false;
  };
  const auto readFailure = [&](int Error) {
    return fail(Error, "Cannot read file \"" + Source + "\": " + std::strerror(Error));
  };
  std::error_code ec;
  fs::path target(Destination);
  if (fs::is_directory(target, ec)) target /= fs::path(Source).filename();
  // A folder that cannot be made is the reason the copy fails, not the missing folder
  // that writing the copy would meet after it.
  if (target.has_parent_path() && !fs::create_directories(target.parent_path(), ec) && ec)
    return fail(ec.value(), "Cannot create the folder \"" + target.parent_path().string() + "\": " + ec.message());

  // Non-blocking, so that a pipe or a device cannot hold the open; only a regular file
  // is then read.
  TFd in{::open(Source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (in.Fd < 0) return readFailure(errno);
  struct stat st {};
  if (::fstat(in.Fd, &st) != 0) return readFailure(errno);
  if (!S_ISREG(st.st_mode)) return readFailure(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  // A read-only destination (no owner write permission, even for a privileged user)
  // is not replaced, and a file is never copied onto itself.
  const auto writeFailure = [&](int Error) { return fail(Error, WriteErrorText(target.string(), Error)); };
  struct stat dst {};
  if (::stat(target.c_str(), &dst) == 0) {
    if (S_ISDIR(dst.st_mode)) return writeFailure(EISDIR);
    if (!(dst.st_mode & S_IWUSR) || ::access(target.c_str(), W_OK) != 0) return writeFailure(EACCES);
    if (dst.st_dev == st.st_dev && dst.st_ino == st.st_ino) return writeFailure(EINVAL);
  }

  // Written whole under a temporary name and renamed at the end: a copy that fails
  // leaves the destination as it was, never a part of the source under its name.
  try {
    TFileWriter out(target.string());
    // A block of up to 1 MiB, no larger than the file needs and not zero-filled: page
    // images are a few kilobytes, and clearing a large buffer per copy cost more than
    // the copy itself.
    const size_t bufferSize = size_t(std::clamp<off_t>(st.st_size + 1, 4096, off_t(1) << 20));
    const std::unique_ptr<char[]> buffer(new char[bufferSize]);
    std::optional<TMD5> digest;
    if (Checksum) digest.emplace();
    for (;;) {
      ssize_t n = ::read(in.Fd, buffer.get(), bufferSize);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return readFailure(errno);
      if (n == 0) break;
      out.Write(buffer.get(), size_t(n));
      if (digest) digest->Update(buffer.get(), size_t(n));
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(out.Fd(), times) != 0) return writeFailure(errno);
    out.Commit();
    if (digest) *Checksum = digest->HexDigest();
  } catch (const EFileWriteError& E) {
    return fail(E.Error(), E.what());
  }
  return true;
}

std::string DossierFileProblem(const std::string& File, const std::string& Volume,
                               std::string* RealPath) {
  std::error_code ec;
  const fs::path real = fs::canonical(File, ec);
  if (ec) return "The file cannot be read: " + ec.message();
  const fs::path root = fs::canonical(Volume, ec);
  if (ec) return "The volume folder cannot be read: " + ec.message();
  // Inside means below the root, compared component by component.
  const auto [rootEnd, realEnd] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  if (rootEnd != root.end() || realEnd == real.end())
    return "The file is a link to \"" + real.string() + "\" outside its volume";
  struct stat st {};
  if (::stat(real.c_str(), &st) != 0) return std::string("The file cannot be read: ") + std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return "The file is not a regular file";
  if (RealPath) *RealPath = real.string();
  return {};
}

std::optional<std::string> TDossierFileChecker::Resolved(const std::string& Folder) {
  {
    const std::lock_guard<std::mutex> Lock(FMutex);
    const auto Known = FFolders.find(Folder);
    if (Known != FFolders.end()) return Known->second;
  }
  std::error_code ec;
  const fs::path real = fs::canonical(Folder, ec);
  std::optional<std::string> Result;
  if (!ec) Result = real.string();
  const std::lock_guard<std::mutex> Lock(FMutex);
  FFolders.emplace(Folder, Result);
  return Result;
}

std::string TDossierFileChecker::Problem(const std::string& File, const std::string& Volume,
                                         std::string* RealPath) {
  // A plain file with a plain name below a resolved folder: its resolved path is the
  // folder's followed by its name.
  const size_t slash = File.rfind('/');
  const std::string name = slash == std::string::npos ? File : File.substr(slash + 1);
  struct stat st {};
  if (slash != std::string::npos && !name.empty() && name != "." && name != ".." &&
      ::lstat(File.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    const std::optional<std::string> folder = Resolved(File.substr(0, slash + 1));
    const std::optional<std::string> root = Resolved(Volume);
    if (folder && root) {
      const fs::path real = fs::path(*folder) / name, rootPath(*root);
      const auto [rootEnd, realEnd] = std::mismatch(rootPath.begin(), rootPath.end(), real.begin(), real.end());
      if (rootEnd == rootPath.end() && realEnd != real.end()) {
        if (RealPath) *RealPath = real.string();
        return {};
      }
    }
  }
  return DossierFileProblem(File, Volume, RealPath);
}

void TDossierFileChecker::Clear() {
  const std::lock_guard<std::mutex> Lock(FMutex);
  FFolders.clear();
}

void FindFiles(std::vector<std::string>& List, const std::string& Directory, const std::string& Mask,
               bool Recurse, std::vector<std::string>* Unlisted) {
  std::string dir = IncludeTrailingSlash(Directory);
  // "*.*" stands for every name, also names without a full stop.
  std::string pattern = Mask == "*.*" ? "*" : Mask;
  std::vector<std::string> files, subdirs;
  std::error_code ec;
  for (fs::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::error_code typeError;
    if (it->is_directory(typeError)) {
      // Hidden directories are not searched; nor are links to directories, which could
      // lead back up the tree.
      if (Recurse && name[0] != '.' && !it->is_symlink(typeError)) subdirs.push_back(name);
    } else if (::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) {
      files.push_back(name);
    }
  }
  if (ec && Unlisted) Unlisted->push_back(dir);
  std::sort(files.begin(), files.end(), NameLess);
  std::sort(subdirs.begin(), subdirs.end(), NameLess);
  for (const auto& name : files) List.push_back(dir + name);
  for (const auto& name : subdirs) FindFiles(List, dir + name, Mask, Recurse, Unlisted);
}

bool FileContainsText(std::string_view Text, const std::string& FileName) {
  TFd in{::open(FileName.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.Fd < 0)
    throw EFOpenError("Cannot open file \"" + FileName + "\". " + std::strerror(errno));
  if (Text.empty()) return false;
  // Each read starts Text.size() - 1 bytes before the end of the previous block, so an
  // occurrence across the edge is found. A text longer than a block gets a larger
  // block, so that every read moves forward.
  const size_t blockSize = std::max<size_t>(16384, 2 * Text.size());
  std::vector<char> block(blockSize);
  off_t offset = 0;
  for (;;) {
    size_t got = 0;
    while (got < blockSize) {
      ssize_t n = ::pread(in.Fd, block.data() + got, blockSize - got, offset + off_t(got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw EInOutError("Cannot read file \"" + FileName + "\". " + std::strerror(errno));
      if (n == 0) break;
      got += size_t(n);
    }
    if (std::string_view(block.data(), got).find(Text) != std::string_view::npos) return true;
    if (got < blockSize) return false;
    offset += off_t(got - (Text.size() - 1));
  }
}

void CreatePlaceholderFile(const std::string& FileName) {
  std::error_code ec;
  fs::path path(FileName);
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  const auto fail = [&](int Error) {
    throw EFCreateError("Cannot create file \"" + FileName + "\". " + std::strerror(Error));
  };
  if (const int error = WriteFileDirectly(FileName, " ", O_CREAT | O_TRUNC)) fail(error);
}

std::string WriteTextFile(const std::string& Name, std::string_view Text) {
  // A regular file is written whole (replaced only once all of it is on disk); anything
  // else (a pipe, a terminal, /dev/stdout) takes the text as it comes, every write checked.
  struct stat st {};
  if (::stat(Name.c_str(), &st) != 0 || S_ISREG(st.st_mode)) {
    try {
      WriteFileAtomically(Name, Text);
      return {};
    } catch (const EFileWriteError& e) {
      return std::strerror(e.Error());
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  if (const int error = WriteFileDirectly(Name, Text, 0)) return std::strerror(error);
  return {};
}
