// The main window without a full run: its controls and states, the checks before a
// run, the refused source folder, the notifications, the stored placement and paths,
// and the keyboard.

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <filesystem>
#include <fstream>

#include "uDirectoryEdit.h"
#include "uDorviConverter.h"
#include "uIniFile.h"
#include "uUiTestSupport.h"

namespace fs = std::filesystem;

namespace {

// The index is the step number used everywhere in these tests: entry n is the expected text of
// label lblProgress<n>, written with two digits, and step n is reported with code 200 + n. Entry
// 6, "Create documents", therefore belongs to lblProgress06 and code 206. The loops over the steps
// count to 15 literally, so a new entry needs them changed as well.
const char* const StepLabels[15] = {
    "Read label.txt and index files", "Fill header information", "Fill company information",
    "Fill product information", "Fill active substance information", "Fill concentration information",
    "Create documents", "Fill table of content", "Create hyperlinks", "Copy attachments",
    "Copy additional files", "Check for duplicate documents", "Replace document by equivalent attachment",
    "Save dorvi.xml", "Copy content of utils directory"};

}  // namespace

using TMainWindow = TUiTest;

namespace {

// Makes the window the active one, as a click on it would (a closed box may leave no
// window active on the offscreen platform).
void Activate(QWidget& Window) {
  QApplication::setActiveWindow(&Window);
  Window.activateWindow();
  // A fatal assertion returns from this helper only. The calling test goes on, and its keyboard
  // checks then fail as well.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
}

}  // namespace

