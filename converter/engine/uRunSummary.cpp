/*
 * Turns the figures of a finished run into phrases and joins them into one sentence chosen by how
 * the run ended. RunResultText uses the count phrases for a converted run and KeptPhrase for one
 * that failed, stopped or raised an error. The functions keep no state, so each phrase can also be
 * used alone.
 */
#include "uRunSummary.h"

#include <algorithm>

#include "uCountText.h"
#include "uRunProgress.h"
#include "uTextFunctions.h"

std::string DocumentsPhrase(int Documents, int FromCache, bool Placeholders) {
  std::string Text = CountText(Documents, "document", "documents");
  if (Documents <= 0) return Text;
  if (Placeholders) return Text + " (placeholders)";
  // The bound documents are what the cache did not supply, 10 - 2 = 8, held at 0 should FromCache
  // exceed the total.
  return Text + " (" + std::to_string(std::max(0, Documents - FromCache)) + " bound, " + std::to_string(FromCache) +
         " from the cache)";
}

std::string PagesPhrase(long long Pages, bool Recognised, long long WithoutText) {
  std::string Text = CountText(Pages, "page", "pages");
  if (!Recognised || Pages <= 0) return Text;
  return Text + " (" + std::to_string(std::max(0LL, Pages - WithoutText)) + " with text, " +
         std::to_string(WithoutText) + " without)";
}

std::string KeptPhrase(const std::string& PreviousFolder, bool Where) {
  // An empty folder name is the only sign here that no earlier submission was kept.
  if (PreviousFolder.empty()) return "there was no previous submission to keep";
  return "the previous submission" + (Where ? " in " + PreviousFolder : std::string()) + " was kept unchanged";
}

std::string RunResultText(const TRunOutcome& Outcome) {
  switch (Outcome.End) {
    case TRunEnd::Converted:
      return "Converted in " + DurationText(Outcome.Seconds()) + ": " +
             DocumentsPhrase(Outcome.Documents, Outcome.DocumentsFromCache, Outcome.Placeholders) + ", " +
             PagesPhrase(Outcome.Pages, Outcome.Recognised, Outcome.PagesWithoutText) + ", " +
             CountText(Outcome.Attachments, "attachment", "attachments") + ", " +
             CountText(Outcome.AdditionalFiles, "additional file", "additional files") + ".";
    case TRunEnd::Kept: return "Nothing converted: the existing submission was kept.";
    case TRunEnd::Failed: return "Conversion failed: " + KeptPhrase(Outcome.PreviousFolder, false) + ".";
    case TRunEnd::Stopped: return "Conversion stopped: " + KeptPhrase(Outcome.PreviousFolder, false) + ".";
    // Leaves the switch for the return below it, which also gives the function a result for a
    // value outside the enumerators. Without a default label, a compiler can warn when a new
    // enumerator has no case.
    case TRunEnd::Raised: break;
  }
  return "Conversion ended by an unexpected error: " + KeptPhrase(Outcome.PreviousFolder, false) + ".";
}
