#pragma once
// Programs started with an argument vector and files for their streams, for the
// ScanBinder tests (whole files: ReadFile and WriteFile of uTestProgram.h).

#include <filesystem>
#include <string>
#include <vector>

#include "uTestProgram.h"

// Runs a program found on PATH, its standard input, output and error from and to the
// given files. The exit status as a signed byte (so 255 is -1), 1000 + the signal number
// when a signal ended it, 126 when a stream cannot be opened, 127 when it cannot start.
int RunWithFiles(const std::vector<std::string>& Args, const std::filesystem::path& Input,
                 const std::filesystem::path& Output, const std::filesystem::path& Error = "/dev/null");

// Standard output of a program found on PATH; its standard error is left as it is.
std::string Capture(const std::vector<std::string>& Args);
