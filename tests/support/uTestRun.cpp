/*
 * Runs a program to its end through fork and execvp, with its three streams tied to files or its
 * standard output to a pipe.
 */
#include "uTestRun.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// In a forked child: replaces it by the program, or ends it with 127.
[[noreturn]] void Exec(const std::vector<std::string>& Args) {
  std::vector<char*> Argv;
  for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  execvp(Argv[0], Argv.data());
  _exit(127);
}

// Folds both ways of ending into one number. Signals lie above the exit codes, so signal 9 gives
// 1009; exit codes are read as signed bytes, so 255 gives -1 and 127 stays 127.
int StatusOf(pid_t Pid) {
  int Status = 0;
  waitpid(Pid, &Status, 0);
  if (WIFSIGNALED(Status)) return 1000 + WTERMSIG(Status);
  return static_cast<int8_t>(WEXITSTATUS(Status));
}

}  // namespace

int RunWithFiles(const std::vector<std::string>& Args, const std::filesystem::path& Input,
                 const std::filesystem::path& Output, const std::filesystem::path& Error) {
  const pid_t Pid = fork();
  if (Pid == 0) {
    // A stream that cannot be opened ends the child with 126, apart from the 127 of a failed
    // start.
    if (!freopen(Input.c_str(), "r", stdin) || !freopen(Output.c_str(), "w", stdout) ||
        !freopen(Error.c_str(), "w", stderr))
      _exit(126);
    Exec(Args);
  }
  return StatusOf(Pid);
}

std::string Capture(const std::vector<std::string>& Args) {
  int Pipe[2];
  if (pipe(Pipe) != 0) return {};
  const pid_t Pid = fork();
  if (Pid == 0) {
    dup2(Pipe[1], STDOUT_FILENO);
    close(Pipe[0]);
    close(Pipe[1]);
    Exec(Args);
  }
  // Without this the read loop would wait for ever on the parent's own write end.
  close(Pipe[1]);
  std::string Out;
  char Buf[4096];
  for (ssize_t N; (N = read(Pipe[0], Buf, sizeof Buf)) > 0;) Out.append(Buf, size_t(N));
  close(Pipe[0]);
  StatusOf(Pid);
  return Out;
}
