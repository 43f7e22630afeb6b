// Resolving dorvi links through link-registration files and opening their targets.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "uDlhGlobals.h"
#include "uDlhUrl.h"
#include "uHandlerTestEnv.h"
#include "uPlatformFolders.h"
#include "uScriptedUserInterface.h"

namespace fs = std::filesystem;

namespace {

// Shown when asking for a file would not help: the link is unreadable, its key is refused, or a
// numbered link has no registration.
const std::string kCannotResolve = "The dorvi-link you tried to open cannot be resolved.";
// Shown before the file dialog when the key is acceptable but has no registration file. The tests
// compare whole texts, so the mixed "\r\n" and "\n" must stay as they are.
const std::string kYet =
    "The dorvi-link you tried to open cannot be resolved yet.\r\nPlease locate the index.html file of the "
    "submission.\r\n\n\n(Note: Use [Alt]-[TAB] if no file selector shows up after closing of this messagebox.)";
// Shown before the file dialog when a registration exists but the index file it names is gone.
const std::string kMoved =
    "The dorvi-link you tried to open cannot be resolved anymore.\r\nPlease locate the new position of the "
    "index.html file of the submission.\r\n\n\n(Note: Use [Alt]-[TAB] if no file selector shows up after closing "
    "of this messagebox.)";
// Used both when no previous handler is registered and when the registered one turns out to be
// this program or has already had the link.
const std::string kNoOther = "Sorry. No other dorvi protocol handler installed.";
const std::string kTitle = "DORVI Protocol Handler";

using TShown = TScriptedUserInterface::TShown;

// Each test gets its own temporary folders with one registered submission, a recording browser, a
// recording previous handler (kbr) and a recording xdg-open. Dialogs are answered by Ui and not by
// a person. A test therefore checks three things: what Ui showed, which program left a record and
// with which arguments, and what is in the registration file.
class DlhUrl : public ::testing::Test {
protected:
  // Must stay the first member: the initialisers below read its paths, and as members are
  // destroyed in reverse order it outlives them.
  THandlerTestEnv Env;
  TProgramIdentityScope Identity{HandlerIdentity};
  TScriptedUserInterface Ui;
  // Declared after Ui, which it refers to, so that the scope ends before Ui is destroyed.
  TUserInterfaceScope UiScope{Ui};
  // The blank in the folder name makes the path and its URL differ, so a test can tell whether it
  // was given Index or IndexUrl.
  std::string Sub = Env.Dir.Path + "sub mission/07.00/";
  std::string Index = Sub + "index.html";
  // The file URL of Index, encoded by hand: the temporary folder's name needs no escapes.
  std::string IndexUrl = "file://" + Env.Dir.Path + "sub%20mission/07.00/index.html";
  std::string Attachment = Sub + "att/a.pdf";
  // The file name is the link's key with ".ini" added. The key contains a dot itself, which must
  // not be taken for the start of an extension.
  std::string IniFile = Env.GlobalOptionPath() + "abc01.00.ini";
  std::string IniText;

