// Step 00: the label file, the index tables, the volume directories and the version
// attributes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/uTestDossier.h"
#include "uDorviV2LabelFile.h"
#include "uDorviXml.h"

using namespace dorvi_test;
using ::testing::ElementsAre;

namespace {

// Runs step 00 as Execute does (without the overwrite question and what follows).
void RunStepZero(TDorviConverter& Converter) {
  // The order matters. The label gives the version, which picks the dh_ver row while the tables
  // are loaded; the loaded dh_vol tells EnterVolumeFolder which volumes there are; and
  // SetVersionAttributes takes its dates from the dh_ver rows.
  Converter.ReadLabelFile();
  Converter.LoadIndexFiles();
  Converter.EnterVolumeFolder();
  Converter.SetVersionAttributes();
}

}  // namespace

TEST(ConverterVolumes, SiblingDirectoriesAreGuessedFromTheIndexVolumesName) {
  TConverterRun Run;
  auto Tables = SmallDossierTables();
  Tables["dh_vol"] = {"1|ABCDEFGH_001", "2|ABCDEFGH_002"};
  Run.WriteSource(Tables);
  auto& Converter = Run.NewConverter();
  // One entry differs from dh_vol in letter case only, the other names a volume the dossier does
  // not have. The first is replaced in its place, path and spelling both; the second stays
  // untouched; the index volume has no entry yet and is added at the end.
  Converter.VolumePaths = {"abcdefgh_002=/stored/elsewhere/", "OTHER_001=/stored/other/"};
  RunStepZero(Converter);
  const std::string Parent = Run.Temp.Path + "source/";
  EXPECT_THAT(Converter.VolumePaths,
              ElementsAre("ABCDEFGH_002=" + Parent + "ABCDEFGH_002/", "OTHER_001=/stored/other/",
                          "ABCDEFGH_001=" + Parent + "ABCDEFGH_001/"));
}

TEST(ConverterVolumes, CopyInAnotherFolderEntersOnlyTheIndexVolume) {
  TConverterRun Run;
  auto Tables = SmallDossierTables();
  Tables["dh_vol"] = {"1|ABCDEFGH_001", "2|ABCDEFGH_002"};
  // The folder is not named after the index volume, so its neighbours say nothing about where
  // volume 2 lies. The stored path of volume 2 is therefore kept, and only the folder just opened
  // is entered.
  WriteDossier(Run.Temp.Path + "COPY/", Tables);
  auto& Converter = Run.NewConverter();
  Converter.VolumePaths = {"ABCDEFGH_002=/stored/two/"};
  Converter.SetSourcePath(Run.Temp.Path + "COPY");
  RunStepZero(Converter);
  EXPECT_THAT(Converter.VolumePaths, ElementsAre("ABCDEFGH_002=/stored/two/",
                                                 "ABCDEFGH_001=" + Run.Temp.Path + "COPY/"));
}

TEST(ConverterVolumes, PageVolumesFromThePageTable) {
  TConverterRun Run;
  auto Tables = SmallDossierTables();
  // Each row is a page number and its volume, deliberately unsorted, with a negative number, a
  // word and a duplicate among them.
  Tables["dc_pag"] = {"3|7", "1|5", "-1|9", "abc|8", "3|6"};
  Run.WriteSource(Tables);
  auto& Converter = Run.NewConverter();
  RunStepZero(Converter);
  // abc reads as 0 when sorting but cannot be read as a page number; the later row for
  // page 3 wins (rows with equal numbers keep no defined order, so only 6 or 7 is sure).
  ASSERT_EQ(Converter.PageVolumes.size(), 4u);
  EXPECT_EQ(Converter.PageVolumes[0], "");
  EXPECT_EQ(Converter.PageVolumes[1], "5");
  EXPECT_EQ(Converter.PageVolumes[2], "");
  EXPECT_THAT(Converter.PageVolumes[3], testing::AnyOf("6", "7"));
  EXPECT_TRUE(Converter.Errors.empty());
}

TEST(ConverterVolumes, MissingMandatoryTablesAreReportedInLoadingOrder) {
  TConverterRun Run;
  auto Tables = SmallDossierTables();
  // Two of the four are mandatory. The tables dh_com and dh_rps may be missing without a message,
  // and the errors follow the order of loading, not the order of this list.
  for (const char* Name : {"dh_has", "dc_toc", "dh_com", "dh_rps"}) Tables.erase(Name);
  Run.WriteSource(Tables);
  auto& Converter = Run.NewConverter();
  RunStepZero(Converter);
  EXPECT_THAT(Converter.Errors, ElementsAre("Mandatory index file \"dc_toc\" not found!",
                                            "Mandatory index file \"dh_has\" not found!"));
  // A missing table leaves a null pointer, mandatory or not, so code using an optional table has
  // to check for it. Loading goes on after a missing one: the tables behind it and the UHID are
  // still there.
  EXPECT_EQ(Converter.DcToc, nullptr);
  EXPECT_EQ(Converter.DhCom, nullptr);
  EXPECT_NE(Converter.DhPro, nullptr);
  EXPECT_EQ(Converter.Uhid, "UH1");
}

