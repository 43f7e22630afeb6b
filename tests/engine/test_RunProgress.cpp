// The run's progress figures: pages and documents done of all, the time spent and the
// estimate of the time left from the pace of the pages done, as one line of text; and
// the figures a step 06 whose binding is slowed reports while it runs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "uDocumentsDossier.h"
#include "uRunProgress.h"

using namespace dorvi_test;
using namespace std::chrono_literals;

namespace {

using TClock = TRunProgress::TClock;

TEST(RunProgress, EstimateFromThePaceOfThePagesDoneOnceItMeansSomething) {
  // 1000 pages in 50 documents; the work starts 3 s after the run.
  const TClock::time_point Run{};
  TRunProgress Progress;
  Progress.Begin(Run);
  EXPECT_EQ(Progress.Figures(Run + 2s).Documents, 0);
  EXPECT_LT(Progress.Figures(Run + 2s).RemainingSeconds, 0);
  EXPECT_EQ(RunProgressText(Progress.Figures(Run + 2s)), "");
  Progress.StartWork(50, 1000, Run + 3s);

  struct TCase {
    std::chrono::seconds AfterWork;
    int Documents;  // finished since the last case, 20 pages each
    long long PagesDone;
    double Remaining;  // negative: no estimate yet
    const char* Text;
  };
  const TCase Cases[] = {
      // Nothing done, then less than one page in a hundred: no estimate.
      {1s, 0, 0, -1, "0/50 documents, 0/1000 pages, 0:04 elapsed"},
      {2s, 0, 0, -1, "0/50 documents, 0/1000 pages, 0:05 elapsed"},
      // 20 pages in 10 s: 980 more take 490 s.
      {10s, 1, 20, 490, "1/50 documents, 20/1000 pages, 0:13 elapsed, about 8:10 left"},
      // A steady pace: the estimate shrinks as the pages are done.
      {20s, 1, 40, 480, "2/50 documents, 40/1000 pages, 0:23 elapsed, about 8:00 left"},
      {250s, 23, 500, 250, "25/50 documents, 500/1000 pages, 4:13 elapsed, about 4:10 left"},
      // A pause makes the pace slower, and the estimate longer.
      {500s, 0, 500, 500, "25/50 documents, 500/1000 pages, 8:23 elapsed, about 8:20 left"},
      // Done: nothing left, and no estimate in the text.
      {3600s, 25, 1000, 0, "50/50 documents, 1000/1000 pages, 1:00:03 elapsed"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    for (int i = 0; i < Case.Documents; ++i) Progress.DocumentDone(20);
    const TRunProgressFigures F = Progress.Figures(Run + 3s + Case.AfterWork);
    EXPECT_EQ(F.Documents, 50);
    EXPECT_EQ(F.Pages, 1000);
    EXPECT_EQ(F.PagesDone, Case.PagesDone);
    EXPECT_DOUBLE_EQ(F.RemainingSeconds, Case.Remaining);
    EXPECT_EQ(RunProgressText(F), Case.Text);
  }
}

TEST(RunProgress, DoneTwiceNeverCountsPastTheWhole) {
  TRunProgress Progress;
  Progress.Begin({});
  Progress.StartWork(1, 1, {});
  Progress.DocumentDone(1);
  Progress.DocumentDone(1);
  const TRunProgressFigures F = Progress.Figures(TClock::time_point{} + 1s);
  EXPECT_EQ(F.DocumentsDone, 1);
  EXPECT_EQ(F.PagesDone, 1);
  EXPECT_EQ(RunProgressText(F), "1/1 document, 1/1 page, 0:01 elapsed");
}

TEST(RunProgress, ClusterWorkersAndTheirMachinesAreNamedUntilANewRunBegins) {
  TRunProgress Progress;
  Progress.Begin({});
  Progress.ClusterUsed(4, 0);
  Progress.StartWork(2, 20, {});
  Progress.ClusterUsed(4, 2);
  Progress.DocumentDone(10);
  EXPECT_EQ(RunProgressText(Progress.Figures(TClock::time_point{} + 1s)),
            "1/2 documents, 10/20 pages, 0:01 elapsed, about 0:01 left, 4 workers on 2 nodes");
  Progress.Begin({});
  Progress.StartWork(1, 1, {});
  EXPECT_EQ(RunProgressText(Progress.Figures(TClock::time_point{} + 1s)), "0/1 document, 0/1 page, 0:01 elapsed");
}

TEST(RunProgress, WorkersCountFromTheirOwnThreads) {
  TRunProgress Progress;
  Progress.Begin({});
  Progress.StartWork(8000, 8000 * 3, {});
  std::vector<std::thread> Workers;
  for (int w = 0; w < 8; ++w)
    Workers.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) Progress.DocumentDone(3);
    });
  for (std::thread& Worker : Workers) Worker.join();
  const TRunProgressFigures F = Progress.Figures({});
  EXPECT_EQ(F.DocumentsDone, 8000);
  EXPECT_EQ(F.PagesDone, 24000);
}