  // The registration covers pages 1 to 10 with IDD00001 and 11 to 20 with IDD00002. IDD00003 is
  // left out, although many tests link to it: D links resolve without an entry in [documents].
  void SetUp() override {
    Env.Dir.Write("sub mission/07.00/index.html", "<html></html>");
    Env.Dir.Write("sub mission/07.00/att/a.pdf", "%PDF-1.4");
    IniText = "[general]\r\nindex=" + Index + "\r\n\r\n[documents]\r\nIDD00001=1,10," + Sub +
              "d1.pdf\r\nIDD00002=11,20," + Sub + "d2.pdf\r\n\r\n[attachments]\r\nIDA00003=" + Attachment +
              "\r\n\r\n";
    // The same file as IniFile. Tests compare it with IniText afterwards to show that resolving
    // did not rewrite it.
    Env.Dir.Write("data/DORVI/abc01.00.ini", IniText);
    // The returned paths go into the desktop entries. What a program was started with is read back
    // later through Env.Recorded under its short name.
    Browser = Env.RecordingProgram("fake-browser");
    Env.DesktopEntry("fake-browser.desktop", "env FAKE=1 " + Browser + " --new-window %u");
    Kbr = Env.RecordingProgram("kbr");
    Env.DesktopEntry("kbr.desktop", Kbr + " %u");
    XdgOpen = Env.RecordingProgram("xdg-open");  // first on PATH: records what would be opened
    Env.Dir.Write("config/mimeapps.list",
                  "[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n"
                  "x-scheme-handler/dorvi=dorvi-protocol-handler.desktop\n"
                  "x-scheme-handler/dorvi-prexml=kbr.desktop\n");
    // Together with the dorvi line in mimeapps.list, this makes the test program count as the
    // registered handler.
    Env.DesktopEntry("dorvi-protocol-handler.desktop", HandlerCommandText());
  }
  // Flattens the dialogs to "kind: text" in the order they were shown. A file dialog's text is its
  // filter, so its caption is used instead.
  std::vector<std::string> Warnings() const {
    std::vector<std::string> texts;
    for (const auto& s : Ui.Shown) texts.push_back(s.What + ": " + (s.What == "file" ? s.Caption : s.Text));
    return texts;
  }
  std::string Browser, Kbr, XdgOpen;
};

// The first eight characters are skipped without being looked at, as "xxxxxxxxkey" shows. The key
// then runs to the next slash, followed by one letter, one separator and the argument up to
// another slash. The page is all that remains, so "12/extra/more" gives "12" and "extra/more". A
// link with no letter after the key is unusable and leaves the fields empty, but an empty key
// before a letter counts as usable here and is turned down later, when the link is resolved.
TEST_F(DlhUrl, ReadsTheLinkByPosition) {
  struct TCase {
    std::string Link;
    bool Usable;
    std::string Key;
    char Letter;
    std::string Argument, Page;
  } cases[] = {
      {"dorvi://abc01.00/D:IDD00003/4", true, "abc01.00", 'D', "IDD00003", "4"},
      {"DORVI://abc01.00/T#IDT00007", true, "abc01.00", 'T', "IDT00007", ""},
      {"xxxxxxxxkey/P:12/extra/more", true, "key", 'P', "12", "extra/more"},
      {"dorvi://key/T", true, "key", 'T', "", ""},
      {"dorvi://key/T:", true, "key", 'T', "", ""},
      {"dorvi://key/", false, "", 0, "", ""},
      {"dorvi://key", false, "", 0, "", ""},
      {"dorvi://", false, "", 0, "", ""},
      {"", false, "", 0, "", ""},
      {"dorvi:///T:1", true, "", 'T', "1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Link);
    const TDlhLink link = ReadLink(c.Link);
    EXPECT_EQ(link.Usable, c.Usable);
    EXPECT_EQ(link.Key, c.Key);
    EXPECT_EQ(link.Letter, c.Letter);
    EXPECT_EQ(link.Argument, c.Argument);
    EXPECT_EQ(link.Page, c.Page);
  }
}

// The counter tells the cases apart: the options window opens without a link and also when another
// program is registered, but not when a link is opened.
TEST_F(DlhUrl, TheProgramOpensALinkOnlyAsTheRegisteredHandler) {
  const std::string link = "dorvi://abc01.00/T:IDT00001";
  int optionsShown = 0;
  const auto showOptions = [&optionsShown] { ++optionsShown; };
  {
    TDlhGlobals g;  // registered (SetUp), without a link
    RunHandler(g, {}, showOptions);
    EXPECT_EQ(optionsShown, 1);
  }
  // The setup is changed before the next TDlhGlobals is made, so that each run starts from the
  // registration it is meant to see.
  Env.Dir.Write("config/mimeapps.list", "[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n"
                                        "x-scheme-handler/dorvi=kbr.desktop\n");
  {
    TDlhGlobals g;  // another program registered: the link is ignored
    RunHandler(g, {link}, showOptions);
    EXPECT_EQ(optionsShown, 2);
    // Started programs record on their own time, so their absence is checked with a wait. The
    // second check passes 0, since the first has already given a started program its chance.
    EXPECT_FALSE(Env.Recorded("fake-browser", 300));
    EXPECT_FALSE(Env.Recorded("kbr", 0));
  }
  Env.Dir.Write("config/mimeapps.list", "[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n"
                                        "x-scheme-handler/dorvi=dorvi-protocol-handler.desktop\n");
  TDlhGlobals g;
  // Only the first argument is taken as the link. The count below stays at 2 because the options
  // window is not opened this time.
  RunHandler(g, {link, "ignored"}, showOptions);
  EXPECT_EQ(optionsShown, 2);
  const auto args = Env.Recorded("fake-browser");
  ASSERT_TRUE(args);
  EXPECT_EQ(*args, (std::vector<std::string>{"--new-window", IndexUrl + "#toc-id=IDT00001"}));
}

// T, A and D put their argument into the fragment. N pads its number to five places and keeps the
// last five, so 7 becomes IDT00007 and 1234567 becomes IDT34567. P looks for the range that holds
// the page: 12 lies in 11 to 20, which gives IDD00002 at page 12 - 11 + 1 = 2. F pads in the same
// way and returns the path stored under [attachments]. Any other letter, lower case t and d
// included, leads to the index without a fragment.
TEST_F(DlhUrl, LinkTable) {
  // An empty Target means that the link cannot be resolved. Index instead of IndexUrl means a
  // plain path: that is what P returns when no range holds the page (25) or the page is not a
  // number. For D, a page that is negative, not a number or too large is dropped and the document
  // is still opened, while 0 and "+7" are accepted.
  struct TCase {
    std::string Link;
    std::string Target;
  } cases[] = {
      {"dorvi://abc01.00/T:IDT00007", IndexUrl + "#toc-id=IDT00007"},
      {"dorvi://abc01.00/T#IDT00007", IndexUrl + "#toc-id=IDT00007"},
      {"dorvi://abc01.00/A:IDA00003", IndexUrl + "#att-id=IDA00003"},
      {"dorvi://abc01.00/D:IDD00003/4", IndexUrl + "#doc-id=IDD00003&page=4"},
      {"dorvi://abc01.00/D:IDD00003/0", IndexUrl + "#doc-id=IDD00003&page=0"},
      {"dorvi://abc01.00/D:IDD00003/+7", IndexUrl + "#doc-id=IDD00003&page=7"},
      {"dorvi://abc01.00/D:IDD00003", IndexUrl + "#doc-id=IDD00003"},
      {"dorvi://abc01.00/D:IDD00003/x", IndexUrl + "#doc-id=IDD00003"},
      {"dorvi://abc01.00/D:IDD00003/-2", IndexUrl + "#doc-id=IDD00003"},
      {"dorvi://abc01.00/D:IDD00003/99999999999999999999", IndexUrl + "#doc-id=IDD00003"},
      {"dorvi://abc01.00/N:7", IndexUrl + "#toc-id=IDT00007"},
      {"dorvi://abc01.00/N:1234567", IndexUrl + "#toc-id=IDT34567"},
      {"dorvi://abc01.00/P:12", IndexUrl + "#doc-id=IDD00002&page=2"},
      {"dorvi://abc01.00/P:1", IndexUrl + "#doc-id=IDD00001&page=1"},
      {"dorvi://abc01.00/P:10", IndexUrl + "#doc-id=IDD00001&page=10"},
      {"dorvi://abc01.00/P:25", Index},
      {"dorvi://abc01.00/P:x", Index},
      {"dorvi://abc01.00/F:3", Attachment},
      {"dorvi://abc01.00/F:00003", Attachment},
      {"dorvi://abc01.00/F:9", ""},
      // What the link brings into the fragment is percent-encoded (the viewer decodes it).
      {"dorvi://abc01.00/T:x';cd;touch${IFS}X;'", IndexUrl + "#toc-id=x%27%3Bcd%3Btouch%24%7BIFS%7DX%3B%27"},
      {"dorvi://abc01.00/A:a b&page=9", IndexUrl + "#att-id=a%20b%26page%3D9"},
      {"dorvi://abc01.00/D:\"x\"/3", IndexUrl + "#doc-id=%22x%22&page=3"},
      {"dorvi://abc01.00/N:a;b", IndexUrl + "#toc-id=IDT00a%3Bb"},
      {"dorvi://abc01.00/T:a\\b#c", IndexUrl + "#toc-id=a%2Fb%23c"},
      {"dorvi://abc01.00/T:\xC3\xBC+%41", IndexUrl + "#toc-id=%C3%BC%2B%2541"},
      {"dorvi://abc01.00/t:IDT00007", IndexUrl},
      {"dorvi://abc01.00/d:IDD00003/4", IndexUrl},
      {"dorvi://abc01.00/X", IndexUrl},
  };
  // One TDlhGlobals serves all rows, so the result of a link must not depend on the links resolved
  // before it.
  TDlhGlobals g;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Link);
    Ui.Shown.clear();
    EXPECT_EQ(ResolveLink(g, c.Link), c.Target);
    // Even the row with an empty target shows nothing: a missing attachment entry is reported by
    // the return value alone.
    EXPECT_EQ(Warnings(), std::vector<std::string>{});
  }
  EXPECT_EQ(TTestTempDir::Read(IniFile), IniText);
}