TEST(ConverterVolumes, TablesAndIndexFolderAreFoundIgnoringLetterCase) {
  TConverterRun Run;
  Run.WriteSource(SmallDossierTables());
  // The table is renamed before its folder, because the path still goes through the lower case
  // "index".
  fs::rename(Run.Source + "index/dh_ver", Run.Source + "index/DH_VER");
  fs::rename(Run.Source + "index", Run.Source + "INDEX");
  auto& Converter = Run.NewConverter();
  RunStepZero(Converter);
  EXPECT_TRUE(Converter.Errors.empty()) << Converter.GetErrorText();
  EXPECT_EQ(Converter.Uhid, "UH1");
}

TEST(ConverterVolumes, VersionRowAndUhid) {
  struct TCase {
    const char* Name;
    TRows DhVer;
    std::string Uhid;
    std::vector<std::string> Errors;
  };
  // The first field of a row is the version, the fifth the UHID. The UHID is kept as the row
  // spells it, here in lower case, and an empty one is reported with the same message as a missing
  // row.
  const std::vector<TCase> Cases = {
      {"found ignoring case", {"7|1/2/2003|x|x|uh9|1/3/2003"}, "uh9", {}},
      {"no row for the version", {"3|1/2/2003|x|x|UH1|1/3/2003"}, "",
       {"Couldn't find version 7 in file DH_VER"}},
      {"empty table", {}, "", {"Couldn't find version 7 in file DH_VER"}},
      {"empty UHID", {"7|1/2/2003|x|x||1/3/2003"}, "", {"Couldn't find version 7 in file DH_VER"}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TConverterRun Run;
    auto Tables = SmallDossierTables();
    Tables["dh_ver"] = Case.DhVer;
    Run.WriteSource(Tables);
    auto& Converter = Run.NewConverter();
    Converter.ReadLabelFile();
    // The UHID and its error already come from loading the tables, so the two later steps are left
    // out.
    Converter.LoadIndexFiles();
    EXPECT_EQ(Converter.Uhid, Case.Uhid);
    EXPECT_EQ(Converter.Errors, Case.Errors);
  }
}

TEST(ConverterVolumes, VersionAttributeForms) {
  struct TCase {
    std::string Version, Attribute;
  };
  // The attribute takes two digits: "1" is padded to 01, "123" keeps its last two and becomes 23,
  // and an empty version gives 00.
  const TCase Cases[] = {{"1", "01.00"}, {"12", "12.00"}, {"123", "23.00"}, {"", "00.00"}};
  for (const auto& Case : Cases) {
    TConverterRun Run;
    auto Tables = SmallDossierTables();
    // The row carries the same version as the label, since a version without its row would be an
    // error.
    Tables["dh_ver"] = {Case.Version + "|3/7/2004|x|x|UH1|4/1/2004"};
    Run.WriteSource(Tables, "ABCDEFGH_001", Case.Version);
    auto& Converter = Run.NewConverter();
    RunStepZero(Converter);
    EXPECT_EQ(Converter.Xml->VersionNode()->GetAttribute("version"), Case.Attribute)
        << Case.Version;
  }
}

TEST(ConverterVolumes, DatesComeFromTheLastRowOfTheVersion) {
  TConverterRun Run;
  auto Tables = SmallDossierTables();
  // Version 7 has two rows with a row of version 6 between them. The later one wins for both
  // dates: 12/31/2005, read as month, day, year, becomes 2005-12-31, and 1/15/2006 becomes
  // 2006-01-15 with the month padded.
  Tables["dh_ver"] = {"7|3/7/2004|x|x|UH1|4/1/2004", "6|1/1/1999|x|x|UH0|1/2/1999",
                      "7|12/31/2005|x|x|UH1|1/15/2006"};
  Run.WriteSource(Tables);
  auto& Converter = Run.NewConverter();
  RunStepZero(Converter);
  const auto* Version = Converter.Xml->VersionNode();
  EXPECT_THAT(Version->Attributes(),
              ElementsAre("version=07.00", "masterDate=2005-12-31", "issueDate=2006-01-15"));
}

TEST(ConverterVolumes, EmptyMasterDateEndsTheRunBeforeTheOldFolderIsTouched) {
  TConverterRun Run;
  auto Tables = SmallDossierTables();
  Tables["dh_ver"] = {"7||x|x|UH1|4/1/2004"};
  Run.WriteSource(Tables);
  WriteFile(Run.VersionFolder() + "index.html", "old");
  auto& Converter = Run.NewConverter();
  // An empty date is not collected in Errors but leaves Execute as an exception. The dates must
  // therefore be read before anything is deleted, or the user would lose the earlier conversion to
  // a run that cannot finish.
  EXPECT_THROW(Converter.Execute(), EConvertError);
  EXPECT_EQ(ReadFile(Run.VersionFolder() + "index.html"), "old");
  // Nothing was shown, so not even the overwrite question came up before the date was read.
  EXPECT_TRUE(Run.Ui.Shown.empty());
}

TEST(ConverterVolumes, LabelWithMarkerLineAndTheDestinationMovingToTheBaseName) {
  TConverterRun Run;
  auto Tables = SmallDossierTables();
  Run.WriteSource(Tables);
  // This replaces the label WriteSource made. With the marker in the second line, the version is
  // taken from the fourth line up to its comma, giving 7; the 3 in the third line must not be
  // used.
  TTestVolume{Run.Source}.WriteLabel({"ABCDEFGH_001", "dorvi 2.0", "3,ignored", "7,rest"});
  auto& Converter = Run.NewConverter();
  RunStepZero(Converter);
  EXPECT_EQ(Converter.Version, "7");
  // The number is cut from ABCDEFGH_001 and the rest becomes a folder below the chosen
  // destination. Step 00 creates it, and GetVersionPath appends the version in its attribute form.
  EXPECT_EQ(Converter.DestinationPath, Run.Destination + "ABCDEFGH/");
  EXPECT_TRUE(fs::is_directory(Converter.DestinationPath));
  EXPECT_EQ(Converter.GetVersionPath(), Run.Destination + "ABCDEFGH/07.00/");
}

TEST(ConverterVolumes, FindVolumeNameTakesTheLastMatchingRow) {
  TConverterRun Run;
  auto Tables = SmallDossierTables();
  Tables["dh_vol"] = {"1|ABCDEFGH_001", "2|FIRST_002", "2|LATER_002"};
  Run.WriteSource(Tables);
  auto& Converter = Run.NewConverter();
  RunStepZero(Converter);
  EXPECT_EQ(Converter.FindVolumeName("2"), "LATER_002");
  // An unknown number gives an empty name and no error, so the caller has to check for it.
  EXPECT_EQ(Converter.FindVolumeName("9"), "");
}

TEST(ConverterVolumes, GetVolumePathVerifiesAndAsksUntilTheRightFolderIsPicked) {
  TConverterRun Run;
  Run.WriteSource(SmallDossierTables());
  const std::string Wrong = Run.Temp.Path + "wrong/";
  const std::string Right = Run.Temp.Path + "right";
  TTestVolume{Wrong}.WriteLabel({"OTHER_001", "x", "1,"});
  // The lower case name in this label must still be accepted for ABCDEFGH_002.
  TTestVolume{Right + "/"}.WriteLabel({"abcdefgh_002", "x", "1,"});
  auto& Converter = Run.NewConverter();
  // The stored folder holds the label of another volume, so it is refused and the first prompt
  // opens at the source folder. The scripted answer is the same wrong folder, which brings the
  // error and a second prompt opening there. The third message shown is that prompt, answered with
  // the right folder; its missing slash is added, and the stored entry is replaced.
  Converter.VolumePaths = {"ABCDEFGH_002=" + Wrong};
  Run.Ui.Folders = {Wrong, Right};

  EXPECT_EQ(Converter.GetVolumePath("ABCDEFGH_002"), Right + "/");
  EXPECT_THAT(Converter.VolumePaths, ElementsAre("ABCDEFGH_002=" + Right + "/"));
  const std::string Caption = "Select directory for volume \"ABCDEFGH_002\"";
  ASSERT_EQ(Run.Ui.Shown.size(), 3u);
  EXPECT_EQ(Run.Ui.Shown[0], (TScriptedUserInterface::TShown{"folder", Caption, Run.Source}));
  EXPECT_EQ(Run.Ui.Shown[1], (TScriptedUserInterface::TShown{
                                 "error", "DORVI Conversion Program",
                                 "Could not find volume in specified directory"}));
  EXPECT_EQ(Run.Ui.Shown[2], (TScriptedUserInterface::TShown{"folder", Caption, Wrong}));

  // The stored folder is verified again and used without asking.
  Run.Ui.Shown.clear();
  EXPECT_EQ(Converter.GetVolumePath("ABCDEFGH_002"), Right + "/");
  EXPECT_TRUE(Run.Ui.Shown.empty());

  // A cancelled prompt gives up.
  EXPECT_EQ(Converter.GetVolumePath("MISSING_003"), "");
}

TEST(ConverterVolumes, FolderPickedAfterItsContentChangedIsReadAfresh) {
  // The person may pick a drive first and insert the volume's disc afterwards: the
  // label written in upper case after the folder was first looked at must be found.
  TConverterRun Run;
  Run.WriteSource(SmallDossierTables());
  const std::string Drive = Run.Temp.Path + "drive/";
  fs::create_directories(Drive);
  auto& Converter = Run.NewConverter();
  // This look at the still empty folder is what the test depends on: a directory listing
  // remembered from it would lack LABEL.TXT, and the folder picked later would be refused.
  EXPECT_FALSE(Converter.IsVolumeDirectory(Drive, "ABCDEFGH_002"));
  WriteFile(Drive + "LABEL.TXT", "ABCDEFGH_002\r\nx\r\n1,\r\n");
  Run.Ui.Folders = {Drive};

  // The picked path already ends in a slash and comes back without a second one.
  EXPECT_EQ(Converter.GetVolumePath("ABCDEFGH_002"), Drive);
  EXPECT_THAT(Converter.VolumePaths, ElementsAre("ABCDEFGH_002=" + Drive));
}
