#pragma once
// The DOM of a viewer page as headless Chromium builds it, taken once the page's
// start-up has finished.
//
// The viewer fills its lists and follows the address's fragment one frame after the
// contents are shown, and marks the body with data-ready="true" when that is done.
// Chromium prints the DOM when its virtual time budget is spent; on a busy machine that
// can come before the frame, so the DOM is taken again, with a fresh profile and a
// larger budget, until the page says it is ready. A page that never gets there is still
// handed back, and the test's own checks then fail on it.

#include <unistd.h>

#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

struct TViewerDom {
  int Status = -1;   // Chromium's exit status
  std::string Dom;   // what it printed
  int Attempts = 0;  // how many times the page was opened
};

inline bool ViewerIsReady(const std::string& Dom) {
  return Dom.find("data-ready=\"true\"") != std::string::npos;
}

// For a failure message: the body's tag and the status line, which say how far the page got.
inline std::string ViewerStateOf(const std::string& Dom) {
  std::string State;
  const std::pair<const char*, const char*> Parts[] = {{"<body", ">"}, {"<p id=\"status\"", "</p>"}};
  for (const auto& [Start, Finish] : Parts) {
    const auto At = Dom.find(Start);
    const auto End = At == std::string::npos ? At : Dom.find(Finish, At);
    if (End != std::string::npos) State += Dom.substr(At, End - At + std::string(Finish).size()) + "\n";
  }
  return State.empty() ? Dom : State;
}

// ProfileFolder ends with "/"; the browser profiles go below it. Run starts a command
// and returns its exit status and what it printed.
inline TViewerDom DumpViewerDom(const std::string& Url, const std::string& ProfileFolder,
                                const std::function<std::pair<int, std::string>(const std::vector<std::string>&)>& Run) {
  TViewerDom Result;
  for (const int BudgetMs : {3000, 10000, 30000}) {
    ++Result.Attempts;
    std::vector<std::string> Args{"/usr/bin/chromium", "--headless", "--disable-gpu", "--disable-quic",
                                  "--no-first-run", "--disable-background-networking",
                                  "--disable-component-update", "--disable-sync",
                                  "--user-data-dir=" + ProfileFolder + "profile-" + std::to_string(Result.Attempts),
                                  "--virtual-time-budget=" + std::to_string(BudgetMs), "--dump-dom", Url};
    // The sandbox cannot start for root, and only for root is it left out.
    if (geteuid() == 0) Args.insert(Args.begin() + 2, "--no-sandbox");
    std::tie(Result.Status, Result.Dom) = Run(Args);
    if (Result.Status != 0 || ViewerIsReady(Result.Dom)) break;
  }
  return Result;
}
