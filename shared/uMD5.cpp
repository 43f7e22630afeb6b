#include "uMD5.h"
#include "uFileDescriptor.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "uErrors.h"

struct TMD5::TState {
  EVP_MD_CTX* Context = EVP_MD_CTX_new();
  ~TState() { EVP_MD_CTX_free(Context); }
};

TMD5::TMD5() : State(std::make_unique<TState>()) {
  if (!State->Context || EVP_DigestInit_ex(State->Context, EVP_md5(), nullptr) != 1)
    throw EDorviError("MD5 is not available");
}

TMD5::~TMD5() = default;

void TMD5::Update(const void* Data, size_t Size) {
  if (Size > 0) EVP_DigestUpdate(State->Context, Data, Size);
}

std::string TMD5::HexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(State->Context, digest, &size);
  return HexOf(digest, size);
}

std::string HexOf(const unsigned char* Bytes, size_t Size) {
  static const char hex[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * Size);
  for (size_t i = 0; i < Size; ++i) {
    text += hex[Bytes[i] >> 4];
    text += hex[Bytes[i] & 15];
  }
  return text;
}

std::string MD5Hex(std::string_view Data) {
  TMD5 md5;
  md5.Update(Data);
  return md5.HexDigest();
}

namespace {

[[noreturn]] void OpenFailed(const std::string& FileName, int Error) {
  throw EFOpenError("Cannot open file \"" + FileName + "\". " + std::strerror(Error));
}

}  // namespace

std::string MD5File(const std::string& FileName) {
  int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) OpenFailed(FileName, errno);
  TFd guard{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) OpenFailed(FileName, errno);
  if (S_ISDIR(st.st_mode)) OpenFailed(FileName, EISDIR);
  TMD5 md5;
  // Large regular files are mapped whole; smaller ones and what cannot be mapped are read
  // in blocks. Unmapping costs every thread of the process a TLB flush, which for the
  // many small PDFs that binding threads check costs more than reading them.
  if (S_ISREG(st.st_mode) && st.st_size >= (16 << 20)) {
    void* map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (map != MAP_FAILED) {
      ::madvise(map, size_t(st.st_size), MADV_SEQUENTIAL);
      md5.Update(map, size_t(st.st_size));
      ::munmap(map, size_t(st.st_size));
      return md5.HexDigest();
    }
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // One block per thread, kept: freeing a block this large would unmap it again.
  thread_local std::vector<char> block(1 << 20);
  for (;;) {
    ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) OpenFailed(FileName, errno);
    if (n == 0) break;
    md5.Update(block.data(), size_t(n));
  }
  return md5.HexDigest();
}
