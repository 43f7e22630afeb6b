/*
 * Keeps the counts of a run and turns them into a time estimate and a line of text. Begin clears
 * everything, StartWork sets the totals and zeroes the done counts, so it has to come before the
 * first DocumentDone, and Figures takes a snapshot that RunProgressText words. Only the done
 * counts and the cluster figures are atomic; totals and start times are plain members, so Begin,
 * StartWork and Figures belong on one thread.
 */
#include "uRunProgress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "uCountText.h"

void TRunProgress::Begin(TClock::time_point Now) {
  FBegun = Now;
  FWorking = false;
  FDocuments = 0;
  FPages = 0;
  FDocumentsDone = 0;
  FPagesDone = 0;
  FClusterWorkers = 0;
  FClusterNodes = 0;
}

void TRunProgress::ClusterUsed(int Workers, int Nodes) {
  FClusterWorkers = Workers;
  FClusterNodes = Nodes;
}

void TRunProgress::StartWork(int Documents, long long Pages, TClock::time_point Now) {
  FWorkStarted = Now;
  FWorking = true;
  FDocuments = Documents;
  FPages = Pages;
  FDocumentsDone = 0;
  FPagesDone = 0;
}

void TRunProgress::DocumentDone(long long Pages) {
  // Pages are added before the document, and Figures reads them in the opposite order, so a
  // document that is seen as done has its pages counted too.
  FPagesDone += Pages;
  ++FDocumentsDone;
}

TRunProgressFigures TRunProgress::Figures(TClock::time_point Now) const {
  TRunProgressFigures F;
  F.ElapsedSeconds = std::chrono::duration<double>(Now - FBegun).count();
  F.ClusterWorkers = FClusterWorkers;
  F.ClusterNodes = FClusterNodes;
  // Until StartWork the totals stay 0 and the estimate -1, for which RunProgressText gives an
  // empty line.
  if (!FWorking) return F;
  F.Documents = FDocuments;
  F.Pages = FPages;
  // A document done twice (bound again after a worker's result could not be used) must
  // not count past the whole.
  F.DocumentsDone = std::min(FDocumentsDone.load(), FDocuments);
  F.PagesDone = std::min(FPagesDone.load(), FPages);
  if (F.Pages > 0 && F.PagesDone >= F.Pages) {
    F.RemainingSeconds = 0;
  } else if (F.PagesDone > 0 && F.PagesDone >= std::ceil(double(F.Pages) * EstimateAfterShare)) {
    // The pace of the work so far, at which the pages still to do will go.
    const double Working = std::chrono::duration<double>(Now - FWorkStarted).count();
    // Measured from StartWork, so earlier preparation does not slow the pace: 200 of 1000 pages in
    // 60 seconds leave 60 * 800 / 200 = 240 seconds.
    F.RemainingSeconds = Working * double(F.Pages - F.PagesDone) / double(F.PagesDone);
  }
  return F;
}

std::string DurationText(double Seconds) {
  // Rounding comes before the split into units, so 59.6 gives "1:00" and not "0:60"; a negative
  // duration counts as 0.
  const long long Total = Seconds > 0 ? std::llround(Seconds) : 0;
  char Text[40];
  if (Total >= 3600)
    std::snprintf(Text, sizeof Text, "%lld:%02lld:%02lld", Total / 3600, Total / 60 % 60, Total % 60);
  else
    std::snprintf(Text, sizeof Text, "%lld:%02lld", Total / 60, Total % 60);
  return Text;
}

std::string RunProgressText(const TRunProgressFigures& F) {
  if (F.Documents <= 0) return {};
  std::string Text = std::to_string(F.DocumentsDone) + "/" + CountText(F.Documents, "document", "documents") + ", " +
                     std::to_string(F.PagesDone) + "/" + CountText(F.Pages, "page", "pages") + ", " +
                     DurationText(F.ElapsedSeconds) + " elapsed";
  if (F.RemainingSeconds >= 0 && F.PagesDone < F.Pages) Text += ", about " + DurationText(F.RemainingSeconds) + " left";
  if (F.ClusterWorkers > 0)
    Text += ", " + CountText(F.ClusterWorkers, "worker", "workers") + " on " + CountText(F.ClusterNodes, "node", "nodes");
  return Text;
}
