// Registering and unregistering the handler of dorvi links on the desktop: every state
// of the register button, checked on the lines of mimeapps.list and with xdg-mime.

#include <gtest/gtest.h>

#include <filesystem>

#include "uDesktopEntry.h"
#include "uDlhGlobals.h"
#include "uErrors.h"
#include "uHandlerTestEnv.h"
#include "uPlatformFolders.h"
#include "uSchemeRegistry.h"

namespace fs = std::filesystem;

namespace {

// The desktop ID that goes into mimeapps.list and also the name of the entry file below
// applications/ in the user's data folder.
const std::string kOurs = "dorvi-protocol-handler.desktop";
// The ID of the copy made when the handler to remember is our own entry. Registering rewrites the
// file of kOurs, so a remembered line that named kOurs would lead to the new command instead of
// the old one.
const std::string kOursRemembered = "dorvi-protocol-handler-previous.desktop";

// Each test runs on a fixture of its own, so a list or an entry left by one test does not reach
// the next.
class Registration : public ::testing::Test {
protected:
  THandlerTestEnv Env;
  // Declared after Env, so it is set up after the test folders exist and undone before they go.
  TProgramIdentityScope Identity{HandlerIdentity};

  void SetUp() override {
    // The program comes first because the command of the entry holds its path. The entry is
    // installed but no list names it, so a test that writes no list starts with no handler at all.
    KbrProgram = Env.RecordingProgram("kbr");
    Env.DesktopEntry("kbr.desktop", KbrProgram + " %u");
  }
  // Returns the whole text of the user's list, so the comparisons also cover comments, the order
  // of lines and the line endings.
  std::string MimeApps() const { return TTestTempDir::Read(Env.UserMimeApps()); }
  // Replaces the whole list, as a second program that edits it would. Call it before the look-up
  // that should see the text.
  void WriteMimeApps(const std::string& Text) const { Env.Dir.Write("config/mimeapps.list", Text); }
  // Asks xdg-mime as a second opinion on what the lines mean. Without xdg-mime it returns a text
  // that equals no expected ID, so a test that compares the answer fails rather than passing
  // unchecked.
  static std::string XdgDefault(const std::string& Scheme) {
    if (!fs::exists("/usr/bin/xdg-mime")) return "(xdg-mime missing)";
    std::string out = CaptureOutput({"xdg-mime", "query", "default", "x-scheme-handler/" + Scheme});
    while (!out.empty() && out.back() == '\n') out.pop_back();
    // With the line ends stripped, "no default" is the empty string.
    return out;
  }
  // The path of the recording program, filled by SetUp; tests compare it with the handler path
  // that is read back from the entry.
  std::string KbrProgram;
};

// The full cycle from an empty start. The same TDlhGlobals object is asked before and after each
// change, so its answers must follow the files and not the state at construction.
TEST_F(Registration, NothingRegisteredRegisterThenUnregister) {
  TDlhGlobals g;
  EXPECT_FALSE(g.IsRegisteredHandler());
  EXPECT_EQ(g.CurrentHandlerPath(), "");
  EXPECT_EQ(RegisterButtonCaption(g), "Register this application.");
  EXPECT_EQ(DescribeHandler(g.CurrentHandlerPath(), g.CurrentHandlerEntry()), "none");

  g.RegisterHandler();
  // There was no list, so the section header is created too. Nothing held the scheme before, hence
  // no dorvi-prexml line.
  EXPECT_EQ(MimeApps(), "[Default Applications]\nx-scheme-handler/dorvi=" + kOurs + "\n");
  const std::string entry = TTestTempDir::Read(Env.DataHome + "applications/" + kOurs);
  // The expected text holds the path as it is, without quotes, so it matches as long as the
  // program's path needs none.
  EXPECT_NE(entry.find("Exec=" + ProgramFileName() + " %u\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/dorvi;\n"), std::string::npos);
  // TryExec is what makes a desktop ignore the entry after the program is deleted;
  // TheEntryIsPassedOverOnceItsProgramIsGone shows the effect.
  EXPECT_NE(entry.find("TryExec=" + ProgramFileName() + "\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("NoDisplay=true\n"), std::string::npos);
  // The entry is valid for the desktop's own validator: no error, warning or hint.
  const TCaptured validated = RunCaptured({"desktop-file-validate", Env.DataHome + "applications/" + kOurs});
  EXPECT_EQ(validated.Status, 0) << validated.Output;
  // The validator also exits with 0 when it prints just warnings or hints, so the status alone
  // would not prove the entry good.
  EXPECT_EQ(validated.Output, "");
  EXPECT_TRUE(g.IsRegisteredHandler());
  EXPECT_EQ(g.CurrentHandlerPath(), ProgramFileName());
  EXPECT_EQ(XdgDefault("dorvi"), kOurs);
  EXPECT_EQ(XdgDefault("dorvi-prexml"), "");
  EXPECT_EQ(RegisterButtonCaption(g), "Unregister current application.");
  EXPECT_EQ(DescribeHandler(g.CurrentHandlerPath(), g.CurrentHandlerEntry()), "this DORVI.xml protocol handler");

  g.UnregisterHandler();
  // The header stays behind although its last line is gone; unregistering takes out lines, not
  // sections.
  EXPECT_EQ(MimeApps(), "[Default Applications]\n");
  EXPECT_FALSE(g.IsRegisteredHandler());
  // The registry-style view of the same registration must agree that the key is gone.
  EXPECT_FALSE(RegKeyExists("dorvi"));
  EXPECT_EQ(XdgDefault("dorvi"), "");
  EXPECT_EQ(RegisterButtonCaption(g), "Register this application.");
}

TEST_F(Registration, RegisterWhileKbrOwnsTheSchemeAndBackRestoresTheFileExactly) {
  // The scheme stands in two sections and has neighbours on both sides, so a change in the wrong
  // section or at the wrong place shows up in the comparison.
  const std::string before =
      "# kept as it is\n[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/dorvi=kbr.desktop\n"
      "image/png=viewer.desktop\n\n[Added Associations]\nx-scheme-handler/dorvi=kbr.desktop;\n";
  WriteMimeApps(before);
  TDlhGlobals g;
  EXPECT_EQ(g.CurrentHandlerPath(), KbrProgram);
  EXPECT_TRUE(g.CurrentHandlerExists());
  EXPECT_EQ(DescribeHandler(g.CurrentHandlerPath(), g.CurrentHandlerEntry()), "DORVI Retrieval Software");
  EXPECT_EQ(RegisterButtonCaption(g), "Register this application and remember current handler.");

  g.RegisterHandler();
  // Our ID takes the place of kbr.desktop on its own line, and the remembered handler goes
  // directly below it, before image/png. The line of the same key under Added Associations is left
  // alone.
  EXPECT_EQ(MimeApps(), "# kept as it is\n[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/dorvi=" +
                            kOurs + "\nx-scheme-handler/dorvi-prexml=kbr.desktop\nimage/png=viewer.desktop\n\n"
                                    "[Added Associations]\nx-scheme-handler/dorvi=kbr.desktop;\n");
  EXPECT_EQ(XdgDefault("dorvi"), kOurs);
  EXPECT_EQ(XdgDefault("dorvi-prexml"), "kbr.desktop");
  EXPECT_EQ(DescribeHandler(g.CurrentHandlerPath(), g.CurrentHandlerEntry()), "this DORVI.xml protocol handler");
  EXPECT_EQ(DescribeHandler(g.PreviousHandlerPath(), g.PreviousHandlerEntry()), "DORVI Retrieval Software");
  EXPECT_EQ(RegisterButtonCaption(g), "Unregister current application and restore previous handler.");

  g.UnregisterHandler();
  // The remembered ID moves back onto the dorvi line and the dorvi-prexml line disappears, which
  // gives the first text again, byte for byte.
  EXPECT_EQ(MimeApps(), before);
  EXPECT_EQ(XdgDefault("dorvi"), "kbr.desktop");
  EXPECT_EQ(XdgDefault("dorvi-prexml"), "");
  // No line names our entry any more, so its file is removed as well.
  EXPECT_FALSE(fs::exists(Env.DataHome + "applications/" + kOurs));
  EXPECT_EQ(RegisterButtonCaption(g), "Register this application and remember current handler.");
}

// The text mixes both kinds of line ending and its last line has none. An editor that normalised
// the file, or added a final newline, would fail here.
TEST_F(Registration, LinesEndingInCrLfAreKeptAndNewLinesFollowThem) {
  const std::string before = "[Default Applications]\r\nx-scheme-handler/dorvi=kbr.desktop\r\n\r\n[Other]\nk=v";
  WriteMimeApps(before);
  TDlhGlobals g;
  g.RegisterHandler();
  // The inserted dorvi-prexml line takes the CR LF of the line it follows, while "[Other]" keeps
  // its bare LF and "k=v" stays without an ending.
  EXPECT_EQ(MimeApps(), "[Default Applications]\r\nx-scheme-handler/dorvi=" + kOurs +
                            "\r\nx-scheme-handler/dorvi-prexml=kbr.desktop\r\n\r\n[Other]\nk=v");
  g.UnregisterHandler();
  EXPECT_EQ(MimeApps(), before);
}

TEST_F(Registration, ARetrievalProgramNamedKbrIsRecognisedUnderAnyDesktopId) {
  // The desktop ID says nothing about kbr here, so the description has to come from the program's
  // file name.
  Env.DesktopEntry("vendor-retrieval.desktop", KbrProgram + " %u");
  WriteMimeApps("[Default Applications]\nx-scheme-handler/dorvi=vendor-retrieval.desktop\n");
  TDlhGlobals g;
  EXPECT_EQ(DescribeHandler(g.CurrentHandlerPath(), g.CurrentHandlerEntry()), "DORVI Retrieval Software");
  // The file name is compared without regard to case or to the .EXE ending.
  EXPECT_EQ(DescribeHandler("/opt/x/KBR.EXE", ""), "DORVI Retrieval Software");
  // The name of the entry is enough by itself, even when the program is called something else. The
  // next check has neither and gets the general description.
  EXPECT_EQ(DescribeHandler("/opt/x/other", "/x/kbr.desktop"), "DORVI Retrieval Software");
  EXPECT_EQ(DescribeHandler("/opt/x/other", "/x/other.desktop"), "other DORVI software");
}

TEST_F(Registration, RegisterTwiceRemembersThisProgramItself) {
  TDlhGlobals g;
  g.RegisterHandler();
  // The second call finds our own entry as the current handler and remembers it like any other,
  // but under the ID of the copy.
  g.RegisterHandler();
  // Remembered as a copy of our entry, which the registration rewrites.
  EXPECT_EQ(MimeApps(), "[Default Applications]\nx-scheme-handler/dorvi=" + kOurs +
                            "\nx-scheme-handler/dorvi-prexml=" + kOursRemembered + "\n");
  // The copy was taken from an entry that already named this program, so both the current and the
  // previous handler lead to it.
  EXPECT_EQ(g.PreviousHandlerPath(), ProgramFileName());
  EXPECT_EQ(RegisterButtonCaption(g), "Unregister current application and restore previous handler.");
  g.UnregisterHandler();
  // The copy moves up to the dorvi line. The ID is now not kOurs, yet IsRegisteredHandler is still
  // true, because the program in the command decides and not the ID. A second unregister is
  // therefore needed to leave the scheme without a handler.
  EXPECT_EQ(MimeApps(), "[Default Applications]\nx-scheme-handler/dorvi=" + kOursRemembered + "\n");
  EXPECT_TRUE(g.IsRegisteredHandler());
  EXPECT_EQ(RegisterButtonCaption(g), "Unregister current application.");
  g.UnregisterHandler();
  EXPECT_EQ(MimeApps(), "[Default Applications]\n");
  // The copy is deleted with the last line that names it, just as the file of kOurs is.
  EXPECT_FALSE(fs::exists(Env.DataHome + "applications/" + kOursRemembered));
}

// Our entry holds the scheme, but its program was moved away: the stale registration is
// remembered as it was (a copy with the old command), not as our rewritten entry.
TEST_F(Registration, RegisteringOverOurOwnStaleEntryRemembersItAsItWas) {
  // This path is not created by the test, so the command names a program that does not exist.
  const std::string staleExec = Env.Dir.Path + "moved-away/DorviProtocolHandler %u";
  const std::string stale = Env.DesktopEntry(kOurs, staleExec);
  // Read before RegisterHandler, which overwrites this very file.
  const std::string staleText = TTestTempDir::Read(stale);
  WriteMimeApps("[Default Applications]\nx-scheme-handler/dorvi=" + kOurs + "\n");
  TDlhGlobals g;
  // The scheme points to our ID, but the command leads to another path, so this program does not
  // count as registered. The missing program is also why the caption offers no remembering.
  EXPECT_FALSE(g.IsRegisteredHandler());
  EXPECT_EQ(RegisterButtonCaption(g), "Register this application.");

  g.RegisterHandler();
  EXPECT_EQ(MimeApps(), "[Default Applications]\nx-scheme-handler/dorvi=" + kOurs +
                            "\nx-scheme-handler/dorvi-prexml=" + kOursRemembered + "\n");
  // The copy must hold the old text unchanged; otherwise the old command would be lost once kOurs
  // is rewritten.
  EXPECT_EQ(TTestTempDir::Read(Env.DataHome + "applications/" + kOursRemembered), staleText);
  EXPECT_TRUE(g.IsRegisteredHandler());
  EXPECT_EQ(g.PreviousHandlerCommand(), staleExec);
  // The caption promises to restore a handler just when its program exists. The unregistering
  // below moves the line back all the same.
  EXPECT_EQ(RegisterButtonCaption(g), "Unregister current application.");

  // One click restores the old registration.
  g.UnregisterHandler();
  EXPECT_EQ(MimeApps(), "[Default Applications]\nx-scheme-handler/dorvi=" + kOursRemembered + "\n");
  EXPECT_EQ(g.CurrentHandlerCommand(), staleExec);
  EXPECT_FALSE(g.IsRegisteredHandler());
  EXPECT_FALSE(fs::exists(Env.DataHome + "applications/" + kOurs));
  EXPECT_EQ(RegisterButtonCaption(g), "Register this application.");
  EXPECT_EQ(XdgDefault("dorvi-prexml"), "");
}

// A remembered handler in a machine-wide list counts as remembered: registering keeps
// it (no line of the user's hides it), and unregistering restores it.
TEST_F(Registration, AMachineWideRememberedHandlerIsKept) {
  const std::string other = Env.RecordingProgram("other-handler");
  Env.DesktopEntry("other.desktop", other + " %u");
  struct TCase {
    std::string List;
  } cases[] = {{"system-config/mimeapps.list"}, {"system-config/xfce-mimeapps.list"},
               {"system-data/applications/mimeapps.list"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.List);
    // The desktop name brings xfce-mimeapps.list into the look-up, which the second case needs;
    // the other two must work with it set as well.
    TEnvScope desktop("XDG_CURRENT_DESKTOP", "XFCE");
    const std::string machineWide = Env.Dir.Write(c.List, "[Default Applications]\nx-scheme-handler/dorvi-prexml=kbr.desktop\n");
    WriteMimeApps("[Default Applications]\nx-scheme-handler/dorvi=other.desktop\n");
    TDlhGlobals g;
    EXPECT_EQ(RegisterButtonCaption(g), "Register this application and remember current handler.");
    g.RegisterHandler();
    // No dorvi-prexml line is written, since the machine-wide list already names a remembered
    // handler. other.desktop, which held the scheme until now, is replaced and not remembered.
    EXPECT_EQ(MimeApps(), "[Default Applications]\nx-scheme-handler/dorvi=" + kOurs + "\n");
    EXPECT_EQ(g.PreviousHandlerPath(), KbrProgram);
    EXPECT_EQ(RegisterButtonCaption(g), "Unregister current application and restore previous handler.");
    g.UnregisterHandler();
    // The restored handler becomes an explicit line in the user's list, although it was remembered
    // in a machine-wide one.
    EXPECT_EQ(MimeApps(), "[Default Applications]\nx-scheme-handler/dorvi=kbr.desktop\n");
    EXPECT_EQ(g.CurrentHandlerPath(), KbrProgram);
    // Removed so that the next case finds its remembered handler in its own list and not in this
    // one.
    fs::remove(machineWide);
  }
}

// A mimeapps.list that cannot be read, anywhere in the look-up order, is passed over as
// the desktop passes it over; only the user's own list, which is written, must be read.
TEST_F(Registration, AnUnreadableListIsPassedOver) {
  struct TCase {
    std::string List;
  } cases[] = {{"config/mimeapps.list"}, {"system-config/mimeapps.list"}, {"data/applications/mimeapps.list"},
               {"system-data/applications/xfce-mimeapps.list"}};
  // The list that names the handler comes last in the look-up order.
  Env.Dir.Write("system-data/applications/mimeapps.list", "[Default Applications]\nx-scheme-handler/dorvi=kbr.desktop\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.List);
    TEnvScope desktop("XDG_CURRENT_DESKTOP", "XFCE");
    // A loop of links cannot be read, also by root.
    const std::string list = Env.Dir.Path + c.List;
    fs::create_directories(fs::path(list).parent_path());
    // A link that points to itself exists as a name but fails to open, unlike a missing file. File
    // permissions would not do, as root can read in spite of them.
    fs::create_symlink(list, list);
    TDlhGlobals g;
    // The look-up goes past the broken list and reaches kbr.desktop in the last one.
    EXPECT_EQ(g.CurrentHandlerPath(), KbrProgram);
    EXPECT_EQ(RegisterButtonCaption(g), "Register this application and remember current handler.");
    if (c.List == "config/mimeapps.list") {
      EXPECT_THROW(g.RegisterHandler(), EInOutError);  // never written over
      // The link is still there, so the failed registration did not replace it with a new file.
      EXPECT_TRUE(fs::is_symlink(list));
    } else {
      g.RegisterHandler();
      EXPECT_TRUE(g.IsRegisteredHandler());
      g.UnregisterHandler();
      EXPECT_EQ(g.CurrentHandlerPath(), KbrProgram);
      // Registering created the user's list; it is removed so that the next case starts without
      // one.
      fs::remove(Env.UserMimeApps());
    }
    // This removes the link itself and does not follow it, so the loop does no harm here.
    fs::remove(list);
  }
  // A folder of the list that the system refuses to look into (a name too long).
  TEnvScope dirs("XDG_CONFIG_DIRS", Env.SystemConfig + std::string(300, 'x') + ":" + Env.SystemConfig);
  // The 300 added letters exceed the usual limit of 255 bytes for one name, so asking about the
  // first folder gives an error and not a plain "not found". The look-up must still go on to the
  // system's data folder.
  EXPECT_EQ(TDlhGlobals().CurrentHandlerPath(), KbrProgram);
}

TEST_F(Registration, TheFirstRememberedHandlerStaysWhenAnotherTakesOverInBetween) {
  WriteMimeApps("[Default Applications]\nx-scheme-handler/dorvi=kbr.desktop\n");
  const std::string other = Env.RecordingProgram("other-handler");
  Env.DesktopEntry("other.desktop", other + " %u");
  TDlhGlobals g;
  g.RegisterHandler();
  // Acts as another program that takes the scheme over and leaves the remembered line in place.
  WriteMimeApps("[Default Applications]\nx-scheme-handler/dorvi=other.desktop\n"
                "x-scheme-handler/dorvi-prexml=kbr.desktop\n");
  EXPECT_FALSE(g.IsRegisteredHandler());
  EXPECT_EQ(RegisterButtonCaption(g), "Register this application and remember current handler.");
  g.RegisterHandler();
  // other.desktop is dropped, not remembered: an existing dorvi-prexml line wins over the current
  // handler, so unregistering leads back to kbr.desktop.
  EXPECT_EQ(MimeApps(), "[Default Applications]\nx-scheme-handler/dorvi=" + kOurs +
                            "\nx-scheme-handler/dorvi-prexml=kbr.desktop\n");
  EXPECT_EQ(XdgDefault("dorvi-prexml"), "kbr.desktop");
}

TEST_F(Registration, UnregisterWithNothingRememberedLeavesNoDefault) {
  const std::string before = "[Default Applications]\nimage/png=viewer.desktop\n";
  WriteMimeApps(before);
  TDlhGlobals g;
  g.RegisterHandler();
  // With no dorvi line to replace, the new one goes to the end of the section.
  EXPECT_EQ(MimeApps(), before + "x-scheme-handler/dorvi=" + kOurs + "\n");
  EXPECT_EQ(RegisterButtonCaption(g), "Unregister current application.");
  g.UnregisterHandler();
  EXPECT_EQ(MimeApps(), before);
  EXPECT_EQ(XdgDefault("dorvi"), "");
  EXPECT_FALSE(g.IsRegisteredHandler());
}

TEST_F(Registration, ARememberedHandlerWhoseProgramIsMissingStillMovesBack) {
  Env.DesktopEntry("gone.desktop", Env.Bin + "gone-program %u");
  WriteMimeApps("[Default Applications]\nx-scheme-handler/dorvi=gone.desktop\n");
  TDlhGlobals g;
  // A registration can exist while its program does not. Path and description are still reported,
  // but the caption then offers neither remembering nor restoring.
  EXPECT_FALSE(g.CurrentHandlerExists());
  EXPECT_EQ(g.CurrentHandlerPath(), Env.Bin + "gone-program");
  EXPECT_EQ(DescribeHandler(g.CurrentHandlerPath(), g.CurrentHandlerEntry()), "other DORVI software");
  EXPECT_EQ(RegisterButtonCaption(g), "Register this application.");
  g.RegisterHandler();  // the existing registration is remembered all the same
  EXPECT_EQ(MimeApps(), "[Default Applications]\nx-scheme-handler/dorvi=" + kOurs +
                            "\nx-scheme-handler/dorvi-prexml=gone.desktop\n");
  EXPECT_FALSE(g.PreviousHandlerExists());
  EXPECT_EQ(RegisterButtonCaption(g), "Unregister current application.");
  g.UnregisterHandler();
  EXPECT_EQ(MimeApps(), "[Default Applications]\nx-scheme-handler/dorvi=gone.desktop\n");
  // xdg-mime ignores an entry whose program is missing.
  EXPECT_EQ(XdgDefault("dorvi"), "");
}

TEST_F(Registration, AMachineWideDefaultIsRememberedAndRestoredWithoutUserLines) {
  Env.DesktopEntry("kbr.desktop", KbrProgram + " %u", true);
  // SetUp put an entry of the same ID into the user's folder; without this the machine-wide one
  // would not be put to the test.
  fs::remove(Env.DataHome + "applications/kbr.desktop");
  Env.Dir.Write("system-data/applications/mimeapps.list", "[Default Applications]\nx-scheme-handler/dorvi=kbr.desktop\n");
  TDlhGlobals g;
  EXPECT_EQ(XdgDefault("dorvi"), "kbr.desktop");
  EXPECT_EQ(RegisterButtonCaption(g), "Register this application and remember current handler.");
  g.RegisterHandler();
  EXPECT_EQ(XdgDefault("dorvi"), kOurs);
  EXPECT_EQ(DescribeHandler(g.PreviousHandlerPath(), g.PreviousHandlerEntry()), "DORVI Retrieval Software");
  g.UnregisterHandler();
  // No line for kbr.desktop is written to the user's list: once ours is gone, the system's list
  // names it again by itself.
  EXPECT_EQ(MimeApps(), "[Default Applications]\n");
  EXPECT_EQ(XdgDefault("dorvi"), "kbr.desktop");
  EXPECT_EQ(XdgDefault("dorvi-prexml"), "");
}

// The package removed, the program is gone: the desktop (GIO's look-up here) no longer
// takes the entry the registration left in the user's folders as the handler.
TEST_F(Registration, TheEntryIsPassedOverOnceItsProgramIsGone) {
  if (!fs::exists("/usr/bin/gio")) GTEST_SKIP() << "gio is not installed";
  // The space in the name makes quoting necessary in the command.
  const std::string program = Env.RecordingProgram("Dorvi Handler");
  // Registers a program of the test's own, which can be deleted further down; RegisterHandler
  // would have named ProgramFileName().
  RegWriteDefault("dorvi\\shell\\open\\command", QuoteExecArgument(program) + " %u");
  const std::string entry = TTestTempDir::Read(Env.DataHome + "applications/" + kOurs);
  // TryExec holds the bare path even though the command in Exec is quoted.
  EXPECT_NE(entry.find("\nTryExec=" + program + "\n"), std::string::npos) << entry;
  const TCaptured validated = RunCaptured({"desktop-file-validate", Env.DataHome + "applications/" + kOurs});
  EXPECT_EQ(validated.Output, "");
  // Runs gio anew at each call, so the same question can be put before and after the program is
  // deleted.
  const auto gioDefault = [] { return CaptureOutput({"gio", "mime", "x-scheme-handler/dorvi"}); };
  // The expected sentence is gio's English one with its curly quotes, so this relies on
  // untranslated output.
  EXPECT_NE(gioDefault().find("Default application for \u201cx-scheme-handler/dorvi\u201d: " + kOurs), std::string::npos)
      << gioDefault();
  // Just the program goes; the entry and the line in mimeapps.list stay, so the changed answer
  // comes from TryExec.
  fs::remove(program);
  EXPECT_NE(gioDefault().find("No default applications"), std::string::npos) << gioDefault();
}

TEST_F(Registration, TheDesktopSpecificListComesFirst) {
  const std::string other = Env.RecordingProgram("other-handler");
  Env.DesktopEntry("other.desktop", other + " %u");
  WriteMimeApps("[Default Applications]\nx-scheme-handler/dorvi=kbr.desktop\n");
  Env.Dir.Write("config/xfce-mimeapps.list", "[Default Applications]\nx-scheme-handler/dorvi=other.desktop\n");
  // Without a matching desktop name the xfce list is ignored, although it exists.
  EXPECT_EQ(TDlhGlobals().CurrentHandlerPath(), KbrProgram);
  // The names are tried in order and in lower case. There is no gnome-mimeapps.list here, so the
  // second name finds xfce-mimeapps.list, which comes before the plain list.
  TEnvScope desktop("XDG_CURRENT_DESKTOP", "GNOME:XFCE");
  EXPECT_EQ(TDlhGlobals().CurrentHandlerPath(), other);
}

TEST_F(Registration, AnUnwritableMimeAppsListRaisesAnErrorNamingIt) {
  fs::create_directories(Env.UserMimeApps());  // a folder where the file should be
  TDlhGlobals g;
  try {
    g.RegisterHandler();
    FAIL() << "no error raised";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find(Env.UserMimeApps()), std::string::npos) << "message: " << e.what();
  }
  // A registration that fails must not leave an entry behind that no list names.
  EXPECT_FALSE(fs::exists(Env.DataHome + "applications/" + kOurs));
}

// Each way a desktop names its web browser, with the entry the handler takes and the one
// that xdg-settings (for the http default) or xdg-mime (for text/html) names: the two
// must agree, so that a link opens in the browser every other program opens pages in.
TEST_F(Registration, TheBrowserIsFoundAsTheDesktopFindsIt) {
  // The programs are made once in the fixture's Env and shared by the cases. The entries name them
  // by full path, while $BROWSER and x-www-browser use bare names that are searched on PATH.
  const std::string web = Env.RecordingProgram("web-browser"), html = Env.RecordingProgram("html-viewer");
  Env.RecordingProgram("x-www-browser");
  struct TCase {
    const char* Way;
    std::vector<std::pair<std::string, std::string>> Files;  // below the test's folder
    const char* BrowserVariable;
    const char* MenuPrefix;
    std::string Entry;   // the desktop ID found; empty: none
    const char* Found;   // the start of how it was found
    const char* AskXdg;  // "http": xdg-settings get default-web-browser; "html": xdg-mime query default text/html
  } cases[] = {
      {"mimeapps.list: http before text/html",
       {{"config/mimeapps.list", "[Default Applications]\ntext/html=html.desktop\nx-scheme-handler/http=web.desktop\n"}},
       nullptr, nullptr, "web.desktop", "the default of x-scheme-handler/http in ", "http"},
      {"mimeapps.list: text/html alone",
       {{"config/mimeapps.list", "[Default Applications]\ntext/html=html.desktop\n"}},
       nullptr, nullptr, "html.desktop", "the default of text/html in ", "html"},
      // xdg-mime 1.1.3 reads only the first ID of a line (and then names nothing); the
      // next installed one is what the list asks for.
      {"mimeapps.list: an entry whose program is missing is passed over",
       {{"config/mimeapps.list", "[Default Applications]\ntext/html=gone.desktop;html.desktop\n"}},
       nullptr, nullptr, "html.desktop", "the default of text/html in ", nullptr},
      {"mimeapps.list of the system's data folder",
       {{"system-data/applications/mimeapps.list", "[Default Applications]\nx-scheme-handler/http=web.desktop\n"}},
       nullptr, nullptr, "web.desktop", "the default of x-scheme-handler/http in ", "http"},
      {"mimeinfo.cache",
       {{"system-data/applications/mimeinfo.cache", "[MIME Cache]\ntext/html=html.desktop;web.desktop;\n"}},
       nullptr, nullptr, "html.desktop", "the default of text/html in ", "html"},
      {"defaults.list before mimeinfo.cache",
       {{"system-data/applications/mimeinfo.cache", "[MIME Cache]\nx-scheme-handler/http=html.desktop;\n"},
        {"system-data/applications/defaults.list", "[Default Applications]\nx-scheme-handler/http=web.desktop\n"}},
       nullptr, nullptr, "web.desktop", "the default of x-scheme-handler/http in ", "http"},
      {"the menu prefix's cache first",
       {{"system-data/applications/mimeinfo.cache", "[MIME Cache]\ntext/html=web.desktop;\n"},
        {"system-data/applications/lxde-mimeinfo.cache", "[MIME Cache]\ntext/html=html.desktop;\n"}},
       nullptr, "lxde-", "html.desktop", "the default of text/html in ", "html"},
      {"an entry that declares the type, the highest preference",
       {{"system-data/applications/low.desktop", "[Desktop Entry]\nType=Application\nName=low\nExec=" + html +
                                                    " %u\nMimeType=text/html;\nInitialPreference=3\n"},
        {"system-data/applications/high.desktop", "[Desktop Entry]\nType=Application\nName=high\nExec=" + web +
                                                     " %u\nMimeType=image/png;text/html;\nInitialPreference=7\n"}},
       nullptr, nullptr, "high.desktop", "the installed entry that declares text/html", "html"},
      {"$BROWSER before every default",
       {{"config/mimeapps.list", "[Default Applications]\nx-scheme-handler/http=web.desktop\n"}},
       "html-viewer:lynx", nullptr, "html.desktop", "the entry of $BROWSER (html-viewer)", "http"},
      // xdg-settings 1.1.3 stops at the empty http default before it asks x-www-browser.
      {"x-www-browser when no default is named",
       {{"data/applications/www.desktop", "[Desktop Entry]\nType=Application\nName=www\nExec=x-www-browser %u\n"}},
       nullptr, nullptr, "www.desktop", "the entry of x-www-browser", nullptr},
      {"none", {}, nullptr, nullptr, "", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Way);
    // A new environment for each case, hiding the fixture's, so that the lists and caches of one
    // case cannot answer for the next.
    THandlerTestEnv env;
    // A command behind a wrapper: the entry must be found and its command kept whole, although the
    // first word is env and not the browser.
    env.DesktopEntry("web.desktop", "env A=B " + web + " %u");
    env.DesktopEntry("html.desktop", html + " %f");
    env.DesktopEntry("gone.desktop", env.Bin + "gone %u");
    for (const auto& [path, text] : c.Files) env.Dir.Write(path, text);
    // These variables steer both the look-up and the way the xdg tools detect the desktop, so
    // values from the session that runs the tests must not leak in.
    TEnvScope browser("BROWSER", c.BrowserVariable), prefix("XDG_MENU_PREFIX", c.MenuPrefix),
        session("DESKTOP_SESSION", nullptr), kde("KDE_FULL_SESSION", nullptr),
        gnome("GNOME_DESKTOP_SESSION_ID", nullptr);
    // Built after the files and variables are in place, because they are what the browser look-up
    // reads.
    const TDlhGlobals g;
    // The file name of an empty path is empty, so the case without a browser passes through the
    // same check.
    EXPECT_EQ(fs::path(g.Browser.DesktopFile).filename().string(), c.Entry);
    // Just the start is compared, as the text goes on with the path of a list in many cases. The
    // last case expects an empty start, which matches anything.
    EXPECT_TRUE(g.Browser.Found.starts_with(c.Found)) << g.Browser.Found;
    if (!c.Entry.empty()) {
      // Checked just when an entry is expected, since the result of ReadDesktopEntry is
      // dereferenced.
      EXPECT_EQ(g.BrowserCommand, ReadDesktopEntry(g.Browser.DesktopFile)->Exec);
    }
    // Cases without a question for the xdg tools are those where they answer differently for the
    // reasons given in the table.
    if (c.AskXdg && fs::exists("/usr/bin/xdg-settings")) {
      std::string xdg = std::string(c.AskXdg) == "http"
                            ? CaptureOutput({"xdg-settings", "get", "default-web-browser"})
                            : CaptureOutput({"xdg-mime", "query", "default", "text/html"});
      while (!xdg.empty() && xdg.back() == '\n') xdg.pop_back();
      EXPECT_EQ(xdg, c.Entry);
    }
  }
  // The program of an entry behind a wrapper is the wrapper's, as the registry reads it.
  Env.DesktopEntry("web.desktop", "env A=B " + web + " %u");
  WriteMimeApps("[Default Applications]\nx-scheme-handler/http=web.desktop\n");
  // env is looked up on PATH and taken as the program; the browser that it starts is not searched
  // for behind it.
  EXPECT_EQ(TDlhGlobals().BrowserPath, "/usr/bin/env");
}

}  // namespace

namespace {

// A quoted program runs to the closing quote, spaces included; an unquoted one ends at the first
// space, so "/opt/bin/kbr %u --flag" gives "/opt/bin/kbr".
TEST(CommandProgram, TheProgramPartOfACommandLine) {
  THandlerTestEnv env;
  // Makes the bare name in "kbr %u" resolvable. The name "x" has no such program and comes back as
  // it was written, and an empty command gives an empty program.
  const std::string kbr = env.RecordingProgram("kbr");
  struct TCase {
    std::string Command, Program;
  } cases[] = {
      {"\"/opt/Retrieval Software/kbr.exe\" \"%1\"", "/opt/Retrieval Software/kbr.exe"},
      {"\"/opt/Retrieval Software/kbr.exe\"", "/opt/Retrieval Software/kbr.exe"},
      {"/opt/bin/kbr %u --flag", "/opt/bin/kbr"},
      {"kbr %u", kbr},  // a bare name, found on PATH
      {"x", "x"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Command);
    EXPECT_EQ(CommandProgram(c.Command), c.Program);
  }
}

}  // namespace
