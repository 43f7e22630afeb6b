// What dorvi-convert tells about a finished run: the summary line, the JSON result,
// and how much it prints with --quiet and --verbose.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "uCliRun.h"
#include "uJson.h"
#include "uTestProgram.h"

namespace fs = std::filesystem;

namespace {

class RunReport : public testing::Test {
protected:
  // 60 pages in 6 documents, the last one repeating the pages (5) of the one before it,
  // 6 attachments that are all PDF renditions (3 of them with their document's page
  // count, two of those of the same document, so 2 documents are replaced), and 4
  // additional files.
  std::string Sample() {
    TRunResult r = RunProgram({ProgramPath("dorvi-sample"), "--pages", "60", "--documents", "6", "--duplicates", "1",
                               "--attachments", "6", "--renditions", "6", Work.Path() + "sample"},
                              Home);
    EXPECT_EQ(r.ExitStatus, 0) << r.Err;
    return Work.Path() + "sample/DS000001_001";
  }
  TRunResult Convert(std::vector<std::string> Args) {
    Args.insert(Args.begin(), ProgramPath("dorvi-convert"));
    return RunProgram(Args, Home);
  }
  TTempFolder Work;
  TTestHome Home;
};

TEST_F(RunReport, SummaryAndJsonCountTheSubmission) {
  std::string index = Sample();
  std::string json = Work.Path() + "result.json";
  TRunResult r = Convert({"--assume-yes", "--json", json, index, Work.Path() + "out"});
  ASSERT_EQ(r.ExitStatus, 0) << r.Err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.Out, m,
                                std::regex("\nSummary: 5 documents \\(([0-9]) bound, ([0-9]) from the cache\\), 55 pages, 6 attachments, 4 additional files, 1 "
                                           "duplicate merged, 2 documents replaced by attachments, 0 warnings, "
                                           "[0-9]+\\.[0-9] s\n$")))
      << r.Out;
  // The sample repeats a document's pages (its duplicate): the second of the two may come
  // from the cache the first was just stored in, whichever worker is first.
  EXPECT_EQ(std::stoi(m[1]) + std::stoi(m[2]), 5) << r.Out;
  EXPECT_LE(std::stoi(m[2]), 1) << r.Out;

  std::optional<TJson> result = ParseJson(ReadFile(json));
  ASSERT_TRUE(result) << ReadFile(json);
  const TJson& j = *result;
  std::string version = Work.Path() + "out/DS000001/01.00/";
  EXPECT_EQ(j["status"].Number, 0);
  EXPECT_EQ(j["outcome"].String, "converted");
  EXPECT_EQ(j["submission"].String, version);
  EXPECT_EQ(j["viewer"].String, version + "index.html");
  EXPECT_EQ(j["link_registration"].String, Home.GlobalOptionPath() + "DS000001_01.00.ini");
  EXPECT_TRUE(fs::is_regular_file(j["link_registration"].String));
  const std::pair<const char*, double> counts[] = {{"documents", 5},         {"pages", 55},
                                                   {"attachments", 6},       {"additional_files", 4},
                                                   {"duplicates_merged", 1}, {"documents_replaced", 2},
                                                   {"warnings", 0},          {"pages_without_text", 0}};
  // Beside them the documents from the cache, as the summary said.
  ASSERT_EQ(j["counts"].Object.size(), std::size(counts) + 1);
  EXPECT_EQ(j["counts"]["documents_from_cache"].Number, std::stoi(m[2]));
  for (const auto& [key, value] : counts) EXPECT_EQ(j["counts"][key].Number, value) << key;
  EXPECT_EQ(j["counts"]["documents"].Kind, TJson::TKind::Number);
  EXPECT_EQ(j["elapsed_seconds"].Kind, TJson::TKind::Number);
  EXPECT_EQ(j["errors"].Kind, TJson::TKind::Array);
  EXPECT_TRUE(j["errors"].Array.empty());
  // Every question answered without asking is listed, in the order asked.
  ASSERT_FALSE(j["answers"].Array.empty());
  EXPECT_NE(j["answers"].Array[0]["question"].String.find("Do you want to replace the document"), std::string::npos);
  EXPECT_EQ(j["answers"].Array[0]["answer"].String, "Yes to all");
  ASSERT_EQ(j["volumes"].Array.size(), 1u);
  EXPECT_EQ(j["volumes"].Array[0]["origin"].String, "source");
}

