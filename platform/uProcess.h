#pragma once
// Starting other programs: always with an argument vector, never through a shell.

#include <string>
#include <vector>

// How a child program ended.
struct TProcessResult {
  bool Started = false;   // false: it could not be started
  bool Signaled = false;  // true: it was ended by signal Signal
  int Signal = 0;
  int ExitCode = -1;      // its exit status read as a signed 8-bit number (255 -> -1)
};

// Starts Args[0] (searched on PATH when it has no "/") with the arguments Args in
// WorkingDirectory (empty: the program's directory), standard input from /dev/null,
// and waits for its end.
TProcessResult RunProcess(const std::vector<std::string>& Args,
                          const std::string& WorkingDirectory = {});

// RunProcess in the program's directory, as one number: the exit code (statuses 255 to
// 252 are -1 to -4); -1 when it cannot be started; a child ended by signal N gives the
// status 128 + N read as a signed 8-bit number (-127 to -64), never -1 to -4.
int RunAndWait(const std::vector<std::string>& Args);

// Starts Args[0] (searched on PATH when it has no "/") with the arguments Args without
// waiting, standard input from /dev/null. True when the program could be started.
bool StartDetached(const std::vector<std::string>& Args);

// Opens File without waiting: with Parameters, starts File with the parameter text as
// its one argument; without, hands File (a path or URL) to xdg-open. True when the
// program could be started.
bool ShellOpen(const std::string& File, const std::string& Parameters);