TEST_F(TMainWindow, OpensIdleWithEveryControl) {
  TBoxAnswerer Boxes;
  auto Window = NewWindow();
  EXPECT_EQ(Window->windowTitle().toStdString(), TitleText(false));
  EXPECT_EQ(Window->size(), QSize(552, 520));
  // The opening size is also the minimum, so the window can only grow from here. The growth
  // figures further down are measured from 552 x 520.
  EXPECT_EQ(Window->minimumSize(), QSize(552, 520));

  auto* Start = Control<QPushButton>(*Window, "bbtnMakeXml");
  // The text at opening has a capital C, while SetRunning(false) sets "&Start conversion" with a
  // small one. The comparison is exact, so the two spellings are not interchangeable in these
  // tests.
  EXPECT_EQ(Start->text(), "&Start Conversion");
  EXPECT_TRUE(Start->isEnabled());
  EXPECT_TRUE(Start->icon().isNull());
  EXPECT_EQ(Window->focusWidget(), Start);  // has the focus once the window is active
  EXPECT_EQ(Control<QPushButton>(*Window, "bbtnShowIndexHtml")->text(), "Show &Result");
  EXPECT_FALSE(Control<QPushButton>(*Window, "bbtnShowIndexHtml")->isEnabled());
  EXPECT_EQ(Control<QPushButton>(*Window, "bbtnShowConfig")->text(), "&Configuration");
  EXPECT_TRUE(Control<QPushButton>(*Window, "bbtnShowConfig")->isEnabled());
  // A doubled ampersand is how Qt writes a literal one, so this button shows "About & Support" and
  // has no accelerator letter.
  EXPECT_EQ(Control<QToolButton>(*Window, "sbAbout")->text(), "About && Support");
  // The ampersand makes V the accelerator. A label cannot take the input itself, so Alt+V goes on
  // to the source field, as the keyboard test checks.
  EXPECT_EQ(Control<QLabel>(*Window, "lblSourcePath")->text(), "Source: DORVI V2 index &volume");
  EXPECT_EQ(Control<QLabel>(*Window, "lblDestinationPath")->text(), "&Destination: DORVI.xml (v3) path");
  EXPECT_EQ(Control<QLabel>(*Window, "imgLogo")->pixmap().size(), QSize(96, 101));
  EXPECT_GE(Control<TDirectoryEdit>(*Window, "edtSrcPath")->width(), 402);
  EXPECT_EQ(Control<QProgressBar>(*Window, "pgbProgress")->width(), 200);
  EXPECT_EQ(Control<QProgressBar>(*Window, "pgbStatus")->width(), 200);
  for (int Step = 0; Step < 15; ++Step) {
    SCOPED_TRACE(Step);
    // The number is padded to two digits, so step 7 looks up "lblProgress07".
    EXPECT_EQ(Control<QLabel>(*Window, QString::asprintf("lblProgress%02d", Step).toLatin1())->text().toStdString(),
              StepLabels[Step]);
    EXPECT_TRUE(MarkIsEmpty(*Window, Step));
  }
  EXPECT_TRUE(Control<QLabel>(*Window, "stxProgress")->text().isEmpty());
  EXPECT_TRUE(Control<QLabel>(*Window, "stxStatus")->text().isEmpty());
  EXPECT_EQ(Window->cursor().shape(), Qt::ArrowCursor);
  EXPECT_TRUE(Boxes.Boxes.empty());

  // Growing the window stretches the fields and keeps the logo at the right edge, at the
  // top beside the source field; the buttons stay under the fields and the steps' panel
  // takes the new height.
  auto* Logo = Control<QLabel>(*Window, "imgLogo");
  // Positions are mapped to window coordinates because a widget's own y counts from its parent.
  // Only then can values of widgets in different panels be compared before and after the resize.
  const auto Top = [&](const char* Name) { return Control<QWidget>(*Window, Name)->mapTo(Window.get(), QPoint(0, 0)).y(); };
  const int LogoBefore = Top("imgLogo"), ButtonsBefore = Top("bbtnMakeXml");
  const int PanelBefore = Control<QWidget>(*Window, "pnlProgress")->height();
  Window->resize(800, 800);
  // Lets pending layout events run, so that the widths and positions below are those of the new
  // size.
  QApplication::processEvents();
  // The window becomes 800 - 552 = 248 pixels wider and the field must gain at least 240 of them,
  // which leaves 8 pixels for rounding and margins.
  EXPECT_GE(Control<TDirectoryEdit>(*Window, "edtSrcPath")->width(), 402 + 240);
  EXPECT_GE(Logo->mapTo(Window.get(), QPoint(Logo->width(), 0)).x(), 800 - 12);
  EXPECT_EQ(Top("imgLogo"), LogoBefore);
  EXPECT_EQ(Top("bbtnMakeXml"), ButtonsBefore);
  // The window becomes 800 - 520 = 280 pixels higher, and the panel must take at least 270 of
  // them.
  EXPECT_GE(Control<QWidget>(*Window, "pnlProgress")->height(), PanelBefore + 800 - 520 - 10);
  SaveScreenshot(*Window, "main-window-grown");
}