// A dossier converted into a test folder and then into its final one: the second run
// re-points the links of the same key and says from where to where; converting into the
// same place again re-points nothing.
TEST_F(RunReport, ARunThatRepointsTheLinksOfAnotherSubmissionSaysSo) {
  const std::string index = Sample();
  const std::string trial = Work.Path() + "trial/DS000001/01.00/index.html";
  const std::string final = Work.Path() + "final/DS000001/01.00/index.html";
  struct TCase {
    std::string Destination;
    std::string Previous;  // the place the links led to before; empty: none replaced
  } cases[] = {
      {"trial", ""},
      {"final", trial},
      {"final", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Destination + " after " + c.Previous);
    TRunResult r = Convert({"--overwrite", "--json", Work.Path() + "result.json", index, Work.Path() + c.Destination});
    ASSERT_EQ(r.ExitStatus, 0) << r.Err;
    std::optional<TJson> result = ParseJson(ReadFile(Work.Path() + "result.json"));
    ASSERT_TRUE(result);
    const TJson& replaced = (*result)["link_registration_replaced"];
    const std::string line = "Links re-pointed: DS000001_01.00 led to " + c.Previous + ", now to " + final + "\n";
    if (c.Previous.empty()) {
      EXPECT_EQ(replaced.Kind, TJson::TKind::Null);
      EXPECT_EQ((r.Out + r.Err).find("Links re-pointed"), std::string::npos) << r.Out << r.Err;
    } else {
      EXPECT_EQ(replaced["key"].String, "DS000001_01.00");
      EXPECT_EQ(replaced["previous_index"].String, c.Previous);
      EXPECT_EQ(replaced["index"].String, final);
      EXPECT_NE((r.Out + r.Err).find(line), std::string::npos) << r.Out << r.Err;
    }
  }
}

// The result of failed and refused runs, on standard output with "-" (which then holds
// nothing else).
TEST_F(RunReport, JsonOnStandardOutputForEveryOutcome) {
  std::string index = Sample();
  std::string out = Work.Path() + "out";
  ASSERT_EQ(Convert({index, out}).ExitStatus, 0);
  struct {
    std::vector<std::string> Args;
    int Status;
    const char* Submission;  // nullptr: null in the result
    const char* Error;       // the start of the first error; nullptr: no errors
    const char* Answer;      // the answer to the first question; nullptr: none asked
  } cases[] = {
      // Nothing converted: the existing submission kept has a status of its own.
      {{"--json", "-", "--assume-no", index, out}, 6, "out/DS000001/01.00/", nullptr, "No"},
      {{"--json=-", Work.Path() + "missing", out}, 2, nullptr, "SOURCE '", nullptr},
      {{"--json", "-", "--overwrite", index, out}, 0,
       "out/DS000001/01.00/", nullptr, "Yes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args[1]);
    TRunResult r = Convert(c.Args);
    EXPECT_EQ(r.ExitStatus, c.Status) << r.Err;
    std::optional<TJson> result = ParseJson(r.Out);
    ASSERT_TRUE(result) << r.Out;
    const TJson& j = *result;
    EXPECT_EQ(j["status"].Number, c.Status);
    if (c.Submission)
      EXPECT_EQ(j["submission"].String, Work.Path() + c.Submission);
    else
      EXPECT_EQ(j["submission"].Kind, TJson::TKind::Null);
    if (c.Error) {
      ASSERT_FALSE(j["errors"].Array.empty());
      EXPECT_EQ(j["errors"].Array[0].String.rfind(c.Error, 0), 0u) << j["errors"].Array[0].String;
    } else {
      EXPECT_TRUE(j["errors"].Array.empty());
    }
    if (c.Answer) {
      ASSERT_FALSE(j["answers"].Array.empty());
      EXPECT_EQ(j["answers"].Array[0]["answer"].String, c.Answer);
    }
  }
}

// A failed run lists the engine's errors in the result.
TEST_F(RunReport, JsonOfAFailedRunListsItsErrors) {
  TRunResult sample = RunProgram({ProgramPath("dorvi-sample"), "--pages", "20", "--omit", "dh_has", Work.Path() + "s"},
                                 Home);
  ASSERT_EQ(sample.ExitStatus, 0) << sample.Err;
  TRunResult r = Convert({"--json", "-", Work.Path() + "s/DS000001_001", Work.Path() + "out"});
  EXPECT_EQ(r.ExitStatus, 1);
  std::optional<TJson> result = ParseJson(r.Out);
  ASSERT_TRUE(result) << r.Out;
  EXPECT_EQ((*result)["status"].Number, 1);
  ASSERT_EQ((*result)["errors"].Array.size(), 1u);
  EXPECT_EQ((*result)["errors"].Array[0].String, "Mandatory index file \"dh_has\" not found!");
  EXPECT_EQ((*result)["viewer"].Kind, TJson::TKind::Null);
}

// --quiet prints nothing on success; --verbose names each volume folder and its origin.
TEST_F(RunReport, QuietAndVerbose) {
  std::string index = Sample();
  TRunResult quiet = Convert({"-q", "--assume-no", index, Work.Path() + "quiet"});
  EXPECT_EQ(quiet.ExitStatus, 0) << quiet.Err;
  EXPECT_EQ(quiet.Out, "");
  EXPECT_EQ(quiet.Err, "");
  EXPECT_TRUE(fs::exists(Work.Path() + "quiet/DS000001/01.00/dorvi.xml"));

  TRunResult failed = Convert({"--quiet", Work.Path() + "missing", Work.Path() + "quiet"});
  EXPECT_EQ(failed.ExitStatus, 2);
  EXPECT_EQ(failed.Err, "dorvi-convert: SOURCE '" + Work.Path() + "missing': no such directory\n");

  // The quiet run has stored the index volume's folder.
  TRunResult verbose = Convert({"-v", "--assume-no", index, Work.Path() + "verbose"});
  EXPECT_EQ(verbose.ExitStatus, 0) << verbose.Err;
  EXPECT_NE(verbose.Out.find("\nVolume DS000001_001: " + index + "/ (stored)\nSummary: "), std::string::npos)
      << verbose.Out;
  EXPECT_EQ(Convert({"-q", "-v", index, Work.Path() + "x"}).ExitStatus, 2);
}

}  // namespace

