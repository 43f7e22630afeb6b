/*
 * Checks how INI files are read and written, through the static calls of TGlobalConfig and once
 * through TIniFile itself, on real files in a folder of its own for each test. A test lays down a
 * file, makes its calls and compares the exact bytes, because the layout counts: CRLF line ends
 * and a blank line after each section. The earlier tests cover the contents: names matched without
 * regard to letter case, order, duplicates, and no write without a change. The later ones look at
 * the file on disk: its permissions, a link in its place, and a folder that takes no new file.
 */
#include <gtest/gtest.h>

#include "uGlobalConfig.h"
#include "uIniFile.h"
#include "uMD5.h"
#include "uTestTempDir.h"

namespace {

using Lines = std::vector<std::string>;

TEST(IniFile, ReadsRawLinesAndIgnoresCase) {
  TTestTempDir dir;
  // Line ends are mixed on purpose: the lines up to "q" end in CRLF and the rest in LF, and both
  // must read alike. The empty line and the line of two blanks must not turn up as entries.
  std::string ini = dir.Write("a.ini",
                              "stray=before\r\n[Options]\r\nKey= spaced value \r\nkey=second\r\n"
                              "\r\nurl=a=b=c\r\n  \r\n\"q\"=\"quoted\"\r\nnoequals\n[other]\nx=1\n");
  struct Case { const char* section; const char* key; const char* value; } cases[] = {
      {"options", "KEY", " spaced value "},  // first entry of that name, not trimmed
      {"OPTIONS", "url", "a=b=c"},           // value is everything after the first "="
      {"options", "\"q\"", "\"quoted\""},    // nothing unquoted
      {"other", "X", "1"},
      {"options", "stray", "default"},       // lines before a section are no entries
      {"missing", "x", "default"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TGlobalConfig::ReadIniString(c.section, ini, c.key, "default"), c.value) << c.key;

  // The list starts with an entry of its own to show that reading a section appends and does not
  // clear.
  Lines list{"kept"};
  TGlobalConfig::ReadIniSection("OPTIONS", ini, list);
  EXPECT_EQ(list, (Lines{"kept", "Key= spaced value ", "key=second", "url=a=b=c", "\"q\"=\"quoted\"",
                         "noequals"}));
  TGlobalConfig::ReadIniSection("options", dir.Path + "none.ini", list);
  // Still "kept" plus the five lines of [Options]: a file that does not exist adds nothing and
  // raises nothing.
  EXPECT_EQ(list.size(), 6u);
  EXPECT_EQ(TGlobalConfig::ReadIniString("options", dir.Path + "none.ini", "Key", "d"), "d");
}

TEST(IniFile, WritesLayoutReplacingInPlace) {
  TTestTempDir dir;
  std::string ini = dir.Path + "sub/dir/link.ini";  // missing folders are created
  TGlobalConfig::WriteIniString("general", ini, "index", "/a/index.html");
  TGlobalConfig::WriteIniString("documents", ini, "IDD00001", "1,2,/a=b");
  TGlobalConfig::WriteIniString("General", ini, "other", "x");
  // The entry stays in its place before "other" but takes the new spelling INDEX, while the
  // section header keeps the spelling it was first written with.
  TGlobalConfig::WriteIniString("GENERAL", ini, "INDEX", "/b/index.html");  // case differs: same entry
  EXPECT_EQ(TTestTempDir::Read(ini),
            "[general]\r\nINDEX=/b/index.html\r\nother=x\r\n\r\n"
            "[documents]\r\nIDD00001=1,2,/a=b\r\n\r\n");
}

TEST(IniFile, SectionErasedAndRewrittenWhileOthersStay) {
  TTestTempDir dir;
  std::string ini = dir.Write("k.ini",
                              "[general]\nindex=/x\n[documents]\nIDD00001=1,1,/old\nIDD00009=9,9,/gone\n"
                              "[mine]\nkeep=me\n");
  // With false the old section goes entirely, so IDD00009 is lost, and the new one is put at the
  // end under the spelling given here. IDD00002 comes twice: it keeps the place of its first entry
  // and takes the value of the last, 6,7,/later.
  TGlobalConfig::WriteIniSection("Documents", ini, false,
                                 {"IDD00002=2,3,/new", "IDD00001=4,5,/a", "IDD00002=6,7,/later"});
  EXPECT_EQ(TTestTempDir::Read(ini),
            "[general]\r\nindex=/x\r\n\r\n[mine]\r\nkeep=me\r\n\r\n"
            "[Documents]\r\nIDD00002=6,7,/later\r\nIDD00001=4,5,/a\r\n\r\n");
  // Keep adds to the section instead of replacing it; empty sections are not written.
  TGlobalConfig::WriteIniSection("mine", ini, true, {"more=1"});
  // Replacing a section by no entries takes its header out of the file as well.
  TGlobalConfig::WriteIniSection("general", ini, false, {});
  EXPECT_EQ(TTestTempDir::Read(ini),
            "[mine]\r\nkeep=me\r\nmore=1\r\n\r\n"
            "[Documents]\r\nIDD00002=6,7,/later\r\nIDD00001=4,5,/a\r\n\r\n");
}

// Sections of many entries, set on top of a file that names some of them already (twice,
// in another letter case, or without "="): the bytes are those the writer gave when it
// looked every name up one line at a time (the size and digest below are its output).
TEST(IniFile, ManyEntriesGiveTheSameBytes) {
  TTestTempDir dir;
  std::string earlier = "[Big]\r\n";
  // Every even number below 3000, so key10 is already there when KEY10 follows as a second entry
  // of the same name.
  for (int i = 0; i < 3000; i += 2) earlier += "key" + std::to_string(i) + "=old\r\n";
  earlier += "KEY10=second of its name\r\nnoequals\r\n\r\n[other]\r\nx=1\r\n\r\n";
  std::string ini = dir.Write("big.ini", earlier);
  Lines kept, replaced;
  for (int i = 0; i < 30000; ++i) {
    // 7919 has no factor in common with 12000, so the numbers run through all 12000 names in
    // scattered order before one repeats: i = 1 gives 7919, i = 2 gives 3838. With 30000 rounds
    // each name comes two or three times. KEY falls on the numbers divisible by 5, so there the
    // letter case differs from the names in the file.
    const int n = (i * 7919) % 12000;
    const std::string name = (i % 5 == 0 ? "KEY" : "key") + std::to_string(n);
    // Every 997th entry has no "=" and matches "noequals" of the file but for its case. Two of
    // three values hold a second "=", which must stay part of the value.
    kept.push_back(i % 997 == 0 ? "NoEquals" : name + "=" + std::to_string(i) + (i % 3 ? "=x" : ""));
    replaced.push_back(name + "=" + std::to_string(i));
  }
  // Both ways of writing run over the same file: true merges into the 1500 and more entries of
  // [Big], false discards x=1 of [other] first.
  TGlobalConfig::WriteIniSection("big", ini, true, kept);
  TGlobalConfig::WriteIniSection("OTHER", ini, false, replaced);
  const std::string text = TTestTempDir::Read(ini);
  EXPECT_EQ(text.size(), 377843u);
  EXPECT_EQ(MD5Hex(text), "85ed5dece40e7642b6b3d445840d6cb4");
}

TEST(IniFile, WrittenOnlyWhenChanged) {
  TTestTempDir dir;
  // Not in our layout: rewriting it would change its bytes.
  const std::string original = "; comment\n[s]\nk=v\n\n\n[empty]\n";
  std::string ini = dir.Write("u.ini", original);
  // None of these three calls changes an entry, so the file must keep its LF line ends, its
  // comment and its empty section.
  TGlobalConfig::WriteIniString("S", ini, "k", "v");
  TGlobalConfig::WriteIniSection("s", ini, false, {"k=v"});
  TGlobalConfig::WriteIniSection("empty", ini, false, {});
  EXPECT_EQ(TTestTempDir::Read(ini), original);
  TGlobalConfig::WriteIniSection("nothing", dir.Path + "new.ini", false, {});
  EXPECT_FALSE(std::filesystem::exists(dir.Path + "new.ini"));

  // A real change writes the whole file anew in the usual layout, which drops the comment line and
  // the empty section.
  TGlobalConfig::WriteIniString("s", ini, "k", "w");
  EXPECT_EQ(TTestTempDir::Read(ini), "[s]\r\nk=w\r\n\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path), {}), 1);  // no temporary left
}

TEST(IniFile, WriteFailureRaises) {
  TTestTempDir dir;
  std::string blocker = dir.Write("file", "x");  // a file where a folder is needed
  try {
    TGlobalConfig::WriteIniString("s", blocker + "/a.ini", "k", "v");
    ADD_FAILURE();
  } catch (const EInOutError& e) {
    // The message must name the INI file itself, not just the folder that could not be made.
    EXPECT_NE(std::string(e.what()).find(blocker + "/a.ini"), std::string::npos) << e.what();
  }
}

TEST(IniFile, UnreadableFileIsNeverWrittenOver) {
  TTestTempDir dir;
  std::string ini = dir.Path + "isdir.ini";  // exists, but cannot be read as a file
  std::filesystem::create_directories(ini + "/inner");
  // Reading falls back to the default without raising, but a write must not take that for an empty
  // file, or it would replace what it could not read.
  EXPECT_EQ(TGlobalConfig::ReadIniString("s", ini, "k", "d"), "d");
  EXPECT_THROW(TGlobalConfig::WriteIniString("s", ini, "k", "v"), EInOutError);
  EXPECT_TRUE(std::filesystem::exists(ini + "/inner"));
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// The status call follows links, so for a link this gives the permissions of its target.
fs::perms Mode(const std::string& Path) { return fs::status(Path).permissions(); }

TEST(WriteFileAtomically, ReadOnlyFileIsRefusedAndLeftAsItIs) {
  TTestTempDir dir;
  const std::string ini = dir.Write("a.ini", "[s]\r\nk=old\r\n\r\n");
  fs::permissions(ini, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Renaming a temporary file over this one would need only write permission on the folder, so the
  // read-only mode has to be respected by an explicit refusal.
  EXPECT_THROW(TGlobalConfig::WriteIniString("s", ini, "k", "new"), EInOutError);
  EXPECT_EQ(TTestTempDir::Read(ini), "[s]\r\nk=old\r\n\r\n");
  EXPECT_EQ(Mode(ini), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

TEST(WriteFileAtomically, PermissionsOfTheFileAreKept) {
  TTestTempDir dir;
  const std::string ini = dir.Write("private.ini", "[s]\r\nk=old\r\n\r\n");
  // A file newly made in place of the old one would get default permissions, which could open a
  // private file to other users.
  fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write);
  TGlobalConfig::WriteIniString("s", ini, "k", "new");
  EXPECT_EQ(TGlobalConfig::ReadIniString("s", ini, "k", ""), "new");
  EXPECT_EQ(Mode(ini), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(WriteFileAtomically, LinkIsWrittenThroughToItsTarget) {
  TTestTempDir dir;
  const std::string target = dir.Write("dotfiles/DorviConverter.ini", "[s]\r\nk=old\r\n\r\n");
  fs::create_directories(dir.Path + "config");
  const std::string link = dir.Path + "config/DorviConverter.ini";
  // The target is relative to the folder of the link, not to the current directory. A rename onto
  // the link's own path would replace the link and leave the target old.
  fs::create_symlink("../dotfiles/DorviConverter.ini", link);
  TGlobalConfig::WriteIniString("s", link, "k", "new");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(TTestTempDir::Read(target), "[s]\r\nk=new\r\n\r\n");
  // No temporary file is left in either folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path + "dotfiles"), fs::directory_iterator()), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path + "config"), fs::directory_iterator()), 1);
}

// A folder that takes no new file: immutable where the system lets us (also as root),
// else without write permission (for a user who is not root).
bool LockFolder(const std::string& Folder, bool Lock) {
  const TProcessResult chattr = RunProcess({"chattr", Lock ? "+i" : "-i", Folder});
  if (chattr.Started && !chattr.Signaled && chattr.ExitCode == 0) return true;
  // Root is not held back by permission bits, so without the immutable flag there is no lock to be
  // had and the caller skips its test.
  if (::geteuid() == 0) return false;
  fs::permissions(Folder, Lock ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all);
  return true;
}

TEST(WriteFileAtomically, WritableFileInAFolderThatTakesNoNewFileIsWrittenInPlace) {
  TTestTempDir dir;
  const std::string ini = dir.Write("locked/a.ini", "[s]\r\nk=old\r\n\r\n");
  if (!LockFolder(dir.Path + "locked", true)) GTEST_SKIP() << "no way to lock a folder here";
  // The lock is on the folder only: no temporary file can be made beside a.ini, but a.ini itself
  // can still be opened for writing. The check goes on after a failure, so the unlocking below is
  // still reached.
  EXPECT_NO_THROW(TGlobalConfig::WriteIniString("s", ini, "k", "new"));
  LockFolder(dir.Path + "locked", false);
  EXPECT_EQ(TGlobalConfig::ReadIniString("s", ini, "k", ""), "new");
}

TEST(IniFile, FolderIsCreatedAlsoWhenNothingIsWritten) {
  TTestTempDir dir;
  TIniFile ini(dir.Path + "new/folder/a.ini");
  // Nothing was set, so there is nothing to write, yet the missing folders must exist afterwards
  // and the file must not.
  ini.UpdateFile();
  EXPECT_TRUE(fs::is_directory(dir.Path + "new/folder"));
  EXPECT_FALSE(fs::exists(dir.Path + "new/folder/a.ini"));
}

}  // namespace
