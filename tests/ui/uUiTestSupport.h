#pragma once
// Driving the converter's window in tests: a front end with scripted folder answers,
// a test home with its own configuration folders, the page-image converter and data
// directory as built, and a small sample dossier made once by dorvi-sample.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "uDirectoryEdit.h"
#include "uDorviConverter.h"
#include "uDorviGlobals.h"
#include "uProgramIdentity.h"
#include "uQtTestSupport.h"
#include "uQtUserInterface.h"
#include "uTestProgram.h"
#include "ufrmMain.h"

// The Qt front end with folder prompts answered from a list, and a hook that sees every
// notification after the window has drawn it.
class TTestUi : public TQtUserInterface {
public:
  std::deque<std::optional<std::string>> Folders;  // empty: the prompt is cancelled
  std::vector<std::string> FolderTitles;
  std::function<void(int Code, int State, std::string_view Text)> AfterNotify;

  std::optional<std::string> SelectFolder(const std::string& Caption, const std::string&) override {
    FolderTitles.push_back(Caption);
    if (Folders.empty()) return std::nullopt;
    std::optional<std::string> Folder = Folders.front();
    Folders.pop_front();
    return Folder;
  }
  // The same answers; the title is marked "(may create)".
  std::optional<std::string> SelectOrCreateFolder(const std::string& Caption, const std::string& Start) override {
    return SelectFolder(Caption + " (may create)", Start);
  }
  void Notify(int Code, int State, std::string_view Text) override {
    TQtUserInterface::Notify(Code, State, Text);
    if (AfterNotify) AfterNotify(Code, State, Text);
  }
};

// Sets an environment variable for the lifetime of the object.
class TEnvVar {
public:
  TEnvVar(const char* Name, const std::string& Value);
  ~TEnvVar();
  TEnvVar(const TEnvVar&) = delete;
  TEnvVar& operator=(const TEnvVar&) = delete;

private:
  std::string FName;
  std::optional<std::string> FPrevious;
};

// Runs Act once with the modal dialog of that object name as soon as it is shown (it
// must close the dialog); the flag tells whether that happened.
std::shared_ptr<bool> OnModalDialog(const char* Name, std::function<void(QDialog&)> Act);

// A generated sample dossier, made once per test program.
struct TSampleDossier {
  std::string IndexVolume;  // ends with "/"
};
const TSampleDossier& SampleDossier();

// Each test: its own HOME and XDG folders (set before any window exists), the
// converter's identity, ScanBinder and data/ as built.
class TUiTest : public testing::Test {
protected:
  TTestHome Home;
  TTempFolder Work;
  TEnvVar HomeVar{"HOME", Home.Home()};
  TEnvVar ConfigVar{"XDG_CONFIG_HOME", Home.ConfigHome()};
  TEnvVar DataVar{"XDG_DATA_HOME", Home.DataHome()};
  TEnvVar CacheVar{"XDG_CACHE_HOME", Home.Home() + ".cache"};
  TProgramIdentityScope Identity{ConverterIdentity};
  TTestUi Ui;
  // Every call the window makes to the desktop: file or URL, parameters.
  std::vector<std::pair<std::string, std::string>> Shell;

  void SetUp() override;
  void TearDown() override;

  // A window as the program makes it, shown, with the shell recorded.
  std::unique_ptr<TfrmMain> NewWindow(std::vector<std::string> Arguments = {});
  // Fills both fields.
  static void SetPaths(TfrmMain& Window, const std::string& Source, const std::string& Destination);

  // The picture a step mark shows, and whether it is the named resource.
  static QImage MarkImage(TfrmMain& Window, int Step);
  static bool MarkIs(TfrmMain& Window, int Step, const char* Resource);
  static bool MarkIsEmpty(TfrmMain& Window, int Step);

  template <class T>
  static T* Control(QWidget& Window, const char* Name) {
    T* Found = Window.findChild<T*>(QString::fromLatin1(Name));
    EXPECT_NE(Found, nullptr) << Name;
    return Found;
  }
};
