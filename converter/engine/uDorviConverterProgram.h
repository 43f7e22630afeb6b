#pragma once
// The converter program as one binding thread starts and keeps it: a program that speaks
// the batch protocol once for every document, any other once per document.

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "uProcess.h"

class TDorviClusterTasks;
class TDorviDocumentCache;
class TWorkSlots;

// How long the converter program may take before it is ended: for its greeting, and for
// a document, a base and a share for each page (far more with text recognition).
inline constexpr double BinderGreetingSeconds = 120;
inline constexpr double BinderDocumentSeconds = 120;
inline constexpr double BinderPageSeconds = 20;
inline constexpr double BinderRecognisedPageSeconds = 300;

// The error text of a converter program that did not answer within Seconds.
std::string NoAnswerText(const std::string& Program, double Seconds);

// What the converter program reported of a PDF it has just written, so that it need not
// be read back: its page count (-1 when not reported) and the MD5 digest of its bytes
// (empty when not reported).
struct TDorviBoundPdf {
  int PageCount = -1;
  std::string Checksum;
  // Pages (from 1) that text recognition had to leave without text.
  std::vector<int> PagesWithoutText;
};

// What a run binds every document with, whichever thread binds it: the converter program,
// the languages of text recognition (empty: none) and the document cache (none when null).
struct TDorviBindSettings {
  std::string ConverterPath;
  std::string Languages;
  TDorviDocumentCache* Cache = nullptr;
  bool RotatePages = false;  // with recognition: pages found turned are shown upright
};

// The converter program (DorviGlobals().ConverterPath) as one binding thread uses it: a
// program that speaks the batch protocol is started once and kept for every document the
// thread binds; any other program is started once per document with the one-shot call.
class TDorviConverterProgram {
public:
  // With AllowBatch false every document takes the one-shot call. Languages: the text
  // recognition asked for ("eng+deu"; empty: none), passed to a program that offers it.
  // With RotatePages, pages that recognition found turned are shown upright.
  explicit TDorviConverterProgram(std::string Path, bool AllowBatch = true, std::string Languages = {},
                                  bool RotatePages = false);
  // The program of a run's binding thread: the batch protocol allowed, the run's
  // languages, its cache and its showing of turned pages attached.
  explicit TDorviConverterProgram(const TDorviBindSettings& Settings);
  TDorviConverterProgram(const TDorviConverterProgram&) = delete;
  TDorviConverterProgram& operator=(const TDorviConverterProgram&) = delete;

  const std::string& Path() const { return FPath; }
  // Where documents bound before are taken from and new ones are kept; none when null.
  TDorviDocumentCache* Cache = nullptr;
  // The run's shared slots of text recognition, handed to a program that takes them, so
  // that it may read several pages of a document at once where slots are free; none
  // when null.
  TWorkSlots* Slots = nullptr;
  // The cluster whose tasks run the batch program instead of a child of this process;
  // none when null. A task that could not start, ended without an answer or gave none
  // in time leaves the document unbound (TaskLost), for this machine to bind.
  TDorviClusterTasks* Cluster = nullptr;
  // With Cluster: starts the task before a document is handed to it, so that a worker
  // whose task still waits for a machine holds no document meanwhile (the documents go
  // to the workers whose tasks run). Returns at once when the task runs; may wait long.
  void PrepareTask();
  // Whether the last Convert lost its cluster task before the document was bound.
  bool TaskLost() const { return FTaskLost; }
  // Binds the images the list file names into the PDF: the error text of the failure,
  // empty on success. Bound, when given, receives what the program reported of the file.
  // Pages: how many pages the list names (for the time bound of the wait; 0: one).
  std::string Convert(const std::string& PdfFileName, const std::string& ListFile,
                      TDorviBoundPdf* Bound = nullptr, size_t Pages = 0);
  // Asks a batch program with text recognition to stop between two pages (it leaves no
  // file of the document it was on); may be called from any thread.
  void Interrupt();

private:
  std::string FPath;
  bool FAllowBatch;
  std::string FLanguages;  // empty unless the program offers recognition
  int FOffersBatch = -1;  // unknown until the first document; then 0 or 1
  int FOffersSlots = -1;  // the same for the shared slots
  int FOffersDeferredFlush = -1;  // the same for leaving the flush to the caller
  bool FLeaveFlush = false;       // the batch is started to leave the flush to this run
  bool FRotatePages = false;
  int FOffersRotation = -1;  // the same for showing turned pages upright
  int FOffersCluster = -1;  // the same for the leading options of a cluster's task
  bool FTaskLost = false;
  int FTaskStartFailures = 0;  // in a row: after a few, this worker binds on this machine
  // Starts the batch program, as a cluster task when Cluster is set; false when it did not
  // greet as the protocol says.
  bool StartBatch();
  // Ends a cluster's task that did not start, and counts it.
  void EndFailedTask();
  // A cluster's task: the scheduler's name of it, and a stop asked for while the thread
  // waits for it.
  std::string FTaskName;
  std::atomic<bool> FStopAsked{false};
  // Waits for the task's next line: false when it ended, did not answer within
  // Milliseconds, is no longer run by the scheduler, or does not end within moments of
  // a stop; the task is then ended for good.
  bool AwaitTaskLine(std::string& Line, int Milliseconds);
  // The arguments of text recognition at the end of a call.
  void AddRecognitionArguments(std::vector<std::string>& Args);
  TPipedProcess FBatch;
  // The limit of a wait for the program: its time bound, and a stop of the run, after
  // which the program has a second to stop on its own before it is ended.
  static TWaitLimit WaitLimit(double Seconds);
  // The time bound of the document being bound.
  double FDocumentSeconds = BinderDocumentSeconds;
  // The exit code the batch program answered, or an error text in ErrorText when it did
  // not answer; false when the batch program cannot be used (one-shot call instead).
  bool ConvertInBatch(const std::string& PdfFileName, const std::string& ListFile, int& ExitCode,
                      std::string& ErrorText, TDorviBoundPdf& Bound);
};

// Whether the program file holds a greeting of the protocol (the batch protocol's, or
// text recognition's): only such a program is ever started with the protocol's options.
bool ProgramHolds(const std::string& Program, std::string_view Greeting);
