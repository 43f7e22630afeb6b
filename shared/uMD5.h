#pragma once
// MD5 digests (RFC 1321) through OpenSSL, as 32 lower-case hexadecimal digits.

#include <memory>
#include <string>
#include <string_view>

class TMD5 {
public:
  TMD5();
  ~TMD5();
  TMD5(const TMD5&) = delete;
  TMD5& operator=(const TMD5&) = delete;

  void Update(const void* Data, size_t Size);
  void Update(std::string_view Data) { Update(Data.data(), Data.size()); }
  // The digest of everything given so far; the object is then spent.
  std::string HexDigest();

private:
  struct TState;
  std::unique_ptr<TState> State;
};

// Bytes as lower-case hexadecimal digits, two a byte (the form digests are written in).
std::string HexOf(const unsigned char* Bytes, size_t Size);

// The digest of a text.
std::string MD5Hex(std::string_view Data);

// The digest of a file's content; a file that cannot be opened or read raises
// EFOpenError naming the file.
std::string MD5File(const std::string& FileName);
