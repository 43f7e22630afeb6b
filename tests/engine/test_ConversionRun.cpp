// What every front end does around a run: configuring a converter from the stored
// settings, and removing a stopped run's output only when it is that run's own.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/uTestDossier.h"
#include "uConversionRun.h"

using namespace dorvi_test;
using ::testing::ElementsAre;

// Checks the helpers that wrap a run: making a directory absolute, filling a converter from stored
// settings and a setup, and cleaning up after a stop. The setup test writes volume paths to the
// options file, configures a converter, then stores its paths and reads them back. The stop test
// runs whole conversions and looks at what remains beside the version folder.
TEST(ConversionRun, RunDirectoryIsAbsoluteWithATrailingSlash) {
  const std::string Cwd = fs::current_path().string();
  EXPECT_EQ(RunDirectory(""), "");
  EXPECT_EQ(RunDirectory("/a/b"), "/a/b/");
  EXPECT_EQ(RunDirectory("/a/./b/../c/"), "/a/c/");
  EXPECT_EQ(RunDirectory("rel/dir"), Cwd + "/rel/dir/");
}

TEST(ConversionRun, ConfigureReadsStoredVolumesAndLetsTheSetupWin) {
  TConverterRun Run;
  Run.WriteSource(SmallDossierTables());
  TGlobalConfig::WriteIniSection(VolumePathsSection, DorviGlobals().OptionsFileName(), false,
                                 {"VOL_A=/stored/a/", "VOL_B=/stored/b/"});
  TDorviConverter Converter;
  TConversionSetup Setup;
  Setup.Source = Run.Source;
  Setup.Destination = Run.Destination;
  Setup.FilesInFolder = 900;
  Setup.CreateDummyPdf = true;
  Setup.Volumes = {{"VOL_B", "/given/b"}};
  Setup.DataPath = Run.Data;
  ConfigureConversion(Converter, Setup);

  // The setup asks for 900, which is above the limit, so the value falls back to 500.
  EXPECT_EQ(Converter.FilesPerFolder, 500);
  EXPECT_TRUE(Converter.CreateDummyPdf);
  EXPECT_EQ(Converter.VolumePath("VOL_A"), "/stored/a/");
  // The lookup ignores letter case, the setup's path replaces the stored /stored/b/, and the
  // missing trailing slash is added.
  EXPECT_EQ(Converter.VolumePath("vol_b"), "/given/b/");
  EXPECT_EQ(Converter.SourcePath, Run.Source);
  EXPECT_EQ(Converter.DestinationPath, Run.Destination);
  EXPECT_EQ(Converter.DataPath, Run.Data);

  StoreVolumePaths(Converter);
  std::vector<std::string> Stored;
  TGlobalConfig::ReadIniSection(VolumePathsSection, DorviGlobals().OptionsFileName(), Stored);
  EXPECT_EQ(Stored, Converter.VolumePaths);
}

TEST(ConversionRun, StoppedRunKeepsThePreviousSubmissionOrLeavesNothing) {
  struct TCase {
    const char* Name;
    int StopAtCode;    // Stop confirmed when this step starts
    bool Previous;     // a previous submission is there
    bool Overwrite;    // the answer to the overwrite question
  };
  const TCase Cases[] = {
      {"stopped during step 00, overwrite then refused", 200, true, false},
      {"stopped during step 01, after the previous submission went aside", 201, true, true},
      {"stopped during step 01 of a first conversion", 201, false, true},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TConverterRun Run;
    Run.WriteSource(SmallDossierTables());
    if (Case.Previous) WriteFile(Run.VersionFolder() + "index.html", "old");
    // The answer to the overwrite question; a confirmed Stop goes before it.
    Run.Ui.Answers = {Case.Overwrite ? TMsgButton::Yes : TMsgButton::No};
    auto& Converter = Run.NewConverter();
    Run.Ui.OnNotify = [&](const TScriptedUserInterface::TNotification& N) {
      if (N.Code == Case.StopAtCode && N.State == 3) {
        // The confirmation of the Stop has to go in front of the overwrite answer, which is still
        // waiting in the queue when step 00 starts. Added at the back, it would answer the wrong
        // question.
        Run.Ui.Answers.push_front(TMsgButton::Yes);
        DorviGlobals().SetAborted(true);
      }
    };
    EXPECT_FALSE(Converter.Execute());
    EXPECT_EQ(Converter.VersionFolderReplaced, Case.Overwrite);
    EXPECT_EQ(Converter.PreviousSubmission, Case.Previous ? TDorviConverter::TPreviousSubmission::Kept
                                                          : TDorviConverter::TPreviousSubmission::None);
    // The path ends in a slash, so the first parent_path merely drops the slash and the second one
    // leaves 07.00 for the dossier folder.
    const fs::path Volume = fs::path(Run.VersionFolder()).parent_path().parent_path();
    std::vector<std::string> Beside;
    // Listing the whole dossier folder also catches an earlier submission that was moved aside
    // under another name and not moved back.
    for (const auto& Entry : fs::directory_iterator(Volume)) Beside.push_back(Entry.path().filename().string());
    if (Case.Previous) {
      EXPECT_THAT(Beside, ElementsAre("07.00"));
      EXPECT_EQ(ReadFile(Run.VersionFolder() + "index.html"), "old");
      EXPECT_EQ(std::distance(fs::directory_iterator(Run.VersionFolder()), fs::directory_iterator()), 1);
    } else {
      EXPECT_THAT(Beside, ElementsAre());
    }
    // The flag is global and outlives the converter; left set, it would stop the run of the next
    // case.
    DorviGlobals().SetAborted(false);
  }
}
