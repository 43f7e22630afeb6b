// Step 06: documents cut from the first pages, their order volume by volume, folders and
// file names, the PDF files built from the page images, and the failures of the step.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "uDocumentsDossier.h"
#include "uDorviSchemaCheck.h"
#include "uDorviPdf.h"
#include "uDorviV2IndexFile.h"

using namespace dorvi_test;
using ::testing::ElementsAre;

namespace {

// The small dossier with the given toc and page rows (and reports when given).
std::map<std::string, TRows> Tables(TRows Toc, TRows Pages, TRows Reports = {}) {
  auto Result = SmallDossierTables();
  Result["dc_toc"] = std::move(Toc);
  Result["dc_pag"] = std::move(Pages);
  if (!Reports.empty()) Result["dc_rep"] = std::move(Reports);
  return Result;
}

TRows Pages(int First, int Last, const std::string& Volume = "1") {
  TRows Rows;
  AddPageRows(Rows, First, Last, Volume);
  return Rows;
}

TEST(Documents, ThreeDocumentsFromTheirFirstPagesWithTheirPdfFiles) {
  TDocumentsRun Run;
  Run.WriteSource(Tables({"1|0|0|0|0||Dossier", "2|1|1|0|1|1|One", "3|0|1|0|5|2|Two",
                          "4|2|1|0|9|3|Three"},
                         Pages(1, 12),
                         {"1|x|D1|C1|3/7/2004|1|0|Report one|A|S|O|L|x|1|0|0|0",
                          "2|x|D2|C2|3/7/2004|1|0|Report three|A|S|O|L|x|1|0|0|0"}));
  WritePageImages(Run.Source, 1, 12);
  auto& C = Run.Load();

  ASSERT_TRUE(C.CreateDocuments()) << C.GetErrorText();
  EXPECT_THAT(Run.Ui.StepTrace(), ElementsAre("206:3", "206:1"));
  EXPECT_THAT(Run.Progress, ElementsAre("with 4 pages [1-4]", "with 4 pages [5-8]",
                                        "with 4 pages [9-12]"));
  // Input is handled at every page, and again while a document's worker is still busy.
  EXPECT_GE(Run.Ui.PendingInputCalls, 12);
  const auto Docs = Run.Documents();
  ASSERT_EQ(Docs.size(), 3u);
  const char* Titles[] = {"Report one", "not defined", "Report three"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto* Doc = Docs[static_cast<std::size_t>(i)];
    const std::string Id = "IDD0000" + std::to_string(i + 1);
    EXPECT_THAT(AttributeNames(*Doc), ElementsAre("id", "title", "xlink:href", "confidential",
                                                  "addedVersion", "operation", "checksum"));
    EXPECT_EQ(Doc->GetAttribute("id"), Id);
    EXPECT_EQ(Doc->GetAttribute("title"), Titles[i]);
    EXPECT_EQ(Doc->GetAttribute("xlink:href"), "../07.00/standard/documents/000/" + Id + ".pdf");
    EXPECT_EQ(Doc->GetAttribute("confidential"), "false");
    EXPECT_EQ(Doc->GetAttribute("addedVersion"), "05.00");
    EXPECT_EQ(Doc->GetAttribute("operation"), "new");
    EXPECT_EQ(Doc->FirstPage, 4 * i + 1);
    EXPECT_EQ(Doc->LastPage, 4 * i + 4);
    const std::string File = Run.DocumentFile(Doc);
    EXPECT_EQ(GetPdfPageCount(File), 4);
    EXPECT_EQ(Doc->GetAttribute("checksum"), TGlobalConfig::FileChecksum(File));
    EXPECT_EQ(C.Xml->DocumentListNode()->DocumentIdOfPage(4 * i + 3), Id);
  }
  // Every page's image path is shown before the document is converted.
  bool ShownFirstPage = false;
  for (const auto& N : Run.Ui.Notifications)
    ShownFirstPage |= N.Code == 0 && N.Text == Run.Source + "PAGES/00/00/00/00000001.TIF";
  EXPECT_TRUE(ShownFirstPage);
}

TEST(Documents, VolumesInReverseTableOrderEachDirectoryAskedOnce) {
  TDocumentsRun Run;
  // Volume 2 lies where no guess finds it: the person is asked for it once, although two
  // documents and pages missing from dc_pag lie on it.
  TRows PageRows = Pages(1, 8);
  AddPageRows(PageRows, 20, 22, "2");
  AddPageRows(PageRows, 25, 26, "2");
  auto T = Tables({"1|0|0|0|0||Dossier", "2|0|1|0|1|1|A", "3|0|1|0|5|2|B", "4|0|1|0|20|3|C",
                   "5|0|1|0|25|4|D"},
                  PageRows);
  T["dh_vol"] = {"1|ABCDEFGH_001", "2|OTHERVOL"};
  Run.WriteSource(T);
  WritePageImages(Run.Source, 1, 8);
  const std::string Other = Run.Temp.Path + "elsewhere/";
  TTestVolume{Other}.WriteLabel({"OTHERVOL", "DORVI V2 dossier", "7,rest"});
  WritePageImages(Other, 20, 26);
  Run.Ui.Folders.push_back(Other);
  auto& C = Run.Load();

  ASSERT_TRUE(C.CreateDocuments()) << C.GetErrorText();
  std::vector<std::string> Got;
  for (const auto* Doc : Run.Documents())
    Got.push_back(Doc->GetAttribute("id") + " " + std::to_string(Doc->FirstPage) + "-" +
                  std::to_string(Doc->LastPage) + " " +
                  std::to_string(GetPdfPageCount(Run.DocumentFile(Doc))));
  // Pages 23, 24 and 9 to 19 are not listed: their documents hold the listed pages only.
  EXPECT_THAT(Got, ElementsAre("IDD00001 20-24 3", "IDD00002 25-26 2", "IDD00003 1-4 4",
                               "IDD00004 5-19 4"));
  ASSERT_EQ(Run.Ui.Shown.size(), 1u);
  EXPECT_EQ(Run.Ui.Shown[0].What, "folder");
  EXPECT_EQ(Run.Ui.Shown[0].Caption, "Select directory for volume \"OTHERVOL\"");
  ASSERT_EQ(Run.Ui.Questions.size(), 1u);
  EXPECT_EQ(Run.Ui.Questions[0].Kind, TQuestionKind::VolumeFolder);
  EXPECT_EQ(Run.Ui.Questions[0].Volume, "OTHERVOL");
  EXPECT_EQ(C.VolumePath("OTHERVOL"), Other);
}

TEST(Documents, FoldersPerKindWithPlaceholdersAndNoVolumeAsked) {
  TDocumentsRun Run;
  TRows PageRows = Pages(1, 3, "2");
  AddPageRows(PageRows, 4, 4, "2", "1");
  AddPageRows(PageRows, 5, 6, "2");
  TRows Toc{"1|0|0|0|0||Dossier"};
  for (int Page = 1; Page <= 6; ++Page)
    Toc.push_back(std::to_string(Page + 1) + "|0|1|0|" + std::to_string(Page) + "|x|T");
  auto T = Tables(Toc, PageRows);
  T["dh_vol"] = {"1|ABCDEFGH_001", "2|NOWHERE"};
  Run.WriteSource(T);
  auto& C = Run.Load(/*Placeholders=*/true, /*FilesPerFolder=*/2);

  ASSERT_TRUE(C.CreateDocuments()) << C.GetErrorText();
  EXPECT_THAT(Run.Ui.StepTrace(), ElementsAre("206:3", "206:2"));
  EXPECT_TRUE(Run.Ui.Shown.empty());
  std::vector<std::string> Hrefs;
  for (const auto* Doc : Run.Documents()) {
    Hrefs.push_back(Doc->GetAttribute("xlink:href"));
    EXPECT_EQ(GetPdfPageCount(Run.DocumentFile(Doc)), 1);
  }
  EXPECT_THAT(Hrefs, ElementsAre("../07.00/standard/documents/000/IDD00001.pdf",
                                 "../07.00/standard/documents/000/IDD00002.pdf",
                                 "../07.00/standard/documents/001/IDD00003.pdf",
                                 "../07.00/confidential/documents/000/IDD00004.pdf",
                                 "../07.00/standard/documents/001/IDD00005.pdf",
                                 "../07.00/standard/documents/002/IDD00006.pdf"));
  EXPECT_EQ(Run.Documents()[3]->GetAttribute("confidential"), "true");
}

TEST(Documents, MoreThanAThousandFoldersStopsTheStep) {
  TDocumentsRun Run;
  TRows Toc{"1|0|0|0|0||Dossier"};
  for (int Page = 1; Page <= 1001; ++Page)
    Toc.push_back(std::to_string(Page + 1) + "|0|1|0|" + std::to_string(Page) + "|x|T");
  Run.WriteSource(Tables(Toc, Pages(1, 1001)));
  auto& C = Run.Load(/*Placeholders=*/true, /*FilesPerFolder=*/1);

  EXPECT_FALSE(C.CreateDocuments());
  EXPECT_THAT(C.Errors, ElementsAre("More than 1000 document folders (1 file per folder)."));
  // One page, one file: the singular.
  ASSERT_FALSE(Run.Progress.empty());
  EXPECT_EQ(Run.Progress.front(), "with 1 page [1-1]");
  EXPECT_THAT(Run.Ui.StepTrace(), ElementsAre("206:3", "206:0"));
  const auto Docs = Run.Documents();
  ASSERT_EQ(Docs.size(), 1001u);
  EXPECT_EQ(Docs[999]->GetAttribute("xlink:href"), "../07.00/standard/documents/999/IDD01000.pdf");
  // The last one keeps what it got before the failure: no file, no checksum.
  EXPECT_EQ(Docs[1000]->GetAttribute("id"), "IDD01001");
  EXPECT_EQ(Docs[1000]->GetAttribute("xlink:href"), "");
  EXPECT_EQ(Docs[1000]->GetAttribute("checksum"), "");
}

// Failures of step 06: the messages recorded, how many documents exist, and that a
// failed document has no checksum (the run ends with the messages, not with a raised
// error about a missing file).
TEST(Documents, FailuresRecordTheirMessagesAndLeaveTheDocumentUnfinished) {
  struct TCase {
    const char* Name;
    TRows Toc;
    TRows Pages;
    std::string FakeMode;  // empty: the real converter
    bool CancelFolder;     // the volume of pages 3 and 4 is asked for and not given
    std::vector<std::string> Errors;
    std::size_t Documents;
  };
  TRows Mixed = Pages(1, 2);
  AddPageRows(Mixed, 3, 4, "9");
  TRows OnTwo = Pages(1, 2);
  AddPageRows(OnTwo, 3, 4, "2");
  const TRows Toc{"1|0|0|0|0||Dossier", "2|0|1|0|1|1|A"};
  const std::string Pdf = "%OUT%standard/documents/000/IDD00001.pdf";
  const TCase Cases[] = {
      {"first page without a page row", {"1|0|0|0|0||D", "2|0|1|0|1|1|A", "3|0|1|0|7|1|B"},
       Pages(1, 4), "", false,
       {"Some page numbers could not be assigned to a proper volume index."}, 0},
      {"first page on a volume missing from dh_vol", {"1|0|0|0|0||D", "2|0|1|0|3|1|A"},
       OnTwo, "", false,
       {"Some page numbers could not be assigned to a proper volume index."}, 0},
      {"a page whose volume has no name", Toc, Mixed, "", false,
       {"Page no. 3 not found to create PDF from TIFFs."}, 1},
      {"the volume directory not given", Toc, OnTwo, "", true,
       {"Creation of PDF from TIFFs failed. Volume path not specified"}, 1},
      {"the converter fails", Toc, Pages(1, 2), "exit:253", false,
       {"PDF creation \"" + Pdf + "\" from 2 TIF files failed:",
        "Tiff image could not be read. (Ririzaze-Lib)"}, 1},
      {"the converter writes nothing", Toc, Pages(1, 2), "nothing", false,
       {"PDF creation \"" + Pdf + "\" from 2 TIF files failed:",
        "PDF file \"" + Pdf + "\" was not created."}, 1},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TDocumentsRun Run;
    auto T = Tables(Case.Toc, Case.Pages);
    if (Case.CancelFolder) T["dh_vol"] = {"1|ABCDEFGH_001", "2|NOWHERE"};
    Run.WriteSource(T);
    WritePageImages(Run.Source, 1, 4);
    TEnvScope Mode("FAKE_SCANBINDER_MODE", Case.FakeMode);
    TScanBinderScope Program(Case.FakeMode.empty() ? RealScanBinder : FakeScanBinder);
    auto& C = Run.Load();

    EXPECT_FALSE(C.CreateDocuments());
    std::vector<std::string> Expected;
    for (std::string E : Case.Errors) {
      for (std::size_t At; (At = E.find("%OUT%")) != std::string::npos;)
        E.replace(At, 5, Run.VersionFolder());
      Expected.push_back(E);
    }
    EXPECT_EQ(C.Errors, Expected);
    EXPECT_THAT(Run.Ui.StepTrace(), ElementsAre("206:3", "206:0"));
    ASSERT_EQ(Run.Documents().size(), Case.Documents);
    if (Case.Documents > 0) {
      EXPECT_EQ(Run.Documents()[0]->GetAttribute("checksum"), "");
      EXPECT_EQ(Run.Documents()[0]->GetAttribute("operation"), "new");
    }
  }
}

TEST(Documents, EachPageRowIsReadAtItsDocumentsTurn) {
  // The second document's first page has a page row too short to read.
  TRows Short = Pages(1, 2);
  Short.push_back("3|1");
  AddPageRows(Short, 4, 4, "1");
  const TRows Toc{"1|0|0|0|0||D", "2|0|1|0|1|1|A", "3|0|1|0|3|1|B"};
  for (const bool FirstFails : {true, false}) {
    SCOPED_TRACE(FirstFails ? "the first document fails" : "the first document is made");
    TDocumentsRun Run;
    Run.WriteSource(Tables(Toc, Short));
    WritePageImages(Run.Source, 1, 4);
    TEnvScope Mode("FAKE_SCANBINDER_MODE", FirstFails ? "exit:253" : "");
    TScanBinderScope Program(FirstFails ? FakeScanBinder : RealScanBinder);
    auto& C = Run.Load();

    if (FirstFails) {
      // The first document's failure is told; the later row is never reached.
      EXPECT_FALSE(C.CreateDocuments());
      EXPECT_THAT(C.Errors, ElementsAre("PDF creation \"" + Run.VersionFolder() +
                                            "standard/documents/000/IDD00001.pdf\" from 2 TIF files failed:",
                                        "Tiff image could not be read. (Ririzaze-Lib)"));
      EXPECT_EQ(Run.Documents().size(), 1u);
    } else {
      // The first document is made; the row ends the run at the second one's turn.
      EXPECT_THROW(C.CreateDocuments(), EDorviV2RangeError);
      ASSERT_EQ(Run.Documents().size(), 2u);
      EXPECT_NE(Run.Documents()[0]->GetAttribute("checksum"), "");
      EXPECT_THAT(Run.Ui.StepTrace(), ElementsAre("206:3", "206:0"));
    }
  }
}

// The Stop button: pressed while the first document is announced, no page is gathered;
// pressed while its first page is gathered, that page goes to the converter, which
// stops on the flag.
TEST(Documents, StopDuringTheStep) {
  for (const bool DuringPages : {false, true}) {
    SCOPED_TRACE(DuringPages);
    TDocumentsRun Run;
    Run.WriteSource(Tables({"1|0|0|0|0||Dossier", "2|0|1|0|1|1|A", "3|0|1|0|3|1|B"}, Pages(1, 4)));
    WritePageImages(Run.Source, 1, 4);
    auto& C = Run.Load();
    const auto Stop = [] {
      TScriptedUserInterface Yes;
      Yes.Answers.push_back(TMsgButton::Yes);
      TUserInterfaceScope Scope(Yes);
      DorviGlobals().SetAborted(true);
    };
    if (DuringPages)
      Run.Ui.OnPendingInput = Stop;
    else
      C.OnProgress = [&](TDorviXmlBaseNode*, const std::string&, int) { Stop(); };

    EXPECT_FALSE(C.CreateDocuments());
    const std::string Pdf = Run.VersionFolder() + "standard/documents/000/IDD00001.pdf";
    if (DuringPages)
      EXPECT_THAT(C.Errors, ElementsAre("PDF creation \"" + Pdf + "\" from 1 TIF files failed:",
                                        "Aborted by user."));
    else
      EXPECT_THAT(C.Errors, ElementsAre("PDF creation failed. List of filenames is empty."));
    EXPECT_EQ(Run.Documents().size(), 1u);
    EXPECT_THAT(Run.Ui.StepTrace(), ElementsAre("206:3", "206:0"));
    DorviGlobals().SetAborted(false);
  }
}

}  // namespace

