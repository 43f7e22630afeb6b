#pragma once
// The submission's full-text index, written into the folder "textindex/" of the version
// folder for the viewer's text search. A page opened from a file may run scripts beside
// it but not read files, so every file is a small script that hands its data to a
// function of the viewer; the viewer adds only the scripts a search needs:
//
//   index.js     DORVI_TEXT_INDEX({...}): the format, the documents in order (id, page
//                count, the text file of its pages) and every other file of the index
//                with its size and MD5 digest, one to a line.
//   t<N>.js      DORVI_TEXT_PAGES(N, [...]): the text of the pages of a run of documents,
//                one document to a line, for the lines shown around each hit.
//   w-<key>.js   DORVI_TEXT_WORDS("<key>", {...}): the folded words of one shard (see
//                uTextWords.h), each with the pages it stands on.
//
// A word's pages are a string of numbers, each written in base 32 with the digits
// "0"-"9" and "a"-"v" for the last digit and "A"-"Z" and "!#$%&*" for the ones before
// it: for every page, the step from the previous page's document (0: the same one), then
// the page (from 1) when the document changed, else the step from the previous page.

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

inline constexpr const char* TextIndexFolder = "textindex/";
inline constexpr const char* TextIndexManifest = "index.js";
inline constexpr int TextIndexFormat = 1;

// Writes the index into a folder. Documents are added in their order; the text of their
// pages goes to disk as the text files fill up, the words when Finish writes the shards
// and, last of all, the manifest, so that an index without its manifest is never taken
// for a whole one.
class TTextIndexWriter {
public:
  explicit TTextIndexWriter(std::string Folder);  // ends with "/"; created when missing

  void AddDocument(const std::string& Id, const std::vector<std::string>& Pages);
  void Finish();

  // What was indexed: pages and the bytes of their text.
  std::int64_t PageCount() const { return FPages; }
  std::int64_t TextBytes() const { return FTextBytes; }

private:
  struct TDocument {
    std::string Id;
    int Pages;
    int TextFile;
  };
  struct TPostings {
    std::string Encoded;
    std::uint32_t LastDocument = 0;
    std::uint32_t LastPage = 0;
  };
  std::string FFolder;
  std::vector<TDocument> FDocuments;
  std::unordered_map<std::string, TPostings> FWords;
  std::string FText;       // the text file being filled
  int FTextFiles = 0;
  std::int64_t FPages = 0;
  std::int64_t FTextBytes = 0;
  std::vector<std::string> FFiles;  // manifest lines of the files written

  void WriteIndexFile(const std::string& Name, const std::string& Bytes);
  void FlushText();
};

// Appends a number in the index's base 32 to Out.
void AppendIndexNumber(std::string& Out, std::uint32_t Number);
