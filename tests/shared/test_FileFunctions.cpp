#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "uGlobalConfig.h"
#include "uTestTempDir.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// The search appends to the list, gives a folder's own files before those of its subfolders, and
// matches the pattern without regard to letter case. Hidden files are listed, but hidden folders
// are not entered, so .hidden.pdf appears while .git/h.pdf and sub2/.x/q.pdf do not.
TEST(FindFiles, OwnFilesFirstThenSubfoldersSkippingHidden) {
  TTestTempDir dir;
  for (const char* f : {"b.pdf", "A.PDF", ".hidden.pdf", "c.txt", "sub2/x.pdf", "Sub1/y.pdf",
                        "Sub1/deep/z.pdf", ".git/h.pdf", "sub2/.x/q.pdf", "noext"})
    dir.Write(f, "x");
  fs::create_directories(dir.Path + "folder.pdf");  // a directory is never listed
  // The link leads back to the root. A search that followed it would list b.pdf again as
  // sub2/loop/b.pdf and keep descending, so the exact list below also proves that linked folders
  // are not entered.
  fs::create_directory_symlink(dir.Path, dir.Path + "sub2/loop");

  // The first search gets the folder without its slash and the later ones with it. The results
  // must have exactly one separator either way.
  std::string root = dir.Path.substr(0, dir.Path.size() - 1);  // without the trailing "/"
  // The entry placed here beforehand must survive, which shows that callers can collect several
  // searches in one list and must clear it themselves.
  Lines list{"kept"};
  FindFiles(list, root, "*.pdf", true);
  EXPECT_EQ(list, (Lines{"kept", dir.Path + ".hidden.pdf", dir.Path + "A.PDF", dir.Path + "b.pdf",
                         dir.Path + "Sub1/y.pdf", dir.Path + "Sub1/deep/z.pdf", dir.Path + "sub2/x.pdf"}));
  list.clear();
  FindFiles(list, dir.Path, "*.pdf", false);
  EXPECT_EQ(list, (Lines{dir.Path + ".hidden.pdf", dir.Path + "A.PDF", dir.Path + "b.pdf"}));
  list.clear();
  FindFiles(list, dir.Path, "*.*", false);
  EXPECT_EQ(list.size(), 5u);  // "*.*" also matches "noext"
  list.clear();
  // A missing folder gives no entries and no exception, also when subfolders are asked for.
  FindFiles(list, dir.Path + "missing", "*.*", true);
  EXPECT_TRUE(list.empty());
}

TEST(CopyFileTo, CopiesKeepingTimeAndIntoDirectories) {
  TTestTempDir dir;
  // The content is 3 * 1048576 + 3 = 3145731 bytes, so a copy made in blocks of a power of two
  // ends with a short block, and losing that tail would show.
  std::string src = dir.Write("src/doc.pdf", std::string(3 << 20, 'p') + "end");
  // The source is dated two days back because a copy that merely got the current time could
  // otherwise pass the time comparison.
  fs::last_write_time(src, fs::file_time_type::clock::now() - std::chrono::hours(48));

  // A destination is either the full name of the copy, whose missing folders are created, or an
  // existing directory, which receives the copy under the source's own name. The third entry
  // writes its old file while the array is being initialised.
  struct Case { std::string destination, expected; } cases[] = {
      {dir.Path + "new/folders/copy.pdf", dir.Path + "new/folders/copy.pdf"},
      {dir.Path + "existing", dir.Path + "existing/doc.pdf"},
      {dir.Write("over.pdf", "longer old content that must go entirely"), dir.Path + "over.pdf"},
  };
  // This must come before the loop: without the directory, "existing" would be taken as the name
  // of the new file, and existing/doc.pdf would not be there.
  fs::create_directories(dir.Path + "existing");
  for (const auto& c : cases) {
    EXPECT_TRUE(CopyFileTo(src, c.destination)) << c.destination;
    EXPECT_EQ(TTestTempDir::Read(c.expected), TTestTempDir::Read(src)) << c.expected;
    EXPECT_EQ(fs::last_write_time(c.expected), fs::last_write_time(src)) << c.expected;
  }
}

TEST(CopyFileTo, FailuresGiveFalse) {
  TTestTempDir dir;
  std::string src = dir.Write("a.txt", "new");
  std::string readOnly = dir.Write("ro.txt", "old");
  chmod(readOnly.c_str(), 0444);
  EXPECT_FALSE(CopyFileTo(src, readOnly));
  EXPECT_EQ(TTestTempDir::Read(readOnly), "old");
  EXPECT_FALSE(CopyFileTo(dir.Path + "missing", dir.Path + "b.txt"));
  EXPECT_FALSE(CopyFileTo(src, src));  // onto itself: the source stays whole
  EXPECT_EQ(TTestTempDir::Read(src), "new");
  EXPECT_FALSE(CopyFileTo(src, dir.Path + "a.txt/below"));
  // A folder that cannot be made is the reason told, not the missing folder after it.
  std::string Problem;
  EXPECT_FALSE(CopyFileTo(src, dir.Path + "a.txt/sub/copy.txt", &Problem));
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_EQ(Problem, "Cannot create the folder \"" + dir.Path + "a.txt/sub\": Not a directory");
}

