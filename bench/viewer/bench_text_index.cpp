// Writes the text index of a submission from printed prose, as the converter does after
// recognition, and tells what it cost: bench_text_index TSV PAGES VERSION_FOLDER, with the
// submission's documents on standard input, one "ID PAGECOUNT" a line. The pages' text
// comes from dorvi-sample's text-pages.tsv (the words printed on each page, a line where
// the words' top changes); page i takes the text of page (i mod n) of the file, its
// lines turned by i / n places, so that no two pages are alike, and a last line naming
// its document's study and one of four batches. Prints one JSON object:
// pages, text and index bytes, the processor and wall-clock seconds of the writing, and
// words that stand on about 5 000 pages, on few pages, and a phrase, for the viewer.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "uDorviTextIndex.h"
#include "uTextWords.h"

namespace fs = std::filesystem;

namespace {

double ProcessorSeconds() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return double(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) + (Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
}

// The printed pages of the file, each as its lines.
std::vector<std::vector<std::string>> ReadPages(const std::string& File) {
  std::ifstream In(File);
  std::string Line;
  std::getline(In, Line);
  std::map<int, std::vector<std::string>> Pages;
  std::map<int, int> LastTop;
  while (std::getline(In, Line)) {
    std::istringstream Fields(Line);
    int Page, Left, Top;
    std::string Word;
    Fields >> Page >> Word >> Left >> Top;
    auto& Lines = Pages[Page];
    if (Lines.empty() || std::abs(Top - LastTop[Page]) > 20) Lines.emplace_back();
    else Lines.back() += ' ';
    Lines.back() += Word;
    LastTop[Page] = Top;
  }
  std::vector<std::vector<std::string>> Out;
  for (auto& [Number, Lines] : Pages) Out.push_back(std::move(Lines));
  return Out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_text_index TSV PAGES VERSION_FOLDER < documents\n");
    return 2;
  }
  const auto Printed = ReadPages(argv[1]);
  const long Wanted = std::stol(argv[2]);
  const std::string Folder = std::string(argv[3]) + "/" + TextIndexFolder;
  std::vector<std::pair<std::string, int>> Documents;
  std::string Id;
  int Count;
  long Total = 0;
  while (Total < Wanted && std::cin >> Id >> Count) {
    Count = int(std::min<long>(Count, Wanted - Total));
    Documents.emplace_back(Id, Count);
    Total += Count;
  }
  if (Printed.empty() || Documents.empty()) return 1;

  // The text first, so that only the writing is timed.
  std::vector<std::vector<std::string>> Texts;
  std::map<std::string, int> PagesOfWord;
  long Page = 0;
  for (const auto& [DocumentId, Pages] : Documents) {
    Texts.emplace_back();
    for (int P = 0; P < Pages; ++P, ++Page) {
      const auto& Lines = Printed[size_t(Page) % Printed.size()];
      const size_t Turn = size_t(Page) / Printed.size();
      std::string Text;
      for (size_t L = 0; L < Lines.size(); ++L) Text += Lines[(L + Turn) % Lines.size()] + "\n";
      // Words that real dossiers hold besides prose: the study's number (one per
      // document), and a batch word that stands on every fourth page.
      Text += "Study S" + std::to_string(10000 + Texts.size()) + ", batch" + "ABCD"[Page % 4] + "\n";
      Texts.back().push_back(Text);
    }
  }
  fs::remove_all(Folder);
  const double Cpu0 = ProcessorSeconds();
  const auto Wall0 = std::chrono::steady_clock::now();
  TTextIndexWriter Writer(Folder);
  for (size_t D = 0; D < Documents.size(); ++D) Writer.AddDocument(Documents[D].first, Texts[D]);
  Writer.Finish();
  const double Cpu = ProcessorSeconds() - Cpu0;
  const double Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - Wall0).count();

  std::uintmax_t IndexBytes = 0;
  for (const auto& E : fs::directory_iterator(Folder)) IndexBytes += E.file_size();
  // Words by the pages they stand on: one near 5 000 pages, and the rarest.
  for (const auto& Pages : Texts)
    for (const std::string& Text : Pages) {
      std::map<std::string, bool> Seen;
      ForEachFoldedWord(Text, [&](const std::string& W) { Seen[W] = true; });
      for (const auto& [W, Yes] : Seen) ++PagesOfWord[W];
    }
  std::string Common, Rare;
  int CommonPages = 0, RarePages = 1 << 30;
  for (const auto& [W, N] : PagesOfWord) {
    if (W.size() < 5) continue;
    if (std::abs(N - 5000) < std::abs(CommonPages - 5000)) Common = W, CommonPages = N;
    if (N < RarePages) Rare = W, RarePages = N;
  }
  const std::string& FirstLine = Printed[0][0];
  const std::string Phrase = FirstLine.substr(0, FirstLine.find(' ', FirstLine.find(' ') + 1));
  std::printf("{\"pages\":%ld,\"documents\":%zu,\"textBytes\":%lld,\"indexBytes\":%ju,\"cpuSeconds\":%.3f,"
              "\"wallSeconds\":%.3f,\"common\":\"%s\",\"commonPages\":%d,\"rare\":\"%s\",\"rarePages\":%d,\"phrase\":\"%s\"}\n",
              Total, Documents.size(), static_cast<long long>(Writer.TextBytes()), IndexBytes, Cpu, Wall, Common.c_str(),
              CommonPages, Rare.c_str(), RarePages, Phrase.c_str());
  return 0;
}
