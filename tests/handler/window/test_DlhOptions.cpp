// The options window of the link handler, driven through its real widgets: its layout,
// the captions in every registration state and what a click on the register button
// does, the global options path field and the stored position.

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <deque>
#include <filesystem>
#include <functional>

#include "uDirectoryEdit.h"
#include "uDlhGlobals.h"
#include "uHandlerTestEnv.h"
#include "uIniFile.h"
#include "uQtTestSupport.h"
#include "uQtUserInterface.h"
#include "ufrmDlhOptions.h"
#include "ui_ufrmDlhOptions.h"

namespace fs = std::filesystem;

namespace {

const std::string kOurs = "dorvi-protocol-handler.desktop";

// Qt boxes, with folder answers given in advance.
class TPickingUserInterface : public TQtUserInterface {
public:
  // Answers are used up from the front, one for each time a folder is asked for. An empty queue
  // acts like a cancelled dialog.
  std::deque<std::optional<std::string>> Folders;
  std::optional<std::string> SelectFolder(const std::string&, const std::string&) override {
    if (Folders.empty()) return std::nullopt;
    auto folder = Folders.front();
    Folders.pop_front();
    return folder;
  }
};

// What the window shows: both labels with their hints, and the button.
struct TSeen {
  std::string Current, CurrentHint, Previous, PreviousHint, Button;
  // Compares all five texts, so one check covers a whole state of the window.
  bool operator==(const TSeen&) const = default;
};

// GoogleTest finds this function by its name and argument type and uses it to print a failed
// comparison as readable text instead of raw bytes.
void PrintTo(const TSeen& S, std::ostream* Out) {
  *Out << "{" << S.Current << " | " << S.CurrentHint << " | " << S.Previous << " | " << S.PreviousHint << " | "
       << S.Button << "}";
}

// The order of the members matters: Ui must exist before UiScope refers to it and must outlive it,
// and Env comes first so that the folders are redirected before anything else is made.
class DlhOptions : public ::testing::Test {
protected:
  THandlerTestEnv Env;
  TProgramIdentityScope Identity{HandlerIdentity};
  TPickingUserInterface Ui;
  TUserInterfaceScope UiScope{Ui};

  void SetUp() override {
    Env.DesktopEntry("kbr.desktop", Env.RecordingProgram("kbr") + " %u");
  }
  std::string MimeApps() const { return TTestTempDir::Read(Env.UserMimeApps()); }
  void WriteMimeApps(const std::string& Text) const { Env.Dir.Write("config/mimeapps.list", Text); }
  static void Click(QPushButton* Button) { QTest::mouseClick(Button, Qt::LeftButton); }

