#pragma once
// A store of bound documents, keyed by their content: the bytes of every page image in
// order, the converter program's own bytes and the settings that change its output. A
// document whose key is stored is copied from the store instead of being bound again.
//
// Layout: FOLDER/v1/<first two key digits>/<key>.pdf with <key>.meta beside it (page
// count, MD5 digest and size of the PDF), and <key>.txt for a recognised document (the
// text of its pages, as the converter left it beside the PDF; a fetch puts it there
// again). All are written under temporary names and renamed, the meta file last, so a reader sees whole entries only; an entry whose PDF
// does not match its meta file is deleted and counts as absent. The meta file's time is
// the entry's last use; past the size bound the least recently used entries go first.
// Each fan-out folder's ".size" file counts the bytes its entries hold, so that a run
// learns the store's size without listing it.
// Any number of runs, on one machine or over a shared folder, may use one store.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "uDorviPdf.h"

// The options INI keys of the store: its folder (empty: the user's cache folder) and its
// size bound in MiB (0: no store at all).
inline constexpr const char* CacheFolderKey = "CacheFolder";
inline constexpr const char* CacheMaxMBKey = "CacheMaxMB";
inline constexpr std::int64_t DefaultCacheMaxMB = 5120;
// The options INI key that says a store which other users can write is shared on
// purpose ("1"): without it such a store is not used.
inline constexpr const char* CacheSharedKey = "CacheShared";

class TDorviDocumentCache {
public:
  // Folder ends with "/"; ConverterPath is the program whose output is stored; Settings
  // names every other setting that changes that output (empty when there is none).
  // A Folder that another user owns or can write (its layout folder too) is not used
  // unless Shared says it is shared on purpose: one warning, and every document is bound.
  TDorviDocumentCache(std::string Folder, std::int64_t MaxBytes, const std::string& ConverterPath,
                      const std::string& Settings, bool Shared = false);

  const std::string& Folder() const { return FFolder; }

  // The key of a document bound from these page images, in order; empty when an image
  // cannot be read (the document is then bound without the store). Contents, when
  // given, receives the bytes of each image as they were read for the key.
  std::string Key(const std::vector<std::string>& Images, std::vector<std::string>* Contents = nullptr) const;

  // Copies the stored PDF of Key to PdfFileName (a reflink where the file system offers
  // one) and tells its page count and digest in Bound. False, with PdfFileName absent,
  // when there is no whole entry for Key: none, one whose meta file names another key or
  // does not match its digest, one whose files do not match the meta file, or (with
  // Images, the bytes of the page images the key was made of) one whose PDF does not
  // hold exactly these pages' images; such an entry is deleted.
  bool Fetch(const std::string& Key, const std::string& PdfFileName, TDorviBoundPdf& Bound,
             const std::vector<std::string>* Images = nullptr);

  // Stores the freshly bound PdfFileName under Key. Bound holds what the converter told
  // of the file (its digest is checked against the bytes stored); a page count it did not
  // tell is read from the file. A store that cannot be written is given up for the rest
  // of the run, with one warning.
  void Store(const std::string& Key, const std::string& PdfFileName, const TDorviBoundPdf& Bound);

  // The warning of a store that could not be written; empty when there was none.
  std::string Warning() const;

  // The bytes held by the store below Folder, and deleting every entry of it.
  static std::int64_t FolderSize(const std::string& Folder);
  static void Empty(const std::string& Folder);

  // The store's folder when none is set: $XDG_CACHE_HOME/dorvi/, else ~/.cache/dorvi/.
  static std::string DefaultFolder();

private:
  std::string FFolder;         // ends with "/"
  std::int64_t FMaxBytes;
  std::string FPrefix;         // what every key starts from: program and settings
  bool FProgramRead = false;   // false: the program could not be read, and nothing has a key
  mutable std::mutex FMutex;   // guards what follows
  std::int64_t FSize = -1;     // bytes held, as last counted and added to; -1: not counted
  bool FBroken = false;        // a write failed: nothing more is stored in this run
  std::string FWarning;

  std::string EntryBase(const std::string& Key) const;  // without ".pdf" / ".meta"
  void Discard(const std::string& Key) const;
  void GiveUp(const std::string& Reason);
  void Added(const std::string& Folder, std::int64_t Bytes);
  void Evict();
};
