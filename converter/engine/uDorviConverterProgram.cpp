/*
 * Starts the converter program for one document at a time and turns its outcome into an error
 * text, empty on success. Convert sets the time limit, tries the batch program first and falls
 * back to a one-shot process when the batch cannot be used. What the program offers is found by
 * searching its file for greeting texts, and the answers are kept in the object for later
 * documents.
 */
#include "uDorviConverterProgram.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <fstream>

#include "uBinderProtocol.h"
#include "uDorviBinderExitText.h"
#include "uDorviGlobals.h"
#include "uDorviPdf.h"
#include "uDorviRecognitionLanguages.h"
#include "uWorkSlots.h"

bool ProgramHolds(const std::string& Program, const std::string_view Greeting) {
  std::ifstream In(Program, std::ios::binary);
  std::string Window;
  char Buffer[1 << 16];
  // The last block is usually short, so read fails although bytes arrived; the gcount test lets
  // them be searched too. A file that cannot be opened gives no bytes and so false.
  while (In.read(Buffer, sizeof Buffer) || In.gcount() > 0) {
    // The last bytes of the previous block go first, for a greeting across the border.
    const size_t Keep = std::min(Window.size(), Greeting.size() - 1);
    // Keeps one byte less than the greeting: of 10 characters, 9 stay, enough to complete a
    // greeting split 4 and 6 across two blocks. Greeting must not be empty, or the subtraction
    // wraps.
    Window.erase(0, Window.size() - Keep);
    Window.append(Buffer, size_t(In.gcount()));
    if (Window.find(Greeting) != std::string::npos) return true;
  }
  return false;
}

TDorviConverterProgram::TDorviConverterProgram(std::string Path, bool AllowBatch, std::string Languages,
                                               bool RotatePages)
    : FPath(std::move(Path)), FAllowBatch(AllowBatch), FRotatePages(RotatePages) {
  // FLanguages stays empty for a program without recognition, so the other methods test it alone.
  if (!Languages.empty() && OffersTextRecognition(FPath)) FLanguages = std::move(Languages);
}

TDorviConverterProgram::TDorviConverterProgram(const TDorviBindSettings& Settings)
    : TDorviConverterProgram(Settings.ConverterPath, true, Settings.Languages, Settings.RotatePages) {
  Cache = Settings.Cache;
}

void TDorviConverterProgram::AddRecognitionArguments(std::vector<std::string>& Args) {
  if (FLanguages.empty()) return;
  // Only a program that says it shows pages upright is given the option.
  if (FRotatePages && FOffersRotation < 0) FOffersRotation = ProgramHolds(FPath, BinderRotateGreeting);
  if (FRotatePages && FOffersRotation) Args.push_back(BinderRotateOption);
  if (Slots) {
    if (FOffersSlots < 0) FOffersSlots = ProgramHolds(FPath, BinderSlotsGreeting);
    if (FOffersSlots) Args.push_back(BinderSlotsOption + Slots->Path());
  }
  Args.push_back(BinderRecognitionOption + FLanguages);
}

TWaitLimit TDorviConverterProgram::WaitLimit(double Seconds) {
  // Each wait counts the second after a stop anew.
  auto StopSeen = std::make_shared<double>(-1);
  // Copies of the lambda share the one time. A stop first seen at 50.0 seconds gives true from
  // 51.0 on.
  return TWaitLimit{Seconds, [StopSeen] {
                      if (!DorviGlobals().Aborted()) return false;
                      const double Now =
                          std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
                      if (*StopSeen < 0) *StopSeen = Now;
                      return Now - *StopSeen >= 1;
                    }};
}

std::string NoAnswerText(const std::string& Program, double Seconds) {
  return "PDF converter \"" + Program + "\" did not answer within " + std::to_string(int(Seconds)) +
         " seconds and was ended.";
}

void TDorviConverterProgram::Interrupt() {
  // Only a program with recognition stops between pages; any other finishes its document
  // in moments. A cluster's task is ended in any case: the scheduler ends its job with it.
  if (Cluster) FStopAsked = true;
  if (!FLanguages.empty() || Cluster) FBatch.Stop();
}

std::string TDorviConverterProgram::Convert(const std::string& PdfFileName, const std::string& ListFile,
                                            TDorviBoundPdf* Bound, size_t Pages) {
  // Ten pages get 120 + 10 * 20 = 320 seconds, or 3120 with recognition; a count of 0 is taken as
  // one page.
  FDocumentSeconds = BinderDocumentSeconds +
                     double(std::max<size_t>(Pages, 1)) *
                         (FLanguages.empty() ? BinderPageSeconds : BinderRecognisedPageSeconds);
  TDorviBoundPdf Ignored;
  if (!Bound) Bound = &Ignored;
  *Bound = TDorviBoundPdf{};
  int ExitCode = 0;
  std::string ErrorText;
  FTaskLost = false;
  const bool InBatch = ConvertInBatch(PdfFileName, ListFile, ExitCode, ErrorText, *Bound);
  // Comes before the InBatch test, so that a lost task never leads to the one-shot call here; the
  // caller learns of it through TaskLost.
  if (FTaskLost) {
    *Bound = TDorviBoundPdf{};
    return ErrorText;
  }
  if (InBatch) {
    // What a failed call reported holds for no file.
    if (!ErrorText.empty() || !ExitCodeText(ExitCode).empty()) *Bound = TDorviBoundPdf{};
    if (!ErrorText.empty()) return ErrorText;
    return ExitCodeText(ExitCode);
  }
  std::vector<std::string> Args{FPath, "-p" + PdfFileName, "-c" + ListFile};
  AddRecognitionArguments(Args);
  std::string Reason;
  const TProcessResult Result = RunProcess(Args, {}, &Reason, WaitLimit(FDocumentSeconds));
  // A stop is tested first, so that it is not reported as a missing answer.
  if (Result.Stopped) return AbortedByUserText;
  if (Result.TimedOut) return NoAnswerText(FPath, FDocumentSeconds);
  return Result.Signaled ? EndText(FPath, Result) : WithReason(EndText(FPath, Result), Reason);
}