TEST_F(TMainWindow, WithoutScanBinderTheStartButtonStaysDisabled) {
  // The settings as they are made beside a program folder without the converter.
  TDorviGlobals Missing(Work.Path());
  ASSERT_FALSE(Missing.ConverterFound);
  // The globals are shared, so they have to be changed before the window is made: it reports the
  // missing converter while opening.
  DorviGlobals().ConverterFound = Missing.ConverterFound;
  DorviGlobals().ConverterPath = Missing.ConverterPath;

  TBoxAnswerer Boxes;
  auto Window = NewWindow();
  // The box may come only from the event loop, after NewWindow has returned. The next wait then
  // lets it close again before the boxes are counted; its own result is not checked.
  ASSERT_TRUE(WaitFor([&] { return !Boxes.Boxes.empty(); }));
  WaitFor([&] { return !QApplication::activeModalWidget(); }, 5000);
  ASSERT_EQ(Boxes.Boxes.size(), 1u);
  EXPECT_EQ(Boxes.Boxes[0].Title, "Missing library");
  EXPECT_EQ(Boxes.Boxes[0].Text, "ScanBinder converter not found!");
  EXPECT_EQ(Boxes.Boxes[0].Buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(Control<QLabel>(*Window, "stxStatus")->text(), "ScanBinder converter not found!");
  EXPECT_FALSE(Control<QPushButton>(*Window, "bbtnMakeXml")->isEnabled());
  EXPECT_TRUE(Control<QPushButton>(*Window, "bbtnShowConfig")->isEnabled());
}

TEST_F(TMainWindow, EmptyFieldsAreRefusedBeforeAnythingStarts) {
  struct TCase {
    std::string Source, Destination, Warning;
  };
  // The second case leaves both fields empty and still expects the source warning, which fixes the
  // order of the checks: source first, then destination. The third has a usable source, so that
  // only the destination can be refused.
  const TCase Cases[] = {
      {"", Work.Path() + "out", "Source path is not specified!"},
      {"", "", "Source path is not specified!"},
      {SampleDossier().IndexVolume, "", "Destination path is not specified!"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Warning);
    // Declared before the window and so destroyed after it: a box that appears while the window
    // goes down still finds an answerer. Both are made anew for each case, so the count of one box
    // holds for every case.
    TBoxAnswerer Boxes;
    auto Window = NewWindow();
    SetPaths(*Window, Case.Source, Case.Destination);
    QTest::mouseClick(Control<QPushButton>(*Window, "bbtnMakeXml"), Qt::LeftButton);
    ASSERT_EQ(Boxes.Boxes.size(), 1u);
    EXPECT_EQ(Boxes.Boxes[0].Title, "DORVI Conversion Program");
    EXPECT_EQ(Boxes.Boxes[0].Text, Case.Warning);
    EXPECT_EQ(Boxes.Boxes[0].Icon, QMessageBox::Warning);
    // The refusal has to come before a converter is made, not only before it runs.
    EXPECT_EQ(Window->Converter, nullptr);
    EXPECT_FALSE(Window->Running);
    EXPECT_FALSE(fs::exists(Work.Path() + "out"));
  }
}

TEST_F(TMainWindow, PickedSourceWithoutIndexIsRefused) {
  // The folder is not empty, but none of its subfolders is an index folder, so it must be refused
  // for what it lacks.
  fs::create_directories(Work.Path() + "plain/pages");
  fs::create_directories(Work.Path() + "upper/INDEX");
  TBoxAnswerer Boxes;
  auto Window = NewWindow();
  auto* Source = Control<TDirectoryEdit>(*Window, "edtSrcPath");
  // The path need not exist: text set from code is not checked like a picked folder. It serves as
  // a marker that a refused choice must leave in place.
  Source->setText("/previous/");

  // Each entry answers one opening of the folder dialog.
  Ui.Folders = {Work.Path() + "plain/"};
  QTest::mouseClick(Source->BrowseButton(), Qt::LeftButton);
  ASSERT_EQ(Boxes.Boxes.size(), 1u);
  EXPECT_EQ(Boxes.Boxes[0].Text, "\"" + Work.Path() + "plain/\" is not an INDEX directory!");
  EXPECT_EQ(Boxes.Boxes[0].Icon, QMessageBox::Information);
  EXPECT_EQ(Source->text(), "/previous/");
  EXPECT_EQ(Ui.FolderTitles, std::vector<std::string>{"Select an INDEX volume..."});

  // "INDEX" in capitals is an index folder too; a cancelled dialog changes nothing.
  Ui.Folders = {Work.Path() + "upper/"};
  QTest::mouseClick(Source->BrowseButton(), Qt::LeftButton);
  EXPECT_EQ(Source->text().toStdString(), Work.Path() + "upper/");
  // The list of folders was used up by the click before, so this dialog returns nothing, as if it
  // had been cancelled.
  QTest::mouseClick(Source->BrowseButton(), Qt::LeftButton);
  EXPECT_EQ(Source->text().toStdString(), Work.Path() + "upper/");
  EXPECT_EQ(Boxes.Boxes.size(), 1u);

  // The destination field takes any folder, and may name one to be created.
  auto* Destination = Control<TDirectoryEdit>(*Window, "edtDstPath");
  // The same folder that the source field refused, to show that the index check belongs to the
  // source field alone.
  Ui.Folders = {Work.Path() + "plain/"};
  QTest::mouseClick(Destination->BrowseButton(), Qt::LeftButton);
  EXPECT_EQ(Destination->text().toStdString(), Work.Path() + "plain/");
  EXPECT_EQ(Ui.FolderTitles.back(), "Select the target path... (may create)");
}

TEST_F(TMainWindow, StepNotificationsSetAndClearTheMarks) {
  auto Window = NewWindow();
  struct TCase {
    int Code, State;
    int Step;              // the mark looked at
    const char* Expected;  // nullptr: every mark cleared
  };
  // Codes 200 to 214 address step Code - 200, so 206 with state 2 puts the warning mark on step 6.
  // State 3 marks the current step, 1 success, 2 a warning and 0 a failure; values outside these,
  // here 7 and -1, count as failures too. Codes outside the range clear all the marks, and 199 and
  // 215 test its two edges.
  const TCase Cases[] = {
      {200, 3, 0, "BMP_CURR"}, {200, 1, 0, "BMP_OK"},     {206, 2, 6, "BMP_WARN"},
      {214, 0, 14, "BMP_FAILED"}, {203, 7, 3, "BMP_FAILED"}, {205, -1, 5, "BMP_FAILED"},
      {199, 0, 0, nullptr},    {215, 1, 0, nullptr},      {101, 1, 0, nullptr},
      {190, 1, 0, nullptr},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.Code << ":" << Case.State);
    // Marks on every step first, so that clearing shows.
    for (int Step = 0; Step < 15; ++Step) UserInterface().Notify(200 + Step, 1, {});
    UserInterface().Notify(Case.Code, Case.State, {});
    if (Case.Expected) {
      EXPECT_TRUE(MarkIs(*Window, Case.Step, Case.Expected));
      // Looks at one step the code did not address: step 0, or step 1 when step 0 is the addressed
      // one. It must keep the success mark set just before.
      EXPECT_TRUE(MarkIs(*Window, Case.Step == 0 ? 1 : 0, "BMP_OK"));  // the others stay
    } else {
      for (int Step = 0; Step < 15; ++Step) EXPECT_TRUE(MarkIsEmpty(*Window, Step)) << Step;
    }
  }
}

