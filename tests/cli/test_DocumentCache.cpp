// Documents reused from the document cache: a warm run gives the bytes of a cold one,
// binds only what changed, and survives a damaged or unwritable cache.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "uSubmissionFiles.h"
#include "uTestProgram.h"

namespace fs = std::filesystem;

namespace {

// Standard output without what depends on the clock: the run's time in the summary and
// the progress lines a slow step prints every few seconds.
std::string TimelessOutput(const std::string& Out) {
  std::istringstream In(Out);
  std::string Kept, Line;
  while (std::getline(In, Line)) {
    if (Line.find(" progress: ") != std::string::npos) continue;
    if (Line.rfind("Summary: ", 0) == 0) Line = Line.substr(0, Line.rfind(", "));
    Kept += Line + "\n";
  }
  return Kept;
}

int LineCount(const std::string& Text) {
  int Count = 0;
  for (char C : Text) Count += C == '\n';
  return Count;
}

class DocumentCache : public testing::Test {
protected:
  TTestHome Home;
  TTempFolder Work;
  std::string IndexVolume, Destination, Cache, Log, Bin;

  void SetUp() override {
    TRunResult Sample = RunProgram({ProgramPath("dorvi-sample"), "--pages", "60", "--volumes", "2",
                                    Work.Path() + "sample"},
                                   Home);
    ASSERT_EQ(Sample.ExitStatus, 0) << Sample.Err;
    IndexVolume = Sample.Out.substr(Sample.Out.rfind('\n', Sample.Out.size() - 2) + 1);
    IndexVolume.pop_back();
    Destination = Work.Path() + "out/";
    Cache = Work.Path() + "cache/";
    Log = Work.Path() + "binder.log";
    // The real converter, called once per document; each call leaves a line in the log.
    Bin = ConverterBinWith(Work.Path(), "#!/bin/sh\necho \"$1\" >> '" + Log + "'\nexec '" +
                                            ProgramPath("ScanBinder") + "' \"$@\"\n");
  }

  // Converts the sample into an empty Destination and counts the converter's calls.
  TRunResult Convert(std::vector<std::string> Options, int& Calls) {
    fs::remove(Log);
    fs::remove_all(Destination);
    std::vector<std::string> Args = {Bin + "dorvi-convert"};
    Args.insert(Args.end(), Options.begin(), Options.end());
    Args.insert(Args.end(), {IndexVolume, Destination});
    TRunResult Result = RunProgram(Args, Home);
    Calls = LineCount(ReadFile(Log));
    return Result;
  }

  // The submission, the link registrations and the options file, by their bytes.
  std::map<std::string, std::string> Output() const {
    auto Files = TreeContents(Destination);
    for (const auto& [Name, Digest] : TreeContents(Home.GlobalOptionPath())) Files["registration/" + Name] = Digest;
    return Files;
  }

  int Documents() const {
    int Count = 0;
    for (const auto& [Name, Digest] : TreeContents(Destination))
      Count += Name.find("/documents/") != std::string::npos && Name.ends_with(".pdf");
    return Count;
  }

