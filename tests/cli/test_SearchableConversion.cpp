// Conversions with text recognition end to end: dorvi-convert with the real ScanBinder on
// a dossier of short text pages. The languages are checked before the run; one worker
// and several give the same searchable bytes; a page recognition cannot take is named in
// a warning, and the run goes on; the recognised words go into the submission's text
// index, also for documents taken from the cache.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "uSubmissionFiles.h"
#include "uTestProgram.h"
#include "uTestTiff.h"

namespace fs = std::filesystem;

namespace {

const std::string PdfToText = "/usr/bin/pdftotext";

// A black bilevel G4 page of two by two pixels: too small for recognition to read, and
// not blank, so that it is named as a page left without text.
bool WriteSpeckPage(const std::string& File) {
  TTestImage Page;
  Page.Width = Page.Height = 2;
  Page.Compression = COMPRESSION_CCITTFAX4;
  Page.Photometric = PHOTOMETRIC_MINISBLACK;
  Page.Blank = true;
  return WriteTestTiff(File, {Page});
}

// Every file below Folder, by relative path, with its bytes.
std::map<std::string, std::string> Files(const std::string& Folder) {
  std::map<std::string, std::string> Out;
  for (const auto& E : fs::recursive_directory_iterator(Folder))
    if (E.is_regular_file()) Out[fs::relative(E.path(), Folder).string()] = ReadFile(E.path().string());
  return Out;
}

class SearchableConversion : public testing::Test {
protected:
  // Four pages of four lines in two documents, the second scanned upside down; the third
  // page made too small for recognition.
  static void SetUpTestSuite() {
    Work = new TTempFolder;
    Home = new TTestHome;
    const TRunResult Sample = RunProgram({ProgramPath("dorvi-sample"), "--text-pages", "--text-lines", "4",
                                          "--pages", "4", "--documents", "2", "--attachments", "0", "--links", "0",
                                          "--files", "0", "--text-turn", "0,180", Work->Path() + "sample"},
                                         *Home);
    ASSERT_EQ(Sample.ExitStatus, 0) << Sample.Err;
    IndexVolume = new std::string(Sample.Out.substr(Sample.Out.rfind('\n', Sample.Out.size() - 2) + 1));
    IndexVolume->pop_back();
    std::string Third;
    for (const auto& E : fs::recursive_directory_iterator(*IndexVolume))
      if (E.path().filename() == "00000003.TIF") Third = E.path().string();
    ASSERT_FALSE(Third.empty());
    ASSERT_TRUE(WriteSpeckPage(Third));
  }
  static void TearDownTestSuite() {
    delete IndexVolume;
    delete Home;
    delete Work;
  }
  static TRunResult Convert(const std::vector<std::string>& Options, const std::string& Destination) {
    std::vector<std::string> Args{ProgramPath("dorvi-convert")};
    Args.insert(Args.end(), Options.begin(), Options.end());
    Args.push_back(*IndexVolume);
    Args.push_back(Destination);
    return RunProgram(Args, *Home);
  }

