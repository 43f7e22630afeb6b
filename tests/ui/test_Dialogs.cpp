// The configuration dialog and the About dialog, opened from the main window.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "uConversionRun.h"
#include "uDirectoryEdit.h"
#include "uGlobalConfig.h"
#include "uPlatformFolders.h"
#include "uUiTestSupport.h"
#include "ufrmAbout.h"
#include "ufrmConfig.h"

namespace fs = std::filesystem;

using TDialogs = TUiTest;


// Opens the dialog with the button and lets Act work on it; returns whether it was shown.
static bool Open(QAbstractButton* Button, const char* Name, std::function<void(QDialog&)> Act) {
  // The handler is set up before the click because the click runs the dialog and returns only when
  // it has closed. Act therefore has to end the dialog itself, by a button, a key or reject().
  // Seen is read last, when the handler has had its chance to run.
  auto Seen = OnModalDialog(Name, std::move(Act));
  QTest::mouseClick(Button, Qt::LeftButton);
  return *Seen;
}

TEST_F(TDialogs, ConfigurationOnAFreshSystemAndOk) {
  auto Window = NewWindow();
  const std::string Default = Home.DataHome() + "DORVI/";
  // Checked after the window is made: the main window alone does not create the default folder. It
  // exists once the dialog is open, as checked below.
  ASSERT_FALSE(fs::exists(Default));
  const std::string Chosen = Work.Path() + "shared-options";
  EXPECT_TRUE(Open(Control<QPushButton>(*Window, "bbtnShowConfig"), "TfrmConfig", [&](QDialog& Dialog) {
    EXPECT_EQ(Dialog.windowTitle(), "Configuration");
    EXPECT_EQ(Dialog.width(), 433);
    // Only a lower bound, unlike the width, since the wrapped line of languages may need more room
    // on a system with many of them.
    EXPECT_GE(Dialog.height(), 289);
    // Nothing is cut off: the line of installed languages, however it wraps, has the
    // height it needs and ends above the next control; every control lies inside.
    auto* Installed = Control<QLabel>(Dialog, "lblTextLanguagesInstalled");
    // A wrapping label's height depends on its width, so the needed height is asked for at the
    // width the layout gave it.
    EXPECT_GE(Installed->height(), Installed->heightForWidth(Installed->width()));
    EXPECT_LE(Installed->geometry().bottom(), Control<QLabel>(Dialog, "lblCacheFolder")->geometry().top());
    // Direct children only, because geometry() is relative to the parent and can be compared with
    // the dialog's rectangle for these alone. Hidden ones are skipped, as their place does not
    // matter.
    for (QWidget* Child : Dialog.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (Child->isVisible()) {
        EXPECT_TRUE(Dialog.rect().contains(Child->geometry())) << Child->objectName().toStdString();
      }
    }
    auto* Path = Control<TDirectoryEdit>(Dialog, "edtGlobalOptionPath");
    auto* Tiff = Control<QCheckBox>(Dialog, "chkTiffToPdf");
    EXPECT_EQ(Path->text().toStdString(), Default);
    EXPECT_TRUE(fs::is_directory(Default));
    EXPECT_TRUE(Tiff->isChecked());
    EXPECT_EQ(Tiff->text(), "Convert TIFF images to PDF and copy attachments");
    EXPECT_EQ(Control<QLabel>(Dialog, "lblGlobalOptionsPath")->text(), "Global Options Path");
    SaveScreenshot(Dialog, "dialog-configuration");
    auto* Jobs = Control<QSpinBox>(Dialog, "sedBindingJobs");
    // The number 0 is shown as words, so value and text are checked apart.
    EXPECT_EQ(Jobs->value(), 0);
    EXPECT_EQ(Jobs->text(), "one per core");
    // The buddy is the control that takes the focus when the label's shortcut is pressed.
    EXPECT_EQ(Control<QLabel>(Dialog, "lblBindingJobs")->buddy(), Jobs);
    // Each of the three settings is moved off its default, so that the checks after OK cannot pass
    // on a default value. The path has no final slash; the stored one comes back with it.
    Path->setText(QString::fromStdString(Chosen));
    Tiff->setChecked(false);
    Jobs->setValue(3);
    QTest::mouseClick(Control<QPushButton>(Dialog, "bbtnOk"), Qt::LeftButton);
  }));
  // Read once from the options file itself and once through the program's own function, so that
  // both the stored form and its reading are covered.
  EXPECT_EQ(TGlobalConfig::ReadIniString("options", Home.OptionsIni(), "BindingJobs", ""), "3");
  EXPECT_EQ(StoredBindingJobs(), 3);
  EXPECT_EQ(DorviGlobals().GetGlobalOptionPath(), Chosen + "/");
  // The check box and the setting are opposites: unchecking "Convert TIFF images" turns
  // CreateDummyPdf on, stored as "-1".
  EXPECT_TRUE(DorviGlobals().GetCreateDummyPdf());
  EXPECT_EQ(TGlobalConfig::ReadIniString("options", Home.OptionsIni(), "CreateDummyPdf", ""), "-1");

  // Checked again: "0".
  EXPECT_TRUE(Open(Control<QPushButton>(*Window, "bbtnShowConfig"), "TfrmConfig", [&](QDialog& Dialog) {
    // A second dialog has to show what the first one stored, before the box is set back.
    EXPECT_FALSE(Control<QCheckBox>(Dialog, "chkTiffToPdf")->isChecked());
    EXPECT_EQ(Control<QSpinBox>(Dialog, "sedBindingJobs")->value(), 3);
    Control<QCheckBox>(Dialog, "chkTiffToPdf")->setChecked(true);
    QTest::keyClick(&Dialog, Qt::Key_Return);  // Enter presses OK
  }));
  EXPECT_EQ(TGlobalConfig::ReadIniString("options", Home.OptionsIni(), "CreateDummyPdf", ""), "0");
}

