// dorvi-convert on dossiers from someone else, each a generated sample with one hostile
// change: links that lead out of a volume, pipes and devices, characters that XML does
// not allow. Nothing from outside the volumes may reach the submission, and the run
// must end with a clear message in the error list rather than hang or succeed.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "uTestProgram.h"

namespace fs = std::filesystem;

namespace {

// This text is put only into files outside the dossier, so finding it in the output proves that a
// link was followed out of the volume.
const std::string Secret = "OUTSIDE-THE-DOSSIER-4711";

// Every regular file below Folder whose bytes hold Text.
std::vector<std::string> FilesHolding(const std::string& Folder, const std::string& Text) {
  std::vector<std::string> found;
  std::error_code ec;
  // A run that fails early may leave no output folder; that counts as nothing found, so the check
  // for Secret works for failed and finished runs alike.
  if (!fs::exists(Folder, ec)) return found;
  for (const auto& entry : fs::recursive_directory_iterator(Folder, ec)) {
    // is_regular_file looks at the target of a link, so a file link copied into the output as a
    // link is read through as well and cannot hide the text.
    if (entry.is_regular_file() && ReadFile(entry.path().string()).find(Text) != std::string::npos)
      found.push_back(entry.path().string());
  }
  return found;
}

// The first file below Folder whose name ends with Ending (letter case ignored).
std::string FirstFile(const std::string& Folder, const std::string& Ending) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(Folder)) {
    std::string name = entry.path().string();
    std::string lower = name;
    // The cast is needed because std::tolower is undefined for negative values, which a plain char
    // above 127 can have.
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    // Only the path is lowered, so Ending must be given in lower case: "dc_toc" finds
    // INDEX/DC_TOC, while "DC_TOC" would find nothing.
    if (entry.is_regular_file() && lower.ends_with(Ending)) names.push_back(name);
  }
  // Directory iteration has no fixed order; sorting makes each run of a test change the same file.
  std::sort(names.begin(), names.end());
  return names.empty() ? std::string() : names.front();
}

void ReplaceByLink(const std::string& Path, const std::string& Target) {
  // A link cannot be created over an existing name, so the old entry goes first. remove_all takes
  // a file as well as a filled folder, which the FILES and CCF cases need, and it removes a link
  // itself rather than its target.
  fs::remove_all(Path);
  fs::create_symlink(Target, Path);
}

// One row of a test table: the change to a fresh sample, then the exit status and a part of
// standard error to expect. An empty Message is found in any text, so such a row checks the status
// but not the messages.
struct THostileCase {
  const char* Name;
  // Changes the dossier; gets the index volume (ending in "/") and a folder outside.
  std::function<void(const std::string& Index, const std::string& Outside)> Change;
  int Status;
  std::string Message;  // expected on standard error
};

class HostileDossiers : public testing::Test {
protected:
  // Generates a one-volume dossier and returns the last line of the generator's output as the
  // index volume, with a closing "/". It checks with EXPECT because the ASSERT macros cannot be
  // used in a function that returns a value.
  std::string Sample() {
    TRunResult r = RunProgram({ProgramPath("dorvi-sample"), "--pages", "40", "--volumes", "1",
                               "--attachments", "3", "--renditions", "0", Work.Path() + "sample"},
                              Home);
    EXPECT_EQ(r.ExitStatus, 0) << r.Err;
    // The search starts before the final line break: for "a\nbc\n" (size 5) it starts at 3, finds
    // the break at 1 and takes "bc\n", from which pop_back drops the break. With a single line
    // rfind gives npos, and npos + 1 is 0, the whole text.
    std::string last = r.Out.substr(r.Out.rfind('\n', r.Out.size() - 2) + 1);
    last.pop_back();
    if (last.back() != '/') last += '/';
    return last;
  }
  TTempFolder Work;
  TTestHome Home;
};