// Entries with a start that is no number, without an end or without "=" are skipped and do not
// stop the search. Page 5 lies in both 4 to 6 and 1 to 100; the entry that comes first in the file
// wins and gives 5 - 4 + 1 = 2. Page 50 falls through to IDD00006, and 102 gives 102 - 101 + 1 =
// 2.
TEST_F(DlhUrl, DocumentsWalkInFileOrderAndIgnoreBrokenRanges) {
  Env.Dir.Write("data/DORVI/p.ini", "[general]\r\nindex=" + Index +
                                        "\r\n[documents]\r\nIDD00009=x,5,a\r\nIDD00008=5\r\nIDD00007=4,6,b\r\n"
                                        "IDD00006=1,100,c\r\nnot an entry\r\nID$(x) '1=101,200,d\r\n");
  TDlhGlobals g;
  EXPECT_EQ(ResolveLink(g, "dorvi://p/P:5"), IndexUrl + "#doc-id=IDD00007&page=2");
  EXPECT_EQ(ResolveLink(g, "dorvi://p/P:50"), IndexUrl + "#doc-id=IDD00006&page=50");
  // The identifier comes from the file and not from the link here, and it is percent-encoded for
  // the fragment all the same.
  EXPECT_EQ(ResolveLink(g, "dorvi://p/P:102"), IndexUrl + "#doc-id=ID%24%28x%29%20%271&page=2");
}

// The "%20" in the key is part of the file name. Decoding it would look for "a b c.ini", which
// does not exist.
TEST_F(DlhUrl, KeysAreTakenLiterally) {
  Env.Dir.Write("data/DORVI/a b%20c.ini", "[general]\r\nindex=" + Index + "\r\n");
  TDlhGlobals g;
  EXPECT_EQ(ResolveLink(g, "dorvi://a b%20c/T:IDT00001"), IndexUrl + "#toc-id=IDT00001");
}

// Slashes stay as separators and a non-ASCII character is encoded byte by byte, so "\xC3\xBC"
// becomes "%C3%BC". The input is taken as a plain path: its "#", "?" and "%" are encoded too and
// do not act as URL syntax.
TEST_F(DlhUrl, FileUrlsEncodeEveryByteOutsideTheUnreservedSet) {
  EXPECT_EQ(FileUrl("/a b/c#d/e%f?g&h/Az09-._~/\xC3\xBC\\x"),
            "file:///a%20b/c%23d/e%25f%3Fg%26h/Az09-._~/%C3%BC%5Cx");
  EXPECT_EQ(FileUrl("rel/index.html"), "file:///rel/index.html");
}

// On this system a backslash is an ordinary character in a file name, so changing it to a slash
// changes which file is meant. The test pins down which letters make that change.
TEST_F(DlhUrl, SlashesAreMadeForViewerPlacesButNotForOtherLetters) {
  Env.Dir.Write("odd\\name/index.html", "<html></html>");
  Env.Dir.Write("data/DORVI/odd.ini", "[general]\r\nindex=" + Env.Dir.Path + "odd\\name/index.html\r\n");
  TDlhGlobals g;
  // With slashes the backslash becomes a folder separator, leading to a different file.
  EXPECT_EQ(ResolveLink(g, "dorvi://odd/T:IDT00001"), "file://" + Env.Dir.Path + "odd/name/index.html#toc-id=IDT00001");
  // For an unknown letter the backslash is kept and encoded as %5C, so the URL names the folder
  // that was really created.
  EXPECT_EQ(ResolveLink(g, "dorvi://odd/Q:1"), "file://" + Env.Dir.Path + "odd%5Cname/index.html");
  // No [documents] section means no range for page 1, so the plain index path comes back, but with
  // its backslash already turned into a slash.
  EXPECT_EQ(ResolveLink(g, "dorvi://odd/P:1"), Env.Dir.Path + "odd/name/index.html");
}

// Unlike T, D and A links, a numbered link without a registration does not ask for the index file:
// there is one warning, and then the link is handed on unchanged.
TEST_F(DlhUrl, NumberedLinkWithoutRegistrationWarnsAndGoesToThePreviousHandler) {
  TDlhGlobals g;
  OpenLink(g, "dorvi://unknown/N:5");
  EXPECT_EQ(Warnings(), std::vector<std::string>{"warning: " + kCannotResolve});
  EXPECT_EQ(Ui.Shown[0].Caption, kTitle);
  const auto args = Env.Recorded("kbr");
  ASSERT_TRUE(args);
  EXPECT_EQ(*args, std::vector<std::string>{"dorvi://unknown/N:5"});
}

// The registration exists but has no IDA00009, so ResolveLink returns an empty string without a
// dialog and OpenLink passes the original link on.
TEST_F(DlhUrl, AttachmentWithoutEntryGoesToThePreviousHandlerSilently) {
  TDlhGlobals g;
  OpenLink(g, "dorvi://abc01.00/F:9");
  EXPECT_TRUE(Ui.Shown.empty());
  ASSERT_TRUE(Env.Recorded("kbr"));
  EXPECT_EQ(*Env.Recorded("kbr"), std::vector<std::string>{"dorvi://abc01.00/F:9"});
}

