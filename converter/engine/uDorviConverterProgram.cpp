#include "uDorviConverterProgram.h"

#include <algorithm>
#include <fstream>

#include "uBinderProtocol.h"
#include "uDorviBinderExitText.h"
#include "uDorviRecognitionLanguages.h"
#include "uWorkSlots.h"

bool ProgramHolds(const std::string& Program, const std::string_view Greeting) {
  std::ifstream In(Program, std::ios::binary);
  std::string Window;
  char Buffer[1 << 16];
  while (In.read(Buffer, sizeof Buffer) || In.gcount() > 0) {
    // The last bytes of the previous block go first, for a greeting across the border.
    const size_t Keep = std::min(Window.size(), Greeting.size() - 1);
    Window.erase(0, Window.size() - Keep);
    Window.append(Buffer, size_t(In.gcount()));
    if (Window.find(Greeting) != std::string::npos) return true;
  }
  return false;
}

TDorviConverterProgram::TDorviConverterProgram(std::string Path, bool AllowBatch, std::string Languages)
    : FPath(std::move(Path)), FAllowBatch(AllowBatch) {
  if (!Languages.empty() && OffersTextRecognition(FPath)) FLanguages = std::move(Languages);
}

void TDorviConverterProgram::AddRecognitionArguments(std::vector<std::string>& Args) {
  if (FLanguages.empty()) return;
  if (Slots) {
    if (FOffersSlots < 0) FOffersSlots = ProgramHolds(FPath, BinderSlotsGreeting);
    if (FOffersSlots) Args.push_back(BinderSlotsOption + Slots->Path());
  }
  Args.push_back(BinderRecognitionOption + FLanguages);
}

void TDorviConverterProgram::Interrupt() {
  // Only a program with recognition stops between pages; any other finishes its document
  // in moments.
  if (!FLanguages.empty()) FBatch.Stop();
}

std::string TDorviConverterProgram::Convert(const std::string& PdfFileName, const std::string& ListFile,
                                            TDorviBoundPdf* Bound) {
  int ExitCode = 0;
  std::string ErrorText;
  TDorviBoundPdf Told;
  if (Bound) *Bound = Told;
  if (ConvertInBatch(PdfFileName, ListFile, ExitCode, ErrorText, Told)) {
    if (Bound && ErrorText.empty() && ExitCodeText(ExitCode).empty()) *Bound = Told;
    if (!ErrorText.empty()) return ErrorText;
    return ExitCodeText(ExitCode);
  }
  std::vector<std::string> Args{FPath, "-p" + PdfFileName, "-c" + ListFile};
  AddRecognitionArguments(Args);
  std::string Reason;
  const TProcessResult Result = RunProcess(Args, {}, &Reason);
  return Result.Signaled ? EndText(FPath, Result) : WithReason(EndText(FPath, Result), Reason);
}
