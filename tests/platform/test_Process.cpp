#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <chrono>
#include <filesystem>
#include <string>
#include <future>
#include <thread>

#include "uTestTempDir.h"
#include "uPlatformFolders.h"
#include "uProcess.h"

namespace {

const std::string Helper = DORVI_EXIT_WITH;

TEST(RunAndWait, ExitStatusesAsSignedBytes) {
  // The status byte is read as signed: 255 gives 255 - 256 = -1 and 128 gives -128, so 127 is the
  // largest positive code.
  struct Case { const char* status; int code; } cases[] = {
      {"0", 0}, {"1", 1}, {"127", 127}, {"255", -1}, {"254", -2}, {"253", -3}, {"252", -4}, {"128", -128}};
  for (const auto& c : cases) EXPECT_EQ(RunAndWait({Helper, c.status}), c.code) << c.status;
}

TEST(RunAndWait, ProgramThatCannotStart) {
  TTestTempDir dir;
  std::string notExecutable = dir.Write("plain.txt", "#!/bin/sh\nexit 0\n");
  for (const std::string& program : {dir.Path + "missing", notExecutable, dir.Path, std::string()}) {
    // Status 255 also gives -1, so this value alone does not tell a failed start; Started does.
    EXPECT_EQ(RunAndWait({program}), -1) << program;
    EXPECT_FALSE(RunProcess({program}).Started) << program;
  }
  EXPECT_EQ(RunAndWait({}), -1);
}

TEST(RunAndWait, SignalIsDistinguishable) {
  TProcessResult result = RunProcess({Helper, "signal", std::to_string(SIGSEGV)});
  EXPECT_TRUE(result.Started);
  EXPECT_TRUE(result.Signaled);
  EXPECT_EQ(result.Signal, SIGSEGV);
  int code = RunAndWait({Helper, "signal", std::to_string(SIGKILL)});
  // SIGKILL is 9: 128 + 9 = 137, as a signed byte 137 - 256 = -119, well below the -1 to -4 that
  // statuses 255 to 252 give.
  EXPECT_EQ(code, static_cast<signed char>(128 + SIGKILL));
  EXPECT_LT(code, -4);
  EXPECT_FALSE(RunProcess({Helper, "3"}).Signaled);
}

// A front end blocks the stop signals in its threads to take them on one thread of its
// own; the programs it starts must still be stoppable by them.
TEST(TPipedProcess, ChildStartsWithNoSignalBlockedAndStopEndsIt) {
  sigset_t Stops, Before;
  sigemptyset(&Stops);
  for (const int S : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&Stops, S);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &Stops, &Before), 0);
  TPipedProcess Child;
  // grep inherits the shell's signal mask and prints it; read then keeps the shell alive, so that
  // Stop has something to end.
  const bool Started = Child.Start({"/bin/sh", "-c", "grep SigBlk /proc/self/status; read line"});
  // Restored before the ASSERT, which leaves the test on failure and would keep the signals
  // blocked for later tests.
  pthread_sigmask(SIG_SETMASK, &Before, nullptr);
  ASSERT_TRUE(Started);
  std::string Line;
  ASSERT_TRUE(Child.ReadLine(Line));
  EXPECT_EQ(Line, "SigBlk:\t0000000000000000");
  // The child waits for input that never comes; Stop ends it by SIGTERM.
  Child.Stop();
  const TProcessResult End = Child.Finish();
  EXPECT_TRUE(End.Signaled);
  EXPECT_EQ(End.Signal, SIGTERM);
}

// Whether the process Pid ends within Seconds (a bound for a test that would otherwise
// hang, never a measure): waited for through its pidfd, as it is not our child.
bool EndsWithin(pid_t Pid, int Seconds) {
  const int Fd = int(syscall(SYS_pidfd_open, Pid, 0));
  if (Fd < 0) return errno == ESRCH;
  struct pollfd End {Fd, POLLIN, 0};
  const bool Ended = poll(&End, 1, Seconds * 1000) == 1;
  close(Fd);
  return Ended;
}

