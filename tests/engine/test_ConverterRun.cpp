// The conversion run: validation, the notifications of a run, the overwrite question,
// the version folder kept inside the destination, and the shared operations.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "support/uTestDossier.h"
#include "uDorviV2IndexFile.h"
#include "uTextFunctions.h"
#include "uDorviXml.h"

using namespace dorvi_test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// The step trace of a run that converts: every step running then succeeded.
std::vector<std::string> FullTrace() {
  // A trace entry is the notification code, followed by a colon and the state where there is one.
  // The "199" at index 0 has no state, so step N has its running entry at index 1 + 2 * N and its
  // ending entry at 2 + 2 * N. A test that changes single entries relies on this layout.
  std::vector<std::string> Trace{"199"};
  for (int Step = 0; Step <= 14; ++Step) {
    Trace.push_back(std::to_string(200 + Step) + ":3");
    Trace.push_back(std::to_string(200 + Step) + ":1");
  }
  return Trace;
}

}  // namespace

// Several inputs are spoiled at once to show that validation collects all its complaints in a
// fixed order instead of stopping at the first. With all three flags set, the source message comes
// first, then the destination, then the data folder.
TEST(ConverterRun, ValidationMessagesInOrderAndNothingRead) {
  struct TCase {
    bool BadSource, NoDestination, NoData;
  };
  const TCase Cases[] = {{true, false, false}, {false, true, false}, {false, false, true},
                         {false, true, true},  {true, true, true}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.BadSource << Case.NoDestination << Case.NoData);
    TConverterRun Run;
    Run.WriteSource(SmallDossierTables());
    auto& Converter = Run.NewConverter();
    std::vector<std::string> Expected;
    if (Case.BadSource) {
      // Writing the field directly goes round SetSourcePath, which would refuse the folder by
      // itself. The bad path is thus still there when Execute validates.
      Converter.SourcePath = Run.Temp.Path + "gone/";
      Expected.push_back("Path to Dorvi V2 does not exists:\r\n\"" + Run.Temp.Path + "gone/\"\r\nNo such directory.");
    }
    if (Case.NoDestination) {
      Converter.DestinationPath.clear();
      Expected.push_back("Path to Dorvi XML is missing. Please give an existing path.");
    }
    if (Case.NoData) {
      Converter.DataPath = Run.Temp.Path + "no-data/";
      Expected.push_back("Path to \"utils\" directory not or incorrectly set.");
    }
    // An entry from before the run must not survive into the result. Expected does not contain it,
    // so the comparison fails if Execute appends to the old list instead of starting afresh.
    Converter.AddError("left over from SetSourcePath");

    EXPECT_FALSE(Converter.Execute());
    EXPECT_EQ(Converter.Errors, Expected);
    // Not even the opening "199" may be sent, because validation comes before the run announces
    // itself.
    EXPECT_TRUE(Run.Ui.Notifications.empty());
    EXPECT_FALSE(fs::exists(Run.Destination + "ABCDEFGH"));
  }
}

// Two rejected calls leave three messages, one of them with an empty path between the quotes. The
// messages show the path with a trailing slash although the caller gave none.
TEST(ConverterRun, RejectedSourceRecordsWhySetSourcePathFailed) {
  TConverterRun Run;
  TDorviConverter Converter;
  Converter.SetSourcePath(Run.Temp.Path + "missing");
  fs::create_directories(Run.Temp.Path + "plain");
  Converter.SetSourcePath(Run.Temp.Path + "plain");
  EXPECT_THAT(Converter.Errors,
              ElementsAre("The directory \"" + Run.Temp.Path + "missing/\" does not exists.",
                          "The directory \"\" does not contain an INDEX directory.",
                          "The directory \"" + Run.Temp.Path +
                              "plain/\" does not contain an INDEX directory."));
  // A refused folder is not kept, so the path stays empty and a later Execute cannot read from it.
  EXPECT_EQ(Converter.SourcePath, "");
}

TEST(ConverterRun, NotificationsOfAConvertingRunInOrder) {
  TConverterRun Run;
  Run.WriteSource(SmallDossierTables());
  ASSERT_TRUE(Run.Execute()) << Run.Converter->GetErrorText();
  EXPECT_THAT(Run.Ui.StepTrace(), ElementsAreArray(FullTrace()));
  // With no earlier submission in the version folder there is nothing to overwrite, so the user is
  // asked nothing.
  EXPECT_TRUE(Run.Ui.Shown.empty());
}

