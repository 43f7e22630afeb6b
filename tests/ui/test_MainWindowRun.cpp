// Whole conversions through the window: a converting run, a stopped and a not stopped
// one, a failed one, one that raises an error, and the same dorvi.xml as dorvi-convert.

#include <gtest/gtest.h>

#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "uConversionRun.h"
#include "uDirectoryEdit.h"
#include "uDorviConverter.h"
#include "uDorviDocumentCache.h"
#include "uDorviXml.h"
#include "uGlobalConfig.h"
#include "uCaseInsensitiveLookup.h"
#include "uIniFile.h"
#include "uTextFunctions.h"
#include "uUiTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Copies the sample dossier, so that a test may break its copy.
std::string CopyOfSample(const std::string& Folder) {
  const fs::path Index = fs::path(SampleDossier().IndexVolume).parent_path();
  const fs::path Target = fs::path(Folder) / Index.filename();
  fs::create_directories(Folder);
  fs::copy(Index, Target, fs::copy_options::recursive);
  return Target.string() + "/";
}

}  // namespace

class TWindowRun : public TUiTest {
protected:
  std::string Destination() const { return Work.Path() + "out/"; }

  // Presses the start button and returns when the run is over.
  void Start(TfrmMain& Window) { QTest::mouseClick(Control<QPushButton>(Window, "bbtnMakeXml"), Qt::LeftButton); }

  // Presses Stop from the event loop while the run goes on, as a person would.
  void PressStopLater(TfrmMain& Window) {
    QMetaObject::invokeMethod(Control<QPushButton>(Window, "bbtnMakeXml"), &QPushButton::click, Qt::QueuedConnection);
  }

