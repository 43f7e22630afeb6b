#pragma once
// How far a run is, in figures a person can plan by: the pages and documents of all that
// the run binds, how many of them are done, the time spent and an estimate of the time
// left from the pace of the pages done so far. The run's thread starts the count and
// reads the figures; binding workers add what they finish from their own threads.

#include <atomic>
#include <chrono>
#include <string>

struct TRunProgressFigures {
  int Documents = 0;         // all documents the run binds; 0 before they are known
  int DocumentsDone = 0;
  long long Pages = 0;       // all pages of those documents
  long long PagesDone = 0;
  double ElapsedSeconds = 0;     // since the run began
  double RemainingSeconds = -1;  // the estimate; negative while it is not yet meaningful
  // Workers that bind as tasks of a cluster (0: none) and the machines their tasks
  // have run on so far.
  int ClusterWorkers = 0;
  int ClusterNodes = 0;
};

class TRunProgress {
public:
  using TClock = std::chrono::steady_clock;

  // The run begins: nothing is known of its documents yet.
  void Begin(TClock::time_point Now);
  // The long work begins: the documents and pages it will bind, counted from here.
  void StartWork(int Documents, long long Pages, TClock::time_point Now);
  // A document of Pages pages is done (bound, taken from the cache or written as a
  // placeholder); from any thread.
  void DocumentDone(long long Pages);
  TRunProgressFigures Figures(TClock::time_point Now) const;
  // The workers bind as tasks of a cluster, whose tasks have run on Nodes machines so
  // far; from any thread.
  void ClusterUsed(int Workers, int Nodes);

  // The share of all pages that must be done before the estimate is shown: earlier, the
  // pace of the first few documents says little about the rest.
  static constexpr double EstimateAfterShare = 0.01;

private:
  TClock::time_point FBegun{}, FWorkStarted{};
  bool FWorking = false;
  int FDocuments = 0;
  long long FPages = 0;
  std::atomic<int> FDocumentsDone{0};
  std::atomic<long long> FPagesDone{0};
  std::atomic<int> FClusterWorkers{0}, FClusterNodes{0};
};

// A duration for people: "0:07", "12:34", "1:02:03" (rounded to whole seconds).
std::string DurationText(double Seconds);

// The figures in one line: "412/1000 documents, 8240/20000 pages, 2:10 elapsed, about
// 3:05 left" (without the estimate while there is none, nor once every page is done),
// and with cluster workers ", 40 workers on 12 nodes"; empty before the documents are
// known.
std::string RunProgressText(const TRunProgressFigures& Figures);
