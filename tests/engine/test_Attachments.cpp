// Step 09: attachments copied from the volumes' CCF folders into the version folder.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uDorviSchemaCheck.h"
#include "support/uTestDossier.h"
#include "uDorviXml.h"
#include "uMD5.h"

using namespace dorvi_test;

namespace {

// Runs step 09 on dossiers whose attachment rows each test sets itself, then checks the copied
// files, the nodes added below the documents, the errors and the questions shown. A row names a
// volume and a page; the page picks the document whose range holds it, and the volume supplies the
// CCF file. Prepare must come first, because it creates the converter that AddDocument writes to.
// Changes to Tables have to be made before Prepare, since that is when the tables go to disk,
// whereas documents and CCF files are added between Prepare and CopyAttachments.
class AttachmentsTest : public ::testing::Test {
protected:
  TConverterRun Run;
  std::map<std::string, TRows> Tables = SmallDossierTables();
  TDorviConverter* Converter = nullptr;

  // Step 00 of a version-1 dossier with the given dc_ccf rows; the version folder is
  // out/ABCDEFGH/01.00/.
  TDorviConverter& Prepare(const TRows& Ccf, int FilesPerFolder = 500) {
    // The version number of this row and the last argument of WriteSource below have to agree. If
    // the label's version is not found in dh_ver, an error is recorded and the check at the end of
    // Prepare fails.
    Tables["dh_ver"] = {"1|3/7/2004|x|x|UH1|4/1/2004"};
    Tables["dc_ccf"] = Ccf;
    Run.WriteSource(Tables, "ABCDEFGH_001", "1");
    Converter = &Run.NewConverter();
    Converter->SetFilesPerFolder(FilesPerFolder);
    Converter->ReadLabelFile();
    Converter->LoadIndexFiles();
    Converter->EnterVolumeFolder();
    Converter->SetVersionAttributes();
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns a reference. A failed preparation is therefore reported, but the test
    // carries on.
    EXPECT_EQ(Converter->GetErrorText(), "");
    return *Converter;
  }

  // A document as step 06 leaves it: id and page range.
  TDorviXmlDocumentNode* AddDocument(const std::string& Id, int First, int Last) {
    TDorviXmlDocumentNode* Node = Converter->Xml->AddDocument();
    Node->SetAttribute("id", Id);
    // Both ends of the range belong to the document: with pages 1 to 2, 3 to 4 and 5 to 9, a row
    // for page 5 goes to the third document.
    Node->FirstPage = First;
    Node->LastPage = Last;
    return Node;
  }

  // The CCF file of an eight-digit number on a volume.
  static std::string CcfFile(const std::string& Volume, const std::string& N8) {
    // The first three pairs of digits become folders and the whole number names the file:
    // "23456789" gives CCF/23/45/67/23456789.CCF, and "00000012" gives CCF/00/00/00/00000012.CCF.
    return Volume + "CCF/" + N8.substr(0, 2) + "/" + N8.substr(2, 2) + "/" + N8.substr(4, 2) +
           "/" + N8 + ".CCF";
  }

  std::string VersionFolder() const { return Run.Destination + "ABCDEFGH/01.00/"; }

