#include "uProcess.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <thread>

#include "uPlatformFolders.h"

extern char** environ;

namespace {

// The caller's environment with the entries "NAME=VALUE" of Changes set in it (an entry
// of the same name replaced).
std::vector<std::string> ChangedEnvironment(const std::vector<std::string>& Changes) {
  std::vector<std::string> result;
  const auto nameOf = [](const std::string& Entry) { return Entry.substr(0, Entry.find('=')); };
  for (char** e = environ; e && *e; ++e) {
    const std::string entry(*e);
    bool replaced = false;
    for (const auto& change : Changes) replaced = replaced || nameOf(change) == nameOf(entry);
    if (!replaced) result.push_back(entry);
  }
  result.insert(result.end(), Changes.begin(), Changes.end());
  return result;
}

// The file Program names: itself when it holds a "/", else the first executable file
// of that name in the folders of PATH. Found before the fork, so that the child only
// makes the calls that are safe between a fork and an exec.
std::string ResolveProgram(const std::string& Program) {
  if (Program.find('/') != std::string::npos) return Program;
  const char* Path = ::getenv("PATH");
  std::string Folders = Path ? Path : "/usr/local/bin:/usr/bin:/bin";
  size_t Start = 0;
  for (;;) {
    const size_t End = Folders.find(':', Start);
    const std::string Folder = Folders.substr(Start, End == std::string::npos ? std::string::npos : End - Start);
    // An empty entry is the working folder.
    const std::string Candidate = (Folder.empty() ? std::string(".") : Folder) + "/" + Program;
    if (::access(Candidate.c_str(), X_OK) == 0) return Candidate;
    if (End == std::string::npos) return Program;
    Start = End + 1;
  }
}

// Starts Args without waiting. The child's standard input is /dev/null, or InputFd, and
// its standard output OutputFd and standard error ErrorFd where given (>= 0). With
// OwnGroup it leads a process group of its own. With DieWithParent the system ends it
// (SIGKILL) when the thread that started it ends, also when the caller is killed, so
// that no child goes on writing files for a run that is gone. Environment changes as
// ChangedEnvironment. 0 when not started.
pid_t Spawn(const std::vector<std::string>& Args, const std::string& WorkingDirectory,
            bool OwnGroup = false, int InputFd = -1, int OutputFd = -1, int ErrorFd = -1,
            const std::vector<std::string>& Environment = {}, bool DieWithParent = false) {
  if (Args.empty() || Args[0].empty()) {
    errno = ENOENT;
    return 0;
  }
  const std::string Program = ResolveProgram(Args[0]);
  std::vector<char*> argv;
  for (const auto& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> changed;
  std::vector<char*> envp;
  if (!Environment.empty()) {
    changed = ChangedEnvironment(Environment);
    for (const auto& e : changed) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }
  char* const* const Env = envp.empty() ? environ : envp.data();
  // The child tells through this pipe why it could not run the program; the pipe closes
  // without a word when the program runs.
  int Report[2];
  if (::pipe2(Report, O_CLOEXEC) != 0) return 0;
  const pid_t Parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int Error = errno;
    ::close(Report[0]);
    ::close(Report[1]);
    errno = Error;
    return 0;
  }
  if (pid == 0) {
    // Only calls that are safe between fork and exec from here on.
    // The child starts with no signal blocked and the stop signals at their default: a
    // front end that blocks them in its threads (to take them on one thread of its own)
    // would otherwise hand the block on, and the child could not be stopped.
    struct sigaction Default {};
    Default.sa_handler = SIG_DFL;
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::sigaction(s, &Default, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    int Failure = 0;
    if (OwnGroup && ::setpgid(0, 0) != 0) Failure = errno;
    if (!Failure && DieWithParent) {
      if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) Failure = errno;
      // The caller may have been killed before the death signal was asked for.
      else if (::getppid() != Parent) ::_exit(127);
    }
    const int Null = InputFd >= 0 ? -1 : ::open("/dev/null", O_RDONLY);
    if (!Failure && ::dup2(InputFd >= 0 ? InputFd : Null, STDIN_FILENO) < 0) Failure = errno;
    if (!Failure && OutputFd >= 0 && ::dup2(OutputFd, STDOUT_FILENO) < 0) Failure = errno;
    if (!Failure && ErrorFd >= 0 && ::dup2(ErrorFd, STDERR_FILENO) < 0) Failure = errno;
    if (!Failure && !WorkingDirectory.empty() && ::chdir(WorkingDirectory.c_str()) != 0) Failure = errno;
    if (!Failure) {
      ::execve(Program.c_str(), argv.data(), Env);
      Failure = errno;
    }
    [[maybe_unused]] const ssize_t Told = ::write(Report[1], &Failure, sizeof Failure);
    ::_exit(127);
  }
  ::close(Report[1]);
  int Failure = 0;
  ssize_t Got;
  while ((Got = ::read(Report[0], &Failure, sizeof Failure)) < 0 && errno == EINTR) {
  }
  ::close(Report[0]);
  if (Got > 0) {
    int Status = 0;
    while (::waitpid(pid, &Status, 0) < 0 && errno == EINTR) {
    }
    errno = Failure;  // the caller reads the system's reason there
    return 0;
  }
  return pid;
}

// Ends the process group the child Pid leads, and the child itself should it have
// left the group.
void KillGroup(pid_t Pid, int Signal) {
  if (Pid <= 0) return;
  ::kill(-Pid, Signal);
  ::kill(Pid, Signal);
}

// A clock for the time bounds of waits.
double SecondsNow() {
  struct timespec Now {};
  ::clock_gettime(CLOCK_MONOTONIC, &Now);
  return double(Now.tv_sec) + double(Now.tv_nsec) / 1e9;
}

// How a wait within a limit went on: Poll waits for Fd (events Events) at most a slice,
// so that the stop and the time bound are asked often.
constexpr int WaitSliceMs = 50;

// Whether Limit, started at Start, ends the wait now: the stop asked, or the time up.
// Stopped and TimedOut say which.
bool LimitReached(const TWaitLimit& Limit, double Start, bool& Stopped, bool& TimedOut) {
  if (Limit.Stop && Limit.Stop()) Stopped = true;
  else if (Limit.Seconds > 0 && SecondsNow() - Start >= Limit.Seconds) TimedOut = true;
  return Stopped || TimedOut;
}

// Waits until Fd is ready for Events or Limit ends the wait; false for the latter.
bool PollWithin(int Fd, short Events, const TWaitLimit& Limit, double Start, bool& Stopped, bool& TimedOut) {
  for (;;) {
    if (LimitReached(Limit, Start, Stopped, TimedOut)) return false;
    struct pollfd Wait {Fd, Events, 0};
    const int Ready = ::poll(&Wait, 1, WaitSliceMs);
    if (Ready > 0) return true;
    if (Ready < 0 && errno != EINTR) return true;  // the read itself then tells
  }
}

// Waits for the end of the child Pid (not reaped: WNOWAIT) within Limit; false when
// Limit ended the wait.
bool AwaitEnd(pid_t Pid, const TWaitLimit& Limit, bool& Stopped, bool& TimedOut) {
  const double Start = SecondsNow();
  const int PidFd = int(::syscall(SYS_pidfd_open, Pid, 0));
  for (;;) {
    siginfo_t Info {};
    const int Waited = ::waitid(P_PID, id_t(Pid), &Info, WEXITED | WNOWAIT | WNOHANG);
    if (Waited == 0 && Info.si_pid == Pid) break;
    if (Waited < 0 && errno == ECHILD) break;
    if (LimitReached(Limit, Start, Stopped, TimedOut)) {
      if (PidFd >= 0) ::close(PidFd);
      return false;
    }
    if (PidFd >= 0) {
      struct pollfd Wait {PidFd, POLLIN, 0};
      ::poll(&Wait, 1, WaitSliceMs);
    } else {
      ::usleep(WaitSliceMs * 1000);
    }
  }
  if (PidFd >= 0) ::close(PidFd);
  return true;
}

// Waits for the child's end, also through interrupted waits; false when it cannot.
bool WaitFor(pid_t Pid, int& Status) {
  while (::waitpid(Pid, &Status, 0) < 0)
    if (errno != EINTR) return false;
  return true;
}

// How a child that was waited for ended.
TProcessResult ResultOf(int Status) {
  TProcessResult Result;
  Result.Started = true;
  if (WIFSIGNALED(Status)) {
    Result.Signaled = true;
    Result.Signal = WTERMSIG(Status);
    Result.ExitCode = static_cast<signed char>(128 + Result.Signal);
  } else {
    Result.ExitCode = static_cast<signed char>(WEXITSTATUS(Status));
  }
  return Result;
}

}  // namespace

