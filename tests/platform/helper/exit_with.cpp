// A child program for the process tests.
//   exit_with CODE          ends with exit status CODE
//   exit_with signal N      ends by signal N
//   exit_with report FILE   writes its working directory and its standard input's
//                           first bytes (none expected) to FILE
//   exit_with touch:FILE    creates FILE (one argument, for the detached start)
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "signal") == 0) {
    ::signal(std::atoi(argv[2]), SIG_DFL);
    ::raise(std::atoi(argv[2]));
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "report") == 0) {
    char cwd[4096] = "";
    if (!::getcwd(cwd, sizeof cwd)) return 1;
    char input[16];
    ssize_t n = ::read(STDIN_FILENO, input, sizeof input);
    std::ofstream(argv[2]) << cwd << "\n" << n << "\n";
    return 0;
  }
  if (argc == 2 && std::strncmp(argv[1], "touch:", 6) == 0) {
    std::ofstream(argv[1] + 6) << "started\n";
    return 0;
  }
  return argc == 2 ? std::atoi(argv[1]) : 100;
}