TEST_F(HostileDossiers, NothingFromOutsideTheVolumeReachesTheSubmission) {
  const THostileCase cases[] = {
      {"a file below FILES links outside",
       [](const std::string& Index, const std::string& Outside) {
         ReplaceByLink(Index + "FILES/README.TXT", Outside + "secret.txt");
       },
       1, "Could not copy additional file "},
      {"FILES itself links outside",
       [](const std::string& Index, const std::string& Outside) { ReplaceByLink(Index + "FILES", Outside); },
       1, "Could not copy additional file "},
      {"a file below FILES links to a device (a bounded one, so that a regression cannot fill the disk)",
       [](const std::string& Index, const std::string&) { fs::create_symlink("/dev/null", Index + "FILES/DEVICE.BIN"); },
       1, "DEVICE.BIN"},
      {"a pipe below FILES",
       [](const std::string& Index, const std::string&) {
         // Opening a pipe for reading blocks until a writer comes, and none ever does here, so a
         // converter that simply opened it would hang.
         ASSERT_EQ(::mkfifo((Index + "FILES/PIPE").c_str(), 0600), 0);
       },
       1, "Could not copy additional file " },
      {"a page image links outside",
       [](const std::string& Index, const std::string& Outside) {
         ReplaceByLink(FirstFile(Index + "PAGES", ".tif"), Outside + "secret.txt");
       },
       1, "outside its volume"},
      {"an attachment links outside",
       [](const std::string& Index, const std::string& Outside) {
         ReplaceByLink(FirstFile(Index + "CCF", ".ccf"), Outside + "secret.txt");
       },
       1, "outside its volume:"},
      {"the attachment folder links outside",
       [](const std::string& Index, const std::string& Outside) {
         const std::string ccf = Index + "CCF";
         // The copy must be made before the link replaces the folder. It keeps the file names, so
         // each attachment would still be found through the link, now with Secret at its end.
         fs::copy(ccf, Outside + "CCF", fs::copy_options::recursive);
         for (const auto& entry : fs::recursive_directory_iterator(Outside + "CCF"))
           if (entry.is_regular_file()) std::ofstream(entry.path(), std::ios::app) << Secret;
         ReplaceByLink(ccf, Outside + "CCF");
       },
       1, "outside its volume:"},
      {"a link that stays inside the volume is followed",
       [](const std::string& Index, const std::string&) {
         // A relative target counts from the link's own folder, so this leads to LABEL.TXT in the
         // index volume. The case shows that links are not refused as such.
         fs::create_symlink("../LABEL.TXT", Index + "FILES/LABEL-COPY.TXT");
       },
       0, ""},
  };
  for (const THostileCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempFolder work;
    const std::string outside = work.Path() + "outside/";
    fs::create_directories(outside);
    std::ofstream(outside + "secret.txt") << Secret << "\n";
    // The last case changed the sample, so each case starts from a new one.
    fs::remove_all(Work.Path() + "sample");
    const std::string index = Sample();
    c.Change(index, outside);

    const std::string out = work.Path() + "out/";
    TRunResult r = RunProgram({ProgramPath("dorvi-convert"), index, out}, Home);
    EXPECT_EQ(r.ExitStatus, c.Status) << r.Err;
    EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
    // Checked whatever the exit status, since a run that reports the error could still have copied
    // the text before.
    EXPECT_EQ(FilesHolding(out, Secret), std::vector<std::string>{});
  }
}

TEST_F(HostileDossiers, ControlCharactersInTablesGiveWellFormedXml) {
  const std::string index = Sample();
  // The title of the second entry, a heading (the last field of its row), with a bell,
  // an escape and a form feed.
  const std::string table = FirstFile(index + "INDEX", "dc_toc");
  std::string text = ReadFile(table);
  // The search begins after the first line break, at the second row, and stops at that row's end.
  // In "1|A\r\n2|B\r\n" it starts at 5 and gives 8, just behind the title B.
  const size_t lineEnd = text.find_first_of("\r\n", text.find('\n') + 1);
  ASSERT_NE(lineEnd, std::string::npos);
  text.insert(lineEnd, "\x07\x1B\x0C");
  std::ofstream(table, std::ios::binary | std::ios::trunc) << text;

  const std::string out = Work.Path() + "out/";
  TRunResult r = RunProgram({ProgramPath("dorvi-convert"), index, out}, Home);
  ASSERT_EQ(r.ExitStatus, 0) << r.Err;
  const std::string xml = FirstFile(out, "dorvi.xml");
  // These bytes are U+FFFD three times in UTF-8: one replacement character for each control
  // character, with none dropped.
  EXPECT_NE(ReadFile(xml).find("\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"), std::string::npos);
  TRunResult check = RunProgram({"/usr/bin/xmllint", "--noout", xml}, Home);
  EXPECT_EQ(check.ExitStatus, 0) << check.Err;
}

}  // namespace

