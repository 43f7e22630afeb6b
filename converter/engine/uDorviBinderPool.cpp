#include "uDorviBinderPool.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "uAtomicWrite.h"
#include "uBinderProtocol.h"
#include "uDorviClusterTasks.h"
#include "uDorviGlobals.h"
#include "uDorviPdf.h"
#include "uWorkSlots.h"

namespace fs = std::filesystem;

namespace {

// Removes the files a writer of PdfFileName left unfinished beside it (its temporary
// name is the file's name, ".tmp" and more), as a program that was ended leaves them.
void RemoveUnfinishedWrites(const std::string& PdfFileName) {
  const fs::path File(PdfFileName);
  const std::string Prefix = File.filename().string() + ".tmp";
  std::error_code Ec, Ignored;
  std::vector<fs::path> Unfinished;
  for (fs::directory_iterator It(File.parent_path(), Ec), End; !Ec && It != End; It.increment(Ec))
    if (It->path().filename().string().rfind(Prefix, 0) == 0) Unfinished.push_back(It->path());
  for (const fs::path& Path : Unfinished) fs::remove(Path, Ignored);
}

}  // namespace

TDorviBinderPool::TDorviBinderPool(int Workers, const TDorviBindSettings& Settings, TDorviClusterTasks* Cluster)
    : FCluster(Cluster) {
  // Without slots (none can be made) every program reads with its own engine alone. A
  // cluster's tasks read on the cores the scheduler gave them, not on this machine's.
  if (!Settings.Languages.empty() && Workers > 0 && !Cluster) {
    // Those of a run that was killed first, once per process.
    static const bool StaleRemoved = [] {
      std::error_code Ec;
      const fs::path Temp = fs::temp_directory_path(Ec);
      if (!Ec) RemoveStaleWorkEntries(Temp.string(), TWorkSlots::FolderPrefix);
      return true;
    }();
    (void)StaleRemoved;
    FSlots = TWorkSlots::Create(Workers);
  }
  for (int I = 0; I < Workers; ++I)
    FThreads.emplace_back([this, Settings] { Work(Settings); });
}

void TDorviBinderPool::InterruptWorkers() {
  const std::lock_guard<std::mutex> Lock(FMutex);
  if (FInterrupted) return;
  FInterrupted = true;
  for (TDorviConverterProgram* Program : FPrograms) Program->Interrupt();
}

TDorviBinderPool::~TDorviBinderPool() { Discard(); }

void TDorviBinderPool::Queue(int Document, const std::string& PdfFileName,
                             const std::vector<std::string>& Entries) {
  {
    const std::lock_guard<std::mutex> Lock(FMutex);
    if (FStopping || FJobs.count(Document)) return;
    TJob& Job = FJobs[Document];
    Job.PdfFileName = PdfFileName;
    Job.Entries = Entries;
    FPending.push_back(Document);
  }
  FWork.notify_one();
}

TDorviBinderPool::TResult TDorviBinderPool::Take(int Document, const std::string& PdfFileName,
                                                  const std::vector<std::string>& Entries,
                                                  const std::function<void()>& Idle) {
  std::unique_lock<std::mutex> Lock(FMutex);
  for (;;) {
    const auto It = FJobs.find(Document);
    if (It == FJobs.end()) return {};
    if (It->second.Done) {
      TResult Result = std::move(It->second.Result);
      // Bound from other entries it is no result for these: bound again on the caller's
      // thread, which first deletes what the worker made.
      if (It->second.PdfFileName != PdfFileName || It->second.Entries != Entries) Result = TResult{};
      FJobs.erase(It);
      return Result;
    }
    if (!FDone.wait_for(Lock, std::chrono::milliseconds(40), [&] { return It->second.Done; }) && Idle) {
      Lock.unlock();
      Idle();
      // A document with text recognition takes minutes: a stop must not wait for it.
      if (DorviGlobals().Aborted()) InterruptWorkers();
      Lock.lock();
    }
  }
}

