#include "uProcess.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fcntl.h>
#include <thread>

#include "uPlatformFolders.h"

extern char** environ;

namespace {

// Starts Args without waiting; the child's standard input is /dev/null. 0 when not started.
pid_t Spawn(const std::vector<std::string>& Args, const std::string& WorkingDirectory) {
  if (Args.empty() || Args[0].empty()) return 0;
  std::vector<char*> argv;
  for (const auto& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!WorkingDirectory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, WorkingDirectory.c_str());
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : 0;
}

}  // namespace

TProcessResult RunProcess(const std::vector<std::string>& Args, const std::string& WorkingDirectory) {
  TProcessResult result;
  pid_t pid = Spawn(Args, WorkingDirectory.empty() ? ProgramDirectory() : WorkingDirectory);
  if (pid == 0) return result;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return result;
  }
  result.Started = true;
  if (WIFSIGNALED(status)) {
    result.Signaled = true;
    result.Signal = WTERMSIG(status);
    result.ExitCode = static_cast<signed char>(128 + result.Signal);
  } else {
    result.ExitCode = static_cast<signed char>(WEXITSTATUS(status));
  }
  return result;
}

int RunAndWait(const std::vector<std::string>& Args) { return RunProcess(Args).ExitCode; }

bool ShellOpen(const std::string& File, const std::string& Parameters) {
  return StartDetached(Parameters.empty() ? std::vector<std::string>{"xdg-open", File}
                                          : std::vector<std::string>{File, Parameters});
}

bool StartDetached(const std::vector<std::string>& Args) {
  pid_t pid = Spawn(Args, {});
  if (pid == 0) return false;
  // The caller does not wait; a detached waiter reaps the child when it ends.
  std::thread([pid] {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}
