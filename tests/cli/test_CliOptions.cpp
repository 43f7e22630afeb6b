/*
 * Feeds argument lists straight to ParseCliOptions and checks the result it returns, without
 * starting a program. An empty Error means the command line was accepted, and only then do the
 * tests compare the parsed values in detail. Accepted forms, help and version, and refused lines
 * each have a test, and a last one searches the help text.
 */
#include <gtest/gtest.h>

#include "uCliOptions.h"

namespace {

TEST(CliOptions, AcceptsEveryOptionInBothForms) {
  // Options stand before, between and after the two paths, so their position must not matter.
  TCliParseResult r = ParseCliOptions({"--files-in-folder", "20", "--volume", "VOL_002=/mnt/b",
                                       "src", "--volume=VOL_003=x=y", "--placeholder-pdf",
                                       "--assume-yes", "dst"});
  ASSERT_EQ(r.Error, "");
  EXPECT_EQ(r.Options.Source, "src");
  EXPECT_EQ(r.Options.Destination, "dst");
  EXPECT_EQ(r.Options.FilesInFolder, 20);
  EXPECT_TRUE(r.Options.PlaceholderPdf);
  EXPECT_EQ(r.Options.Answers, TAnswerMode::AssumeYes);
  using V = std::pair<std::string, std::string>;
  // The split is at the first equals sign, so VOL_003=x=y gives the folder "x=y", and the volumes
  // keep their order on the command line.
  EXPECT_EQ(r.Options.Volumes, (std::vector<V>{{"VOL_002", "/mnt/b"}, {"VOL_003", "x=y"}}));

  // After "--" even a word with leading dashes is a path. 500 is the largest accepted value, as
  // 501 is among the refused cases below.
  r = ParseCliOptions({"--files-in-folder=500", "--assume-no", "--", "--odd-source", "-"});
  ASSERT_EQ(r.Error, "");
  EXPECT_EQ(r.Options.FilesInFolder, 500);
  EXPECT_EQ(r.Options.Answers, TAnswerMode::AssumeNo);
  EXPECT_FALSE(r.Options.Overwrite);
  EXPECT_TRUE(ParseCliOptions({"--overwrite", "a", "b"}).Options.Overwrite);
  EXPECT_EQ(r.Options.Source, "--odd-source");
  EXPECT_EQ(r.Options.Destination, "-");
  // An option not given has no value at all, which callers can tell from any number.
  EXPECT_FALSE(ParseCliOptions({"a", "b"}).Options.FilesInFolder.has_value());
  EXPECT_EQ(ParseCliOptions({"--jobs", "3", "a", "b"}).Options.Jobs, 3);
  EXPECT_EQ(ParseCliOptions({"-j", "256", "a", "b"}).Options.Jobs, 256);
  EXPECT_FALSE(ParseCliOptions({"a", "b"}).Options.Jobs.has_value());
  // The cluster's workers: an srun option may itself begin with dashes.
  r = ParseCliOptions({"--slurm-workers=4", "--slurm-cores", "2", "--slurm-option", "--partition=ocr",
                       "--slurm-option=--time=60", "a", "b"});
  ASSERT_EQ(r.Error, "");
  EXPECT_EQ(r.Options.SlurmWorkers, 4);
  EXPECT_EQ(r.Options.SlurmCores, 2);
  EXPECT_EQ(r.Options.SlurmOptions, (std::vector<std::string>{"--partition=ocr", "--time=60"}));
  // Zero workers means switched off, even after a count was given, while the next line expects no
  // value when neither option appears.
  EXPECT_EQ(ParseCliOptions({"--slurm-workers", "3", "--no-slurm", "a", "b"}).Options.SlurmWorkers, 0);
  EXPECT_FALSE(ParseCliOptions({"a", "b"}).Options.SlurmWorkers.has_value());
}

TEST(CliOptions, HelpAndVersionNeedNoPaths) {
  EXPECT_TRUE(ParseCliOptions({"--help"}).Options.Help);
  EXPECT_TRUE(ParseCliOptions({"-h"}).Options.Help);
  // Without paths this would be an error, as the empty list below shows, so the version request
  // must lift that requirement.
  TCliParseResult r = ParseCliOptions({"--version"});
  EXPECT_EQ(r.Error, "");
  EXPECT_TRUE(r.Options.Version);
}

TEST(CliOptions, RejectsMalformedCommandLines) {
  // Most rows carry valid paths "a" and "b", so that the refusal can only come from the option.
  // The pairs 0 and 501, and 0 and 257, lie just outside the ranges for files and jobs, and "12x"
  // catches a parser that stops at the first non-digit.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"only-source"},
      {"a", "b", "c"},
      {"--files-in-folder", "ten", "a", "b"},
      {"--files-in-folder", "12x", "a", "b"},
      {"--files-in-folder", "0", "a", "b"},
      {"--files-in-folder=-3", "a", "b"},
      {"--files-in-folder", "501", "a", "b"},
      {"a", "b", "--files-in-folder"},
      {"--jobs", "0", "a", "b"},
      {"--jobs=257", "a", "b"},
      {"-j", "two", "a", "b"},
      {"a", "b", "--jobs"},
      {"--slurm-workers", "-1", "a", "b"},
      {"--slurm-cores", "0", "a", "b"},
      {"--slurm-workers=many", "a", "b"},
      {"a", "b", "--slurm-option"},
      {"--volume", "NOEQUALS", "a", "b"},
      {"--volume", "=/dir", "a", "b"},
      {"--volume", "NAME=", "a", "b"},
      {"a", "b", "--volume"},
      {"--assume-yes", "--assume-no", "a", "b"},
      {"--frobnicate", "a", "b"},
      {"--placeholder-pdf=yes", "a", "b"},
      {"--=x", "a", "b"},
      {"", "b"},
      {"a", ""},
  };
  for (const auto& args : cases) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    // Only the presence of a message is checked, not its wording; the joined arguments tell which
    // row failed.
    EXPECT_NE(ParseCliOptions(args).Error, "") << joined;
  }
}

TEST(CliOptions, HelpNamesEveryOptionAndExitStatus) {
  std::string help = CliHelpText();
  // This list is kept by hand, so a new option is covered only once its word is added.
  for (const char* word : {"--files-in-folder", "--placeholder-pdf", "--assume-yes", "--assume-no",
                           "--volume", "--jobs", "--help", "--version", "DorviConverter.ini", "--overwrite", "--json", "--quiet", "--verbose", "progress:",
                           "DorviV2VolumePaths", "Ctrl-C", "SIGTERM"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
  // The blanks on both sides keep a digit from matching inside a longer number such as 500.
  for (const char* status : {"  0  ", "  1  ", "  2  ", "  3  ", "  4  ", "  5  "})
    EXPECT_NE(help.find(status), std::string::npos) << status;
}

}  // namespace
