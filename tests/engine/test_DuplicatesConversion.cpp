// Steps 09 to 12 inside a whole conversion of a generated dossier with repeated
// documents, attachments (renditions among them) and additional files, converted with
// the real page-image converter. Every replace question is answered No.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "uDorviSchemaCheck.h"
#include "support/uTestDossier.h"
#include "uDorviXml.h"
#include "uMD5.h"
#include "uProcess.h"

using namespace dorvi_test;

namespace {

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
