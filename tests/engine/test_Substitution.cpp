// Step 12: a document's PDF replaced by its rendition attachment of equal page count,
// after the questions of the step, answered through the scripted front end.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/uTestDossier.h"
#include "uDocumentsDossier.h"
#include "uDorviXml.h"
#include "uMD5.h"

using namespace dorvi_test;

namespace {

// A valid PDF of blank pages; Tag makes files of equal page count differ, and PdfA1
// adds the PDF/A-1 marker in a metadata stream.
std::string MakePdf(int Pages, bool PdfA1, const std::string& Tag) {
  // Objects are numbered by their place in this list, from 1: catalog 1, page tree 2, metadata 3,
  // pages from 4. The references written as text rely on that order, so inserting an object before
  // the pages means renumbering them.
  std::vector<std::string> Objects;
  std::string Kids;
  // For two pages this gives "4 0 R 5 0 R ", the numbers the page objects get further down.
  for (int k = 0; k < Pages; ++k) Kids += std::to_string(4 + k) + " 0 R ";
  const std::string Xmp = PdfA1 ? "<pdfaid:part>1</pdfaid:part>" : "<none/>";
  Objects.push_back("<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R >>");
  Objects.push_back("<< /Type /Pages /Kids [" + Kids + "] /Count " + std::to_string(Pages) +
                    " >>");
  // The metadata stream has no filter, so the marker stands in the file as readable text. Length
  // counts the XML alone, without the line breaks around it.
  Objects.push_back("<< /Type /Metadata /Subtype /XML /Length " + std::to_string(Xmp.size()) +
                    " >>\nstream\n" + Xmp + "\nendstream");
  for (int k = 0; k < Pages; ++k)
    Objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>");
  // The tag sits in a PDF comment, which readers ignore: it changes the bytes and the checksum but
  // not the page count.
  std::string Pdf = "%PDF-1.4\n%" + Tag + "\n";
  std::vector<std::size_t> Offsets;
  for (std::size_t k = 0; k < Objects.size(); ++k) {
    // The offset is taken before the object is appended, since the cross-reference table has to
    // point at the first byte of its "n 0 obj" line.
    Offsets.push_back(Pdf.size());
    Pdf += std::to_string(k + 1) + " 0 obj\n" + Objects[k] + "\nendobj\n";
  }
  const std::size_t Xref = Pdf.size();
  // The table has one entry more than there are objects, for the free entry 0. Two pages make five
  // objects, so both the entry count here and Size in the trailer are 6.
  Pdf += "xref\n0 " + std::to_string(Objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t Offset : Offsets) {
    char Line[24];
    // A cross-reference entry must be exactly 20 bytes: ten digits, a space, five digits, a space,
    // the letter n, a space and the line feed. The buffer of 24 has room for these and the closing
    // null.
    std::snprintf(Line, sizeof Line, "%010zu 00000 n \n", Offset);
    Pdf += Line;
  }
  Pdf += "trailer\n<< /Size " + std::to_string(Objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(Xref) + "\n%%EOF\n";
  return Pdf;
}

// Begins with the quotation mark that closes the folder name, so a test puts its text up to that
// folder in front. The same tail serves for attachments and documents.
const std::string UnreadableTail =
    "\"\r\ncould not be opend to read the page count.\r\nWARNING: Without a page count "
    "attachment and corresponding document cannot be compared!\r\n\r\nDo you want to ignore "
    "this error?";
const std::string PdfAWarning =
    "WARNING!\r\nThe attachment appears to be NOT PDF/A compliant! Using this attachment is "
    "not advisable!\r\n\r\nDo you nevertheless want to use a non-PDF/A-compliant file?";
const std::string CancelQuestion = "Do you really want to cancel?";

// Builds the expected question from titles, not file names. The wording and line breaks are
// compared exactly, so a changed text in the converter has to be changed here too.
std::string ReplaceQuestion(const std::string& Document, const std::string& Attachment,
                            int Pages) {
  return "The document \"" + Document + "\" appears to be similar to\r\nthe attachment \"" +
         Attachment + "\".\r\nThe page count is " + std::to_string(Pages) +
         ".\r\n\r\nDo you want to replace the document by the original attachment?";
}

// Gives each test a converter with an empty version folder to fill: AddPair puts documents and
// files in place, the test queues its answers, runs step 12 and compares the questions asked with
// the files left behind.
class SubstitutionTest : public ::testing::Test {
protected:
  TConverterRun Run;
  // Points at the converter made by Run and changes with every call of SetUp, so node pointers
  // from an earlier AddPair belong to the earlier converter.
  TDorviConverter* C = nullptr;
  std::string Version;  // the version folder

  void SetUp() override {
    // The abort flag is global and outlives a converter. It is cleared before and after each test,
    // or a confirmed cancel would carry over into the next one.
    DorviGlobals().SetAborted(false);
    Run.WriteSource(SmallDossierTables());
    C = &Run.NewConverter();
    C->ClearErrors();
    C->SetDestinationPath(Run.Destination + "ABCDEFGH");
    // Has to agree with the "../07.00/" at the start of the links that AddPair writes.
    C->Xml->VersionNode()->SetAttribute("version", "07.00");
    Version = Run.VersionFolder();
  }
  void TearDown() override { DorviGlobals().SetAborted(false); }

  // The nodes are borrowed from the converter's document tree; the two paths name the files that
  // belong to them.
  struct TPair {
    TDorviXmlBaseNode* Document;
    TDorviXmlBaseNode* Attachment;
    std::string DocumentFile, AttachmentFile;
  };

  // Document n (titled "Document n") with its PDF, and its rendition attachment
  // "Annex n" with the attachment file and its checksum.
  TPair AddPair(int N, const std::string& DocumentPdf, const std::string& AttachmentPdf) {
    // N has to be a single digit, as the four zeros are fixed: 3 gives IDD00003, while 10 would
    // give an id one character too long.
    const std::string Id = "IDD0000" + std::to_string(N);
    const std::string DocumentHref = "../07.00/standard/documents/000/" + Id + ".pdf";
    const std::string AttachmentHref =
        "../07.00/standard/attachments/000/" + Id + "/Annex_(" + std::to_string(N) + ").pdf";
    TDorviXmlBaseNode* Document = C->Xml->AddDocument();
    Document->SetAttribute("id", Id);
    Document->SetAttribute("title", "Document " + std::to_string(N));
    Document->SetAttribute("xlink:href", DocumentHref);
    // Both checksums are taken from the bytes written below, so a pair starts out consistent and a
    // test that wants a mismatch has to change the attribute itself.
    Document->SetAttribute("checksum", MD5Hex(DocumentPdf));
    TDorviXmlBaseNode* Attachment = C->Xml->AddAttachment(Document);
    Attachment->SetAttribute("attachmentType", "rendition");
    Attachment->SetAttribute("title", "Annex " + std::to_string(N));
    Attachment->SetAttribute("xlink:href", AttachmentHref);
    Attachment->SetAttribute("checksum", MD5Hex(AttachmentPdf));
    // The first 9 characters are "../07.00/". Without them
    // "../07.00/standard/documents/000/IDD00001.pdf" becomes a path directly below the version
    // folder.
    TPair Pair{Document, Attachment, Version + DocumentHref.substr(9),
               Version + AttachmentHref.substr(9)};
    WriteFile(Pair.DocumentFile, DocumentPdf);
    WriteFile(Pair.AttachmentFile, AttachmentPdf);
    return Pair;
  }

  // Joins the kind of dialog and its text, so one comparison covers what was asked, in which
  // order, and that nothing else was asked.
  std::vector<std::string> Questions() const {
    std::vector<std::string> Result;
    for (const auto& Shown : Run.Ui.Shown) Result.push_back(Shown.What + ": " + Shown.Text);
    return Result;
  }
  static std::string Confirm(const std::string& Text) { return "confirm: " + Text; }
};

TEST_F(SubstitutionTest, YesCopiesTheAttachmentOverTheDocumentAndTakesItsChecksum) {
  const std::string Attachment = MakePdf(12, true, "annex");
  const TPair Pair = AddPair(1, MakePdf(12, false, "scan"), Attachment);
  // One answer is enough: the page counts match and the attachment carries the PDF/A-1 marker, so
  // the warning about compliance does not come up.
  Run.Ui.Answers = {TMsgButton::Yes};

  EXPECT_TRUE(C->ReplaceDocumentsByAttachments()) << C->GetErrorText();

  EXPECT_EQ(Questions(),
            (std::vector<std::string>{Confirm(ReplaceQuestion("Document 1", "Annex 1", 12))}));
  EXPECT_EQ(Run.Ui.Shown[0].Caption, "DORVI Conversion Program");
  // Asked with what it asks beside its text.
  ASSERT_EQ(Run.Ui.Questions.size(), 1u);
  EXPECT_EQ(Run.Ui.Questions[0].Kind, TQuestionKind::ReplaceDocument);
  EXPECT_EQ(Run.Ui.Questions[0].Document, "Document 1");
  EXPECT_EQ(Run.Ui.Questions[0].Attachment, "Annex 1");
  EXPECT_EQ(Run.Ui.Questions[0].PageCount, 12);
  EXPECT_EQ(ReadFile(Pair.DocumentFile), Attachment);
  // The document takes over the attachment's checksum together with its bytes; otherwise the entry
  // would describe the scan that was overwritten.
  EXPECT_EQ(Pair.Document->GetAttribute("checksum"), MD5Hex(Attachment));
  // The file is copied, not moved, so the attachment remains available under its own link.
  EXPECT_EQ(ReadFile(Pair.AttachmentFile), Attachment);
  EXPECT_EQ(Run.Ui.StepTrace(), (std::vector<std::string>{"212:3", "212:1"}));
}

TEST_F(SubstitutionTest, PairsThatCannotBeComparedAreNotOffered) {
  // Different page counts; an unreadable attachment without the PDF/A-1 marker; an
  // attachment that is not a rendition.
  const std::string Scan12 = MakePdf(12, false, "scan");
  // Each pair fails on one condition: 12 pages against 13, a count that cannot be read, and a type
  // other than rendition. The third pair has equal counts and the marker, so its type alone keeps
  // it out.
  AddPair(1, Scan12, MakePdf(13, true, "annex"));
  AddPair(2, Scan12, "not a pdf");
  const TPair Other = AddPair(3, Scan12, MakePdf(12, true, "annex"));
  Other.Attachment->SetAttribute("attachmentType", "appendix");

  // No answers are queued, since none of the pairs may lead to a question, and leaving them out is
  // not an error.
  EXPECT_TRUE(C->ReplaceDocumentsByAttachments()) << C->GetErrorText();

  EXPECT_TRUE(Run.Ui.Shown.empty());
  EXPECT_EQ(ReadFile(Other.DocumentFile), Scan12);
}

TEST_F(SubstitutionTest, UnreadablePageCountsAskAndCancelRecordsTheError) {
  // The attachment claims PDF/A-1 but is no PDF; the second document's file is missing.
  const TPair First = AddPair(1, MakePdf(2, false, "scan"), "%PDF <pdfaid:part>1</pdfaid:part>");
  const TPair Second = AddPair(2, MakePdf(2, false, "scan"), MakePdf(2, true, "annex"));
  fs::remove(Second.DocumentFile);
  const TPair Third = AddPair(3, MakePdf(2, false, "scan"), MakePdf(2, true, "annex"));
  // The third pair fails just like the second. It shows that Yes to all, given for the second
  // document, also covers later ones: no question about it appears.
  fs::remove(Third.DocumentFile);
  // Cancel on the attachment question, No to "cancel?", Yes to all for documents.
  Run.Ui.Answers = {TMsgButton::Cancel, TMsgButton::No, TMsgButton::YesToAll};

  // The declined cancel leaves an error behind, which makes the step fail, yet the remaining pairs
  // are still worked through.
  EXPECT_FALSE(C->ReplaceDocumentsByAttachments());

  // Gives the file name first and then the folder with its closing slash, the two pieces the
  // question shows separately.
  const auto Split = [](const std::string& Path) {
    const auto Slash = Path.rfind('/');
    return std::pair{Path.substr(Slash + 1), Path.substr(0, Slash + 1)};
  };
  // The version folder and the link are joined without resolving "..", because the question and
  // the error show the path in that form.
  const auto [AttachmentName, AttachmentDir] = Split(Version + "../07.00/standard/attachments/000/IDD00001/Annex_(1).pdf");
  const auto [DocumentName, DocumentDir] = Split(Version + "../07.00/standard/documents/000/IDD00002.pdf");
  EXPECT_EQ(Questions(),
            (std::vector<std::string>{
                Confirm("The attachment \"" + AttachmentName + "\"\r\nlocated at \"" +
                        AttachmentDir + UnreadableTail),
                Confirm(CancelQuestion),
                Confirm("The document \"" + DocumentName + "\"\r\nlocated at \"" + DocumentDir +
                        UnreadableTail),
            }));
  // Only the attachment is listed. Ignoring the unreadable documents with Yes to all records
  // nothing.
  EXPECT_EQ(C->Errors, (std::vector<std::string>{"Page count of attachment \"" + AttachmentDir +
                                                 AttachmentName + "\" could not be read."}));
  EXPECT_FALSE(C->Aborted());
  EXPECT_EQ(Run.Ui.StepTrace(), (std::vector<std::string>{"212:3", "212:0"}));
}

TEST_F(SubstitutionTest, NoToThePdfAWarningSkipsLaterNonPdfAAttachmentsSilently) {
  const std::string Scan = MakePdf(3, false, "scan");
  const TPair First = AddPair(1, Scan, MakePdf(3, false, "annex"));
  const TPair Second = AddPair(2, Scan, MakePdf(3, false, "annex"));
  const std::string Conforming = MakePdf(3, true, "annex");
  const TPair Third = AddPair(3, Scan, Conforming);
  // In turn: replace document 1, refuse the non-compliant file, replace document 2, replace
  // document 3. The refusal is remembered, so the second Yes leads neither to a warning nor to a
  // copy, while the compliant third attachment is still accepted.
  Run.Ui.Answers = {TMsgButton::Yes, TMsgButton::No, TMsgButton::Yes, TMsgButton::Yes};

  // Attachments passed over because of the warning do not count as a failure.
  EXPECT_TRUE(C->ReplaceDocumentsByAttachments()) << C->GetErrorText();

  EXPECT_EQ(Questions(), (std::vector<std::string>{
                             Confirm(ReplaceQuestion("Document 1", "Annex 1", 3)),
                             Confirm(PdfAWarning),
                             Confirm(ReplaceQuestion("Document 2", "Annex 2", 3)),
                             Confirm(ReplaceQuestion("Document 3", "Annex 3", 3)),
                         }));
  EXPECT_EQ(ReadFile(First.DocumentFile), Scan);
  EXPECT_EQ(ReadFile(Second.DocumentFile), Scan);
  EXPECT_EQ(ReadFile(Third.DocumentFile), Conforming);
}

TEST_F(SubstitutionTest, YesToAllAcceptsEveryLaterAttachmentWithoutAsking) {
  const std::string Scan = MakePdf(3, false, "scan");
  const std::string Annex1 = MakePdf(3, false, "annex 1");
  const std::string Annex2 = MakePdf(3, false, "annex 2");
  const TPair First = AddPair(1, Scan, Annex1);
  const TPair Second = AddPair(2, Scan, Annex2);
  // The first answer covers the replace question, the second the compliance warning. Each is
  // remembered separately, so both are needed to get the second pair through without a dialog.
  Run.Ui.Answers = {TMsgButton::YesToAll, TMsgButton::YesToAll};

  EXPECT_TRUE(C->ReplaceDocumentsByAttachments()) << C->GetErrorText();

  EXPECT_EQ(Questions(), (std::vector<std::string>{
                             Confirm(ReplaceQuestion("Document 1", "Annex 1", 3)),
                             Confirm(PdfAWarning),
                         }));
  // The annexes have different tags, so this also shows that each document received its own
  // attachment and not the first one twice.
  EXPECT_EQ(ReadFile(First.DocumentFile), Annex1);
  EXPECT_EQ(ReadFile(Second.DocumentFile), Annex2);
}

TEST_F(SubstitutionTest, NoToAllEndsTheStepAndCancelAbortsIt) {
  // One way of ending the step early, with the answers given, the expected result and abort state,
  // and the questions that may appear.
  struct TCase {
    const char* Name;
    std::vector<TMsgButton> Answers;
    bool Result;
    bool Aborted;
    std::vector<std::string> Questions;
  };
  // No to all is a regular end and succeeds; a confirmed cancel fails and sets the abort flag. All
  // attachments here carry the PDF/A-1 marker, so the questions are not mixed with the compliance
  // warning.
  const std::vector<TCase> Cases = {
      {"no to all", {TMsgButton::NoToAll}, true, false,
       {Confirm(ReplaceQuestion("Document 1", "Annex 1", 3))}},
      {"cancel confirmed", {TMsgButton::Cancel, TMsgButton::Yes}, false, true,
       {Confirm(ReplaceQuestion("Document 1", "Annex 1", 3)), Confirm(CancelQuestion)}},
      // A cancel that is not confirmed goes on with the next pair.
      {"cancel declined", {TMsgButton::Cancel, TMsgButton::No, TMsgButton::No}, true, false,
       {Confirm(ReplaceQuestion("Document 1", "Annex 1", 3)), Confirm(CancelQuestion),
        Confirm(ReplaceQuestion("Document 2", "Annex 2", 3))}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Each case needs a new converter and a cleared abort flag, as the case before may have set it
    // and has already added documents 1 and 2.
    SetUp();
    // Run is shared by the cases, so the dialogs of the case before would otherwise be compared
    // again.
    Run.Ui.Shown.clear();
    const std::string Scan = MakePdf(3, false, "scan");
    const TPair First = AddPair(1, Scan, MakePdf(3, true, "annex"));
    const TPair Second = AddPair(2, Scan, MakePdf(3, true, "annex"));
    Run.Ui.Answers = {Case.Answers.begin(), Case.Answers.end()};

    EXPECT_EQ(C->ReplaceDocumentsByAttachments(), Case.Result);

    EXPECT_EQ(Questions(), Case.Questions);
    EXPECT_EQ(C->Aborted(), Case.Aborted);
    // Whichever way the step ends, neither document may have been touched.
    EXPECT_EQ(ReadFile(First.DocumentFile), Scan);
    EXPECT_EQ(ReadFile(Second.DocumentFile), Scan);
  }
}

TEST_F(SubstitutionTest, AChecksumThatDiffersAfterTheCopyIsAnError) {
  const TPair Pair = AddPair(1, MakePdf(4, false, "scan"), MakePdf(4, true, "annex"));
  // A well-formed checksum that does not match the attachment's bytes, so the comparison after the
  // copy has to fail.
  Pair.Attachment->SetAttribute("checksum", "0123456789abcdef0123456789abcdef");
  Run.Ui.Answers = {TMsgButton::Yes};

  EXPECT_FALSE(C->ReplaceDocumentsByAttachments());

  EXPECT_EQ(C->Errors,
            (std::vector<std::string>{"Checksums differ from attachment to copied document"}));
  // The copy stays in place and the document gets the checksum of the bytes it now holds, not the
  // wrong value stated for the attachment.
  EXPECT_EQ(Pair.Document->GetAttribute("checksum"), MD5Hex(ReadFile(Pair.AttachmentFile)));
}

TEST_F(SubstitutionTest, PlaceholderModeAsksNothing) {
  C->CreateDummyPdf = true;
  // Equal page counts and the marker: outside placeholder mode this pair would lead to a question.
  const std::string Scan = MakePdf(3, false, "scan");
  const TPair Pair = AddPair(1, Scan, MakePdf(3, true, "annex"));

  EXPECT_TRUE(C->ReplaceDocumentsByAttachments());

  EXPECT_TRUE(Run.Ui.Shown.empty());
  EXPECT_EQ(ReadFile(Pair.DocumentFile), Scan);
  // State 2 ends the step here, in contrast to 1 after success and 0 after a failure.
  EXPECT_EQ(Run.Ui.StepTrace(), (std::vector<std::string>{"212:3", "212:2"}));
}

// A document bound in step 06 is compared by the page count the converter program told:
// its file is not read again, so a file that can no longer be read still compares.
TEST(Substitution, ADocumentBoundByTheRunIsComparedByItsToldPageCount) {
  TDocumentsRun Run;
  auto Tables = SmallDossierTables();
  // A single document of pages 1 to 4, so the page count to compare is 4.
  Tables["dc_toc"] = {"1|0|0|0|0||Dossier", "2|0|1|0|1|1|One"};
  Tables["dc_pag"].clear();
  AddPageRows(Tables["dc_pag"], 1, 4, "1");
  Run.WriteSource(Tables);
  // The document is really bound in this test, without placeholders, so the images of its pages
  // have to exist.
  WritePageImages(Run.Source, 1, 4);
  TDorviConverter& C = Run.Load();
  ASSERT_TRUE(C.CreateDocuments()) << C.GetErrorText();
  TDorviXmlBaseNode* Document = Run.Documents().at(0);
  // Overwritten after the binding: if the step read the count from this file, it would ask about
  // an unreadable document instead of offering the replacement.
  WriteFile(Run.DocumentFile(Document), "no longer a PDF");
  const std::string Annex = MakePdf(4, true, "annex");
  const std::string Href = "../07.00/standard/attachments/000/IDD00001/Annex_(1).pdf";
  WriteFile(Run.VersionFolder() + Href.substr(9), Annex);
  TDorviXmlBaseNode* Attachment = C.Xml->AddAttachment(Document);
  Attachment->SetAttribute("attachmentType", "rendition");
  Attachment->SetAttribute("title", "Annex 1");
  Attachment->SetAttribute("xlink:href", Href);
  Attachment->SetAttribute("checksum", MD5Hex(Annex));
  // Forgets any dialogs from loading and binding, so the count below is that of step 12 alone.
  Run.Ui.Shown.clear();
  Run.Ui.Answers = {TMsgButton::Yes};

  EXPECT_TRUE(C.ReplaceDocumentsByAttachments()) << C.GetErrorText();

  ASSERT_EQ(Run.Ui.Shown.size(), 1u);
  // The test gives the document no title, and the question shows "not defined" in its place. The 4
  // can only come from the binding, as the file no longer holds a PDF.
  EXPECT_EQ(Run.Ui.Shown[0].Text, ReplaceQuestion("not defined", "Annex 1", 4));
  EXPECT_EQ(ReadFile(Run.DocumentFile(Document)), Annex);
}

}  // namespace