TEST(FileContainsText, FindsAcrossBlockEdges) {
  TTestTempDir dir;
  const std::string needle = "/JavaScript";
  // The needle has 11 bytes. At 16381 it covers 16381 to 16391 and so lies in two blocks of 16384.
  // At 32752 it ends at 32762, before the plain second edge, but if the second read starts 10
  // bytes early it covers 16374 to 32757, and the needle crosses that end.
  struct Case { size_t at; size_t size; bool found; } cases[] = {
      {16384 - 3, 40000, true},             // straddles the first block edge
      {16384 - needle.size(), 40000, true},  // ends exactly at the edge
      {16384, 40000, true},                  // starts the second block
      {2 * 16384 - 11 - 5, 40000, true},     // crosses the second edge after the step back
      {40000 - needle.size(), 40000, true},  // at the very end
      {0, 0, false},                         // not there at all
  };
  for (const auto& c : cases) {
    std::string bytes(c.size, 'x');
    if (c.found) bytes.replace(c.at, needle.size(), needle);
    std::string file = dir.Write("f.pdf", bytes);
    EXPECT_EQ(FileContainsText(needle, file), c.found) << c.at;
  }
  std::string file = dir.Write("g", "abc/javascript");
  EXPECT_FALSE(FileContainsText(needle, file));  // letter case counts
  // An empty text counts as not found, unlike in std::string::find, which reports it at position
  // 0.
  EXPECT_FALSE(FileContainsText("", file));
  // A text longer than a block is still found and the search ends.
  std::string longText(20000, 'q');
  // The distinct first letter leaves a single place where the text can match: offset 30000 in the
  // first file. The second file is q throughout, so it comes close everywhere but must give false,
  // and the search must end although the text is longer than a block.
  longText[0] = 'S';
  EXPECT_TRUE(FileContainsText(longText, dir.Write("long", std::string(30000, 'q') + longText + "z")));
  EXPECT_FALSE(FileContainsText(longText, dir.Write("long", std::string(70000, 'q'))));
  // A file that cannot be opened throws, so false means that the file was read and the text is
  // absent.
  EXPECT_THROW(FileContainsText(needle, dir.Path + "missing"), EFOpenError);
}

TEST(CreatePlaceholderFile, OneBlankReplacingAnyContent) {
  TTestTempDir dir;
  // Neither a nor a/b exists yet, so the call has to create the folders as well.
  std::string file = dir.Path + "a/b/key.ini";
  CreatePlaceholderFile(file);
  EXPECT_EQ(TTestTempDir::Read(file), " ");
  dir.Write("a/b/key.ini", "longer content");
  CreatePlaceholderFile(file);
  EXPECT_EQ(TTestTempDir::Read(file), " ");
  EXPECT_THROW(CreatePlaceholderFile(file + "/below"), EFCreateError);
}

}  // namespace

