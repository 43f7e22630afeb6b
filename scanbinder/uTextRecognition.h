#pragma once
// Text recognition in ScanBinder: one engine per process, loaded once with its languages
// and kept for every page the process binds. The engine lives in a module of its own
// beside the program, loaded only when recognition is asked for, so that binding without
// recognition starts as fast as before (the engine's libraries take several times the
// program's own start-up to load).

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "uPageRaster.h"
#include "uTextLayer.h"

class TTextEngine {
public:
  virtual ~TTextEngine() = default;
  // Recognises one page; false when the engine refuses its data, the page's time ran
  // out or a stop was asked for.
  virtual bool Recognize(const TPageRaster& Raster, TPageText& Text) = 0;
};

// Seconds one page may take before it is left without text (a dense A4 page takes a few).
inline constexpr int RecognitionSecondsPerPage = 90;

// Set (by a signal handler) when the process is asked to stop: the engine gives up the
// page it is on, and binding stops before the next page.
extern volatile std::sig_atomic_t RecognitionStopRequested;

// What the module offers, found by these names.
inline constexpr const char* TextEngineModuleName = "ScanBinderRecognition.so";
using TCreateTextEngine = TTextEngine* (*)(const std::string& Languages, volatile std::sig_atomic_t* Stop,
                                           std::string& Error);
using TListTextLanguages = bool (*)(std::vector<std::string>& Languages, std::string& Error);
inline constexpr const char* CreateTextEngineSymbol = "ScanBinderCreateTextEngine";
inline constexpr const char* ListTextLanguagesSymbol = "ScanBinderListTextLanguages";

// Loads the module and starts an engine for the languages ("eng+deu"); nullptr with the
// reason in Error.
std::unique_ptr<TTextEngine> StartTextEngine(const std::string& Languages, std::string& Error);
// The installed recognition languages; false with the reason when recognition is not
// available.
bool InstalledTextLanguages(std::vector<std::string>& Languages, std::string& Error);

// Whether the page holds so little ink that it cannot hold text (blank, or a few specks).
bool LooksBlank(const TPageRaster& Raster);
