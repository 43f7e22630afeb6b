// The window's close button as a desktop offers it: a window manager (openbox) turns
// Alt+F4 into the close request of the active window. During a run it asks to cancel;
// Yes stops the run and the window closes. Runs on an X display only (test_ui_on_x11).

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "uProcess.h"
#include "uUiTestSupport.h"

namespace fs = std::filesystem;

namespace {

// A program of the X tools run with this display.
TRunResult OnDisplay(const std::vector<std::string>& Args, const TTestHome& Home) {
  const auto Variable = [](const char* Name) {
    const char* Value = std::getenv(Name);
    return std::string(Name) + "=" + (Value ? Value : "");
  };
  std::vector<std::string> Command{"/usr/bin/env", Variable("DISPLAY"), Variable("XAUTHORITY")};
  Command.insert(Command.end(), Args.begin(), Args.end());
  return RunProgram(Command, Home);
}

}  // namespace

using TDesktopClose = TUiTest;

TEST_F(TDesktopClose, AltF4DuringARunAsksToCancelThenStopsAndCloses) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X display";
  if (!fs::exists("/usr/bin/openbox") || !fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "needs openbox and xdotool";
  TPipedProcess WindowManager;
  ASSERT_TRUE(WindowManager.Start({"/usr/bin/openbox", "--sm-disable"}));
  // Ended with the test however it ends: the window manager does not read its input.
  struct TEnd {
    TPipedProcess& Process;
    ~TEnd() {
      Process.Kill();
      Process.Finish();
    }
  } End{WindowManager};
  // The window manager has taken the display once it names itself on the root window.
  ASSERT_TRUE(WaitFor(
      [&] { return OnDisplay({"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, Home).Out.find("window id") !=
                   std::string::npos; },
      20000));

  TBoxAnswerer Boxes;
  Boxes.Queue("&Yes");  // "Do you really want to cancel?"
  auto Window = NewWindow();
  Window->show();
  const std::string Id = std::to_string(Window->winId());
  // Active once the window manager has mapped it and given it the focus.
  ASSERT_TRUE(WaitFor(
      [&] {
        OnDisplay({"/usr/bin/xdotool", "windowactivate", Id}, Home);
        return OnDisplay({"/usr/bin/xdotool", "getactivewindow"}, Home).Out == Id + "\n";
      },
      20000));
  SetPaths(*Window, SampleDossier().IndexVolume, Work.Path() + "out/");
  std::string VersionPath;
  Ui.AfterNotify = [&](int Code, int State, std::string_view) {
    if (Code != 206 || State != 3 || !VersionPath.empty()) return;
    VersionPath = Window->Converter->GetVersionPath();
    // The desktop's close: Alt+F4 on the active window, which openbox turns into the
    // window's close request.
    OnDisplay({"/usr/bin/xdotool", "key", "alt+F4"}, Home);
    // Served while the run goes on: the run waits for the question's answer.
    WaitFor([&] { return !Boxes.Boxes.empty(); }, 20000);
  };
  QMetaObject::invokeMethod(Control<QPushButton>(*Window, "bbtnMakeXml"), &QPushButton::click, Qt::QueuedConnection);
  ASSERT_TRUE(WaitFor([&] { return !VersionPath.empty() && !Window->isVisible(); }, 60000));
  Ui.AfterNotify = nullptr;
  ASSERT_GE(Boxes.Boxes.size(), 1u);
  EXPECT_EQ(Boxes.Boxes.front().Text, "Do you really want to cancel?");
  EXPECT_FALSE(fs::exists(VersionPath));  // the stopped first run left nothing
}
