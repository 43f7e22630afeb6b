// Step 11: documents with equal PDF and equal data are merged into the first of them.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/uTestDossier.h"
#include "uDorviXml.h"

using namespace dorvi_test;

namespace {

// Runs the converter's duplicate check on documents put into the XML tree by hand, without a whole
// conversion. SetUp makes a converter, the tests fill its tree through AddDocument and AddReport,
// call CheckDuplicateDocuments and compare what is left. Two documents added with the default
// checksum and confidentiality count as equal, so a test has to name the difference it wants. The
// table-driven tests call SetUp again for each case, and node pointers must be taken after that
// call because they belong to the current converter's tree.
class DuplicatesTest : public ::testing::Test {
protected:
  TConverterRun Run;
  TDorviConverter* C = nullptr;

  void SetUp() override {
    Run.WriteSource(SmallDossierTables());
    C = &Run.NewConverter();
    C->ClearErrors();
  }

  // No PDF is written here: the checksum attribute speaks for its content. Id and title may differ
  // without keeping two documents apart.
  TDorviXmlDocumentNode* AddDocument(const std::string& Id, const std::string& Title,
                                     const std::string& Checksum = "c0ffee",
                                     const std::string& Confidential = "false") {
    TDorviXmlDocumentNode* Node = C->Xml->AddDocument();
    Node->SetAttribute("id", Id);
    Node->SetAttribute("title", Title);
    Node->SetAttribute("confidential", Confidential);
    Node->SetAttribute("checksum", Checksum);
    return Node;
  }

  // The number goes into both id and dossierFilenumber, so reports for DF-1 and DF-2 also differ
  // in id (IDRDF-1, IDRDF-2). A test that needs another difference overwrites an attribute on the
  // returned node.
  static TDorviXmlBaseNode* AddReport(TDorviXml& Xml, TDorviXmlBaseNode* Document,
                                      const std::string& DossierFilenumber) {
    TDorviXmlBaseNode* Report = Xml.AddReportData(Document);
    Report->SetAttribute("id", "IDR" + DossierFilenumber);
    Report->SetAttribute("dossierFilenumber", DossierFilenumber);
    Report->SetAttribute("companyFilenumber", "CF-1");
    Report->SetAttribute("date", "2004-03-07");
    Report->SetAttribute("authors", "Smith");
    return Report;
  }

  // "id=title" of every document left, in list order.
  std::vector<std::string> Documents() const {
    std::vector<std::string> Result;
    for (const auto& Child : C->Xml->DocumentListNode()->Children())
      Result.push_back(Child->GetAttribute("id") + "=" + Child->GetAttribute("title"));
    return Result;
  }
};

TEST_F(DuplicatesTest, TitlesOfDuplicatesAreJoinedUnlessAlreadyContained) {
  struct TCase {
    std::vector<std::string> Titles;
    std::string Merged;
  };
  // A later title is appended after ", " unless the title merged so far contains it as a
  // substring: "oral" lies within "Acute oral toxicity" and adds nothing, while the third case
  // drops the second "Study A" and still appends "Annex".
  const std::vector<TCase> Cases = {
      {{"Study A", "Study B", "Study C"}, "Study A, Study B, Study C"},
      {{"Acute oral toxicity", "oral"}, "Acute oral toxicity"},
      {{"Study A", "Study A", "Annex"}, "Study A, Annex"},
      {{"A", "a"}, "A, a"},  // the search counts letter case
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Merged);
    // The framework has run SetUp just once for the whole test, so without this call the documents
    // of the previous case would still be in the list and join the merge.
    SetUp();
    for (std::size_t k = 0; k < Case.Titles.size(); ++k)
      AddDocument("IDD0000" + std::to_string(k + 1), Case.Titles[k]);

    EXPECT_TRUE(C->CheckDuplicateDocuments());
    EXPECT_EQ(Documents(), (std::vector<std::string>{"IDD00001=" + Case.Merged}));
  }
}

