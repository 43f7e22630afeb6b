// The shared Qt pieces: boxes and their answers, the file filter, the directory field
// and the form storage.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "uDirectoryEdit.h"
#include "uFormStorage.h"
#include "uProcess.h"
#include "uQtTestSupport.h"
#include "uQtUserInterface.h"
#include "uTestProgram.h"

namespace fs = std::filesystem;

// POSIX leaves this declaration to the program; the spawned window program needs the environment
// to find the display.
extern char** environ;

namespace {

struct TConfirmCase {
  TMsgButtons Buttons;
  std::string Press;  // empty: Escape
  std::vector<std::string> Shown;
  TMsgButton Expected;
};

class TConfirmTest : public testing::TestWithParam<TConfirmCase> {};

// Confirm blocks in the box's own event loop. The answerer's timer fires inside that loop, records
// the box and presses a button, which lets Confirm return; the answerer must therefore exist
// before the call.
TEST_P(TConfirmTest, OffersTheAskedButtonsAndMapsTheAnswer) {
  const TConfirmCase& c = GetParam();
  TQtUserInterface ui;
  TBoxAnswerer answerer;
  // The text must equal the button's, & included: "Yes to &All" is found, "Yes to All" would not
  // be. With nothing queued the answerer tries the escape button first, so Yes/No ends in No and
  // Yes/No/Cancel in Cancel.
  if (!c.Press.empty()) answerer.Queue(c.Press);
  EXPECT_EQ(ui.Confirm(TMsgKind::Confirmation, "Title", "Question?", c.Buttons), c.Expected);
  // ASSERT, because Boxes[0] is read below.
  ASSERT_EQ(answerer.Boxes.size(), 1u);
  // The order on screen follows the desktop's convention for the buttons' roles.
  EXPECT_THAT(answerer.Boxes[0].Buttons, testing::UnorderedElementsAreArray(c.Shown));
  EXPECT_EQ(answerer.Boxes[0].Title, "Title");
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, TConfirmTest,
    testing::Values(
        TConfirmCase{{TMsgButton::Yes, TMsgButton::No}, "&Yes", {"&Yes", "&No"}, TMsgButton::Yes},
        TConfirmCase{{TMsgButton::Yes, TMsgButton::No}, "", {"&Yes", "&No"}, TMsgButton::No},
        TConfirmCase{{TMsgButton::OK, TMsgButton::Cancel}, "", {"OK", "Cancel"}, TMsgButton::Cancel},
        TConfirmCase{{TMsgButton::OK, TMsgButton::Cancel}, "OK", {"OK", "Cancel"}, TMsgButton::OK},
        TConfirmCase{{TMsgButton::Yes, TMsgButton::No, TMsgButton::YesToAll, TMsgButton::NoToAll},
                     "Yes to &All",
                     {"&Yes", "Yes to &All", "&No", "N&o to All"},
                     TMsgButton::YesToAll},
        TConfirmCase{{TMsgButton::Yes, TMsgButton::No, TMsgButton::YesToAll, TMsgButton::NoToAll},
                     "N&o to All",
                     {"&Yes", "Yes to &All", "&No", "N&o to All"},
                     TMsgButton::NoToAll},
        TConfirmCase{{TMsgButton::Yes, TMsgButton::No, TMsgButton::Cancel},
                     "",
                     {"&Yes", "&No", "Cancel"},
                     TMsgButton::Cancel}));

// Texts of a dossier may be in a single-byte code page: a box shows them as the command
// line does (well-formed UTF-8 as it is, anything else read as ISO 8859-1).
TEST(QtUserInterface, DossierTextsInACodePageShowTheirLetters) {
  struct TCase {
    const char* Name;
    std::string Text;
    std::string Shown;  // UTF-8
  };
  const TCase Cases[] = {
      {"code page", "Ecotoxicology \xFC" "berblick annex 3", "Ecotoxicology \xC3\xBC" "berblick annex 3"},
      {"UTF-8", "Ecotoxicology \xC3\xBC" "berblick annex 3", "Ecotoxicology \xC3\xBC" "berblick annex 3"},
      {"line breaks", "M\xFCller\r\n\xC4nderung", "M\xC3\xBCller\n\xC3\x84nderung"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TQtUserInterface ui;
    TBoxAnswerer answerer;
    answerer.Queue("&Yes");
    // A question answered through the real box, and a message box.
    EXPECT_EQ(ui.Confirm(TMsgKind::Confirmation, "Caption \xE9", Case.Text, {TMsgButton::Yes, TMsgButton::No}),
              TMsgButton::Yes);
    ui.ShowMessage(TMsgKind::Warning, "Caption \xE9", Case.Text);
    ASSERT_EQ(answerer.Boxes.size(), 2u);
    for (const TBoxAnswerer::TBox& box : answerer.Boxes) {
      EXPECT_EQ(box.Text, Case.Shown);
      EXPECT_EQ(box.Title, "Caption \xC3\xA9");
    }
  }
}

TEST(QtUserInterface, MessageBoxesCarryKindCaptionAndLineBreaks) {
  TQtUserInterface ui;
  TBoxAnswerer answerer;
  // Nothing is queued, so the answerer's fallback closes each box. The CR LF pairs must reach the
  // box as plain LF.
  ui.ShowMessage(TMsgKind::Error, "DORVI Conversion Program", "Failed:\r\nfirst\r\nsecond");
  ui.ShowMessage(TMsgKind::Warning, "W", "w");
  ui.ShowMessage(TMsgKind::Information, "I", "i");
  ASSERT_EQ(answerer.Boxes.size(), 3u);
  EXPECT_EQ(answerer.Boxes[0].Title, "DORVI Conversion Program");
  EXPECT_EQ(answerer.Boxes[0].Text, "Failed:\nfirst\nsecond");
  EXPECT_EQ(answerer.Boxes[0].Icon, QMessageBox::Critical);
  EXPECT_EQ(answerer.Boxes[1].Icon, QMessageBox::Warning);
  EXPECT_EQ(answerer.Boxes[2].Icon, QMessageBox::Information);
}

// The text a program prints, run without a shell.
std::string OutputOf(const std::vector<std::string>& Args) {
  TPipedProcess process;
  std::string output, line;
  // A program that cannot start gives an empty string, just as one that prints nothing, so a
  // missing tool shows up in the callers as text not found.
  if (!process.Start(Args)) return output;
  while (process.ReadLine(line)) output += line + "\n";
  process.Finish();
  return output;
}

// Another program's window on the X display, in front before a box shows; it goes with
// the scope.
class TForeignWindow {
public:
  TForeignWindow() {
    const char* argv[] = {"xmessage", "-name", "dorvi-foreign", "-geometry", "300x200+0+0", "in front", nullptr};
    // Pid has no defined value after a failed spawn; 0 marks that there is no child.
    if (posix_spawnp(&Pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) Pid = 0;
  }
  ~TForeignWindow() {
    // kill with 0 would signal the test's own process group, and with -1 nearly every process it
    // may reach.
    if (Pid <= 0) return;
    ::kill(Pid, SIGTERM);
    ::waitpid(Pid, nullptr, 0);
  }
  // Whether its window is mapped.
  bool Shown() const { return OutputOf({"xwininfo", "-root", "-children"}).find("\"dorvi-foreign\"") != std::string::npos; }
  pid_t Pid = 0;
};

// The top-level windows of the X display, from the top of the stacking order down.
std::vector<unsigned long> StackingOrder() {
  std::vector<unsigned long> windows;
  std::istringstream lines(OutputOf({"xwininfo", "-root", "-children"}));
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find("0x");
    // Takes only lines whose first text after the blanks is an id: a line starting with 0x1a00007
    // gives 27262983, while "Root window id: 0x..." has words before the id and is passed over.
    // stoul stops at the blank after the digits.
    if (at != std::string::npos && line.find_first_not_of(' ') == at) windows.push_back(std::stoul(line.substr(at), nullptr, 16));
  }
  return windows;
}

// Every box stays on top of all windows and is brought to the front when it shows: the
// link handler has no window of its own while a browser is in front. On a real X
// display (xvfb) another program's window stands in front first, and the box must be
// marked for the window manager as above the others, be on top and have the focus.
TEST(QtUserInterface, BoxesStayOnTopAndComeToTheFront) {
  // On other platforms, such as offscreen, just the window flag and the activation are checked,
  // and no outside tool is run.
  const bool x11 = QGuiApplication::platformName() == QStringLiteral("xcb");
  TQtUserInterface ui;
  struct TCase {
    const char* Name;
    std::function<void()> Show;
  } cases[] = {
      {"information", [&] { ui.ShowMessage(TMsgKind::Information, "T", "i"); }},
      {"warning", [&] { ui.ShowMessage(TMsgKind::Warning, "T", "w"); }},
      {"error", [&] { ui.ShowMessage(TMsgKind::Error, "T", "e"); }},
      {"question", [&] { ui.Confirm(TMsgKind::Confirmation, "T", "q?", {TMsgButton::Yes, TMsgButton::No}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Made anew in each round and ended with it, so every box meets a window that has just come to
    // the front.
    std::optional<TForeignWindow> foreign;
    if (x11) {
      foreign.emplace();
      ASSERT_GT(foreign->Pid, 0) << "xmessage (x11-utils) is missing";
      // The box may show only after the other window is mapped; otherwise it could be on top
      // merely because nothing was there yet.
      ASSERT_TRUE(WaitFor([&] { return foreign->Shown(); }, 20000));
    }
    TBoxAnswerer answerer;
    bool onTop = false, active = false, topmost = false;
    std::string netWmState;
    // The state is taken here, while the box is still open: the answerer calls this before it
    // presses a button. The values are checked after Show has returned.
    answerer.OnBox = [&](QMessageBox& Box) {
      onTop = Box.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
      // Activation comes as an event, so events must run while waiting.
      active = WaitFor([&] { return Box.isActiveWindow(); }, 5000);
      if (x11) {
        netWmState = OutputOf({"xprop", "-id", std::to_string(Box.winId()), "_NET_WM_STATE"});
        const auto order = StackingOrder();
        // An empty list, as when xwininfo fails, counts as not on top; front() must not be called
        // on it.
        topmost = !order.empty() && order.front() == Box.winId();
      }
    };
    c.Show();
    ASSERT_EQ(answerer.Boxes.size(), 1u);
    EXPECT_TRUE(onTop);
    EXPECT_TRUE(active);
    if (x11) {
      // Looks at the property on the X window itself, besides the flag Qt reports for its own
      // widget.
      EXPECT_NE(netWmState.find("_NET_WM_STATE_ABOVE"), std::string::npos) << netWmState;
      EXPECT_TRUE(topmost);
    }
  }
}

// A short text must not make a box narrower than its title: the title bar would cut the
// title off ("Do you really want to cancel?" under "DORVI Conversion Program").
TEST(QtUserInterface, EveryBoxIsWiderThanItsTitle) {
  TQtUserInterface ui;
  struct TCase {
    const char* Title;
    std::function<void()> Show;
  } cases[] = {
      {"DORVI Conversion Program",
       [&] { ui.Confirm(TMsgKind::Confirmation, "DORVI Conversion Program", "Do you really want to cancel?",
                        {TMsgButton::Yes, TMsgButton::No}); }},
      {"DORVI Protocol Handler", [&] { ui.ShowMessage(TMsgKind::Warning, "DORVI Protocol Handler", "No."); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    TBoxAnswerer answerer;
    int width = 0, titleWidth = 0;
    answerer.OnBox = [&](QMessageBox& Box) {
      QFont bold = Box.font();
      bold.setBold(true);
      titleWidth = QFontMetrics(bold).horizontalAdvance(QString::fromUtf8(c.Title));
      WaitFor([&] { return Box.isVisible(); }, 5000);
      width = Box.width();
      SaveScreenshot(Box, std::string("box-title-") + (c.Title[5] == 'C' ? "converter" : "handler"));
    };
    c.Show();
    ASSERT_EQ(answerer.Boxes.size(), 1u);
    // The title with room for an icon and three buttons on either side.
    EXPECT_GE(width, titleWidth + 2 * 3 * 20) << "title " << titleWidth;
  }
}

TEST(QtUserInterface, FileFiltersBecomeQtFilters) {
  // Name and patterns alternate between the bars; each pair becomes "Name (patterns)", joined by
  // ";;". "*.*" becomes "*", which also takes names without a dot, and ";" between patterns
  // becomes a blank.
  EXPECT_EQ(QtFileFilter("HTML Files|*.html|All Files|*.*").toStdString(), "HTML Files (*.html);;All Files (*)");
  EXPECT_EQ(QtFileFilter("Pictures|*.png;*.jpg").toStdString(), "Pictures (*.png *.jpg)");
  EXPECT_EQ(QtFileFilter("").toStdString(), "");
}

// A front end whose folder dialog answers from a list.
class TPickingUserInterface : public TQtUserInterface {
public:
  // Used up from the front, one for each dialog; nullopt stands for a cancelled one. It must not
  // run empty, as front() needs an element.
  std::vector<std::optional<std::string>> Picks;
  std::vector<std::string> Asked;  // title and start folder of every dialog
  std::optional<std::string> SelectFolder(const std::string& Caption, const std::string& Start) override {
    Asked.push_back(Caption + "|" + Start);
    auto pick = Picks.front();
    Picks.erase(Picks.begin());
    return pick;
  }
};

TEST(DirectoryEdit, PickedFolderPassesTheHookOrIsRefused) {
  TPickingUserInterface ui;
  TUserInterfaceScope scope(ui);
  ui.Picks = {"/srv/accepted/", "/srv/refused/", std::nullopt};
  TDirectoryEdit edit;
  edit.DialogTitle = "Select an INDEX volume...";
  edit.setText("/start");
  std::vector<std::string> hooked;
  // Runs after a folder was picked; with Accept false the field keeps its text, so the second
  // Browse leaves /srv/accepted/ in place.
  edit.OnAfterDialog = [&](std::string& Name, bool& Accept) {
    hooked.push_back(Name);
    Accept = Name != "/srv/refused/";
  };

  edit.Browse();
  EXPECT_EQ(edit.text().toStdString(), "/srv/accepted/");
  edit.Browse();
  EXPECT_EQ(edit.text().toStdString(), "/srv/accepted/");
  edit.Browse();  // cancelled: the hook does not run
  EXPECT_EQ(edit.text().toStdString(), "/srv/accepted/");
  EXPECT_EQ(hooked, (std::vector<std::string>{"/srv/accepted/", "/srv/refused/"}));
  // The text in the field at the time of the first Browse served as the start folder.
  EXPECT_EQ(ui.Asked.front(), "Select an INDEX volume...|/start");
}

TEST(DirectoryEdit, F4InTheFieldOpensTheDialog) {
  TPickingUserInterface ui;
  TUserInterfaceScope scope(ui);
  ui.Picks = {"/picked/"};
  QWidget window;
  // Owned by window, which deletes it as its parent.
  auto* edit = new TDirectoryEdit(&window);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));  // shortcuts reach active windows only
  edit->setFocus();
  // The key goes to the inner line edit, where a user types. The dialog answers at once, so the
  // text can be checked right after the click.
  QTest::keyClick(edit->LineEdit(), Qt::Key_F4);
  EXPECT_EQ(edit->text().toStdString(), "/picked/");
}

// Gives each test an empty folder and the path of an ini file not yet written. The process id in
// the name keeps test programs running side by side apart, and TearDown removes the folder so that
// no stored placement reaches the next test.
class FormStorage : public testing::Test {
protected:
  void SetUp() override {
    Folder = fs::temp_directory_path() / ("dorvi-qt-" + std::to_string(::getpid()));
    fs::create_directories(Folder);
    Ini = (Folder / "options.ini").string();
  }
  void TearDown() override { fs::remove_all(Folder); }
  fs::path Folder;
  std::string Ini;
};

TEST_F(FormStorage, PlacementAndTextsComeBackInANewWindowOtherSectionsStay) {
  {
    std::ofstream(Ini) << "[options]\r\nGlobalOptionPath=/x/\r\n";
  }
  QString text = "/dossiers/index volume/";
  {
    QWidget form;
    form.setGeometry(40, 50, 300, 200);
    TFormStorage store(form, Ini, "TfrmTest");
    store.AddText("edtSrcPath", [&] { return text; }, [](const QString&) {});
    store.Save();
  }
  QWidget again;
  QString restored;
  TFormStorage store(again, Ini, "TfrmTest");
  store.AddText("edtSrcPath", [] { return QString(); }, [&](const QString& t) { restored = t; });
  store.AddText("edtNeverStored", [] { return QString(); }, [&](const QString&) { FAIL() << "no such key"; });
  store.Restore();
  EXPECT_EQ(again.size(), QSize(300, 200));
  EXPECT_EQ(again.geometry().topLeft(), QPoint(40, 50));
  EXPECT_EQ(restored, text);
  const std::string bytes = ReadFile(Ini);
  EXPECT_NE(bytes.find("GlobalOptionPath=/x/"), std::string::npos);
  EXPECT_NE(bytes.find("[TfrmTest]"), std::string::npos);
}

// One bad value is enough to drop the size: Height=120 is valid, but Width=abc is not, so the form
// stays 200 by 100. The position -90000 is dropped as well.
TEST_F(FormStorage, PlacementOffEveryScreenOrNotANumberIsIgnored) {
  {
    std::ofstream(Ini) << "[TfrmTest]\r\nLeft=-90000\r\nTop=-90000\r\nWidth=abc\r\nHeight=120\r\n";
  }
  QWidget form;
  form.setGeometry(10, 20, 200, 100);
  TFormStorage store(form, Ini, "TfrmTest");
  store.Restore();
  EXPECT_EQ(form.geometry(), QRect(10, 20, 200, 100));
}

TEST_F(FormStorage, PositionOnlyWhenSizeIsNotKept) {
  {
    std::ofstream(Ini) << "[TfrmTest]\r\nLeft=30\r\nTop=40\r\nWidth=999\r\nHeight=999\r\n";
  }
  QWidget form;
  form.setGeometry(10, 20, 200, 100);
  TFormStorage store(form, Ini, "TfrmTest");
  // Set before Restore, which then moves the form to 30, 40 and passes over the stored 999 by 999.
  store.StoreSize = false;
  store.Restore();
  EXPECT_EQ(form.size(), QSize(200, 100));
  EXPECT_EQ(form.geometry().topLeft(), QPoint(30, 40));
}

}  // namespace

// The folder dialog of the Qt front end, driven as a person would: it never makes a
// folder on its own, and where it may create one it asks first.
class FolderDialog : public testing::Test {
protected:
  TTempFolder Work;
  const std::string& Dir = Work.Path();
  TQtUserInterface Ui;
  TBoxAnswerer Boxes;

  // Opens the dialog, types Name into its name field and presses its accept button
  // (when enabled) or else cancels it; returns the dialog's result.
  std::optional<std::string> TypeAndChoose(bool MayCreate, const std::string& Name, bool& AcceptEnabled,
                                           bool& NewFolderShown) {
    AcceptEnabled = NewFolderShown = false;
    QTimer::singleShot(50, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      for (QToolButton* button : dialog->findChildren<QToolButton*>(QStringLiteral("newFolderButton")))
        NewFolderShown = NewFolderShown || (button->isVisibleTo(dialog) && button->isEnabled());
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      name->setText(QString::fromStdString(Name));
      QApplication::processEvents();
      QPushButton* accept = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
      AcceptEnabled = accept->isEnabled();
      if (AcceptEnabled) QTest::mouseClick(accept, Qt::LeftButton);
      // Still open (refused, or a question answered No): cancelled.
      QTimer::singleShot(200, [dialog = QPointer<QFileDialog>(dialog)] {
        if (dialog && dialog->isVisible()) dialog->reject();
      });
    });
    return MayCreate ? Ui.SelectOrCreateFolder("Select the target path...", Dir)
                     : Ui.SelectFolder("Select the target path...", Dir);
  }
};

TEST_F(FolderDialog, ATypedFolderThatDoesNotExistIsCreatedOnlyAfterYes) {
  fs::create_directories(Dir + "there");
  Boxes.OnBox = [](QMessageBox& Box) { SaveScreenshot(Box, "box-create-folder"); };
  struct TCase {
    const char* Name;
    bool MayCreate;
    std::string Typed;
    const char* Answer;        // to "create it?"; nullptr: no question expected
    bool Picked, Exists;       // a folder chosen; the typed folder exists afterwards
  };
  const TCase Cases[] = {
      {"may create, Yes", true, "new/deeper", "&Yes", true, true},
      {"may create, No", true, "refused", "&No", false, false},
      {"may create, an existing folder", true, "there", nullptr, true, true},
      {"may not create", false, "never", nullptr, false, false},
      {"may not create, an existing folder", false, "there", nullptr, true, true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Boxes.Boxes.clear();
    if (Case.Answer) Boxes.Queue(Case.Answer);
    bool acceptEnabled = false, newFolderShown = true;
    const std::optional<std::string> picked = TypeAndChoose(Case.MayCreate, Case.Typed, acceptEnabled, newFolderShown);
    const std::string folder = Dir + Case.Typed;
    EXPECT_FALSE(newFolderShown);  // no folder is made without asking
    EXPECT_EQ(picked, Case.Picked ? std::optional<std::string>(folder + "/") : std::nullopt);
    EXPECT_EQ(fs::is_directory(folder), Case.Exists);
    if (Case.Answer) {
      ASSERT_EQ(Boxes.Boxes.size(), 1u);
      EXPECT_EQ(Boxes.Boxes[0].Text, "The folder \"" + folder + "\" does not exist.\nDo you want to create it?");
      EXPECT_EQ(Boxes.Boxes[0].Buttons, (std::vector<std::string>{"&Yes", "&No"}));
    } else {
      EXPECT_TRUE(Boxes.Boxes.empty()) << Boxes.Boxes[0].Text;
    }
  }
}
