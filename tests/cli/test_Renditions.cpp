// Documents with an equivalent PDF attachment: the question is asked (or answered)
// before any page is bound, and --renditions decides it before the start instead. And
// the stored settings that change a run, named by it.

#include <gtest/gtest.h>

#include "uJson.h"
#include "uTestProgram.h"

namespace {

TEST(Renditions, AskedBeforeTheDocumentsOrDecidedBeforeTheStart) {
  TTestHome Home;
  TTempFolder Work;
  const std::string Index = MakeSampleDossier({}, Work.Path() + "sample", Home);
  ASSERT_FALSE(Index.empty());

  struct TCase {
    std::vector<std::string> Options;
    bool Asked;  // the question is answered (No, nobody to ask) and recorded
    int Replaced;
  };
  const TCase Cases[] = {
      {{}, true, 0},
      {{"--renditions=ask"}, true, 0},
      {{"--renditions", "keep"}, false, 0},
      {{"--renditions=replace"}, false, 1},
  };
  int Run = 0;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Options.empty() ? "default" : Case.Options.back());
    std::vector<std::string> Args{ProgramPath("dorvi-convert")};
    Args.insert(Args.end(), Case.Options.begin(), Case.Options.end());
    const std::string Json = Work.Path() + "run" + std::to_string(Run) + ".json";
    Args.insert(Args.end(), {"--json", Json, Index, Work.Path() + "out" + std::to_string(Run++)});
    TRunResult R = RunProgram(Args, Home);
    ASSERT_EQ(R.ExitStatus, 0) << R.Err;
    const std::optional<TJson> Result = ParseJson(ReadFile(Json));
    ASSERT_TRUE(Result);
    EXPECT_EQ((*Result)["counts"]["documents_replaced"].Number, Case.Replaced);
    const auto& Answers = (*Result)["answers"].Array;
    EXPECT_EQ(Answers.size(), Case.Asked ? 1u : 0u);
    if (Case.Asked && !Answers.empty()) {
      const std::string Question = Answers[0]["question"].String;
      // Named by id, place in the contents and the attachment's file, answered No.
      EXPECT_NE(Question.find("Do you want to replace the document by the original attachment?"), std::string::npos);
      EXPECT_NE(Question.find("Document IDD"), std::string::npos) << Question;
      EXPECT_NE(Question.find(", table of contents "), std::string::npos) << Question;
      EXPECT_NE(Question.find(", attachment file \""), std::string::npos) << Question;
      EXPECT_EQ(Answers[0]["answer"].String, "No");
    }
  }
}

// Stored settings that change a command-line run are named before it, after its summary
// and in the JSON result; those the command line chose for the run are not.
TEST(StoredSettings, NamedBeforeTheRunAfterTheSummaryAndInTheJson) {
  TTestHome Home;
  TTempFolder Work;
  const std::string Index = MakeSampleDossier({"--pages", "20"}, Work.Path() + "sample", Home);
  ASSERT_FALSE(Index.empty());
  struct TCase {
    const char* Name;
    std::string Stored;  // lines of [options]
    std::vector<std::string> Options;
    std::vector<std::string> Keys;  // named, in order
    const char* Line;              // the line; nullptr: none
  };
  const TCase Cases[] = {
      {"placeholders hide the rest", "CreateDummyPdf=1\nBindingJobs=2\nRenditions=keep\n", {}, {"CreateDummyPdf"},
       "Stored settings in effect: blank placeholder PDFs instead of the page images (CreateDummyPdf)"},
      {"workers and renditions", "BindingJobs=2\nRenditions=keep\n", {}, {"BindingJobs", "Renditions"},
       "Stored settings in effect: 2 documents bound at the same time (BindingJobs), documents with an equivalent "
       "PDF attachment kept without asking (Renditions)"},
      {"chosen on the command line", "BindingJobs=2\nRenditions=keep\nCreateDummyPdf=1\n",
       {"--jobs", "3", "--renditions=ask", "--placeholder-pdf"}, {}, nullptr},
      {"nothing stored", "", {}, {}, nullptr},
  };
  int Run = 0;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    WriteFile(Home.OptionsIni(), "[options]\n" + Case.Stored);
    std::vector<std::string> Args{ProgramPath("dorvi-convert")};
    Args.insert(Args.end(), Case.Options.begin(), Case.Options.end());
    const std::string Json = Work.Path() + "settings" + std::to_string(Run) + ".json";
    Args.insert(Args.end(), {"--json", Json, Index, Work.Path() + "settings-out" + std::to_string(Run++)});
    const TRunResult R = RunProgram(Args, Home);
    ASSERT_EQ(R.ExitStatus, 0) << R.Err;
    const std::optional<TJson> Result = ParseJson(ReadFile(Json));
    ASSERT_TRUE(Result);
    std::vector<std::string> Keys;
    for (const TJson& Setting : (*Result)["stored_settings"].Array) Keys.push_back(Setting["key"].String);
    EXPECT_EQ(Keys, Case.Keys);
    if (!Case.Line) {
      EXPECT_EQ(R.Err.find("Stored settings in effect"), std::string::npos) << R.Err;
      EXPECT_EQ(R.Out.find("Stored settings in effect"), std::string::npos) << R.Out;
      continue;
    }
    EXPECT_EQ(R.Err.rfind(std::string(Case.Line) + "\n", 0), 0u) << R.Err;  // before anything else
    EXPECT_TRUE(R.Out.ends_with("\n" + std::string(Case.Line) + "\n")) << R.Out;  // after the summary
    EXPECT_NE(R.Out.find("\nSummary: "), std::string::npos);
  }
}

}  // namespace