  // Besides collecting the texts, this checks that they fit, so each state a test looks at is also
  // measured for cut-off captions.
  static TSeen Seen(const TfrmDlhOptions& Form) {
    const auto* c = Form.Controls();
    // Every caption is readable whole.
    for (const QWidget* w : std::initializer_list<const QWidget*>{c->bbtnRegister, c->lblCurrentHandler,
                                                                  c->lblPreviousHandler}) {
      const QString text = w == c->bbtnRegister ? c->bbtnRegister->text() : static_cast<const QLabel*>(w)->text();
      // The button loses 8 pixels to its frame: at its width of 320 a caption may be 312 pixels
      // wide, while a label of 448 may use its full width.
      EXPECT_LE(w->fontMetrics().horizontalAdvance(text), w->width() - (w == c->bbtnRegister ? 8 : 0))
          << text.toStdString();
    }
    // The values fill TSeen by position, so their order must follow its fields.
    return {c->lblCurrentHandler->text().toStdString(), c->lblCurrentHandler->toolTip().toStdString(),
            c->lblPreviousHandler->text().toStdString(), c->lblPreviousHandler->toolTip().toStdString(),
            c->bbtnRegister->text().toStdString()};
  }
};

TEST_F(DlhOptions, LayoutCaptionsAndTabOrder) {
  TDlhGlobals g;
  TfrmDlhOptions form(g);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const auto* c = form.Controls();
  EXPECT_EQ(form.windowTitle().toStdString(), "DORVI.xml (v3) Protocol Handler - Version 3.0.4");
  EXPECT_EQ(form.size(), QSize(480, 204));
  // Equal limits mean that the window cannot be resized, which goes with the missing maximize
  // button.
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  const Qt::WindowFlags flags = form.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_EQ(form.palette().color(QPalette::Window), QColor(Qt::white));

  // Positions are relative to the parent widget, so the label at 16, 20 lies inside its group box.
  // The three boxes of height 52 stack from 0 to 156, and the buttons follow at 168 in a window
  // 204 high.
  struct TPlace {
    QWidget* Widget;
    QRect Rect;
  } places[] = {
      {c->gbxCurrentHandler, {0, 0, 480, 52}},   {c->lblCurrentHandler, {16, 20, 448, 20}},
      {c->gbxPreviousHandler, {0, 52, 480, 52}}, {c->lblPreviousHandler, {16, 24, 448, 20}},
      {c->gbGlobalOptionPath, {0, 104, 480, 52}}, {c->edtGlobalOptionPath, {16, 20, 448, 20}},
      {c->bbtnRegister, {8, 168, 320, 24}},      {c->bbtnClose, {376, 168, 96, 24}},
  };
  for (const auto& p : places) {
    SCOPED_TRACE(p.Widget->objectName().toStdString());
    EXPECT_EQ(p.Widget->geometry(), p.Rect);
  }
  EXPECT_EQ(c->gbxCurrentHandler->title().toStdString(), " Current DORVI Protocol Handler ");
  EXPECT_EQ(c->gbxPreviousHandler->title().toStdString(), " Previous DORVI Protocol Handler ");
  EXPECT_EQ(c->gbGlobalOptionPath->title().toStdString(), " Global Options Path ");
  EXPECT_EQ(c->bbtnClose->text().toStdString(), "Close");
  EXPECT_EQ(c->edtGlobalOptionPath->DialogTitle.toStdString(), "Select the target path...");
  // No folder has been stored yet, so the field shows the default, the DORVI folder in the user's
  // data folder.
  EXPECT_EQ(c->edtGlobalOptionPath->text().toStdString(), Env.GlobalOptionPath());

  // The register button has the focus as the window opens (Space registers); the tab
  // order goes on to Close, then to the directory field.
  EXPECT_EQ(form.focusWidget(), c->bbtnRegister);
  // The focus widget of a window is known even while the window is inactive, but hasFocus and the
  // Tab keys need it to be active, so it is activated and waited for first.
  QApplication::setActiveWindow(&form);
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  ASSERT_TRUE(c->bbtnRegister->hasFocus());
  QTest::keyClick(&form, Qt::Key_Tab);
  EXPECT_TRUE(c->bbtnClose->hasFocus());
  QTest::keyClick(&form, Qt::Key_Tab);
  // The directory field is made of several widgets; the focus lands on the line edit inside it.
  EXPECT_TRUE(c->edtGlobalOptionPath->LineEdit()->hasFocus());
}

// Goes through the states in one window, so the texts must also be refreshed after each click and
// not just when the window is made.
TEST_F(DlhOptions, EveryStateOfTheRegisterButtonAndItsClick) {
  WriteMimeApps("[Default Applications]\nx-scheme-handler/dorvi=kbr.desktop\n");
  const std::string kbr = Env.Bin + "kbr";
  const std::string self = ProgramFileName();
  TDlhGlobals g;
  TfrmDlhOptions form(g);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  auto* button = form.Controls()->bbtnRegister;

  // Another program registered, its program exists.
  EXPECT_EQ(Seen(form), (TSeen{"DORVI Retrieval Software", kbr, "none", "",
                               "Register this application and remember current handler."}));
  SaveScreenshot(form, "DlhOptions-1-other-handler-registered");
  Click(button);
  // This program registered, the remembered program exists.
  EXPECT_EQ(Seen(form), (TSeen{"this DORVI.xml protocol handler", self, "DORVI Retrieval Software", kbr,
                               "Unregister current application and restore previous handler."}));
  EXPECT_EQ(MimeApps(), "[Default Applications]\nx-scheme-handler/dorvi=" + kOurs +
                            "\nx-scheme-handler/dorvi-prexml=kbr.desktop\n");
  SaveScreenshot(form, "DlhOptions-3-registered-previous-remembered");
  Click(button);
  EXPECT_EQ(MimeApps(), "[Default Applications]\nx-scheme-handler/dorvi=kbr.desktop\n");
  EXPECT_EQ(Seen(form).Button, "Register this application and remember current handler.");

  // Nothing registered.
  WriteMimeApps("");
  // The list was changed outside the window, so the window has to be told to read it again.
  form.UpdateStatus();
  EXPECT_EQ(Seen(form), (TSeen{"none", "", "none", "", "Register this application."}));
  SaveScreenshot(form, "DlhOptions-2-nothing-registered");
  Click(button);
  // This program registered, nothing remembered.
  EXPECT_EQ(Seen(form), (TSeen{"this DORVI.xml protocol handler", self, "none", "",
                               "Unregister current application."}));
  SaveScreenshot(form, "DlhOptions-4-registered-nothing-remembered");
  Click(button);
  // The list was emptied above; registering added the heading, and unregistering leaves it there.
  EXPECT_EQ(MimeApps(), "[Default Applications]\n");
  EXPECT_EQ(Seen(form).Button, "Register this application.");
}

TEST_F(DlhOptions, ARegisteredProgramThatIsMissingIsOfferedNoRemember) {
  Env.DesktopEntry("gone.desktop", Env.Bin + "gone %u");
  WriteMimeApps("[Default Applications]\nx-scheme-handler/dorvi=gone.desktop\n");
  TDlhGlobals g;
  TfrmDlhOptions form(g);
  // The program path is still shown as the hint although no such file exists. Only the caption
  // reacts to the missing program, by leaving out the remembering.
  EXPECT_EQ(Seen(form), (TSeen{"other DORVI software", Env.Bin + "gone", "none", "",
                               "Register this application."}));
  SaveScreenshot(form, "DlhOptions-2b-registered-program-missing");
  Click(form.Controls()->bbtnRegister);
  EXPECT_EQ(Seen(form).Button, "Unregister current application.");
  Click(form.Controls()->bbtnRegister);
  // Neither caption spoke of remembering or restoring, yet the two clicks together bring the old
  // default back.
  EXPECT_EQ(MimeApps(), "[Default Applications]\nx-scheme-handler/dorvi=gone.desktop\n");
}

TEST_F(DlhOptions, AFailedRegistrationIsReportedAndTheWindowKeepsItsState) {
  // Reading or writing the list now fails for root as well, so the click below has to run into an
  // error.
  fs::create_directories(Env.UserMimeApps());  // a folder where the list should be
  TDlhGlobals g;
  TfrmDlhOptions form(g);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const TSeen before = Seen(form);
  // Must be in place before the click, because the message box opens while the click is being
  // handled and needs someone to answer it.
  TBoxAnswerer answerer;
  Click(form.Controls()->bbtnRegister);
  // Stops the test when there is no box, since the lines below read the first one.
  ASSERT_EQ(answerer.Boxes.size(), 1u);
  EXPECT_EQ(answerer.Boxes[0].Title, "DORVI Protocol Handler");
  EXPECT_EQ(answerer.Boxes[0].Icon, QMessageBox::Critical);
  EXPECT_NE(answerer.Boxes[0].Text.find(Env.UserMimeApps()), std::string::npos) << answerer.Boxes[0].Text;
  // A failed click must leave the labels and the caption as they were, so that the window still
  // tells the real state and the user can try again.
  EXPECT_EQ(Seen(form), before);
  EXPECT_TRUE(form.isVisible());
}

// Counts the times a widget is hidden.
class THideCounter : public QObject {
public:
  int Hidden = 0;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Hide) ++Hidden;
    return QObject::eventFilter(Watched, Event);
  }
};

