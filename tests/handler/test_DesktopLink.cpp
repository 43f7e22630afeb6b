// A dorvi link opened through the desktop: xdg-open finds our registered handler, which
// starts the default browser on the converted submission's viewer at the linked place;
// the same address in a headless browser shows that document and page.

#include <gtest/gtest.h>
#include <filesystem>

#include "uDesktopEntry.h"
#include "uHandlerTestEnv.h"
#include "uHeadlessViewer.h"
#include "uIniFile.h"
#include "uSchemeRegistry.h"

namespace fs = std::filesystem;

namespace {

std::string Program(const std::string& Name) {
  const char* dir = std::getenv("DORVI_BIN_DIR");
  return std::string(dir && *dir ? dir : DORVI_BIN_DIR) + "/" + Name;
}

TEST(DesktopLink, XdgOpenReachesTheHandlerWhichShowsTheDocumentPageInTheBrowser) {
  if (!fs::exists("/usr/bin/xdg-open")) GTEST_SKIP() << "xdg-utils is not installed";
  THandlerTestEnv env;
  // xdg-open's generic mode: a display is named, no desktop environment is detected.
  TEnvScope display("DISPLAY", ":99"), wayland("WAYLAND_DISPLAY", nullptr), session("DESKTOP_SESSION", nullptr),
      kde("KDE_FULL_SESSION", nullptr), gnome("GNOME_DESKTOP_SESSION_ID", nullptr), browser("BROWSER", nullptr),
      qpa("QT_QPA_PLATFORM", "offscreen");

  // A converted submission with its link-registration file in the global options path.
  const TCaptured sample = RunCaptured({Program("dorvi-sample"), "--pages", "60", "--documents", "4",
                                        "--attachments", "2", env.Dir.Path + "sample"});
  ASSERT_EQ(sample.Status, 0) << sample.Output;
  std::string indexVolume = sample.Output.substr(sample.Output.rfind('\n', sample.Output.size() - 2) + 1);
  indexVolume.pop_back();
  const TCaptured convert =
      RunCaptured({Program("dorvi-convert"), "--assume-yes", "--verify", indexVolume, env.Dir.Path + "out/"});
  ASSERT_EQ(convert.Status, 0) << convert.Output;
  std::vector<fs::path> registrations;
  for (const auto& entry : fs::directory_iterator(env.GlobalOptionPath()))
    if (entry.path().extension() == ".ini") registrations.push_back(entry.path());
  ASSERT_EQ(registrations.size(), 1u);
  const std::string key = registrations[0].stem().string();
  const TIniFile ini(registrations[0].string());
  const std::string index = ini.ReadString("general", "index", "");
  ASSERT_TRUE(fs::exists(index)) << index;
  ASSERT_NE(ini.ReadString("documents", "IDD00003", ""), "");
  // The temporary folder's name needs no percent-encoding, so the address is plain.
  ASSERT_EQ(index.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~/"),
            std::string::npos);

  // The default browser: a recording stand-in behind a wrapper, as snaps install them.
  const std::string fakeBrowser = env.RecordingProgram("fake-browser");
  env.DesktopEntry("fake-browser.desktop", "env MOZ_FAKE=1 " + fakeBrowser + " --new-window %u");
  env.Dir.Write("config/mimeapps.list", "[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n");
  // The handler registered as the options window registers it.
  RegWriteDefault("dorvi\\shell\\open\\command", QuoteExecArgument(Program("DorviProtocolHandler")) + " %u");
  std::string queried = CaptureOutput({"xdg-mime", "query", "default", "x-scheme-handler/dorvi"});
  EXPECT_EQ(queried, "dorvi-protocol-handler.desktop\n");

  const std::string link = "dorvi://" + key + "/D:IDD00003/2";
  const TCaptured open = RunCaptured({"xdg-open", link});
  EXPECT_EQ(open.Status, 0) << open.Output;
  const auto args = env.Recorded("fake-browser");
  ASSERT_TRUE(args) << open.Output;
  const std::string url = "file://" + index + "#doc-id=IDD00003&page=2";
  EXPECT_EQ(*args, (std::vector<std::string>{"--new-window", url}));

  // The viewer at that address shows document IDD00003 at its page 2.
  if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "chromium is not installed";
  const TViewerDom dom = DumpViewerDom(args->back(), env.Dir.Path, [](const std::vector<std::string>& Args) {
    const TCaptured run = RunCaptured(Args);
    return std::make_pair(run.Status, run.Output);
  });
  ASSERT_EQ(dom.Status, 0) << dom.Dom;
  EXPECT_TRUE(ViewerIsReady(dom.Dom)) << "after " << dom.Attempts << " attempts:\n" << ViewerStateOf(dom.Dom);
  const auto frame = dom.Dom.find("<iframe");
  ASSERT_NE(frame, std::string::npos) << dom.Dom;
  const std::string frameTag = dom.Dom.substr(frame, dom.Dom.find('>', frame) - frame);
  EXPECT_NE(frameTag.find("IDD00003.pdf#page=2\""), std::string::npos) << frameTag;
  std::size_t marked = 0;
  for (auto p = dom.Dom.find("class=\"current\""); p != std::string::npos;
       p = dom.Dom.find("class=\"current\"", p + 1)) {
    ++marked;
    EXPECT_NE(dom.Dom.substr(p, 300).find("IDD00003"), std::string::npos);
  }
  EXPECT_GE(marked, 1u);
}

}  // namespace

namespace {

// Help is answered without a display and without the window (which would make its
// options folder).
TEST(DesktopLink, HelpPrintsTheUsageWithoutADisplay) {
  THandlerTestEnv env;
  TEnvScope display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr), qpa("QT_QPA_PLATFORM", nullptr);
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    const TCaptured help = RunCaptured({Program("DorviProtocolHandler"), option});
    EXPECT_EQ(help.Status, 0) << help.Output;
    EXPECT_EQ(help.Output.rfind("Usage: DorviProtocolHandler [LINK]\n", 0), 0u) << help.Output;
    EXPECT_FALSE(fs::exists(env.ConfigHome + "DORVI")) << "the window was opened";
  }
}

}  // namespace
