#pragma once
// Starting other programs: always with an argument vector, never through a shell.

#include <mutex>
#include <functional>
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
// in a process group of its own (Ctrl-C on the terminal is for the caller to handle,
// not for the child), and waits for its end. With ErrorOutput, the child's standard
// error is taken there (its last few kilobytes) instead of going to the caller's.
TProcessResult RunProcess(const std::vector<std::string>& Args,
                          const std::string& WorkingDirectory = {}, std::string* ErrorOutput = nullptr);

// RunProcess in the program's directory, as one number: the exit code (statuses 255 to
// 252 are -1 to -4); -1 when it cannot be started; a child ended by signal N gives the
// status 128 + N read as a signed 8-bit number (-127 to -64), never -1 to -4.
int RunAndWait(const std::vector<std::string>& Args);

// Starts Args[0] (searched on PATH when it has no "/") with the arguments Args without
// waiting, standard input from /dev/null, with the entries "NAME=VALUE" of Environment
// set in its environment. True when the program could be started; when it could not,
// errno holds the system's reason. OnEnd, when given, is
// called with how the program ended, on a thread of its own.
bool StartDetached(const std::vector<std::string>& Args, const std::vector<std::string>& Environment = {},
                   std::function<void(const TProcessResult&)> OnEnd = {});

// Opens File without waiting: with Parameters, starts File with the parameter text as
// its one argument; without, hands File (a path or URL) to xdg-open. True when the
// program could be started. OnFailed, when given, is called (on a thread of its own)
// when the program started but then ended with an exit status other than 0 or by a
// signal: xdg-open that finds no program for the file.
bool ShellOpen(const std::string& File, const std::string& Parameters,
               std::function<void(const TProcessResult&)> OnFailed = {});

// The error text of a ShellOpen that failed: "Error while executing the following
// command line:", CR LF, and the command it ran in double quotes.
std::string ShellOpenErrorText(const std::string& File, const std::string& Parameters);

// A child program that the caller talks to through its standard input and output, in a
// process group of its own. The channel is the caller's alone: it is closed in every
// other child. Ending the object closes the child's input and waits for its end.
class TPipedProcess {
public:
  TPipedProcess() = default;
  ~TPipedProcess();
  TPipedProcess(const TPipedProcess&) = delete;
  TPipedProcess& operator=(const TPipedProcess&) = delete;

  // Starts Args as RunProcess does; false when it cannot be started.
  bool Start(const std::vector<std::string>& Args, const std::string& WorkingDirectory = {});
  bool Running() const { return Pid > 0; }
  // Writes Text to the child's input whole; false when the child no longer reads.
  bool WriteText(const std::string& Text);
  // Reads one line of the child's output without its line end; false at its end.
  bool ReadLine(std::string& Line);
  // ReadLine that waits at most Milliseconds for the line: false with TimedOut set when
  // none came in that time (the child still runs).
  bool ReadLineWithin(std::string& Line, int Milliseconds, bool& TimedOut);
  // Closes the child's input and waits for its end; how it ended (not started when no
  // child was running).
  TProcessResult Finish();
  // Asks the child to stop (SIGTERM); the one call that another thread may make while
  // this one talks to the child.
  void Stop();
  // Ends the child and its process group at once (SIGKILL): for a child that does not
  // end when asked.
  void Kill();

private:
  std::mutex PidLock;  // between Stop and the start and end of the child
  int Pid = 0;
  int Channel = -1;  // our end of the child's standard input and output
  std::string Pending;  // output read beyond the last line handed out
};