// Run modally as the link resolution runs it: the dialog comes to the front, stops being
// top-most where it was, and stays open until it is answered (a dialog hidden on the way
// ends exec() as cancelled).
TEST_F(DlhOptions, TheFileDialogComesToTheFrontWhereItWas) {
  QFileDialog dialog;
  THideCounter hides;
  dialog.installEventFilter(&hides);
  dialog.setGeometry(50, 60, 500, 400);
  TfrmDlhOptions::dlgFileOpenShow(dialog);
  EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
  QRect shown;
  bool visibleOnceNotTopMost = false;
  // Checked on every turn of the dialog's own event loop until the hint is gone.
  std::function<void()> check = [&] {
    if (!dialog.isVisible()) return;  // ended already: exec() returns as cancelled
    if (shown.isNull()) shown = dialog.geometry();
    if (dialog.windowFlags() & Qt::WindowStaysOnTopHint) {
      QTimer::singleShot(0, &dialog, check);
      return;
    }
    visibleOnceNotTopMost = dialog.isVisible() && hides.Hidden == 0 && dialog.geometry() == shown;
    static_cast<QDialog&>(dialog).done(QDialog::Accepted);
  };
  QTimer::singleShot(0, &dialog, check);
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_TRUE(visibleOnceNotTopMost);
  EXPECT_EQ(shown.size(), QSize(500, 400));
  ASSERT_NE(dialog.windowHandle(), nullptr);
  EXPECT_FALSE(dialog.windowHandle()->flags() & Qt::WindowStaysOnTopHint);
}