TEST(RunProgress, DurationsForPeople) {
  const std::pair<double, const char*> Cases[] = {
      {-3, "0:00"}, {0, "0:00"}, {7.4, "0:07"}, {59.5, "1:00"}, {754, "12:34"}, {3599, "59:59"},
      {3600, "1:00:00"}, {3723, "1:02:03"}, {100 * 3600.0, "100:00:00"}};
  for (const auto& [Seconds, Text] : Cases) EXPECT_EQ(DurationText(Seconds), Text) << Seconds;
}

// Step 06 with every document's binding slowed down (a converter program that waits
// before it binds): the figures know every page before the first document is done, the
// pages done never go back, the estimate shrinks as the documents are done, and the last
// figures count every page.
TEST(RunProgress, SlowedBindingReportsEveryPageAndAShrinkingEstimate) {
  TDocumentsRun Run;
  const std::string Slow = Run.Temp.Path + "slow-scanbinder";
  WriteFile(Slow, "#!/bin/sh\nsleep 0.3\nexec '" + RealScanBinder + "' \"$@\"\n");
  fs::permissions(Slow, fs::perms::owner_all);
  TScanBinderScope ScanBinder(Slow);
  Run.WriteSource([] {
    auto Tables = SmallDossierTables();
    TRows Toc{"1|0|0|0|0||Dossier"};
    for (int d = 0; d < 6; ++d)
      Toc.push_back(std::to_string(d + 2) + "|0|1|0|" + std::to_string(2 * d + 1) + "|" + std::to_string(d + 1) + "|T");
    Tables["dc_toc"] = Toc;
    TRows Pages;
    AddPageRows(Pages, 1, 12, "1");
    Tables["dc_pag"] = Pages;
    return Tables;
  }());
  WritePageImages(Run.Source, 1, 12);
  auto& C = Run.Load();
  C.Jobs = 1;
  std::vector<TRunProgressFigures> Reports;
  C.RunProgress.Begin(TClock::now());
  C.OnRunProgress = [&](const TRunProgressFigures& F) { Reports.push_back(F); };

  ASSERT_TRUE(C.CreateDocuments()) << C.GetErrorText();
  ASSERT_FALSE(Reports.empty());
  // Known before the first document is done.
  const auto Known = std::find_if(Reports.begin(), Reports.end(), [](const auto& F) { return F.Documents > 0; });
  ASSERT_NE(Known, Reports.end());
  EXPECT_EQ(Known->Pages, 12);
  EXPECT_EQ(Known->Documents, 6);
  EXPECT_EQ(Known->PagesDone, 0);
  std::vector<double> Estimates;
  for (auto F = Known; F != Reports.end(); ++F) {
    if (F != Known) {
      EXPECT_GE(F->PagesDone, (F - 1)->PagesDone);
      EXPECT_GE(F->ElapsedSeconds, (F - 1)->ElapsedSeconds);
    }
    // One estimate per number of pages done: the first after that many were done.
    if (F->RemainingSeconds > 0 && (F == Known || F->PagesDone != (F - 1)->PagesDone))
      Estimates.push_back(F->RemainingSeconds);
  }
  EXPECT_EQ(Reports.back().PagesDone, 12);
  EXPECT_EQ(Reports.back().DocumentsDone, 6);
  EXPECT_DOUBLE_EQ(Reports.back().RemainingSeconds, 0);
  // Five documents still to do after the first, one after the fifth: however the pace
  // varies, a fifth of the work left takes less than all of it.
  ASSERT_GE(Estimates.size(), 2u);
  EXPECT_LT(Estimates.back(), Estimates.front());
}

}  // namespace
