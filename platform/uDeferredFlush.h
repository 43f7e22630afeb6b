#pragma once
// One flush of a folder's finished work. While a TDeferredFlush lives, files written whole
// below its folder are closed without a flush each (see uFileWriter.h); Flush then brings
// every file below the folder to disk, then every folder, before the caller relies on
// them. Flushes issued together take about the time of one on a disk that has to empty
// its cache for each, so they are issued from several threads at once.

#include <string>

class TDeferredFlush {
public:
  // Folder ends with "/".
  explicit TDeferredFlush(std::string Folder);
  // Ends the deferral; what was not flushed stays as the system writes it back.
  ~TDeferredFlush();
  TDeferredFlush(const TDeferredFlush&) = delete;
  TDeferredFlush& operator=(const TDeferredFlush&) = delete;

  // Flushes every regular file below the folder, then every folder below it and the
  // folder itself (symbolic links are not followed), each flush checked. Empty when all
  // are on disk, else the text of the first failure, naming the file or folder and the
  // system's reason.
  std::string Flush();

private:
  std::string FFolder;
};
