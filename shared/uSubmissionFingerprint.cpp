/*
 * Computes one SHA-256 over a sorted list of the files below a folder and their own digests.
 * SubmissionFingerprint first walks the folder on the calling thread, then sorts the paths, lets
 * several threads hash the files, and builds the list after all have been joined. The threads
 * share only the counter and the result vectors, so the outcome does not depend on which thread
 * finishes first. Any failure ends the run with Error set and Hex empty.
 */
#include "uSubmissionFingerprint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "uFileDescriptor.h"
#include "uMD5.h"

namespace fs = std::filesystem;

namespace {

struct TDigest {
  EVP_MD_CTX* Context = EVP_MD_CTX_new();
  TDigest() {
    if (Context) EVP_DigestInit_ex(Context, EVP_sha256(), nullptr);
  }
  ~TDigest() { EVP_MD_CTX_free(Context); }
  TDigest(const TDigest&) = delete;
  TDigest& operator=(const TDigest&) = delete;
  void Update(const void* Data, size_t Size) {
    if (Size) EVP_DigestUpdate(Context, Data, Size);
  }
  // Finishes the context, so it is called once, after the last Update.
  std::string Hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(Context, digest, &size);
    return HexOf(digest, size);
  }
};

// The SHA-256 of a regular file, read without following a link; empty with the reason.
std::string Sha256OfFile(const std::string& Path, std::string& Error) {
  // O_NOFOLLOW makes the open fail if the path has become a symbolic link since the listing;
  // O_NONBLOCK keeps the open from waiting for a writer if it has become a pipe.
  const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    Error = std::strerror(errno);
    return {};
  }
  TFd guard{fd};
  struct stat info {};
  // Asks about the opened descriptor, not the path, so the check holds for the very file that is
  // read below.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    Error = "not a regular file";
    return {};
  }
  TDigest digest;
  // One buffer for each thread, made once and not cleared: most files are a few
  // kilobytes, and clearing a large buffer for each cost more than reading it.
  constexpr size_t BufferSize = size_t(1) << 20;
  thread_local const std::unique_ptr<char[]> Buffer = std::make_unique_for_overwrite<char[]>(BufferSize);
  for (;;) {
    const ssize_t n = ::read(fd, Buffer.get(), BufferSize);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Error = std::strerror(errno);
      return {};
    }
    if (n == 0) break;
    digest.Update(Buffer.get(), static_cast<size_t>(n));
  }
  return digest.Hex();
}

// The line of one file, as sha256sum writes it.
std::string ListLine(const std::string& Sha256, const std::string& Path) {
  if (Path.find_first_of("\\\n") == std::string::npos) return Sha256 + "  " + Path + "\n";
  std::string escaped;
  // The path a\b becomes a\\b, and the backslash put before the digest marks the line as escaped.
  for (const char c : Path) escaped += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : std::string(1, c);
  return "\\" + Sha256 + "  " + escaped + "\n";
}

}  // namespace

TSubmissionFingerprint SubmissionFingerprint(const std::string& VersionFolder, int Threads) {
  TSubmissionFingerprint result;
  const fs::path root = fs::path(VersionFolder).lexically_normal();
  std::vector<std::string> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    // The kinds come with the listing: no status call per entry. An entry that is no
    // link is what it says it is.
    const bool link = it->is_symlink(ec);
    // is_directory and is_regular_file follow links, so the link test has to come first. Each !ec
    // stops the chain at the first error, which a later successful call would otherwise clear.
    const bool folder = !ec && !link && it->is_directory(ec);
    const bool regular = !ec && !link && !folder && it->is_regular_file(ec);
    if (ec) break;
    if (folder) continue;
    const std::string relative = it->path().lexically_relative(root).string();
    if (!regular) {
      result.Error = "'" + relative + "' is " + (link ? "a symbolic link" : "not a regular file");
      return result;
    }
    files.push_back(relative);
  }
  // Covers both a root that could not be opened, where the loop never ran, and a walk that broke
  // off midway; a partial list must not be hashed.
  if (ec) {
    result.Error = "'" + root.string() + "' cannot be listed: " + ec.message();
    return result;
  }
  // Byte order of the paths, as "LC_ALL=C sort" gives it.
  std::sort(files.begin(), files.end());

  // Sized before the threads start, so the elements never move while threads write to them.
  std::vector<std::string> digests(files.size()), errors(files.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    // next++ hands each index to exactly one thread, which writes only its own slots; no lock is
    // needed.
    for (size_t i; (i = next++) < files.size();) digests[i] = Sha256OfFile((root / files[i]).string(), errors[i]);
  };
  unsigned count = Threads > 0 ? unsigned(Threads) : std::max(1u, std::thread::hardware_concurrency());
  // No more threads than files, but at least one. With Threads 8 and 3 files count is 3: two
  // threads are started and the calling thread is the third.
  count = static_cast<unsigned>(std::min<size_t>(count, std::max<size_t>(files.size(), 1)));
  std::vector<std::thread> workers;
  for (unsigned t = 1; t < count; ++t) workers.emplace_back(work);
  work();
  for (std::thread& t : workers) t.join();

  for (size_t i = 0; i < files.size(); ++i) {
    // A finished digest is never empty, so an empty one means failure. The first failing file in
    // path order is the one reported.
    if (digests[i].empty()) {
      result.Error = "'" + files[i] + "' cannot be read: " + errors[i];
      result.List.clear();
      return result;
    }
    result.List += ListLine(digests[i], files[i]);
  }
  result.Hex = Sha256Hex(result.List);
  result.Files = static_cast<int>(files.size());
  return result;
}

bool IsFingerprintText(const std::string& Text) {
  return Text.size() == 64 && std::all_of(Text.begin(), Text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

std::string Sha256Hex(std::string_view Bytes) {
  TDigest digest;
  digest.Update(Bytes.data(), Bytes.size());
  return digest.Hex();
}
