// The save (dorvi.xml and the data directory) and the link registration.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "support/uTestDossier.h"
#include "uDorviV2LabelFile.h"
#include "uDorviXml.h"
#include "uMD5.h"
#include "uProcess.h"

using namespace dorvi_test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(ConverterSave, DorviXmlOfASmallDossierByteForByte) {
  TConverterRun Run;
  Run.WriteSource(SmallDossierTables());
  ASSERT_TRUE(Run.Execute()) << Run.Converter->GetErrorText();
  const std::string Written = ReadFile(Run.VersionFolder() + "dorvi.xml");
  EXPECT_EQ(Written, ReadFile(DORVI_TEST_SOURCE_DIR "/expected/small-dossier.xml"));
  // Only the finished file is left in the version folder.
  for (const auto& Entry : fs::directory_iterator(Run.VersionFolder()))
    EXPECT_THAT(Entry.path().filename().string(), testing::AnyOf("dorvi.xml", "dorvi.xml.js", "dorvi.xml.parts", "index.html", "utils"));
}

TEST(ConverterSave, LineBreaksInValuesAreWrittenAsCrLf) {
  TConverterRun Run;
  auto Tables = SmallDossierTables();
  Tables["dh_has"] = {"UH1|Title|Sub||||"};
  Run.WriteSource(Tables);
  // The converter is made without running it, so that an element can be changed first. Execute
  // then has to run on this same object, since the value exists only in its tree.
  auto& Converter = Run.NewConverter();
  // A line feed inside a value can only come from a table field that holds one; the
  // tables split at every line break, so it is set on the element directly.
  Converter.Xml->HeaderNode()->SetAttribute("changedVersion", "a\nb\rc");
  ASSERT_TRUE(Converter.Execute()) << Converter.GetErrorText();
  const std::string Written = ReadFile(Run.VersionFolder() + "dorvi.xml");
  // A lone line feed and a lone carriage return each become one CR LF pair: the five characters of
  // the value are written as seven.
  EXPECT_THAT(Written, HasSubstr("changedVersion=\"a\r\nb\r\nc\""));
  EXPECT_TRUE(Written.ends_with("</dorvi-xml>\r\n"));
  // Both directions are checked over the whole file, so neither a bare CR nor a bare LF gets
  // through. A CR as the very last character fails as well, because indexing a std::string at its
  // size gives the null character.
  for (std::size_t i = 0; i < Written.size(); ++i) {
    if (Written[i] == '\r') {
      EXPECT_EQ(Written[i + 1], '\n') << i;
    }
    if (Written[i] == '\n') {
      EXPECT_EQ(Written[i - 1], '\r') << i;
    }
  }
}

TEST(ConverterSave, DorviXmlValidatesAgainstTheSchema) {
  const std::string Schema = DORVI_SOURCE_DIR "/data/utils/dorvi-3-0.xsd";
  // Checked first, so that a missing schema is told as such and not as an invalid document.
  ASSERT_TRUE(fs::exists(Schema));
  TConverterRun Run;
  Run.WriteSource(SmallDossierTables());
  ASSERT_TRUE(Run.Execute()) << Run.Converter->GetErrorText();
  const TProcessResult Result =
      RunProcess({"xmllint", "--noout", "--schema", Schema, Run.VersionFolder() + "dorvi.xml"});
  // The exit code says something about the document only if xmllint started and was not ended by a
  // signal, hence the order of these three checks.
  ASSERT_TRUE(Result.Started);
  EXPECT_FALSE(Result.Signaled);
  EXPECT_EQ(Result.ExitCode, 0);
}

TEST(ConverterSave, DataDirectoryIsCopiedIntoTheVersionFolder) {
  TConverterRun Run;
  Run.WriteSource(SmallDossierTables());
  WriteFile(Run.Data + "a.txt", "a");
  // Two levels that do not exist in the version folder beforehand: the copy has to descend and
  // create the directories on its way.
  WriteFile(Run.Data + "sub/deeper/b.txt", "b");
  ASSERT_TRUE(Run.Execute()) << Run.Converter->GetErrorText();
  EXPECT_EQ(ReadFile(Run.VersionFolder() + "a.txt"), "a");
  EXPECT_EQ(ReadFile(Run.VersionFolder() + "sub/deeper/b.txt"), "b");
  // This file is not written by the test but belongs to the data the helpers set up; the added
  // files are copied beside it.
  EXPECT_EQ(ReadFile(Run.VersionFolder() + "utils/dorvi-3-0.xsl"), "<xsl/>\n");
}

