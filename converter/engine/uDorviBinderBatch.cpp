// The converter program's side of the batch protocol (see uBinderProtocol.h): one
// request a document to a program started once, and what its answer reports.

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>

#include "uBinderProtocol.h"
#include "uDorviBinderExitText.h"
#include "uDorviClusterTasks.h"
#include "uDorviConverterProgram.h"
#include "uDorviDocumentRanges.h"
#include "uDorviPdf.h"
#include "uFileWriter.h"

namespace {

// A path a batch request can carry: a request is one line, its two paths split by a tab.
bool FitsBatchRequest(const std::string& Path) { return Path.find_first_of("\r\n\t") == std::string::npos; }

// What a batch answer reports of a bound file after its exit code: "<pages> <md5 hex>",
// then maybe the pages left without text ("3,17"). Anything else reports nothing, and the
// file is read instead.
TDorviBoundPdf BoundPdfOf(const std::string& Facts) {
  TDorviBoundPdf Bound;
  const size_t Blank = Facts.find(' ');
  if (Blank == std::string::npos) return Bound;
  const int Pages = DecimalOf(Facts.substr(0, Blank), -1);
  const size_t Second = Facts.find(' ', Blank + 1);
  const std::string Digest = Facts.substr(Blank + 1, Second == std::string::npos ? std::string::npos : Second - Blank - 1);
  if (Pages < 1 || Digest.size() != 32 || Digest.find_first_not_of("0123456789abcdef") != std::string::npos)
    return Bound;
  if (Second != std::string::npos) {
    const std::string List = Facts.substr(Second + 1);
    if (List.empty() || List.front() == ',' || List.back() == ',' || List.find(",,") != std::string::npos)
      return Bound;
    std::istringstream Numbers(List);
    std::string Number;
    while (std::getline(Numbers, Number, ',')) {
      const int Page = DecimalOf(Number, -1);
      if (Page < 1 || Page > Pages) return Bound;
      Bound.PagesWithoutText.push_back(Page);
    }
    if (Bound.PagesWithoutText.empty()) return Bound;
  }
  Bound.PageCount = Pages;
  Bound.Checksum = Digest;
  return Bound;
}

// How long a cluster's task may take to greet: the scheduler may first have to find a
// machine for it.
constexpr int TaskStartMilliseconds = 10 * 60 * 1000;
// How long a cluster's task may take for one document: generous for recognition (a page
// takes seconds), so that only a machine that no longer answers reaches it.
int TaskAnswerMilliseconds(const std::string& ListFile) {
  std::ifstream In(ListFile);
  int Pages = 0;
  std::string Line;
  while (std::getline(In, Line)) ++Pages;
  return (120 + 60 * Pages) * 1000;
}

// After this many tasks in a row that could not start, a worker binds on this machine.
constexpr int TaskStartFailuresAllowed = 3;

}  // namespace

bool TDorviConverterProgram::AwaitTaskLine(std::string& Line, int Milliseconds) {
  using TClock = std::chrono::steady_clock;
  auto LastAsked = TClock::now();
  std::optional<TClock::time_point> StopSeen;
  // The shared wait ends the task's group when its time runs out or this answers true.
  TWaitLimit Limit;
  Limit.Seconds = Milliseconds / 1000.0;
  Limit.Stop = [&] {
    const auto Now = TClock::now();
    // A program asked to stop ends between two pages; a task whose launcher no longer
    // hears it is ended all the same.
    if (FStopAsked && !StopSeen) StopSeen = Now;
    if (StopSeen && Now - *StopSeen >= std::chrono::seconds(3)) return true;
    // A machine that is lost takes its task with it, but srun may wait on; the
    // scheduler knows.
    if (Now - LastAsked < std::chrono::seconds(5)) return false;
    LastAsked = Now;
    return !Cluster->TaskAlive(FTaskName);
  };
  if (FBatch.ReadLine(Line, Limit)) return true;
  // Ended, out of time or lost: nothing of the task is waited for any longer.
  FBatch.Kill();
  FBatch.Finish();
  return false;
}

bool TDorviConverterProgram::StartBatch() {
  std::vector<std::string> Args{BinderBatchOption};
  if (FLeaveFlush) Args.push_back(BinderDeferredFlushOption);
  AddRecognitionArguments(Args);
  std::string Greeting;
  if (!Cluster) {
    Args.insert(Args.begin(), FPath);
    return FBatch.Start(Args) && FBatch.ReadLine(Greeting, WaitLimit(BinderGreetingSeconds)) &&
           Greeting == BinderBatchGreeting;
  }
  // Each task reads the pages of its document on the cores it was given, and names its
  // machine after the greeting.
  Args.insert(Args.begin(), {BinderCoresOption + std::to_string(Cluster->Settings().CoresPerWorker),
                             BinderTellNodeOption});
  FTaskName = Cluster->NewTaskName();
  if (!FBatch.Start(Cluster->TaskCommand(FTaskName, FPath, Args)) || !AwaitTaskLine(Greeting, TaskStartMilliseconds) ||
      Greeting != BinderBatchGreeting)
    return false;
  std::string Node;
  if (!AwaitTaskLine(Node, TaskStartMilliseconds)) return false;
  const std::string Prefix = BinderNodeLinePrefix;
  if (Node.rfind(Prefix, 0) != 0) return false;
  Cluster->NoteNode(Node.substr(Prefix.size()));
  return true;
}