  std::vector<std::string> Ids(const TDorviXmlBaseNode& Document) const {
    std::vector<std::string> Result;
    for (const auto& Child : Document.Children()) Result.push_back(Child->GetAttribute("id"));
    return Result;
  }
};

TEST_F(AttachmentsTest, CopiesTheCcfFileUnderAReadableNameWithAttributesInOrder) {
  TDorviConverter& C = Prepare({"12|1|x|5|0|Study report|pdf|01"});
  AddDocument("IDD00001", 1, 2);
  AddDocument("IDD00002", 3, 4);
  TDorviXmlDocumentNode* Document = AddDocument("IDD00003", 5, 9);
  WriteFile(CcfFile(Run.Source, "00000012"), "%PDF-1.4 study");

  ASSERT_TRUE(C.CopyAttachments()) << C.GetErrorText();

  const std::string Target =
      VersionFolder() + "standard/attachments/000/IDD00003/Study_report_(12).pdf";
  EXPECT_EQ(ReadFile(Target), "%PDF-1.4 study");
  ASSERT_EQ(Document->Children().size(), 1u);
  // The whole vector is compared, so the order of the attributes counts as well as their values.
  // The title keeps its space, while the file name has an underscore there and the unpadded number
  // in brackets.
  EXPECT_EQ(Document->Children()[0]->Attributes(),
            (std::vector<std::string>{
                "id=IDA00012", "attachmentType=rendition", "title=Study report",
                "xlink:href=../01.00/standard/attachments/000/IDD00003/Study_report_(12).pdf",
                "checksum=" + MD5Hex("%PDF-1.4 study"), "addedVersion=01.00"}));
  EXPECT_EQ(Run.Ui.StepTrace(), (std::vector<std::string>{"209:3", "209:1"}));
  EXPECT_TRUE(Run.Ui.Shown.empty());
}

// Names, types, ids, CCF paths and versions taken from the table text.
TEST_F(AttachmentsTest, NamesTypesAndVersionsFollowTheRowText) {
  struct TCase {
    std::string Row;       // dc_ccf row on page 1
    std::string N8;        // the CCF file it reads
    std::string Id;
    std::string FileName;  // below standard/attachments/000/IDD00001/
    std::string Type;
    std::string AddedVersion;
  };
  // The number is cut differently for each use: 123456789 is read from file 23456789, gets the id
  // IDA56789 and keeps all its digits in the file name. The version takes the last two digits,
  // padded to two, so "123" gives 23.00, "5" gives 05.00 and an empty text 00.00. Letter case of
  // the extension does not affect the type but is kept in the file name.
  const std::vector<TCase> Cases = {
      {"123456789|1|x|1|0|Long|pdf|02", "23456789", "IDA56789", "Long_(123456789).pdf",
       "rendition", "02.00"},
      {"13|1|x|1|0|a/b: M\xFCller?|PDF|", "00000013", "IDA00013", "a_b__M_ller__(13).PDF",
       "rendition", "00.00"},
      {"14|1|x|1|0|Tables|Doc|123", "00000014", "IDA00014", "Tables_(14).Doc", "appendix",
       "23.00"},
      {"15|1|x|1|0|New|docx|5", "00000015", "IDA00015", "New_(15).docx", "other", "05.00"},
      {"16|1|x|1|0|Photo|JPG|07", "00000016", "IDA00016", "Photo_(16).JPG", "figure", "07.00"},
  };
  TRows Rows;
  for (const auto& Case : Cases) Rows.push_back(Case.Row);
  TDorviConverter& C = Prepare(Rows);
  TDorviXmlDocumentNode* Document = AddDocument("IDD00001", 1, 3);
  // Each file holds its own number, so a copy taken from the wrong CCF path shows up in the
  // content check below.
  for (const auto& Case : Cases) WriteFile(CcfFile(Run.Source, Case.N8), "content " + Case.N8);

  ASSERT_TRUE(C.CopyAttachments()) << C.GetErrorText();

  ASSERT_EQ(Document->Children().size(), Cases.size());
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Row);
    // Looking the node up by id keeps this test independent of the order in which the rows were
    // handled.
    const TDorviXmlBaseNode* Found = Document->FindByAttribute("id", Case.Id);
    ASSERT_NE(Found, nullptr);
    const TDorviXmlBaseNode& Node = *Found;
    EXPECT_EQ(Node.GetAttribute("attachmentType"), Case.Type);
    EXPECT_EQ(Node.GetAttribute("xlink:href"),
              "../01.00/standard/attachments/000/IDD00001/" + Case.FileName);
    EXPECT_EQ(Node.GetAttribute("addedVersion"), Case.AddedVersion);
    EXPECT_EQ(ReadFile(VersionFolder() + "standard/attachments/000/IDD00001/" + Case.FileName),
              "content " + Case.N8);
  }
}