TEST(ConverterSave, DataFileThatCannotBeCopiedFailsTheRunWithoutRegistration) {
  TConverterRun Run;
  Run.WriteSource(SmallDossierTables());
  WriteFile(Run.Data + "z.txt", "z");
  // A link whose target is gone is listed as a file but cannot be read.
  fs::create_symlink(Run.Temp.Path + "gone.txt", Run.Data + "broken.txt");

  EXPECT_FALSE(Run.Execute());
  EXPECT_EQ(Run.Converter->GetErrorText(), "Could not copy " + Run.Data + "broken.txt: Cannot read file \"" +
                                               Run.Data + "broken.txt\": No such file or directory");
  EXPECT_EQ(ReadFile(Run.VersionFolder() + "z.txt"), "z");
  EXPECT_EQ(ReadFile(Run.VersionFolder() + "index.html"), "<html></html>\n");
  const auto Trace = Run.Ui.StepTrace();
  EXPECT_THAT(std::vector<std::string>(Trace.end() - 4, Trace.end()),
              ElementsAre("213:3", "213:1", "214:3", "214:0"));
  EXPECT_FALSE(fs::exists(Run.GlobalOptionPath() + "ABCDEFGH_07.00.ini"));
}

TEST(ConverterSave, UnwritableVersionFolderIsAnErrorWhileSaving) {
  TConverterRun Run;
  Run.WriteSource(SmallDossierTables());
  auto& Converter = Run.NewConverter();
  // Step 06 will create the folder later; here a file stands where dorvi.xml goes.
  Run.Ui.OnNotify = [&](const TScriptedUserInterface::TNotification& N) {
    // A directory of that name cannot be opened as a file for writing. It is made when step 212
    // reports a state other than 3, its end, so that it is in place before step 213 begins to
    // save.
    if (N.Code == 212 && N.State != 3) fs::create_directories(Run.VersionFolder() + "dorvi.xml");
  };
  EXPECT_FALSE(Converter.Execute());
  ASSERT_EQ(Converter.Errors.size(), 1u);
  // Only the fixed beginning is compared; the rest of the message is left open.
  EXPECT_THAT(Converter.Errors[0], testing::StartsWith("Error while saving: "));
  const auto Trace = Run.Ui.StepTrace();
  EXPECT_THAT(std::vector<std::string>(Trace.end() - 2, Trace.end()), ElementsAre("213:3", "213:0"));
  EXPECT_FALSE(fs::exists(Run.GlobalOptionPath() + "ABCDEFGH_07.00.ini"));
}

TEST(ConverterSave, LinkRegistrationOfAConvertedRun) {
  TConverterRun Run;
  Run.WriteSource(SmallDossierTables());
  ASSERT_TRUE(Run.Execute()) << Run.Converter->GetErrorText();
  // The file name is the volume name without its number plus the version attribute. The comparison
  // is exact, so it also shows that no empty [documents] or [attachments] section is written.
  EXPECT_EQ(ReadFile(Run.GlobalOptionPath() + "ABCDEFGH_07.00.ini"),
            "[general]\r\nindex=" + Run.VersionFolder() + "index.html\r\n\r\n");
}

TEST(ConverterSave, LinkRegistrationListsDocumentsAndAttachmentsAndKeepsOtherSections) {
  TConverterRun Run;
  Run.WriteSource(SmallDossierTables());
  const std::string Ini = Run.GlobalOptionPath() + "ABCDEFGH_07.00.ini";
  WriteFile(Ini,
            "[general]\r\nindex=/old/index.html\r\nnote=kept\r\n\r\n"
            "[documents]\r\nIDD00009=1,1,/old.pdf\r\n\r\n[own]\r\nx=1\r\n\r\n");

  auto& Converter = Run.NewConverter();
  // Only the steps the registration needs are run by hand. EnterVolumeFolder moves the destination
  // to the ABCDEFGH folder, and the version, otherwise set by SetVersionAttributes, is put in
  // directly because the file name and the index path use it.
  Converter.ReadLabelFile();
  Converter.EnterVolumeFolder();
  Converter.Xml->VersionNode()->SetAttribute("version", "07.00");
  const std::string Root = Run.Destination + "ABCDEFGH/";
  const auto AddDocument = [&](const char* Id, int First, int Last, const char* Href) {
    auto* Document = Converter.Xml->AddDocument();
    Document->SetAttribute("id", Id);
    Document->SetAttribute("xlink:href", Href);
    Document->FirstPage = First;
    Document->LastPage = Last;
    return Document;
  };
  auto* First = AddDocument("IDD00001", 1, 4, "../07.00/standard/documents/000/IDD00001.pdf");
  // Report data has an id too but must not appear in the file: only documents and attachments are
  // listed.
  Converter.Xml->AddReportData(First)->SetAttribute("id", "IDR00001");
  auto* Attachment = Converter.Xml->AddAttachment(First);
  Attachment->SetAttribute("id", "IDA00003");
  Attachment->SetAttribute("xlink:href", "../07.00/standard/attachments/000/IDD00001/S_(3).pdf");
  AddDocument("IDD00002", 5, 5, "../07.00/confidential/documents/000/IDD00002.pdf");
  // A second document with the same id replaces the first entry's value in its place;
  // the rewritten sections move to the end, after the sections they do not touch.
  AddDocument("IDD00001", 6, 7, "../07.00/standard/documents/000/IDD00003.pdf");

  Converter.WriteLinkRegistration();
  // In [general] only index is replaced and note stays. [documents] is rebuilt, so the old
  // IDD00009 is gone. A document entry is first page, last page and path, an attachment entry the
  // path alone; the leading "../" of each link is replaced by the root folder. The attachment
  // stays listed although the entry of its document was replaced by the one for pages 6 to 7.
  EXPECT_EQ(ReadFile(Ini),
            "[general]\r\nindex=" + Root + "07.00/index.html\r\nnote=kept\r\n\r\n"
            "[own]\r\nx=1\r\n\r\n"
            "[documents]\r\n"
            "IDD00001=6,7," + Root + "07.00/standard/documents/000/IDD00003.pdf\r\n"
            "IDD00002=5,5," + Root + "07.00/confidential/documents/000/IDD00002.pdf\r\n\r\n"
            "[attachments]\r\n"
            "IDA00003=" + Root + "07.00/standard/attachments/000/IDD00001/S_(3).pdf\r\n\r\n");
}

