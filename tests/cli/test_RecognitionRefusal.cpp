// A text recognition language that is not installed and only stored in the settings is
// a usage error written before anything is created, naming the package, as one given on
// the command line is.

#include <gtest/gtest.h>

#include <filesystem>

#include "uTestProgram.h"

namespace fs = std::filesystem;

namespace {

TEST(RecognitionRefusal, AMissingLanguageIsRefusedBeforeTheDestinationExists) {
  TTestHome Home;
  TTempFolder Work;
  const std::string Index = MakeSampleDossier({"--pages", "20"}, Work.Path() + "sample", Home);
  ASSERT_FALSE(Index.empty());
  struct TCase {
    const char* Name;
    std::vector<std::string> Options;
    std::string Stored;  // the TextRecognition option in the settings
  };
  const TCase Cases[] = {{"stored", {}, "xyz"}, {"stored, among others", {}, "eng+xyz"}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    WriteFile(Home.OptionsIni(), "[options]\nTextRecognition=" + Case.Stored + "\n");
    const std::string Destination = Work.Path() + "out-" + std::to_string(&Case - Cases);
    std::vector<std::string> Args{ProgramPath("dorvi-convert")};
    Args.insert(Args.end(), Case.Options.begin(), Case.Options.end());
    Args.insert(Args.end(), {Index, Destination});
    const TRunResult R = RunProgram(Args, Home);
    EXPECT_EQ(R.ExitStatus, 2) << R.Err;
    EXPECT_NE(R.Err.find("tesseract-ocr-xyz"), std::string::npos) << R.Err;
    EXPECT_FALSE(fs::exists(Destination));
    EXPECT_EQ(R.Out.find("Summary: "), std::string::npos) << R.Out;
  }
}

}  // namespace
