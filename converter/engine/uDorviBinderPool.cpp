#include "uDorviBinderPool.h"

#include <chrono>
#include <filesystem>

#include "uDorviGlobals.h"
#include "uDorviPdf.h"

namespace fs = std::filesystem;

TDorviBinderPool::TDorviBinderPool(int Workers, const std::string& ConverterPath, TDorviDocumentCache* Cache) {
  for (int I = 0; I < Workers; ++I)
    FThreads.emplace_back([this, ConverterPath, Cache] { Work(ConverterPath, Cache); });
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
      Lock.lock();
    }
  }
}

void TDorviBinderPool::Work(const std::string& ConverterPath, TDorviDocumentCache* Cache) {
  TDorviConverterProgram Program(ConverterPath);
  Program.Cache = Cache;
  std::unique_lock<std::mutex> Lock(FMutex);
  for (;;) {
    FWork.wait(Lock, [this] { return FStopping || !FPending.empty(); });
    if (FStopping) return;
    TJob& Job = FJobs.at(FPending.front());
    FPending.pop_front();
    Job.Started = true;
    Lock.unlock();

    TResult Result;
    // After a stop nothing new is started: the run's thread ends at its next check.
    if (!DorviGlobals().Aborted()) {
      try {
        TDorviBoundPdf Told;
        Result.Bound = TiffToPdfQuietly(Job.PdfFileName, Job.Entries, Result.ErrorText, Program, &Told);
        if (Result.Bound && Result.ErrorText.empty()) {
          // What the program told holds for its file, not for a variant taken over.
          if (TDorviGlobals::TakeOverOcrVariant(Job.PdfFileName)) Told = TDorviBoundPdf{};
          Result.PageCount = Told.PageCount;
          Result.Checksum =
              Told.Checksum.empty() ? TGlobalConfig::FileChecksum(Job.PdfFileName) : Told.Checksum;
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
}

void TDorviBinderPool::Discard() {
  {
    const std::lock_guard<std::mutex> Lock(FMutex);
    FStopping = true;
    FPending.clear();
  }
  FWork.notify_all();
  for (std::thread& Thread : FThreads)
    if (Thread.joinable()) Thread.join();
  FThreads.clear();
  for (const auto& [Document, Job] : FJobs) {
    if (!Job.Started) continue;
    std::error_code Ec;
    fs::remove(Job.PdfFileName, Ec);
    fs::remove(Job.PdfFileName + OcrPdfEnding, Ec);
    // Its folder, and theirs, when the file was all they held (as remove does).
    fs::path Folder = fs::path(Job.PdfFileName).parent_path();
    for (int Level = 0; Level < 3 && fs::remove(Folder, Ec); ++Level) Folder = Folder.parent_path();
  }
  FJobs.clear();
}