TEST(ConverterRun, PlaceholderPdfRunEndsTheDocumentStepsWithWarnings) {
  TConverterRun Run;
  Run.WriteSource(SmallDossierTables());
  auto& Converter = Run.NewConverter();
  Converter.CreateDummyPdf = true;
  ASSERT_TRUE(Converter.Execute()) << Converter.GetErrorText();
  auto Expected = FullTrace();
  // The ending entry of a step sits at 2 + 2 * Step, so step 6 changes index 14 from "206:1" to
  // "206:2". State 2 is a warning: the run still succeeds and the remaining steps keep their state
  // 1.
  for (int Step : {6, 9, 11, 12}) Expected[2 + 2 * Step] = std::to_string(200 + Step) + ":2";
  EXPECT_THAT(Run.Ui.StepTrace(), ElementsAreArray(Expected));
}

TEST(ConverterRun, MissingHeaderTableStopsAfterStepOneAndPutsTheOldFolderBack) {
  TConverterRun Run;
  auto Tables = SmallDossierTables();
  Tables.erase("dh_has");
  Run.WriteSource(Tables);
  // This file stands for an earlier submission and shows at the end whether the folder came back
  // with its contents.
  WriteFile(Run.VersionFolder() + "old.txt", "old");

  EXPECT_FALSE(Run.Execute());
  EXPECT_EQ(Run.Converter->GetErrorText(), "Mandatory index file \"dh_has\" not found!");
  // A failed step 00 does not end the run by itself. Step 01 still starts and fails too, and
  // nothing after it is started.
  EXPECT_THAT(Run.Ui.StepTrace(), ElementsAre("199", "200:3", "200:0", "201:3", "201:0"));
  EXPECT_EQ(ReadFile(Run.VersionFolder() + "old.txt"), "old");
  // The registration file belongs to a finished conversion, so a failed run must leave none
  // behind.
  EXPECT_FALSE(fs::exists(Run.GlobalOptionPath() + "ABCDEFGH_07.00.ini"));
}

TEST(ConverterRun, OverwriteQuestionRefusedLeavesTheOldSubmission) {
  TConverterRun Run;
  Run.WriteSource(SmallDossierTables());
  WriteFile(Run.VersionFolder() + "index.html", "old");
  Run.Ui.Answers = {TMsgButton::No};

  // Refusing the overwrite is a valid end of a run, not a failure. The result depends on whether
  // errors were recorded, so it is true here although nothing was converted.
  EXPECT_TRUE(Run.Execute());  // step 00 recorded nothing
  ASSERT_EQ(Run.Ui.Shown.size(), 1u);
  EXPECT_EQ(Run.Ui.Shown[0].What, "confirm");
  EXPECT_EQ(Run.Ui.Shown[0].Caption, "DORVI Conversion Program");
  EXPECT_EQ(Run.Ui.Shown[0].Text, "Do you want to overwrite the current xml submission\r\nin \"" +
                                      Run.VersionFolder() + "\"?");
  ASSERT_EQ(Run.Ui.Questions.size(), 1u);
  // The question also reaches the user interface as a kind and a folder, so a front end can
  // recognise it without parsing the text.
  EXPECT_EQ(Run.Ui.Questions[0].Kind, TQuestionKind::OverwriteSubmission);
  EXPECT_EQ(Run.Ui.Questions[0].Folder, Run.VersionFolder());
  // After the refusal the run closes with a second "199" straight after step 00. No entry for step
  // 01 may appear.
  EXPECT_THAT(Run.Ui.StepTrace(), ElementsAre("199", "200:3", "200:1", "199"));
  EXPECT_EQ(ReadFile(Run.VersionFolder() + "index.html"), "old");
  EXPECT_FALSE(fs::exists(Run.VersionFolder() + "dorvi.xml"));
}

TEST(ConverterRun, OverwriteQuestionRefusedAfterAStepZeroErrorFails) {
  TConverterRun Run;
  auto Tables = SmallDossierTables();
  // The table's one row is for version 8 while the dossier is version 7, so step 00 records an
  // error without stopping the run there.
  Tables["dh_ver"] = {"8|3/7/2004|x|x|UH1|4/1/2004"};
  Run.WriteSource(Tables);
  WriteFile(Run.VersionFolder() + "index.html", "old");
  // The old submission is kept as in the test before, but the error from step 00 now makes the
  // result false.
  EXPECT_FALSE(Run.Execute());
  EXPECT_EQ(Run.Converter->GetErrorText(), "Couldn't find version 7 in file DH_VER");
  EXPECT_EQ(ReadFile(Run.VersionFolder() + "index.html"), "old");
}

