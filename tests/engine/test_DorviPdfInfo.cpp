// qpdf without its deprecated pointer holder.
#define POINTERHOLDER_TRANSITION 4
// The document information written into a PDF: the title and subject that a reader
// shows, the entries it had kept, its pages, and the same bytes for the same input.

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/uTestDossier.h"
#include "uDorviPdfInfo.h"
#include "uMD5.h"
#include "uProcess.h"

namespace {

std::string Read(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  std::ostringstream Bytes;
  Bytes << In.rdbuf();
  return Bytes.str();
}

// A PDF of one empty page, with an Author in its information when asked, and with its
// objects in object streams (a cross-reference stream) when asked.
void MakePdf(const std::string& FileName, bool WithAuthor, bool ObjectStreams) {
  QPDF Pdf;
  Pdf.emptyPDF();
  QPDFObjectHandle Page = Pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Page /MediaBox [0 0 100 100] /Resources << >> >>"));
  QPDFPageDocumentHelper(Pdf).addPage(Page, false);
  if (WithAuthor)
    Pdf.getTrailer().replaceKey("/Info", Pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Author (A. Author) >>")));
  QPDFWriter Writer(Pdf, FileName.c_str());
  Writer.setDeterministicID(true);
  Writer.setObjectStreamMode(ObjectStreams ? qpdf_o_generate : qpdf_o_disable);
  Writer.write();
}

TEST(DorviPdfInfo, TitleAndSubjectAreWrittenAndTheRestKept) {
  dorvi_test::TTempDir Dir;
  struct TCase {
    const char* Name;
    bool WithAuthor, ObjectStreams;
  } Cases[] = {
      {"plain table", false, false},
      {"plain table with information", true, false},
      {"cross-reference stream", true, true},
  };
  const std::string Title = "Toxicit\xc3\xa9 (1) \\ ) (", Subject = "Dossier \xe2\x80\x9c" "ABC\xe2\x80\x9d";
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string File = Dir.Path + C.Name + ".pdf";
    MakePdf(File, C.WithAuthor, C.ObjectStreams);
    const std::string Digest = SetPdfDocumentInformation(File, Title, Subject);
    EXPECT_EQ(Digest, MD5Hex(Read(File)));

    QPDF Pdf;
    Pdf.processFile(File.c_str());
    EXPECT_FALSE(Pdf.anyWarnings());
    QPDFObjectHandle Info = Pdf.getTrailer().getKey("/Info");
    ASSERT_TRUE(Info.isDictionary());
    EXPECT_EQ(Info.getKey("/Title").getUTF8Value(), Title);
    EXPECT_EQ(Info.getKey("/Subject").getUTF8Value(), Subject);
    EXPECT_EQ(Info.hasKey("/Author"), C.WithAuthor);
    EXPECT_EQ(QPDFPageDocumentHelper(Pdf).getAllPages().size(), 1u);

    // The same input gives the same bytes; a second title replaces the first.
    MakePdf(File, C.WithAuthor, C.ObjectStreams);
    EXPECT_EQ(SetPdfDocumentInformation(File, Title, Subject), Digest);
    SetPdfDocumentInformation(File, "Other", Subject);
    QPDF Again;
    Again.processFile(File.c_str());
    EXPECT_EQ(Again.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Other");
  }
}

TEST(DorviPdfInfo, AnEncryptedPdfIsLeftAsItIs) {
  if (!std::filesystem::exists("/usr/bin/qpdf")) GTEST_SKIP() << "qpdf is not installed";
  dorvi_test::TTempDir Dir;
  const std::string Plain = Dir.Path + "plain.pdf", File = Dir.Path + "encrypted.pdf";
  MakePdf(Plain, false, false);
  ASSERT_EQ(RunProcess({"/usr/bin/qpdf", "--encrypt", "", "owner", "256", "--", Plain, File}).ExitCode, 0);
  const std::string Before = Read(File);
  EXPECT_EQ(SetPdfDocumentInformation(File, "T", "S"), MD5Hex(Before));
  EXPECT_EQ(Read(File), Before);
}

TEST(DorviPdfInfo, AFileThatIsNoPdfRaisesAnErrorNamingIt) {
  dorvi_test::TTempDir Dir;
  const std::string File = Dir.Path + "not.pdf";
  std::ofstream(File) << "plain text";
  try {
    SetPdfDocumentInformation(File, "T", "S");
    FAIL() << "no error raised";
  } catch (const std::exception& E) {
    EXPECT_NE(std::string(E.what()).find(File), std::string::npos) << E.what();
  }
  EXPECT_EQ(Read(File), "plain text");
}

}  // namespace