namespace {

// A whole run: the saved dorvi.xml validates against the schema, and every document's
// PDF holds the listed pages of its range.
TEST(Documents, ConvertedRunValidatesAndEachPdfHoldsItsPages) {
  TDocumentsRun Run;
  TRows PageRows = Pages(1, 6);
  AddPageRows(PageRows, 7, 8, "1", "1");
  AddPageRows(PageRows, 10, 11, "1");
  auto T = Tables({"1|0|0|0|0||Dossier", "2|1|0|0|1|1|One", "3|0|2|0|4|1.1|Sub",
                   "4|0|0|0|7|2|Confidential", "5|0|0|0|0|3|Empty"},
                  PageRows, {"1|x|D1|C1|3/7/2004|1|0|Report one|A|S||L|x|1|0|0|0"});
  T["dc_lnk"] = {"1|Link|2|1|2|3|4|P|8|5|6", "2|Link|5|1|2|3|4|N|4|5|6"};
  Run.WriteSource(T);
  WritePageImages(Run.Source, 1, 11);

  ASSERT_TRUE(Run.Execute()) << Run.Converter->GetErrorText();
  const std::string Xml = ReadFile(Run.VersionFolder() + "dorvi.xml");
  EXPECT_TRUE(ValidatesAgainstDorviSchema(Xml)) << Xml;
  std::vector<std::string> Counts;
  for (const auto* Doc : Run.Documents()) {
    int Listed = 0;
    for (int Page = Doc->FirstPage; Page <= Doc->LastPage; ++Page)
      Listed += Page < static_cast<int>(Run.Converter->PageVolumes.size()) &&
                !Run.Converter->PageVolumes[static_cast<std::size_t>(Page)].empty();
    EXPECT_EQ(GetPdfPageCount(Run.DocumentFile(Doc)), Listed) << Doc->GetAttribute("id");
    Counts.push_back(std::to_string(Listed));
  }
  EXPECT_THAT(Counts, ElementsAre("3", "3", "4"));
}

}  // namespace

