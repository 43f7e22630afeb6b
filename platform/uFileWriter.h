#pragma once
// Writing a file whole. The bytes go to a new temporary file beside the target (same
// folder, so the rename stays on one file system); every write is checked and a short
// write is continued; at the end the file is flushed to disk, closed and renamed over
// the target. Until then the target is untouched, and a writer that goes without
// committing removes its temporary file, so that a failed or stopped write never leaves
// a file that claims to be whole.
// Depends on nothing but the system and uErrors.h, so that ScanBinder builds it in too.

#include <cstddef>
#include <string>
#include <string_view>

#include "uErrors.h"

// Deferred flushes. While the flush of a folder is deferred, a file written whole below
// it (TFileWriter::Commit, and so WriteFileAtomically and the copies made with it) is
// closed and renamed without a flush of its own: a run that writes many files then pays
// for no flush per file, and the one that deferred the flush brings them all to disk at
// once before it relies on them (TDeferredFlush in uDeferredFlush.h). Every write and
// the close are still checked. Folder ends with "/"; deferrals may nest and overlap.
// With FilesInPlace the folder is the caller's own work, which nothing reads before
// the one flush and which is given up whole when the work fails: a file written whole
// below it is then written under its own name, without a temporary name and a rename
// (see WriteFileInPlace; TFileWriter does so for a file that does not exist yet).
void DeferFlushBelow(const std::string& Folder, bool FilesInPlace = false);
void EndDeferredFlush(const std::string& Folder);
// Whether FileName lies below a folder whose flush is deferred.
bool FlushIsDeferred(const std::string& FileName);
// Whether FileName lies below a deferred folder whose files are written in place.
bool FilesInPlace(const std::string& FileName);

// Writes all Size bytes to Fd: a short write is continued, an interrupted one retried.
// 0 on success, else the errno of the failure (ENOSPC for a write that takes nothing).
int WriteAllBytes(int Fd, const void* Data, size_t Size);

// Flushes Fd to disk and closes it, both checked: 0 on success, else the errno of the
// first failure. Fd is closed in every case.
int SyncAndClose(int Fd);

// Writes Bytes into FileName as it is opened with Flags (besides O_WRONLY and O_CLOEXEC:
// O_CREAT | O_TRUNC for a new file, 0 for a pipe or a device), every write and the close
// checked, with Sync flushed to disk first: 0 on success, else the errno of the first
// failure. For files that are not replaced whole: work files, devices, a folder that
// takes no new file.
int WriteFileDirectly(const std::string& FileName, std::string_view Bytes, int Flags, bool Sync = false);

// Writes Bytes into FileName under its own name when FilesInPlace holds for it: a new
// file is created (and removed again when writing it fails), a regular file its owner
// may write is written over (a failure leaves it damaged, and the work fails with it).
// The write and the close are checked. True when written; false when it was not
// opened (a link, a read-only file, no such folder...), for the caller's own way of
// writing it. Raises EFileWriteError naming the file when writing it fails.
bool WriteFileInPlace(const std::string& FileName, std::string_view Bytes);

// The text of a write failure that names the file and the system's reason:
// Cannot write file "<FileName>": <reason>
std::string WriteErrorText(const std::string& FileName, int Error);

// A file that could not be written whole, with the system's error number.
class EFileWriteError : public EInOutError {
public:
  EFileWriteError(const std::string& FileName, int Error)
      : EInOutError(WriteErrorText(FileName, Error)), FError(Error) {}
  int Error() const { return FError; }

private:
  int FError;
};

class TFileWriter {
public:
  // Creates the temporary file beside Target (readable and writable as a new file of
  // the process is), or Target itself where it is new and FilesInPlace holds for it.
  // Raises EFileWriteError naming Target when it cannot be created.
  explicit TFileWriter(std::string Target);
  // Without Commit the temporary file is removed.
  ~TFileWriter();
  TFileWriter(const TFileWriter&) = delete;
  TFileWriter& operator=(const TFileWriter&) = delete;

  const std::string& Target() const { return FTarget; }
  const std::string& TempName() const { return FTemp; }
  // Whether the file is written under its own name (a new file in a folder whose new
  // files are written in place): nothing is renamed at Commit.
  bool InPlace() const { return FInPlace; }
  // The temporary file, for writers that need the descriptor itself (permissions, or a
  // library that writes to it); -1 after Commit.
  int Fd() const { return FFd; }

  // Whether a write, the flush or the close failed: the writer is spent, and every later
  // Write or Commit raises that first failure again.
  bool Failed() const { return FError != 0; }

  // Appends bytes; raises EFileWriteError naming Target when they cannot be written.
  void Write(const void* Data, size_t Size);
  void Write(std::string_view Bytes) { Write(Bytes.data(), Bytes.size()); }
  // Flushes the file to disk (unless that is deferred for Target), closes it and renames
  // it over Target. Raises EFileWriteError
  // naming Target on any failure; the temporary file is removed then and Target keeps
  // what it held.
  void Commit();

private:
  [[noreturn]] void Fail(int Error);
  std::string FTarget;
  std::string FTemp;
  int FFd = -1;
  int FError = 0;
  bool FInPlace = false;
};
