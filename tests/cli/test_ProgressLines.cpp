// Progress on a pipe: while documents are being bound, a line with the figures of the
// run (documents and pages done of all, time spent) comes every few seconds, also while
// no document finishes.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "uTestProgram.h"

namespace fs = std::filesystem;

namespace {

TEST(ProgressLines, PipedRunTellsItsFiguresWhileADocumentIsStillBeingBound) {
  TTestHome Home;
  TTempFolder Work;
  const std::string Index = MakeSampleDossier({"--pages", "60", "--volumes", "1"}, Work.Path() + "sample", Home);
  ASSERT_FALSE(Index.empty());
  // The converter binds nothing until the gate opens (or half a minute has passed, so
  // that a run that never tells its figures fails instead of waiting for ever).
  const std::string Gate = Work.Path() + "gate";
  const std::string Bin = ConverterBinWith(
      Work.Path(), "#!/bin/sh\ni=0\nwhile [ ! -e '" + Gate + "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\nexec '" +
                       ProgramPath("ScanBinder") + "' \"$@\"\n");

  const std::regex Figures(R"(step 06 progress: (\d+)/(\d+) documents?, (\d+)/(\d+) pages?, \d+:\d\d elapsed(, about \d+:\d\d left)?)");
  std::vector<std::smatch> Lines;
  std::vector<std::string> Texts;
  bool FirstWhileClosed = false;
  TRunResult Run = RunProgram({Bin + "dorvi-convert", "--jobs", "1", "--no-cache", Index, Work.Path() + "out"}, Home,
                              [&](const std::string& Line, int) {
                                if (Line.rfind("step 06 progress: ", 0) != 0) return;
                                Texts.push_back(Line);
                                if (Texts.size() == 1) {
                                  FirstWhileClosed = !fs::exists(Gate);
                                  WriteFile(Gate, "");
                                }
                              });
  ASSERT_EQ(Run.ExitStatus, 0) << Run.Err;
  ASSERT_FALSE(Texts.empty()) << Run.Out;
  EXPECT_TRUE(FirstWhileClosed);
  long long PagesBefore = -1;
  for (const std::string& Text : Texts) {
    SCOPED_TRACE(Text);
    std::smatch Match;
    ASSERT_TRUE(std::regex_match(Text, Match, Figures));
    const long long PagesDone = std::stoll(Match[3]), Pages = std::stoll(Match[4]);
    // Every page of the dossier is counted from the first line on.
    EXPECT_EQ(Pages, 60);
    EXPECT_GE(PagesDone, PagesBefore);
    PagesBefore = PagesDone;
  }
  // The first came while the converter still waited at its gate: no document was done.
  EXPECT_EQ(Texts.front().find("step 06 progress: 0/"), 0u);
}

}  // namespace