namespace {

// What a run of step 06 leaves: its messages, what it showed and notified, the document
// elements, and every file of the version folder with its bytes.
struct TStepOutcome {
  std::vector<std::string> Errors;
  std::vector<TScriptedUserInterface::TShown> Shown;
  std::vector<TScriptedUserInterface::TNotification> Notifications;
  std::vector<std::vector<std::string>> Documents;
  std::map<std::string, std::string> Files;
  bool operator==(const TStepOutcome&) const = default;
};

// Documents bound on one worker and on three give the same outcome, also when a document
// in the middle fails (those bound ahead of it are not left behind) or needs a question
// (asked on the run's thread, in its turn).
TEST(Documents, EveryNumberOfWorkersGivesTheSameOutcome) {
  const struct {
    const char* Name;
    std::function<void(const std::string& Source)> Damage;
    std::size_t Documents;
    std::size_t Questions;
  } Cases[] = {
      {"all bound", [](const std::string&) {}, 8, 0},
      {"an image of document 3 cannot be read",
       [](const std::string& Source) { WriteFile(Source + "PAGES/00/00/00/00000005.TIF", "not an image"); }, 3, 0},
      {"an image of document 5 is missing, the question cancelled",
       [](const std::string& Source) { fs::remove(Source + "PAGES/00/00/00/00000009.TIF"); }, 5, 1},
  };
  TRows Toc{"1|0|0|0|0||Dossier"};
  for (int D = 0; D < 8; ++D)
    Toc.push_back(std::to_string(D + 2) + "|0|1|0|" + std::to_string(2 * D + 1) + "|" + std::to_string(D + 1) + "|Doc");
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::map<int, TStepOutcome> Outcomes;
    for (const int Jobs : {1, 3}) {
      TDocumentsRun Run;
      Run.WriteSource(Tables(Toc, Pages(1, 16)));
      WritePageImages(Run.Source, 1, 16);
      Case.Damage(Run.Source);
      auto& C = Run.Load();
      C.Jobs = Jobs;
      const bool Done = C.CreateDocuments();
      EXPECT_EQ(Done, Case.Documents == 8);

      // Each run has its own folder: named alike, so that the texts compare.
      const auto Plain = [&](std::string Text) {
        for (std::size_t At; (At = Text.find(Run.Temp.Path)) != std::string::npos;)
          Text.replace(At, Run.Temp.Path.size(), "%TEMP%/");
        return Text;
      };
      TStepOutcome& Outcome = Outcomes[Jobs];
      for (const std::string& E : C.Errors) Outcome.Errors.push_back(Plain(E));
      for (auto S : Run.Ui.Shown) Outcome.Shown.push_back({S.What, S.Caption, Plain(S.Text)});
      for (auto N : Run.Ui.Notifications) Outcome.Notifications.push_back({N.Code, N.State, Plain(N.Text)});
      for (const auto* Doc : Run.Documents()) Outcome.Documents.push_back(Doc->Attributes());
      for (const auto& Entry : fs::recursive_directory_iterator(Run.VersionFolder()))
        Outcome.Files[fs::relative(Entry.path(), Run.VersionFolder()).string()] =
            Entry.is_regular_file() ? ReadFile(Entry.path().string()) : "folder";
      EXPECT_EQ(Outcome.Documents.size(), Case.Documents);
      EXPECT_EQ(Outcome.Shown.size(), Case.Questions);
      // Only the documents finished have files (the failed one has none).
      EXPECT_EQ(std::count_if(Outcome.Files.begin(), Outcome.Files.end(),
                              [](const auto& F) { return F.first.ends_with(".pdf"); }),
                long(Case.Documents == 8 ? 8 : Case.Documents - 1));
    }
    EXPECT_EQ(Outcomes[1].Errors, Outcomes[3].Errors);
    EXPECT_EQ(Outcomes[1].Shown.size(), Outcomes[3].Shown.size());
    EXPECT_TRUE(Outcomes[1] == Outcomes[3]);
  }
}

}  // namespace
