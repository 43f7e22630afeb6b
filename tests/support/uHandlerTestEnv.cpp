/*
 * Starts a program with the test process's current environment and collects what it prints through
 * a pipe until that pipe closes. Both public calls share one helper; they differ in whether
 * standard error joins the output and whether the exit status is handed back.
 */
#include "uHandlerTestEnv.h"

#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

TCaptured Run(const std::vector<std::string>& Args, bool WithErrors) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  TCaptured result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  if (WithErrors) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  for (const auto& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must go before the reading starts, or read would never see
  // the end of the output.
  close(pipeFds[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) result.Output.append(buffer, size_t(n));
  close(pipeFds[0]);
  // A failed start leaves no child to wait for, so Status stays -1.
  if (rc == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.Status = WEXITSTATUS(status);
  }
  return result;
}

}  // namespace

std::string CaptureOutput(const std::vector<std::string>& Args) { return Run(Args, false).Output; }

TCaptured RunCaptured(const std::vector<std::string>& Args) { return Run(Args, true); }