void TDorviBinderPool::Work(const TDorviBindSettings& Settings) {
  TDorviConverterProgram Program(Settings);
  Program.Slots = FSlots.get();
  Program.Cluster = FCluster;
  std::unique_lock<std::mutex> Lock(FMutex);
  FPrograms.push_back(&Program);
  struct TForget {
    std::vector<TDorviConverterProgram*>& Programs;
    TDorviConverterProgram* Program;
    ~TForget() { Programs.erase(std::find(Programs.begin(), Programs.end(), Program)); }
  } Forget{FPrograms, &Program};
  // The worker's slot of text recognition, held while it has documents to bind and given
  // back once it waits for work, so that the programs of the others may use it.
  bool Slot = false;
  const auto Ready = [this] { return FStopping || !FPending.empty(); };
  for (;;) {
    // The run's thread queues the next document in moments: the slot is kept meanwhile,
    // rather than given to a program that would hold it for a page.
    if (Slot && !FWork.wait_for(Lock, std::chrono::milliseconds(50), Ready)) {
      FSlots->Give();
      Slot = false;
    }
    // A cluster's task is started before the worker takes a document: one that waits
    // for a machine leaves the documents to the workers whose tasks run.
    if (Program.Cluster && !FStopping) {
      Lock.unlock();
      Program.PrepareTask();
      Lock.lock();
    }
    FWork.wait(Lock, Ready);
    if (FStopping) break;
    TJob& Job = FJobs.at(FPending.front());
    FPending.pop_front();
    Job.Started = true;
    Lock.unlock();

    TResult Result;
    // Others hold a slot for one page at a time, and a page takes at most a minute and a
    // half, so a slot comes soon. One that does not come was lost with a program that
    // was killed: from then on the workers bind without waiting for slots.
    if (FSlots && !Slot && !FSlotsLost) {
      Slot = FSlots->Take([] { return DorviGlobals().Aborted(); }, 120);
      if (!Slot && !DorviGlobals().Aborted()) FSlotsLost = true;
    }
    // After a stop nothing new is started: the run's thread ends at its next check.
    if (!DorviGlobals().Aborted()) {
      try {
        Result = BindDocument(Job.PdfFileName, Job.Entries, Program, true);
        if (Program.TaskLost()) {
          // Its machine was lost or never answered: the run's thread binds it, after what
          // the task may have begun to write is gone.
          RemoveUnfinishedWrites(Job.PdfFileName);
          Result = TResult{};
        }
      } catch (const std::exception&) {
        // The run's thread binds it again and meets the problem itself.
        Result = TResult{};
      }
    }

    Lock.lock();
    Job.Result = std::move(Result);
    Job.Done = true;
    FDone.notify_all();
  }
  if (Slot) FSlots->Give();
}

void TDorviBinderPool::Discard() {
  {
    const std::lock_guard<std::mutex> Lock(FMutex);
    FStopping = true;
    FPending.clear();
  }
  FWork.notify_all();
  // Documents still being bound are thrown away: with text recognition they need not be
  // finished.
  InterruptWorkers();
  for (std::thread& Thread : FThreads)
    if (Thread.joinable()) Thread.join();
  FThreads.clear();
  for (const auto& [Document, Job] : FJobs) {
    if (!Job.Started) continue;
    std::error_code Ec;
    fs::remove(Job.PdfFileName, Ec);
    fs::remove(Job.PdfFileName + OcrPdfEnding, Ec);
    fs::remove(Job.PdfFileName + BinderPageTextEnding, Ec);
    // Its folder, and theirs, when the file was all they held (as remove does).
    fs::path Folder = fs::path(Job.PdfFileName).parent_path();
    for (int Level = 0; Level < 3 && fs::remove(Folder, Ec); ++Level) Folder = Folder.parent_path();
  }
  FJobs.clear();
  // Tasks whose programs were ended are ended by the scheduler too; whatever it still
  // knows of this run's tasks (one whose launcher was killed) is cancelled.
  if (FCluster) FCluster->CancelAll();
}