  // Idle after a run; Status: what the status line holds then (the fingerprint after a
  // conversion, else nothing).
  void ExpectIdle(TfrmMain& Window, const std::string& Status = {}) {
    EXPECT_FALSE(Window.Running);
    EXPECT_EQ(Window.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(Control<QPushButton>(Window, "bbtnMakeXml")->text(), "&Start conversion");
    EXPECT_TRUE(Control<QPushButton>(Window, "bbtnMakeXml")->icon().isNull());
    EXPECT_TRUE(Control<QWidget>(Window, "edtSrcPath")->isEnabled());
    EXPECT_TRUE(Control<QWidget>(Window, "bbtnShowConfig")->isEnabled());
    // Nothing of the run's progress; where a submission lies after the run, if one does.
    const QString Progress = Control<QLabel>(Window, "stxProgress")->text();
    EXPECT_TRUE(Progress.isEmpty() || Progress.startsWith("Submission: ")) << Progress.toStdString();
    EXPECT_EQ(Control<QLabel>(Window, "stxStatus")->text().toStdString(), Status);
    EXPECT_EQ(Control<QProgressBar>(Window, "pgbProgress")->value(), 0);
    EXPECT_EQ(Control<QProgressBar>(Window, "pgbStatus")->value(), 0);
  }
};

TEST_F(TWindowRun, ConvertsAndOpensTheResult) {
  TBoxAnswerer Boxes;
  auto Window = NewWindow({"-FilesInFolder", "3"});
  SetPaths(*Window, SampleDossier().IndexVolume, Destination());
  bool SawRunning = false;
  Ui.AfterNotify = [&](int Code, int State, std::string_view) {
    if (Code == 206 && State == 3 && !SawRunning) {
      SawRunning = true;
      EXPECT_TRUE(Window->Running);
      EXPECT_EQ(Window->cursor().shape(), Qt::BusyCursor);
      EXPECT_EQ(Control<QPushButton>(*Window, "bbtnMakeXml")->text(), "&STOP");
      EXPECT_FALSE(Control<QWidget>(*Window, "edtDstPath")->isEnabled());
      EXPECT_FALSE(Control<QWidget>(*Window, "sbAbout")->isEnabled());
    }
    // The figures of the run below the two lines: every document and page counted once
    // the documents are done.
    if (Code == 207 && State == 3) {
      EXPECT_TRUE(Control<QLabel>(*Window, "stxRunProgress")->text().startsWith("8/8 documents, "))
          << Control<QLabel>(*Window, "stxRunProgress")->text().toStdString();
    }
    // A picture in the middle of the documents, with both lines written.
    if (Code > 0 && Code < 100 && !Control<QLabel>(*Window, "stxStatus")->text().isEmpty() &&
        Window->property("shot").isNull()) {
      Window->setProperty("shot", true);
      SaveScreenshot(*Window, "main-running");
    }
  };
  Start(*Window);
  EXPECT_TRUE(SawRunning);
  EXPECT_TRUE(Boxes.Boxes.empty()) << Boxes.Boxes[0].Text;
  ASSERT_NE(Window->Converter, nullptr);
  const std::string VersionPath = Window->Converter->GetVersionPath();
  EXPECT_TRUE(fs::exists(VersionPath + "dorvi.xml"));
  EXPECT_EQ(Window->Converter->FilesPerFolder, 3);
  fs::path Documents = fs::path(VersionPath) / "standard" / "documents";
  EXPECT_TRUE(fs::exists(Documents / "002"));  // eight documents, three per folder
  for (int Step = 0; Step < 15; ++Step) EXPECT_TRUE(MarkIs(*Window, Step, "BMP_OK")) << Step;
  // The window's submission passes the receiver's check, which finds the fingerprint the
  // window shows.
  const TRunResult Check = RunProgram({ProgramPath("dorvi-verify"), VersionPath}, Home);
  EXPECT_EQ(Check.ExitStatus, 0) << Check.Out << Check.Err;
  const size_t Shown = Check.Out.find("Fingerprint: ");
  ASSERT_NE(Shown, std::string::npos) << Check.Out;
  ExpectIdle(*Window, Check.Out.substr(Shown, 13 + 64));
  // What the run did and where the submission lies, below the lines.
  const std::string Done = Control<QLabel>(*Window, "stxRunProgress")->text().toStdString();
  EXPECT_EQ(Done.rfind("Converted in ", 0), 0u) << Done;
  EXPECT_NE(Done.find(": 8 documents (8 bound, 0 from the cache), 36 pages, "), std::string::npos) << Done;
  EXPECT_EQ(Control<QLabel>(*Window, "stxProgress")->text().toStdString(), "Submission: " + VersionPath);
  SaveScreenshot(*Window, "main-converted");

  auto* Result = Control<QPushButton>(*Window, "bbtnShowIndexHtml");
  ASSERT_TRUE(Result->isEnabled());
  QTest::mouseClick(Result, Qt::LeftButton);
  ASSERT_EQ(Shell.size(), 1u);
  EXPECT_EQ(Shell[0], std::make_pair(VersionPath + "index.html", std::string()));

  // The volume folders known after the run are stored.
  std::vector<std::string> Volumes;
  TGlobalConfig::ReadIniSection(VolumePathsSection, Home.OptionsIni(), Volumes);
  EXPECT_EQ(Volumes, Window->Converter->VolumePaths);
  EXPECT_FALSE(Volumes.empty());
}

TEST_F(TWindowRun, WritesTheSameDorviXmlAsTheCommandLine) {
  auto Window = NewWindow();
  SetPaths(*Window, SampleDossier().IndexVolume, Destination());
  Start(*Window);
  ASSERT_NE(Window->Converter, nullptr);
  const std::string WindowXml = ReadFile(Window->Converter->GetVersionPath() + "dorvi.xml");
  ASSERT_FALSE(WindowXml.empty());

  TRunResult Cli = RunProgram({ProgramPath("dorvi-convert"), SampleDossier().IndexVolume, Work.Path() + "cli/"}, Home);
  ASSERT_EQ(Cli.ExitStatus, 0) << Cli.Err;
  const std::string Relative = Window->Converter->GetVersionPath().substr(Destination().size());
  EXPECT_TRUE(ReadFile(Work.Path() + "cli/" + Relative + "dorvi.xml") == WindowXml);
}

// The window's runs keep their documents in the stored cache folder; one that cannot be
// written is said in one warning box after the run, which converted all the same.
TEST_F(TWindowRun, UsesTheStoredDocumentCache) {
  TBoxAnswerer Boxes;
  std::ofstream(Work.Path() + "file") << "not a folder";
  StoreCacheFolder(Work.Path() + "file/cache");
  auto Window = NewWindow();
  SetPaths(*Window, SampleDossier().IndexVolume, Destination());
  Start(*Window);
  for (int Step = 0; Step < 15; ++Step) EXPECT_TRUE(MarkIs(*Window, Step, "BMP_OK")) << Step;
  ASSERT_EQ(Boxes.Boxes.size(), 1u);
  EXPECT_EQ(Boxes.Boxes[0].Icon, QMessageBox::Warning);
  EXPECT_NE(Boxes.Boxes[0].Text.find("document cache"), std::string::npos) << Boxes.Boxes[0].Text;

  StoreCacheFolder(Work.Path() + "cache");
  fs::remove_all(Destination());
  Start(*Window);
  EXPECT_EQ(Boxes.Boxes.size(), 1u);
  EXPECT_GT(TDorviDocumentCache::FolderSize(Work.Path() + "cache"), 0);
}

TEST_F(TWindowRun, StopConfirmedDuringDocumentsRemovesTheVersionFolder) {
  TBoxAnswerer Boxes;
  Boxes.Queue("&Yes");  // "Do you really want to cancel?"
  auto Window = NewWindow();
  // The closing box is shown with the window already idle: no busy cursor behind it.
  std::vector<std::pair<bool, Qt::CursorShape>> StateAtBox;
  Boxes.OnBox = [&](QMessageBox&) { StateAtBox.emplace_back(Window->Running, Window->cursor().shape()); };
  SetPaths(*Window, SampleDossier().IndexVolume, Destination());
  std::string VersionPath;
  Ui.AfterNotify = [&](int Code, int State, std::string_view) {
    if (Code == 206 && State == 3) {
      VersionPath = Window->Converter->GetVersionPath();
      PressStopLater(*Window);
    }
  };
  Start(*Window);
  ASSERT_FALSE(VersionPath.empty());
  EXPECT_FALSE(fs::exists(VersionPath));
  ASSERT_GE(Boxes.Boxes.size(), 2u);
  EXPECT_EQ(Boxes.Boxes.front().Text, "Do you really want to cancel?");
  EXPECT_EQ(Boxes.Boxes.front().Buttons, (std::vector<std::string>{"&Yes", "&No"}));
  // With what was kept: this first run had no submission before it.
  EXPECT_EQ(Boxes.Boxes.back().Text, "Conversion aborted by user\n\nThere was no previous submission to keep.");
  EXPECT_EQ(Control<QLabel>(*Window, "stxRunProgress")->text(),
            "Conversion stopped: there was no previous submission to keep.");
  EXPECT_EQ(Boxes.Boxes.back().Icon, QMessageBox::Warning);
  EXPECT_EQ(StateAtBox.front(), std::make_pair(true, Qt::BusyCursor));  // the cancel question
  EXPECT_EQ(StateAtBox.back(), std::make_pair(false, Qt::ArrowCursor));
  EXPECT_TRUE(MarkIs(*Window, 6, "BMP_FAILED"));
  EXPECT_TRUE(MarkIsEmpty(*Window, 7));
  EXPECT_FALSE(Control<QPushButton>(*Window, "bbtnShowIndexHtml")->isEnabled());
  EXPECT_FALSE(DorviGlobals().Aborted());
  ExpectIdle(*Window);
}

// The close button during a run asks the stop question: Yes stops the run safely (the
// stopped first run leaves no version folder) and then closes the window; No lets the run
// finish and the window stays.
TEST_F(TWindowRun, CloseDuringARunAsksToCancelThenStopsAndCloses) {
  for (const bool Confirmed : {true, false}) {
    SCOPED_TRACE(Confirmed ? "Yes" : "No");
    TBoxAnswerer Boxes;
    Boxes.Queue(Confirmed ? "&Yes" : "&No");
    auto Window = NewWindow();
    Window->show();
    SetPaths(*Window, SampleDossier().IndexVolume, Destination() + (Confirmed ? "yes/" : "no/"));
    std::string VersionPath;
    Ui.AfterNotify = [&](int Code, int State, std::string_view) {
      if (Code == 206 && State == 3 && VersionPath.empty()) {
        VersionPath = Window->Converter->GetVersionPath();
        QMetaObject::invokeMethod(Window.get(), &QWidget::close, Qt::QueuedConnection);
      }
    };
    Start(*Window);
    Ui.AfterNotify = nullptr;
    ASSERT_FALSE(VersionPath.empty());
    ASSERT_GE(Boxes.Boxes.size(), 1u);
    EXPECT_EQ(Boxes.Boxes.front().Text, "Do you really want to cancel?");
    EXPECT_EQ(Window->isVisible(), !Confirmed);
    EXPECT_EQ(fs::exists(VersionPath + "dorvi.xml"), !Confirmed);
    if (Confirmed) {
      EXPECT_EQ(Boxes.Boxes.back().Text, "Conversion aborted by user\n\nThere was no previous submission to keep.");
    }
  }
}

// A stored setting that changes the run is shown before it starts and kept with its
// result: placeholder PDFs, which the result line names too.
TEST_F(TWindowRun, StoredSettingsInEffectAreShownAtTheStartAndWithTheResult) {
  TBoxAnswerer Boxes;
  DorviGlobals().SetCreateDummyPdf(true);
  auto Window = NewWindow();
  SetPaths(*Window, SampleDossier().IndexVolume, Destination());
  const std::string Line = "Stored settings in effect: blank placeholder PDFs instead of the page images (CreateDummyPdf)";
  std::string AtStart;
  Ui.AfterNotify = [&](int Code, int State, std::string_view) {
    // Cut to the line, whole in its tool tip.
    if (Code == 200 && State == 3) {
      auto* Label = Control<QLabel>(*Window, "stxRunProgress");
      AtStart = (Label->toolTip().isEmpty() ? Label->text() : Label->toolTip()).toStdString();
      EXPECT_TRUE(Label->text().startsWith("Stored settings in effect: blank placeholder PDFs"));
    }
  };
  Start(*Window);
  Ui.AfterNotify = nullptr;
  DorviGlobals().SetCreateDummyPdf(false);
  EXPECT_EQ(AtStart, Line);
  auto* Result = Control<QLabel>(*Window, "stxRunProgress");
  EXPECT_TRUE(Result->text().startsWith("Converted in ")) << Result->text().toStdString();
  EXPECT_NE(Result->text().indexOf(": 8 documents (placeholders), "), -1) << Result->text().toStdString();
  EXPECT_TRUE(Result->toolTip().endsWith(QString::fromStdString(Line))) << Result->toolTip().toStdString();
}

TEST_F(TWindowRun, StopDeclinedLetsTheRunFinish) {
  // Declined with No, or with Escape (an empty answer presses the box's escape button).
  for (const std::string Answer : {"&No", ""}) {
    SCOPED_TRACE(Answer.empty() ? "Escape" : Answer);
    TBoxAnswerer Boxes;
    if (!Answer.empty()) Boxes.Queue(Answer);
    auto Window = NewWindow();
    SetPaths(*Window, SampleDossier().IndexVolume, Destination() + (Answer.empty() ? "escape/" : "no/"));
    Ui.AfterNotify = [&](int Code, int State, std::string_view) {
      if (Code == 206 && State == 3) PressStopLater(*Window);
    };
    Start(*Window);
    Ui.AfterNotify = nullptr;
    // One question; the second run also tells that the links now lead to its folder.
    std::vector<TBoxAnswerer::TBox> Questions;
    for (const auto& Box : Boxes.Boxes)
      if (Box.Icon == QMessageBox::Question) Questions.push_back(Box);
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Questions[0].Text, "Do you really want to cancel?");
    EXPECT_EQ(Boxes.Boxes.size(), Answer.empty() ? 2u : 1u);
    for (int Step = 0; Step < 15; ++Step) EXPECT_TRUE(MarkIs(*Window, Step, "BMP_OK")) << Step;
    EXPECT_TRUE(fs::exists(Window->Converter->GetVersionPath() + "dorvi.xml"));
    EXPECT_TRUE(Control<QPushButton>(*Window, "bbtnShowIndexHtml")->isEnabled());
  }
}

