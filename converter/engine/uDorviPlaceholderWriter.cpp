/*
 * Spreads the writing of placeholder files over worker threads, a batch of one folder at a time.
 * Add gathers files on the caller's thread until the folder changes, HandOn queues the batch under
 * the mutex, and Work takes batches off the queue until it is told to end. The last folder leaves
 * the gathering list only through Finish, which the destructor calls too; a second call finds no
 * thread left to join.
 */
#include "uDorviPlaceholderWriter.h"

#include <algorithm>
#include <exception>

#include "uDorviGlobals.h"
#include "uRunProgress.h"

TDorviPlaceholderWriter::TDorviPlaceholderWriter(unsigned Threads, TRunProgress* Progress) : FProgress(Progress) {
  for (unsigned T = 0; T < std::max(1u, Threads); ++T) FThreads.emplace_back([this] { Work(); });
}

TDorviPlaceholderWriter::~TDorviPlaceholderWriter() { Finish(); }

void TDorviPlaceholderWriter::Add(const std::string& FileName, long long Pages) {
  const std::string Folder = FileName.substr(0, FileName.rfind('/') + 1);
  if (Folder != FGatheredFolder) HandOn();
  FGatheredFolder = Folder;
  FGathered.push_back({FCount++, FileName, Pages});
}

void TDorviPlaceholderWriter::HandOn() {
  if (FGathered.empty()) return;
  {
    const std::lock_guard<std::mutex> Lock(FMutex);
    FFolders.push_back(std::move(FGathered));
  }
  FGathered.clear();
  FReady.notify_one();
}

void TDorviPlaceholderWriter::Work() {
  for (;;) {
    std::vector<TFile> Files;
    {
      std::unique_lock<std::mutex> Lock(FMutex);
      FReady.wait(Lock, [this] { return FEnding || !FFolders.empty(); });
      // The queue is empty here only when ending, so batches still queued when Finish is called
      // are written first.
      if (FFolders.empty()) return;
      Files = std::move(FFolders.front());
      FFolders.pop_front();
    }
    for (const TFile& File : Files) {
      try {
        DorviGlobals().WriteDummyPdf(File.Name);
      } catch (const std::exception& E) {
        // The rest of this folder would most likely fail the same way.
        const std::lock_guard<std::mutex> Lock(FMutex);
        // Threads fail in no fixed order: when file 7 fails first and file 3 later, 3 replaces 7.
        // An exception without text gets a substitute, since an empty failure means success.
        if (File.Order < FFailedAt) {
          FFailedAt = File.Order;
          FFailure = *E.what() ? E.what() : "Cannot write file \"" + File.Name + "\"";
        }
        break;
      }
      if (FProgress) FProgress->DocumentDone(File.Pages);
    }
  }
}

std::string TDorviPlaceholderWriter::Finish() {
  HandOn();
  {
    const std::lock_guard<std::mutex> Lock(FMutex);
    FEnding = true;
  }
  FReady.notify_all();
  for (std::thread& Thread : FThreads)
    if (Thread.joinable()) Thread.join();
  // Read without the lock, as every worker has been joined by now.
  return FFailure;
}
