// A re-conversion never loses the submission it replaces: a run that fails, raises an
// error, is stopped, killed or runs out of disk space leaves the previous submission as
// it was with nothing beside it; a second run into a version folder in use is refused;
// a finished re-conversion replaces the submission whole.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "uJson.h"
#include "uTestProgram.h"

namespace fs = std::filesystem;

namespace {

std::string HostName() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return host;
}

std::string BootId() {
  std::string id = ReadFile("/proc/sys/kernel/random/boot_id");
  return id.substr(0, id.find('\n'));
}

// The first regular file below Folder whose path holds Part (letter case ignored).
std::string FirstFileBelow(const std::string& Folder, std::string Part) {
  auto lower = [](std::string Text) {
    for (char& c : Text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return Text;
  };
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(Folder))
    if (entry.is_regular_file() && lower(entry.path().string()).find(lower(Part)) != std::string::npos)
      found.push_back(entry.path().string());
  std::sort(found.begin(), found.end());
  return found.empty() ? std::string() : found.front();
}

// Waits until no process runs a program below Folder any more (page-image converters
// that a killed run left behind finish their document first).
void WaitForProgramsBelow(const std::string& Folder) {
  for (int round = 0; round < 600; ++round) {
    bool running = false;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      if (ReadFile(entry.path().string() + "/cmdline").find(Folder) != std::string::npos) running = true;
    }
    if (!running) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

class PreviousSubmission : public testing::Test {
protected:
  // A dossier of 40 pages over two volumes with 4 attachments, converted once into
  // Out(): the previous submission of every test.
  void SetUp() override {
    TRunResult sample = RunProgram({ProgramPath("dorvi-sample"), "--pages", "40", "--volumes", "2", "--attachments",
                                    "4", Work.Path() + "sample"},
                                   Home);
    ASSERT_EQ(sample.ExitStatus, 0) << sample.Err;
    Index = Work.Path() + "sample/DS000001_001";
    TRunResult first = Convert({Index, Out()});
    ASSERT_EQ(first.ExitStatus, 0) << first.Err;
    Before = TreeFiles(Version());
    ASSERT_TRUE(Before.count("index.html") && Before.count("dorvi.xml"));
  }

  TRunResult Convert(std::vector<std::string> Args, const std::string& Program = ProgramPath("dorvi-convert"),
                     const std::function<void(const std::string&, int)>& OnOutLine = {}) {
    Args.insert(Args.begin(), Program);
    return RunProgram(Args, Home, OnOutLine);
  }
  // The "previous_submission" of the JSON result written to Json().
  std::string PreviousOfResult() {
    std::optional<TJson> result = ParseJson(ReadFile(Json()));
    return result ? (*result)["previous_submission"].String : "(no JSON result)";
  }

  // The previous submission is there byte for byte, and nothing lies beside it.
  void ExpectPreviousKept() {
    EXPECT_EQ(FolderEntries(Volume()), std::vector<std::string>{"01.00"});
    ASSERT_TRUE(fs::is_directory(Version()));
    const auto now = TreeFiles(Version());
    for (const auto& [name, bytes] : Before) {
      auto it = now.find(name);
      EXPECT_TRUE(it != now.end() && it->second == bytes) << name << " is missing or changed";
    }
    for (const auto& entry : now) EXPECT_TRUE(Before.count(entry.first)) << entry.first << " was added";
  }

  std::string Out() const { return Work.Path() + "out"; }
  std::string Volume() const { return Out() + "/DS000001/"; }
  std::string Version() const { return Volume() + "01.00/"; }
  std::string Json() const { return Work.Path() + "result.json"; }

  TTempFolder Work;
  TTestHome Home;
  std::string Index;
  std::map<std::string, std::string> Before;
};

// Runs that end without a complete submission, with one worker and with several.
TEST_F(PreviousSubmission, FailedOrRaisedRunKeepsThePreviousSubmission) {
  struct {
    const char* Name;
    std::function<void(const std::string& Dossier)> Break;
    int Status;
    const char* FailedStep;
  } faults[] = {
      {"unreadable page image",
       [](const std::string& Dossier) { std::ofstream(FirstFileBelow(Dossier, "/pages/"), std::ios::trunc) << "not a TIFF"; },
       1, "step 06 failed"},
      {"vanished attachment", [](const std::string& Dossier) { fs::remove(FirstFileBelow(Dossier, "/ccf/")); }, 1,
       "step 09 failed"},
      // A table-of-contents row without its fields raises an error when step 06 plans the documents.
      {"raised error", [](const std::string& Dossier) { std::ofstream(Dossier + "DS000001_001/INDEX/DC_TOC", std::ios::app) << "999\r\n"; },
       4, "step 06 failed"},
  };
  int copy = 0;
  for (const auto& fault : faults) {
    for (const char* jobs : {"1", "3"}) {
      SCOPED_TRACE(std::string(fault.Name) + ", --jobs " + jobs);
      const std::string dossier = Work.Path() + "broken" + std::to_string(++copy) + "/";
      fs::copy(Work.Path() + "sample", dossier, fs::copy_options::recursive);
      fault.Break(dossier);
      TRunResult r = Convert({"--overwrite", "--jobs", jobs, "--json", Json(), dossier + "DS000001_001", Out()});
      EXPECT_EQ(r.ExitStatus, fault.Status) << r.Err;
      EXPECT_NE(r.Out.find(fault.FailedStep), std::string::npos) << r.Out;
      EXPECT_EQ(PreviousOfResult(), "kept");
      ExpectPreviousKept();
    }
  }
}

// SIGTERM and Ctrl-C (confirmed at once without a terminal) during step 06, with one
// worker and with several.
TEST_F(PreviousSubmission, StoppedRunKeepsThePreviousSubmission) {
  const std::string bin = SlowConverterBin(Work.Path());
  for (int signal : {SIGTERM, SIGINT}) {
    for (const char* jobs : {"1", "3"}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + ", --jobs " + jobs);
      bool sent = false;
      TRunResult r = Convert({"--overwrite", "--jobs", jobs, "--json", Json(), Index, Out()}, bin + "dorvi-convert",
                             [&](const std::string& Line, int Pid) {
                               if (!sent && Line == "step 06 running: Create documents") sent = kill(Pid, signal) == 0;
                             });
      ASSERT_TRUE(sent) << r.Out;
      EXPECT_EQ(r.ExitStatus, 3) << r.Err;
      EXPECT_NE(r.Err.find("Conversion aborted by user"), std::string::npos) << r.Err;
      EXPECT_EQ(PreviousOfResult(), "kept");
      ExpectPreviousKept();
    }
  }
}