namespace {

// Writes a file at the end of a chain of folders whose path is longer than the system
// allows (PATH_MAX), made step by step from each folder so that no call sees the whole path.
void WriteBelowLongPath(const std::string& Folder) {
  int fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  // 24 levels of 200 characters and a slash make 4824 bytes, above the 4096 of PATH_MAX on Linux,
  // while each name stays below the limit of 255 for one name.
  const std::string name(200, 'd');
  for (int level = 0; level < 24; ++level) {
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0700), 0);
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(fd = next, 0);
  }
  const int file = ::openat(fd, "deep.txt", O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(file, 0);
  ::close(file);
  ::close(fd);
}

// Replaces the file's bytes.
void WriteBytes(const std::string& Path, const std::string& Bytes) {
  std::ofstream(Path, std::ios::binary | std::ios::trunc) << Bytes;
}

TEST_F(HostileDossiers, BrokenOrHugeLabelsAndTables) {
  const THostileCase cases[] = {
      {"an empty label file",
       [](const std::string& Index, const std::string&) { WriteBytes(FirstFile(Index, "label.txt"), ""); },
       1, "The label file of \""},
      {"a binary label file",
       [](const std::string& Index, const std::string&) {
         WriteBytes(FirstFile(Index, "label.txt"), std::string("\x01\x02\0\xff\xfe", 5));
       },
       1, "cannot be read: Field 1 is out of range"},
      {"a label file with a line of 60 MB",
       [](const std::string& Index, const std::string&) {
         WriteBytes(FirstFile(Index, "label.txt"), std::string(60 << 20, 'V') + "_001\r\nDORVI 2.0\r\n");
       },
       1, "The label file of \""},
      {"a volume name longer than a folder name may be",
       [](const std::string& Index, const std::string&) {
         WriteBytes(FirstFile(Index, "label.txt"), std::string(300, 'V') + "_001\r\nDORVI 2.0\r\nVolume 1 of 1\r\n1,x\r\n");
       },
       1, "gives no valid destination folder."},
      {"a line of two million bars",
       [](const std::string& Index, const std::string&) {
         std::ofstream(FirstFile(Index + "INDEX", "dc_lnk"), std::ios::binary | std::ios::app) << std::string(2 << 20, '|');
       },
       4, "DC_LNK\" is longer than 1024 KiB."},  // a table that cannot be read ends the run
      {"a page number near 2^31 costs no more than any other",
       [](const std::string& Index, const std::string&) {
         std::ofstream(FirstFile(Index + "INDEX", "dc_pag"), std::ios::binary | std::ios::app) << "2147483000|1|1|0||1\r\n";
       },
       0, ""},
      {"a table of contents nested 300 levels deep",
       [](const std::string& Index, const std::string&) {
         // Each entry the parent of the next, below the dossier's own first row.
         std::string rows = "1|0|0|0|0||Dossier\r\n";
         for (int n = 2; n <= 301; ++n)
           rows += std::to_string(n) + "|0|" + std::to_string(n - 1) + "|" + std::to_string(n - 1) + "|0|" +
                   std::to_string(n) + "|Level " + std::to_string(n) + "\r\n";
         WriteBytes(FirstFile(Index + "INDEX", "dc_toc"), rows);
       },
       1, "The table of contents nests entry 202 deeper than 200 levels."},
      {"a name with a line break below FILES",
       [](const std::string& Index, const std::string&) { WriteBytes(Index + "FILES/two\nlines.txt", "x"); },
       0, "Warning: The additional file \"FILES/two\\nlines.txt\" was copied as \"additional-files/two_lines.txt\""},
      {"a name that is not UTF-8 below FILES",
       [](const std::string& Index, const std::string&) { WriteBytes(Index + "FILES/caf\xE9.txt", "x"); },
       0, "Warning: The additional file \"FILES/caf\\xE9.txt\" was copied as \"additional-files/caf\xC3\xA9.txt\""},
      {"a folder below FILES deeper than a path may be long",
       [](const std::string& Index, const std::string&) { WriteBelowLongPath(Index + "FILES"); },
       1, "of the additional files."},
      {"PAGES that leads to itself",
       [](const std::string& Index, const std::string&) {
         const std::string Pages = Index + "PAGES";
         fs::remove_all(Pages);
         fs::create_directory_symlink("PAGES", Pages);
       },
       1, "PAGES/00/00/00/00000001.TIF\": The file cannot be read: Too many levels of symbolic links"},
      {"a mandatory table that is a folder",
       [](const std::string& Index, const std::string&) {
         const std::string table = FirstFile(Index + "INDEX", "dc_toc");
         fs::remove(table);
         fs::create_directory(table);
       },
       1, "Mandatory index file \"dc_toc\" not found!"},
  };
  for (const THostileCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempFolder work;
    fs::remove_all(Work.Path() + "sample");
    const std::string index = Sample();
    c.Change(index, work.Path());
    TRunResult r = RunProgram({ProgramPath("dorvi-convert"), index, work.Path() + "out/"}, Home);
    EXPECT_EQ(r.ExitStatus, c.Status) << r.Err;
    EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
    // A label that cannot be read is its own error, not a version missing from DH_VER.
    EXPECT_EQ(r.Err.find("Couldn't find version"), std::string::npos) << r.Err;
  }
}

}  // namespace