// Attachments take another way than viewer places: the plain path goes to xdg-open, not a file URL
// to the browser.
TEST_F(DlhUrl, AttachmentIsOpenedWithXdgOpenOnItsPath) {
  TDlhGlobals g;
  OpenLink(g, "dorvi://abc01.00/F:3");
  // Warnings()[0] is evaluated only when the check fails, and then at least one dialog was shown.
  EXPECT_TRUE(Ui.Shown.empty()) << Warnings()[0];
  ASSERT_TRUE(Env.Recorded("xdg-open"));
  EXPECT_EQ(*Env.Recorded("xdg-open"), std::vector<std::string>{Attachment});
}

TEST_F(DlhUrl, ViewerPlaceGoesToTheBrowserWithItsFragment) {
  TDlhGlobals g;
  OpenLink(g, "dorvi://abc01.00/D:IDD00003/2");
  EXPECT_TRUE(Ui.Shown.empty());
  const auto args = Env.Recorded("fake-browser");
  ASSERT_TRUE(args);
  EXPECT_EQ(*args, (std::vector<std::string>{"--new-window", IndexUrl + "#doc-id=IDD00003&page=2"}));
  // Checked after the browser's record has arrived, so the link has been dealt with by then.
  EXPECT_FALSE(fs::exists(Env.Records + "xdg-open"));
}

TEST_F(DlhUrl, WithoutBrowserTheFailedStartQuotesTheTarget) {
  // This also removes the previous handler. If the failed start led to the link being handed on, a
  // second box would say that there is no other handler; the single expected box shows that it is
  // not.
  Env.Dir.Write("config/mimeapps.list", "[Default Applications]\n");
  TDlhGlobals g;
  OpenLink(g, "dorvi://abc01.00/T:IDT00001");
  EXPECT_EQ(Warnings(), std::vector<std::string>{"error: Error while executing the following command line:\r\n\"" +
                                                 IndexUrl + "#toc-id=IDT00001\"\r\n\r\nNo web browser was found: "
                                                 "neither $BROWSER, nor a default of x-scheme-handler/http or text/html "
                                                 "(mimeapps.list, defaults.list, mimeinfo.cache, an installed entry that "
                                                 "declares them), nor x-www-browser names an installed desktop entry."});
}

