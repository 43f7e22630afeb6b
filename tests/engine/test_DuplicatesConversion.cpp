// Steps 09 to 12 inside a whole conversion of a generated dossier with repeated
// documents, attachments (renditions among them) and additional files, converted with
// the real page-image converter. Every replace question is answered No.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "uDorviSchemaCheck.h"
#include "support/uTestDossier.h"
#include "uDorviXml.h"
#include "uMD5.h"
#include "uProcess.h"

using namespace dorvi_test;

namespace {

// A generated dossier with renditions, converted with the real page-image converter,
// that notes how many questions were asked when step 06 began.
struct TRenditionsRun : TConverterRun {
  TScanBinderScope Scope{RealScanBinder};
  bool Made = false, Step06 = false;
  std::size_t ShownAtStep06 = 0;
  TRenditionsRun() {
    const std::string Out = Temp.Path + "sample/";
    const TProcessResult Sample = RunProcess(
        {std::string(DORVI_BIN_DIR) + "/dorvi-sample", "--pages", "40", "--documents", "8", "--reports", "0",
         "--attachments", "3", "--renditions", "3", "--volume-base", "ABCDEFGH", Out},
        "");
    Made = Sample.Started && Sample.ExitCode == 0;
    Source = Out + "ABCDEFGH_001/";
    Ui.OnNotify = [this](const TScriptedUserInterface::TNotification& N) {
      if (N.Code == 206 && N.State == 3 && !Step06) {
        Step06 = true;
        ShownAtStep06 = Ui.Shown.size();
      }
    };
  }
};

// The questions whether to replace a document by its rendition come before the first
// page is bound, each naming the document by id and place and the attachment's file;
// their answers are used when step 12 comes, which then asks nothing.
TEST(DuplicatesConversion, RenditionQuestionsComeBeforeTheDocumentsAndTheirAnswersHold) {
  TRenditionsRun Run;
  ASSERT_TRUE(Run.Made);
  for (int i = 0; i < 10; ++i) Run.Ui.Answers.push_back(TMsgButton::Yes);

  ASSERT_TRUE(Run.Execute()) << Run.Converter->GetErrorText();
  ASSERT_TRUE(Run.Step06);
  std::size_t Replace = 0;
  for (const auto& Shown : Run.Ui.Shown) {
    if (Shown.Text.find("Do you want to replace the document by the original attachment?") == std::string::npos)
      continue;
    ++Replace;
    EXPECT_NE(Shown.Text.find("\r\n\r\nDocument IDD"), std::string::npos) << Shown.Text;
    EXPECT_NE(Shown.Text.find(", table of contents "), std::string::npos) << Shown.Text;
    EXPECT_NE(Shown.Text.find(", attachment file \""), std::string::npos) << Shown.Text;
  }
  ASSERT_GT(Replace, 0u);
  // Nothing asked once the documents were bound, and the answers Yes replaced them.
  EXPECT_EQ(Run.ShownAtStep06, Run.Ui.Shown.size());
  EXPECT_GT(Run.Converter->DocumentsReplaced, 0);
}

// A document with more than one rendition of its page count is replaced by each in turn
// (the last copy stays): the count of replaced documents is the number of documents that
// hold a rendition's bytes afterwards, not the number of copies.
TEST(DuplicatesConversion, TheReplacedCountIsTheDocumentsThatHoldARendition) {
  TConverterRun Run;
  TScanBinderScope Scope(RealScanBinder);
  const std::string Out = Run.Temp.Path + "sample/";
  const TProcessResult Sample = RunProcess(
      {std::string(DORVI_BIN_DIR) + "/dorvi-sample", "--pages", "120", "--attachments", "9", "--renditions", "9",
       "--volume-base", "ABCDEFGH", Out},
      "");
  ASSERT_TRUE(Sample.Started && Sample.ExitCode == 0);
  Run.Source = Out + "ABCDEFGH_001/";
  for (int i = 0; i < 4; ++i) Run.Ui.Answers.push_back(TMsgButton::YesToAll);

  ASSERT_TRUE(Run.Execute()) << Run.Converter->GetErrorText();

  const std::string Version = Run.Destination + "ABCDEFGH/01.00/";
  int Holding = 0;
  for (const auto& Document : Run.Converter->Xml->DocumentListNode()->Children()) {
    const std::string Bytes = MD5File(Version + Document->GetAttribute("xlink:href"));
    EXPECT_EQ(Bytes, Document->GetAttribute("checksum")) << Document->GetAttribute("id");
    bool HoldsRendition = false;
    for (const auto& Child : Document->Children())
      if (Child->ElementName() == "attachment" && Child->GetAttribute("attachmentType") == "rendition" &&
          Child->GetAttribute("checksum") == Bytes)
        HoldsRendition = true;
    Holding += HoldsRendition ? 1 : 0;
  }
  ASSERT_GT(Holding, 0);
  EXPECT_EQ(Run.Converter->DocumentsReplaced, Holding);
}

// A PDF/A rendition whose pages cannot be counted is asked about before the documents
// are bound too, and not again after them.
TEST(DuplicatesConversion, AnUnreadableRenditionIsAskedAboutBeforeTheDocuments) {
  TRenditionsRun Run;
  ASSERT_TRUE(Run.Made);
  // Every rendition (a "pdf" row of the attachment table) becomes a file that claims
  // PDF/A but is no PDF.
  int Broken = 0;
  std::istringstream Rows(ReadFile(Run.Source + "INDEX/DC_CCF"));
  for (std::string Row; std::getline(Rows, Row);) {
    if (Row.find("|pdf|") == std::string::npos) continue;
    char Name[16];
    std::snprintf(Name, sizeof Name, "%08d", std::stoi(Row.substr(0, Row.find('|'))));
    const std::string N = Name;
    WriteFile(Run.Source + "CCF/" + N.substr(0, 2) + "/" + N.substr(2, 2) + "/" + N.substr(4, 2) + "/" + N + ".CCF",
              "<pdfaid:part>1</pdfaid:part> but no PDF");
    ++Broken;
  }
  ASSERT_GT(Broken, 0);
  Run.Ui.Answers = {TMsgButton::YesToAll};

  ASSERT_TRUE(Run.Execute()) << Run.Converter->GetErrorText();
  ASSERT_TRUE(Run.Step06);
  ASSERT_EQ(Run.Ui.Shown.size(), 1u);
  EXPECT_NE(Run.Ui.Shown[0].Text.find("could not be opend to read the page count."), std::string::npos);
  EXPECT_EQ(Run.ShownAtStep06, 1u);
}

TEST(DuplicatesConversion, AGeneratedDossierConvertsWithMergedDocumentsAndCopiedFiles) {
  TConverterRun Run;
  TScanBinderScope Scope(RealScanBinder);
  const std::string Out = Run.Temp.Path + "sample/";
  const TProcessResult Sample = RunProcess(
      {std::string(DORVI_BIN_DIR) + "/dorvi-sample", "--pages", "40", "--documents",
       "8", "--duplicates", "3", "--reports", "0", "--attachments", "3", "--renditions", "2",
       "--files", "2", "--volume-base", "ABCDEFGH", Out},
      "");
  ASSERT_TRUE(Sample.Started && Sample.ExitCode == 0);
  Run.Source = Out + "ABCDEFGH_001/";
  // The real viewer files, so that the submission is one its receiver can check whole.
  std::filesystem::copy(std::string(DORVI_BIN_DIR) + "/data", Run.Data,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);

  ASSERT_TRUE(Run.Execute()) << Run.Converter->GetErrorText();

  const std::string Version = Run.Destination + "ABCDEFGH/01.00/";
  const std::string Text = ReadFile(Version + "dorvi.xml");
  EXPECT_TRUE(ValidatesAgainstDorviSchema(Text));
  // The receiver's check passes (the removed duplicates' PDFs are only warnings).
  const TProcessResult Check = RunProcess({std::string(DORVI_BIN_DIR) + "/dorvi-verify", "-q", Version}, "");
  EXPECT_TRUE(Check.Started && Check.ExitCode == 0);

  const TDorviXml& Xml = *Run.Converter->Xml;
  std::set<std::string> Ids, Plain;
  for (const auto& Document : Xml.DocumentListNode()->Children()) {
    Ids.insert(Document->GetAttribute("id"));
    // No two documents without children that have the same PDF survive.
    if (Document->Children().empty()) {
      EXPECT_TRUE(Plain.insert(Document->GetAttribute("confidential") + "|" +
                               Document->GetAttribute("checksum"))
                      .second)
          << Document->GetAttribute("id");
    }
    for (const auto& Child : Document->Children()) {
      if (Child->ElementName() == "attachment") {
        EXPECT_EQ(MD5File(Version + Child->GetAttribute("xlink:href")),
                  Child->GetAttribute("checksum"));
      }
    }
  }
  EXPECT_LT(Ids.size(), 8u);
  // Every reference names a document that is still there.
  std::vector<const TDorviXmlBaseNode*> Pending{Xml.TocNode()};
  while (!Pending.empty()) {
    const TDorviXmlBaseNode* Node = Pending.back();
    Pending.pop_back();
    if (Node->ElementName() == "document-ref" && !Node->GetAttribute("docId").empty()) {
      EXPECT_TRUE(Ids.count(Node->GetAttribute("docId"))) << Node->GetAttribute("docId");
    }
    for (const auto& Child : Node->Children()) Pending.push_back(Child.get());
  }
  EXPECT_EQ(Xml.AdditionalFilesListNode()->Children().size(), 2u);
}

}  // namespace
