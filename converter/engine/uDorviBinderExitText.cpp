/*
 * Turns the way a converter process ended into a message for the user; an empty text means the end
 * matches no known failure.
 */
#include "uDorviBinderExitText.h"

#include <string.h>

#include "uBinderProtocol.h"

std::string ExitCodeText(int ExitCode) {
  switch (ExitCode) {
    case ecBadArguments: return "One of the parameters was not used correctly. (Ririzaze-Lib)";
    case ecPdfNotWritten: return "PDF could not be created. File might be locked. (Ririzaze-Lib)";
    case ecImageNotRead: return "Tiff image could not be read. (Ririzaze-Lib)";
    case ecListNotRead: return "Config file could not be read. (Ririzaze-Lib)";
    default: return {};
  }
}

std::string WithReason(const std::string& Text, std::string Reason) {
  // Trailing line ends go first, or the search below would stop at the last one and leave nothing:
  // "a\r\nb\r\n" is cut to "a\r\nb", then to "b".
  while (!Reason.empty() && (Reason.back() == '\n' || Reason.back() == '\r' || Reason.back() == ' '))
    Reason.pop_back();
  const size_t LineStart = Reason.find_last_of("\r\n");
  if (LineStart != std::string::npos) Reason.erase(0, LineStart + 1);
  // Without a failure text there is nothing to explain, so a reason on its own is dropped.
  if (Text.empty() || Reason.empty()) return Text;
  return Text + "\r\n" + Reason;
}

std::string EndText(const std::string& Program, const TProcessResult& Result) {
  if (!Result.Started) return ExitCodeText(ecBadArguments);
  if (Result.Signaled)
    return "PDF converter \"" + Program + "\" was ended by signal " + std::to_string(Result.Signal) +
           " (" + strsignal(Result.Signal) + ").";
  return ExitCodeText(Result.ExitCode);
}
