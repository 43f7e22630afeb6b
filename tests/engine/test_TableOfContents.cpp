// Step 07: the toc tree with its parents and "Pages" entries, the document references
// and the report data of the referenced documents.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "uDocumentsDossier.h"
#include "uDorviV2IndexFile.h"
#include "uDorviXmlId.h"

using namespace dorvi_test;
using ::testing::ElementsAre;

namespace {

// Documents covering the given ranges, made as step 06 makes them (id, pages, table).
void AddDocuments(TDorviConverter& C, const std::vector<std::pair<int, int>>& Ranges) {
  int Counter = 0;
  for (const auto& [First, Last] : Ranges) {
    auto* Doc = C.Xml->AddDocument();
    const std::string Id = MakeIdFromNumber(++Counter, idkDocument);
    Doc->SetAttribute("id", Id);
    Doc->FirstPage = First;
    Doc->LastPage = Last;
    C.Xml->DocumentListNode()->SetPageRange(First, Last, Id);
  }
}

std::map<std::string, TRows> TocTables(TRows Toc, TRows Reports = {}) {
  auto T = SmallDossierTables();
  T["dc_toc"] = std::move(Toc);
  if (!Reports.empty()) T["dc_rep"] = std::move(Reports);
  return T;
}

TEST(TableOfContents, ParentsPagesEntriesAndReferences) {
  TDocumentsRun Run;
  Run.WriteSource(TocTables({
      "1|0|0|0|0||Root",
      "2|0|0|0|0|1|Intro",
      "3|0|1|0|2|1.1|Before the first document",
      "4|0|9|0|4|2|Parent not there yet",
      "5|0|0|0|7|3|Has a document",
      "6|0|5|0|10|3.1|Sub one",
      "7|0|5|0|0|3.2|Sub two",
      "8|0|6|0|11|3.1.1|Sub sub",
      "9|0|3|0|0|1.1.1|Under the entry without document",
  }));
  auto& C = Run.Load();
  AddDocuments(C, {{4, 6}, {7, 9}, {10, 12}});

  ASSERT_TRUE(C.FillTableOfContents()) << C.GetErrorText();
  EXPECT_THAT(Run.Ui.StepTrace(), ElementsAre("207:3", "207:1"));
  EXPECT_EQ(Run.Progress.front(), "toc-entry IDT00002");
  EXPECT_EQ(Run.Progress.size(), 8u);
  EXPECT_EQ(C.Xml->TocNode()->GetXml(),
            "<toc>\r\n"
            "  <toc-entry id=\"IDT00002\" number=\"1\" title=\"Intro\" />\r\n"
            "  <toc-entry id=\"IDT00003\" number=\"1.1\" title=\"Before the first document\">\r\n"
            "    <toc-entry id=\"IDT00003r\" number=\"1.1\" title=\"Pages\">\r\n"
            "      <document-ref />\r\n"
            "    </toc-entry>\r\n"
            "    <toc-entry id=\"IDT00009\" number=\"1.1.1\" title=\"Under the entry without document\" />\r\n"
            "  </toc-entry>\r\n"
            "  <toc-entry id=\"IDT00004\" number=\"2\" title=\"Parent not there yet\">\r\n"
            "    <document-ref docId=\"IDD00001\" />\r\n"
            "  </toc-entry>\r\n"
            "  <toc-entry id=\"IDT00005\" number=\"3\" title=\"Has a document\">\r\n"
            "    <toc-entry id=\"IDT00005r\" number=\"3\" title=\"Pages\">\r\n"
            "      <document-ref docId=\"IDD00002\" />\r\n"
            "    </toc-entry>\r\n"
            "    <toc-entry id=\"IDT00006\" number=\"3.1\" title=\"Sub one\">\r\n"
            "      <toc-entry id=\"IDT00006r\" number=\"3.1\" title=\"Pages\">\r\n"
            "        <document-ref docId=\"IDD00003\" />\r\n"
            "      </toc-entry>\r\n"
            "      <toc-entry id=\"IDT00008\" number=\"3.1.1\" title=\"Sub sub\">\r\n"
            "        <document-ref docId=\"IDD00003\" />\r\n"
            "      </toc-entry>\r\n"
            "    </toc-entry>\r\n"
            "    <toc-entry id=\"IDT00007\" number=\"3.2\" title=\"Sub two\" />\r\n"
            "  </toc-entry>\r\n"
            "</toc>\r\n");
}

TEST(TableOfContents, ReportDataOfTheReferencedDocuments) {
  TDocumentsRun Run;
  Run.WriteSource(TocTables(
      {"1|0|0|0|0||Root", "2|1|0|0|4|1|One", "3|2|0|0|5|2|Two, same document",
       "4|1|0|0|0|3|No first page", "5|2|0|0|2|4|Page without document",
       "6|0|0|0|7|5|No report"},
      {"1|x|DF1|CF1|3/7/2004|1|0|Title one|Authors one|Source one||Lab one|x|1|0||1",
       "2|x|DF2|CF2|12/31/1999|0|1|Title two|Authors two|Source two|Owners two|Lab two|x|0|1|1|0"}));
  auto& C = Run.Load();
  AddDocuments(C, {{4, 6}, {7, 9}});

  ASSERT_TRUE(C.FillTableOfContents()) << C.GetErrorText();
  const auto& Docs = C.Xml->DocumentListNode()->Children();
  EXPECT_EQ(Docs[0]->GetXml(),
            "<document id=\"IDD00001\">\r\n"
            "  <report-data id=\"IDR00001\" dossierFilenumber=\"DF1\" companyFilenumber=\"CF1\" "
            "date=\"2004-03-07\" validDay=\"true\" validMonth=\"false\" authors=\"Authors one\" "
            "source=\"Source one\" testFacility=\"Lab one\" glp=\"true\" published=\"false\" "
            "vertebrates=\"false\" protect=\"true\" />\r\n"
            "  <report-data id=\"IDR00002\" dossierFilenumber=\"DF2\" companyFilenumber=\"CF2\" "
            "date=\"1999-12-31\" validDay=\"false\" validMonth=\"true\" authors=\"Authors two\" "
            "source=\"Source two\" owners=\"Owners two\" testFacility=\"Lab two\" glp=\"false\" "
            "published=\"true\" vertebrates=\"true\" protect=\"false\" />\r\n"
            "</document>\r\n");
  EXPECT_TRUE(Docs[1]->Children().empty());
}

// A report number without a dc_rep row ends the run with the range error; without a
// dc_rep table it counts as one without a row: no title, no report data.
TEST(TableOfContents, ReportNumbersWithoutRows) {
  for (const bool WithTable : {true, false}) {
    SCOPED_TRACE(WithTable);
    TDocumentsRun Run;
    auto T = TocTables({"1|0|0|0|0||Root", "2|3|0|0|1|1|A"});
    T["dc_pag"] = {"1|1|x|0|x|7"};
    if (WithTable) T["dc_rep"] = {"1|x|DF1|CF1|3/7/2004|1|0|Title one|A|S|O|L|x|1|0|0|1"};
    Run.WriteSource(T);
    auto& C = Run.Load(/*Placeholders=*/true);
    if (WithTable) {
      EXPECT_THROW(C.CreateDocuments(), EDorviV2RangeError);
      continue;
    }
    ASSERT_TRUE(C.CreateDocuments()) << C.GetErrorText();
    ASSERT_TRUE(C.FillTableOfContents()) << C.GetErrorText();
    const auto* Doc = C.Xml->DocumentListNode()->Children().front().get();
    EXPECT_EQ(Doc->GetAttribute("title"), "not defined");
    EXPECT_TRUE(Doc->Children().empty());
  }
}

TEST(TableOfContents, TwoRowsNamingOneFirstPageMakeOneDocument) {
  TDocumentsRun Run;
  auto T = TocTables({"1|0|0|0|0||Root", "2|1|0|0|3|1|First", "3|2|0|0|3|2|Second"},
                     {"1|x|a|b|1/1/2000|1|1|Older title|x|x|x|x|x|0|0|0|0",
                      "2|x|a|b|1/1/2000|1|1|Later title|x|x|x|x|x|0|0|0|0"});
  T["dc_pag"].clear();
  AddPageRows(T["dc_pag"], 1, 6, "1");
  Run.WriteSource(T);
  auto& C = Run.Load(/*Placeholders=*/true);

  ASSERT_TRUE(C.CreateDocuments()) << C.GetErrorText();
  ASSERT_TRUE(C.FillTableOfContents()) << C.GetErrorText();
  const auto& Docs = C.Xml->DocumentListNode()->Children();
  ASSERT_EQ(Docs.size(), 1u);
  EXPECT_EQ(Docs[0]->GetAttribute("title"), "Later title");
  EXPECT_EQ(Docs[0]->Children().size(), 2u);  // one report per row
  for (const char* Entry : {"IDT00002", "IDT00003"})
    EXPECT_EQ(C.Xml->FindTocEntry(Entry)->Children().front()->GetAttribute("docId"), "IDD00001");
}

TEST(TableOfContents, OneRowGivesNoEntries) {
  TDocumentsRun Run;
  Run.WriteSource(TocTables({"1|0|0|0|0||Root"}));
  auto& C = Run.Load();
  EXPECT_TRUE(C.FillTableOfContents());
  EXPECT_TRUE(C.Xml->TocNode()->Children().empty());
  EXPECT_THAT(Run.Ui.StepTrace(), ElementsAre("207:3", "207:1"));
}

}  // namespace

