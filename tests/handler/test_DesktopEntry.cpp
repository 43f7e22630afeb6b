// Exec lines of desktop entries: splitting, field codes, the program, our own quoting.

#include <gtest/gtest.h>

#include "uDesktopEntry.h"
#include "uHandlerTestEnv.h"

namespace {

using TArgs = std::vector<std::string>;

// The rows show that %u, %U, %f and %F are alike: the whole target takes the code's place, inside
// its word if there is more to it ("--url=%u"). A word that is nothing but %c or %i vanishes,
// while "--class=%k" keeps its prefix as "--class=". "%%" gives one percent sign. A line without a
// target code gets the target appended as its last argument, but an empty line gives an empty
// vector and not the target alone.
TEST(DesktopEntry, ExecArgumentsPutTheTargetInPlaceOfTheFieldCodeAsOneArgument) {
  // The target itself contains "%20", "#" and "&", so a second round of field code expansion or
  // any decoding would show up as a changed argument.
  const std::string t = "file:///a%20b/index.html#doc-id=IDD00003&page=2";
  struct TCase {
    std::string Exec;
    TArgs Expected;
  } cases[] = {
      {"firefox %u", {"firefox", t}},
      {"chromium %U", {"chromium", t}},
      {"viewer %f", {"viewer", t}},
      {"viewer %F", {"viewer", t}},
      {"env BAMF_DESKTOP_FILE_HINT=/var/lib/snapd/desktop/applications/firefox_firefox.desktop /snap/bin/firefox %u",
       {"env", "BAMF_DESKTOP_FILE_HINT=/var/lib/snapd/desktop/applications/firefox_firefox.desktop",
        "/snap/bin/firefox", t}},
      {"/usr/bin/flatpak run --branch=stable --arch=x86_64 --command=firefox --file-forwarding org.mozilla.firefox "
       "@@u %u @@",
       {"/usr/bin/flatpak", "run", "--branch=stable", "--arch=x86_64", "--command=firefox", "--file-forwarding",
        "org.mozilla.firefox", "@@u", t, "@@"}},
      {"browser --name %c %i --class=%k %u", {"browser", "--name", "--class=", t}},
      {"\"/opt/My Browser/run\" --url=%u", {"/opt/My Browser/run", "--url=" + t}},
      {"\"/opt/q\\\"uote\\\\d\" %u", {"/opt/q\"uote\\d", t}},
      {"tool 100%% %u", {"tool", "100%", t}},
      {"no-field-code --new-window", {"no-field-code", "--new-window", t}},
      {"  spaced   out  %u  ", {"spaced", "out", t}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Exec);
    EXPECT_EQ(ExecArguments(c.Exec, t), c.Expected);
  }
}

// The shell rows are refused wherever the field code stands, even outside quotes or missing
// altogether, since the target would then be appended to the shell's arguments. The shell is also
// found behind env with assignments and behind setsid, and its option behind "--norc" or joined as
// "-lc". The row with a quoted "%" followed by a bare "u" is refused because the two join to "%u"
// once the quotes are gone.
TEST(DesktopEntry, EntriesThatHandTheTargetToAShellOrQuoteItAreRefused) {
  // The leading "E" is the second argument of ExecRefusal, which begins the sentence, so a caller
  // can put its own name for the entry there.
  const std::string shell = "E hands its target to a command interpreter (sh -c), which could run part of it as a command.";
  const std::string quoted = "E places its target inside a quoted argument, which desktop entries must not do.";
  struct TCase {
    std::string Exec, Refusal;
  } cases[] = {
      {"sh -c \"firefox '%u'\"", shell},
      {"sh -c 'firefox %u'", shell},
      {"/bin/bash -lc \"exec browser %u\"", shell},
      {"bash --norc -c \"browser $1\" x %u", shell},
      {"env A=B /usr/bin/dash -c \"browser\"", shell},
      {"setsid zsh -c browser", shell},
      {"fish --command \"browser %u\"", shell},
      {"/opt/browser \"%u\"", quoted},
      {"/opt/browser \"--url=%f\"", quoted},
      {"/opt/browser --url=\"%U\"x", quoted},
      {"/opt/browser \"%\"u", quoted},
      // Allowed: field codes outside quotes, quoted words without a target code, a "%"
      // escaped inside quotes, shells without a command text, names that merely start
      // like a shell.
      {"firefox %u", ""},
      {"\"/opt/My Browser/run\" --url=%u", ""},
      {"\"/opt/Retrieval Software/kbr.exe\" \"%1\"", ""},
      {"tool \"100%%u\" %u", ""},
      {"sh /opt/wrapper.sh %u", ""},
      {"shellcheck -c %u", ""},
      {"browser -c %u", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Exec);
    EXPECT_EQ(ExecRefusal(c.Exec, "E"), c.Refusal);
    // A refused entry gives no argument vector at all.
    EXPECT_EQ(ExecArguments(c.Exec, "dorvi://k/T:x';cd;touch${IFS}X;'").empty(), !c.Refusal.empty() || c.Exec.empty());
  }
}

// Splitting the line after the target had been put in would give several words here, and quotes in
// the target would be taken as syntax.
TEST(DesktopEntry, ATargetWithBlanksAndQuotesStaysOneArgument) {
  EXPECT_EQ(ExecArguments("b %u", "x \"y\" $(z) ; w"), (TArgs{"b", "x \"y\" $(z) ; w"}));
}

// A bare word is looked up on PATH, and a word with a slash is returned as it stands, although
// neither /opt program exists here. A word that is not found comes back unchanged, so that a
// message can still name it, whereas FindOnPath reports the same miss as an empty string.
TEST(DesktopEntry, ExecProgramIsTheFirstWordLookedUpOnPath) {
  THandlerTestEnv env;
  const std::string kbr = env.RecordingProgram("kbr");
  EXPECT_EQ(ExecProgram("kbr %u"), kbr);
  EXPECT_EQ(ExecProgram("\"/opt/with blank/prog\" \"%l\""), "/opt/with blank/prog");
  EXPECT_EQ(ExecProgram("/opt/prog"), "/opt/prog");
  EXPECT_EQ(ExecProgram("not-installed-anywhere %u"), "not-installed-anywhere");
  EXPECT_EQ(ExecProgram(""), "");
  EXPECT_EQ(FindOnPath("not-installed-anywhere"), "");
}

// This is a full round trip: the quoted path is written to a file, ReadDesktopEntry undoes the
// escapes of the file format, and ExecProgram and ExecArguments then undo the quoting of the Exec
// line. A backslash must survive both steps, and a percent sign must not be read as the start of a
// field code, as "%/" in "/opt/50%/p" would be.
TEST(DesktopEntry, QuotedProgramPathsReadBackUnchanged) {
  THandlerTestEnv env;
  for (const std::string path : {"/usr/bin/DorviProtocolHandler", "/opt/a b/p", "/opt/50%/p", "/opt/q\"$`\\/p"}) {
    SCOPED_TRACE(path);
    const std::string file = env.Dir.Write("data/applications/t.desktop",
                                           "[Desktop Entry]\nExec=" + QuoteExecArgument(path) + " %u\n");
    const auto entry = ReadDesktopEntry(file);
    ASSERT_TRUE(entry);
    EXPECT_EQ(ExecProgram(entry->Exec), path);
    EXPECT_EQ(ExecArguments(entry->Exec, "dorvi://k/T:1"), (TArgs{path, "dorvi://k/T:1"}));
  }
  // A path without special characters is written without quotes.
  EXPECT_EQ(QuoteExecArgument("/usr/bin/DorviProtocolHandler"), "/usr/bin/DorviProtocolHandler");
}

// "Name[de]" must not replace "Name" though it comes later, and the Exec of the action group must
// not replace the one read before. The Exec line also has blanks around its "=", a "\s" that
// stands for a blank and a carriage return at its end, none of which may reach the value
// unprocessed.
TEST(DesktopEntry, ReadsTheDesktopEntryGroupOnly) {
  THandlerTestEnv env;
  const std::string file = env.Dir.Write("e.desktop",
                                         "# comment\n[Desktop Entry]\nName=Browser\nName[de]=Netzbetrachter\n"
                                         "Exec = browser\\s--flag %u\r\nType=Application\n"
                                         "[Desktop Action new]\nExec=other\n");
  const auto entry = ReadDesktopEntry(file);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->Name, "Browser");
  EXPECT_EQ(entry->Exec, "browser --flag %u");
  EXPECT_EQ(entry->Type, "Application");
  // A file that exists but has no [Desktop Entry] group yields no entry, just like a missing file.
  EXPECT_FALSE(ReadDesktopEntry(env.Dir.Write("x.desktop", "[Other]\nExec=a\n")));
  EXPECT_FALSE(ReadDesktopEntry(env.Dir.Path + "missing.desktop"));
}

}  // namespace
