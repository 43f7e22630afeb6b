#include "uProcess.h"

#include <spawn.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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

// Starts Args without waiting. The child's standard input is /dev/null, or InputFd, and
// its standard output OutputFd and standard error ErrorFd where given (>= 0). With
// OwnGroup it leads a process group of its own. Environment changes as
// ChangedEnvironment. 0 when not started.
pid_t Spawn(const std::vector<std::string>& Args, const std::string& WorkingDirectory,
            bool OwnGroup = false, int InputFd = -1, int OutputFd = -1, int ErrorFd = -1,
            const std::vector<std::string>& Environment = {}) {
  if (Args.empty() || Args[0].empty()) {
    errno = ENOENT;
    return 0;
  }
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

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (InputFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, InputFd, STDIN_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (OutputFd >= 0) posix_spawn_file_actions_adddup2(&actions, OutputFd, STDOUT_FILENO);
  if (ErrorFd >= 0) posix_spawn_file_actions_adddup2(&actions, ErrorFd, STDERR_FILENO);
  if (!WorkingDirectory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, WorkingDirectory.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The child starts with no signal blocked and the stop signals at their default: a
  // front end that blocks them in its threads (to take them on one thread of its own)
  // would otherwise hand the block on, and the child could not be stopped.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t none, stops;
  sigemptyset(&none);
  sigemptyset(&stops);
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&stops, s);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &stops);
  if (OwnGroup) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  posix_spawnattr_setflags(&attributes, flags);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.empty() ? environ : envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) errno = rc;  // the caller reads the system's reason there
  return rc == 0 ? pid : 0;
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
                          std::string* ErrorOutput) {
  TProcessResult result;
  const std::string folder = WorkingDirectory.empty() ? ProgramDirectory() : WorkingDirectory;
  int errorPipe[2] = {-1, -1};
  if (ErrorOutput && ::pipe2(errorPipe, O_CLOEXEC) != 0) ErrorOutput = nullptr;
  pid_t pid = Spawn(Args, folder, true, -1, -1, ErrorOutput ? errorPipe[1] : -1);
  if (ErrorOutput) {
    ::close(errorPipe[1]);
    ErrorOutput->clear();
    // Read to its end, so the child never waits on a full pipe; only the last part is
    // kept, where a program's final message stands.
    char buffer[1024];
    for (;;) {
      const ssize_t got = ::read(errorPipe[0], buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      ErrorOutput->append(buffer, size_t(got));
      if (ErrorOutput->size() > 8192) ErrorOutput->erase(0, ErrorOutput->size() - 4096);
    }
    ::close(errorPipe[0]);
  }
  if (pid == 0) return result;
  int status = 0;
  if (!WaitFor(pid, status)) return result;
  return ResultOf(status);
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
  // One socket pair carries both directions: unlike a pipe, a socket can be written
  // without SIGPIPE (MSG_NOSIGNAL) when the child has ended.
  int Ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Ends) != 0) return false;
  const pid_t Child = Spawn(Args, WorkingDirectory.empty() ? ProgramDirectory() : WorkingDirectory, true,
                            Ends[1], Ends[1]);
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

bool TPipedProcess::ReadLine(std::string& Line) {
  for (;;) {
    const size_t End = Pending.find('\n');
    if (End != std::string::npos) {
      Line = Pending.substr(0, End);
      Pending.erase(0, End + 1);
      return true;
    }
    if (Channel < 0) return false;
    char Buffer[256];
    const ssize_t Got = ::read(Channel, Buffer, sizeof Buffer);
    if (Got < 0 && errno == EINTR) continue;
    if (Got <= 0) return false;
    Pending.append(Buffer, size_t(Got));
  }
}

bool TPipedProcess::ReadLineWithin(std::string& Line, int Milliseconds, bool& TimedOut) {
  TimedOut = false;
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Milliseconds);
  for (;;) {
    if (Pending.find('\n') != std::string::npos || Channel < 0) return ReadLine(Line);
    const auto Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now()).count();
    if (Left <= 0) {
      TimedOut = true;
      return false;
    }
    pollfd Poll{Channel, POLLIN, 0};
    const int Ready = ::poll(&Poll, 1, int(std::min<long long>(Left, 1000)));
    if (Ready < 0 && errno != EINTR) return false;
    if (Ready <= 0) continue;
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
  // longer see it.
  siginfo_t Info;
  while (::waitid(P_PID, id_t(Child), &Info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  {
    const std::lock_guard<std::mutex> Lock(PidLock);
    Pid = 0;
  }
  return WaitFor(Child, Status) ? ResultOf(Status) : TProcessResult{};
}

void TPipedProcess::Stop() {
  const std::lock_guard<std::mutex> Lock(PidLock);
  if (Pid > 0) ::kill(Pid, SIGTERM);
}

void TPipedProcess::Kill() {
  const std::lock_guard<std::mutex> Lock(PidLock);
  // The child leads a process group of its own: its helpers go with it.
  if (Pid > 0 && ::kill(-Pid, SIGKILL) != 0) ::kill(Pid, SIGKILL);
}