TEST_F(TWindowRun, StopBeforeTheOldSubmissionIsReplacedKeepsIt) {
  // A first run leaves a submission; the second is stopped during step 00 and refuses
  // to overwrite: the old submission must survive the clean-up after the stop.
  TBoxAnswerer Boxes;
  auto Window = NewWindow();
  SetPaths(*Window, SampleDossier().IndexVolume, Destination());
  Start(*Window);
  const std::string VersionPath = Window->Converter->GetVersionPath();
  ASSERT_TRUE(fs::exists(VersionPath + "index.html"));

  Boxes.Queue("&Yes");  // cancel
  Boxes.Queue("&No");   // overwrite
  Ui.AfterNotify = [&](int Code, int State, std::string_view) {
    if (Code == 200 && State == 3) PressStopLater(*Window);
  };
  Start(*Window);
  EXPECT_TRUE(fs::exists(VersionPath + "dorvi.xml"));
  EXPECT_EQ(Boxes.Boxes.back().Text,
            "Conversion aborted by user\n\nThe previous submission in " + VersionPath + " was kept unchanged.");
}

TEST_F(TWindowRun, StopDuringDocumentsOfAReconversionPutsThePreviousSubmissionBack) {
  TBoxAnswerer Boxes;
  auto Window = NewWindow();
  SetPaths(*Window, SampleDossier().IndexVolume, Destination());
  Start(*Window);
  const std::string VersionPath = Window->Converter->GetVersionPath();
  const auto Previous = TreeFiles(VersionPath);
  ASSERT_TRUE(Previous.count("index.html"));

  Boxes.Queue("&Yes");  // overwrite
  Boxes.Queue("&Yes");  // cancel
  Ui.AfterNotify = [&](int Code, int State, std::string_view) {
    if (Code == 206 && State == 3) PressStopLater(*Window);
  };
  Start(*Window);
  ASSERT_GE(Boxes.Boxes.size(), 3u);
  EXPECT_EQ(Boxes.Boxes[Boxes.Boxes.size() - 2].Text, "Do you really want to cancel?");
  EXPECT_EQ(Boxes.Boxes.back().Text,
            "Conversion aborted by user\n\nThe previous submission in " + VersionPath + " was kept unchanged.");
  EXPECT_EQ(Control<QLabel>(*Window, "stxRunProgress")->text(), "Conversion stopped: the previous submission was kept unchanged.");
  EXPECT_EQ(Control<QLabel>(*Window, "stxProgress")->text().toStdString(), "Submission: " + VersionPath);
  SaveScreenshot(*Window, "main-stopped");
  EXPECT_TRUE(MarkIs(*Window, 6, "BMP_FAILED"));
  EXPECT_TRUE(TreeFiles(VersionPath) == Previous);
  EXPECT_EQ(FolderEntries(fs::path(VersionPath).parent_path().parent_path().string()),
            std::vector<std::string>{fs::path(VersionPath).parent_path().filename().string()});
  // "Show Result" opens the previous submission again.
  EXPECT_TRUE(Control<QPushButton>(*Window, "bbtnShowIndexHtml")->isEnabled());
  ExpectIdle(*Window);
}

