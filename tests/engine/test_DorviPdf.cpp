// The PDF bridge: TiffToPdf with the real ScanBinder and with fake converters (failures,
// a crash, a converter that writes nothing), its progress, the volume prompt, the abort
// flag and the clean-up of the private work folder; GetPdfPageCount.

#include <gtest/gtest.h>

#include "support/uTestDossier.h"
#include "uDorviPdf.h"
#include "uTestTiff.h"

namespace {

using namespace dorvi_test;

// A front end that runs an action before it answers each question, so a test can make
// a missing volume appear while the prompt is shown.
class TPromptingUserInterface final : public TUserInterface {
public:
  TScriptedUserInterface Inner;
  std::function<void()> BeforeAnswer;

  void ShowMessage(TMsgKind Kind, const std::string& Caption, const std::string& Text) override {
    Inner.ShowMessage(Kind, Caption, Text);
  }
  TMsgButton Confirm(TMsgKind Kind, const std::string& Caption, const std::string& Text,
                     TMsgButtons Buttons) override {
    if (BeforeAnswer) BeforeAnswer();
    return Inner.Confirm(Kind, Caption, Text, Buttons);
  }
  std::optional<std::string> SelectFolder(const std::string& C, const std::string& S) override {
    return Inner.SelectFolder(C, S);
  }
  std::optional<std::string> SelectFile(const std::string& T, const std::string& F) override {
    return Inner.SelectFile(T, F);
  }
  void Notify(int Code, int State, std::string_view Text) override { Inner.Notify(Code, State, Text); }
  void ProcessPendingInput() override { Inner.ProcessPendingInput(); }
};

class TiffToPdfTest : public ::testing::Test {
protected:
  TTempDir Temp;
  // The work folder is made below TMPDIR: a folder of this test's own, so that left-over
  // work files show.
  std::string TempFolder = Temp.Path + "tmp/";
  TEnvScope TmpDir{"TMPDIR", (fs::create_directories(TempFolder), TempFolder)};
  TEnvScope Record{"FAKE_SCANBINDER_RECORD", Temp.Path};
  TPromptingUserInterface Ui;
  TUserInterfaceScope UiScope{Ui};
  std::string Volume = Temp.Path + "VOL001/";
  std::string Pdf = Temp.Path + "out/documents/001/IDD00001.pdf";

  void SetUp() override { ClearPathLookupCache(); }

  // A one-page G4 TIFF below the volume's PAGES folder; its entry "VOL001^path".
  std::string Page(const std::string& Name, uint32_t Seed = 1, const std::string& Folder = "00/00/01/") {
    const std::string File = Volume + "PAGES/" + Folder + Name;
    fs::create_directories(fs::path(File).parent_path());
    TTestImage Image;
    Image.Compression = COMPRESSION_CCITTFAX4;
    Image.Seed = Seed;
    EXPECT_TRUE(WriteTestTiff(File, {Image}));
    return "VOL001^" + File;
  }

  std::vector<std::string> WorkFiles() {
    std::vector<std::string> Names;
    for (const auto& E : fs::directory_iterator(TempFolder)) Names.push_back(E.path().filename());
    return Names;
  }

  std::string Convert(const std::vector<std::string>& Entries) {
    std::string ErrorText = "not set";
    TiffToPdf(Pdf, Entries, ErrorText);
    return ErrorText;
  }
};

TEST_F(TiffToPdfTest, RealConverterBindsThePagesWithProgress) {
  TScanBinderScope Converter(RealScanBinder);
  const std::vector<std::string> Entries{Page("00000001.TIF", 1), Page("00000002.TIF", 2), Page("00000003.TIF", 3)};
  EXPECT_EQ(Convert(Entries), "");
  EXPECT_EQ(GetPdfPageCount(Pdf), 3);
  using N = TScriptedUserInterface::TNotification;
  EXPECT_EQ(Ui.Inner.Notifications,
            (std::vector<N>{{33, 0, Entries[0]},
                            {67, 0, Entries[1]},
                            {100, 0, Entries[2]},
                            {100, 0, "Creating PDF file \"" + Pdf + "\""}}));
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{});
}