namespace {

// Entry numbers whose ids share their last five digits (7 and 100 007 are both
// IDT00007): a row naming that id as its parent goes under the entry that comes first in
// the tree, even when it was made later, as many such rows do in a large contents.
TEST(TableOfContents, SharedIdNamesTheFirstEntryOfTheTree) {
  TDocumentsRun Run;
  Run.WriteSource(TocTables({
      "1|0|0|0|0||Root",
      "2|0|0|0|0|A|A",
      "3|0|0|0|0|B|B",
      "7|0|3|0|0|B.1|Seven under B",
      "100007|0|2|0|0|A.1|Seven under A",
      "100008|0|7|0|0|A.1.1|Under the first seven of the tree",
      "100009|0|100008|0|0|A.1.1.1|Deeper",
  }));
  auto& C = Run.Load();
  ASSERT_TRUE(C.FillTableOfContents()) << C.GetErrorText();
  EXPECT_EQ(C.Xml->TocNode()->GetXml(),
            "<toc>\r\n"
            "  <toc-entry id=\"IDT00002\" number=\"A\" title=\"A\">\r\n"
            "    <toc-entry id=\"IDT00007\" number=\"A.1\" title=\"Seven under A\">\r\n"
            "      <toc-entry id=\"IDT00008\" number=\"A.1.1\" title=\"Under the first seven of the tree\">\r\n"
            "        <toc-entry id=\"IDT00009\" number=\"A.1.1.1\" title=\"Deeper\" />\r\n"
            "      </toc-entry>\r\n"
            "    </toc-entry>\r\n"
            "  </toc-entry>\r\n"
            "  <toc-entry id=\"IDT00003\" number=\"B\" title=\"B\">\r\n"
            "    <toc-entry id=\"IDT00007\" number=\"B.1\" title=\"Seven under B\" />\r\n"
            "  </toc-entry>\r\n"
            "</toc>\r\n");
}

}  // namespace
