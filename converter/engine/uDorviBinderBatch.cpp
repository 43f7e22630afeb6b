// The converter program's side of the batch protocol (see uBinderProtocol.h): one
// request a document to a program started once, and what its answer tells.

#include <sstream>

#include "uBinderProtocol.h"
#include "uDorviBinderExitText.h"
#include "uDorviConverterProgram.h"
#include "uDorviDocumentRanges.h"
#include "uFileWriter.h"

namespace {

// A path a batch request can carry: a request is one line, its two paths split by a tab.
bool FitsBatchRequest(const std::string& Path) { return Path.find_first_of("\r\n\t") == std::string::npos; }

// What a batch answer tells of a bound file after its exit code: "<pages> <md5 hex>",
// then maybe the pages left without text ("3,17"). Anything else tells nothing, and the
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

}  // namespace

bool TDorviConverterProgram::ConvertInBatch(const std::string& PdfFileName, const std::string& ListFile,
                                            int& ExitCode, std::string& ErrorText, TDorviBoundPdf& Bound) {
  if (!FAllowBatch || !FitsBatchRequest(PdfFileName) || !FitsBatchRequest(ListFile)) return false;
  if (FOffersBatch < 0) FOffersBatch = ProgramHolds(FPath, BinderBatchGreeting);
  if (!FOffersBatch) return false;
  if (!FBatch.Running()) {
    std::string Greeting;
    std::vector<std::string> Args{FPath, BinderBatchOption};
    // The PDFs go where the run flushes its finished files at once: a program that can
    // leaves them unflushed.
    if (FlushIsDeferred(PdfFileName)) {
      if (FOffersDeferredFlush < 0) FOffersDeferredFlush = ProgramHolds(FPath, BinderDeferredFlushGreeting);
      if (FOffersDeferredFlush) Args.push_back(BinderDeferredFlushOption);
    }
    AddRecognitionArguments(Args);
    if (!FBatch.Start(Args) || !FBatch.ReadLine(Greeting) ||
        Greeting != BinderBatchGreeting) {
      FBatch.Finish();
      FOffersBatch = 0;
      return false;
    }
  }
  std::string Answer;
  if (!FBatch.WriteText(PdfFileName + "\t" + ListFile + "\n") || !FBatch.ReadLine(Answer)) {
    // Ended while binding this document: told as a one-shot call's end would be. The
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