// The argument vector and the list file the converter gets: the images where they lie
// (links resolved), one per line with CR LF, in entry order; two images of the same name
// both go in. An image whose path has a line break, which the list file cannot carry, is
// copied into the private work folder instead.
TEST_F(TiffToPdfTest, ConverterGetsTheImagesWhereTheyLie) {
  TScanBinderScope Converter(FakeScanBinder);
  TEnvScope Mode("FAKE_SCANBINDER_MODE", "record");
  const std::vector<std::string> Entries{Page("00000002.TIF", 2), Page("00000001.TIF", 1),
                                         Page("00000002.TIF", 3, "00/00/02/"),
                                         Page("00000003.TIF", 4, "00/00/0\n3/")};
  ASSERT_EQ(Convert(Entries), "");
  EXPECT_EQ(ReadFile(Pdf), "recorded");

  std::istringstream Args(ReadFile(Temp.Path + "args.txt"));
  std::string PdfArg, ListArg;
  std::getline(Args, PdfArg);
  std::getline(Args, ListArg);
  ASSERT_EQ(ListArg.rfind("-c" + TempFolder + "dorvi-pages-" + std::to_string(getpid()) + "-", 0), 0u) << ListArg;
  const std::string WorkFolder = ListArg.substr(2, ListArg.rfind('/') - 1);
  EXPECT_EQ(ListArg, "-c" + WorkFolder + "tiff-filelist.txt");
  // The program writes into the call's own folder; the converter moves the file.
  EXPECT_EQ(PdfArg, "-p" + WorkFolder + "IDD00001.pdf");
  const std::string Real = fs::canonical(Volume).string() + "/PAGES/00/00/";
  EXPECT_EQ(ReadFile(Temp.Path + "list.txt"), Real + "01/00000002.TIF\r\n" + Real + "01/00000001.TIF\r\n" +
                                                  Real + "02/00000002.TIF\r\n" + WorkFolder + "3.tif\r\n");
  std::string Images;
  for (const std::string& E : Entries) Images += ReadFile(E.substr(E.find('^') + 1));
  EXPECT_EQ(ReadFile(Temp.Path + "images.bin"), Images);
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{});
}

TEST_F(TiffToPdfTest, ConverterFailuresGiveTheirTexts) {
  const struct { const char* Name; std::string Program; const char* Mode; std::string Text; } Cases[] = {
      {"-1", FakeScanBinder, "exit:255", "One of the parameters was not used correctly. (Ririzaze-Lib)"},
      {"-2", FakeScanBinder, "exit:254", "PDF could not be created. File might be locked. (Ririzaze-Lib)"},
      {"-3", FakeScanBinder, "exit:253", "Tiff image could not be read. (Ririzaze-Lib)"},
      {"-4", FakeScanBinder, "exit:252", "Config file could not be read. (Ririzaze-Lib)"},
      {"cannot start", Temp.Path + "no-such-program", "",
       "One of the parameters was not used correctly. (Ririzaze-Lib)"},
      {"killed", FakeScanBinder, "signal",
       "PDF converter \"" + FakeScanBinder + "\" was ended by signal 9 (Killed)."},
      {"success without PDF", FakeScanBinder, "nothing", "PDF file \"" + Pdf + "\" was not created."},
  };
  const std::vector<std::string> Entries{Page("00000001.TIF")};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteFile(Pdf, "stale");  // a PDF of an earlier run does not survive a failure
    TScanBinderScope Converter(C.Program);
    TEnvScope Mode("FAKE_SCANBINDER_MODE", C.Mode);
    EXPECT_EQ(Convert(Entries), C.Text);
    EXPECT_FALSE(fs::exists(Pdf));
    EXPECT_EQ(WorkFiles(), std::vector<std::string>{});
  }
}