TEST_F(TWindowRun, FailedRunShowsTheErrors) {
  const std::string Source = CopyOfSample(Work.Path() + "broken");
  fs::remove(FindPathIgnoringCase(Source + "index/dh_has").value());
  TBoxAnswerer Boxes;
  auto Window = NewWindow();
  SetPaths(*Window, Source, Destination());
  Start(*Window);
  ASSERT_EQ(Boxes.Boxes.size(), 1u);
  EXPECT_EQ(Boxes.Boxes[0].Icon, QMessageBox::Critical);
  EXPECT_EQ(Boxes.Boxes[0].Text,
            "Conversion failed with the following errors:\n" + Window->Converter->GetErrorText());
  EXPECT_NE(Boxes.Boxes[0].Text.find("Mandatory index file \"dh_has\" not found!"), std::string::npos);
  EXPECT_TRUE(MarkIs(*Window, 1, "BMP_FAILED"));
  EXPECT_FALSE(Control<QPushButton>(*Window, "bbtnShowIndexHtml")->isEnabled());
  ExpectIdle(*Window);
  SaveScreenshot(*Window, "main-failed");
}

TEST_F(TWindowRun, RaisedErrorIsShownAndTheWindowIsIdleAgain) {
  // A company row without its name: reading beyond the row's end raises an error.
  const std::string Source = CopyOfSample(Work.Path() + "raising");
  const std::string Companies = FindPathIgnoringCase(Source + "index/dh_com").value();
  const std::string Row = ReadFile(Companies);
  const size_t SecondBar = Row.find('|', Row.find('|') + 1);  // after number and UHID
  ASSERT_NE(SecondBar, std::string::npos);
  { std::ofstream(Companies, std::ios::trunc) << Row.substr(0, SecondBar) << "|Short row\r\n"; }
  TBoxAnswerer Boxes;
  auto Window = NewWindow();
  bool IdleAtBox = false;
  Boxes.OnBox = [&](QMessageBox&) { IdleAtBox = !Window->Running && Window->cursor().shape() == Qt::ArrowCursor; };
  SetPaths(*Window, Source, Destination());
  Start(*Window);
  ASSERT_EQ(Boxes.Boxes.size(), 1u);
  EXPECT_TRUE(IdleAtBox);
  EXPECT_EQ(Boxes.Boxes[0].Icon, QMessageBox::Critical);
  EXPECT_EQ(Boxes.Boxes[0].Title, "DORVI Conversion Program");
  EXPECT_FALSE(Boxes.Boxes[0].Text.empty());
  EXPECT_TRUE(MarkIs(*Window, 2, "BMP_FAILED"));
  ExpectIdle(*Window);
  EXPECT_TRUE(Window->close());
}