namespace {

std::string Formatted(const char* Format, auto... Values) {
  char Text[160];
  std::snprintf(Text, sizeof Text, Format, Values...);
  return Text;
}

}  // namespace

// Many documents and attachments, ids repeated in another letter case, documents that
// carry report data between their attachments, and an earlier file with entries of its
// own: the registration keeps the exact bytes it had when every key was looked up one
// line at a time (the size and digest below are that writer's output, with the
// destination root written as "<root>/").
TEST(ConverterSave, LinkRegistrationOfManyDocumentsKeepsItsBytes) {
  TConverterRun Run;
  Run.WriteSource(SmallDossierTables());
  const std::string Ini = Run.GlobalOptionPath() + "ABCDEFGH_07.00.ini";
  std::string Earlier = "[general]\r\nnote=kept\r\nindex=/old/index.html\r\n\r\n[documents]\r\n";
  for (int I = 1; I <= 300; I += 3) Earlier += Formatted("IDD%05d=%d,%d,/old/%d.pdf\r\n", I, I, I, I);
  Earlier += "\r\n[own]\r\nx=1\r\n\r\n[attachments]\r\nIDA00001=/old/a.pdf\r\n\r\n";
  WriteFile(Ini, Earlier);

  auto& Converter = Run.NewConverter();
  Converter.ReadLabelFile();
  Converter.EnterVolumeFolder();
  Converter.Xml->VersionNode()->SetAttribute("version", "07.00");
  // Every id a few thousand documents later comes again, some of them in small letters.
  const int Documents = 20000;
  int Attachment = 0;
  for (int I = 0; I < Documents; ++I) {
    const int Number = I % 17000 + 1;
    auto* Document = Converter.Xml->AddDocument();
    Document->SetAttribute("id", Formatted(I % 7 == 3 ? "idd%05d" : "IDD%05d", Number));
    Document->SetAttribute("xlink:href", Formatted("../07.00/%s/documents/%03d/IDD%05d.pdf",
                                                    I % 10 == 0 ? "confidential" : "standard", I / 500, I + 1));
    Document->FirstPage = 3 * I + 1;
    Document->LastPage = 3 * I + 1 + I % 4;
    for (int K = 0; K < I % 3; ++K) {
      if (K == 1) Converter.Xml->AddReportData(Document)->SetAttribute("id", Formatted("IDR%05d", I));
      auto* Item = Converter.Xml->AddAttachment(Document);
      const int Id = Attachment++ % 5000 + 1;
      Item->SetAttribute("id", Formatted(Id % 11 == 0 ? "ida%05d" : "IDA%05d", Id));
      Item->SetAttribute("xlink:href", Formatted("../07.00/standard/attachments/%03d/IDD%05d/S_(%d).pdf",
                                                  I / 500, I + 1, K + 1));
    }
  }

  Converter.WriteLinkRegistration();
  std::string Text = ReadFile(Ini);
  const std::string Root = Run.Destination + "ABCDEFGH/";
  for (std::size_t At = Text.find(Root); At != std::string::npos; At = Text.find(Root, At + 7))
    Text.replace(At, Root.size(), "<root>/");
  EXPECT_EQ(Text.size(), 1548235u);
  EXPECT_EQ(MD5Hex(Text), "43f4ec57a527d733605bcba0ddae1a89");
  // Where the bytes differ, these tell the first place.
  EXPECT_THAT(Text, testing::StartsWith("[general]\r\nnote=kept\r\nindex=<root>/07.00/index.html\r\n\r\n"
                                        "[own]\r\nx=1\r\n\r\n[documents]\r\nIDD00001=51001,51001,<root>/07.00/"));
}