TEST_F(DuplicatesTest, EachGroupKeepsItsFirstDocumentAndMergesInListOrder) {
  // The groups are interleaved: x holds documents 1, 3 and 6, y holds 2 and 5, z holds 4 alone.
  // Equal documents need not be neighbours, and the kept ones stay in their old order.
  AddDocument("IDD00001", "A", "x");
  AddDocument("IDD00002", "B", "y");
  AddDocument("IDD00003", "C", "x");
  AddDocument("IDD00004", "D", "z");
  AddDocument("IDD00005", "E", "y");
  AddDocument("IDD00006", "F", "x");

  EXPECT_TRUE(C->CheckDuplicateDocuments());

  EXPECT_EQ(Documents(),
            (std::vector<std::string>{"IDD00001=A, C, F", "IDD00002=B, E", "IDD00004=D"}));
  EXPECT_EQ(Run.Ui.StepTrace(), (std::vector<std::string>{"211:3", "211:1"}));
}

TEST_F(DuplicatesTest, EqualityLooksAtConfidentialityChecksumReportDataAndAttachments) {
  struct TCase {
    const char* Name;
    // Gets the tree and both documents, which so far differ in id and title, and changes one or
    // both before the check runs.
    std::function<void(TDorviXml&, TDorviXmlBaseNode*, TDorviXmlBaseNode*)> Make;
    bool Duplicate;
  };
  const auto AddAttachment = [](TDorviXml& Xml, TDorviXmlBaseNode* Document,
                                const std::string& Href) {
    TDorviXmlBaseNode* Node = Xml.AddAttachment(Document);
    Node->SetAttribute("attachmentType", "rendition");
    Node->SetAttribute("title", "Annex");
    Node->SetAttribute("xlink:href", Href);
    Node->SetAttribute("checksum", "abc");
  };
  const std::vector<TCase> Cases = {
      {"nothing differs", [](TDorviXml&, TDorviXmlBaseNode*, TDorviXmlBaseNode*) {}, true},
      {"confidentiality differs",
       [](TDorviXml&, TDorviXmlBaseNode*, TDorviXmlBaseNode* B) {
         B->SetAttribute("confidential", "true");
       },
       false},
      {"checksum differs",
       [](TDorviXml&, TDorviXmlBaseNode*, TDorviXmlBaseNode* B) {
         B->SetAttribute("checksum", "other");
       },
       false},
      {"report data differ only in dossierFilenumber",
       [](TDorviXml& Xml, TDorviXmlBaseNode* A, TDorviXmlBaseNode* B) {
         // The report ids differ here too, so the comparison has to pass over id as well as
         // dossierFilenumber for the pair to merge.
         AddReport(Xml, A, "DF-1");
         AddReport(Xml, B, "DF-2");
       },
       true},
      {"report data differ in authors",
       [](TDorviXml& Xml, TDorviXmlBaseNode* A, TDorviXmlBaseNode* B) {
         AddReport(Xml, A, "DF-1");
         AddReport(Xml, B, "DF-1")->SetAttribute("authors", "Jones");
       },
       false},
      {"only the first has report data",
       [](TDorviXml& Xml, TDorviXmlBaseNode* A, TDorviXmlBaseNode*) { AddReport(Xml, A, "1"); },
       false},
      {"equal attachments after equal report data",
       [&](TDorviXml& Xml, TDorviXmlBaseNode* A, TDorviXmlBaseNode* B) {
         AddReport(Xml, A, "DF-1");
         AddAttachment(Xml, A, "same.pdf");
         AddReport(Xml, B, "DF-1");
         AddAttachment(Xml, B, "same.pdf");
       },
       true},
      {"attachments in their documents' folders",
       [&](TDorviXml& Xml, TDorviXmlBaseNode* A, TDorviXmlBaseNode* B) {
         // File name, title and checksum agree, but the folder holds the document's own id,
         // IDD00001 against IDD00002. That makes the xlink:href values differ, and the pair stays
         // apart.
         AddAttachment(Xml, A, "../07.00/standard/attachments/000/IDD00001/Annex_(1).pdf");
         AddAttachment(Xml, B, "../07.00/standard/attachments/000/IDD00002/Annex_(1).pdf");
       },
       false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    SetUp();
    TDorviXmlBaseNode* A = AddDocument("IDD00001", "First");
    TDorviXmlBaseNode* B = AddDocument("IDD00002", "Second");
    Case.Make(*C->Xml, A, B);

    EXPECT_TRUE(C->CheckDuplicateDocuments());
    EXPECT_EQ(Documents().size(), Case.Duplicate ? 1u : 2u);
  }
}

TEST_F(DuplicatesTest, ReferencesAndLinkTargetsMoveToTheKeptDocument) {
  TDorviXml& Xml = *C->Xml;
  AddDocument("IDD00001", "Kept");
  AddDocument("IDD00002", "Other", "different");
  AddDocument("IDD00003", "Removed")
      ->SetAttribute("xlink:href", "../07.00/standard/documents/000/IDD00003.pdf");
  // No conversion has set the output folder, so path and version are given by hand; 07.00 matches
  // the folder in the removed document's xlink:href.
  C->SetDestinationPath(Run.Destination + "ABCDEFGH");
  Xml.VersionNode()->SetAttribute("version", "07.00");
  const std::string RemovedPdf = Run.VersionFolder() + "standard/documents/000/IDD00003.pdf";
  WriteFile(RemovedPdf, "%PDF");

  TDorviXmlBaseNode* Entry1 = Xml.AddTocEntry(nullptr);
  Xml.AddDocumentRef(Entry1)->SetAttribute("docId", "IDD00001");
  TDorviXmlBaseNode* Entry2 = Xml.AddTocEntry(nullptr);
  // IDD00003 is referenced twice, both times below Entry2, so the check must go down the tree and
  // may not stop at the first match.
  TDorviXmlBaseNode* Pages = Xml.AddTocEntry(Entry2);
  Xml.AddDocumentRef(Pages)->SetAttribute("docId", "IDD00003");
  TDorviXmlBaseNode* Entry3 = Xml.AddTocEntry(Entry2);
  Xml.AddDocumentRef(Entry3)->SetAttribute("docId", "IDD00003");
  TDorviXmlBaseNode* Link = Xml.AddHyperlink(Entry1);
  Link->SetAttribute("targetId", "IDD00003");
  TDorviXmlBaseNode* OtherLink = Xml.AddHyperlink(Entry1);
  OtherLink->SetAttribute("targetId", "IDD00002");

  EXPECT_TRUE(C->CheckDuplicateDocuments());

  EXPECT_EQ(Documents(), (std::vector<std::string>{"IDD00001=Kept, Removed", "IDD00002=Other"}));
  EXPECT_EQ(Xml.TocNode()->FindByAttribute("docId", "IDD00003"), nullptr);
  EXPECT_EQ(Xml.TocNode()->FindByAttribute("targetId", "IDD00003"), nullptr);
  // The references are redirected, not dropped: each entry still has its first child, now naming
  // the kept document.
  EXPECT_EQ(Pages->Children()[0]->GetAttribute("docId"), "IDD00001");
  EXPECT_EQ(Entry3->Children()[0]->GetAttribute("docId"), "IDD00001");
  EXPECT_EQ(Link->GetAttribute("targetId"), "IDD00001");
  EXPECT_EQ(OtherLink->GetAttribute("targetId"), "IDD00002");
  // Merging takes the document out of the XML but leaves its PDF on disk.
  EXPECT_TRUE(fs::exists(RemovedPdf));
}

TEST_F(DuplicatesTest, PlaceholderModeChangesNothingAndWarns) {
  // The two documents below have equal checksums and would merge otherwise; with this flag they
  // stay, yet the call still returns true.
  C->CreateDummyPdf = true;
  AddDocument("IDD00001", "A");
  AddDocument("IDD00002", "B");

  EXPECT_TRUE(C->CheckDuplicateDocuments());

  EXPECT_EQ(Documents(), (std::vector<std::string>{"IDD00001=A", "IDD00002=B"}));
  EXPECT_EQ(Run.Ui.StepTrace(), (std::vector<std::string>{"211:3", "211:2"}));
}

}  // namespace
