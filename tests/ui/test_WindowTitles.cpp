// The titles of the converter's windows as a desktop shows them: read from the X server
// (the window's _NET_WM_NAME), where the platform may add to what the program set. Runs
// on an X display only (test_ui_on_x11); elsewhere it is skipped.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <regex>

#include "uConverterApplication.h"
#include "uGlobalConfig.h"
#include "uMessageBoxes.h"
#include "uUiTestSupport.h"
#include "ufrmAbout.h"
#include "ufrmConfig.h"

namespace {

// The window's title as the X server holds it for the window manager, through xprop.
std::string NetWmName(QWidget& Window, const TTestHome& Home) {
  QGuiApplication::sync();
  // The test home's environment, with this display and its key.
  const auto Variable = [](const char* Name) {
    const char* Value = std::getenv(Name);
    return std::string(Name) + "=" + (Value ? Value : "");
  };
  const TRunResult Run = RunProgram({"/usr/bin/env", Variable("DISPLAY"), Variable("XAUTHORITY"), "/usr/bin/xprop",
                                     "-id", std::to_string(Window.winId()), "_NET_WM_NAME"},
                                    Home);
  std::smatch Match;
  // _NET_WM_NAME(UTF8_STRING) = "title"
  if (Run.ExitStatus != 0 || !std::regex_search(Run.Out, Match, std::regex("= \"(.*)\"\n?$")))
    return "(xprop: " + Run.Out + Run.Err + ")";
  return Match[1];
}

}  // namespace

using TWindowTitles = TUiTest;

TEST_F(TWindowTitles, EveryWindowShowsExactlyItsOwnTitle) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X display";
  InitConverterApplication();  // as the program starts
  auto Window = NewWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
  EXPECT_EQ(NetWmName(*Window, Home), "DORVI V2 to DORVI.xml (v3) Converter - Version 3.0.4");

  struct TCase {
    const char* Title;
    const char* Dialog;          // its object name; nullptr for a message box
    std::function<void()> Open;  // shows the window modally; it is closed for the test
  };
  const TCase Cases[] = {
      {"Missing library", nullptr,
       [&] { UserInterface().ShowMessage(TMsgKind::Error, "Missing library", "ScanBinder converter not found!"); }},
      {"DORVI Conversion Program", nullptr, [] { ShowWarning("Source path is not specified!"); }},
      {"Configuration", "TfrmConfig", [&] { ShowConfigDialog(Window.get()); }},
      {"About...", "TfrmAbout",
       [&] { ShowAboutDialog(Window.get(), [](const std::string&, const std::string&) { return true; }); }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    std::string Seen = "(not shown)";
    const auto Read = [&](QWidget& Shown) {
      if (QTest::qWaitForWindowExposed(&Shown)) Seen = NetWmName(Shown, Home);
    };
    TBoxAnswerer Boxes;
    Boxes.OnBox = [&](QMessageBox& Box) { Read(Box); };
    std::shared_ptr<bool> DialogSeen;
    if (Case.Dialog) DialogSeen = OnModalDialog(Case.Dialog, [&](QDialog& Shown) {
      Read(Shown);
      Shown.reject();
    });
    Case.Open();
    EXPECT_EQ(Seen, Case.Title);
    if (DialogSeen) {
      EXPECT_TRUE(*DialogSeen);
    }
  }
}