TEST(ConverterRun, OverwriteQuestionAcceptedReplacesTheOldSubmission) {
  TConverterRun Run;
  Run.WriteSource(SmallDossierTables());
  WriteFile(Run.VersionFolder() + "index.html", "old");
  WriteFile(Run.VersionFolder() + "stale/left-over.pdf", "old");
  // A read-only file in the old folder must not stop its removal.
  fs::permissions(Run.VersionFolder() + "stale/left-over.pdf", fs::perms::owner_read);
  Run.Ui.Answers = {TMsgButton::Yes};

  ASSERT_TRUE(Run.Execute()) << Run.Converter->GetErrorText();
  // The old folder is replaced as a whole, not merged: a file the new run does not write would
  // otherwise stay in the submission.
  EXPECT_FALSE(fs::exists(Run.VersionFolder() + "stale"));
  EXPECT_EQ(ReadFile(Run.VersionFolder() + "index.html"), "<html></html>\n");
  // The question leaves no entry in the step trace, so an accepted overwrite gives the same trace
  // as a run into an empty destination.
  EXPECT_THAT(Run.Ui.StepTrace(), ElementsAreArray(FullTrace()));
}

TEST(ConverterRun, BaseNameThatLeavesTheDestinationIsRefusedBeforeAnythingIsDeleted) {
  // The label's name without its last four characters gives the destination subfolder.
  for (const std::string Label : {"..X001", ".X001"}) {
    SCOPED_TRACE(Label);
    TConverterRun Run;
    auto Tables = SmallDossierTables();
    // "..X001" leaves ".." and would lead to the parent of the destination; ".X001" leaves "." and
    // would lead to the destination itself. The table and the label carry the same name, so the
    // name itself is what gets refused.
    Tables["dh_vol"] = {"1|" + Label};
    Run.WriteSource(Tables, Label);
    // What a run would delete if it followed the name: <parent of out>/07.00 or out/07.00.
    WriteFile(Run.Temp.Path + "07.00/keep.txt", "keep");
    WriteFile(Run.Destination + "07.00/keep.txt", "keep");

    EXPECT_FALSE(Run.Execute());
    EXPECT_EQ(Run.Converter->GetErrorText(),
              "The volume name \"" + Label + "\" gives no valid destination folder.");
    // The refusal falls in step 00, and unlike a missing header table it ends the run there,
    // before step 01.
    EXPECT_THAT(Run.Ui.StepTrace(), ElementsAre("199", "200:3", "200:0"));
    EXPECT_TRUE(fs::exists(Run.Temp.Path + "07.00/keep.txt"));
    EXPECT_TRUE(fs::exists(Run.Destination + "07.00/keep.txt"));
    // The refused name must not stay appended to the path, or a second run of the same converter
    // would start from a wrong destination.
    EXPECT_EQ(Run.Converter->DestinationPath, Run.Destination);
  }
}

TEST(ConverterRun, AbortDuringTheContentStepsEndsTheRunWithoutSaving) {
  TConverterRun Run;
  Run.WriteSource(SmallDossierTables());
  auto& Converter = Run.NewConverter();
  // Stop is pressed and confirmed while step 01 runs; the chain 02 to 10 stops after it.
  Run.Ui.OnNotify = [&](const TScriptedUserInterface::TNotification& N) {
    // Code 201 with state 3 is the moment step 01 starts. The answer is queued before the flag is
    // set, so it is ready when the run asks for confirmation.
    if (N.Code == 201 && N.State == 3) {
      Run.Ui.Answers.push_back(TMsgButton::Yes);
      DorviGlobals().SetAborted(true);
    }
  };
  EXPECT_FALSE(Converter.Execute());
  EXPECT_TRUE(DorviGlobals().Aborted());
  // A stop by the user is no error. Execute returns false with an empty list, so a caller has to
  // look at the flag or the outcome to tell a stop from a failure.
  EXPECT_TRUE(Converter.Errors.empty());
  // Steps 11 and 12 still run and fail on the flag; only the first of them warns.
  EXPECT_THAT(Run.Ui.StepTrace(), ElementsAre("199", "200:3", "200:1", "201:3", "201:1",
                                              "211:3", "211:0", "212:3", "212:0"));
  // The first message is the confirmation of the stop, the second the warning from step 11. Step
  // 12 fails as well but adds no third one.
  ASSERT_EQ(Run.Ui.Shown.size(), 2u);
  EXPECT_EQ(Run.Ui.Shown[1], (TScriptedUserInterface::TShown{
                                 "warning", "DORVI Conversion Program",
                                 "Checking for duplicate documents failed."}));
  EXPECT_FALSE(fs::exists(Run.VersionFolder() + "dorvi.xml"));
  // Nothing was saved, so nothing is registered: links must not lead to a deleted folder.
  EXPECT_FALSE(fs::exists(Run.GlobalOptionPath() + "ABCDEFGH_07.00.ini"));
  // The flag is global and outlives the converter. Left set, it would stop the runs of later tests
  // in the same process.
  DorviGlobals().SetAborted(false);
}

