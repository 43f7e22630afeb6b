#pragma once
// The fingerprint of a submission: one SHA-256 digest that changes with any byte, name or
// file of its version folder. The sender tells it by another channel; the receiver
// computes it again and compares, so one line proves that every file arrived as sent.
// Nothing is written into the submission: the fingerprint is computed from its files.
//
// The canonical list holds one line per regular file of the version folder, sorted by
// the bytes of the relative path: the file's SHA-256 in lower-case hexadecimal digits,
// two spaces and the path ("/" between folders), then a line end. A path holding a
// backslash or a line end has them written as "\\" and "\n" and its line starts with a
// backslash. These are the lines that sha256sum prints, so that the fingerprint (the
// SHA-256 of the list) can also be computed without this program:
//   cd VERSION && find . -type f -printf '%P\0' | LC_ALL=C sort -z | xargs -0 sha256sum | sha256sum

#include <string>
#include <string_view>

struct TSubmissionFingerprint {
  std::string Hex;    // 64 lower-case hexadecimal digits; empty when Error is set
  std::string List;   // the canonical list it is the digest of
  int Files = 0;      // the files listed
  std::string Error;  // why there is none: a file that cannot be read, a symbolic link, ...
};

// The fingerprint of the version folder VersionFolder (ending with "/" or not). Files
// are read on Threads threads (0: one per processor core). Only regular files are
// listed; a symbolic link, a device or a pipe below the folder, and a folder that cannot
// be listed, give no fingerprint (Error names it), since what they stand for would not be
// sealed by it.
TSubmissionFingerprint SubmissionFingerprint(const std::string& VersionFolder, int Threads = 0);

// Whether Text is a fingerprint as shown: 64 hexadecimal digits, either letter case.
bool IsFingerprintText(const std::string& Text);

// The SHA-256 of Bytes, as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view Bytes);
