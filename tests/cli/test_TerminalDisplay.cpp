// dorvi-convert on a pseudo-terminal of 80 columns: the drawn lines never wrap, also
// with a destination path longer than the terminal, and a stop confirmed after Ctrl-C
// shows the stopped step as "[stop]", never as "[FAIL]".

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

#include "uTerminalText.h"
#include "uTestProgram.h"

namespace fs = std::filesystem;

namespace {

struct TTerminalRun {
  int ExitStatus = -1;
  std::string Output;  // everything written to the terminal
};

// Runs Args on a new pseudo-terminal of 80 columns as its standard input, output and
// error. OnOutput sees the output so far after every read and may write to the
// terminal (Master) or signal the program (Pid).
TTerminalRun RunOnTerminal(const std::vector<std::string>& Args, const TTestHome& Home,
                           const std::function<void(const std::string& Output, int Master, int Pid)>& OnOutput) {
  std::vector<std::string> env = Home.Environment();
  env.push_back("TERM=xterm");
  const std::vector<std::string> args = WithVerify(Args);
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  winsize size{};
  size.ws_row = 40;
  size.ws_col = 80;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  TTerminalRun run;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char buffer[4096];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program has ended
    run.Output.append(buffer, n);
    if (OnOutput) OnOutput(run.Output, master, pid);
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  run.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The lines the display drew (each begins with the clear-line code), without escape
// codes.
std::vector<std::string> DrawnLines(const std::string& Output) {
  std::vector<std::string> lines;
  const std::string clear = "\x1b[2K";
  for (size_t p = 0; (p = Output.find(clear, p)) != std::string::npos;) {
    p += clear.size();
    size_t end = Output.find_first_of("\r\n\x1b", p);
    lines.push_back(Output.substr(p, end == std::string::npos ? std::string::npos : end - p));
  }
  return lines;
}

class TerminalDisplay : public testing::Test {
protected:
  std::string Sample() {
    TRunResult r = RunProgram({ProgramPath("dorvi-sample"), "--pages", "40", Work.Path() + "sample"}, Home);
    EXPECT_EQ(r.ExitStatus, 0) << r.Err;
    return Work.Path() + "sample/DS000001_001";
  }
  TTempFolder Work;
  TTestHome Home;
};

TEST_F(TerminalDisplay, NoDrawnLineWrapsAtEightyColumns) {
  std::string index = Sample();
  std::string destination = Work.Path() + std::string(90, 'd') + "/" + std::string(40, 'e');
  TTerminalRun r = RunOnTerminal({ProgramPath("dorvi-convert"), index, destination}, Home, {});
  EXPECT_EQ(r.ExitStatus, 0) << r.Output;
  std::vector<std::string> lines = DrawnLines(r.Output);
  ASSERT_GT(lines.size(), 17u) << r.Output;
  // The progress texts name files below the long destination; however long, no drawn
  // line reaches the last column (where the terminal would wrap it).
  for (const std::string& line : lines) EXPECT_LE(TextWidth(line), 79u) << line;
  EXPECT_NE(r.Output.find("[ ok ] 14 Copy content of utils directory"), std::string::npos);
}

TEST_F(TerminalDisplay, ConfirmedCtrlCShowsStop) {
  std::string index = Sample();
  // The page-image converter slowed down, so that the run is still in step 06 when the
  // question is answered.
  std::string bin = SlowConverterBin(Work.Path());

  bool interrupted = false, answered = false;
  TTerminalRun r = RunOnTerminal({bin + "dorvi-convert", index, Work.Path() + "out"}, Home,
                                 [&](const std::string& Output, int Master, int Pid) {
                                   if (!interrupted && Output.find("[ .. ] 06 Create documents") != std::string::npos) {
                                     kill(Pid, SIGINT);
                                     interrupted = true;
                                   }
                                   if (interrupted && !answered &&
                                       Output.find("Do you really want to cancel?") != std::string::npos &&
                                       Output.find("[n] No: ") != std::string::npos) {
                                     ASSERT_EQ(write(Master, "y\n", 2), 2);
                                     answered = true;
                                   }
                                 });
  ASSERT_TRUE(answered) << r.Output;
  EXPECT_EQ(r.ExitStatus, 3) << r.Output;
  std::string last = r.Output.substr(r.Output.rfind("00 Read label.txt"));
  // The stop takes effect at the run's next check, in step 06 or, on a slow machine,
  // in a later step; the step it ended shows "[stop]".
  EXPECT_NE(last.find("[stop] "), std::string::npos) << last;
  EXPECT_EQ(last.find("[FAIL]"), std::string::npos) << last;
  EXPECT_FALSE(fs::exists(Work.Path() + "out/DS000001/01.00"));
}

}  // namespace