TEST(ConverterRun, ErrorEscapingFromAStepEndsTheRunWithTheStepFailed) {
  TConverterRun Run;
  auto Tables = SmallDossierTables();
  Tables["dh_com"] = {"1|UH1|Short row"};  // has no column 3
  Run.WriteSource(Tables);
  auto& Converter = Run.NewConverter();
  // The exception passes through Execute to the caller instead of becoming an entry in Errors, so
  // callers need a handler as well as a check of the result.
  EXPECT_THROW(Converter.Execute(), EDorviV2RangeError);
  EXPECT_TRUE(Converter.Errors.empty());
  // The step is still reported as failed before the exception leaves, so a progress display does
  // not show it running for good. The last two entries are enough to prove it.
  const auto Trace = Run.Ui.StepTrace();
  EXPECT_THAT(std::vector<std::string>(Trace.end() - 2, Trace.end()), ElementsAre("202:3", "202:0"));
}

TEST(ConverterRun, TableThatCannotBeReadEndsTheRunBeforeTheOverwriteQuestion) {
  // A mandatory and an optional table, each with a line longer than a table line may be.
  for (const std::string Table : {"dc_pag", "dc_ccf"}) {
    SCOPED_TRACE(Table);
    TConverterRun Run;
    auto Tables = SmallDossierTables();
    // The added line has 1,048,579 characters: the two of "9|" and 1,048,577 times "x".
    Tables[Table].push_back("9|" + std::string((1u << 20) + 1, 'x'));
    Run.WriteSource(Tables);
    WriteFile(Run.VersionFolder() + "index.html", "old");
    // The answer is Yes on purpose. If the question were asked, the old submission would be
    // replaced, so the surviving file below proves that the run ended earlier.
    Run.Ui.Answers = {TMsgButton::Yes};

    auto& Converter = Run.NewConverter();
    EXPECT_THROW(Converter.Execute(), EInOutError);
    EXPECT_TRUE(Run.Ui.Shown.empty());  // no question: the previous submission stays
    EXPECT_EQ(ReadFile(Run.VersionFolder() + "index.html"), "old");
    EXPECT_THAT(Run.Ui.StepTrace(), ElementsAre("199", "200:3", "200:0"));
  }
}

