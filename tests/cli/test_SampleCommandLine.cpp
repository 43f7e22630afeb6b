// The command line of dorvi-sample: sizes it cannot honour and other usage errors are
// told in one line with the --help hint, --version has its usual meaning, and a
// non-empty OUTDIR is written into only with --force.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "uTestProgram.h"

namespace fs = std::filesystem;

namespace {

// Runs dorvi-sample as a separate program and judges it from outside: by its exit status, its two
// output streams and the files it leaves. The test framework builds a new fixture for each test,
// so a test starts with its own work folder and home, and runs within one test share both. Several
// tests rely on that, making a first run whose result the next run meets or is compared with. The
// last test also passes a generated dossier on to dorvi-convert.
class SampleCommandLine : public testing::Test {
protected:
  // Args is taken by value because the program's path is put in front of it; the caller's list,
  // such as a row of the case table, stays as it was.
  TRunResult Sample(std::vector<std::string> Args) {
    Args.insert(Args.begin(), ProgramPath("dorvi-sample"));
    return RunProgram(Args, Home);
  }
  TTempFolder Work;
  TTestHome Home;
};

TEST_F(SampleCommandLine, UsageErrorsInOneLine) {
  const std::string out = Work.Path() + "out";
  struct {
    std::vector<std::string> Args;
    std::string Error;
  } cases[] = {
      {{"--pages", "10", "--documents", "11", out}, "--documents 11 is more than the pages (10)"},
      {{"--pages", "3", "--volumes", "4", out}, "--volumes 4 is more than the pages (3)"},
      {{"--documents", "4", "--reports", "5", out}, "--reports 5 is more than the documents (4)"},
      {{"--attachments", "2", "--confidential", "3", out}, "--confidential 3 is more than the attachments (2)"},
      {{"--attachments", "2", "--renditions", "3", out}, "--renditions 3 is more than the attachments (2)"},
      {{"--documents", "5", "--duplicates", "3", out}, "--duplicates 3 is more than fits the documents (2)"},
      {{"--documents", "5", "--duplicates", "2", "--confidential-documents", "2", out},
       "--confidential-documents 2 is more than the documents that are not duplicates (1)"},
      {{"--volumes", "2", "--missing-volume", "3", out}, "--missing-volume 3 is not a volume (2 volumes)"},
      {{"--volumes", "2", "--moved-volume", "3", out}, "--moved-volume 3 is not a volume (2 volumes)"},
      {{"--volumes", "1", "--moved-volume", "2", out}, "--moved-volume 2 is not a volume (1 volume)"},
      {{"--pages", "0", out}, "invalid value \"0\" for --pages"},
      {{"--frobnicate", out}, "unknown option --frobnicate"},
      {{}, "OUTDIR missing"},
  };
  // The checks in the loop are EXPECT, so one failing case does not hide the rest, and the trace
  // names the case. All cases share one OUTDIR, which must still be absent after each.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Error);
    TRunResult r = Sample(c.Args);
    EXPECT_EQ(r.ExitStatus, 2);
    EXPECT_EQ(r.Err, "dorvi-sample: " + c.Error + "\nTry 'dorvi-sample --help'.\n");
    EXPECT_EQ(r.Out, "");
    EXPECT_FALSE(fs::exists(out));
  }
  // The limits themselves are honoured.
  TRunResult atLimit = Sample({"--pages", "10", "--documents", "10", "--volumes", "2", "--attachments", "2",
                               "--renditions", "2", "--confidential", "2", "--duplicates", "4", out});
  EXPECT_EQ(atLimit.ExitStatus, 0) << atLimit.Err;
}

TEST_F(SampleCommandLine, VersionAndDossierVersion) {
  TRunResult version = Sample({"--version"});
  EXPECT_EQ(version.ExitStatus, 0);
  // Searching backwards from position 0 can match only at the very start, so the result is 0 or
  // npos.
  EXPECT_EQ(version.Out.rfind("dorvi-sample ", 0), 0u) << version.Out;
  EXPECT_EQ(std::count(version.Out.begin(), version.Out.end(), '\n'), 1);

  TRunResult second = Sample({"--pages", "5", "--dossier-version", "2", Work.Path() + "v2"});
  ASSERT_EQ(second.ExitStatus, 0) << second.Err;
  // The line break in front ties the 2 to the start of a line; a line beginning "12,Sample
  // dossier" would not match.
  EXPECT_NE(ReadFile(Work.Path() + "v2/DS000001_001/LABEL.TXT").find("\r\n2,Sample dossier"), std::string::npos);
}