// A stop ends a run also while its page-image converter never answers and ignores
// SIGTERM: the converter program is ended a second after the stop, whether it was to
// greet, to answer a request or to end. Each converter stops the run itself (SIGTERM to
// its caller) once it is where it hangs.
TEST_F(PreviousSubmission, StopEndsAConverterProgramThatNeverAnswers) {
  const struct { const char* Name; const char* Script; } Cases[] = {
      {"never greets", "# ScanBinder batch protocol 1\ntrap '' TERM\nkill -TERM $PPID\nexec sleep 1000\n"},
      {"never answers", "# ScanBinder batch protocol 1\necho 'ScanBinder batch protocol 1'\ntrap '' TERM\n"
                        "read request\nkill -TERM $PPID\nexec sleep 1000\n"},
      {"never ends", "trap '' TERM\nkill -TERM $PPID\nexec sleep 1000\n"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string bin = ConverterBinWith(Work.Path(), std::string("#!/bin/sh\n") + C.Script);
    TRunResult r = Convert({"--overwrite", "--no-cache", "--jobs", "2", "--json", Json(), Index, Out()},
                           bin + "dorvi-convert");
    EXPECT_EQ(r.ExitStatus, 3) << r.Err;
    EXPECT_NE(r.Err.find("SIGTERM received, stopping"), std::string::npos) << r.Err;
    EXPECT_EQ(PreviousOfResult(), "kept");
    ExpectPreviousKept();
  }
}

// A SIGTERM that comes after the last step finds nothing left to stop: the run ends
// converted, and says so after the line that the signal was received.
TEST_F(PreviousSubmission, AStopAfterTheLastStepSaysTheSubmissionIsComplete) {
  bool sent = false;
  TRunResult r = Convert({"--overwrite", Index, Out()}, ProgramPath("dorvi-convert"), [&](const std::string& Line, int Pid) {
    if (!sent && Line == "step 14 succeeded: Copy content of utils directory") sent = kill(Pid, SIGTERM) == 0;
  });
  ASSERT_TRUE(sent) << r.Out;
  if (r.ExitStatus == 3) GTEST_SKIP() << "the signal was taken before the run ended";
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  const size_t Received = r.Err.find("SIGTERM received, stopping");
  ASSERT_NE(Received, std::string::npos) << r.Err;
  EXPECT_GT(r.Err.find("The stop came after the conversion had finished: the submission is complete."), Received)
      << r.Err;
}

// A run killed during step 06 leaves the previous submission aside and its lock; the
// next run puts it back before anything else and says so in one line.
TEST_F(PreviousSubmission, KilledRunIsPutRightByTheNextRun) {
  const std::string bin = SlowConverterBin(Work.Path());
  int killed = 0;
  TRunResult r = Convert({"--overwrite", Index, Out()}, bin + "dorvi-convert", [&](const std::string& Line, int Pid) {
    if (!killed && Line == "step 06 running: Create documents" && kill(Pid, SIGKILL) == 0) killed = Pid;
  });
  ASSERT_NE(killed, 0) << r.Out;
  ASSERT_EQ(r.ExitStatus, -1);
  WaitForProgramsBelow(bin);
  std::string host = HostName();
  for (char& c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
  const std::string aside = ".01.00.previous." + host + "." + std::to_string(killed);
  EXPECT_TRUE(fs::is_directory(Volume() + aside)) << testing::PrintToString(FolderEntries(Volume()));
  EXPECT_TRUE(fs::exists(Volume() + ".01.00.conversion-lock"));

  // Asked whether to overwrite, this run says No: what it found is the previous submission.
  TRunResult next = Convert({"--json", Json(), Index, Out()});
  EXPECT_EQ(next.ExitStatus, 0) << next.Err;
  const std::string line = "The previous submission in \"" + Version() +
                           "\", left aside by a conversion that did not end (process " + std::to_string(killed) +
                           " on host \"" + host + "\"), has been put back.\n";
  const size_t told = next.Err.find(line);
  EXPECT_NE(told, std::string::npos) << next.Err;
  EXPECT_LT(told, next.Err.find("Do you want to overwrite")) << next.Err;
  EXPECT_NE(next.Out.find("Existing submission kept: " + Version()), std::string::npos) << next.Out;
  EXPECT_EQ(PreviousOfResult(), "kept");
  ExpectPreviousKept();
}

// A second run into the version folder of a running conversion is refused before it
// asks anything; the first one is not disturbed and writes the same bytes as before.
TEST_F(PreviousSubmission, SecondRunIntoAFolderInUseIsRefused) {
  const std::string bin = SlowConverterBin(Work.Path());
  TRunResult second;
  int first = 0;
  TRunResult r = Convert({"--json", Json(), "--overwrite", Index, Out()}, bin + "dorvi-convert",
                         [&](const std::string& Line, int Pid) {
                           if (first || Line != "step 06 running: Create documents") return;
                           first = Pid;
                           second = Convert({"--assume-yes", Index, Out()});
                         });
  ASSERT_NE(first, 0) << r.Out;
  EXPECT_EQ(second.ExitStatus, 1) << second.Err;
  EXPECT_NE(second.Err.find("The version folder \"" + Version() + "\" is in use by another conversion: process " +
                            std::to_string(first) + " on host \"" + HostName() + "\", since "),
            std::string::npos)
      << second.Err;
  EXPECT_EQ(second.Err.find("Do you want to overwrite"), std::string::npos) << second.Err;
  EXPECT_EQ(second.Out.find("step 01"), std::string::npos) << second.Out;

  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  EXPECT_EQ(PreviousOfResult(), "replaced");
  ExpectPreviousKept();  // the same dossier again: the same bytes, nothing beside them
}

// A lock whose process is gone is taken over; a finished re-conversion replaces the
// submission whole, so no file of the previous one stays in it.
TEST_F(PreviousSubmission, FinishedRunReplacesTheSubmissionWholeAndTakesOverAStaleLock) {
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  std::ofstream(Volume() + ".01.00.conversion-lock")
      << "host=" << HostName() << "\npid=" << child << "\nboot=" << BootId() << "\nstart=1\nsince=earlier\n";
  std::ofstream(Version() + "stray.txt") << "only in the previous submission";
  std::ofstream(Version() + "standard/stray.pdf") << "only in the previous submission";

  TRunResult r = Convert({"--overwrite", "--json", Json(), Index, Out()});
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  EXPECT_EQ(r.Err.find("in use"), std::string::npos) << r.Err;
  EXPECT_EQ(PreviousOfResult(), "replaced");
  ExpectPreviousKept();  // the same bytes as the first conversion, the stray files gone
}

// A disk that fills up during the re-conversion: a failed run with the system's reason,
// and the previous submission back in place.
TEST_F(PreviousSubmission, FullDiskKeepsThePreviousSubmission) {
  const std::string mountPoint = Work.Path() + "small-disk";
  fs::create_directories(mountPoint);
  if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=16m") != 0)
    GTEST_SKIP() << "a tmpfs cannot be mounted here: " << std::strerror(errno);
  struct Unmount {
    std::string Path;
    ~Unmount() { umount2(Path.c_str(), MNT_DETACH); }
  } unmount{mountPoint};

  const std::string out = mountPoint + "/out";
  ASSERT_EQ(Convert({Index, out}).ExitStatus, 0);
  const std::string version = out + "/DS000001/01.00/";
  const auto before = TreeFiles(version);
  size_t size = 0;
  for (const auto& entry : before) size += entry.second.size();
  // Leave room for a third of the new submission only.
  struct statvfs disk {};
  ASSERT_EQ(statvfs(mountPoint.c_str(), &disk), 0);
  const size_t available = static_cast<size_t>(disk.f_bavail) * disk.f_frsize;
  ASSERT_GT(available, size / 3);
  {
    std::ofstream filler(mountPoint + "/filler", std::ios::binary);
    const std::string block(1 << 16, 'x');
    for (size_t left = available - size / 3; left > 0;) {
      const size_t n = std::min(left, block.size());
      filler.write(block.data(), static_cast<std::streamsize>(n));
      left -= n;
    }
  }

  TRunResult r = Convert({"--overwrite", "--json", Json(), Index, out});
  EXPECT_EQ(r.ExitStatus, 1) << r.Err;
  EXPECT_NE(r.Err.find("No space left on device"), std::string::npos) << r.Err;
  EXPECT_EQ(PreviousOfResult(), "kept");
  EXPECT_EQ(FolderEntries(out + "/DS000001/"), std::vector<std::string>{"01.00"});
  EXPECT_TRUE(TreeFiles(version) == before);
}

}  // namespace
