// Step 08: hyperlinks under the home entry of their document's reference, their source
// page within the document, the three target kinds and the rows that are skipped.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "uDocumentsDossier.h"

using namespace dorvi_test;
using ::testing::ElementsAre;

namespace {

// Documents IDD00001 pages 1-9 (entry 2), IDD00002 pages 10-20 (entry 3, whose reference
// moves into IDT00003r when entry 4 is added below it), IDD00003 pages 21-39 (entry 4)
// and IDD00004 pages 40-45, named only by the first toc row, which gets no entry.
std::map<std::string, TRows> LinkTables(TRows Links) {
  // Starts from the shared small dossier, so just the three tables that matter to links are
  // replaced. The fifth field of a toc row is the page where its document begins: entry 2 at 1,
  // entry 3 at 10, entry 4 at 21.
  auto T = SmallDossierTables();
  T["dc_toc"] = {"1|0|0|0|40||Root", "2|0|0|0|1|1|One", "3|0|0|0|10|2|Two",
                 "4|0|3|0|21|2.1|Two one"};
  T["dc_pag"].clear();
  AddPageRows(T["dc_pag"], 1, 30, "1");
  // These pages exist although no entry shows their document, so a link on page 41 is skipped for
  // want of an entry, unlike one on page 999, which has no page row.
  AddPageRows(T["dc_pag"], 40, 45, "1");
  T["dc_lnk"] = std::move(Links);
  return T;
}

// Steps 06 to 08 with placeholder documents.
TDorviConverter& RunSteps(TDocumentsRun& Run, bool& Result) {
  auto& C = Run.Load(/*Placeholders=*/true);
  // Links are hung on toc entries and count their pages from the start of a document, so steps 06
  // and 07 have to run first, in this order.
  EXPECT_TRUE(C.CreateDocuments()) << C.GetErrorText();
  EXPECT_TRUE(C.FillTableOfContents()) << C.GetErrorText();
  // Drops what steps 06 and 07 notified, so that StepTrace later shows step 08 alone.
  Run.Ui.Notifications.clear();
  // The outcome goes out through the parameter because the return value is the converter, which
  // the tests go on to inspect.
  Result = C.CreateHyperlinks();
  return C;
}

// "parent: attributes" of every hyperlink in tree order.
void Collect(const TDorviXmlBaseNode& Node, std::vector<std::string>& Out) {
  // A link is noted before the walk descends into the child, so the output follows the order of
  // the children: links placed after a sub-entry are listed after that sub-entry's own links.
  for (const auto& Child : Node.Children()) {
    if (Child->ElementName() == "hyperlink") {
      std::string Text = Node.GetAttribute("id") + ":";
      for (const auto& Entry : Child->Attributes()) Text += " " + Entry;
      Out.push_back(Text);
    }
    Collect(*Child, Out);
  }
}

TEST(Hyperlinks, PlacedUnderTheHomeEntryWithTheirTargets) {
  TDocumentsRun Run;
  // Source pages become pages within the document: link 1 on page 12 of a document starting at 10
  // gets 12 - 10 + 1 = 3. Page targets work alike: page 25 gives entry 4 and 25 - 21 + 1 = 5. F
  // leads to an attachment, N to a toc entry, P or Page to a document. Links 8, 9, 11 and 12 have
  // no usable source page and leave no trace.
  Run.WriteSource(LinkTables({
      "1|Attachment|12|10|20|30|40|F|7|1|2",
      "2|Entry|15|11|21|31|41|N|12|3|4",
      "3|Moved target|2|1|2|3|4|P|11|5|6",
      "4|Page target|3|1|2|3|4|Page|25||",
      "5|Nowhere|4|1|2|3|4|P|500|7|8",
      "6|Lower case|5|1|2|3|4|p|5|9|9",
      "7|Empty kind|6|1|2|3|4||5|9|9",
      "8|Page zero|0|1|2|3|4|F|1|0|0",
      "9|Not a number|abc|1|2|3|4|F|1|0|0",
      "11|Beyond the pages|999|1|2|3|4|F|1|0|0",
      "12|Document without entry|41|1|2|3|4|F|1|0|0",
      "13|In the sub entry|22|1|2|3|4|F|2|0|0",
  }));
  // Starts as the opposite of the expected outcome, so a result that was never assigned would fail
  // the test.
  bool Result = true;
  auto& C = RunSteps(Run, Result);

  EXPECT_FALSE(Result);
  // Only an unknown target kind counts as an error, and its link is still created without
  // targetType. Link 5, whose target page 500 does not exist, keeps its type, merely lacks
  // targetId and targetPage, and is not reported.
  EXPECT_THAT(C.Errors, ElementsAre("targetType could not be set properly for hyperlink 6",
                                    "targetType could not be set properly for hyperlink 7"));
  EXPECT_THAT(Run.Ui.StepTrace(), ElementsAre("208:3", "208:0"));
  std::vector<std::string> Links;
  Collect(*C.Xml->TocNode(), Links);
  EXPECT_THAT(
      Links,
      ElementsAre(
          "IDT00002: id=IDL00003 title=Moved target sourceType=document sourcePage=2 sourceX=1 "
          "sourceY=2 sourceW=3 sourceH=4 targetType=document targetId=IDT00003 targetPage=2 "
          "targetX=5 targetY=6",
          "IDT00002: id=IDL00004 title=Page target sourceType=document sourcePage=3 sourceX=1 "
          "sourceY=2 sourceW=3 sourceH=4 targetType=document targetId=IDT00004 targetPage=5",
          "IDT00002: id=IDL00005 title=Nowhere sourceType=document sourcePage=4 sourceX=1 "
          "sourceY=2 sourceW=3 sourceH=4 targetType=document targetX=7 targetY=8",
          "IDT00002: id=IDL00006 title=Lower case sourceType=document sourcePage=5 sourceX=1 "
          "sourceY=2 sourceW=3 sourceH=4 targetX=9 targetY=9",
          "IDT00002: id=IDL00007 title=Empty kind sourceType=document sourcePage=6 sourceX=1 "
          "sourceY=2 sourceW=3 sourceH=4 targetX=9 targetY=9",
          "IDT00004: id=IDL00013 title=In the sub entry sourceType=document sourcePage=2 "
          "sourceX=1 sourceY=2 sourceW=3 sourceH=4 targetType=attachment targetId=IDA00002 targetX=0 "
          "targetY=0",
          "IDT00003: id=IDL00001 title=Attachment sourceType=document sourcePage=3 sourceX=10 "
          "sourceY=20 sourceW=30 sourceH=40 targetType=attachment targetId=IDA00007 targetX=1 "
          "targetY=2",
          "IDT00003: id=IDL00002 title=Entry sourceType=document sourcePage=6 sourceX=11 "
          "sourceY=21 sourceW=31 sourceH=41 targetType=toc-entry targetId=IDT00012 targetX=3 "
          "targetY=4"));
  // The links of entry 3 follow its "Pages" entry and its sub-entry.
  const auto& Two = C.Xml->FindTocEntry("IDT00003")->Children();
  // Two entries and the links 1 and 2. The size is asserted, not just expected, because the lines
  // below index into the list.
  ASSERT_EQ(Two.size(), 4u);
  EXPECT_EQ(Two[0]->GetAttribute("id"), "IDT00003r");
  EXPECT_EQ(Two[1]->GetAttribute("id"), "IDT00004");
  EXPECT_EQ(Two[2]->ElementName(), "hyperlink");
}

TEST(Hyperlinks, NoLinkTableOrAnEmptyOneSucceeds) {
  for (const bool WithFile : {false, true}) {
    SCOPED_TRACE(WithFile);
    TDocumentsRun Run;
    Run.WriteSource(LinkTables({}));
    // The table file is removed after the source was written, so the two rounds differ in nothing
    // but whether the file exists.
    if (!WithFile) TTestVolume{Run.Source}.RemoveTable("dc_lnk");
    bool Result = false;
    auto& C = RunSteps(Run, Result);
    EXPECT_TRUE(Result);
    // DcLnk is set for a table without rows and empty for a missing file; the step reports success
    // in both cases.
    EXPECT_EQ(static_cast<bool>(C.DcLnk), WithFile);
    std::vector<std::string> Links;
    Collect(*C.Xml->TocNode(), Links);
    EXPECT_TRUE(Links.empty());
    EXPECT_THAT(Run.Ui.StepTrace(), ElementsAre("208:3", "208:1"));
  }
}

}  // namespace
