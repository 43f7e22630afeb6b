#pragma once
// One flush of a folder's finished work. While a TDeferredFlush lives, files written whole
// below its folder are closed without a flush each (see uFileWriter.h); Flush then brings
// all of them, and the folders that name them, to disk at once, before the caller relies
// on them. A flush per file costs the disk an emptying of its cache each (some 50 000 of
// them for a large dossier, seconds even when issued together); one write-back of the
// file system costs one.

#include <string>

class TDeferredFlush {
public:
  // Folder ends with "/"; it need not exist yet, but its parent must, on the same file
  // system: write-back failures on that file system from now on are reported by Flush.
  // With FilesInPlace, files below it are written under their own names (see
  // DeferFlushBelow in uFileWriter.h): for a folder that is the caller's own work.
  explicit TDeferredFlush(std::string Folder, bool FilesInPlace = false);
  // Ends the deferral; what was not flushed stays as the system writes it back.
  ~TDeferredFlush();
  TDeferredFlush(const TDeferredFlush&) = delete;
  TDeferredFlush& operator=(const TDeferredFlush&) = delete;

  // Writes back the file system that holds the folder (file data, inodes and folders,
  // then the disk's cache), then asks every regular file below the folder (symbolic
  // links are not followed) whether its write-back failed. Empty when all is on disk,
  // else the text of the failure, naming the first file that failed or, when no file
  // tells, the folder, with the system's reason.
  std::string Flush();

private:
  std::string FFolder;
  int FParentFd = -1;  // opened before the work, so that later write-back errors count
  int FParentError = 0;
};