TEST(ConverterRun, DestinationInsideTheDossierOrSourceInsideTheSubmissionIsRefused) {
  struct TCase {
    const char* Name;
    // Places the source and the destination below the run's folder; returns the folder
    // that must hold nothing new afterwards.
    std::function<std::string(TConverterRun&)> Place;
    std::string Sentence;  // the start of the message
  };
  const TCase Cases[] = {
      {"a destination below FILES of the index volume",
       [](TConverterRun& Run) {
         // Place changes the paths of the run before WriteSource is called, so the dossier is
         // written to, and the converter set up with, the changed locations.
         Run.Destination = Run.Source + "FILES/out/";
         return Run.Source + "FILES/out/";
       },
       "The destination '"},
      {"a destination inside the second volume beside the index volume",
       [](TConverterRun& Run) {
         TTestVolume Second{Run.Temp.Path + "source/ABCDEFGH_002/"};
         // The second volume needs its own label, and dh_vol lists it below. The check has to
         // cover the dossier's other volumes, not just the index volume given as the source.
         Second.WriteLabel({"ABCDEFGH_002", "DORVI V2 dossier", "7,rest"});
         Run.Destination = Second.Path + "out/";
         return Second.Path + "out/";
       },
       "The destination '"},
      {"a source inside the submission folder the run would replace",
       [](TConverterRun& Run) {
         // Here the danger runs the other way: replacing the version folder would delete the
         // source while it is being converted. The returned folder is the "copy/" folder around
         // the volume.
         Run.Source = Run.VersionFolder() + "copy/ABCDEFGH_001/";
         return Run.Source + "../";
       },
       "The source '"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TConverterRun Run;
    const std::string Untouched = Case.Place(Run);
    auto Tables = SmallDossierTables();
    Tables["dh_vol"] = {"1|ABCDEFGH_001", "2|ABCDEFGH_002"};
    Run.WriteSource(Tables);
    // The destination has to exist before the first listing, because the directory iterator throws
    // on a missing folder. Creating it here also keeps it from counting as something the run
    // added.
    fs::create_directories(Run.Destination);
    std::vector<std::string> Before;
    // The listing holds paths only. It shows entries that were added or removed, not files whose
    // contents changed.
    for (const auto& Entry : fs::recursive_directory_iterator(Untouched)) Before.push_back(Entry.path().string());

    auto& Converter = Run.NewConverter();
    EXPECT_FALSE(Converter.Execute());
    ASSERT_EQ(Converter.Errors.size(), 1u);
    EXPECT_EQ(Converter.Errors[0].rfind(Case.Sentence, 0), 0u) << Converter.Errors[0];
    // DossierOverlap holds the same sentence for use inside another text; the error list has it
    // with its first letter in upper case.
    EXPECT_EQ(Converter.Errors[0], UpperFirst(Converter.DossierOverlap));
    // The refusal comes before the overwrite question, so the user is not asked about a folder the
    // run will not touch.
    EXPECT_TRUE(Run.Ui.Shown.empty());
    std::vector<std::string> After;
    for (const auto& Entry : fs::recursive_directory_iterator(Untouched)) After.push_back(Entry.path().string());
    EXPECT_EQ(After, Before);
  }
}

TEST(ConverterRun, ADestinationBesideTheVolumesIsAccepted) {
  // The volumes' parent folder is no volume: converting into it writes beside them.
  TConverterRun Run;
  // This is the folder that holds the index volume. The overlap check must compare with the
  // volumes themselves, not with their parent.
  Run.Destination = Run.Temp.Path + "source/";
  Run.WriteSource(SmallDossierTables());
  ASSERT_TRUE(Run.Execute()) << Run.Converter->GetErrorText();
  EXPECT_TRUE(fs::exists(Run.Temp.Path + "source/ABCDEFGH/07.00/dorvi.xml"));
}

TEST(ConverterRun, MissingSourceNamesTheGivenPathAndWhatIsWrongWithIt) {
  TConverterRun Run;
  WriteFile(Run.Temp.Path + "a-file", "x");
  fs::create_directories(Run.Temp.Path + "parent/");
  // A real volume one level below the given folder gives the message something to suggest.
  WriteDossier(Run.Temp.Path + "parent/ABCDEFGH_001/", SmallDossierTables());
  struct TCase {
    std::string Given, Reason;
  };
  const TCase Cases[] = {
      {Run.Temp.Path + "typo/", "No such directory."},
      {Run.Temp.Path + "a-file/", "Not a directory."},
      {Run.Temp.Path + "parent/", "Not a V2 index volume (no index/ folder and label.txt); did you mean '" +
                                      Run.Temp.Path + "parent/ABCDEFGH_001'?"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Given);
    // A new converter for each case keeps the path and errors of one case out of the next.
    TDorviConverter Converter;
    Converter.DataPath = Run.Data;
    // SetSourcePath refuses all three paths and leaves SourcePath empty, yet the message has to
    // name what the user gave. The converter must therefore remember the given path separately.
    Converter.SetSourcePath(Case.Given);
    Converter.SetDestinationPath(Run.Destination);
    EXPECT_FALSE(Converter.Execute());
    // The list holds this one message: the errors SetSourcePath recorded are replaced by the
    // validation in Execute.
    EXPECT_THAT(Converter.Errors,
                ElementsAre("Path to Dorvi V2 does not exists:\r\n\"" + Case.Given + "\"\r\n" + Case.Reason));
  }
}

TEST(ConverterShared, DoProgressCountRoundsHalvesToEven) {
  struct TCase {
    int Count, Position, Percent;
  };
  // Exact halves go to the even neighbour: 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives
  // 38, 1 of 200 is 0.5 and gives 0. A count of zero or less gives 0 instead of a division.
  const TCase Cases[] = {{8, 1, 12}, {8, 3, 38}, {8, 5, 62}, {8, 8, 100}, {3, 1, 33},
                         {3, 2, 67}, {200, 1, 0}, {200, 3, 2}, {0, 5, 0},  {-1, 5, 0}};
  TDorviConverter Converter;
  for (const auto& Case : Cases) {
    // Starting at -1 tells a handler that was never called from one that was called with 0
    // percent.
    int Got = -1;
    std::string Text;
    Converter.OnProgress = [&](TDorviXmlBaseNode*, const std::string& T, int Percent) {
      Got = Percent;
      Text = T;
    };
    Converter.DoProgressCount(nullptr, "IDC00001", Case.Count, Case.Position);
    EXPECT_EQ(Got, Case.Percent) << Case.Count << "/" << Case.Position;
    EXPECT_EQ(Text, "IDC00001");
  }
  // Progress is for display, so an exception from the handler must not reach the conversion.
  Converter.OnProgress = [](TDorviXmlBaseNode*, const std::string&, int) {
    throw std::runtime_error("handler failed");
  };
  EXPECT_NO_THROW(Converter.DoProgressCount(nullptr, "x", 2, 1));
}

TEST(ConverterShared, ErrorTextPathsAndFilesPerFolder) {
  TConverterRun Run;
  TDorviConverter Converter;
  EXPECT_EQ(Converter.GetErrorText(), "");
  Converter.AddError("A");
  Converter.AddErrorFmt("B %s %d", std::string("x"), 5);
  // The entries are joined with CR LF, with none after the last one.
  EXPECT_EQ(Converter.GetErrorText(), "A\r\nB x 5");

  // Neither "new" nor "deeper" exists yet. The setter creates the whole chain and adds the
  // trailing slash that later path building relies on.
  Converter.SetDestinationPath(Run.Temp.Path + "new/deeper");
  EXPECT_EQ(Converter.DestinationPath, Run.Temp.Path + "new/deeper/");
  EXPECT_TRUE(fs::is_directory(Converter.DestinationPath));
  // GetVersionPath takes the last folder from this attribute in the XML tree, so the attribute has
  // to be set before the path is asked for.
  Converter.Xml->VersionNode()->SetAttribute("version", "07.00");
  EXPECT_EQ(Converter.GetVersionPath(), Run.Temp.Path + "new/deeper/07.00/");
  // The result climbs out of the version folder and enters it again by name, so it is not the
  // shorter "standard/a.pdf".
  EXPECT_EQ(Converter.MakeRelativePath(Converter.GetVersionPath() + "standard/a.pdf"),
            "../07.00/standard/a.pdf");

  // Values from 1 to 500 are kept. Anything outside becomes 500 and not the nearest limit: 0 gives
  // 500, not 1.
  for (auto [Given, Stored] : {std::pair{1, 1}, {500, 500}, {0, 500}, {-3, 500}, {501, 500}}) {
    Converter.SetFilesPerFolder(Given);
    EXPECT_EQ(Converter.FilesPerFolder, Stored) << Given;
  }
}

// The outcome Execute leaves for the front ends: how the run ended, the version folder
// and its viewer, the previous submission and the link registration, one case for each
// way a run ends.
TEST(ConverterRun, OutcomeTellsHowEachRunEnded) {
  enum class TSetUp { Plain, OldSubmissionKept, OldSubmissionReplaced, NoHeaderTable, StopInStepOne,
                      ShortRow, RegistrationBlocked };
  struct TCase {
    TSetUp SetUp;
    TRunEnd End;
    TPreviousSubmission Previous;
    bool Viewer, Registered, RegistrationWarning;
  };
  // A kept submission still offers its viewer but is not registered by this run. A blocked
  // registration does not spoil the conversion: the run ends as converted and carries a warning.
  const TCase Cases[] = {
      {TSetUp::Plain, TRunEnd::Converted, TPreviousSubmission::None, true, true, false},
      {TSetUp::OldSubmissionKept, TRunEnd::Kept, TPreviousSubmission::Kept, true, false, false},
      {TSetUp::OldSubmissionReplaced, TRunEnd::Converted, TPreviousSubmission::Replaced, true, true, false},
      {TSetUp::NoHeaderTable, TRunEnd::Failed, TPreviousSubmission::None, false, false, false},
      {TSetUp::StopInStepOne, TRunEnd::Stopped, TPreviousSubmission::None, false, false, false},
      {TSetUp::ShortRow, TRunEnd::Raised, TPreviousSubmission::None, false, false, false},
      {TSetUp::RegistrationBlocked, TRunEnd::Converted, TPreviousSubmission::None, true, false, true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(static_cast<int>(Case.SetUp));
    TConverterRun Run;
    auto Tables = SmallDossierTables();
    if (Case.SetUp == TSetUp::NoHeaderTable) Tables.erase("dh_has");
    if (Case.SetUp == TSetUp::ShortRow) Tables["dh_com"] = {"1|UH1|Short row"};
    Run.WriteSource(Tables);
    if (Case.SetUp == TSetUp::OldSubmissionKept || Case.SetUp == TSetUp::OldSubmissionReplaced) {
      WriteFile(Run.VersionFolder() + "index.html", "old");
      Run.Ui.Answers = {Case.SetUp == TSetUp::OldSubmissionKept ? TMsgButton::No : TMsgButton::Yes};
    }
    if (Case.SetUp == TSetUp::RegistrationBlocked) {
      // The path without its trailing slash names a plain file here, so the registration folder
      // cannot be created at that place.
      std::string Blocked = Run.GlobalOptionPath();
      Blocked.pop_back();
      WriteFile(Blocked, "not a folder");
    }
    if (Case.SetUp == TSetUp::StopInStepOne)
      Run.Ui.OnNotify = [&](const TScriptedUserInterface::TNotification& N) {
        if (N.Code == 201 && N.State == 3) {
          Run.Ui.Answers.push_back(TMsgButton::Yes);
          DorviGlobals().SetAborted(true);
        }
      };
    auto& Converter = Run.NewConverter();
    // The short row makes Execute throw, so there is no return value to compare. The outcome is
    // still read below and must be complete after an exception too.
    if (Case.SetUp == TSetUp::ShortRow)
      EXPECT_THROW(Converter.Execute(), EDorviV2RangeError);
    else
      EXPECT_EQ(Converter.Execute(), Case.End == TRunEnd::Converted || Case.End == TRunEnd::Kept);
    // Cleared before the checks, so that a failing one cannot carry the stop into the next case.
    DorviGlobals().SetAborted(false);
    const TRunOutcome& Outcome = Converter.Outcome;
    EXPECT_EQ(Outcome.End, Case.End);
    EXPECT_EQ(Outcome.PreviousSubmission, Case.Previous);
    EXPECT_EQ(Outcome.Errors, Converter.Errors);
    EXPECT_EQ(Outcome.RaisedError.empty(), Case.End != TRunEnd::Raised) << Outcome.RaisedError;
    const bool Finished = Case.End == TRunEnd::Converted || Case.End == TRunEnd::Kept;
    // The path is given out only when a submission stands there at the end, new or kept. After a
    // failed, stopped or raised run it is empty.
    EXPECT_EQ(Outcome.VersionPath, Finished ? Run.VersionFolder() : "");
    EXPECT_EQ(Outcome.Viewer, Case.Viewer ? Run.VersionFolder() + "index.html" : "");
    EXPECT_EQ(Outcome.Registered(), Case.Registered);
    // The file name is also filled when writing it failed, so a non-empty name does not prove a
    // registration; Registered() does.
    EXPECT_EQ(Outcome.RegistrationFile.empty(), !Case.Registered && !Case.RegistrationWarning);
    if (Case.Registered) {
      EXPECT_TRUE(fs::exists(Outcome.RegistrationFile)) << Outcome.RegistrationFile;
    }
    const std::string Warning = Outcome.RegistrationWarning();
    const std::string WarningStart =
        Case.RegistrationWarning ? "the link registration could not be written to '" + Run.GlobalOptionPath() + "': "
                                 : "";
    // Only the start is compared, because the text after the colon is the reason for the failure.
    // Without an expected warning the start is empty and this passes for any text, so the next
    // check is the one that counts.
    EXPECT_EQ(Warning.substr(0, WarningStart.size()), WarningStart);
    EXPECT_EQ(Warning.empty(), !Case.RegistrationWarning) << Warning;
    // Equal times are allowed, since a short run can start and end within one tick of the clock.
    EXPECT_LE(Outcome.Started, Outcome.Ended);
  }
}