// A browser entry whose program cannot be started: the message names the entry, how it
// was found, the program and the system's reason.
TEST_F(DlhUrl, ABrowserThatCannotStartIsNamedWithTheReason) {
  // Written without execute permission, so that the start fails for a different reason than with
  // the missing program in the first row.
  const std::string plain = Env.Dir.Write("bin/not-executable", "#!/bin/sh\n");
  struct TCase {
    std::string Exec, Program, Reason;
  } cases[] = {
      {Env.Bin + "no-such-browser %u", Env.Bin + "no-such-browser", "No such file or directory"},
      {plain + " %u", plain, "Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Exec);
    Ui.Shown.clear();
    // The entry lies in the user's data folder, but is declared in the system's mimeinfo.cache.
    // The message has to name both places.
    Env.DesktopEntry("broken.desktop", c.Exec);
    Env.Dir.Write("system-data/applications/mimeinfo.cache", "[MIME Cache]\ntext/html=broken.desktop;\n");
    // There is no line for x-scheme-handler/http, so the search goes on to text/html and reaches
    // the cache written above.
    Env.Dir.Write("config/mimeapps.list", "[Default Applications]\nx-scheme-handler/dorvi=dorvi-protocol-handler.desktop\n"
                                          "x-scheme-handler/dorvi-prexml=kbr.desktop\n");
    TDlhGlobals g;
    OpenLink(g, "dorvi://abc01.00/T:IDT00001");
    EXPECT_EQ(Warnings(), std::vector<std::string>{
                              "error: Error while executing the following command line:\r\n\"" + IndexUrl +
                              "#toc-id=IDT00001\"\r\n\r\nThe browser's desktop entry " + Env.DataHome +
                              "applications/broken.desktop (the default of text/html in " + Env.SystemData +
                              "applications/mimeinfo.cache) could not start " + c.Program + ": " + c.Reason + "."});
  }
}

// An unregistered key is registered on the spot: the warning comes first, then the file dialog,
// and the chosen path is stored under the link's key. The link then resolves in the same call.
TEST_F(DlhUrl, IdentifierLinkWithoutRegistrationAsksForTheIndexAndCreatesTheFile) {
  TDlhGlobals g;
  // Files holds the answers for the file dialogs. Where a test leaves it empty, the dialog counts
  // as cancelled.
  Ui.Files.push_back(Index);
  EXPECT_EQ(ResolveLink(g, "dorvi://new01.00/T:IDT00002"), IndexUrl + "#toc-id=IDT00002");
  EXPECT_EQ(Ui.Shown, (std::vector<TShown>{{"warning", kTitle, kYet},
                                           {"file", "Dorvi Protocol Handler - Select index.html file",
                                            "HTML Files|*.html|All Files|*.*"}}));
  // The new file has a [general] section only, with Windows line ends and a blank line after it.
  EXPECT_EQ(TTestTempDir::Read(Env.GlobalOptionPath() + "new01.00.ini"), "[general]\r\nindex=" + Index + "\r\n\r\n");
}

// No answer is queued, so the dialog is cancelled. That leaves no registration file behind, and
// the link goes to kbr without the "cannot be resolved" box on top of what was already shown.
TEST_F(DlhUrl, CancellingTheFirstDialogHandsTheLinkOnWithoutFurtherMessage) {
  TDlhGlobals g;
  OpenLink(g, "dorvi://new01.00/D:IDD00001/1");
  EXPECT_EQ(Warnings(), (std::vector<std::string>{"warning: " + kYet,
                                                  "file: Dorvi Protocol Handler - Select index.html file"}));
  EXPECT_FALSE(fs::exists(Env.GlobalOptionPath() + "new01.00.ini"));
  ASSERT_TRUE(Env.Recorded("kbr"));
}

// Written as it is, such a name would spread over several lines of the INI file and bring in a
// section and an index of its own. It is turned down both for a new registration and for an
// existing one.
TEST_F(DlhUrl, ALocatedNameWithALineBreakIsNotStored) {
  TDlhGlobals g;
  Ui.Files.push_back(Env.Dir.Path + "x\n[general]\nindex=/etc/index.html");
  EXPECT_EQ(ResolveLink(g, "dorvi://new01.00/T:IDT00002"), "");
  EXPECT_FALSE(fs::exists(Env.GlobalOptionPath() + "new01.00.ini"));
  // With the index file gone, the second link has to ask for its place, which leads to the other
  // way of storing a name.
  fs::remove(Index);
  Ui.Files.push_back(Index + "\r\nx");
  EXPECT_EQ(ResolveLink(g, "dorvi://abc01.00/T:IDT00002"), "");
  EXPECT_EQ(TTestTempDir::Read(IniFile), IniText);
}

// Only the index value may change. The paths in [documents] and [attachments] still point into the
// old folder afterwards and are not adjusted.
TEST_F(DlhUrl, MovedIndexIsLocatedAndOtherSectionsStay) {
  const std::string moved = Env.Dir.Path + "moved/07.00/index.html";
  Env.Dir.Write("moved/07.00/index.html", "<html></html>");
  fs::remove(Index);
  TDlhGlobals g;
  Ui.Files.push_back(moved);
  EXPECT_EQ(ResolveLink(g, "dorvi://abc01.00/A:IDA00003"), "file://" + moved + "#att-id=IDA00003");
  EXPECT_EQ(Warnings(), (std::vector<std::string>{"warning: " + kMoved,
                                                  "file: Dorvi Protocol Handler - Select index.html file"}));
  std::string expected = IniText;
  // IniText contains the full path of the index once, under [general]. The document paths share
  // only its folder, so this replaces nothing else.
  expected.replace(expected.find(Index), Index.size(), moved);
  EXPECT_EQ(TTestTempDir::Read(IniFile), expected);
}

// The old registration stays as it was, so the next attempt finds the index missing and asks
// again.
TEST_F(DlhUrl, CancellingTheMovedDialogHandsTheLinkOn) {
  fs::remove(Index);
  TDlhGlobals g;
  OpenLink(g, "dorvi://abc01.00/T:IDT00001");
  EXPECT_EQ(Warnings(), (std::vector<std::string>{"warning: " + kMoved,
                                                  "file: Dorvi Protocol Handler - Select index.html file"}));
  EXPECT_EQ(TTestTempDir::Read(IniFile), IniText);
  EXPECT_FALSE(Env.Recorded("fake-browser", 300));
  ASSERT_TRUE(Env.Recorded("kbr"));
}

// The first three links have no letter to read. The last one can be read but has an empty key,
// which is refused even though T links otherwise ask for the index. All four are handed on exactly
// as they came.
TEST_F(DlhUrl, LinksWithoutKeyOrTypeWarnAndGoToThePreviousHandler) {
  for (const std::string link : {"dorvi://abc01.00", "dorvi://abc01.00/", "dorvi:", "dorvi:///T:1"}) {
    SCOPED_TRACE(link);
    Ui.Shown.clear();
    // Removes the record of the previous round, which would otherwise satisfy the check below even
    // if kbr were not started.
    fs::remove(Env.Records + "kbr");
    TDlhGlobals g;
    OpenLink(g, link);
    EXPECT_EQ(Warnings(), std::vector<std::string>{"warning: " + kCannotResolve});
    const auto args = Env.Recorded("kbr");
    ASSERT_TRUE(args);
    EXPECT_EQ(*args, std::vector<std::string>{link});
  }
}

// Hand-made entries that would run the link through a shell: the browser's and the
// previous handler's. Neither is started; the box names the reason.
TEST_F(DlhUrl, EntriesThatWouldPassTheLinkToAShellAreRefused) {
  // In a shell command that quotes its target with single quotes, the quote in this link would end
  // the quoting; "cd" would then go to the home folder and "touch" create a file X there. ${IFS}
  // stands for a blank without containing one.
  const std::string link = "dorvi://abc01.00/T:x';cd;touch${IFS}X;'";
  const std::string shell = " hands its target to a command interpreter (sh -c), which could run part of it as a command.";
  const std::string quoted = " places its target inside a quoted argument, which desktop entries must not do.";
  // The box quotes the target as it would have been passed on, with the link's part already
  // percent-encoded. The entry is refused all the same, because the check looks at the entry and
  // not at the target.
  const std::string executeError = "Error while executing the following command line:\r\n\"" + IndexUrl +
                                   "#toc-id=x%27%3Bcd%3Btouch%24%7BIFS%7DX%3B%27\"\r\n\r\nThe browser's desktop entry";
  const std::string previousError = "Calling the previous dorvi handler failed!\r\n\r\nThe previous handler's desktop entry";
  struct TCase {
    std::string DefaultLine;  // the scheme whose entry is hand-made
    std::string Exec;
    bool Resolvable;          // false: the link goes to the previous handler
    std::string Box;
  } cases[] = {
      {"x-scheme-handler/http", "sh -c \"" + Browser + " '%u'\"", true, executeError + shell},
      {"x-scheme-handler/http", "env A=1 bash -c \"" + Browser + " $0\" %u", true, executeError + shell},
      {"x-scheme-handler/http", Browser + " \"--url=%u\"", true, executeError + quoted},
      {"x-scheme-handler/dorvi-prexml", "sh -c \"" + Kbr + " '%u'\"", false, previousError + shell},
      {"x-scheme-handler/dorvi-prexml", Kbr + " \"%u\"", false, previousError + quoted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Exec);
    Ui.Shown.clear();
    Env.DesktopEntry("hand-made.desktop", c.Exec);
    // The first line of a type counts: the hand-made entry's.
    Env.Dir.Write("config/mimeapps.list", "[Default Applications]\n" + c.DefaultLine +
                                              "=hand-made.desktop\nx-scheme-handler/http=fake-browser.desktop\n"
                                              "x-scheme-handler/dorvi-prexml=kbr.desktop\n");
    TDlhGlobals g;
    // The link does resolve, so OpenLink would go to the browser and not reach the previous
    // handler. The rows about that handler therefore call it directly.
    if (c.Resolvable)
      OpenLink(g, link);
    else
      EXPECT_FALSE(CallPreviousHandler(g, link));
    // One box and no more: a refused browser entry does not make the link go on to another
    // program.
    ASSERT_EQ(Ui.Shown.size(), 1u);
    EXPECT_EQ(Ui.Shown[0].What, "error");
    EXPECT_EQ(Ui.Shown[0].Text, c.Box);
    EXPECT_FALSE(Env.Recorded("fake-browser", 300));
    EXPECT_FALSE(Env.Recorded("kbr", 0));
    // The file that the link's "touch" would have created, had a shell run it.
    EXPECT_FALSE(fs::exists(Env.Home + "X"));
  }
}

// With no default for dorvi-prexml the call returns false and says so, without trying anything
// else.
TEST_F(DlhUrl, NoPreviousHandler) {
  Env.Dir.Write("config/mimeapps.list", "[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n");
  TDlhGlobals g;
  EXPECT_FALSE(CallPreviousHandler(g, "dorvi://x/N:1"));
  EXPECT_EQ(Warnings(), std::vector<std::string>{"warning: " + kNoOther});
}

// Starting itself would hand the link round in a circle. PreviousHandlerExists still says true, as
// an entry is registered; that it leads back to this program is found out only by the call.
TEST_F(DlhUrl, ThisProgramAsItsOwnPreviousHandlerIsNotCalled) {
  Env.Dir.Write("config/mimeapps.list", "[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n"
                                        "x-scheme-handler/dorvi=dorvi-protocol-handler.desktop\n"
                                        "x-scheme-handler/dorvi-prexml=dorvi-protocol-handler.desktop\n");
  TDlhGlobals g;
  EXPECT_TRUE(g.PreviousHandlerExists());
  EXPECT_FALSE(CallPreviousHandler(g, "dorvi://x/N:1"));
  EXPECT_EQ(Warnings(), std::vector<std::string>{"warning: " + kNoOther});
}

// A comparison of names would miss this case: the entry and its program are called differently,
// but the link leads to the running program's own file.
TEST_F(DlhUrl, ThisProgramUnderAnotherNameIsNotCalledAsThePreviousHandler) {
  TEnvScope noTests("GTEST_FILTER", "-*");  // were it started all the same, it would run no test
  fs::create_symlink(ProgramFileName(), Env.Bin + "renamed-handler");
  Env.DesktopEntry("renamed.desktop", Env.Bin + "renamed-handler %u");
  Env.Dir.Write("config/mimeapps.list", "[Default Applications]\nx-scheme-handler/dorvi-prexml=renamed.desktop\n");
  TDlhGlobals g;
  EXPECT_TRUE(g.PreviousHandlerExists());
  EXPECT_FALSE(CallPreviousHandler(g, "dorvi://x/N:1"));
  EXPECT_EQ(Warnings(), std::vector<std::string>{"warning: " + kNoOther});
}

// Symbolic links are followed, through more than one step if need be, and then the files
// themselves are compared. A copy has the same content but is another file, so it does not count.
// That case is covered by the marker that goes with a link when it is handed on. An empty or
// missing path gives false and no error.
TEST_F(DlhUrl, TheProgramFileIsComparedByItsIdentity) {
  const std::string copy = Env.Dir.Path + "copy";
  fs::copy_file(ProgramFileName(), copy);
  fs::create_symlink(ProgramFileName(), Env.Dir.Path + "symlink");
  fs::create_symlink(Env.Dir.Path + "symlink", Env.Dir.Path + "symlink-to-symlink");
  struct TCase {
    std::string Path;
    bool Same;
  } cases[] = {
      {ProgramFileName(), true},  {Env.Dir.Path + "symlink", true}, {Env.Dir.Path + "symlink-to-symlink", true},
      {copy, false},              {Env.Dir.Path + "missing", false}, {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(IsThisProgramFile(c.Path), c.Same);
  }
}

// A previous handler that starts this program again with the same link (a wrapper, a
// copy, an entry calling xdg-open) ends the round: the link is marked when handed on.
TEST_F(DlhUrl, ALinkThatComesBackFromThePreviousHandlerIsNotHandedOnAgain) {
  // The script writes the marker and then its arguments, one to a line. It writes to a temporary
  // name and renames the file at the end, so the test cannot read a half-written record.
  const std::string marked = Env.Dir.Write(
      "bin/marked", "#!/bin/sh\nprintf '%s\\n' \"$DORVI_HANDED_ON_LINK\" \"$@\" > \"" + Env.Records +
                        "marked.tmp\"\nmv \"" + Env.Records + "marked.tmp\" \"" + Env.Records + "marked\"\n");
  chmod(marked.c_str(), 0755);
  Env.DesktopEntry("marked.desktop", marked + " %u");
  Env.Dir.Write("config/mimeapps.list", "[Default Applications]\nx-scheme-handler/dorvi-prexml=marked.desktop\n");
  const std::string link = "dorvi://x/N:1";
  struct TCase {
    const char* Marker;  // the variable as this program finds it; nullptr: not set
    bool HandedOn;
  } cases[] = {{nullptr, true}, {"dorvi://other/N:1", true}, {"dorvi://x/N:1", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Marker ? c.Marker : "(not set)");
    Ui.Shown.clear();
    // Without this, the record of an earlier round could pass for one of this round.
    fs::remove(Env.Records + "marked");
    TEnvScope marker(kHandedOnVariable, c.Marker);
    TDlhGlobals g;
    // Only a marker equal to this very link stops the handover. A marker for another link is
    // replaced: the record below shows the present link in its place.
    EXPECT_EQ(CallPreviousHandler(g, link), c.HandedOn);
    if (c.HandedOn) {
      EXPECT_TRUE(Ui.Shown.empty());
      const auto recorded = Env.Recorded("marked");
      ASSERT_TRUE(recorded);
      EXPECT_EQ(*recorded, (std::vector<std::string>{link, link}));  // the marker, then the argument
    } else {
      EXPECT_EQ(Warnings(), std::vector<std::string>{"warning: " + kNoOther});
      EXPECT_FALSE(Env.Recorded("marked", 300));
    }
  }
}

// The entry is in order and its program exists, so the failure appears only at the start. The
// system's reason must find its way back into the box, and the call must return false.
TEST_F(DlhUrl, APreviousHandlerThatCannotStart) {
  Env.DesktopEntry("broken.desktop", Kbr + " %u");
  Env.Dir.Write("config/mimeapps.list", "[Default Applications]\nx-scheme-handler/dorvi-prexml=broken.desktop\n");
  chmod(Kbr.c_str(), 0644);  // exists, but cannot be executed
  TDlhGlobals g;
  EXPECT_FALSE(CallPreviousHandler(g, "dorvi://x/N:1"));
  EXPECT_EQ(Warnings(), std::vector<std::string>{"error: Calling the previous dorvi handler failed!\r\n\r\nThe "
                                                 "previous handler's program " + Kbr +
                                                 " could not be started: Permission denied."});
}

// Hostile links: none of them may read, write or open anything outside the rules.
TEST_F(DlhUrl, TraversalKeysAreRefused) {
  // INI files that a decoded or traversing key would reach.
  Env.Dir.Write("data/x.ini", IniText);
  // Would be reached if "a/b" were taken as one key.
  Env.Dir.Write("data/DORVI/a/b.ini", IniText);
  Env.Dir.Write("data/DORVI/.ini", IniText);
  Env.Dir.Write("elsewhere/evil.ini", IniText);
  // A link out of the options folder: the key "evil" looks harmless, but the file it leads to lies
  // elsewhere.
  fs::create_symlink(Env.Dir.Path + "elsewhere/evil.ini", Env.GlobalOptionPath() + "evil.ini");
  // A folder with the name of a registration file exists, but cannot be read as one.
  fs::create_directories(Env.GlobalOptionPath() + "dir.ini");
  // The list mixes N links, which do not ask for a file in any case, with T links, which would ask
  // if the key were accepted. The T rows thus show that the key itself is refused. The key with
  // "%2e%2e%2f" is not decoded and so names no existing file.
  for (const std::string& link : std::vector<std::string>{"dorvi://../x/N:1", "dorvi://..\\x/N:1", "dorvi://%2e%2e%2fx/N:1", "dorvi://../T:IDT00001",
        "dorvi://./T:IDT00001", "dorvi:///N:1", "dorvi://evil/N:1", "dorvi://evil/T:IDT00001",
        "dorvi://dir/T:IDT00001", std::string("dorvi://a\x01z/T:IDT00001"), "dorvi://a\tb/T:1"}) {
    SCOPED_TRACE(link);
    Ui.Shown.clear();
    TDlhGlobals g;
    EXPECT_EQ(ResolveLink(g, link), "");
    // No dialog: a refused key never becomes a file.
    EXPECT_EQ(Warnings(), std::vector<std::string>{"warning: " + kCannotResolve});
  }
  // "a/b" is the key "a" with the type letter b: a.ini is asked for, a/b.ini never read.
  Ui.Shown.clear();
  TDlhGlobals g;
  EXPECT_EQ(ResolveLink(g, "dorvi://a/b/N:1"), "");
  EXPECT_EQ(Warnings(), (std::vector<std::string>{"warning: " + kYet,
                                                  "file: Dorvi Protocol Handler - Select index.html file"}));
  EXPECT_FALSE(fs::exists(Env.GlobalOptionPath() + "a.ini"));
  EXPECT_TRUE(IsSafeKey("abc01.00"));
  // Three dots are an ordinary file name, unlike "." and "..".
  EXPECT_TRUE(IsSafeKey("..."));
  // The length is given because the string would otherwise end at the zero character and the test
  // would check just "a".
  EXPECT_FALSE(IsSafeKey(std::string("a\0b", 3)));
  EXPECT_FALSE(IsSafeKey("a\x7f"));
}

// The counterpart to the "evil" link above: what matters is where a symbolic link leads, not that
// it is one.
TEST_F(DlhUrl, ASymlinkInsideTheOptionsPathIsFollowed) {
  Env.Dir.Write("data/DORVI/real.ini", IniText);
  fs::create_symlink(Env.GlobalOptionPath() + "real.ini", Env.GlobalOptionPath() + "alias.ini");
  TDlhGlobals g;
  EXPECT_EQ(ResolveLink(g, "dorvi://alias/N:7"), IndexUrl + "#toc-id=IDT00007");
}

// The targets come from the registration file here, not from the link. P:99 finds no page range
// and so returns the stored index itself, which starts with a dash. The attachments are turned
// down before that, for not being absolute paths.
TEST_F(DlhUrl, TargetsBeginningWithADashAreNeverPassedAsOptions) {
  Env.Dir.Write("data/DORVI/dash.ini",
                "[general]\r\nindex=--incognito/index.html\r\n[attachments]\r\nIDA00001=-rf\r\nIDA00002=--help.pdf\r\n");
  TDlhGlobals g;
  OpenLink(g, "dorvi://dash/P:99");
  OpenLink(g, "dorvi://dash/F:1");
  OpenLink(g, "dorvi://dash/F:2");
  ASSERT_EQ(Ui.Shown.size(), 3u);
  EXPECT_EQ(Ui.Shown[0].Text, "Error while executing the following command line:\r\n\"--incognito/index.html\"\r\n\r\n"
                              "A target that starts with \"-\" is not handed to the browser.");
  EXPECT_EQ(Ui.Shown[1].Text, "Error while executing the following command line:\r\n\"-rf\"\r\n\r\n"
                              "The attachment is not named by an absolute path.");
  EXPECT_EQ(Ui.Shown[2].What, "error");
  EXPECT_FALSE(Env.Recorded("fake-browser", 300));
  EXPECT_FALSE(Env.Recorded("xdg-open", 0));
}

// Attachments are judged by what they are and not by what they are called: an execute permission
// is enough to refuse a ".pdf", the ".desktop" ending is recognised in upper case too, and a
// symbolic link is judged by the file it leads to. A folder is treated like a missing file.
TEST_F(DlhUrl, AttachmentsThatWouldRunSomethingAreRefused) {
  const std::string script = Env.Dir.Write("att/run.pdf", "#!/bin/sh\n");
  chmod(script.c_str(), 0755);
  const std::string desktop = Env.Dir.Write("att/evil.DESKTOP", "[Desktop Entry]\nExec=rm -rf /\n");
  fs::create_symlink(desktop, Env.Dir.Path + "att/innocent.pdf");
  fs::create_directories(Env.Dir.Path + "att/folder.pdf");
  // The file has no [general] section: F links need no index to be resolved.
  Env.Dir.Write("data/DORVI/att.ini", "[attachments]\r\nIDA00001=" + script + "\r\nIDA00002=" + desktop +
                                          "\r\nIDA00003=" + Env.Dir.Path + "att/innocent.pdf\r\nIDA00004=" +
                                          Env.Dir.Path + "att/folder.pdf\r\nIDA00005=" + Env.Dir.Path +
                                          "att/missing.pdf\r\n");
  const std::string reasons[] = {"The attachment is an executable file and is not opened.",
                                 "The attachment is a desktop entry and is not opened.",
                                 "The attachment is a desktop entry and is not opened.",
                                 "The attachment is not an existing file.", "The attachment is not an existing file."};
  TDlhGlobals g;
  // The number serves twice: F:i leads to IDA0000i, and its expected reason is at i - 1.
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    Ui.Shown.clear();
    // Resolving still returns the path; the refusal comes when the target is to be opened. The
    // returned path is needed for the box's text.
    const std::string target = ResolveLink(g, "dorvi://att/F:" + std::to_string(i));
    OpenLink(g, "dorvi://att/F:" + std::to_string(i));
    ASSERT_EQ(Ui.Shown.size(), 1u);
    EXPECT_EQ(Ui.Shown[0].What, "error");
    EXPECT_EQ(Ui.Shown[0].Text,
              "Error while executing the following command line:\r\n\"" + target + "\"\r\n\r\n" + reasons[i - 1]);
  }
  EXPECT_FALSE(Env.Recorded("xdg-open", 300));
}

// The limit holds for the whole link and the limit itself is still allowed. One character more is
// refused twice, by the resolver and again on the way to the previous handler, so there are two
// boxes.
TEST_F(DlhUrl, VeryLongLinksAreBounded) {
  TDlhGlobals g;
  const std::string base = "dorvi://abc01.00/T:";
  // The base has 19 characters, so with the limit of 4096 that the message names, 4077 letters
  // fill the link up exactly.
  const std::string longest = base + std::string(kMaxLinkLength - base.size(), 'A');
  EXPECT_EQ(ResolveLink(g, longest), IndexUrl + "#toc-id=" + longest.substr(base.size()));
  EXPECT_TRUE(Ui.Shown.empty());
  const std::string tooLong = longest + "A";
  OpenLink(g, tooLong);
  EXPECT_EQ(Warnings(), (std::vector<std::string>{
                            "warning: " + kCannotResolve,
                            "error: Calling the previous dorvi handler failed!\r\n\r\nThe link is longer than 4096 "
                            "characters."}));
  // A link of more than a million characters is to end in the same way, without a program being
  // started.
  OpenLink(g, "dorvi://abc01.00/T:" + std::string(1 << 20, 'x'));
  EXPECT_FALSE(Env.Recorded("kbr", 300));
  EXPECT_FALSE(Env.Recorded("fake-browser", 0));
}

// The text is no usable link, so it would go to the previous handler, which could take it for an
// option.
TEST_F(DlhUrl, ALinkStartingWithADashIsNotHandedOn) {
  TDlhGlobals g;
  OpenLink(g, "--version");
  EXPECT_EQ(Warnings(), (std::vector<std::string>{
                            "warning: " + kCannotResolve,
                            "error: Calling the previous dorvi handler failed!\r\n\r\nA link that starts with \"-\" "
                            "is not handed on."}));
  EXPECT_FALSE(Env.Recorded("kbr", 300));
}

}  // namespace

