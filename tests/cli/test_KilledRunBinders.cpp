// A run killed while its page-image converters are still binding: the converters of
// this test go on after their caller was killed (each runs in a session of its own, out
// of reach of the caller's death and of a signal to its group), and yet they never
// change the submission that the next run put back, nor the one a following run wrote.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "uTestProgram.h"

namespace fs = std::filesystem;

namespace {

// Waits for the end of every process whose number a converter wrote into ListFile.
void WaitForStragglers(const std::string& ListFile) {
  std::istringstream Pids(ReadFile(ListFile));
  for (long Pid; Pids >> Pid;) {
    const int Fd = int(syscall(SYS_pidfd_open, pid_t(Pid), 0));
    if (Fd < 0) continue;  // already gone
    struct pollfd End {Fd, POLLIN, 0};
    poll(&End, 1, 120000);
    close(Fd);
  }
}

// The number of lines of File.
int LinesOf(const std::string& File) {
  const std::string Text = ReadFile(File);
  return int(std::count(Text.begin(), Text.end(), '\n'));
}

class KilledRunBinders : public testing::Test {
protected:
  // Eight documents of printed text, converted once without text recognition: the
  // previous submission. The killed runs recognise text, so that each of their
  // documents differs from the one of the same name in the submission.
  void SetUp() override {
    const TRunResult Sample =
        RunProgram({ProgramPath("dorvi-sample"), "--text-pages", "--text-lines", "4", "--pages", "16", "--documents",
                    "8", "--attachments", "1", "--links", "0", "--files", "1", Work.Path() + "sample"},
                   Home);
    ASSERT_EQ(Sample.ExitStatus, 0) << Sample.Err;
    Index = Work.Path() + "sample/DS000001_001";
    const std::string Real = ProgramPath("ScanBinder");
    // The greetings of the protocol stand in this file, so the converter talks to it as
    // to the converter program itself.
    Bin = ConverterBinWith(
        Work.Path(),
        "#!/bin/sh\n"
        "# ScanBinder batch protocol 1\n# ScanBinder text recognition 1\n"
        "[ \"$1\" = --languages ] && exec '" + Real + "' \"$@\"\n"
        // Each request is noted, then reaches the binder a second late, as on a busy
        // machine: long after a run killed at the request was put right. Its standard
        // error goes nowhere: it does not keep the caller's open, nor end on a write to
        // it once the caller is gone.
        "exec setsid -f sh -c 'echo $$ >> \"" + Binders() + "\"; "
        "while IFS= read -r l; do echo >> \"" + Requests() + "\"; sleep 1; printf \"%s\\n\" \"$l\"; done | \"$0\" \"$@\"' '" + Real + "' \"$@\" 2>/dev/null\n");
    const TRunResult First = Convert({Index, Out()});
    ASSERT_EQ(First.ExitStatus, 0) << First.Err;
    Before = TreeFiles(Version());
    ASSERT_TRUE(Before.count("index.html") && Before.count("dorvi.xml"));
  }

  TRunResult Convert(std::vector<std::string> Args, const std::function<void(const std::string&, int)>& OnLine = {}) {
    Args.insert(Args.begin(), Bin + "dorvi-convert");
    return RunProgram(Args, Home, OnLine);
  }

  // A recognising run killed (SIGKILL) once its converters took Requested more
  // documents to bind, or on the line Line; the process it was.
  int KilledRun(int Requested, const std::string& Line) {
    const int Earlier = LinesOf(Requests());
    std::atomic<int> Pid{0};
    std::atomic<bool> Killed{false}, Ended{false};
    std::thread Watcher([&] {
      // Looks at the output until the run is killed or ends.
      while (Requested > 0 && !Killed && !Ended) {
        if (Pid && LinesOf(Requests()) - Earlier >= Requested && kill(Pid, SIGKILL) == 0) Killed = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    const TRunResult R = Convert({"--overwrite", "--no-cache", "--ocr=eng", "--jobs", "3", Index, Out()},
                                 [&](const std::string& Out, int P) {
                                   Pid = P;
                                   if (!Killed && !Line.empty() && Out == Line && kill(P, SIGKILL) == 0) Killed = true;
                                 });
    Ended = true;
    Watcher.join();
    EXPECT_TRUE(Killed) << R.Out << R.Err;
    EXPECT_EQ(R.ExitStatus, -1);
    return Pid;
  }

  // The submission is the one of the first conversion byte for byte, dorvi-verify finds
  // nothing wrong, and nothing but it lies in the volume's folder.
  void ExpectFirstSubmission(const char* What) {
    SCOPED_TRACE(What);
    EXPECT_EQ(FolderEntries(Volume()), std::vector<std::string>{"01.00"});
    const auto Now = TreeFiles(Version());
    for (const auto& [Name, Bytes] : Before) {
      const auto It = Now.find(Name);
      EXPECT_TRUE(It != Now.end() && It->second == Bytes) << Name << " is missing or changed";
    }
    for (const auto& Entry : Now) EXPECT_TRUE(Before.count(Entry.first)) << Entry.first << " was added";
    const TRunResult Check = RunProgram({ProgramPath("dorvi-verify"), Version()}, Home);
    EXPECT_EQ(Check.ExitStatus, 0) << Check.Out << Check.Err;
  }

  std::string Out() const { return Work.Path() + "out"; }
  std::string Volume() const { return Out() + "/DS000001/"; }
  std::string Version() const { return Volume() + "01.00/"; }
  std::string Binders() const { return Work.Path() + "binders.txt"; }
  std::string Requests() const { return Work.Path() + "requests.txt"; }

  TTempFolder Work;
  TTestHome Home;
  std::string Index, Bin;
  std::map<std::string, std::string> Before;
};

TEST_F(KilledRunBinders, NeverWriteIntoTheNextRunsSubmission) {
  const struct {
    const char* Moment;
    int Requested;     // killed once its converters took this many documents (0: by line)
    std::string Line;  // killed on this line of its output
  } Cases[] = {
      {"documents begin", 0, "step 06 running: Create documents"},
      {"first document sent", 1, ""},
      {"three documents sent", 3, ""},
      {"five documents sent", 5, ""},
      {"attachments", 0, "step 09 running: Copy attachments"},
      {"saving", 0, "step 13 running: Save dorvi.xml"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Moment);
    // The next run, answered No, puts the previous submission back while the killed
    // run's converters may still be binding.
    KilledRun(C.Requested, C.Line);
    const TRunResult Kept = Convert({Index, Out()});
    EXPECT_EQ(Kept.ExitStatus, 0) << Kept.Err;
    EXPECT_NE(Kept.Out.find("Existing submission kept"), std::string::npos) << Kept.Out;
    WaitForStragglers(Binders());
    ExpectFirstSubmission("put back");

    // A following run without recognition replaces it, while the converters of the run
    // killed before it may still be binding.
    KilledRun(C.Requested, C.Line);
    const TRunResult Following = Convert({"--overwrite", Index, Out()});
    EXPECT_EQ(Following.ExitStatus, 0) << Following.Err;
    WaitForStragglers(Binders());
    ExpectFirstSubmission("written anew");
  }
}

}  // namespace
