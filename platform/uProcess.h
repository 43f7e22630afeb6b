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
  bool Stopped = false;   // true: ended by the caller because its wait was asked to stop
  bool TimedOut = false;  // true: ended by the caller because its wait took too long
};

// How long a wait for a child may last: at most Seconds (0: no bound), and only until
// Stop (asked every few hundredths of a second) answers true. A wait that ends on
// either ends the child's process group (SIGKILL) and is over within a second.
struct TWaitLimit {
  double Seconds = 0;
  std::function<bool()> Stop;
};

// Starts Args[0] (searched on PATH when it has no "/") with the arguments Args in
// WorkingDirectory (empty: the program's directory), standard input from /dev/null,
// in a process group of its own (Ctrl-C on the terminal is for the caller to handle,
// not for the child), and waits for its end within Limit. The child ends with the
// thread that started it (a death signal), also when the caller is killed. With
// ErrorOutput, the child's standard error is taken there (its last few kilobytes)
// instead of going to the caller's.
TProcessResult RunProcess(const std::vector<std::string>& Args,
                          const std::string& WorkingDirectory = {}, std::string* ErrorOutput = nullptr,
                          const TWaitLimit& Limit = {});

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
// process group of its own, ending with the thread that started it (a death signal),
// also when the caller is killed. The channel is the caller's alone: it is closed in
// every other child. Ending the object closes the child's input and waits for its end
// (FinishSeconds at most, then the child's group is ended).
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
  // Reads one line of the child's output without its line end within Limit; false at
  // its end, and when Limit ended the wait (then Stopped() or TimedOut() tells which,
  // and the child is ended).
  bool ReadLine(std::string& Line, const TWaitLimit& Limit = {});
  bool Stopped() const { return FStopped; }
  bool TimedOut() const { return FTimedOut; }
  // Closes the child's input and waits for its end, at most FinishSeconds, then ends
  // its group; how it ended (not started when no child was running).
  TProcessResult Finish();
  // Asks the child and its process group to stop (SIGTERM); the one call that another
  // thread may make while this one talks to the child.
  void Stop();
  // Ends the child and its process group at once (SIGKILL): for a child that does not
  // end when asked.
  void Kill();
  // How long Finish waits for a child to end once its input is closed.
  static constexpr double FinishSeconds = 10;

private:
  std::mutex PidLock;  // between Stop and the start and end of the child
  int Pid = 0;
  int Channel = -1;  // our end of the child's standard input and output
  std::string Pending;  // output read beyond the last line handed out
  bool FStopped = false;   // the last ReadLine ended on its Limit's stop
  bool FTimedOut = false;  // the last ReadLine ended on its Limit's time bound
};