TProcessResult RunProcess(const std::vector<std::string>& Args, const std::string& WorkingDirectory,
                          std::string* ErrorOutput, const TWaitLimit& Limit) {
  TProcessResult result;
  const std::string folder = WorkingDirectory.empty() ? ProgramDirectory() : WorkingDirectory;
  int errorPipe[2] = {-1, -1};
  if (ErrorOutput && ::pipe2(errorPipe, O_CLOEXEC) != 0) ErrorOutput = nullptr;
  pid_t pid = Spawn(Args, folder, true, -1, -1, ErrorOutput ? errorPipe[1] : -1, {}, true);
  const double Start = SecondsNow();
  bool Stopped = false, TimedOut = false;
  if (ErrorOutput) {
    ::close(errorPipe[1]);
    ErrorOutput->clear();
    // Read to its end, so the child never waits on a full pipe; only the last part is
    // kept, where a program's final message stands.
    char buffer[1024];
    while (pid != 0 && PollWithin(errorPipe[0], POLLIN, Limit, Start, Stopped, TimedOut)) {
      const ssize_t got = ::read(errorPipe[0], buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      ErrorOutput->append(buffer, size_t(got));
      if (ErrorOutput->size() > 8192) ErrorOutput->erase(0, ErrorOutput->size() - 4096);
    }
    ::close(errorPipe[0]);
  }
  if (pid == 0) return result;
  if (Stopped || TimedOut || !AwaitEnd(pid, Limit, Stopped, TimedOut)) KillGroup(pid, SIGKILL);
  int status = 0;
  if (!WaitFor(pid, status)) return result;
  result = ResultOf(status);
  result.Stopped = Stopped;
  result.TimedOut = TimedOut;
  return result;
}

int RunAndWait(const std::vector<std::string>& Args) { return RunProcess(Args).ExitCode; }

namespace {

std::vector<std::string> ShellOpenArguments(const std::string& File, const std::string& Parameters) {
  return Parameters.empty() ? std::vector<std::string>{"xdg-open", File} : std::vector<std::string>{File, Parameters};
}

}  // namespace

bool ShellOpen(const std::string& File, const std::string& Parameters,
               std::function<void(const TProcessResult&)> OnFailed) {
  std::function<void(const TProcessResult&)> OnEnd;
  if (OnFailed)
    OnEnd = [OnFailed = std::move(OnFailed)](const TProcessResult& Result) {
      if (Result.Signaled || Result.ExitCode != 0) OnFailed(Result);
    };
  return StartDetached(ShellOpenArguments(File, Parameters), {}, std::move(OnEnd));
}

std::string ShellOpenErrorText(const std::string& File, const std::string& Parameters) {
  std::string Command;
  for (const std::string& Arg : ShellOpenArguments(File, Parameters)) Command += (Command.empty() ? "" : " ") + Arg;
  return "Error while executing the following command line:\r\n\"" + Command + "\"";
}

bool StartDetached(const std::vector<std::string>& Args, const std::vector<std::string>& Environment,
                   std::function<void(const TProcessResult&)> OnEnd) {
  pid_t pid = Spawn(Args, {}, false, -1, -1, -1, Environment);
  if (pid == 0) return false;
  // The caller does not wait; a detached waiter reaps the child when it ends.
  std::thread([pid, OnEnd = std::move(OnEnd)] {
    int status = 0;
    bool waited = true;
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno == EINTR) continue;
      waited = false;
      break;
    }
    if (OnEnd && waited) OnEnd(ResultOf(status));
  }).detach();
  return true;
}

