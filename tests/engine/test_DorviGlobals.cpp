// The converter's settings object: where ScanBinder is looked for, attachment types,
// attribute comparison, the placeholder PDF, the ".ocr.pdf" takeover, the PDF/A-1
// marker and the stored placeholder option.

#include <gtest/gtest.h>

#include "support/uTestDossier.h"
#include "uDorviPdf.h"
#include "uDorviXmlBaseNode.h"

namespace {

using namespace dorvi_test;

// The folder and the program name are simply joined, so the folder passed in must end with its
// separator. An empty file is enough to count as found: the look-up asks for presence, not for
// something that runs.
TEST(DorviGlobals, ConverterIsLookedForBesideTheProgram) {
  TTempDir Temp;
  TDorviGlobals Missing(Temp.Path);
  EXPECT_EQ(Missing.ConverterPath, Temp.Path + "ScanBinder");
  EXPECT_FALSE(Missing.ConverterFound);
  WriteFile(Temp.Path + "ScanBinder", "");
  EXPECT_FALSE(Missing.ConverterFound);  // fixed when the object was made
  EXPECT_TRUE(TDorviGlobals(Temp.Path).ConverterFound);
  // Every call hands out the same object, so a value changed on it outlasts the test that changed
  // it unless it is put back.
  EXPECT_EQ(&DorviGlobals(), &DorviGlobals());
}

TEST(DorviGlobals, AttachmentTypeIndex) {
  // The whole text must match, in any letter case: "do" and "docx" fall to 7 although "Doc" gives
  // 1, and "pdf.zip" is taken neither as a PDF nor as a zip.
  const struct { const char* Text; int Index; } Cases[] = {
      {"PDF", 0}, {"pdf", 0}, {"xls", 1}, {"XML", 1}, {"Doc", 1}, {"docx", 7}, {"jpg", 2},
      {"jpeg", 2}, {"JPEG", 2}, {"zip", 6}, {"tif", 7}, {"sas-table", 7}, {"", 7}, {"p", 7},
      {"do", 7}, {"pdf.zip", 7},
  };
  for (const auto& C : Cases) EXPECT_EQ(DorviGlobals().AttachmentTypeIndex(C.Text), C.Index) << C.Text;
  // The index is a position in AttachmentTypes, so reordering that table changes what the numbers
  // above mean.
  EXPECT_STREQ(AttachmentTypes[6].Name, "zip-file");
  EXPECT_STREQ(AttachmentTypes[OtherAttachmentType].Name, "other");
}

TEST(DorviGlobals, SameAttributes) {
  TDorviXmlBaseNode A("document", "id,confidential,checksum,title", nullptr);
  TDorviXmlBaseNode B("document", "id,confidential,checksum,title", nullptr);
  A.SetAttribute("id", "IDD00001");
  B.SetAttribute("id", "IDD00002");
  A.SetAttribute("checksum", "0123abcd");
  B.SetAttribute("checksum", "0123abcd");
  A.SetAttribute("title", "Report");
  B.SetAttribute("title", "report");
  // The nodes agree on "checksum", differ in "id", and differ in "title" only by a capital letter.
  // One differing name in the list is enough for false, wherever it stands; an empty list compares
  // nothing and gives true.
  const struct { const char* Names; bool Same; } Cases[] = {
      {"confidential,checksum", true},  // both lack "confidential"
      {"checksum", true},
      {"", true},
      {"checksum,id", false},
      {"title", false},  // letter case counts
      {"confidential,title,checksum", false},
  };
  for (const auto& C : Cases) EXPECT_EQ(DorviGlobals().SameAttributes(A, B, C.Names), C.Same) << C.Names;
}

TEST(DorviGlobals, PlaceholderIsOneFixedBlankA4Page) {
  TTempDir Temp;
  const std::string First = Temp.Path + "a/documents/001/IDD00001.pdf";
  const std::string Second = Temp.Path + "b/IDD00002.pdf";
  WriteFile(Second, "an older, longer file that the placeholder replaces entirely");
  // The folders a/documents/001 do not exist yet; the call has to make them.
  DorviGlobals().WriteDummyPdf(First);
  DorviGlobals().WriteDummyPdf(Second);
  // Equal bytes under two names show that neither the file name nor the time of writing gets into
  // the placeholder, which is what lets its checksum be known in advance.
  EXPECT_EQ(ReadFile(First), ReadFile(Second));
  EXPECT_EQ(TGlobalConfig::FileChecksum(First), TGlobalConfig::FileChecksum(Second));
  // The checksum the steps record for a placeholder without reading it back.
  EXPECT_EQ(TDorviGlobals::DummyPdfChecksum(), TGlobalConfig::FileChecksum(First));
  EXPECT_EQ(GetPdfPageCount(First), 1);
  EXPECT_NE(ReadFile(First).find("/MediaBox [0 0 595.2 841.92]"), std::string::npos);
  // Needs qpdf on the PATH: without it the shell returns a non-zero status and this check fails
  // too.
  EXPECT_EQ(std::system(("qpdf --check '" + First + "' >/dev/null 2>&1").c_str()), 0);
  // Relies on the first write above having made "a" as a folder.
  EXPECT_THROW(DorviGlobals().WriteDummyPdf(Temp.Path + "a"), std::exception);  // a folder
}

class DorviGlobalsConverter : public ::testing::Test {
protected:
  // Declared first because the members below build their values from its path; it is also
  // destroyed last.
  TTempDir Temp;
  TEnvScope TmpDir{"TMPDIR", Temp.Path};
  // Read while the fixture is constructed, before SetUp puts the fake converter into the shared
  // object.
  std::string Previous = DorviGlobals().ConverterPath;
  std::string Pdf = Temp.Path + "out/IDD00001.pdf";
  std::string Entry = "VOL001^" + Temp.Path + "00000001.TIF";
  void SetUp() override {
    WriteFile(Temp.Path + "00000001.TIF", "image");
    DorviGlobals().ConverterPath = std::string(DORVI_SOURCE_DIR) + "/tests/engine/fakes/fake-scanbinder";
  }
  void TearDown() override { DorviGlobals().ConverterPath = Previous; }
};

// An empty result means success. The recognised variant ends up under the plain name and its own
// name disappears, so callers only ever deal with one file.
TEST_F(DorviGlobalsConverter, OcrVariantReplacesThePlainPdf) {
  TEnvScope Mode("FAKE_SCANBINDER_MODE", "ocr");
  EXPECT_EQ(DorviGlobals().CreatePdfFromTiffs(Pdf, {Entry}), "");
  EXPECT_EQ(ReadFile(Pdf), "ocr");
  EXPECT_FALSE(fs::exists(Pdf + ".ocr.pdf"));
}

TEST_F(DorviGlobalsConverter, NoTakeoverAfterAFailure) {
  // Exit codes are one byte, so a converter result of -3 arrives as 256 - 3 = 253 and selects this
  // text.
  TEnvScope Mode("FAKE_SCANBINDER_MODE", "exit:253");
  // Planted before the call: a takeover that ignored the exit code would move this file to the
  // plain name.
  WriteFile(Pdf + ".ocr.pdf", "ocr");
  EXPECT_EQ(DorviGlobals().CreatePdfFromTiffs(Pdf, {Entry}), "Tiff image could not be read. (Ririzaze-Lib)");
  EXPECT_FALSE(fs::exists(Pdf));
  EXPECT_EQ(ReadFile(Pdf + ".ocr.pdf"), "ocr");
}

TEST(DorviGlobals, PdfA1Marker) {
  TTempDir Temp;
  WriteFile(Temp.Path + "a1.pdf", "%PDF-1.4\n<x:xmpmeta><pdfaid:part>1</pdfaid:part></x:xmpmeta>");
  // Differs from a1.pdf only in the part number, so finding the tag is not enough; its value
  // decides.
  WriteFile(Temp.Path + "a2.pdf", "%PDF-1.4\n<x:xmpmeta><pdfaid:part>2</pdfaid:part></x:xmpmeta>");
  WriteFile(Temp.Path + "upper.pdf", "<PDFAID:PART>1</PDFAID:PART>");
  EXPECT_TRUE(DorviGlobals().IsPdfA1(Temp.Path + "a1.pdf"));
  EXPECT_FALSE(DorviGlobals().IsPdfA1(Temp.Path + "a2.pdf"));
  EXPECT_FALSE(DorviGlobals().IsPdfA1(Temp.Path + "upper.pdf"));
  // An unreadable file raises an error instead of passing for "not PDF/A-1".
  EXPECT_THROW(DorviGlobals().IsPdfA1(Temp.Path + "missing.pdf"), EFOpenError);
}

TEST(DorviGlobals, CreateDummyPdfOptionIsStoredAsNumber) {
  TTempDir Temp;
  // Must be set before the options file name is asked for, since that name is derived from it.
  TEnvScope ConfigHome{"XDG_CONFIG_HOME", Temp.Path};
  TProgramIdentityScope Identity{ConverterIdentity};
  TDorviGlobals& G = DorviGlobals();
  const std::string Ini = G.OptionsFileName();
  // An ASSERT, not an EXPECT: the test has to stop here rather than write into the real settings
  // of whoever runs it.
  ASSERT_EQ(Ini.rfind(Temp.Path, 0), 0u);
  EXPECT_FALSE(G.GetCreateDummyPdf());
  G.SetCreateDummyPdf(true);
  // True is stored as -1, yet on reading any of the tried non-zero numbers counts as true, as "2"
  // below shows.
  EXPECT_EQ(TGlobalConfig::ReadIniString("options", Ini, "CreateDummyPdf", ""), "-1");
  EXPECT_TRUE(G.GetCreateDummyPdf());
  G.SetCreateDummyPdf(false);
  EXPECT_EQ(TGlobalConfig::ReadIniString("options", Ini, "CreateDummyPdf", ""), "0");
  EXPECT_FALSE(G.GetCreateDummyPdf());
  const struct { const char* Stored; bool Value; } Cases[] = {{"TRUE", true}, {"False", false}, {"2", true}};
  for (const auto& C : Cases) {
    TGlobalConfig::WriteIniString("options", Ini, "CreateDummyPdf", C.Stored);
    EXPECT_EQ(G.GetCreateDummyPdf(), C.Value) << C.Stored;
  }
  // Text that is neither a number nor a truth word raises an error; it does not fall back to
  // false.
  TGlobalConfig::WriteIniString("options", Ini, "CreateDummyPdf", "yes");
  EXPECT_THROW(G.GetCreateDummyPdf(), EConvertError);
}

TEST(DorviGlobals, TextRecognitionIsStoredAsLanguages) {
  TTempDir Temp;
  TEnvScope ConfigHome{"XDG_CONFIG_HOME", Temp.Path};
  TProgramIdentityScope Identity{ConverterIdentity};
  TDorviGlobals& G = DorviGlobals();
  EXPECT_EQ(G.GetTextRecognition(), "");
  // The outer blanks are dropped before storing, so the file and the getter both give "eng+deu".
  G.SetTextRecognition(" eng+deu ");
  EXPECT_EQ(TGlobalConfig::ReadIniString("options", G.OptionsFileName(), "TextRecognition", ""), "eng+deu");
  EXPECT_EQ(G.GetTextRecognition(), "eng+deu");
  G.SetTextRecognition("");
  EXPECT_EQ(G.GetTextRecognition(), "");
}

TEST(DorviGlobals, TextRecognitionListsAndTheirPackages) {
  // Names are joined by single plus signs with no empty part, which rules out "eng+", "eng++deu"
  // and "+". The empty text is a valid list.
  const struct { const char* Text; bool List; } Lists[] = {
      {"", true},          {"eng", true},       {"eng+deu", true}, {"chi_sim+eng", true},
      {"eng+", false},     {"+eng", false},     {"eng++deu", false}, {"eng deu", false},
      {"../eng", false},   {"eng,deu", false},  {"+", false},
  };
  for (const auto& L : Lists) EXPECT_EQ(IsTextRecognitionList(L.Text), L.List) << L.Text;
  EXPECT_EQ(TextRecognitionPackage("deu"), "tesseract-ocr-deu");
  // The underscore becomes a hyphen because Debian package names cannot contain one.
  EXPECT_EQ(TextRecognitionPackage("chi_sim"), "tesseract-ocr-chi-sim");
}

}  // namespace