TEST_F(TMainWindow, ProgressNotificationsMoveTheBarOnlyWhenTheyShould) {
  auto Window = NewWindow();
  auto* Line = Control<QLabel>(*Window, "stxProgress");
  auto* Bar = Control<QProgressBar>(*Window, "pgbProgress");
  struct TCase {
    int Code;
    const char* Text;
    int Bar;
  };
  // In order: each case starts where the one before left the bar.
  const TCase Cases[] = {
      {37, "page 1", 37}, {100, "Creating PDF file \"a.pdf\"", 37}, {0, "title", 37},
      {64, "", 64},       {100, "", 0},                            {12, "x", 12},
      {0, "", 0},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.Code << " " << Case.Text);
    UserInterface().Notify(Case.Code, 0, Case.Text);
    EXPECT_EQ(Line->text().toStdString(), Case.Text);
    EXPECT_EQ(Bar->value(), Case.Bar);
  }

  // A title in a single-byte code page shows its letters; UTF-8 stays as it is.
  UserInterface().Notify(0, 0, "M\xFCller report");
  // A lone byte FC is not valid UTF-8, so the text is read in the single-byte code page, where
  // that byte is the letter ü. The pair C3 BC below is valid UTF-8 and must not be converted a
  // second time.
  EXPECT_EQ(Line->text(), QString::fromUtf8("M\u00FCller report"));
  UserInterface().Notify(0, 0, "M\xC3\xBCller report");
  EXPECT_EQ(Line->text(), QString::fromUtf8("M\u00FCller report"));

  // A text that names an existing file is shortened to fit the line; others are not.
  const std::string Deep = Work.Path() + "a-rather-long-folder-name/another-long-folder-name/yet-another-"
                                         "folder/and-more-folders/PAGES/00/00/01/00000123.TIF";
  // An output stream creates the file but not its folders, and the path is shortened only if the
  // file really exists.
  fs::create_directories(fs::path(Deep).parent_path());
  { std::ofstream(Deep) << "x"; }
  UserInterface().Notify(0, 0, Deep);
  const QString Shown = Line->text();
  EXPECT_TRUE(Shown.contains(QStringLiteral("..."))) << Shown.toStdString();
  // The cut is made inside the path, so the file name, which tells the pages apart, stays
  // readable.
  EXPECT_TRUE(Shown.endsWith(QStringLiteral("/00000123.TIF"))) << Shown.toStdString();
  EXPECT_LE(Line->fontMetrics().horizontalAdvance(Shown), Line->contentsRect().width());
  // This path is even longer than the one before but names no file. It is shown whole, which
  // proves that existence and not length decides.
  const std::string Missing = Deep + ".gone";
  UserInterface().Notify(0, 0, Missing);
  EXPECT_EQ(Line->text().toStdString(), Missing);
}

