/*
 * Sends a result text to standard output or to a file and turns a failure of either into an error
 * text.
 */
#include "uResultWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "uFileFunctions.h"

std::string WriteResult(const std::string& Target, std::string_view Text) {
  if (Target == "-") {
    const bool Written = std::fwrite(Text.data(), 1, Text.size(), stdout) == Text.size();
    // Saved before fflush, which may overwrite the errno of a failed fwrite.
    const int Error = errno;
    if (std::fflush(stdout) != 0 || !Written)
      return std::string("cannot write to standard output: ") + std::strerror(Written ? errno : Error);
    return {};
  }
  if (const std::string Fault = WriteTextFile(Target, Text); !Fault.empty())
    return "cannot write to '" + Target + "': " + Fault;
  return {};
}