TEST_F(AttachmentsTest, DocumentsKeepOneFolderEachAndBothTreesNumberTheirOwnFolders) {
  // One document directory per numbered folder: the second document needs folder 001,
  // while the first confidential document starts the confidential tree at 000.
  TDorviConverter& C = Prepare({"1|1|x|1|0|A|pdf|01", "2|1|x|2|0|B|pdf|01",
                                "3|1|x|5|0|C|pdf|01", "4|1|x|1|1|D|pdf|01"},
                               /*FilesPerFolder=*/1);
  AddDocument("IDD00001", 1, 4);
  AddDocument("IDD00002", 5, 8);
  for (const char* N8 : {"00000001", "00000002", "00000003", "00000004"})
    WriteFile(CcfFile(Run.Source, N8), N8);

  ASSERT_TRUE(C.CopyAttachments()) << C.GetErrorText();

  const std::string Base = VersionFolder();
  // Both attachments of the first document lie in folder 000 although the limit is 1: the limit
  // counts document folders, not the files inside them.
  EXPECT_EQ(ReadFile(Base + "standard/attachments/000/IDD00001/A_(1).pdf"), "00000001");
  EXPECT_EQ(ReadFile(Base + "standard/attachments/000/IDD00001/B_(2).pdf"), "00000002");
  EXPECT_EQ(ReadFile(Base + "standard/attachments/001/IDD00002/C_(3).pdf"), "00000003");
  EXPECT_EQ(ReadFile(Base + "confidential/attachments/000/IDD00001/D_(4).pdf"), "00000004");
}

TEST_F(AttachmentsTest, RowsAreTakenVolumeByVolumeAndUnmatchedRowsSkipped) {
  Tables["dh_vol"] = {"1|ABCDEFGH_001", "2|ABCDEFGH_002"};
  TDorviConverter& C = Prepare({
      "5|2|x|1|0|On two|pdf|01",
      "6|1|x|1|0|On one|pdf|01",
      "7|V1|x|1|0|Unknown volume|pdf|01",
      "8|1|x|0|0|Page zero|pdf|01",
      "9|1|x|abc|0|No page|pdf|01",
      "10|1|x|40|0|No document|pdf|01",
  });
  TDorviXmlDocumentNode* Document = AddDocument("IDD00001", 1, 3);
  // The sibling volume sits beside the index volume and is found without asking.
  const std::string Second = Run.Temp.Path + "source/ABCDEFGH_002/";
  TTestVolume{Second}.WriteLabel({"ABCDEFGH_002", "x", "1,rest"});
  WriteFile(CcfFile(Second, "00000005"), "five");
  WriteFile(CcfFile(Run.Source, "00000006"), "six");

  ASSERT_TRUE(C.CopyAttachments()) << C.GetErrorText();

  // Volume 1 is worked through before volume 2, so number 6 precedes number 5 although its row
  // comes later. The other rows drop out without an error: V1 is not in dh_vol, pages 0 and "abc"
  // are no pages, and page 40 lies outside 1 to 3.
  EXPECT_EQ(Ids(*Document), (std::vector<std::string>{"IDA00006", "IDA00005"}));
  EXPECT_TRUE(Run.Ui.Shown.empty());
}

TEST_F(AttachmentsTest, AVolumeIdDifferingInLetterCaseIsSkipped) {
  Tables["dh_vol"] = {"v1|ABCDEFGH_001"};
  TDorviConverter& C = Prepare({"6|V1|x|1|0|Upper|pdf|01", "7|v1|x|1|0|Lower|pdf|01"});
  TDorviXmlDocumentNode* Document = AddDocument("IDD00001", 1, 3);
  WriteFile(CcfFile(Run.Source, "00000006"), "six");
  // Both files exist, so the spelling of the volume id is the one thing that can keep number 6
  // out.
  WriteFile(CcfFile(Run.Source, "00000007"), "seven");

  ASSERT_TRUE(C.CopyAttachments()) << C.GetErrorText();
  EXPECT_EQ(Ids(*Document), (std::vector<std::string>{"IDA00007"}));
}