TEST_F(TMainWindow, PlacementAndPathsComeBackInTheNextWindow) {
  {
    auto First = NewWindow();
    First->move(40, 30);
    // Larger than the minimum size in both directions, so the stored values cannot be confused
    // with the defaults or be raised when they are restored.
    First->resize(700, 610);
    SetPaths(*First, "/dossiers/DS000001_001/", "/submissions/");
    QApplication::processEvents();
    // Closing is what writes the settings, so the options file is read only after this. The block
    // then destroys the first window, and the second can know the values from the file alone.
    EXPECT_TRUE(First->close());
  }
  const std::string Ini = Home.OptionsIni();
  TIniFile Stored(Ini);
  EXPECT_EQ(Stored.ReadString("TfrmMain", "edtSrcPath", ""), "/dossiers/DS000001_001/");
  EXPECT_EQ(Stored.ReadString("TfrmMain", "edtDstPath", ""), "/submissions/");
  EXPECT_EQ(Stored.ReadString("TfrmMain", "Width", ""), "700");
  EXPECT_EQ(Stored.ReadString("TfrmMain", "Height", ""), "610");

  auto Second = NewWindow();
  EXPECT_EQ(Control<TDirectoryEdit>(*Second, "edtSrcPath")->text(), "/dossiers/DS000001_001/");
  EXPECT_EQ(Control<TDirectoryEdit>(*Second, "edtDstPath")->text(), "/submissions/");
  EXPECT_EQ(Second->size(), QSize(700, 610));
  EXPECT_EQ(Second->pos(), QPoint(40, 30));
}