  std::vector<fs::path> Entries(const std::string& Ending) const {
    std::vector<fs::path> Found;
    if (!fs::exists(Cache)) return Found;
    for (const auto& Entry : fs::recursive_directory_iterator(Cache))
      if (Entry.path().extension() == Ending) Found.push_back(Entry.path());
    return Found;
  }
};

// A cold and a warm run, with one worker and with several, give the same bytes and the
// same output; the warm run starts the converter for no document.
TEST_F(DocumentCache, WarmRunGivesTheBytesOfTheColdRun) {
  for (const char* Jobs : {"1", "3"}) {
    SCOPED_TRACE(std::string("--jobs ") + Jobs);
    fs::remove_all(Cache);
    int ColdCalls = 0, WarmCalls = 0;
    const TRunResult Cold = Convert({"--jobs", Jobs, "--cache-dir", Cache}, ColdCalls);
    ASSERT_EQ(Cold.ExitStatus, 0) << Cold.Out << Cold.Err;
    const auto ColdFiles = Output();
    ASSERT_GT(Documents(), 1);
    EXPECT_EQ(ColdCalls, Documents());
    EXPECT_EQ(int(Entries(".meta").size()), Documents());

    const TRunResult Warm = Convert({"--jobs", Jobs, "--cache-dir", Cache}, WarmCalls);
    ASSERT_EQ(Warm.ExitStatus, 0) << Warm.Out << Warm.Err;
    EXPECT_EQ(WarmCalls, 0);
    EXPECT_EQ(Output(), ColdFiles);
    EXPECT_EQ(TimelessOutput(Warm.Out), TimelessOutput(Cold.Out));
    EXPECT_EQ(Warm.Err, Cold.Err);
  }
}

// Page images in a folder with a line break in its name cannot stand in the list file
// where they lie: their documents are bound on the run's own thread, which keeps them in
// the cache and takes them from it as the workers do.
TEST_F(DocumentCache, DocumentsBoundOnTheRunsThreadUseTheCacheToo) {
  const std::string Sample = Work.Path() + "sample/";
  const std::string Moved = Work.Path() + "line\nbreak/";
  fs::rename(Work.Path() + "sample", Work.Path() + "line\nbreak");
  ASSERT_EQ(IndexVolume.rfind(Sample, 0), 0u) << IndexVolume;
  IndexVolume = Moved + IndexVolume.substr(Sample.size());
  int ColdCalls = 0, WarmCalls = 0;
  const TRunResult Cold = Convert({"--jobs", "2", "--cache-dir", Cache}, ColdCalls);
  ASSERT_EQ(Cold.ExitStatus, 0) << Cold.Out << Cold.Err;
  const auto ColdFiles = Output();
  ASSERT_GT(Documents(), 1);
  EXPECT_EQ(ColdCalls, Documents());
  EXPECT_EQ(int(Entries(".meta").size()), Documents());

  const TRunResult Warm = Convert({"--jobs", "2", "--cache-dir", Cache}, WarmCalls);
  ASSERT_EQ(Warm.ExitStatus, 0) << Warm.Out << Warm.Err;
  EXPECT_EQ(WarmCalls, 0);
  EXPECT_EQ(Output(), ColdFiles);
}

// A page image with other bytes: only its document is bound again, and the result is
// what a run without the cache makes of the changed dossier.
TEST_F(DocumentCache, AChangedPageRebindsOnlyItsDocument) {
  int Calls = 0;
  ASSERT_EQ(Convert({"--cache-dir", Cache}, Calls).ExitStatus, 0);
  std::vector<fs::path> Pages;
  for (const auto& Entry : fs::recursive_directory_iterator(Work.Path() + "sample"))
    if (Entry.is_regular_file() && (Entry.path().extension() == ".tif" || Entry.path().extension() == ".TIF"))
      Pages.push_back(Entry.path());
  std::sort(Pages.begin(), Pages.end());
  ASSERT_GT(Pages.size(), 3u);
  // Another page's image in its place: still a sound page, with other bytes.
  ASSERT_NE(Md5OfFile(Pages[1].string()), Md5OfFile(Pages[2].string()));
  fs::copy_file(Pages[2], Pages[1], fs::copy_options::overwrite_existing);

  ASSERT_EQ(Convert({"--cache-dir", Cache}, Calls).ExitStatus, 0);
  EXPECT_EQ(Calls, 1);
  const auto Cached = Output();
  ASSERT_EQ(Convert({"--no-cache"}, Calls).ExitStatus, 0);
  EXPECT_EQ(Calls, Documents());
  EXPECT_EQ(Output(), Cached);
}

// A stored PDF with a changed byte, or cut short, is found out by its digest: the
// document is bound again with no word to the user, and the entry is whole again.
TEST_F(DocumentCache, ADamagedEntryIsBoundAgain) {
  int Calls = 0;
  const TRunResult Cold = Convert({"--cache-dir", Cache}, Calls);
  ASSERT_EQ(Cold.ExitStatus, 0);
  const auto ColdFiles = Output();
  auto Pdfs = Entries(".pdf");
  ASSERT_GE(Pdfs.size(), 2u);
  std::sort(Pdfs.begin(), Pdfs.end());
  {
    std::fstream Changed(Pdfs[0], std::ios::in | std::ios::out | std::ios::binary);
    Changed.seekp(20);
    Changed.put('#');
  }
  fs::resize_file(Pdfs[1], fs::file_size(Pdfs[1]) / 2);

  const TRunResult Warm = Convert({"--cache-dir", Cache}, Calls);
  ASSERT_EQ(Warm.ExitStatus, 0) << Warm.Err;
  EXPECT_EQ(Calls, 2);
  EXPECT_EQ(Warm.Err, Cold.Err);
  EXPECT_EQ(Output(), ColdFiles);
  ASSERT_EQ(Convert({"--cache-dir", Cache}, Calls).ExitStatus, 0);
  EXPECT_EQ(Calls, 0);
}

// SHA-256 of Text, as lower-case hexadecimal digits.
std::string Sha256Hex(const std::string& Text) {
  unsigned char Digest[EVP_MAX_MD_SIZE];
  unsigned Size = 0;
  EVP_Digest(Text.data(), Text.size(), Digest, &Size, EVP_sha256(), nullptr);
  static const char Hex[] = "0123456789abcdef";
  std::string Out;
  for (unsigned I = 0; I < Size; ++I) Out += std::string{Hex[Digest[I] >> 4], Hex[Digest[I] & 15]};
  return Out;
}

// Anyone who can write a shared cache can compute the key another user will look up and
// put there a whole, consistent entry of another document (its meta file names the key
// and describes the PDF put in its place): the pages it holds are not these pages, so it
// is bound again, and the output is that of a fresh binding.
TEST_F(DocumentCache, AForgedEntryOfOtherPagesIsBoundAgain) {
  int Calls = 0;
  const TRunResult Cold = Convert({"--cache-dir", Cache}, Calls);
  ASSERT_EQ(Cold.ExitStatus, 0);
  const auto ColdFiles = Output();
  auto Metas = Entries(".meta");
  ASSERT_GE(Metas.size(), 2u);
  std::sort(Metas.begin(), Metas.end());
  const fs::path Victim = Metas[0], Other = Metas[1];
  // The victim's key line, everything else of the other entry, and a digest that fits.
  const std::string VictimMeta = ReadFile(Victim.string()), OtherMeta = ReadFile(Other.string());
  const size_t KeyStart = VictimMeta.find("\nkey "), KeyEnd = VictimMeta.find('\n', KeyStart + 1);
  const size_t OtherKeyStart = OtherMeta.find("\nkey "), OtherKeyEnd = OtherMeta.find('\n', OtherKeyStart + 1);
  ASSERT_NE(KeyStart, std::string::npos);
  std::string Body = OtherMeta.substr(0, OtherKeyStart) + VictimMeta.substr(KeyStart, KeyEnd - KeyStart) +
                     OtherMeta.substr(OtherKeyEnd, OtherMeta.rfind("digest ") - OtherKeyEnd);
  WriteFile(Victim.string(), Body + "digest " + Sha256Hex(Body) + "\n");
  fs::copy_file(fs::path(Other).replace_extension(".pdf"), fs::path(Victim).replace_extension(".pdf"),
                fs::copy_options::overwrite_existing);

  const TRunResult Warm = Convert({"--cache-dir", Cache}, Calls);
  ASSERT_EQ(Warm.ExitStatus, 0) << Warm.Err;
  EXPECT_EQ(Calls, 1);
  EXPECT_EQ(Output(), ColdFiles);
}

// The recognised text depends on the language data too: a new copy of it (as an update
// of the language package gives) binds every recognised document again.
TEST_F(DocumentCache, NewLanguageDataBindsRecognisedDocumentsAgain) {
  const std::string Installed = "/usr/share/tesseract-ocr/5/tessdata/";
  if (!fs::exists(Installed + "eng.traineddata")) GTEST_SKIP() << "no English recognition data in " << Installed;
  const std::string Data = Work.Path() + "tessdata/";
  fs::create_directories(Data);
  fs::copy_file(Installed + "eng.traineddata", Data + "eng.traineddata");
  fs::create_symlink(Installed + "osd.traineddata", Data + "osd.traineddata");
  const auto Recognise = [&](int& Calls) {
    fs::remove(Log);
    fs::remove_all(Destination);
    const TRunResult Run = RunProgram({"/usr/bin/env", "TESSDATA_PREFIX=" + Data, Bin + "dorvi-convert", "--ocr=eng",
                                       "--cache-dir", Cache, IndexVolume, Destination},
                                      Home);
    Calls = LineCount(ReadFile(Log));
    return Run.ExitStatus;
  };
  int Calls = 0;
  ASSERT_EQ(Recognise(Calls), 0);
  EXPECT_EQ(Calls, Documents());
  ASSERT_EQ(Recognise(Calls), 0);
  EXPECT_EQ(Calls, 0);
  fs::remove(Data + "eng.traineddata");
  fs::copy_file(Installed + "eng.traineddata", Data + "eng.traineddata");
  ASSERT_EQ(Recognise(Calls), 0);
  EXPECT_EQ(Calls, Documents());
}

// A cache folder that other users can write (a shared folder, mode 1777) could hold
// documents put there for others to take: it is not used, with one warning, unless the
// options say that it is shared on purpose.
TEST_F(DocumentCache, ACacheOthersCanWriteIsUsedOnlyWhenSharedOnPurpose) {
  fs::create_directories(Cache);
  fs::permissions(Cache, fs::perms::all | fs::perms::sticky_bit);
  int Calls = 0;
  const TRunResult Refused = Convert({"--cache-dir", Cache}, Calls);
  EXPECT_EQ(Refused.ExitStatus, 0) << Refused.Err;
  EXPECT_NE(Refused.Err.find("The document cache \"" + Cache + "\" can be written by other users and is not used"),
            std::string::npos)
      << Refused.Err;
  EXPECT_EQ(Calls, Documents());
  EXPECT_TRUE(Entries(".meta").empty());

  WriteFile(Home.OptionsIni(), "[options]\r\nCacheShared=1\r\n");
  const TRunResult Shared = Convert({"--cache-dir", Cache}, Calls);
  EXPECT_EQ(Shared.ExitStatus, 0) << Shared.Err;
  EXPECT_EQ(Shared.Err.find("can be written by other users"), std::string::npos) << Shared.Err;
  EXPECT_EQ(int(Entries(".meta").size()), Documents());
  ASSERT_EQ(Convert({"--cache-dir", Cache}, Calls).ExitStatus, 0);
  EXPECT_EQ(Calls, 0);
}

// A cache folder that cannot be made costs only speed: one warning, the same bytes.
TEST_F(DocumentCache, AnUnwritableCacheGivesOneWarningAndTheSameOutput) {
  int Calls = 0;
  ASSERT_EQ(Convert({"--no-cache"}, Calls).ExitStatus, 0);
  const auto Plain = Output();
  EXPECT_FALSE(fs::exists(Home.Home() + ".cache/dorvi"));
  std::ofstream(Work.Path() + "file") << "not a folder";

  const TRunResult Run = Convert({"--jobs", "2", "--cache-dir", Work.Path() + "file/cache"}, Calls);
  EXPECT_EQ(Run.ExitStatus, 0) << Run.Err;
  EXPECT_EQ(Output(), Plain);
  EXPECT_EQ(Calls, Documents());
  size_t First = Run.Err.find("document cache");
  ASSERT_NE(First, std::string::npos) << Run.Err;
  EXPECT_EQ(Run.Err.find("document cache", First + 1), std::string::npos) << Run.Err;
  EXPECT_NE(Run.Out.find(", 1 warning"), std::string::npos) << Run.Out;
}

// The stored options: the folder of CacheFolder, and a size bound of 0 for none.
TEST_F(DocumentCache, TheStoredOptionsChooseTheFolderAndTurnItOff) {
  fs::create_directories(Home.ConfigHome() + "DORVI");
  std::ofstream(Home.OptionsIni()) << "[options]\r\nCacheFolder=" << Cache << "\r\n";
  int Calls = 0;
  ASSERT_EQ(Convert({}, Calls).ExitStatus, 0);
  EXPECT_EQ(int(Entries(".meta").size()), Documents());
  ASSERT_EQ(Convert({}, Calls).ExitStatus, 0);
  EXPECT_EQ(Calls, 0);

  std::ofstream(Home.OptionsIni()) << "[options]\r\nCacheMaxMB=0\r\n";
  ASSERT_EQ(Convert({}, Calls).ExitStatus, 0);
  EXPECT_EQ(Calls, Documents());
  EXPECT_FALSE(fs::exists(Home.Home() + ".cache/dorvi"));
}

}  // namespace
