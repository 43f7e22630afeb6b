// The document cache's store: keys from the bytes of the pages and the converter, whole
// entries only, and the size bound that removes the least recently used entries first.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "support/uTestDossier.h"
#include "uDorviDocumentCache.h"
#include "uMD5.h"

namespace fs = std::filesystem;

namespace {

using dorvi_test::TTempDir;

void Write(const std::string& Path, const std::string& Text) { std::ofstream(Path, std::ios::binary) << Text; }

std::string Read(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

class DocumentCacheStore : public testing::Test {
protected:
  TTempDir Temp;
  std::string Program = Temp.Path + "ScanBinder";
  std::string Folder = Temp.Path + "cache/";

  void SetUp() override {
    Write(Program, "converter 1");
    for (const char* Page : {"a", "b", "c"}) Write(Temp.Path + Page + ".tif", std::string("page ") + Page);
  }
  std::string Page(const char* Name) const { return Temp.Path + Name + ".tif"; }
  std::string Entry(const std::string& Key, const char* Ending) const {
    return Folder + "v1/" + Key.substr(0, 2) + "/" + Key + Ending;
  }

  // Stores a "bound" file of Size bytes under the key of the one page Name.
  // With PageText, the text of its pages lies beside it, as the converter leaves it.
  std::string StoreDocument(TDorviDocumentCache& Cache, const std::string& Name, size_t Size,
                            const std::string& PageText = {}) {
    Write(Temp.Path + Name + ".tif", "page " + Name);
    const std::string Key = Cache.Key({Temp.Path + Name + ".tif"});
    const std::string Pdf = Temp.Path + Name + ".pdf";
    Write(Pdf, std::string(Size, Name[0]));
    fs::remove(Pdf + ".txt");
    if (!PageText.empty()) Write(Pdf + ".txt", PageText);
    Cache.Store(Key, Pdf, TDorviBoundPdf{1, MD5Hex(Read(Pdf)), {}});
    return Key;
  }
};

// The key follows the bytes and the order of the pages, the converter's bytes and the
// settings, never the names of the files.
TEST_F(DocumentCacheStore, KeyFollowsContentNotNames) {
  TDorviDocumentCache Cache(Folder, 1 << 20, Program, "");
  const std::string Key = Cache.Key({Page("a"), Page("b")});
  ASSERT_EQ(Key.size(), 64u);
  fs::copy_file(Page("a"), Temp.Path + "renamed.tif");
  EXPECT_EQ(Cache.Key({Temp.Path + "renamed.tif", Page("b")}), Key);
  EXPECT_NE(Cache.Key({Page("b"), Page("a")}), Key);
  EXPECT_NE(Cache.Key({Page("a")}), Key);
  EXPECT_NE(Cache.Key({Page("a"), Page("c")}), Key);
  // The boundary between two pages is part of the key.
  Write(Temp.Path + "ab1.tif", "page apage b");
  Write(Temp.Path + "ab2.tif", "");
  EXPECT_NE(Cache.Key({Temp.Path + "ab1.tif", Temp.Path + "ab2.tif"}), Key);
  EXPECT_NE(TDorviDocumentCache(Folder, 1 << 20, Program, "ocr=eng").Key({Page("a"), Page("b")}), Key);
  Write(Program, "converter 2");
  EXPECT_NE(TDorviDocumentCache(Folder, 1 << 20, Program, "").Key({Page("a"), Page("b")}), Key);
  // An image that cannot be read gives no key, and nothing is fetched or stored for it.
  EXPECT_EQ(Cache.Key({Page("a"), Temp.Path + "missing.tif"}), "");
}

// A stored document comes back with its bytes, page count and digest; a second store
// of the same key is harmless.
TEST_F(DocumentCacheStore, FetchGivesBackWhatWasStored) {
  TDorviDocumentCache Cache(Folder, 1 << 20, Program, "");
  const std::string Key = Cache.Key({Page("a"), Page("b")});
  const std::string Pdf = Temp.Path + "bound.pdf";
  Write(Pdf, "%PDF-1.4 two pages");
  TDorviBoundPdf Bound;
  EXPECT_FALSE(Cache.Fetch(Key, Temp.Path + "copy.pdf", Bound));
  EXPECT_FALSE(fs::exists(Temp.Path + "copy.pdf"));
  Cache.Store(Key, Pdf, TDorviBoundPdf{2, MD5Hex(Read(Pdf)), {}});
  Cache.Store(Key, Pdf, TDorviBoundPdf{2, MD5Hex(Read(Pdf)), {}});
  ASSERT_TRUE(Cache.Fetch(Key, Temp.Path + "copy.pdf", Bound));
  EXPECT_EQ(Read(Temp.Path + "copy.pdf"), Read(Pdf));
  EXPECT_EQ(Bound.PageCount, 2);
  EXPECT_EQ(Bound.Checksum, MD5Hex(Read(Pdf)));
  EXPECT_EQ(Cache.Warning(), "");
  // A file whose bytes are not what the converter told is not kept.
  const std::string Other = Cache.Key({Page("c")});
  Cache.Store(Other, Pdf, TDorviBoundPdf{2, MD5Hex("other bytes"), {}});
  EXPECT_FALSE(Cache.Fetch(Other, Temp.Path + "other.pdf", Bound));
}

// Past the size bound the entries used least recently go first; a fetch counts as a use.
TEST_F(DocumentCacheStore, TheSizeBoundRemovesTheLeastRecentlyUsed) {
  TDorviDocumentCache Cache(Folder, 5000, Program, "");
  std::vector<std::string> Keys;
  for (const char* Name : {"a", "b", "c", "d"}) {
    Keys.push_back(StoreDocument(Cache, Name, 1000));
    // Distinct times of use, also on file systems with coarse time stamps.
    const std::string Meta = Folder + "v1/" + Keys.back().substr(0, 2) + "/" + Keys.back() + ".meta";
    const timespec Times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 100 + long(Keys.size()) * 10, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Meta.c_str(), Times, 0), 0);
  }
  TDorviBoundPdf Bound;
  ASSERT_TRUE(Cache.Fetch(Keys[0], Temp.Path + "used.pdf", Bound));  // "a" is used now
  Keys.push_back(StoreDocument(Cache, "e", 1000));
  Keys.push_back(StoreDocument(Cache, "f", 1000));

