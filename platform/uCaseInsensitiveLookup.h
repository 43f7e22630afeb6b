#pragma once
// Finds an input path whose letter case may differ from the one on disk: the exact path
// first, then component by component ignoring ASCII letter case. Directory listings are
// cached, so many lookups below one directory list it once.

#include <memory>
#include <optional>
#include <string>

class TCaseInsensitiveLookup {
public:
  TCaseInsensitiveLookup();
  ~TCaseInsensitiveLookup();
  TCaseInsensitiveLookup(const TCaseInsensitiveLookup&) = delete;
  TCaseInsensitiveLookup& operator=(const TCaseInsensitiveLookup&) = delete;

  // The path as it exists on disk, or nothing. A trailing "/" is kept.
  std::optional<std::string> Find(const std::string& Path);
  // Forgets every cached listing (after the input changed).
  void Clear();

private:
  struct TCache;
  std::unique_ptr<TCache> Cache;
};

// The same lookup with one process-wide cache.
std::optional<std::string> FindPathIgnoringCase(const std::string& Path);
void ClearPathLookupCache();