// An option's value after "=" is the same as the value in the next argument, as
// dorvi-convert takes it; an option without a value refuses one.
TEST_F(SampleCommandLine, ValuesAfterAnEqualsSignAsInTheNextArgument) {
  TRunResult joined = Sample({"--pages=5", "--seed=3", "--omit=dc_lnk", "--tiny-pages", Work.Path() + "joined"});
  ASSERT_EQ(joined.ExitStatus, 0) << joined.Err;
  TRunResult apart = Sample({"--pages", "5", "--seed", "3", "--omit", "dc_lnk", "--tiny-pages", Work.Path() + "apart"});
  ASSERT_EQ(apart.ExitStatus, 0) << apart.Err;
  // Only the first line is compared, since the last one holds a path below OUTDIR, which differs
  // between the two runs.
  EXPECT_EQ(joined.Out.substr(0, joined.Out.find('\n')), apart.Out.substr(0, apart.Out.find('\n')));
  EXPECT_EQ(ReadFile(Work.Path() + "joined/DS000003_001/LABEL.TXT"), ReadFile(Work.Path() + "apart/DS000003_001/LABEL.TXT"));
  // Two empty strings would be equal too, so the comparison above counts only if the label has
  // content.
  EXPECT_FALSE(ReadFile(Work.Path() + "joined/DS000003_001/LABEL.TXT").empty());

  TRunResult refused = Sample({"--force=yes", Work.Path() + "refused"});
  EXPECT_EQ(refused.ExitStatus, 2);
  EXPECT_EQ(refused.Err, "dorvi-sample: option --force takes no value\nTry 'dorvi-sample --help'.\n");
}

TEST_F(SampleCommandLine, NonEmptyOutdirOnlyWithForce) {
  const std::string out = Work.Path() + "out";
  fs::create_directories(out);
  ASSERT_EQ(Sample({"--pages", "5", out}).ExitStatus, 0);  // an empty folder is fine
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // next run starts.
  std::ofstream(out + "/mine.txt") << "kept";

  TRunResult refused = Sample({"--pages", "5", "--seed", "2", out});
  EXPECT_EQ(refused.ExitStatus, 2);
  EXPECT_EQ(refused.Err, "dorvi-sample: OUTDIR '" + out + "' is not empty (--force writes into it)\n"
                         "Try 'dorvi-sample --help'.\n");
  // Seed 2 gives a folder name that the first run, without that seed, did not create, so its
  // absence shows that the refused run wrote no dossier.
  EXPECT_FALSE(fs::exists(out + "/DS000002_001"));

  TRunResult forced = Sample({"--pages", "5", "--seed", "2", "--force", out});
  EXPECT_EQ(forced.ExitStatus, 0) << forced.Err;
  EXPECT_TRUE(fs::is_directory(out + "/DS000002_001"));
  EXPECT_EQ(ReadFile(out + "/mine.txt"), "kept");
}

// --tiny-pages changes the page images only: they are small, differ from page to page and
// still convert; every other file is the same as without the option.
TEST_F(SampleCommandLine, TinyPagesChangeOnlyThePageImages) {
  const std::string normal = Work.Path() + "normal/", tiny = Work.Path() + "tiny/";
  ASSERT_EQ(Sample({"--pages", "24", "--documents", "4", "--attachments", "2", normal}).ExitStatus, 0);
  TRunResult made = Sample({"--pages", "24", "--documents", "4", "--attachments", "2", "--tiny-pages", tiny});
  ASSERT_EQ(made.ExitStatus, 0) << made.Err;

  std::set<std::string> pages;
  size_t files = 0;
  // The walk covers the normal tree only and finds files missing from the tiny one; the count at
  // the end finds extra ones.
  for (const auto& entry : fs::recursive_directory_iterator(normal)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const std::string relative = fs::relative(entry.path(), normal).string();
    const std::string other = tiny + relative;
    ASSERT_TRUE(fs::is_regular_file(other)) << relative;
    if (relative.find("/PAGES/") == std::string::npos) {
      EXPECT_EQ(ReadFile(other), ReadFile(entry.path().string())) << relative;
      continue;
    }
    const std::string page = ReadFile(other);
    EXPECT_LT(page.size(), 600u) << relative;
    EXPECT_GT(entry.file_size(), 4 * page.size()) << relative;
    // The lengths are given because both TIFF signatures, little-endian and big-endian, contain a
    // zero byte, at which a plain literal would end.
    EXPECT_TRUE(page.rfind(std::string("II*\0", 4), 0) == 0 || page.rfind(std::string("MM\0*", 4), 0) == 0) << relative;
    EXPECT_TRUE(pages.insert(page).second) << relative << " repeats another page";
  }
  EXPECT_EQ(pages.size(), 24u);
  size_t tinyFiles = 0;
  for (const auto& entry : fs::recursive_directory_iterator(tiny)) tinyFiles += entry.is_regular_file();
  EXPECT_EQ(tinyFiles, files);

  // Takes the last line of the output. The search starts at size - 2 to pass over the final line
  // break: in "a\nbc\n", of size 5, it starts at 3, finds the break at 1 and leaves "bc\n". The
  // call below drops the remaining break.
  const std::string indexVolume = made.Out.substr(made.Out.rfind('\n', made.Out.size() - 2) + 1);
  const TRunResult run = RunProgram({ProgramPath("dorvi-convert"), "--assume-yes", "-q",
                                     indexVolume.substr(0, indexVolume.size() - 1), Work.Path() + "out/"},
                                    Home);
  EXPECT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
}

}  // namespace
