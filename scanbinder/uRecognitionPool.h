#pragma once
// Recognises the pages of a document while the document is read, on the process's own
// engine and, where the run's shared slots leave room, on further engines at once: a
// run with fewer documents left than cores (its last documents, or a few large ones)
// still recognises on every core. Each further engine holds a slot only for the page it
// recognises, and is started for the document and ended with it, so that memory stays
// with the pages being recognised. The text of a page does not depend on the engine
// that read it, so the output is the same however the pages were shared out.

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "uPageRaster.h"
#include "uTextLayer.h"
#include "uTextRecognition.h"
#include "uWorkSlots.h"

class TRecognitionPool {
public:
  // Own: the process's engine, which needs no slot. Slots: the run's shared slots (null:
  // Own alone). Further engines, at most MaxEngines - 1, start with Languages.
  TRecognitionPool(std::unique_ptr<TTextEngine> Own, std::string Languages, std::unique_ptr<TWorkSlots> Slots,
                   int MaxEngines);
  ~TRecognitionPool();
  TRecognitionPool(const TRecognitionPool&) = delete;
  TRecognitionPool& operator=(const TRecognitionPool&) = delete;

  // Hands over page PageNumber (from 1) of the current document; returns once few enough
  // pages wait, so that only a few pages' pixels are held at a time.
  void Add(int PageNumber, TPageRaster&& Raster);
  // Waits until every page handed over is done and ends the document: the text of each
  // page recognised, by page number, and, in their order, the pages left without text.
  // False when a stop was asked for meanwhile.
  bool Finish(std::map<int, TPageText>& Texts, std::vector<int>& Untexted);
  // Ends the document early: pages not started are dropped, those being read finish.
  void Abandon();

private:
  struct TJob {
    int PageNumber;
    TPageRaster Raster;
  };
  std::unique_ptr<TTextEngine> FOwn;
  std::string FLanguages;
  std::unique_ptr<TWorkSlots> FSlots;
  size_t FMaxHelpers;

  std::mutex FMutex;
  std::condition_variable FChanged;  // a job was added or done, or the pool ends
  std::deque<TJob> FWaiting;
  int FRunning = 0;                  // jobs being recognised
  std::map<int, TPageText> FTexts;
  std::vector<int> FUntexted;
  bool FEndHelpers = false;          // the document is over: helpers end
  bool FEnding = false;              // the pool is over: every thread ends
  bool FHelpersFailed = false;       // a further engine could not start: no more are tried
  int FIdleHelpers = 0;
  std::thread FOwnThread;
  std::vector<std::thread> FHelpers;

  void RunOwn();
  void RunHelper();
  // Recognises one job and keeps its outcome; called without the lock.
  void Recognise(TTextEngine& Engine, TJob& Job);
  // Takes the first waiting job (Lock held) and recognises it on Engine with the lock let
  // go; After runs before the lock is taken again.
  void RunFirstJob(std::unique_lock<std::mutex>& Lock, TTextEngine& Engine, const std::function<void()>& After);
  void EndHelpers(std::unique_lock<std::mutex>& Lock);
};