TEST_F(DlhOptions, AFolderChosenInTheDialogIsStoredTypedTextIsNot) {
  const std::string ini = Env.ConfigHome + "DORVI/DorviProtocolHandler.ini";
  TDlhGlobals g;
  {
    TfrmDlhOptions form(g);
    // Text put straight into the line edit bypasses the dialog, so closing the window must not
    // store it.
    form.Controls()->edtGlobalOptionPath->LineEdit()->setText(QString::fromStdString(Env.Dir.Path + "typed"));
    Click(form.Controls()->bbtnClose);
  }
  // The fallback "(none)" comes back only when the key is absent, which tells a missing value from
  // an empty one.
  EXPECT_EQ(TIniFile(ini).ReadString("options", "GlobalOptionPath", "(none)"), "(none)");
  TfrmDlhOptions form(g);
  // The answer is queued before Browse asks for a folder, so no real dialog opens.
  Ui.Folders.push_back(Env.Dir.Path + "chosen/");
  form.Controls()->edtGlobalOptionPath->Browse();
  EXPECT_EQ(form.Controls()->edtGlobalOptionPath->text().toStdString(), Env.Dir.Path + "chosen/");
  EXPECT_EQ(TIniFile(ini).ReadString("options", "GlobalOptionPath", ""), Env.Dir.Path + "chosen/");
  // The globals object that was made before the choice must give the new folder too, not just the
  // ini file.
  EXPECT_EQ(g.GetGlobalOptionPath(), Env.Dir.Path + "chosen/");
}

TEST_F(DlhOptions, OnlyThePositionIsKept) {
  const std::string ini = Env.ConfigHome + "DORVI/DorviProtocolHandler.ini";
  TDlhGlobals g;
  {
    // The block ends the first window before the ini file is read and the second window is made.
    TfrmDlhOptions form(g);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.move(60, 70);
    Click(form.Controls()->bbtnClose);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
  }
  const TIniFile stored(ini);
  EXPECT_EQ(stored.ReadString("TfrmDlhOptions", "Left", ""), "60");
  EXPECT_EQ(stored.ReadString("TfrmDlhOptions", "Top", ""), "70");
  // The size is fixed, so just Left and Top are stored; the fallback shows that there is no Width
  // key.
  EXPECT_EQ(stored.ReadString("TfrmDlhOptions", "Width", "(none)"), "(none)");
  TfrmDlhOptions again(g);
  // The stored position is already applied when the window has been made, before it is shown.
  EXPECT_EQ(again.pos(), QPoint(60, 70));
}

}  // namespace