  std::vector<bool> Kept;
  for (const std::string& Key : Keys) Kept.push_back(Cache.Fetch(Key, Temp.Path + "x.pdf", Bound));
  EXPECT_EQ(Kept, (std::vector<bool>{true, false, false, true, true, true}));
  EXPECT_LE(TDorviDocumentCache::FolderSize(Folder), 5000);
  TDorviDocumentCache::Empty(Folder);
  EXPECT_EQ(TDorviDocumentCache::FolderSize(Folder), 0);
  EXPECT_TRUE(fs::is_directory(Folder));  // the chosen folder itself stays
}

// An entry proves that it is the one asked for: one renamed to another key, swapped
// with another, with a bit of its meta file changed, or with a pipe or a link in place of
// one of its files is no entry (and opening a pipe never waits for a writer).
TEST_F(DocumentCacheStore, AnEntryThatIsNotWhatItsNameSaysIsAMiss) {
  const struct { const char* Name; std::function<void(const std::string& A, const std::string& B)> Spoil; } Cases[] = {
      {"renamed", [&](const std::string& A, const std::string& B) {
         fs::rename(Entry(A, ".pdf"), Entry(B, ".pdf"));
         fs::rename(Entry(A, ".meta"), Entry(B, ".meta"));
       }},
      {"swapped", [&](const std::string& A, const std::string& B) {
         for (const char* Ending : {".pdf", ".meta"}) {
           fs::rename(Entry(A, Ending), Temp.Path + "swap");
           fs::rename(Entry(B, Ending), Entry(A, Ending));
           fs::rename(Temp.Path + "swap", Entry(B, Ending));
         }
       }},
      {"page count changed", [&](const std::string&, const std::string& B) {
         std::string Meta = Read(Entry(B, ".meta"));
         const size_t At = Meta.find("pages 1");
         ASSERT_NE(At, std::string::npos) << Meta;
         Meta[At + 6] = '3';
         Write(Entry(B, ".meta"), Meta);
       }},
      {"one bit of the digest", [&](const std::string&, const std::string& B) {
         std::string Meta = Read(Entry(B, ".meta"));
         Meta[Meta.size() - 2] ^= 1;
         Write(Entry(B, ".meta"), Meta);
       }},
      {"pipe as meta file", [&](const std::string&, const std::string& B) {
         fs::remove(Entry(B, ".meta"));
         ASSERT_EQ(mkfifo(Entry(B, ".meta").c_str(), 0666), 0);
       }},
      {"pipe as PDF", [&](const std::string&, const std::string& B) {
         fs::remove(Entry(B, ".pdf"));
         ASSERT_EQ(mkfifo(Entry(B, ".pdf").c_str(), 0666), 0);
       }},
      {"page text changed", [&](const std::string&, const std::string& B) {
         std::string Text = Read(Entry(B, ".txt"));
         ASSERT_FALSE(Text.empty());
         Text[0] ^= 1;
         Write(Entry(B, ".txt"), Text);
       }},
      {"page text gone", [&](const std::string&, const std::string& B) { fs::remove(Entry(B, ".txt")); }},
      {"link as PDF", [&](const std::string& A, const std::string& B) {
         fs::copy_file(Entry(B, ".pdf"), Temp.Path + "elsewhere.pdf");
         fs::remove(Entry(B, ".pdf"));
         fs::create_symlink(Temp.Path + "elsewhere.pdf", Entry(B, ".pdf"));
         (void)A;
       }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDorviDocumentCache::Empty(Folder);
    TDorviDocumentCache Cache(Folder, 1 << 20, Program, "");
    const std::string A = StoreDocument(Cache, "a", 100, "text of a"), B = StoreDocument(Cache, "b", 200, "text of b");
    C.Spoil(A, B);
    TDorviBoundPdf Bound;
    EXPECT_FALSE(Cache.Fetch(B, Temp.Path + "out.pdf", Bound));
    EXPECT_FALSE(fs::exists(Temp.Path + "out.pdf"));
    // What stood there is gone: the next store of the document makes it whole again.
    StoreDocument(Cache, "b", 200, "text of b");
    EXPECT_TRUE(Cache.Fetch(B, Temp.Path + "out.pdf", Bound));
    EXPECT_EQ(Read(Temp.Path + "out.pdf"), std::string(200, 'b'));
    EXPECT_EQ(Read(Temp.Path + "out.pdf.txt"), "text of b");
    fs::remove(Temp.Path + "out.pdf");
    fs::remove(Temp.Path + "out.pdf.txt");
    fs::remove(Temp.Path + "elsewhere.pdf");
  }
}

// Temporary files of a run killed while it wrote an entry are removed at the next count
// of the store (they counted against its size); those of a running process stay.
TEST_F(DocumentCacheStore, TemporaryFilesOfAGoneRunAreRemoved) {
  TDorviDocumentCache Cache(Folder, 1 << 20, Program, "");
  const std::string Key = StoreDocument(Cache, "a", 100);
  const pid_t Gone = fork();
  if (Gone == 0) _exit(0);
  waitpid(Gone, nullptr, 0);
  char Host[64] = {};
  gethostname(Host, sizeof Host - 1);
  const std::string Fan = Folder + "v1/" + Key.substr(0, 2) + "/";
  const std::string Left = Fan + ".tmp-" + Host + "-" + std::to_string(Gone) + "-7.pdf";
  const std::string Running = Fan + ".tmp-" + Host + "-" + std::to_string(getpid()) + "-7.pdf";
  Write(Left, std::string(5000, 'x'));
  Write(Running, std::string(3000, 'y'));
  const std::int64_t Size = TDorviDocumentCache::FolderSize(Folder);
  EXPECT_FALSE(fs::exists(Left));
  EXPECT_TRUE(fs::exists(Running));
  EXPECT_LT(Size, 5000);
}

// Each fan-out folder counts the bytes of its entries, so that a run learns the store's
// size without listing it; a count that runs ahead of the truth makes the next store
// count the store anew, and the counts are exact again.
TEST_F(DocumentCacheStore, TheFanOutFoldersCountTheirBytes) {
  const auto Counted = [&] {
    std::int64_t Sum = 0;
    for (const auto& Fan : fs::directory_iterator(Folder + "v1/")) Sum += std::stoll(Read(Fan.path() / ".size"));
    return Sum;
  };
  std::vector<std::string> Keys;
  {
    TDorviDocumentCache Cache(Folder, 1 << 20, Program, "");
    for (const char* Name : {"a", "b", "c"}) Keys.push_back(StoreDocument(Cache, Name, 1000));
  }
  EXPECT_EQ(Counted(), TDorviDocumentCache::FolderSize(Folder));
  Write(Entry(Keys[0], "").substr(0, Entry(Keys[0], "").rfind('/') + 1) + ".size", "999999999");
  TDorviDocumentCache Next(Folder, 1 << 20, Program, "");
  StoreDocument(Next, "d", 1000);
  EXPECT_EQ(Counted(), TDorviDocumentCache::FolderSize(Folder));
  TDorviBoundPdf Bound;
  for (const std::string& Key : Keys) EXPECT_TRUE(Next.Fetch(Key, Temp.Path + "x.pdf", Bound));
}

}  // namespace