TEST_F(AttachmentsTest, AFailedCopyIsReportedAndTheStepGoesOn) {
  TDorviConverter& C = Prepare({"12|1|x|1|0|Missing|pdf|01", "13|1|x|1|0|Present|pdf|01"});
  TDorviXmlDocumentNode* Document = AddDocument("IDD00001", 1, 3);
  WriteFile(CcfFile(Run.Source, "00000013"), "present");

  EXPECT_FALSE(C.CopyAttachments());

  EXPECT_EQ(C.Errors, (std::vector<std::string>{
                          "No such file or directory:\r\n  " + CcfFile(Run.Source, "00000012") +
                          " -> " + VersionFolder() +
                          "standard/attachments/000/IDD00001/Missing_(12).pdf"}));
  ASSERT_EQ(Document->Children().size(), 2u);
  // The node of the failed copy stays in the document with its version but without a checksum.
  // Anything that reads the nodes afterwards must therefore not take the presence of a node as
  // proof of a file.
  EXPECT_EQ(Document->Children()[0]->GetAttribute("checksum"), "");
  EXPECT_EQ(Document->Children()[0]->GetAttribute("addedVersion"), "01.00");
  EXPECT_EQ(Document->Children()[1]->GetAttribute("checksum"), MD5Hex("present"));
  EXPECT_EQ(Run.Ui.StepTrace(), (std::vector<std::string>{"209:3", "209:0"}));
}

TEST_F(AttachmentsTest, ANumberThatIsNoPlainDecimalNumberNeverReadsOutsideTheCcfFolder) {
  // "../../.." would make the source CCF/..//.//.//../../...CCF, two folders above the
  // volume, where a file of that name is waiting.
  TDorviConverter& C = Prepare({"../../..|1|x|1|0|Escape|pdf|01"});
  AddDocument("IDD00001", 1, 3);
  // The folder has to exist, because a path that goes through "CCF/.." cannot be opened without
  // it. The copy would then fail for that reason and the test would prove nothing about the number
  // check.
  fs::create_directories(Run.Source + "CCF");
  WriteFile(Run.Temp.Path + "...CCF", "secret");

  EXPECT_FALSE(C.CopyAttachments());

  ASSERT_EQ(C.Errors.size(), 1u);
  // Searching backwards from position 0 can match at the very start only, so this tests the
  // beginning of the message and leaves the rest of the path open.
  EXPECT_EQ(C.Errors[0].rfind("Invalid argument:\r\n  " + Run.Source + "CCF/", 0), 0u)
      << C.Errors[0];
  // Folders may have been created before the copy was refused, so only regular files count as a
  // failure here.
  for (const auto& Entry : fs::recursive_directory_iterator(Run.Destination))
    EXPECT_FALSE(Entry.is_regular_file()) << Entry.path();
}

TEST_F(AttachmentsTest, AVolumeWithoutDirectoryEndsTheStep) {
  // dh_vol is ordered by volume id: the volume without a directory comes first.
  Tables["dh_vol"] = {"1|OTHERVOL_XYZ", "2|ABCDEFGH_001"};
  TDorviConverter& C = Prepare({"5|1|x|1|0|Elsewhere|pdf|01", "6|2|x|1|0|Here|pdf|01"});
  TDorviXmlDocumentNode* Document = AddDocument("IDD00001", 1, 3);
  WriteFile(CcfFile(Run.Source, "00000006"), "six");

  EXPECT_FALSE(C.CopyAttachments());

  EXPECT_EQ(C.Errors,
            (std::vector<std::string>{"Volume path for volume OTHERVOL_XYZ (vol 1) missing"}));
  ASSERT_EQ(Run.Ui.Shown.size(), 1u);  // the folder prompt, cancelled
  EXPECT_EQ(Run.Ui.Shown[0].What, "folder");
  // Number 6 has a file and a matching page, yet it is not copied: the step stops at volume 1
  // instead of going on to volume 2.
  EXPECT_TRUE(Document->Children().empty());
}

