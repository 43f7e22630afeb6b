#pragma once
// Writes the placeholder PDFs of a run on a few threads. Creating files costs the file
// system a lock of their folder each: threads that write into one folder wait for each
// other, threads in different folders do not. So the files are handed on a folder at a
// time: the files of a folder, in the order given, on one thread; the folders at once.

#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TRunProgress;

class TDorviPlaceholderWriter {
public:
  // Progress, if any, counts each document's pages once its file is written.
  TDorviPlaceholderWriter(unsigned Threads, TRunProgress* Progress);
  // Waits for what was given (as Finish).
  ~TDorviPlaceholderWriter();
  TDorviPlaceholderWriter(const TDorviPlaceholderWriter&) = delete;
  TDorviPlaceholderWriter& operator=(const TDorviPlaceholderWriter&) = delete;

  // The placeholder is to be written as FileName, for a document of Pages pages; from
  // the run's thread, in the documents' order.
  void Add(const std::string& FileName, long long Pages);
  // Waits until every file given is written: empty, or the failure of the first file,
  // in the order given, that could not be written.
  std::string Finish();

private:
  struct TFile {
    std::size_t Order;
    std::string Name;
    long long Pages;
  };
  // Hands the files gathered for one folder to the threads.
  void HandOn();
  void Work();

  TRunProgress* FProgress;
  std::vector<TFile> FGathered;  // of the folder of the last file given
  std::string FGatheredFolder;
  std::size_t FCount = 0;
  std::mutex FMutex;
  std::condition_variable FReady;
  std::deque<std::vector<TFile>> FFolders;
  bool FEnding = false;
  // The order of the first file that could not be written (none: the largest value)
  // and why.
  std::size_t FFailedAt = std::numeric_limits<std::size_t>::max();
  std::string FFailure;
  std::vector<std::thread> FThreads;
};
