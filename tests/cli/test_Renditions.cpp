// Documents with an equivalent PDF attachment: the question is asked (or answered)
// before any page is bound, and --renditions decides it before the start instead.

#include <gtest/gtest.h>

#include "uJson.h"
#include "uTestProgram.h"

namespace {

TEST(Renditions, AskedBeforeTheDocumentsOrDecidedBeforeTheStart) {
  TTestHome Home;
  TTempFolder Work;
  TRunResult Sample = RunProgram({ProgramPath("dorvi-sample"), Work.Path() + "sample"}, Home);
  ASSERT_EQ(Sample.ExitStatus, 0) << Sample.Err;
  std::string Index = Sample.Out.substr(Sample.Out.rfind('\n', Sample.Out.size() - 2) + 1);
  Index.pop_back();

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

}  // namespace