TEST_F(TDialogs, TextRecognitionIsStoredAndReadBack) {
  auto Window = NewWindow();
  // Off by default, offering the installed languages.
  EXPECT_TRUE(Open(Control<QPushButton>(*Window, "bbtnShowConfig"), "TfrmConfig", [&](QDialog& Dialog) {
    auto* Check = Control<QCheckBox>(Dialog, "chkTextRecognition");
    auto* Languages = Control<QComboBox>(Dialog, "cbxTextLanguages");
    EXPECT_EQ(Check->text(), "Make documents searchable (text recognition)");
    EXPECT_FALSE(Check->isChecked());
    // The language list and the rotation box follow the recognition box: disabled while it is off,
    // enabled as soon as it is checked, without OK.
    EXPECT_FALSE(Languages->isEnabled());
    // findText gives -1 for an absent entry, so the test needs the "eng" language installed.
    EXPECT_NE(Languages->findText("eng"), -1);
    // Turned pages are shown upright by default, a choice that goes with recognition.
    auto* Rotate = Control<QCheckBox>(Dialog, "chkRotatePages");
    EXPECT_TRUE(Rotate->isChecked());
    EXPECT_FALSE(Rotate->isEnabled());
    EXPECT_NE(Control<QLabel>(Dialog, "lblTextLanguagesInstalled")->text().indexOf("eng"), -1);
    EXPECT_EQ(Control<QLabel>(Dialog, "lblTextLanguages")->buddy(), Languages);
    Check->setChecked(true);
    EXPECT_TRUE(Languages->isEnabled());
    // Several languages are joined by a plus sign; the same text is expected in the options file.
    Languages->setCurrentText("eng+deu");
    EXPECT_TRUE(Rotate->isEnabled());
    // Rotation is on by default, so only the unchecked state shows that the choice is stored.
    Rotate->setChecked(false);
    SaveScreenshot(Dialog, "dialog-configuration-text-recognition");
    QTest::mouseClick(Control<QPushButton>(Dialog, "bbtnOk"), Qt::LeftButton);
  }));
  // One key holds both the switch and the list: the languages when recognition is on, an empty
  // text when it is off.
  EXPECT_EQ(TGlobalConfig::ReadIniString("options", Home.OptionsIni(), "TextRecognition", ""), "eng+deu");
  EXPECT_EQ(TGlobalConfig::ReadIniString("options", Home.OptionsIni(), "RotatePages", ""), "0");

  // Read back, then turned off.
  EXPECT_TRUE(Open(Control<QPushButton>(*Window, "bbtnShowConfig"), "TfrmConfig", [&](QDialog& Dialog) {
    EXPECT_TRUE(Control<QCheckBox>(Dialog, "chkTextRecognition")->isChecked());
    EXPECT_EQ(Control<QComboBox>(Dialog, "cbxTextLanguages")->currentText(), "eng+deu");
    EXPECT_FALSE(Control<QCheckBox>(Dialog, "chkRotatePages")->isChecked());
    // The list still says "eng+deu" when OK is pressed; the cleared box alone has to make the
    // stored text empty.
    Control<QCheckBox>(Dialog, "chkTextRecognition")->setChecked(false);
    QTest::mouseClick(Control<QPushButton>(Dialog, "bbtnOk"), Qt::LeftButton);
  }));
  EXPECT_EQ(DorviGlobals().GetTextRecognition(), "");

  // A list that names no languages, and a language that is not installed, are refused
  // in the dialog, which stays open to mend them; nothing is stored.
  const std::string Before = ReadFile(Home.OptionsIni());
  const struct {
    const char* Typed;
    // Only a part is compared. For "eng+xyz" it is the name of the package to install, built from
    // the one language that is missing.
    const char* Said;  // a part of the message
  } Refused[] = {{"eng deu", "is not a list of text recognition languages"}, {"eng+xyz", "tesseract-ocr-xyz"}};
  for (const auto& R : Refused) {
    SCOPED_TRACE(R.Typed);
    // New for each case, so that the count of one below belongs to this case alone.
    TBoxAnswerer Boxes;
    EXPECT_TRUE(Open(Control<QPushButton>(*Window, "bbtnShowConfig"), "TfrmConfig", [&](QDialog& Dialog) {
      Control<QCheckBox>(Dialog, "chkTextRecognition")->setChecked(true);
      auto* Languages = Control<QComboBox>(Dialog, "cbxTextLanguages");
      Languages->setCurrentText(R.Typed);
      // A second, valid change goes along with the refused list. The unchanged file then shows
      // that OK stored nothing, not merely everything except the languages.
      Control<QCheckBox>(Dialog, "chkTiffToPdf")->setChecked(false);
      QTest::mouseClick(Control<QPushButton>(Dialog, "bbtnOk"), Qt::LeftButton);
      // The refusal must leave the dialog open with the typed text in place. Cancel then closes
      // it, as otherwise the click in Open would not return.
      EXPECT_TRUE(Dialog.isVisible());
      EXPECT_EQ(Languages->currentText(), R.Typed);
      QTest::mouseClick(Control<QPushButton>(Dialog, "bbtnCancel"), Qt::LeftButton);
    }));
    ASSERT_EQ(Boxes.Boxes.size(), 1u);
    EXPECT_NE(Boxes.Boxes[0].Text.find(R.Said), std::string::npos) << Boxes.Boxes[0].Text;
    EXPECT_EQ(Boxes.Boxes[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(ReadFile(Home.OptionsIni()), Before);
  }
}

// The document cache: where it lies, what it holds, its bound, and the button that
// empties it; a folder and a bound chosen are stored, the default folder is not.
TEST_F(TDialogs, ConfigurationShowsTheDocumentCacheAndEmptiesIt) {
  const std::string Chosen = Work.Path() + "cache/";
  fs::create_directories(Chosen + "v1/ab");
  // 3 << 19 is 1572864 bytes, that is 1.5 * 1048576. The temporary stream closes at the end of the
  // statement, so the whole file is on disk before the dialog measures it.
  std::ofstream(Chosen + "v1/ab/abcd.pdf") << std::string(3 << 19, 'x');  // 1.5 MiB
  // Lies beside the "v1" folder, not in it, and must survive the emptying.
  std::ofstream(Chosen + "notes.txt") << "a person's own file";
  auto Window = NewWindow();
  EXPECT_TRUE(Open(Control<QPushButton>(*Window, "bbtnShowConfig"), "TfrmConfig", [&](QDialog& Dialog) {
    auto* Folder = Control<TDirectoryEdit>(Dialog, "edtCacheFolder");
    auto* Size = Control<QLabel>(Dialog, "lblCacheSize");
    auto* Bound = Control<QSpinBox>(Dialog, "sedCacheMaxMB");
    EXPECT_EQ(Folder->text().toStdString(), Home.Home() + ".cache/dorvi/");
    // The default folder of a new home holds nothing yet, which is shown as a size of zero and not
    // as an error.
    EXPECT_EQ(Size->text(), "Holds 0.0 MiB,");
    EXPECT_EQ(Bound->value(), 5120);
    EXPECT_EQ(Control<QLabel>(Dialog, "lblCacheFolder")->buddy(), Folder);
    Folder->setText(QString::fromStdString(Chosen));
    // The size follows the text of the folder field at once; OK has not been pressed yet.
    EXPECT_EQ(Size->text(), "Holds 1.5 MiB,");
    SaveScreenshot(Dialog, "dialog-configuration-cache");
    // Emptying asks first: No keeps the documents, Yes deletes them.
    for (const char* Answer : {"&No", "&Yes"}) {
      TBoxAnswerer Boxes;
      Boxes.Queue(Answer);
      QTest::mouseClick(Control<QPushButton>(Dialog, "bbtnEmptyCache"), Qt::LeftButton);
      ASSERT_EQ(Boxes.Boxes.size(), 1u);
      EXPECT_EQ(Boxes.Boxes[0].Icon, QMessageBox::Question);
      // The question names the folder in the field, not the stored one, along with the size about
      // to be deleted.
      EXPECT_NE(Boxes.Boxes[0].Text.find(Chosen + "\" (1.5 MiB)?"), std::string::npos) << Boxes.Boxes[0].Text;
      EXPECT_EQ(Size->text(), std::string(Answer) == "&No" ? "Holds 1.5 MiB," : "Holds 0.0 MiB,");
    }
    // A bound of 0 switches the cache off and is shown as a word, like the 0 of the binding jobs.
    Bound->setValue(0);
    EXPECT_EQ(Bound->text(), "off");
    QTest::mouseClick(Control<QPushButton>(Dialog, "bbtnOk"), Qt::LeftButton);
  }));
  // The folder "v1" itself is gone, not only the documents in it.
  EXPECT_FALSE(fs::exists(Chosen + "v1"));
  EXPECT_TRUE(fs::exists(Chosen + "notes.txt"));  // only the cache's own entries go
  // The folder is checked in the file and, below, through CacheFolderOf, which has to return the
  // chosen path in place of the default.
  EXPECT_EQ(TGlobalConfig::ReadIniString("options", Home.OptionsIni(), "CacheFolder", ""), Chosen);
  EXPECT_EQ(StoredCacheMaxMB(), 0);
  EXPECT_EQ(CacheFolderOf(), Chosen);
}

TEST_F(TDialogs, ConfigurationCancelStoresNothingAndAClearedPathKeepsTheStoredOne) {
  auto Window = NewWindow();
  // Both settings are stored before the copy of the file is taken, so that Cancel has values it
  // could wrongly overwrite. The path comes back with a final slash.
  DorviGlobals().SetGlobalOptionPath(Work.Path() + "kept");
  DorviGlobals().SetCreateDummyPdf(false);
  const std::string Before = ReadFile(Home.OptionsIni());

  EXPECT_TRUE(Open(Control<QPushButton>(*Window, "bbtnShowConfig"), "TfrmConfig", [&](QDialog& Dialog) {
    // The path and the box are both changed, so a Cancel that stored either would alter the file.
    Control<TDirectoryEdit>(Dialog, "edtGlobalOptionPath")->setText("/elsewhere/");
    Control<QCheckBox>(Dialog, "chkTiffToPdf")->setChecked(false);
    QTest::mouseClick(Control<QPushButton>(Dialog, "bbtnCancel"), Qt::LeftButton);
  }));
  EXPECT_EQ(ReadFile(Home.OptionsIni()), Before);

  EXPECT_TRUE(Open(Control<QPushButton>(*Window, "bbtnShowConfig"), "TfrmConfig", [&](QDialog& Dialog) {
    Control<QCheckBox>(Dialog, "chkTiffToPdf")->setChecked(false);
    // The key goes to the dialog itself, not to a control in it, and must discard the change just
    // as the button does.
    QTest::keyClick(&Dialog, Qt::Key_Escape);  // Escape is Cancel
  }));
  EXPECT_EQ(ReadFile(Home.OptionsIni()), Before);

  EXPECT_TRUE(Open(Control<QPushButton>(*Window, "bbtnShowConfig"), "TfrmConfig", [&](QDialog& Dialog) {
    // An empty path with OK is no error and no return to the default folder: the path stored
    // earlier stays.
    Control<TDirectoryEdit>(Dialog, "edtGlobalOptionPath")->setText("");
    QTest::mouseClick(Control<QPushButton>(Dialog, "bbtnOk"), Qt::LeftButton);
  }));
  EXPECT_EQ(DorviGlobals().GetGlobalOptionPath(), Work.Path() + "kept/");
  // This dialog left the TIFF box alone, so OK writes back the value it was opened with.
  EXPECT_FALSE(DorviGlobals().GetCreateDummyPdf());
}

TEST_F(TDialogs, ConfigurationWithAnUnreadableSettingShowsTheError) {
  // Stored before the window is made, so the bad value is in place when the dialog reads its
  // settings.
  TGlobalConfig::WriteIniString("options", Home.OptionsIni(), "CreateDummyPdf", "maybe");
  TBoxAnswerer Boxes;
  auto Window = NewWindow();
  // Called directly and not through Open, because the return value is what counts. Nothing here
  // would close a dialog: the call has to report the error in a message box and return false by
  // itself.
  EXPECT_FALSE(ShowConfigDialog(Window.get()));
  ASSERT_EQ(Boxes.Boxes.size(), 1u);
  EXPECT_EQ(Boxes.Boxes[0].Icon, QMessageBox::Critical);
  // The failed opening leaves the bad value as it is and does not replace it with a default.
  EXPECT_EQ(TGlobalConfig::ReadIniString("options", Home.OptionsIni(), "CreateDummyPdf", ""), "maybe");
}

TEST_F(TDialogs, AboutButtonsHandTheirAddressesToTheDesktop) {
  struct TCase {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Settings;  // key, value in section "About"
    // Shorter than three when a button opens nothing.
    std::vector<std::string> Expected;  // what the three buttons open, in order
  };
  // In the third case an option and a file path stand where web addresses belong, so two clicks
  // open nothing and only the mail address is left. Its "?", "=" and "/" become %3F, %3D and %2F,
  // which keeps them part of the address; a plain "?" would begin the header fields of a mailto
  // link.
  const TCase Cases[] = {
      {"defaults: the manual and the schema beside the program, our address", {},
       {"file://" + ProgramDirectory() + "doc/README.md", "file://" + ProgramDirectory() + "data/utils/dorvi-3-0.xsd",
        "mailto:dorvi@localhost"}},
      {"configured",
       {{"WebLink1", "https://example.org/dorvi"}, {"WebLink2", "http://localhost/v3"}, {"SupportMail", "help@example.org"}},
       {"https://example.org/dorvi", "http://localhost/v3", "mailto:help@example.org"}},
      {"an address that is no web address is not opened",
       {{"WebLink1", "--new-window"}, {"WebLink2", "/usr/bin/xterm"}, {"SupportMail", "a@b.org?attach=/etc/passwd"}},
       {"mailto:a@b.org%3Fattach%3D%2Fetc%2Fpasswd"}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The settings of the case before would otherwise remain; removing a file that is not there is
    // no error.
    fs::remove(Home.OptionsIni());
    for (const auto& [Key, Value] : Case.Settings)
      TGlobalConfig::WriteIniString("About", Home.OptionsIni(), Key, Value);
    // Shell collects what the program hands to the desktop as pairs of file and parameters, so it
    // has to start empty for each case.
    Shell.clear();
    auto Window = NewWindow();
    EXPECT_TRUE(Open(Control<QToolButton>(*Window, "sbAbout"), "TfrmAbout", [&](QDialog& Dialog) {
      EXPECT_EQ(Dialog.windowTitle(), "About...");
      EXPECT_EQ(Dialog.size(), QSize(309, 144));
      EXPECT_EQ(Control<QToolButton>(Dialog, "btnWebLink1")->size(), QSize(129, 80));
      EXPECT_EQ(Control<QToolButton>(Dialog, "btnWebLink2")->size(), QSize(140, 80));
      EXPECT_EQ(Control<QToolButton>(Dialog, "btnMAIL")->size(), QSize(129, 40));
      // Only the first line of the button's text is compared, which is the same in all the cases.
      EXPECT_TRUE(Control<QToolButton>(Dialog, "btnMAIL")->text().startsWith("Get support by mail\n"));
      // The program's version beside the mail button, its full title as the tip.
      auto* Version = Control<QLabel>(Dialog, "lblVersion");
      EXPECT_EQ(Version->text(), "Version 3.0.4.0");
      EXPECT_EQ(Version->toolTip(), "DORVI V2 to DORVI.xml (v3) Converter - Version 3.0.4.0");
      // The text's width in the label's own font must not exceed the label, or the version would
      // be cut off.
      EXPECT_LE(Version->fontMetrics().horizontalAdvance(Version->text()), Version->width());
      if (Case.Settings.empty()) SaveScreenshot(Dialog, "dialog-about");
      // Clicked in the order in which Expected lists the addresses.
      for (const char* Button : {"btnWebLink1", "btnWebLink2", "btnMAIL"})
        QTest::mouseClick(Control<QToolButton>(Dialog, Button), Qt::LeftButton);
      EXPECT_TRUE(Dialog.isVisible());  // the buttons leave the dialog open
      Dialog.reject();
    }));
    std::vector<std::string> Opened;
    for (const auto& [File, Parameters] : Shell) {
      Opened.push_back(File);
      // The whole address is passed as the file; nothing of it may end up as a parameter.
      EXPECT_EQ(Parameters, "");
    }
    // Comparing the whole lists checks order and number too, so an address opened by mistake fails
    // the case.
    EXPECT_EQ(Opened, Case.Expected);
  }
}

// The first picture of the About dialog opens the user's guide: how to use the programs,
// with the developer's material in a document of its own. The configuration says what
// its global options path is for.
TEST_F(TDialogs, AboutOpensTheUsersGuideAndTheConfigurationSaysWhatItsPathIsFor) {
  const std::string Guide = ReadFile(ProgramPath("doc/README.md"));
  // Stops here on a missing or empty guide, in which the search for unwanted headings below would
  // succeed without meaning anything.
  ASSERT_FALSE(Guide.empty());
  for (const char* Heading : {"## A first conversion", "## Install", "## The window: DorviConverter", "## The viewer"})
    EXPECT_NE(Guide.find(Heading), std::string::npos) << Heading;
  // These belong to the developer's document; the guide may only link to it, as the check after
  // this loop requires.
  for (const char* Heading : {"## Benchmarks", "## Fuzzing", "## Building for packaging", "## Layout"})
    EXPECT_EQ(Guide.find(Heading), std::string::npos) << Heading;
  EXPECT_NE(Guide.find("(DEVELOPING.md)"), std::string::npos);

  auto Window = NewWindow();
  EXPECT_TRUE(Open(Control<QPushButton>(*Window, "bbtnShowConfig"), "TfrmConfig", [&](QDialog& Dialog) {
    const QString Tip = Control<TDirectoryEdit>(Dialog, "edtGlobalOptionPath")->toolTip();
    EXPECT_TRUE(Tip.contains("dorvi: links")) << Tip.toStdString();
    // Field and label share one tip, so the explanation appears over either of them.
    EXPECT_EQ(Control<QLabel>(Dialog, "lblGlobalOptionsPath")->toolTip(), Tip);
    Dialog.reject();
  }));
}