// Entries that stop before the converter starts: it is never run, nothing is left.
// A program that speaks the batch protocol is started once for many documents; when it
// ends while binding one, that document fails as a one-shot call ended by the same signal
// would, and the next document starts it anew. A program without the protocol (as a
// substituted one) is never started with the batch option, only with the one-shot call.
TEST_F(TiffToPdfTest, BatchProgramServesManyDocumentsAndSubstitutesTheOneShotCall) {
  const std::string Batch = std::string(DORVI_SOURCE_DIR) + "/tests/engine/fakes/fake-batch-scanbinder";
  const std::vector<std::string> Entries{Page("00000001.TIF")};
  const std::string Other = Temp.Path + "out/documents/001/IDD00002.pdf";
  const std::string Third = Temp.Path + "out/documents/001/IDD00003.pdf";
  {
    TDorviConverterProgram Program(Batch);
    TEnvScope Mode("FAKE_SCANBINDER_MODE", "die:IDD00002");
    std::string ErrorText;
    TiffToPdf(Pdf, Entries, ErrorText, &Program);
    EXPECT_EQ(ErrorText, "");
    TiffToPdf(Other, Entries, ErrorText, &Program);
    EXPECT_EQ(ErrorText, "PDF converter \"" + Batch + "\" was ended by signal 9 (Killed).");
    EXPECT_TRUE(TiffToPdfQuietly(Third, Entries, ErrorText, Program));
    EXPECT_EQ(ErrorText, "");
    // What the program tells of the file it wrote is taken when it is well-formed.
    const struct { const char* Tell; int Pages; const char* Checksum; std::vector<int> WithoutText; } Tells[] = {
        {"7 0123456789abcdef0123456789abcdef", 7, "0123456789abcdef0123456789abcdef", {}},
        {"7 0123456789abcdef0123456789abcdef 2,7", 7, "0123456789abcdef0123456789abcdef", {2, 7}},
        {"7 0123456789abcdef0123456789abcdef 8", -1, "", {}},
        {"7 0123456789abcdef0123456789abcdef 2,", -1, "", {}},
        {"7 0123456789ABCDEF0123456789ABCDEF", -1, "", {}},
        {"0 0123456789abcdef0123456789abcdef", -1, "", {}},
        {"7", -1, "", {}},
    };
    for (const auto& T : Tells) {
      SCOPED_TRACE(T.Tell);
      WriteFile(Temp.Path + "tell.txt", T.Tell);
      TDorviBoundPdf Bound;
      EXPECT_TRUE(TiffToPdfQuietly(Third, Entries, ErrorText, Program, &Bound));
      EXPECT_EQ(Bound.PageCount, T.Pages);
      EXPECT_EQ(Bound.Checksum, T.Checksum);
      EXPECT_EQ(Bound.PagesWithoutText, T.WithoutText);
    }
  }
  {
    // Text recognition is asked only of a program that holds its greeting: this one
    // does not, and is started as before.
    TDorviConverterProgram Program(Batch, true, "eng");
    std::string ErrorText;
    TiffToPdf(Third, Entries, ErrorText, &Program);
    EXPECT_EQ(ErrorText, "");
    EXPECT_EQ(TextRecognitionProblem(Batch, "xyz"), "");
  }
  EXPECT_EQ(ReadFile(Pdf), "batch");
  EXPECT_FALSE(fs::exists(Other));
  EXPECT_EQ(ReadFile(Third), "batch");
  EXPECT_EQ(ReadFile(Temp.Path + "starts.txt"), "--batch\n--batch\n--batch\n");

  TDorviConverterProgram Substitute(FakeScanBinder);
  TEnvScope Mode("FAKE_SCANBINDER_MODE", "record");
  std::string ErrorText;
  TiffToPdf(Pdf, Entries, ErrorText, &Substitute);
  EXPECT_EQ(ErrorText, "");
  EXPECT_EQ(ReadFile(Pdf), "recorded");
  EXPECT_EQ(ReadFile(Temp.Path + "args.txt").substr(0, 2), "-p");
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{});
}