  static TTempFolder* Work;
  static TTestHome* Home;
  static std::string* IndexVolume;
};
TTempFolder* SearchableConversion::Work = nullptr;
TTestHome* SearchableConversion::Home = nullptr;
std::string* SearchableConversion::IndexVolume = nullptr;

TEST_F(SearchableConversion, AMissingLanguageIsRefusedBeforeTheRun) {
  const std::string Destination = Work->Path() + "refused/";
  const TRunResult R = Convert({"--ocr=eng+xyz_abc"}, Destination);
  EXPECT_EQ(R.ExitStatus, 1) << R.Out << R.Err;
  EXPECT_NE(R.Err.find("\"xyz_abc\" is not installed. Install the Debian package tesseract-ocr-xyz-abc."),
            std::string::npos)
      << R.Err;
  EXPECT_EQ(R.Err.find("\"eng\""), std::string::npos) << R.Err;
  // Nothing was started: no step ran, nothing was written.
  EXPECT_EQ(R.Out.find("step 00"), std::string::npos) << R.Out;
  EXPECT_TRUE(!fs::exists(Destination) || fs::is_empty(Destination));
}

TEST_F(SearchableConversion, OneWorkerAndTwoGiveTheSameSearchableBytesAndNameTheUnreadPage) {
  const std::string One = Work->Path() + "one/", Two = Work->Path() + "two/";
  // Each run binds and recognises every document itself, none taken from the cache.
  const TRunResult R1 = Convert({"--ocr", "--jobs", "1", "--no-cache"}, One);
  const TRunResult R2 = Convert({"--ocr=eng", "--jobs", "2", "--no-cache"}, Two);
  // More workers than documents: the free ones let the pages of a document be read at once.
  const std::string Four = Work->Path() + "four/";
  const TRunResult R4 = Convert({"--ocr=eng", "--jobs", "4", "--no-cache"}, Four);
  ASSERT_EQ(R1.ExitStatus, 0) << R1.Out << R1.Err;
  ASSERT_EQ(R2.ExitStatus, 0) << R2.Out << R2.Err;
  ASSERT_EQ(R4.ExitStatus, 0) << R4.Out << R4.Err;
  const auto Files1 = Files(One), Files2 = Files(Two);
  EXPECT_TRUE(Files1 == Files2);
  EXPECT_TRUE(Files(Four) == Files1);

  // The documents hold text; the checksums in dorvi.xml are those of the files.
  std::string XmlFile, Text;
  for (const auto& [Name, Bytes] : Files1)
    if (Name.ends_with("/dorvi.xml")) XmlFile = Name;
  ASSERT_FALSE(XmlFile.empty());
  const std::string Version = One + XmlFile.substr(0, XmlFile.size() - std::string("dorvi.xml").size());
  int Documents = 0;
  for (const TXmlElement& E : XmlElements(Files1.at(XmlFile))) {
    if (E.Name != "document") continue;
    ++Documents;
    const std::string Pdf = Version + E.Attributes.at("xlink:href");
    EXPECT_EQ(E.Attributes.at("checksum"), Md5OfFile(Pdf)) << Pdf;
    const TRunResult Extracted = RunProgram({PdfToText, Pdf, "-"}, *Home);
    Text += Extracted.Out;
  }
  EXPECT_EQ(Documents, 2);
  EXPECT_GT(Text.size(), 300u);

  // One warning names the document and the page left without text; step 06 ends with
  // the warning mark.
  const std::regex Warning(
      R"(Text recognition left page [0-9]+ of "standard/documents/[0-9]{3}/IDD[0-9]{5}\.pdf" without text)");
  std::smatch Found;
  ASSERT_TRUE(std::regex_search(R1.Err, Found, Warning)) << R1.Err;
  EXPECT_EQ(R1.Err.find("Text recognition left", size_t(Found.position()) + 1), std::string::npos) << R1.Err;
  EXPECT_NE(R1.Out.find("step 06 warning: Create documents"), std::string::npos) << R1.Out;
  EXPECT_TRUE(std::regex_search(R2.Err, Warning)) << R2.Err;

  // Without recognition the same dossier gives documents without text.
  const std::string Off = Work->Path() + "off/";
  const TRunResult R3 = Convert({"--no-ocr"}, Off);
  ASSERT_EQ(R3.ExitStatus, 0) << R3.Err;
  EXPECT_EQ(R3.Err.find("Text recognition"), std::string::npos);
  for (const auto& [Name, Bytes] : Files(Off))
    if (Name.ends_with(".pdf")) {
      const std::string Read = RunProgram({PdfToText, Off + Name, "-"}, *Home).Out;
      EXPECT_TRUE(std::all_of(Read.begin(), Read.end(), [](char C) { return C == '\f'; })) << Name << ": " << Read;
    }
}

// The words of the page-text index's files: every quoted word of the shards.
std::set<std::string> IndexedWords(const std::map<std::string, std::string>& Submission) {
  std::set<std::string> Words;
  const std::regex Word(R"re(^"([^"]+)":")re", std::regex::multiline);
  for (const auto& [Name, Bytes] : Submission)
    if (Name.find("/textindex/w-") != std::string::npos)
      for (std::sregex_iterator It(Bytes.begin(), Bytes.end(), Word), End; It != End; ++It) Words.insert((*It)[1]);
  return Words;
}

// The files of the text index by name, and whether any page-text file was left beside a PDF.
std::map<std::string, std::string> IndexFiles(const std::map<std::string, std::string>& Submission, bool& LeftText) {
  std::map<std::string, std::string> Out;
  LeftText = false;
  for (const auto& [Name, Bytes] : Submission) {
    const size_t At = Name.find("/textindex/");
    if (At != std::string::npos) Out[Name.substr(At)] = Bytes;
    if (Name.ends_with(".pdf.txt")) LeftText = true;
  }
  return Out;
}

TEST_F(SearchableConversion, TheTextIndexHoldsThePrintedWordsAlsoOfDocumentsFromTheCache) {
  const std::string Cache = Work->Path() + "index-cache/";
  const std::string Cold = Work->Path() + "index-cold/", Warm = Work->Path() + "index-warm/";
  const TRunResult R1 = Convert({"--ocr", "--cache-dir", Cache, "--verify"}, Cold);
  const TRunResult R2 = Convert({"--ocr", "--cache-dir", Cache, "--verify"}, Warm);
  ASSERT_EQ(R1.ExitStatus, 0) << R1.Out << R1.Err;
  ASSERT_EQ(R2.ExitStatus, 0) << R2.Out << R2.Err;
  bool ColdLeft, WarmLeft;
  const auto ColdFiles = Files(Cold);
  const auto ColdIndex = IndexFiles(ColdFiles, ColdLeft), WarmIndex = IndexFiles(Files(Warm), WarmLeft);
  EXPECT_FALSE(ColdLeft);
  EXPECT_FALSE(WarmLeft);
  ASSERT_TRUE(ColdIndex.count("/textindex/index.js"));
  // The documents taken from the cache bring their text: the same index, byte for byte.
  EXPECT_TRUE(ColdIndex == WarmIndex);
  int Kept = 0;
  for (const auto& E : fs::recursive_directory_iterator(Cache)) Kept += E.path().extension() == ".txt";
  EXPECT_EQ(Kept, 2);

  // Every word printed on the first two pages (the third is left without text) is in
  // the index, folded.
  const std::set<std::string> Indexed = IndexedWords(ColdFiles);
  std::istringstream Truth(ReadFile(Work->Path() + "sample/text-pages.tsv"));
  std::string Line;
  int Checked = 0;
  const std::regex Alphanumeric("[A-Za-z0-9]+");
  std::getline(Truth, Line);
  while (std::getline(Truth, Line)) {
    std::istringstream Fields(Line);
    std::string Page, Word;
    std::getline(Fields, Page, '\t');
    std::getline(Fields, Word, '\t');
    if (Page != "1" && Page != "2") continue;
    for (std::sregex_iterator It(Word.begin(), Word.end(), Alphanumeric), End; It != End; ++It) {
      std::string Folded = It->str();
      std::transform(Folded.begin(), Folded.end(), Folded.begin(), [](unsigned char C) { return char(std::tolower(C)); });
      EXPECT_TRUE(Indexed.count(Folded)) << Folded;
      ++Checked;
    }
  }
  EXPECT_GT(Checked, 40);

  // Without recognition there is no index.
  const std::string Off = Work->Path() + "index-off/";
  ASSERT_EQ(Convert({"--no-ocr", "--cache-dir", Cache}, Off).ExitStatus, 0);
  bool OffLeft;
  EXPECT_TRUE(IndexFiles(Files(Off), OffLeft).empty());
  EXPECT_FALSE(OffLeft);
}

// The display rotation of each page of the document files below Folder, in the order of
// their names, as poppler reads it.
std::vector<int> Rotations(const std::string& Folder, const TTestHome& Home) {
  std::vector<std::string> Pdfs;
  for (const auto& E : fs::recursive_directory_iterator(Folder))
    if (E.path().extension() == ".pdf") Pdfs.push_back(E.path().string());
  std::sort(Pdfs.begin(), Pdfs.end());
  std::vector<int> Out;
  static const std::regex Rot(R"(Page +[0-9]+ rot: +([0-9]+))");
  for (const std::string& Pdf : Pdfs) {
    const std::string Info = RunProgram({"/usr/bin/pdfinfo", "-f", "1", "-l", "99", Pdf}, Home).Out;
    for (std::sregex_iterator It(Info.begin(), Info.end(), Rot), End; It != End; ++It)
      Out.push_back(std::stoi((*It)[1]));
  }
  return Out;
}

TEST_F(SearchableConversion, TurnedPagesAreShownUprightOnlyWhenTheSettingIsOn) {
  // On by default, off for a run, off when stored: only the upside-down pages (the
  // second and the fourth) are turned; the third is too small to be read.
  const std::string Default = Work->Path() + "rotated/", Off = Work->Path() + "unrotated/",
                    Stored = Work->Path() + "stored-off/";
  const TRunResult R1 = Convert({"--ocr"}, Default);
  const TRunResult R2 = Convert({"--ocr", "--no-rotate-pages"}, Off);
  ASSERT_EQ(R1.ExitStatus, 0) << R1.Err;
  ASSERT_EQ(R2.ExitStatus, 0) << R2.Err;
  EXPECT_EQ(Rotations(Default, *Home), (std::vector<int>{0, 180, 0, 180}));
  EXPECT_EQ(Rotations(Off, *Home), (std::vector<int>{0, 0, 0, 0}));
  WriteFile(Home->OptionsIni(), "[options]\r\nRotatePages=0\r\n");
  const TRunResult R3 = Convert({"--ocr"}, Stored);
  const TRunResult R4 = Convert({"--ocr", "--rotate-pages"}, Work->Path() + "asked/");
  fs::remove(Home->OptionsIni());
  ASSERT_EQ(R3.ExitStatus, 0) << R3.Err;
  EXPECT_EQ(Rotations(Stored, *Home), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(Rotations(Work->Path() + "asked/", *Home), (std::vector<int>{0, 180, 0, 180}));
}

}  // namespace