TEST_F(TMainWindow, ClosingIsRefusedWhileRunning) {
  auto Window = NewWindow();
  // Sets the running state directly, without an engine, so the controls can be checked without a
  // conversion.
  Window->SetRunning(true);
  EXPECT_EQ(Window->cursor().shape(), Qt::BusyCursor);
  EXPECT_EQ(Control<QPushButton>(*Window, "bbtnMakeXml")->text(), "&STOP");
  EXPECT_FALSE(Control<QPushButton>(*Window, "bbtnMakeXml")->icon().isNull());
  // The start button is the only way to stop a run from the controls, so it stays enabled while
  // the others below are locked.
  EXPECT_TRUE(Control<QPushButton>(*Window, "bbtnMakeXml")->isEnabled());
  for (const char* Name : {"edtSrcPath", "edtDstPath", "bbtnShowConfig", "sbAbout", "bbtnShowIndexHtml"})
    EXPECT_FALSE(Control<QWidget>(*Window, Name)->isEnabled()) << Name;
  EXPECT_FALSE(Window->close());
  EXPECT_TRUE(Window->isVisible());
  EXPECT_FALSE(fs::exists(Home.OptionsIni()));  // nothing stored by a refused close

  Window->SetRunning(false);
  EXPECT_EQ(Window->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(Control<QPushButton>(*Window, "bbtnMakeXml")->text(), "&Start conversion");
  EXPECT_TRUE(Control<QPushButton>(*Window, "bbtnMakeXml")->icon().isNull());
  EXPECT_TRUE(Window->close());
}

TEST_F(TMainWindow, ThePathFieldsShowTheBusyCursorDuringARun) {
  auto Window = NewWindow();
  // The native window whose cursor is read below has to be on the screen first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
  for (const char* Name : {"edtSrcPath", "edtDstPath"}) {
    SCOPED_TRACE(Name);
    // The mouse rests on the field: the cursor the window shows is the field's. (On a
    // real display the pointer's arrival comes back from the server.)
    QLineEdit* Field = Control<TDirectoryEdit>(*Window, Name)->LineEdit();
    // Reads the cursor of the native window, which is the one a user sees. The field's own cursor
    // property would not show whether a change reached the screen.
    const auto Shown = [&] { return Window->windowHandle()->cursor().shape(); };
    const auto PointAt = [&](QPoint Where) {
      QTest::mouseMove(Field, Where);
      return WaitFor([&] { return Shown() == Qt::IBeamCursor; }, 5000);
    };
    EXPECT_TRUE(PointAt(Field->rect().center())) << Shown();
    Window->SetRunning(true);
    // The mouse has not moved since the run began, so the busy cursor must appear without a new
    // mouse event.
    EXPECT_EQ(Shown(), Qt::BusyCursor);
    Window->SetRunning(false);
    // Back on the field after the run, the text cursor is there again.
    QTest::mouseMove(Window.get(), QPoint(2, 2));
    // The pointer was first moved off the field to the window's corner, so that this move enters
    // the field again.
    EXPECT_TRUE(PointAt(Field->rect().center())) << Shown();
  }
}

TEST_F(TMainWindow, EveryAcceleratorWorksFromTheKeyboard) {
  TBoxAnswerer Boxes;
  auto Window = NewWindow();
  // Accelerators and focus work only in the active window, so this has to come before the first
  // key.
  Activate(*Window);
  auto* Source = Control<TDirectoryEdit>(*Window, "edtSrcPath");
  auto* Destination = Control<TDirectoryEdit>(*Window, "edtDstPath");

  QTest::keyClick(Window.get(), Qt::Key_D, Qt::AltModifier);
  EXPECT_TRUE(Destination->LineEdit()->hasFocus());
  // Also leaves the focus in the source field, the starting point of the Tab walk below.
  QTest::keyClick(Window.get(), Qt::Key_V, Qt::AltModifier);
  EXPECT_TRUE(Source->LineEdit()->hasFocus());

  // Tab walks the fields and buttons in their order.
  const char* const Order[] = {"edtDstPath", "bbtnMakeXml", "bbtnShowIndexHtml", "bbtnShowConfig", "sbAbout"};
  Control<QPushButton>(*Window, "bbtnShowIndexHtml")->setEnabled(true);  // to be in the chain
  for (const char* Name : Order) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* Expected = Control<QWidget>(*Window, Name);
    QWidget* Focus = QApplication::focusWidget();
    // The path fields are composed widgets, so the focus may lie in their inner line edit. The
    // widget itself, its focus proxy and its children all count as reached.
    EXPECT_TRUE(Focus == Expected || Focus == Expected->focusProxy() || Expected->isAncestorOf(Focus)) << Name;
  }

  // Alt+S starts (a button's accelerator clicks it a moment later): with empty fields
  // that is the warning box.
  QTest::keyClick(Window.get(), Qt::Key_S, Qt::AltModifier);
  ASSERT_TRUE(WaitFor([&] { return !Boxes.Boxes.empty(); }, 5000));
  ASSERT_EQ(Boxes.Boxes.size(), 1u);
  EXPECT_EQ(Boxes.Boxes[0].Text, "Source path is not specified!");

  // Alt+C opens the configuration dialog; Escape closes it.
  WaitFor([] { return !QApplication::activeModalWidget(); }, 5000);
  Activate(*Window);
  // Has to be set up before the key is sent, because the modal dialog runs its own event loop and
  // could otherwise stay open with nothing to close it.
  auto Seen = OnModalDialog("TfrmConfig", [](QDialog& Dialog) { QTest::keyClick(&Dialog, Qt::Key_Escape); });
  QTest::keyClick(Window.get(), Qt::Key_C, Qt::AltModifier);
  EXPECT_TRUE(WaitFor([&] { return *Seen && !QApplication::activeModalWidget(); }, 5000));

  // Alt+R opens the result once there is one.
  auto Converter = std::make_shared<TDorviConverter>();
  Window->Converter = Converter;
  // The version folder is derived from the destination, so the destination is set before
  // GetVersionPath is asked where index.html belongs.
  Converter->SetDestinationPath(Work.Path() + "out/");
  fs::create_directories(Converter->GetVersionPath());
  { std::ofstream(Converter->GetVersionPath() + "index.html") << "<html/>"; }
  Window->SetRunning(false);
  Activate(*Window);
  QTest::keyClick(Window.get(), Qt::Key_R, Qt::AltModifier);
  ASSERT_TRUE(WaitFor([&] { return !Shell.empty(); }, 5000));
  ASSERT_EQ(Shell.size(), 1u);
  EXPECT_EQ(Shell[0].first, Converter->GetVersionPath() + "index.html");
}