void TDorviConverterProgram::EndFailedTask() {
  // A launcher that waits on for a task that will not come is not waited for; after a
  // few such tasks the worker binds on this machine.
  FBatch.Kill();
  FBatch.Finish();
  if (++FTaskStartFailures >= TaskStartFailuresAllowed) Cluster = nullptr;
}

void TDorviConverterProgram::PrepareTask() {
  if (!Cluster || FBatch.Running() || !FAllowBatch) return;
  if (FOffersBatch < 0) FOffersBatch = ProgramHolds(FPath, BinderBatchGreeting);
  if (FOffersCluster < 0) FOffersCluster = ProgramHolds(FPath, BinderClusterGreeting);
  if (!FOffersBatch || !FOffersCluster) return;
  if (StartBatch())
    FTaskStartFailures = 0;
  else
    EndFailedTask();
}

bool TDorviConverterProgram::ConvertInBatch(const std::string& PdfFileName, const std::string& ListFile,
                                            int& ExitCode, std::string& ErrorText, TDorviBoundPdf& Bound) {
  if (!FAllowBatch || !FitsBatchRequest(PdfFileName) || !FitsBatchRequest(ListFile)) return false;
  if (FOffersBatch < 0) FOffersBatch = ProgramHolds(FPath, BinderBatchGreeting);
  if (!FOffersBatch) return false;
  if (Cluster) {
    if (FOffersCluster < 0) FOffersCluster = ProgramHolds(FPath, BinderClusterGreeting);
    // A program that cannot be a cluster's task binds here.
    if (!FOffersCluster) Cluster = nullptr;
  }
  // The PDFs go where the run flushes its finished files at once: a program that can
  // leaves them unflushed. Not a cluster's task: it writes on another machine, whose
  // writes only that machine can flush.
  if (!FBatch.Running() && !Cluster && FlushIsDeferred(PdfFileName)) {
    if (FOffersDeferredFlush < 0) FOffersDeferredFlush = ProgramHolds(FPath, BinderDeferredFlushGreeting);
    FLeaveFlush = FOffersDeferredFlush == 1;
  }
  if (!FBatch.Running() && !StartBatch()) {
    if (!Cluster && (FBatch.Stopped() || FBatch.TimedOut())) {
      // A program that never greets (its first write failed, or it hangs) is ended.
      ErrorText = FBatch.Stopped() ? AbortedByUserText : NoAnswerText(FPath, BinderGreetingSeconds);
      FBatch.Finish();
      return true;
    }
    if (!Cluster) {
      FBatch.Finish();
      FOffersBatch = 0;
      return false;
    }
    // The task did not start (no machine, the scheduler refused it, a machine lost at
    // once): the document goes back to this machine.
    EndFailedTask();
    FTaskLost = true;
    ErrorText = "The cluster's task for \"" + PdfFileName + "\" did not start.";
    return true;
  }
  if (Cluster) FTaskStartFailures = 0;
  std::string Answer;
  const bool Answered =
      FBatch.WriteText(PdfFileName + "\t" + ListFile + "\n") &&
      (Cluster ? AwaitTaskLine(Answer, TaskAnswerMilliseconds(ListFile))
               : FBatch.ReadLine(Answer, WaitLimit(FDocumentSeconds)));
  if (!Answered && Cluster) {
    // A task lost with its machine, cancelled or out of time, or a machine that no longer
    // answers: the task is ended, and the document is bound again on this machine.
    FBatch.Kill();
    FBatch.Finish();
    FTaskLost = true;
    ErrorText = "The cluster's task for \"" + PdfFileName + "\" ended without binding it.";
    return true;
  }
  if (!Answered && (FBatch.Stopped() || FBatch.TimedOut())) {
    ErrorText = FBatch.Stopped() ? AbortedByUserText : NoAnswerText(FPath, FDocumentSeconds);
    FBatch.Finish();
    return true;
  }
  if (!Answered) {
    // Ended while binding this document: reported as a one-shot call's end would be. The
    // next document starts the program anew.
    const TProcessResult Result = FBatch.Finish();
    ErrorText = EndText(FPath, Result);
    if (ErrorText.empty())
      ErrorText = "PDF converter \"" + FPath + "\" ended without binding \"" + PdfFileName + "\".";
    return true;
  }
  const size_t Blank = Answer.find(' ');
  ExitCode = DecimalOf(Answer.substr(0, Blank), -1);
  if (ExitCode == ecSuccess && Blank != std::string::npos) Bound = BoundPdfOf(Answer.substr(Blank + 1));
  // A failure's answer may carry its reason.
  if (ExitCode != ecSuccess && Blank != std::string::npos) ErrorText = WithReason(ExitCodeText(ExitCode), Answer.substr(Blank + 1));
  return true;
}
