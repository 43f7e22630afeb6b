/*
 * Runs a built program in a throwaway home and returns its exit status with both output streams.
 * RunProgram may add the self-check option, then forks, gives the child the environment of the
 * TTestHome, and reads both pipes until they close before it waits for the child. A successful
 * dorvi-convert run is then searched for unexpected warnings, which become test failures. Other
 * functions prepare program folders with a substituted ScanBinder and read or write files.
 */
#include "uTestProgram.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

TTempFolder::TTempFolder() {
  std::string pattern = (fs::temp_directory_path() / "dorvi-e2e-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  FPath = pattern + "/";
}

TTempFolder::~TTempFolder() {
  // Taking an error code keeps remove_all from throwing out of a destructor for a file it cannot
  // delete.
  std::error_code ec;
  fs::remove_all(FPath, ec);
}

TTestHome::TTestHome() {
  for (const std::string& dir : {Home(), ConfigHome(), DataHome()}) fs::create_directories(dir);
}

// This is the child's whole environment: apart from PATH nothing is inherited, so the machine's
// own locale and settings do not reach the program through it.
std::vector<std::string> TTestHome::Environment() const {
  const char* path = std::getenv("PATH");
  return {"HOME=" + Home(), "XDG_CONFIG_HOME=" + ConfigHome(), "XDG_DATA_HOME=" + DataHome(),
          std::string("PATH=") + (path ? path : "/usr/bin:/bin"), "LC_ALL=C.UTF-8"};
}

std::string ProgramPath(const std::string& Name) {
  const char* dir = std::getenv("DORVI_BIN_DIR");
  return std::string(dir && *dir ? dir : DORVI_BIN_DIR) + "/" + Name;
}

std::string ReadFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& Path, const std::string& Bytes) {
  std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
  std::ofstream(Path, std::ios::binary | std::ios::trunc) << Bytes;
}

std::vector<std::string> WithVerify(const std::vector<std::string>& Args) {
  if (Args.empty() || fs::path(Args[0]).filename() != "dorvi-convert") return Args;
  for (const std::string& arg : Args)
    if (arg == "--verify" || arg == "--help" || arg == "-h" || arg == "--version") return Args;
  std::vector<std::string> args = Args;
  args.insert(args.begin() + 1, "--verify");
  return args;
}

namespace {

// Every conversion a test runs is a fresh one, and what the converter writes must pass
// its own check without a warning. Only placeholder documents (one page on purpose)
// may have links to pages they lack, which the check then only warns about.
void ExpectNoWarningsOfTheCheck(const TRunResult& Result) {
  // Lines above the marker are the ones searched; a run without the marker, or a failed one, is
  // left to the test itself.
  const size_t at = Result.Out.find("\nVerified: ");
  if (at == std::string::npos || Result.ExitStatus != 0) return;
  std::istringstream lines(Result.Out.substr(0, at));
  std::string line, unexpected;
  for (std::string l; std::getline(lines, l);)
    if (l.rfind("warning: ", 0) == 0 && l.find(" lies outside the ") == std::string::npos) unexpected += l + "\n";
  EXPECT_EQ(unexpected, "") << "the check of a fresh conversion warned:\n" << Result.Out;
}

}  // namespace

TRunResult RunProgram(const std::vector<std::string>& GivenArgs, const TTestHome& Home,
                      const std::function<void(const std::string&, int)>& OnOutLine, bool StartInterrupted) {
  const std::vector<std::string> Args = WithVerify(GivenArgs);
  int outPipe[2], errPipe[2];
  // Close-on-exec keeps the original pipe ends out of the program; the copies dup2 makes at 1 and
  // 2 do not carry the flag and stay open.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> env = Home.Environment();
  std::vector<char*> argv, envp;
  for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    // SIGINT is blocked before it is raised, or it could end the child here. Both the blocked mask
    // and the pending signal survive execve.
    if (StartInterrupted) {
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, SIGINT);
      sigprocmask(SIG_BLOCK, &set, nullptr);
      raise(SIGINT);
    }
    execve(argv[0], argv.data(), envp.data());
    // Reached when execve failed; _exit skips the exit handlers and stream buffers copied from the
    // test process.
    _exit(127);
  }
  // As long as the parent holds a write end, that pipe never reports its end and the loop below
  // would not finish.
  close(outPipe[1]);
  close(errPipe[1]);

  TRunResult result;
  std::string pendingLine;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int openPipes = 2;
  // Both pipes are served in one loop, because a child that fills a pipe nobody reads would block
  // while the parent waits on the other.
  while (openPipes > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        // poll ignores negative descriptors, so a finished pipe drops out while the other is still
        // read.
        fds[i].fd = -1;
        --openPipes;
        continue;
      }
      if (i == 1) {
        result.Err.append(buffer, n);
        continue;
      }
      result.Out.append(buffer, n);
      pendingLine.append(buffer, n);
      // One read may hold several lines or part of one, so the rest waits in pendingLine: "ab" and
      // then "c\nd" reports "abc" and keeps "d". A last line without a line break reaches Out but
      // not the callback.
      for (size_t nl; (nl = pendingLine.find('\n')) != std::string::npos;) {
        if (OnOutLine) OnOutLine(pendingLine.substr(0, nl), pid);
        pendingLine.erase(0, nl + 1);
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (fs::path(Args[0]).filename() == "dorvi-convert") ExpectNoWarningsOfTheCheck(result);
  return result;
}

std::string ConverterBinWith(const std::string& Folder, const std::string& Script) {
  const std::string bin = Folder + "bin/";
  fs::create_directories(bin);
  fs::copy_file(ProgramPath("dorvi-convert"), bin + "dorvi-convert", fs::copy_options::overwrite_existing);
  fs::copy(ProgramPath("data"), bin + "data", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  {
    std::ofstream converter(bin + "ScanBinder");
    converter << Script;
  }
  fs::permissions(bin + "ScanBinder", fs::perms::owner_all);
  return bin;
}

// exec lets the real ScanBinder take over the shell's process, so a signal sent to that process id
// reaches it, and "$@" passes the arguments on unchanged.
std::string SlowConverterBin(const std::string& Folder) {
  return ConverterBinWith(Folder, "#!/bin/sh\nsleep 0.3\nexec '" + ProgramPath("ScanBinder") + "' \"$@\"\n");
}

std::map<std::string, std::string> TreeFiles(const std::string& Folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(Folder))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), Folder).string()] = ReadFile(entry.path().string());
  return files;
}

// Sorting is needed because directory_iterator promises no order.
std::vector<std::string> FolderEntries(const std::string& Folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