TEST_F(TMainWindow, NothingIsDrawnOrAskedOnceTheWindowIsGoing) {
  auto Window = NewWindow();
  TfrmMain* Raw = Window.get();
  // The window goes while a notification is being handled.
  Ui.AfterNotify = [&](int Code, int, std::string_view) {
    // Destroys the window from inside its own notification, with the call still on the stack.
    // Returning from it must not touch the window any more.
    if (Code == 203 && Window) Window.reset();
  };
  UserInterface().Notify(203, 3, {});
  EXPECT_EQ(Window, nullptr);
  (void)Raw;
  // Later notifications and boxes of a run still on its way reach no window.
  TBoxAnswerer Boxes;
  // Ui belongs to the test and outlives the window, so it can still be called directly.
  // UserInterface() reaches whatever front end is installed after the window has gone. Neither way
  // may draw or ask anything.
  Ui.Notify(204, 1, {});
  Ui.Notify(40, 0, "page");
  UserInterface().Notify(205, 1, {});
  ShowWarning("late");
  QApplication::processEvents();
  EXPECT_TRUE(Boxes.Boxes.empty());
}

TEST_F(TMainWindow, TheLogoPlaysItsSoundOnlyForTheHiddenGesture) {
  auto Window = NewWindow();
  int Played = 0;
  // Counts instead of playing, so the test needs no audio device.
  Window->OnPlaySound = [&] { ++Played; };
  auto* Logo = Control<QLabel>(*Window, "imgLogo");
  const auto Both = Qt::ShiftModifier | Qt::ControlModifier;
  // The gesture needs the right button, Shift and Ctrl together, and a certain spot on the 96 x
  // 101 logo.
  QTest::mouseClick(Logo, Qt::RightButton, Both, QPoint(76, 59));
  EXPECT_EQ(Played, 1);
  // This click and the two after it each change one condition, namely the place, the button or the
  // keys, and none of them may raise the count.
  QTest::mouseClick(Logo, Qt::RightButton, Both, QPoint(20, 20));
  QTest::mouseClick(Logo, Qt::LeftButton, Both, QPoint(76, 59));
  QTest::mouseClick(Logo, Qt::RightButton, Qt::ShiftModifier, QPoint(76, 59));
  EXPECT_EQ(Played, 1);
}

TEST_F(TMainWindow, TheSoundPlaysSilentlyWithoutAnAudioDevice) {
  // Built directly and given no OnPlaySound by the test, so the click takes the window's own way
  // of playing.
  TfrmMain Window(Ui, {});
  Window.show();
  auto* Logo = Control<QLabel>(Window, "imgLogo");
  QTest::mouseClick(Logo, Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(76, 59));
  // Keeps the event loop running a little, so that anything the player reports late arrives while
  // the window still exists.
  QTest::qWait(50);
  EXPECT_TRUE(Window.isVisible());
}