namespace {

// The time a run waited for a person's answers is not counted as the run's: it is shown
// apart, in the summary and in the JSON result.
TEST(RunSummary, TimeWaitingForAnswersIsShownApart) {
  TRunReport Report;
  Report.ElapsedSeconds = 2.04;
  EXPECT_TRUE(SummaryLine(Report).ends_with(" warnings, 2.0 s")) << SummaryLine(Report);
  Report.WaitingSeconds = 7.5;
  EXPECT_TRUE(SummaryLine(Report).ends_with(" warnings, 2.0 s (and 7.5 s waiting for answers)")) << SummaryLine(Report);
  EXPECT_NE(ReportJson(Report).find("\"elapsed_seconds\": 2.040,\n  \"waiting_seconds\": 7.500,\n"), std::string::npos)
      << ReportJson(Report);
}

TEST(RunSummary, ACountOfOneTakesTheSingular) {
  struct TCase {
    int Count;
    const char* Line;
  };
  const TCase Cases[] = {
      {0, "Summary: 0 documents, 0 pages, 0 attachments, 0 additional files, 0 duplicates merged, 0 documents "
          "replaced by attachments, 0 warnings, 1.5 s"},
      {1, "Summary: 1 document (1 bound, 0 from the cache), 1 page, 1 attachment, 1 additional file, 1 duplicate "
          "merged, 1 document replaced by an attachment, 1 warning, 1.5 s"},
      {2, "Summary: 2 documents (2 bound, 0 from the cache), 2 pages, 2 attachments, 2 additional files, 2 "
          "duplicates merged, 2 documents replaced by attachments, 2 warnings, 1.5 s"},
  };
  for (const TCase& Case : Cases) {
    TRunReport Report;
    Report.Documents = Report.Pages = Report.Attachments = Report.AdditionalFiles = Case.Count;
    Report.DuplicatesMerged = Report.DocumentsReplaced = Report.Warnings = Case.Count;
    Report.ElapsedSeconds = 1.5;
    EXPECT_EQ(SummaryLine(Report), Case.Line);
  }
}

// What the summary says of how the run ended: a converted run how its documents came to
// be and which pages got text; a run that wrote no submission what it kept, not counts
// that read like output.
TEST(RunSummary, SaysWhatTheRunDidOrWhatItKept) {
  struct TCase {
    const char* Name;
    TRunEnd End;
    bool Placeholders, Recognised;
    const char* Previous;  // the folder of a previous submission kept; "" none
    const char* Start;     // how the line begins
  };
  const TCase Cases[] = {
      {"bound and cached", TRunEnd::Converted, false, false, "",
       "Summary: 10 documents (6 bound, 4 from the cache), 200 pages, "},
      {"recognised", TRunEnd::Converted, false, true, "",
       "Summary: 10 documents (6 bound, 4 from the cache), 200 pages (193 with text, 7 without), "},
      {"placeholders", TRunEnd::Converted, true, false, "", "Summary: 10 documents (placeholders), 200 pages, "},
      {"kept", TRunEnd::Kept, false, false, "/out/D/01.00/",
       "Summary: nothing converted; the existing submission in /out/D/01.00/ was kept, 1.5 s"},
      {"failed, previous put back", TRunEnd::Failed, false, false, "/out/D/01.00/",
       "Summary: conversion failed after 1.5 s; the previous submission in /out/D/01.00/ was kept unchanged"},
      {"failed, none before", TRunEnd::Failed, false, false, "",
       "Summary: conversion failed after 1.5 s; there was no previous submission to keep"},
      {"stopped", TRunEnd::Stopped, false, false, "/out/D/01.00/",
       "Summary: conversion stopped after 1.5 s; the previous submission in /out/D/01.00/ was kept unchanged"},
      {"raised", TRunEnd::Raised, false, false, "",
       "Summary: conversion ended by an unexpected error after 1.5 s; there was no previous submission to keep"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TRunReport Report;
    Report.End = Case.End;
    Report.Documents = 10;
    Report.Pages = 200;
    Report.DocumentsFromCache = 4;
    Report.PagesWithoutText = 7;
    Report.Placeholders = Case.Placeholders;
    Report.Recognised = Case.Recognised;
    Report.PreviousFolder = Case.Previous;
    if (Case.End == TRunEnd::Kept) Report.Submission = Case.Previous;
    Report.ElapsedSeconds = 1.5;
    EXPECT_EQ(SummaryLine(Report).rfind(Case.Start, 0), 0u) << SummaryLine(Report);
  }
}

}  // namespace
