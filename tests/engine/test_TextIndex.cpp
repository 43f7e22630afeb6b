// The words of the full-text index and the files its writer makes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "uDorviTextIndex.h"
#include "uTextWords.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Words(const std::string& Text) {
  std::vector<std::string> Out;
  ForEachFoldedWord(Text, [&](const std::string& W) { Out.push_back(W); });
  return Out;
}

std::string ReadFile(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(TextWords, SplitsAndFoldsAsTheViewerDoes) {
  const struct {
    const char* Text;
    std::vector<std::string> Words;
  } Cases[] = {
      {"NOAEL was 10 mg/kg bw/day.", {"noael", "was", "10", "mg", "kg", "bw", "day"}},
      {"H\xC3\x89MATOLOGIE h\xC3\xA9matologie Hematologie", {"hematologie", "hematologie", "hematologie"}},
      // A decomposed accent (e + combining acute) folds like the composed one.
      {"he\xCC\x81matologie", {"hematologie"}},
      {"Stra\xC3\x9F" "e \xC3\x86sop \xC3\x98re", {"stra\xC3\x9F" "e", "\xC3\xA6sop", "\xC3\xB8re"}},
      {"l'acide, d\xE2\x80\x99" "eau", {"l", "acide", "d", "eau"}},
      {"\xD0\x96\xD0\xB0\xD1\x80 \xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91", {"\xD0\xB6\xD0\xB0\xD1\x80", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1"}},
      // Bytes that are no UTF-8 end a word instead of joining two.
      {"ab\xFF" "cd", {"ab", "cd"}},
      {"  \n\f ", {}},
  };
  for (const auto& C : Cases) EXPECT_EQ(Words(C.Text), C.Words) << C.Text;
}

TEST(TextWords, ShardKeysAreTheFirstTwoCharactersInFileNameLetters) {
  const struct {
    const char* Word;
    const char* Key;
  } Cases[] = {{"hematology", "he"}, {"a", "a"}, {"10", "10"}, {"\xD0\xB6\xD0\xB0\xD1\x80", "_436__430_"}, {"x\xC3\xA6", "x_e6_"}};
  for (const auto& C : Cases) EXPECT_EQ(WordShardKey(C.Word), C.Key) << C.Word;
}

TEST(TextIndexNumbers, AreBase32WithTheLastDigitMarked) {
  const struct {
    std::uint32_t Number;
    const char* Text;
  } Cases[] = {{0, "0"}, {31, "v"}, {32, "B0"}, {1023, "*v"}, {1024, "BA0"}, {0xFFFFFFFF, "D*****v"}};
  for (const auto& C : Cases) {
    std::string Out;
    AppendIndexNumber(Out, C.Number);
    EXPECT_EQ(Out, C.Text) << C.Number;
  }
}

TEST(TextIndexWriter, WritesEachWordWithItsPagesAndTheManifestLast) {
  const fs::path Folder = fs::path(testing::TempDir()) / "text-index-writer/";
  fs::remove_all(Folder);
  TTextIndexWriter Writer(Folder.string() + "/");
  Writer.AddDocument("IDD00001", {"Liver weights\n", "", "liver LIVER liv\xC3\xA9r\n"});
  Writer.AddDocument("IDD00002", {"Kidney and liver\n"});
  EXPECT_FALSE(fs::exists(Folder / "index.js"));
  Writer.Finish();
  EXPECT_EQ(Writer.PageCount(), 4);

  // liver: document 0 page 1, the same document 2 pages on, then the next document page 1.
  const std::string Li = ReadFile(Folder / "w-li.js");
  EXPECT_EQ(Li, "DORVI_TEXT_WORDS(\"li\", {\n\"liver\":\"010211\"\n});\n");
  EXPECT_EQ(ReadFile(Folder / "w-an.js"), "DORVI_TEXT_WORDS(\"an\", {\n\"and\":\"11\"\n});\n");
  EXPECT_EQ(ReadFile(Folder / "t0.js"),
            "DORVI_TEXT_PAGES(0, [\n[\"Liver weights\\n\",\"\",\"liver LIVER liv\\u00E9r\\n\"],\n[\"Kidney and liver\\n\"]\n]);\n");
  const std::string Manifest = ReadFile(Folder / "index.js");
  EXPECT_EQ(Manifest.rfind("DORVI_TEXT_INDEX({\"format\":1,\n\"documents\":[\n[\"IDD00001\",3,0],\n[\"IDD00002\",1,0]\n],\n\"files\":[\n", 0), 0u)
      << Manifest;
  // Every file but the manifest is listed with its size.
  int Files = 0;
  for (const auto& Entry : fs::directory_iterator(Folder)) {
    const std::string Name = Entry.path().filename().string();
    if (Name == "index.js") continue;
    ++Files;
    EXPECT_NE(Manifest.find("[\"" + Name + "\"," + std::to_string(fs::file_size(Entry.path())) + ",\""), std::string::npos) << Name;
  }
  EXPECT_EQ(Files, 5);  // t0, w-an, w-ki, w-li, w-we
  fs::remove_all(Folder);
}