TEST_F(AttachmentsTest, PlaceholderModeWritesPlaceholdersWithoutAskingForVolumes) {
  // Volume 2 has no directory. In normal mode that would bring up the folder prompt, as in the
  // test before.
  Tables["dh_vol"] = {"1|ABCDEFGH_001", "2|OTHERVOL_XYZ"};
  TDorviConverter& C = Prepare({"5|2|x|1|0|Sheet|xls|01"});
  C.CreateDummyPdf = true;
  TDorviXmlDocumentNode* Document = AddDocument("IDD00001", 1, 3);

  EXPECT_TRUE(C.CopyAttachments()) << C.GetErrorText();

  const std::string Reference = Run.Temp.Path + "reference.pdf";
  DorviGlobals().WriteDummyPdf(Reference);
  const std::string Target = VersionFolder() + "standard/attachments/000/IDD00001/Sheet_(5).xls";
  // The placeholder is the same PDF whatever the extension of the attachment: Sheet_(5).xls holds
  // the bytes of the reference file, and the checksum is taken from them.
  EXPECT_EQ(ReadFile(Target), ReadFile(Reference));
  ASSERT_EQ(Document->Children().size(), 1u);
  EXPECT_EQ(Document->Children()[0]->GetAttribute("checksum"), MD5Hex(ReadFile(Reference)));
  EXPECT_TRUE(Run.Ui.Shown.empty());
  // State 2 is a finish with warnings: the step returns true, but its output is not the real
  // content.
  EXPECT_EQ(Run.Ui.StepTrace(), (std::vector<std::string>{"209:3", "209:2"}));
}

TEST_F(AttachmentsTest, TheDocumentWithAttachmentsAndAdditionalFilesMatchesTheSchema) {
  TDorviConverter& C = Prepare({"12|1|x|1|0|Study report|pdf|01", "13|1|x|1|1|Data|zip|"});
  // The header steps come first so that a complete document is validated. The chain stops at the
  // first step that fails, and the message then shows that step's error.
  ASSERT_TRUE(C.FillHeader() && C.FillCompanies() && C.FillProducts() &&
              C.FillActiveSubstances() && C.FillConcentrations())
      << C.GetErrorText();
  TDorviXmlDocumentNode* Document = AddDocument("IDD00001", 1, 3);
  // AddDocument sets no more than the id and the page range, so the title and the confidential
  // flag are added by hand for the schema check.
  Document->SetAttribute("title", "Report");
  Document->SetAttribute("confidential", "false");
  WriteFile(CcfFile(Run.Source, "00000012"), "twelve");
  WriteFile(CcfFile(Run.Source, "00000013"), "thirteen");
  WriteFile(Run.Source + "FILES/readme.txt", "read me");

  ASSERT_TRUE(C.CopyAttachments()) << C.GetErrorText();
  ASSERT_TRUE(C.CopyAdditionalFiles()) << C.GetErrorText();

  EXPECT_TRUE(ValidatesAgainstDorviSchema(C.Xml->GetFileText())) << C.Xml->GetFileText();
}

TEST_F(AttachmentsTest, RowsThatNameNoDocumentAreSkippedWithoutReadingTheirOtherColumns) {
  // Four columns only: page 0, a page that is no number, a page of no document.
  TDorviConverter& C = Prepare({"1|1|x|0", "2|1|x|abc", "3|1|x|50", "12|1|x|5|0|Study report|pdf|01"});
  TDorviXmlDocumentNode* Document = AddDocument("IDD00001", 1, 9);
  WriteFile(CcfFile(Run.Source, "00000012"), "%PDF-1.4 study");

  ASSERT_TRUE(C.CopyAttachments()) << C.GetErrorText();
  EXPECT_EQ(Ids(*Document), std::vector<std::string>{"IDA00012"});
}

}  // namespace
