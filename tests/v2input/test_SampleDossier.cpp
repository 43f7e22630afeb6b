// Reads back what dorvi-sample writes: every table, label and referenced file.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <map>
#include <set>

#include "uDorviV2IndexFile.h"
#include "uDorviV2LabelFile.h"
#include "uGlobalConfig.h"
#include "uTestProgram.h"
#include "uV2TestFiles.h"

// POSIX leaves this declaration to the program. It hands the test's own environment on to the
// child.
extern char** environ;

namespace {

namespace fs = std::filesystem;

struct TRun {
  // Stays -1 when the program cannot be started or is ended by a signal, so it cannot be mistaken
  // for an exit status.
  int Status = -1;
  std::string Out;
};

// Runs dorvi-sample with Args and returns its exit status and standard output.
TRun RunSample(const std::vector<std::string>& Args, const fs::path& OutFile) {
  // Argv owns the texts that Ptrs points into. It must be complete before the pointers are taken,
  // since a later insertion could move the strings.
  std::vector<std::string> Argv = {std::string(DORVI_BIN_DIR) + "/dorvi-sample"};
  Argv.insert(Argv.end(), Args.begin(), Args.end());
  std::vector<char*> Ptrs;
  for (auto& A : Argv) Ptrs.push_back(A.data());
  // posix_spawn finds the end of the arguments by this null pointer.
  Ptrs.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  // Standard output goes to a file and not to a pipe, so the child cannot block on a full pipe
  // while the parent waits for it.
  posix_spawn_file_actions_addopen(&Actions, 1, OutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t Pid;
  TRun Run;
  if (posix_spawn(&Pid, Ptrs[0], &Actions, nullptr, Ptrs.data(), environ) == 0) {
    int Status = 0;
    // The wait comes before the file is read; otherwise the output could still be incomplete.
    waitpid(Pid, &Status, 0);
    Run.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  }
  posix_spawn_file_actions_destroy(&Actions);
  std::ifstream In(OutFile);
  Run.Out.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  return Run;
}

std::string LastLine(const std::string& Out) {
  // Line ends at the back are dropped first, or the last line would be empty. With a single line
  // rfind gives npos, and npos + 1 is 0, so the whole text is returned.
  std::string Text = Out;
  while (!Text.empty() && Text.back() == '\n') Text.pop_back();
  return Text.substr(Text.rfind('\n') + 1);
}

// "aa/bb/cc/NNNNNNNN" + Ext for a number, as pages and CCF files are stored.
std::string NumberPath(const std::string& Number, const std::string& Ext) {
  // Padding with eight zeros and cutting as many characters as the number has leaves the last
  // eight: "123" becomes "00000000123", then "00000123", and the path is "00/00/01/00000123" plus
  // Ext.
  const std::string N8 = (std::string(8, '0') + Number).substr(Number.size());
  return N8.substr(0, 2) + "/" + N8.substr(2, 2) + "/" + N8.substr(4, 2) + "/" + N8 + Ext;
}

class SampleDossierTest : public TV2TempDir {
protected:
  // The output directory goes last on the command line. The captured output lies beside that
  // directory and not in it, so it does not count as a generated file.
  TRun Generate(std::vector<std::string> Args, const std::string& Sub = "out") {
    Args.push_back((Dir / Sub).string());
    return RunSample(Args, Dir / (Sub + ".stdout"));
  }
  std::unique_ptr<TDorviV2IndexFile> Table(const std::string& IndexDir, const std::string& Name) {
    // Tables are looked up by their lower-case names, as the converter does.
    auto Path = FindPathIgnoringCase(IndexDir + "index/" + Name);
    // A null result means that the table is not there; callers assert on it before they read rows.
    if (!Path) return nullptr;
    return std::make_unique<TDorviV2IndexFile>(*Path);
  }
};

TEST_F(SampleDossierTest, EveryTableLabelAndReferencedFileReadsBack) {
  // The counts given here come back as expected values below: 120 pages, 3 volumes, 8 attachments
  // of which 2 are confidential, 4 renditions and 5 files. Change them together.
  const TRun Run = Generate({"--pages", "120", "--seed", "11", "--volumes", "3", "--documents", "8",
                             "--attachments", "8", "--renditions", "4", "--confidential", "2", "--links", "9",
                             "--toc-depth", "3", "--files", "5", "--dossier-version", "2", "--duplicates", "1"});
  ASSERT_EQ(Run.Status, 0) << Run.Out;
  const std::string IndexDir = LastLine(Run.Out);
  ASSERT_TRUE(fs::is_directory(IndexDir)) << IndexDir;
  ASSERT_EQ(IndexDir.back(), '/');

  TDorviV2LabelFile Label(IndexDir);
  EXPECT_EQ(Label.GetVersion(), "2");
  EXPECT_EQ(Label.VersionLineOffset, 1);
  // Cuts the three-character volume suffix and the slash, which leaves the stem shared by the
  // volume directories: ".../X_001/" becomes ".../X_".
  const std::string Base = IndexDir.substr(0, IndexDir.size() - 4);

  std::map<std::string, std::unique_ptr<TDorviV2IndexFile>> T;
  for (const char* Name : {"dh_ver", "dh_vol", "dc_toc", "dc_pag", "dh_has", "dc_rep", "dc_lnk", "dc_ccf",
                           "dh_asu", "dh_rps", "dh_pro", "dh_com", "da_chg"}) {
    T[Name] = Table(IndexDir, Name);
    ASSERT_NE(T[Name], nullptr) << Name;
  }

  // Volumes: each directory sits beside the index volume, ends with the last three
  // characters of its name and carries that name in its label.
  std::map<std::string, std::string> VolumeDir;
  ASSERT_EQ(T["dh_vol"]->RowCount(), 3);
  for (int i = 0; i < 3; ++i) {
    const TDorviV2Row& Row = T["dh_vol"]->RowByIndex(i);
    const std::string Name = Row[1];
    const std::string Dir = Base + Name.substr(Name.size() - 3) + "/";
    EXPECT_EQ(TDorviV2LabelFile(Dir).GetVolumeLabel(), Name);
    // Maps the volume key used in the page and attachment tables to the directory, so later checks
    // can turn a row into a file path.
    VolumeDir[Row[0]] = Dir;
  }
  // The map is sorted by key, so its first entry is the volume with the lowest key, and that one
  // must hold the index.
  EXPECT_EQ(VolumeDir.begin()->second, IndexDir);

  // Version and header: the label's version has a UHID, which has a header row.
  const std::string Uhid = T["dh_ver"]->RowByKey(Label.GetVersion())[3];
  ASSERT_FALSE(Uhid.empty());
  EXPECT_EQ(T["dh_has"]->RowByKey(Uhid).Count(), 6);
  int Companies = 0;
  for (int i = 0; i < T["dh_com"]->RowCount(); ++i) Companies += SameText(T["dh_com"]->RowByIndex(i)[1], Uhid);
  EXPECT_GE(Companies, 1);

  // Pages: numbered 1..120, each in a listed volume, each image present and distinct.
  auto& Pag = *T["dc_pag"];
  ASSERT_EQ(Pag.RowCount(), 120);
  std::set<std::string> Images;
  for (int i = 0; i < Pag.RowCount(); ++i) {
    const TDorviV2Row& Row = Pag.RowByIndex(i);
    // The default of -1 can never equal i + 1, so a key that is not a number fails here too.
    ASSERT_EQ(V2StrToIntDef(Row[0], -1), i + 1);
    ASSERT_TRUE(VolumeDir.count(Row[1])) << Row[1];
    EXPECT_THAT(Row[3], testing::AnyOf("0", "1"));
    EXPECT_THAT(Row[5], testing::AnyOf("1", "2"));
    const fs::path Image = VolumeDir[Row[1]] + "PAGES/" + NumberPath(Row[0], ".TIF");
    ASSERT_TRUE(fs::is_regular_file(Image)) << Image;
    // The set holds whole file contents, so identical images count once and its size is the number
    // of distinct images.
    Images.insert(ReadFile(Image));
  }
  // One duplicate document repeats the images of the one before it; all others differ.
  EXPECT_LT(Images.size(), 120u);
  // More than 100 distinct images out of 120 allows a repeated document of up to 19 pages.
  EXPECT_GT(Images.size(), 100u);

  // Table of contents: the first row is the root; first pages are dc_pag keys, reports
  // are dc_rep keys with every column the conversion reads, parents come earlier.
  auto& Toc = *T["dc_toc"];
  std::set<int> TocNumbers;
  int WithDocument = 0, MaxLevel = 0;
  for (int i = 0; i < Toc.RowCount(); ++i) {
    const TDorviV2Row& Row = Toc.RowByIndex(i);
    const int Number = V2StrToIntDef(Row[0], 0), Report = V2StrToIntDef(Row[1], 0);
    const int Parent = V2StrToIntDef(Row[2], 0), First = V2StrToIntDef(Row[4], 0);
    const std::string Section = Row[5], Title = Row[6];
    // Entered before the root is skipped, so that rows below the root can find it as their parent.
    TocNumbers.insert(Number);
    if (i == 0) continue;
    // Parents 0 and 1 are accepted without a lookup; a higher number must already have been met in
    // the rows read so far.
    EXPECT_TRUE(Parent < 2 || TocNumbers.count(Parent)) << Number;
    MaxLevel = std::max(MaxLevel, V2StrToIntDef(Row[3], 0));
    EXPECT_FALSE(Title.empty());
    if (First > 0) {
      ++WithDocument;
      // A count above 1 is taken as the sign that the key was found in the table.
      EXPECT_GT(Pag.RowByKey(std::to_string(First)).Count(), 1) << First;
    }
    if (Report > 0) {
      EXPECT_EQ(T["dc_rep"]->RowByKey(std::to_string(Report)).Count(), 16) << Report;
    }
  }
  EXPECT_GE(WithDocument, 8);
  EXPECT_GE(MaxLevel, 2);

  // Attachments: each CCF file lies on its volume; renditions come with and without the
  // PDF/A-1 marker.
  auto& Ccf = *T["dc_ccf"];
  ASSERT_EQ(Ccf.RowCount(), 8);
  std::set<std::string> AttachmentNumbers;
  int Confidential = 0, PdfA = 0, Pdf = 0;
  for (int i = 0; i < Ccf.RowCount(); ++i) {
    const TDorviV2Row& Row = Ccf.RowByIndex(i);
    ASSERT_EQ(Row.Count(), 8);
    AttachmentNumbers.insert(Row[0]);
    ASSERT_TRUE(VolumeDir.count(Row[1]));
    EXPECT_GT(Pag.RowByKey(Ccf.RowByIndex(i)[3]).Count(), 1);
    // The row is fetched again because the check above has made its own lookup in dc_ccf, and the
    // reads below should rest on the latest one.
    const TDorviV2Row& Again = Ccf.RowByIndex(i);
    Confidential += Again[4] == "1";
    const fs::path File = VolumeDir[Again[1]] + "CCF/" + NumberPath(Again[0], ".CCF");
    ASSERT_TRUE(fs::is_regular_file(File)) << File;
    if (Again[6] == "pdf") {
      const std::string Bytes = ReadFile(File);
      // rfind with start position 0 can match only at the very beginning, so the file must start
      // with the PDF signature.
      EXPECT_EQ(Bytes.rfind("%PDF-", 0), 0u);
      ++Pdf;
      PdfA += Bytes.find("<pdfaid:part>1</pdfaid:part>") != std::string::npos;
    }
  }
  EXPECT_EQ(Confidential, 2);
  EXPECT_EQ(Pdf, 4);
  // Half of the four renditions carry the PDF/A-1 marker, so both kinds are present for the
  // conversion to tell apart.
  EXPECT_EQ(PdfA, 2);

  // Links of all three kinds, with targets that exist.
  std::set<std::string> Kinds;
  for (int i = 0; i < T["dc_lnk"]->RowCount(); ++i) {
    const TDorviV2Row& Row = T["dc_lnk"]->RowByIndex(i);
    ASSERT_EQ(Row.Count(), 11);
    Kinds.insert(Row[7]);
    EXPECT_GT(Pag.RowByKey(Row[2]).Count(), 1);  // another table: Row stays valid
    // The kind decides what the target is: F an attachment number, N a number from the table of
    // contents, and otherwise a page key.
    const std::string Kind = Row[7], Target = Row[8];
    if (Kind == "F") {
      EXPECT_TRUE(AttachmentNumbers.count(Target));
    } else if (Kind == "N") {
      EXPECT_TRUE(TocNumbers.count(V2StrToIntDef(Target, 0)));
    } else {
      EXPECT_GT(Pag.RowByKey(Target).Count(), 1);
    }
  }
  EXPECT_EQ(Kinds, (std::set<std::string>{"F", "N", "P"}));

  std::vector<std::string> Files;
  for (auto& E : fs::recursive_directory_iterator(IndexDir + "FILES"))
    if (E.is_regular_file()) Files.push_back(E.path().string());
  EXPECT_EQ(Files.size(), 5u);
}

TEST_F(SampleDossierTest, PagesAreA4BilevelG4At300Dpi) {
  const TRun Run = Generate({"--pages", "3", "--seed", "5"});
  ASSERT_EQ(Run.Status, 0);
  // Page 2 lies where NumberPath would put it: the digits 00000002 give three levels of 00.
  TIFF* Tif = TIFFOpen((LastLine(Run.Out) + "PAGES/00/00/00/00000002.TIF").c_str(), "r");
  ASSERT_NE(Tif, nullptr);
  uint32_t Width = 0, Height = 0;
  uint16_t Bits = 0, Compression = 0;
  float XRes = 0;
  TIFFGetField(Tif, TIFFTAG_IMAGEWIDTH, &Width);
  TIFFGetField(Tif, TIFFTAG_IMAGELENGTH, &Height);
  TIFFGetField(Tif, TIFFTAG_BITSPERSAMPLE, &Bits);
  TIFFGetField(Tif, TIFFTAG_COMPRESSION, &Compression);
  TIFFGetField(Tif, TIFFTAG_XRESOLUTION, &XRes);
  EXPECT_EQ(TIFFNumberOfStrips(Tif), 1u);
  // The image decodes and is mostly white with some black.
  std::vector<uint8_t> Strip(static_cast<size_t>(TIFFStripSize(Tif)));
  // The page is one strip, so a read that returns the full strip size shows that the whole image
  // was decoded.
  ASSERT_EQ(TIFFReadEncodedStrip(Tif, 0, Strip.data(), static_cast<tmsize_t>(Strip.size())),
            static_cast<tmsize_t>(Strip.size()));
  TIFFClose(Tif);
  // A4 is 210 by 297 mm; at 300 dots per inch that is 210 / 25.4 * 300 = 2480 and 297 / 25.4 * 300
  // = 3508 pixels.
  EXPECT_EQ(Width, 2480u);
  EXPECT_EQ(Height, 3508u);
  EXPECT_EQ(Bits, 1);
  EXPECT_EQ(Compression, COMPRESSION_CCITTFAX4);
  EXPECT_FLOAT_EQ(XRes, 300.0f);
  size_t Black = 0;
  // Set bits are counted as black pixels, eight to a byte.
  for (uint8_t B : Strip) Black += static_cast<size_t>(__builtin_popcount(B));
  EXPECT_GT(Black, 10000u);
  // The strip has 310 * 3508 = 1087480 bytes, so the limit is a fifth of its bits, 1739968.
  EXPECT_LT(Black, Strip.size() * 8 / 5);
}

TEST_F(SampleDossierTest, SameSeedGivesSameBytesAndAnotherSeedDoesNot) {
  const std::vector<std::string> Args = {"--pages", "60", "--volumes", "2", "--attachments", "4",
                                         "--renditions", "2"};
  auto WithSeed = [&](const char* Seed) {
    auto A = Args;
    // The volume base is fixed, so the seed is the only option that differs between the runs.
    A.insert(A.end(), {"--seed", Seed, "--volume-base", "SAMEBASE"});
    return A;
  };
  ASSERT_EQ(Generate(WithSeed("4"), "a").Status, 0);
  ASSERT_EQ(Generate(WithSeed("4"), "b").Status, 0);
  ASSERT_EQ(Generate(WithSeed("5"), "c").Status, 0);
  auto Tree = [&](const std::string& Sub) {
    // Keyed by the path below the output directory, so that trees written to different directories
    // can be compared.
    std::map<std::string, std::string> Files;
    for (auto& E : fs::recursive_directory_iterator(Dir / Sub))
      if (E.is_regular_file()) Files[fs::relative(E.path(), Dir / Sub).string()] = ReadFile(E.path());
    return Files;
  };
  const auto A = Tree("a");
  EXPECT_GT(A.size(), 60u);
  // Compared inside EXPECT_TRUE, so a mismatch does not print file contents, which EXPECT_EQ would
  // try to do.
  EXPECT_TRUE(A == Tree("b"));
  EXPECT_FALSE(A == Tree("c"));
}

TEST_F(SampleDossierTest, FaultOptionsLeaveOutWhatTheyName) {
  const TRun Run = Generate({"--pages", "40", "--volumes", "3", "--omit", "dc_lnk", "--omit", "dh_has",
                             "--missing-volume", "2", "--moved-volume", "3", "--no-marker", "--volume-base", "FAULTY"});
  ASSERT_EQ(Run.Status, 0);
  const std::string IndexDir = LastLine(Run.Out);
  EXPECT_FALSE(FindPathIgnoringCase(IndexDir + "index/dc_lnk"));
  EXPECT_FALSE(FindPathIgnoringCase(IndexDir + "index/dh_has"));
  EXPECT_TRUE(FindPathIgnoringCase(IndexDir + "index/dc_ccf"));
  // The volume table still lists three volumes although one directory is absent and another lies
  // elsewhere; that mismatch is what the options are for.
  EXPECT_EQ(Table(IndexDir, "dh_vol")->RowCount(), 3);
  EXPECT_FALSE(fs::exists(Dir / "out" / "FAULTY_002"));
  EXPECT_FALSE(fs::exists(Dir / "out" / "FAULTY_003"));
  EXPECT_EQ(TDorviV2LabelFile((Dir / "out" / "MOVED" / "FAULTY_003/").string()).GetVolumeLabel(), "FAULTY_003");
  TDorviV2LabelFile Label(IndexDir);
  EXPECT_EQ(Label.VersionLineOffset, 0);
  EXPECT_EQ(Label.GetVersion(), "1");
}

TEST_F(SampleDossierTest, BadCommandLinesFailWithStatusTwo) {
  const std::vector<std::vector<std::string>> Cases = {
      {"--pages", "0"}, {"--pages", "12x"}, {"--unknown"}, {"--omit", "dc_xyz"}, {"--pages"},
      {"--missing-volume", "1"},
  };
  // Generate appends the output directory, so the lone "--pages" is followed directly by a path
  // where a number is due.
  for (const auto& Args : Cases) EXPECT_EQ(Generate(Args).Status, 2) << testing::PrintToString(Args);
  // Calls RunSample directly, because Generate would add an argument and the command line would no
  // longer be empty.
  EXPECT_EQ(RunSample({}, Dir / "none.stdout").Status, 2);
  const TRun Help = RunSample({"--help"}, Dir / "help.stdout");
  EXPECT_EQ(Help.Status, 0);
  EXPECT_THAT(Help.Out, testing::HasSubstr("--pages"));
}

}  // namespace