// Without questions: anything that needs the run's thread leaves everything as it was.
TEST_F(TiffToPdfTest, QuietBindingLeavesToTheRunWhatNeedsIt) {
  TScanBinderScope Converter(FakeScanBinder);
  TEnvScope Mode("FAKE_SCANBINDER_MODE", "record");
  TDorviConverterProgram Program(FakeScanBinder);
  const std::string Good = Page("00000001.TIF");
  fs::create_directories(Temp.Path + "outside");
  WriteFile(Temp.Path + "outside/00000003.TIF", "elsewhere");
  fs::create_symlink(Temp.Path + "outside/00000003.TIF", Volume + "PAGES/00/00/01/00000003.TIF");
  const struct { const char* Name; std::string Entry; } Cases[] = {
      {"no volume name", "^" + Volume + "PAGES/00/00/01/00000001.TIF"},
      {"missing image", "VOL001^" + Volume + "PAGES/00/00/01/00000009.TIF"},
      {"a link out of the volume", "VOL001^" + Volume + "PAGES/00/00/01/00000003.TIF"},
      {"a line break in the path", Page("00000004.TIF", 4, "0\n0/00/01/")},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteFile(Pdf, "earlier");
    std::string ErrorText = "not set";
    EXPECT_FALSE(TiffToPdfQuietly(Pdf, {Good, C.Entry}, ErrorText, Program));
    EXPECT_EQ(ReadFile(Pdf), "earlier");
    EXPECT_FALSE(fs::exists(Temp.Path + "args.txt"));
  }
  EXPECT_TRUE(Ui.Inner.Shown.empty());
  Ui.Inner.Answers.push_back(TMsgButton::Yes);
  ASSERT_TRUE(DorviGlobals().SetAborted(true));
  std::string ErrorText;
  EXPECT_FALSE(TiffToPdfQuietly(Pdf, {Good}, ErrorText, Program));
  DorviGlobals().SetAborted(false);
  EXPECT_TRUE(Ui.Inner.Notifications.empty());
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{});
}

TEST_F(TiffToPdfTest, StopsBeforeTheConverterRuns) {
  TScanBinderScope Converter(FakeScanBinder);
  TEnvScope Mode("FAKE_SCANBINDER_MODE", "record");
  const std::string Good = Page("00000001.TIF");
  const struct { const char* Name; std::vector<std::string> Entries; std::string Text; size_t Notified; } Cases[] = {
      {"no volume name", {Good, "^" + Volume + "PAGES/00/00/01/00000001.TIF"}, "Unknown volume name", 2},
      {"no caret", {"VOL001" + Volume + "PAGES/00/00/01/00000001.TIF", Good}, "Unknown volume name", 1},
      {"missing image, Cancel", {Good, "VOL002^" + Temp.Path + "VOL002/PAGES/00/00/01/00000009.TIF"},
       "Aborted by user.", 2},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Ui.Inner.Notifications.clear();
    EXPECT_EQ(Convert(C.Entries), C.Text);
    EXPECT_EQ(Ui.Inner.Notifications.size(), C.Notified);
    EXPECT_FALSE(fs::exists(Temp.Path + "args.txt"));
    EXPECT_EQ(WorkFiles(), std::vector<std::string>{});
  }
  using S = TScriptedUserInterface::TShown;
  EXPECT_EQ(Ui.Inner.Shown, (std::vector<S>{{"confirm", "Wrong volume",
                                             "Please insert the volume VOL002 into drive " + Temp.Path + "VOL002/"}}));
}