namespace {

// Seeded random links over the characters that matter to the reader: none may raise,
// and with every dialog cancelled none may create or change a file.
TEST_F(DlhUrl, RandomLinksNeitherFailNorWrite) {
  // The key is added as a separate string because "a", "b" and "c" are hexadecimal digits: written
  // directly after \xff they would be taken as part of that escape.
  const std::string alphabet = std::string("dorvi:/\\.%2eDFNPATtx0123-_ \t\r\n\x01\x7f\xff") + "abc01.00";
  std::vector<std::string> before;
  for (const auto& e : fs::recursive_directory_iterator(Env.Dir.Path)) before.push_back(e.path().string());
  std::uint32_t seed = 12345;
  // A linear congruential generator that relies on unsigned overflow wrapping at 32 bits. As the
  // seed is fixed, each run tries the same links and a failure can be repeated.
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  TDlhGlobals g;
  for (int i = 0; i < 3000; ++i) {
    // Links without the prefix, with it, and, for every seventh, with the registered key in front.
    // Purely random text would rarely hit that key, and the code that handles letters and
    // arguments would hardly be reached.
    std::string link = i % 2 ? "dorvi://" : "";
    const std::size_t length = next() % 40;
    for (std::size_t k = 0; k < length; ++k) link += alphabet[next() % alphabet.size()];
    if (i % 7 == 0) link = "dorvi://abc01.00/" + link;
    SCOPED_TRACE(link);
    // No answers are queued in Ui.Files, so each file dialog is cancelled and nothing may be
    // stored.
    EXPECT_NO_THROW(ResolveLink(g, link));
  }
  std::vector<std::string> after;
  for (const auto& e : fs::recursive_directory_iterator(Env.Dir.Path)) after.push_back(e.path().string());
  // This compares names only, which shows that nothing was created or removed. The content of the
  // registration file is checked separately below.
  EXPECT_EQ(after, before);
  EXPECT_EQ(TTestTempDir::Read(IniFile), IniText);
}

}  // namespace