TPipedProcess::~TPipedProcess() { Finish(); }

bool TPipedProcess::Start(const std::vector<std::string>& Args, const std::string& WorkingDirectory) {
  Finish();
  FStopped = FTimedOut = false;
  // One socket pair carries both directions: unlike a pipe, a socket can be written
  // without SIGPIPE (MSG_NOSIGNAL) when the child has ended.
  int Ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Ends) != 0) return false;
  const pid_t Child = Spawn(Args, WorkingDirectory.empty() ? ProgramDirectory() : WorkingDirectory, true,
                            Ends[1], Ends[1], -1, {}, true);
  {
    const std::lock_guard<std::mutex> Lock(PidLock);
    Pid = Child;
  }
  ::close(Ends[1]);
  Channel = Ends[0];
  if (Pid == 0) {
    Finish();
    return false;
  }
  return true;
}

bool TPipedProcess::WriteText(const std::string& Text) {
  size_t Done = 0;
  while (Channel >= 0 && Done < Text.size()) {
    const ssize_t Wrote = ::send(Channel, Text.data() + Done, Text.size() - Done, MSG_NOSIGNAL);
    if (Wrote < 0 && errno == EINTR) continue;
    if (Wrote <= 0) return false;
    Done += size_t(Wrote);
  }
  return Channel >= 0;
}