TEST_F(TiffToPdfTest, VolumePromptRetriesUntilTheImageAppears) {
  TScanBinderScope Converter(RealScanBinder);
  const std::string Missing = Temp.Path + "VOL002/PAGES/00/00/01/00000002.TIF";
  int Prompts = 0;
  Ui.Inner.Answers = {TMsgButton::OK, TMsgButton::OK};
  Ui.BeforeAnswer = [&] {
    // The first OK comes before the volume is there; the second after.
    if (++Prompts == 2) {
      const std::string Entry = Page("00000002.TIF", 2);
      fs::create_directories(fs::path(Missing).parent_path());
      fs::copy_file(Entry.substr(Entry.find('^') + 1), Missing);
    }
  };
  EXPECT_EQ(Convert({Page("00000001.TIF"), "VOL002^" + Missing}), "");
  EXPECT_EQ(Prompts, 2);
  EXPECT_EQ(GetPdfPageCount(Pdf), 2);
}

TEST_F(TiffToPdfTest, AbortFlagStopsAfterTheCopy) {
  TScanBinderScope Converter(FakeScanBinder);
  TEnvScope Mode("FAKE_SCANBINDER_MODE", "record");
  Ui.Inner.Answers = {TMsgButton::Yes};
  Ui.Inner.OnNotify = [](const auto&) { DorviGlobals().SetAborted(true); };
  const std::string Result = Convert({Page("00000001.TIF"), Page("00000002.TIF")});
  DorviGlobals().SetAborted(false);
  EXPECT_EQ(Result, "Aborted by user.");
  EXPECT_EQ(Ui.Inner.Notifications.size(), 1u);
  EXPECT_FALSE(fs::exists(Temp.Path + "args.txt"));
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{});
}

TEST_F(TiffToPdfTest, EmptyListLeavesAnExistingPdfAlone) {
  WriteFile(Pdf, "earlier");
  EXPECT_EQ(Convert({}), "");
  EXPECT_EQ(ReadFile(Pdf), "earlier");
  EXPECT_TRUE(Ui.Inner.Notifications.empty());
}

// A raised error gives its message, followed by the entry being handled when there was one.
TEST_F(TiffToPdfTest, RaisedErrorsNameTheCurrentEntry) {
  TScanBinderScope Converter(FakeScanBinder);
  TEnvScope Mode("FAKE_SCANBINDER_MODE", "record");
  const std::vector<std::string> Entries{Page("00000001.TIF"), Page("00000002.TIF")};
  Ui.Inner.OnNotify = [&](const auto&) {
    if (Ui.Inner.Notifications.size() == 2) throw std::runtime_error("front end failed");
  };
  EXPECT_EQ(Convert(Entries), "front end failed\r\nCurrent file: " + Entries[1]);
  Ui.Inner.OnNotify = nullptr;

  WriteFile(Temp.Path + "blocked", "a file where a folder should be");
  Pdf = Temp.Path + "blocked/IDD00001.pdf";
  const std::string Result = Convert(Entries);
  EXPECT_NE(Result, "");
  EXPECT_EQ(Result.find("Current file"), std::string::npos) << Result;
  EXPECT_FALSE(fs::exists(Temp.Path + "args.txt"));
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{});
}

TEST(GetPdfPageCount, CountsPagesOrGivesMinusOne) {
  TTempDir Temp;
  WriteFile(Temp.Path + "text.pdf", "This is not a PDF file.\r\n");
  WriteFile(Temp.Path + "empty.pdf", "");
  TDorviGlobals Globals(Temp.Path);
  Globals.WriteDummyPdf(Temp.Path + "placeholder.pdf");
  const struct { const char* Name; int Pages; } Cases[] = {
      {"missing.pdf", -1}, {"text.pdf", -1}, {"empty.pdf", -1}, {"placeholder.pdf", 1}};
  for (const auto& C : Cases) EXPECT_EQ(GetPdfPageCount(Temp.Path + C.Name), C.Pages) << C.Name;
}

}  // namespace
