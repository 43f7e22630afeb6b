// The full-text index's files.

#include "uDorviTextIndex.h"

#include <algorithm>
#include <filesystem>

#include "uAtomicWrite.h"
#include "uDorviViewerScript.h"
#include "uMD5.h"
#include "uTextWords.h"

namespace fs = std::filesystem;

namespace {

// A text file holds the pages of documents until it passes this size, so that showing
// the lines of a few hits loads little.
constexpr std::size_t TextFileBytes = 256 * 1024;

}  // namespace

// Takes five bits at a time from the low end, then writes the digits in reverse. 40 is 1 * 32 + 8
// and gives "B8". Since the last digit has an alphabet of its own, numbers can follow each other
// without a separator. 32 bits need at most seven digits, so the buffer is large enough.
void AppendIndexNumber(std::string& Out, std::uint32_t Number) {
  static constexpr char Last[] = "0123456789abcdefghijklmnopqrstuv";
  static constexpr char More[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ!#$%&*";
  char Digits[8];
  int Count = 0;
  Digits[Count++] = Last[Number & 31];
  for (Number >>= 5; Number; Number >>= 5) Digits[Count++] = More[Number & 31];
  while (Count) Out += Digits[--Count];
}

TTextIndexWriter::TTextIndexWriter(std::string Folder) : FFolder(std::move(Folder)) {
  fs::create_directories(FFolder);
}

void TTextIndexWriter::WriteIndexFile(const std::string& Name, const std::string& Bytes) {
  WriteFileAtomically(FFolder + Name, Bytes);
  FFiles.push_back("[" + JavaScriptStringLiteral(Name) + "," + std::to_string(Bytes.size()) + ",\"" +
                   MD5Hex(Bytes) + "\"]");
}

// A document's number is its position in FDocuments, which the manifest keeps. The text file is
// noted before any flush, and flushing waits until the document is complete, so its pages never
// spread over two files.
void TTextIndexWriter::AddDocument(const std::string& Id, const std::vector<std::string>& Pages) {
  const auto Document = std::uint32_t(FDocuments.size());
  FDocuments.push_back({Id, int(Pages.size()), FTextFiles});
  FText += FText.empty() ? "[" : ",\n[";
  for (std::size_t P = 0; P < Pages.size(); ++P) {
    const auto Page = std::uint32_t(P + 1);
    FText += (P ? "," : "") + JavaScriptStringLiteral(Pages[P]);
    FTextBytes += std::int64_t(Pages[P].size());
    ForEachFoldedWord(Pages[P], [&](const std::string& Word) {
      TPostings& Postings = FWords[Word];
      // Pages come in ascending order, so comparing with the last entry is enough to record a word
      // once a page.
      if (!Postings.Encoded.empty() && Postings.LastDocument == Document && Postings.LastPage == Page) return;
      // A word on pages 2 and 5 of document 3 and page 1 of document 4 becomes "32", "03", "11",
      // joined to "320311". The first entry holds the document number itself, as a step from 0.
      if (Postings.Encoded.empty() || Postings.LastDocument != Document) {
        AppendIndexNumber(Postings.Encoded, Postings.Encoded.empty() ? Document : Document - Postings.LastDocument);
        AppendIndexNumber(Postings.Encoded, Page);
      } else {
        AppendIndexNumber(Postings.Encoded, 0);
        AppendIndexNumber(Postings.Encoded, Page - Postings.LastPage);
      }
      Postings.LastDocument = Document;
      Postings.LastPage = Page;
    });
  }
  FText += "]";
  FPages += std::int64_t(Pages.size());
  // Measures the escaped script text, while FTextBytes counts the raw bytes of the pages.
  if (FText.size() >= TextFileBytes) FlushText();
}

// Advancing FTextFiles here makes the documents added next refer to the following file. With
// nothing gathered, no file is written and no number used up.
void TTextIndexWriter::FlushText() {
  if (FText.empty()) return;
  const std::string Number = std::to_string(FTextFiles++);
  WriteIndexFile("t" + Number + ".js", "DORVI_TEXT_PAGES(" + Number + ", [\n" + FText + "\n]);\n");
  FText.clear();
}

void TTextIndexWriter::Finish() {
  FlushText();
  // Shards in key order and words in order inside them: the same text gives the same bytes.
  std::map<std::string, std::vector<const std::pair<const std::string, TPostings>*>> Shards;
  // The shards hold pointers into FWords, which must not change until they are written.
  for (const auto& Word : FWords) Shards[WordShardKey(Word.first)].push_back(&Word);
  for (auto& [Key, Words] : Shards) {
    // The hash map yields its words in no dependable order.
    std::sort(Words.begin(), Words.end(), [](auto* A, auto* B) { return A->first < B->first; });
    std::string Script = "DORVI_TEXT_WORDS(" + JavaScriptStringLiteral(Key) + ", {";
    bool First = true;
    for (const auto* Word : Words) {
      Script += First ? "\n" : ",\n";
      First = false;
      // The digits include neither quote nor backslash, so the string needs no escaping.
      Script += JavaScriptStringLiteral(Word->first) + ":\"" + Word->second.Encoded + "\"";
    }
    Script += "\n});\n";
    WriteIndexFile("w-" + Key + ".js", Script);
  }
  std::string Manifest = "DORVI_TEXT_INDEX({\"format\":" + std::to_string(TextIndexFormat) + ",\n\"documents\":[";
  for (std::size_t I = 0; I < FDocuments.size(); ++I) {
    const TDocument& D = FDocuments[I];
    Manifest += (I ? ",\n[" : "\n[") + JavaScriptStringLiteral(D.Id) + "," + std::to_string(D.Pages) + "," +
                std::to_string(D.TextFile) + "]";
  }
  Manifest += "\n],\n\"files\":[";
  for (std::size_t I = 0; I < FFiles.size(); ++I) Manifest += (I ? ",\n" : "\n") + FFiles[I];
  Manifest += "\n]});\n";
  // Written directly, not through WriteIndexFile: the manifest cannot list its own digest, and
  // FFiles must already be complete.
  WriteFileAtomically(FFolder + TextIndexManifest, Manifest);
}