namespace {

// A file passes when its fully resolved path lies inside the volume and names a regular file. The
// tree holds links that stay inside, leave through a file, leave through a folder and lead
// nowhere.
TEST(DossierFileProblem, OnlyRegularFilesInsideTheVolumePass) {
  TTestTempDir dir;
  const std::string volume = dir.Path + "vol/";
  dir.Write("vol/PAGES/p1.tif", "page");
  // Comparing with "vol" without the closing slash would accept vol2 as part of the volume.
  dir.Write("vol2/secret.txt", "secret");  // a sibling whose name starts like the volume
  fs::create_symlink("PAGES/p1.tif", volume + "inside-link");
  fs::create_directories(volume + "FILES");
  // The target is relative to the folder of the link: from vol/FILES, two steps up lead to the
  // temporary directory and then into vol2.
  fs::create_symlink("../../vol2/secret.txt", volume + "FILES/out-link");
  fs::create_symlink(dir.Path + "vol2", volume + "FOLDER-LINK");
  fs::create_symlink("missing", volume + "dangling");
  // Opening a pipe for reading normally blocks until a writer comes, so the check has to learn the
  // kind of file without waiting on it.
  ASSERT_EQ(::mkfifo((volume + "pipe").c_str(), 0600), 0);
  // The last two entries differ only in the volume prefix. With it the path names a missing file
  // inside the volume; without it the path is the real device, which is reported as outside, not
  // as irregular, so the location is judged before the kind.
  struct {
    std::string File;
    std::string Problem;  // the start of the reason; empty: may be read
  } cases[] = {
      {volume + "PAGES/p1.tif", ""},
      {volume + "inside-link", ""},
      {volume + "FILES/out-link", "The file is a link to \"" + dir.Path + "vol2/secret.txt\" outside its volume"},
      {volume + "FOLDER-LINK/secret.txt", "The file is a link to \"" + dir.Path + "vol2/secret.txt\" outside"},
      {volume + "dangling", "The file cannot be read"},
      {volume + "pipe", "The file is not a regular file"},
      {volume + "PAGES", "The file is not a regular file"},
      {volume + "/dev/null", "The file cannot be read"},
      {"/dev/null", "The file is a link to \"/dev/null\" outside"},
  };
  // The checker that keeps resolved folders answers as the function does, also from
  // what it kept (second round) and after a folder became a link to outside (third).
  TDossierFileChecker checker;
  for (int round = 0; round < 3; ++round) {
    // PAGES moves out and a link takes its place, so the same names now resolve to vol2. The kept
    // folders are dropped first, because an answer from the earlier rounds would still describe
    // the old place.
    if (round == 2) {
      checker.Clear();
      fs::rename(volume + "PAGES", dir.Path + "vol2/PAGES");
      fs::create_symlink(dir.Path + "vol2/PAGES", volume + "PAGES");
      cases[0].Problem = "The file is a link to \"" + dir.Path + "vol2/PAGES/p1.tif\" outside";
      cases[1].Problem = cases[0].Problem;
      // Entry 6 was refused as not a regular file in the first rounds. Now its location is wrong
      // too, and that reason wins.
      cases[6].Problem = "The file is a link to \"" + dir.Path + "vol2/PAGES\" outside";
    }
    for (const auto& c : cases) {
      std::string real, checkedReal;
      const std::string problem = DossierFileProblem(c.File, volume, &real);
      const std::string checked = checker.Problem(c.File, volume, &checkedReal);
      // An empty expectation needs an exact comparison, since every string starts with an empty
      // one and a real problem would slip through.
      if (c.Problem.empty()) EXPECT_EQ(problem, "") << c.File;
      else EXPECT_TRUE(problem.starts_with(c.Problem)) << c.File << ": " << problem;
      EXPECT_EQ(checked, problem) << round << " " << c.File;
      // The resolved paths have to agree as well, also for files that are refused.
      EXPECT_EQ(checkedReal, real) << round << " " << c.File;
    }
  }
}

TEST(CopyFileTo, RefusesPipesAndDevicesWithoutBlocking) {
  TTestTempDir dir;
  ASSERT_EQ(::mkfifo((dir.Path + "pipe").c_str(), 0600), 0);
  // errno is cleared so that the EINVAL checked below can only come from this copy.
  errno = 0;
  EXPECT_FALSE(CopyFileTo(dir.Path + "pipe", dir.Path + "copy1"));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_FALSE(CopyFileTo("/dev/null", dir.Path + "copy2"));
  // A refused source must not leave an empty destination behind.
  EXPECT_FALSE(fs::exists(dir.Path + "copy1") || fs::exists(dir.Path + "copy2"));
}

}  // namespace

namespace {

// A process id that is surely gone: a child that has ended and been reaped; 0 when none
// could be made.
pid_t GoneProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  return child > 0 && ::waitpid(child, nullptr, 0) == child ? child : 0;
}

TEST(RemoveStaleWorkEntries, OnlyWhatAGoneProcessLeftWithThePrefix) {
  TTestTempDir dir;
  const pid_t child = GoneProcess();
  ASSERT_GT(child, 0);
  const std::string gone = std::to_string(child), alive = std::to_string(::getpid());
  for (const std::string& name : {"dorvi-pages-" + gone + "-a1", "dorvi-pages-" + alive + "-b2",
                                  "dorvi-pages-x" + gone + "-c3", "other-" + gone + "-d4", std::string("dorvi-pages--e5")})
    dir.Write(name + "/page.tif", "x");
  dir.Write("a.ini.tmp" + gone + "-0", "half written");
  dir.Write("a.ini.tmp" + alive + "-0", "being written");

  RemoveStaleWorkEntries(dir.Path, "dorvi-pages-");
  RemoveStaleWorkEntries(dir.Path, "a.ini.tmp");
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.Path)) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"dorvi-pages-" + alive + "-b2", "dorvi-pages-x" + gone + "-c3",
                                         "other-" + gone + "-d4", "dorvi-pages--e5", "a.ini.tmp" + alive + "-0"}));
}

// A file written whole removes what a killed writer of that same file left beside it,
// and nothing of other files or of writers that still run; the folder is listed at the
// first write into it, so later files of the folder find theirs all the same.
TEST(WriteFileAtomically, RemovesOnlyItsOwnTemporariesOfGoneWriters) {
  TTestTempDir dir;
  const pid_t child = GoneProcess();
  ASSERT_GT(child, 0);
  const std::string gone = std::to_string(child), alive = std::to_string(::getpid());
  for (const std::string& name : {"a.ini.tmp" + gone + "-0", "a.ini.tmp" + alive + "-1", "b.ini.tmp" + gone + "-2",
                                  "c.ini.tmp" + gone + "-3", "xa.ini.tmp" + gone + "-4"})
    dir.Write("f/" + name, "half written");
  WriteFileAtomically(dir.Path + "f/a.ini", "a");
  WriteFileAtomically(dir.Path + "f/b.ini", "b");
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.Path + "f")) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"a.ini", "b.ini", "a.ini.tmp" + alive + "-1", "c.ini.tmp" + gone + "-3",
                                         "xa.ini.tmp" + gone + "-4"}));
}

}  // namespace