bool TPipedProcess::ReadLine(std::string& Line, const TWaitLimit& Limit) {
  FStopped = FTimedOut = false;
  const double Start = SecondsNow();
  for (;;) {
    const size_t End = Pending.find('\n');
    if (End != std::string::npos) {
      Line = Pending.substr(0, End);
      Pending.erase(0, End + 1);
      return true;
    }
    if (Channel < 0) return false;
    if ((Limit.Stop || Limit.Seconds > 0) && !PollWithin(Channel, POLLIN, Limit, Start, FStopped, FTimedOut)) {
      Kill();
      return false;
    }
    char Buffer[256];
    const ssize_t Got = ::read(Channel, Buffer, sizeof Buffer);
    if (Got < 0 && errno == EINTR) continue;
    if (Got <= 0) return false;
    Pending.append(Buffer, size_t(Got));
  }
}

TProcessResult TPipedProcess::Finish() {
  // Closing our end is the end of the child's input; it ends when it reads that.
  if (Channel >= 0) ::close(Channel);
  Channel = -1;
  Pending.clear();
  int Status = 0;
  const pid_t Child = Pid;
  if (Child <= 0) return TProcessResult{};
  // Waited for without being reaped, so that its number stays its own until Stop can no
  // longer see it; a child that does not end once its input is closed is ended.
  bool Stopped = false, TimedOut = false;
  if (!AwaitEnd(Child, TWaitLimit{FinishSeconds, {}}, Stopped, TimedOut)) {
    KillGroup(Child, SIGKILL);
    siginfo_t Info;
    while (::waitid(P_PID, id_t(Child), &Info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
  }
  {
    const std::lock_guard<std::mutex> Lock(PidLock);
    Pid = 0;
  }
  return WaitFor(Child, Status) ? ResultOf(Status) : TProcessResult{};
}

void TPipedProcess::Stop() {
  const std::lock_guard<std::mutex> Lock(PidLock);
  KillGroup(Pid, SIGTERM);
}

void TPipedProcess::Kill() {
  const std::lock_guard<std::mutex> Lock(PidLock);
  KillGroup(Pid, SIGKILL);
}