// A child the converter talks to or waits for ends when the process that started it is
// killed, so that it cannot go on writing files for a run that is gone.
TEST(TPipedProcess, ChildEndsWhenItsStarterIsKilled) {
  const struct { const char* Name; bool Piped; } Cases[] = {{"piped", true}, {"waited for", false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    int Report[2];
    ASSERT_EQ(pipe(Report), 0);
    const pid_t Starter = fork();
    ASSERT_GE(Starter, 0);
    if (Starter == 0) {
      // Tells the number of the child it started, then waits to be killed.
      const std::string Script = "echo $$ >&" + std::to_string(Report[1]) + "; exec sleep 1000";
      if (C.Piped) {
        TPipedProcess Child;
        Child.Start({"/bin/sh", "-c", Script});
        pause();
      }
      RunProcess({"/bin/sh", "-c", Script});
      _exit(0);
    }
    close(Report[1]);
    char Text[32] = {};
    ASSERT_GT(read(Report[0], Text, sizeof Text - 1), 0);
    close(Report[0]);
    const pid_t Child = pid_t(std::atol(Text));
    ASSERT_GT(Child, 0);
    kill(Starter, SIGKILL);
    waitpid(Starter, nullptr, 0);
    EXPECT_TRUE(EndsWithin(Child, 30)) << "child " << Child << " outlived the process that started it";
    kill(Child, SIGKILL);
  }
}

// A wait for a child's output ends on a stop and on its time bound, and then the
// child's whole process group is ended (a program it started as well).
TEST(TPipedProcess, ReadLineEndsOnAStopOrItsTimeBoundWithTheChildsGroup) {
  const struct { const char* Name; TWaitLimit Limit; bool Stopped; } Cases[] = {
      {"stop", {0, [] { return true; }}, true},
      {"time bound", {0.05, {}}, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TPipedProcess Child;
    ASSERT_TRUE(Child.Start({"/bin/sh", "-c", "sleep 1000 & echo $!; wait"}));
    std::string Line;
    ASSERT_TRUE(Child.ReadLine(Line));
    const pid_t Grandchild = pid_t(std::atol(Line.c_str()));
    EXPECT_FALSE(Child.ReadLine(Line, C.Limit));
    EXPECT_EQ(Child.Stopped(), C.Stopped);
    EXPECT_EQ(Child.TimedOut(), !C.Stopped);
    const TProcessResult End = Child.Finish();
    EXPECT_TRUE(End.Signaled);
    EXPECT_EQ(End.Signal, SIGKILL);
    EXPECT_TRUE(EndsWithin(Grandchild, 30));
  }
}

TEST(RunProcess, AWaitThatIsStoppedEndsTheChild) {
  TProcessResult End = RunProcess({"/bin/sleep", "1000"}, {}, nullptr, {0, [] { return true; }});
  EXPECT_TRUE(End.Stopped);
  EXPECT_TRUE(End.Signaled);
  std::string Told;
  End = RunProcess({"/bin/sh", "-c", "echo started >&2; exec sleep 1000"}, {}, &Told, {0.05, {}});
  EXPECT_TRUE(End.TimedOut);
  EXPECT_EQ(Told, "started\n");
}

TEST(RunAndWait, RunsInProgramDirectoryWithEmptyInput) {
  TTestTempDir dir;
  // A blank in an argument stays inside that argument: no shell splits it.
  std::string spaced = dir.Path + "a b; touch x";
  ASSERT_EQ(RunAndWait({Helper, "report", spaced}), 0);
  std::string text = TTestTempDir::Read(spaced);
  // The second line is what read returned: 0 is end of input at once, where a closed input would
  // give -1.
  EXPECT_EQ(text, std::filesystem::canonical(ProgramDirectory()).string() + "\n0\n");
  EXPECT_FALSE(std::filesystem::exists(dir.Path + "x"));
}

TEST(ShellOpen, StartsProgramWithOneParameter) {
  TTestTempDir dir;
  std::string target = dir.Path + "a b; touch x";
  ASSERT_TRUE(ShellOpen(Helper, "touch:" + target));
  // The caller does not wait; give the child time to run.
  for (int i = 0; i < 500 && TTestTempDir::Read(target).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The loop above gives up after 500 waits of 10 ms, about 5 seconds; a child that wrote nothing
  // by then fails here.
  EXPECT_EQ(TTestTempDir::Read(target), "started\n");
  EXPECT_FALSE(std::filesystem::exists(dir.Path + "x"));
  EXPECT_FALSE(ShellOpen(dir.Path + "missing", "x"));
}

TEST(StartDetached, TellsHowTheProgramEnded) {
  struct TCase {
    std::vector<std::string> Args;
    int ExitCode;
    bool Signaled;
  };
  const TCase Cases[] = {{{Helper, "0"}, 0, false}, {{Helper, "4"}, 4, false}, {{Helper, "signal", "9"}, -119, true}};
  for (const TCase& Case : Cases) {
    std::promise<TProcessResult> Ended;
    ASSERT_TRUE(StartDetached(Case.Args, {}, [&Ended](const TProcessResult& R) { Ended.set_value(R); }));
    // Blocks until the callback has set the value; Ended is captured by reference and must live
    // until then.
    const TProcessResult Result = Ended.get_future().get();
    EXPECT_EQ(Result.ExitCode, Case.ExitCode) << Case.Args[1];
    EXPECT_EQ(Result.Signaled, Case.Signaled) << Case.Args[1];
  }
}

TEST(ShellOpen, AProgramThatStartsAndThenFailsIsReportedWithItsCommand) {
  std::promise<int> Failed;
  // The start itself succeeds, so the result is true; status 3 arrives later through the callback.
  ASSERT_TRUE(ShellOpen(Helper, "3", [&Failed](const TProcessResult& R) { Failed.set_value(R.ExitCode); }));
  EXPECT_EQ(Failed.get_future().get(), 3);
  EXPECT_EQ(ShellOpenErrorText("/out/DS/01.00/index.html", ""),
            "Error while executing the following command line:\r\n\"xdg-open /out/DS/01.00/index.html\"");
  EXPECT_EQ(ShellOpenErrorText("/usr/bin/prog", "a b"),
            "Error while executing the following command line:\r\n\"/usr/bin/prog a b\"");
}

TEST(ProgramFolders, ProgramDirectoryHoldsTheTestProgram) {
  std::string dir = ProgramDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  // Joined without a separator, so this holds only while the folder keeps its closing slash.
  EXPECT_EQ(dir + std::filesystem::path(ProgramFileName()).filename().string(), ProgramFileName());
}

}  // namespace