namespace {

// One odd file name does not cost the conversion: the file is copied under the name that
// dorvi.xml shows, the reference and the file agree, and the links are registered.
TEST_F(HostileDossiers, AFileNameInACodePageIsCopiedUnderItsUtf8Name) {
  const std::string index = Sample();
  WriteBytes(index + "FILES/caf\xE9.txt", "latin");
  const std::string out = Work.Path() + "out/";
  TRunResult r = RunProgram({ProgramPath("dorvi-convert"), index, out}, Home);
  ASSERT_EQ(r.ExitStatus, 0) << r.Err;
  EXPECT_NE(r.Err.find("Warning: The additional file \"FILES/caf\\xE9.txt\" was copied as "
                       "\"additional-files/caf\xC3\xA9.txt\": its name is not UTF-8 text without control "
                       "characters.\n"),
            std::string::npos)
      << r.Err;
  EXPECT_NE(r.Out.find(", 1 warning, "), std::string::npos) << r.Out;

  const std::string xml = FirstFile(out, "dorvi.xml");
  const std::string version = fs::path(xml).parent_path().string() + "/";
  EXPECT_EQ(ReadFile(version + "additional-files/caf\xC3\xA9.txt"), "latin");
  const std::string text = ReadFile(xml);
  const std::string href = "xlink:href=\"../" + fs::path(xml).parent_path().filename().string() +
                           "/additional-files/caf\xC3\xA9.txt\"";
  EXPECT_NE(text.find(href), std::string::npos) << text;
  EXPECT_NE(text.find(": caf\xC3\xA9.txt\" " + href), std::string::npos) << text;
  TRunResult check = RunProgram({"/usr/bin/xmllint", "--noout", xml}, Home);
  EXPECT_EQ(check.ExitStatus, 0) << check.Err;
  // A warning is no error: the link registration is written.
  EXPECT_NE(FirstFile(Home.GlobalOptionPath(), ".ini"), "");
}

}  // namespace