TEST_F(TWindowRun, WrongPathsAreToldPlainlyAndNothingIsWritten) {
  const std::string Copy = CopyOfSample(Work.Path() + "parent");
  WriteFile(Work.Path() + "a-file", "x");
  struct TCase {
    const char* Name;
    std::string Source, Destination, Text;
    std::string NotMade;  // a folder the refusal must not have made
  };
  const std::string Failed = "Conversion failed with the following errors:\nPath to Dorvi V2 does not exists:\n";
  const TCase Cases[] = {
      {"a mistyped source", Work.Path() + "typo", Destination(),
       Failed + "\"" + Work.Path() + "typo/\"\nNo such directory.", Destination() + "DS000001"},
      {"a folder that holds the index volume", Work.Path() + "parent", Destination(),
       Failed + "\"" + Work.Path() + "parent/\"\nNot a V2 index volume (no index/ folder and label.txt); did you mean '" +
           Copy.substr(0, Copy.size() - 1) + "'?",
       Destination() + "DS000001"},
      {"a destination below a file", Copy, Work.Path() + "a-file/out",
       "Cannot write to the destination \"" + Work.Path() + "a-file/out\":\nNot a directory", ""},
      {"a destination inside the dossier", Copy, Copy + "FILES/out",
       "The destination '" + Copy + "FILES/out' lies inside the folder '" + Copy + "' of volume " +
           fs::path(Copy).parent_path().filename().string() +
           " of the dossier; a conversion would write into the dossier (choose a destination outside it).",
       Copy + "FILES/out"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TBoxAnswerer Boxes;
    auto Window = NewWindow();
    SetPaths(*Window, Case.Source, Case.Destination);
    Start(*Window);
    ASSERT_EQ(Boxes.Boxes.size(), 1u);
    EXPECT_EQ(Boxes.Boxes[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(Boxes.Boxes[0].Text, Case.Text);
    if (!Case.NotMade.empty()) {
      EXPECT_FALSE(fs::exists(Case.NotMade));
    }
    EXPECT_FALSE(Window->Running);
  }
}

TEST_F(TWindowRun, TheMarksOfThePreviousRunGoWhenARunStarts) {
  TBoxAnswerer Boxes;
  auto Window = NewWindow();
  for (int Step = 0; Step < 15; ++Step) Window->WMConversionProgress(200 + Step, 1, {});
  // This run fails before step 00: nothing of it may look like the success before.
  SetPaths(*Window, Work.Path() + "typo", Destination());
  Start(*Window);
  ASSERT_EQ(Boxes.Boxes.size(), 1u);
  for (int Step = 0; Step < 15; ++Step) EXPECT_TRUE(MarkIsEmpty(*Window, Step)) << Step;
}

// A second run into the same folder asks whether to overwrite: the first run's submission
// line and fingerprint are gone by then, only this run's settings line stands.
TEST_F(TWindowRun, TheResultOfThePreviousRunGoesWhenARunStarts) {
  TBoxAnswerer Boxes;
  auto Window = NewWindow();
  SetPaths(*Window, SampleDossier().IndexVolume, Destination());
  Start(*Window);
  ASSERT_EQ(Control<QLabel>(*Window, "stxStatus")->text().toStdString().rfind("Fingerprint: ", 0), 0u);
  std::vector<std::string> Shown;
  Boxes.OnBox = [&](QMessageBox& Box) {
    if (Box.text().toStdString().rfind("Do you want to overwrite", 0) != 0) return;
    SaveScreenshot(*Window, "main-overwrite-question");
    for (const char* Name : {"stxStatus", "stxProgress", "stxRunProgress"})
      Shown.push_back(Control<QLabel>(*Window, Name)->text().toStdString());
  };
  Boxes.Queue("&Yes");
  Start(*Window);
  ASSERT_EQ(Shown.size(), 3u);
  for (const std::string& Line : Shown) {
    EXPECT_EQ(Line.find("Fingerprint:"), std::string::npos) << Line;
    EXPECT_EQ(Line.find("Submission:"), std::string::npos) << Line;
  }
  // The overwriting run ends with a fingerprint of its own.
  EXPECT_EQ(Control<QLabel>(*Window, "stxStatus")->text().toStdString().rfind("Fingerprint: ", 0), 0u);
}

TEST_F(TWindowRun, ShowResultThatTheDesktopCannotOpenShowsTheCommand) {
  // A converter whose version folder holds index.html, as after a converting run.
  auto Result = std::make_shared<TDorviConverter>();
  Result->SetDestinationPath(Work.Path() + "out/DS000001");
  Result->Xml->VersionNode()->SetAttribute("version", "01.00");
  const std::string Index = Result->GetVersionPath() + "index.html";
  WriteFile(Index, "<html></html>");
  const std::string Expected = "Error while executing the following command line:\n\"xdg-open " + Index + "\"";

  // The start itself fails.
  {
    TBoxAnswerer Boxes;
    auto Window = NewWindow();
    Window->Converter = Result;
    Window->OnShellOpen = [](const std::string&, const std::string&) { return false; };
    Window->bbtnShowIndexHtmlClick();
    ASSERT_EQ(Boxes.Boxes.size(), 1u);
    EXPECT_EQ(Boxes.Boxes[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(Boxes.Boxes[0].Text, Expected);
  }
  // xdg-open starts, finds nothing to open the page with, and ends with status 3.
  {
    WriteFile(Work.Path() + "bin/xdg-open", "#!/bin/sh\nexit 3\n");
    fs::permissions(Work.Path() + "bin/xdg-open", fs::perms::owner_all);
    TEnvVar Path("PATH", Work.Path() + "bin:/usr/bin:/bin");
    TBoxAnswerer Boxes;
    TfrmMain Window(Ui, {});  // the window's own way to the desktop
    Window.Converter = Result;
    Window.bbtnShowIndexHtmlClick();
    ASSERT_TRUE(WaitFor([&] { return !Boxes.Boxes.empty(); }));
    EXPECT_EQ(Boxes.Boxes[0].Text, Expected);
  }
}

TEST_F(TWindowRun, SettingsThatCannotBeWrittenAreToldApartFromAConvertedRun) {
  auto Window = NewWindow();
  // The options file's folder cannot be made: its parent is a link to nowhere.
  const fs::path Config = fs::path(Home.ConfigHome()).parent_path();
  fs::remove_all(Config);
  fs::create_symlink(Work.Path() + "nowhere/config", Config);
  TBoxAnswerer Boxes;
  SetPaths(*Window, SampleDossier().IndexVolume, Destination());
  Start(*Window);
  ASSERT_EQ(Boxes.Boxes.size(), 1u);
  EXPECT_EQ(Boxes.Boxes[0].Icon, QMessageBox::Warning);
  EXPECT_EQ(Boxes.Boxes[0].Text.rfind("The volume folders could not be stored in the settings:\nCannot write file \"", 0), 0u)
      << Boxes.Boxes[0].Text;
  EXPECT_NE(Boxes.Boxes[0].Text.find("\": File exists"), std::string::npos) << Boxes.Boxes[0].Text;
  for (int Step = 0; Step < 15; ++Step) EXPECT_TRUE(MarkIs(*Window, Step, "BMP_OK")) << Step;
  EXPECT_TRUE(Control<QPushButton>(*Window, "bbtnShowIndexHtml")->isEnabled());
}

TEST_F(TWindowRun, WindowDestroyedDuringARunLetsTheRunEndQuietly) {
  TBoxAnswerer Boxes;
  auto Window = NewWindow();
  SetPaths(*Window, SampleDossier().IndexVolume, Destination());
  TfrmMain* Raw = Window.get();
  std::string VersionPath;
  int NotifiedAfter = 0;
  Ui.AfterNotify = [&](int Code, int State, std::string_view) {
    if (!Window) {
      ++NotifiedAfter;
    } else if (Code == 206 && State == 3) {
      VersionPath = Window->Converter->GetVersionPath();
      Window.reset();  // the window goes while the engine is inside step 06
    }
  };
  Raw->bbtnMakeXmlClick();  // returns once the run, which kept its converter, has ended
  EXPECT_EQ(Window, nullptr);
  EXPECT_EQ(NotifiedAfter, 0);  // the window's front end was uninstalled with it
  EXPECT_TRUE(Boxes.Boxes.empty());
  EXPECT_TRUE(fs::exists(VersionPath + "dorvi.xml"));  // the run itself went on to its end
}

TEST_F(TWindowRun, TheOutcomeIsShownBeforeAFailureToStoreTheVolumeFolders) {
  struct TCase {
    const char* Name;
    bool Broken;           // a dossier without dh_has fails; the other is stopped in step 06
    std::string Outcome;   // the box that tells how the run ended
  };
  const TCase Cases[] = {
      {"failed", true, "Conversion failed with the following errors:\nMandatory index file \"dh_has\" not found!"},
      {"stopped", false, "Conversion aborted by user"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Source = CopyOfSample(Work.Path() + Case.Name);
    if (Case.Broken) fs::remove(FindPathIgnoringCase(Source + "index/dh_has").value());
    TBoxAnswerer Boxes;
    if (!Case.Broken) Boxes.Queue("&Yes");  // "Do you really want to cancel?"
    auto Window = NewWindow();
    SetPaths(*Window, Source, Destination() + Case.Name + "/");
    // While the run goes on, the options file becomes a folder: it can be read (as
    // empty) but not written.
    Ui.AfterNotify = [&](int Code, int State, std::string_view) {
      if (Code == 201 && State == 3) {
        fs::remove(Home.OptionsIni());
        fs::create_directories(Home.OptionsIni());
      }
      if (!Case.Broken && Code == 206 && State == 3) PressStopLater(*Window);
    };
    Start(*Window);
    Ui.AfterNotify = nullptr;
    ASSERT_GE(Boxes.Boxes.size(), 2u);
    const TBoxAnswerer::TBox& Outcome = Boxes.Boxes[Boxes.Boxes.size() - 2];
    const TBoxAnswerer::TBox& Storing = Boxes.Boxes.back();
    EXPECT_EQ(Outcome.Text.substr(0, Case.Outcome.size()), Case.Outcome);
    // Told apart from the outcome, as a warning: the submission lacks nothing for it.
    EXPECT_EQ(Storing.Icon, QMessageBox::Warning);
    EXPECT_EQ(Storing.Title, "DORVI Conversion Program");
    EXPECT_EQ(Storing.Text.rfind("The volume folders could not be stored in the settings:\n", 0), 0u) << Storing.Text;
    EXPECT_NE(Storing.Text.find(Home.OptionsIni()), std::string::npos) << Storing.Text;
    ExpectIdle(*Window);
    fs::remove_all(Home.OptionsIni());
  }
}

// The submission is complete when only its link registration cannot be written: the
// window shows that as a warning of a converted run, as dorvi-convert does, and stores
// the volume folders the run knew.
TEST_F(TWindowRun, ARunWhoseLinkRegistrationFailedWarnsAndStoresItsVolumeFolders) {
  // The global options path is a file: the link registration cannot be written there.
  fs::create_directories(Home.DataHome());
  { std::ofstream(Home.DataHome() + "DORVI") << "not a folder"; }
  TGlobalConfig::WriteIniSection(VolumePathsSection, Home.OptionsIni(), false, {"EARLIER=/earlier/"});
  TBoxAnswerer Boxes;
  auto Window = NewWindow();
  SetPaths(*Window, SampleDossier().IndexVolume, Destination());
  Start(*Window);
  ASSERT_EQ(Boxes.Boxes.size(), 1u);
  EXPECT_EQ(Boxes.Boxes[0].Icon, QMessageBox::Warning);
  const std::string& Text = Boxes.Boxes[0].Text;
  EXPECT_EQ(Text.rfind("Conversion finished with the following warnings:\n", 0), 0u) << Text;
  EXPECT_NE(Text.find("The link registration could not be written to '" + Home.DataHome() + "DORVI/': "),
            std::string::npos)
      << Text;
  EXPECT_NE(Text.find(Window->Converter->LinkRegistrationError), std::string::npos) << Text;
  EXPECT_NE(Text.find("; links to this submission will ask for its index.html."), std::string::npos) << Text;
  std::vector<std::string> Volumes;
  TGlobalConfig::ReadIniSection(VolumePathsSection, Home.OptionsIni(), Volumes);
  EXPECT_GT(Volumes.size(), 1u);
  EXPECT_NE(std::find(Volumes.begin(), Volumes.end(), "EARLIER=/earlier/"), Volumes.end());
  EXPECT_TRUE(Control<QPushButton>(*Window, "bbtnShowIndexHtml")->isEnabled());
  // A converted run: its fingerprint is in the status line.
  const std::string Status = Control<QLabel>(*Window, "stxStatus")->text().toStdString();
  EXPECT_EQ(Status.rfind("Fingerprint: ", 0), 0u) << Status;
  ExpectIdle(*Window, Status);
}

TEST_F(TWindowRun, AConvertedRunTellsItsRenamedFilesInOneBox) {
  const std::string Source = CopyOfSample(Work.Path() + "names");
  const std::string Files = FindPathIgnoringCase(Source + "FILES").value() + "/";
  { std::ofstream(Files + "caf\xE9.txt") << "latin"; }
  { std::ofstream(Files + "a\tb.txt") << "tab"; }
  TBoxAnswerer Boxes;
  Boxes.OnBox = [](QMessageBox& Box) { SaveScreenshot(Box, "box-renamed-files"); };
  auto Window = NewWindow();
  SetPaths(*Window, Source, Destination());
  Start(*Window);
  // The step of the additional files, which renamed them, ends with the warning mark.
  for (int Step = 0; Step < 15; ++Step)
    EXPECT_TRUE(MarkIs(*Window, Step, Step == 10 ? "BMP_WARN" : "BMP_OK")) << Step;
  ASSERT_EQ(Boxes.Boxes.size(), 1u);
  EXPECT_EQ(Boxes.Boxes[0].Icon, QMessageBox::Warning);
  EXPECT_EQ(Boxes.Boxes[0].Text,
            "Conversion finished with the following warnings:\n"
            "The additional file \"FILES/a\\tb.txt\" was copied as \"additional-files/a_b.txt\": its name is "
            "not UTF-8 text without control characters.\n"
            "The additional file \"FILES/caf\\xE9.txt\" was copied as \"additional-files/caf\xC3\xA9.txt\": its "
            "name is not UTF-8 text without control characters.");
  EXPECT_TRUE(Control<QPushButton>(*Window, "bbtnShowIndexHtml")->isEnabled());
}

// The same dossier converted into a trial folder, then into the final one: the second
// run says in a box that its links now open the final submission, not the trial one;
// converting into the final folder again re-points nothing.
TEST_F(TWindowRun, ARunThatRepointsTheLinksSaysFromWhereToWhere) {
  const auto IndexBelow = [](const std::string& Folder) {
    for (const auto& Entry : fs::recursive_directory_iterator(Folder))
      if (Entry.path().filename() == "index.html") return Entry.path().string();
    return std::string();
  };
  auto Window = NewWindow();
  const struct {
    const char* Name;
    bool Repointed;  // the links led to the run before's submission, in another folder
  } Runs[] = {{"trial", false}, {"final", true}, {"final", false}};
  std::string Before;  // the index.html of the run before
  for (const auto& R : Runs) {
    SCOPED_TRACE(R.Name);
    TBoxAnswerer Boxes;
    Boxes.Queue("&Yes");  // the third run replaces the submission of the second
    Boxes.OnBox = [](QMessageBox& Box) {
      if (Box.icon() == QMessageBox::Information) SaveScreenshot(Box, "box-links-repointed");
    };
    SetPaths(*Window, SampleDossier().IndexVolume, Work.Path() + R.Name + "/");
    Start(*Window);
    const std::string Index = IndexBelow(Work.Path() + R.Name + "/");
    ASSERT_FALSE(Index.empty());
    std::vector<std::string> Told;
    for (const auto& Box : Boxes.Boxes)
      if (Box.Icon == QMessageBox::Information) Told.push_back(Box.Text);
    if (R.Repointed) {
      ASSERT_EQ(Told.size(), 1u);
      EXPECT_NE(Told[0].find("led to\n" + Before + "\nuntil now; they now open\n" + Index), std::string::npos)
          << Told[0];
    } else {
      EXPECT_TRUE(Told.empty());
    }
    Before = Index;
  }
}

TEST_F(TWindowRun, QuestionsShowTheDossiersCodePageTitlesAsLetters) {
  // Every attachment a PDF rendition; the one titled "Ecotoxicology \xFC" "berblick annex 3"
  // (the title in a single-byte code page, as the sample writes it) has its document's
  // page count, so step 12 asks about it.
  TRunResult Sample = RunProgram({ProgramPath("dorvi-sample"), "--pages", "36", "--documents", "8", "--attachments",
                                  "8", "--renditions", "8", "--seed", "1", Work.Path() + "sample"},
                                 Home);
  ASSERT_EQ(Sample.ExitStatus, 0) << Sample.Err;
  const std::string Index = FindPathIgnoringCase(Work.Path() + "sample/DS000001_001").value() + "/";
  const std::string Asked = "the attachment \"Ecotoxicology \xC3\xBC" "berblick annex 3\".";
  TBoxAnswerer Boxes;
  for (int k = 0; k < 8; ++k) Boxes.Queue("&No");
  Boxes.OnBox = [&](QMessageBox& Box) {
    if (Box.text().toStdString().find(Asked) != std::string::npos) SaveScreenshot(Box, "box-question-code-page");
  };
  auto Window = NewWindow();
  SetPaths(*Window, Index, Destination());
  Start(*Window);
  bool Seen = false;
  for (const TBoxAnswerer::TBox& Box : Boxes.Boxes) {
    SCOPED_TRACE(Box.Text);
    Seen = Seen || Box.Text.find(Asked) != std::string::npos;
    EXPECT_EQ(Box.Text.find("\xEF\xBF\xBD"), std::string::npos);  // no replacement character
  }
  EXPECT_TRUE(Seen);
  EXPECT_TRUE(MarkIs(*Window, 12, "BMP_OK"));
}
