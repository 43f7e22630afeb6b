#pragma once
// Binds the documents of a run on worker threads, each with its own converter program,
// while the run's thread goes through the documents in their order and takes each one's
// result when its turn comes. A worker never asks and never notifies: a document that
// needs a question (a missing page image) or that meets anything unusual is handed back
// unbound, and the run's thread binds it as it binds without workers.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "uDorviBindDocument.h"

class TDorviClusterTasks;
class TWorkSlots;

class TDorviBinderPool {
public:
  // What a worker made of a document; unbound: the run's thread must bind it itself.
  using TResult = TDorviBoundDocument;

  // Every worker binds with a program of the run's settings: its converter program, its
  // text recognition and its document cache. Cluster, when given, runs every worker's
  // program as a task of the cluster; a document whose task is lost comes back unbound,
  // for the run's thread to bind.
  TDorviBinderPool(int Workers, const TDorviBindSettings& Settings, TDorviClusterTasks* Cluster = nullptr);
  ~TDorviBinderPool();  // Discard()
  TDorviBinderPool(const TDorviBinderPool&) = delete;
  TDorviBinderPool& operator=(const TDorviBinderPool&) = delete;

  int Workers() const { return int(FThreads.size()); }
  // Queues a document for the workers; they take documents in the order queued.
  void Queue(int Document, const std::string& PdfFileName, const std::vector<std::string>& Entries);
  // Waits for the queued document's result and forgets the document; calls Idle every
  // few hundredths of a second meanwhile (a window stays responsive). After a stop of the
  // run it asks the workers' programs to stop between pages. Unbound when the
  // document was not queued, or queued with another file name or other entries.
  TResult Take(int Document, const std::string& PdfFileName, const std::vector<std::string>& Entries,
               const std::function<void()>& Idle);
  // Ends the workers: queued documents not yet started are dropped, running ones finish.
  // Every file a worker made for a document that was not taken is deleted, with its
  // folder when that is left empty, so the output is what binding on the run's thread
  // alone would have left.
  void Discard();

private:
  struct TJob {
    std::string PdfFileName;
    std::vector<std::string> Entries;
    bool Started = false;
    bool Done = false;
    TResult Result;
  };
  mutable std::mutex FMutex;
  std::condition_variable FWork;  // a job was queued, or the pool stops
  std::condition_variable FDone;  // a job is done
  std::map<int, TJob> FJobs;      // queued and not taken, by document
  std::deque<int> FPending;       // queued and not started, in order
  bool FStopping = false;
  std::vector<std::thread> FThreads;
  std::vector<TDorviConverterProgram*> FPrograms;  // of the running workers
  bool FInterrupted = false;
  // With text recognition, one slot for each worker: a worker holds one while its
  // program binds a document, and the slots that workers without a document leave free
  // let the programs read several pages of their documents at once.
  std::unique_ptr<TWorkSlots> FSlots;
  std::atomic<bool> FSlotsLost{false};  // a slot never came: no more waiting for them
  TDorviClusterTasks* FCluster = nullptr;

  void Work(const TDorviBindSettings& Settings);
  // Asks every worker's program to stop between two pages (once).
  void InterruptWorkers();
};
