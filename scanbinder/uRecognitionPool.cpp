#include "uRecognitionPool.h"

#include <algorithm>
#include <chrono>

namespace {

using namespace std::chrono_literals;

// Pages read ahead of recognition: enough that a further engine finds one at once, few
// enough that only a few pages' pixels are held.
constexpr size_t Backlog = 2;
// After a page a further engine gives its slot back and waits this long before it asks
// again, so that a process waiting for a slot of its own gets the one given back.
constexpr auto HandOverPause = 10ms;

}  // namespace

TRecognitionPool::TRecognitionPool(std::unique_ptr<TTextEngine> Own, std::string Languages,
                                   std::unique_ptr<TWorkSlots> Slots, int MaxEngines)
    : FOwn(std::move(Own)), FLanguages(std::move(Languages)), FSlots(std::move(Slots)),
      FMaxHelpers(FSlots ? size_t(std::max(MaxEngines, 1) - 1) : 0) {
  FOwnThread = std::thread([this] { RunOwn(); });
}

TRecognitionPool::~TRecognitionPool() {
  std::unique_lock<std::mutex> Lock(FMutex);
  FWaiting.clear();
  EndHelpers(Lock);
  FEnding = true;
  Lock.unlock();
  FChanged.notify_all();
  FOwnThread.join();
}

void TRecognitionPool::Recognise(TTextEngine& Engine, TJob& Job) {
  TPageText Text;
  const bool Done = Engine.Recognize(Job.Raster, Text);
  Job.Raster = TPageRaster{};
  const std::lock_guard<std::mutex> Lock(FMutex);
  if (Done)
    FTexts[Job.PageNumber] = std::move(Text);
  else if (!RecognitionStopRequested)
    FUntexted.push_back(Job.PageNumber);
}

void TRecognitionPool::RunFirstJob(std::unique_lock<std::mutex>& Lock, TTextEngine& Engine,
                                   const std::function<void()>& After) {
  TJob Job = std::move(FWaiting.front());
  FWaiting.pop_front();
  ++FRunning;
  Lock.unlock();
  FChanged.notify_all();
  Recognise(Engine, Job);
  if (After) After();
  Lock.lock();
  --FRunning;
  FChanged.notify_all();
}

void TRecognitionPool::RunOwn() {
  std::unique_lock<std::mutex> Lock(FMutex);
  for (;;) {
    FChanged.wait(Lock, [this] { return FEnding || !FWaiting.empty(); });
    if (FEnding) return;
    RunFirstJob(Lock, *FOwn, {});
  }
}

void TRecognitionPool::RunHelper() {
  std::unique_ptr<TTextEngine> Engine;
  std::unique_lock<std::mutex> Lock(FMutex);
  for (;;) {
    FChanged.wait(Lock, [this] { return FEnding || FEndHelpers || !FWaiting.empty(); });
    if (FEnding || FEndHelpers) return;
    // A slot first: without one this engine must not add to the run's work.
    Lock.unlock();
    const bool Slot = FSlots->TakeWithin(50);
    Lock.lock();
    if (!Slot) continue;
    if (FEnding || FEndHelpers || FWaiting.empty()) {
      FSlots->Give();
      continue;
    }
    if (!Engine) {
      // Started with its first slot, so that a waiting engine costs no memory.
      Lock.unlock();
      std::string Error;
      Engine = StartTextEngine(FLanguages, Error);
      Lock.lock();
      if (!Engine) {
        FHelpersFailed = true;
        FSlots->Give();
        return;
      }
      if (FWaiting.empty()) {
        FSlots->Give();
        continue;
      }
    }
    RunFirstJob(Lock, *Engine, [this] {
      FSlots->Give();
      std::this_thread::sleep_for(HandOverPause);
    });
  }
}

void TRecognitionPool::Add(int PageNumber, TPageRaster&& Raster) {
  std::unique_lock<std::mutex> Lock(FMutex);
  FWaiting.push_back(TJob{PageNumber, std::move(Raster)});
  // Every engine busy (or waiting for a slot, which counts as busy here): one more may
  // take the page, if a slot comes free.
  if (FHelpers.size() < FMaxHelpers && !FHelpersFailed && FRunning >= 1 + int(FHelpers.size()))
    FHelpers.emplace_back([this] { RunHelper(); });
  Lock.unlock();
  FChanged.notify_all();
  Lock.lock();
  while (FWaiting.size() >= Backlog && !RecognitionStopRequested) FChanged.wait_for(Lock, 100ms);
}

void TRecognitionPool::EndHelpers(std::unique_lock<std::mutex>& Lock) {
  FEndHelpers = true;
  std::vector<std::thread> Helpers = std::move(FHelpers);
  FHelpers.clear();
  Lock.unlock();
  FChanged.notify_all();
  for (std::thread& Helper : Helpers) Helper.join();
  Lock.lock();
  FEndHelpers = false;
}

bool TRecognitionPool::Finish(std::map<int, TPageText>& Texts, std::vector<int>& Untexted) {
  std::unique_lock<std::mutex> Lock(FMutex);
  while (!FWaiting.empty() || FRunning > 0) {
    // A stop: the engines give up their pages, and the waiting ones are not begun.
    if (RecognitionStopRequested) FWaiting.clear();
    FChanged.wait_for(Lock, 100ms);
  }
  EndHelpers(Lock);
  Texts = std::move(FTexts);
  FTexts.clear();
  std::sort(FUntexted.begin(), FUntexted.end());
  Untexted = std::move(FUntexted);
  FUntexted.clear();
  return !RecognitionStopRequested;
}

void TRecognitionPool::Abandon() {
  std::unique_lock<std::mutex> Lock(FMutex);
  FWaiting.clear();
  FChanged.wait(Lock, [this] { return FRunning == 0; });
  EndHelpers(Lock);
  FTexts.clear();
  FUntexted.clear();
}
