// What the programs do when the system refuses their data: a write, the flush to disk or
// the close of a file fails (an I/O error, a full disk, a quota), or a write takes only
// part of what it is given. Faults come from the shim of uWriteFaults.cpp: armed
// in-process for the shared library's writers, loaded into child programs for
// ScanBinder and dorvi-convert.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "uDorviDocumentCache.h"
#include "uDeferredFlush.h"
#include "uDorviPdf.h"
#include "uErrors.h"
#include "uFileWriter.h"
#include "uFileFunctions.h"
#include "uGlobalConfig.h"
#include "uIniFile.h"
#include "uMD5.h"
#include "uSubmissionFiles.h"
#include "uTestProgram.h"
#include "uWriteFaults.h"

namespace fs = std::filesystem;

namespace {

struct TTemp {
  TTemp() {
    char Pattern[] = "/tmp/dorvi-faults-XXXXXX";
    Path = std::string(mkdtemp(Pattern)) + "/";
  }
  ~TTemp() {
    std::error_code Ec;
    fs::remove_all(Path, Ec);
  }
  std::string Path;
};

// A fault for a child program: the DORVI_FAULT_* variables of the shim.
struct TFault {
  std::string Call;  // write, fsync, close, short-write; empty: none
  std::string Path;  // pattern of the file's path
  long Nth = 1;
  long Count = 1;
  std::string Errno = "EIO";
};

struct TRun {
  int Status = -1;  // the exit status; -1 when ended by a signal
  std::string Out, Err;
};

// Runs Args with the shim loaded and armed by Fault, in a HOME and XDG folders below
// Home, standard input from Input, both outputs captured.
TRun RunWithFault(const std::vector<std::string>& Args, const TFault& Fault, const std::string& Home,
                  const std::string& Input = {}) {
  TTemp Io;
  WriteFile(Io.Path + "in", Input);
  std::vector<std::string> Env = {"HOME=" + Home, "XDG_CONFIG_HOME=" + Home + "config",
                                  "XDG_DATA_HOME=" + Home + "data", "PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8",
                                  std::string("LD_PRELOAD=") + DORVI_FAULT_SHIM};
  if (!Fault.Call.empty()) {
    Env.push_back("DORVI_FAULT_CALL=" + Fault.Call);
    Env.push_back("DORVI_FAULT_PATH=" + Fault.Path);
    Env.push_back("DORVI_FAULT_NTH=" + std::to_string(Fault.Nth));
    Env.push_back("DORVI_FAULT_COUNT=" + std::to_string(Fault.Count));
    Env.push_back("DORVI_FAULT_ERRNO=" + Fault.Errno);
  }
  std::vector<char*> Argv, Envp;
  for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  for (const std::string& E : Env) Envp.push_back(const_cast<char*>(E.c_str()));
  Envp.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 0, (Io.Path + "in").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&Actions, 1, (Io.Path + "out").c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(&Actions, 2, (Io.Path + "err").c_str(), O_WRONLY | O_CREAT, 0600);
  pid_t Pid = 0;
  TRun Run;
  const int Rc = posix_spawn(&Pid, Argv[0], &Actions, nullptr, Argv.data(), Envp.data());
  posix_spawn_file_actions_destroy(&Actions);
  if (Rc != 0) {
    Run.Err = "cannot start " + Args[0];
    return Run;
  }
  int Status = 0;
  while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(Status)) Run.Status = WEXITSTATUS(Status);
  Run.Out = ReadFile(Io.Path + "out");
  Run.Err = ReadFile(Io.Path + "err");
  return Run;
}

// The shim armed in this process for one scope.
struct TArmed {
  TArmed(TFaultCall Call, const std::string& Pattern, int Error, long Nth = 1, long Count = 1) {
    DorviFaultArm(Call, Pattern.c_str(), Nth, Count, Error);
  }
  ~TArmed() { DorviFaultDisarm(); }
};

// The faults every writer must survive, as the shim makes them in-process.
struct TInProcessFault {
  const char* Name;
  TFaultCall Call;
  int Error;
  long Count;  // 0: every matching call
};
const TInProcessFault InProcessFaults[] = {
    {"first write EIO", TFaultCall::Write, EIO, 1},
    {"every write ENOSPC", TFaultCall::Write, ENOSPC, 0},
    {"fsync EIO", TFaultCall::Fsync, EIO, 1},
    {"close EDQUOT", TFaultCall::Close, EDQUOT, 1},
};

// A dossier of a few documents with attachments and additional files, made once.
class SampleDossier : public testing::Test {
protected:
  static void SetUpTestSuite() {
    Dossier = new TTemp;
    const TRun Made = RunWithFault({ProgramPath("dorvi-sample"), "--pages", "24", "--documents", "6",
                                    "--attachments", "4", "--files", "3", "--tiny-pages", Dossier->Path + "s"},
                                   {}, Dossier->Path);
    ASSERT_EQ(Made.Status, 0) << Made.Err;
    std::string Last = Made.Out.substr(0, Made.Out.size() - 1);
    Index = new std::string(Last.substr(Last.rfind('\n') + 1));
  }
  static void TearDownTestSuite() {
    delete Dossier;
    delete Index;
  }
  // The first pages of the dossier, as a ScanBinder list file in Folder.
  static std::string PageList(const std::string& Folder, int Pages) {
    std::string Text;
    std::vector<std::string> Images;
    for (const auto& Entry : fs::recursive_directory_iterator(*Index + "PAGES"))
      if (Entry.is_regular_file()) Images.push_back(Entry.path().string());
    std::sort(Images.begin(), Images.end());
    for (int I = 0; I < Pages; ++I) Text += Images.at(size_t(I)) + "\r\n";
    WriteFile(Folder + "list.txt", Text);
    return Folder + "list.txt";
  }
  static TTemp* Dossier;
  static std::string* Index;
  TTemp Work;
};
TTemp* SampleDossier::Dossier = nullptr;
std::string* SampleDossier::Index = nullptr;

// ---- ScanBinder ------------------------------------------------------------------------

struct TChildFault {
  const char* Call;
  const char* Errno;
  const char* Reason;
};
const TChildFault ChildFaults[] = {
    {"write", "EIO", "Input/output error"},
    {"write", "ENOSPC", "No space left on device"},
    {"fsync", "EIO", "Input/output error"},
    {"close", "EDQUOT", "Disk quota exceeded"},
};

using ScanBinderFaults = SampleDossier;

// One-shot: the call contract's -2, the file and the reason on standard error, and
// nothing under the PDF's name or beside it.
TEST_F(ScanBinderFaults, OneShotFailsWithMinusTwoAndLeavesNoPdf) {
  const std::string List = PageList(Work.Path, 3);
  for (const TChildFault& F : ChildFaults) {
    SCOPED_TRACE(std::string(F.Call) + " " + F.Errno);
    const std::string Out = Work.Path + "out/";
    fs::create_directories(Out);
    const TRun Run = RunWithFault({ProgramPath("ScanBinder"), "-p" + Out + "doc.pdf", "-c" + List},
                                  {F.Call, Out + "doc.pdf*", 1, 1, F.Errno}, Work.Path);
    EXPECT_EQ(Run.Status, 254) << Run.Err;
    EXPECT_NE(Run.Err.find("Cannot write file \"" + Out + "doc.pdf\": " + F.Reason), std::string::npos) << Run.Err;
    EXPECT_TRUE(FolderEntries(Out).empty()) << FolderEntries(Out).front();
    fs::remove_all(Out);
  }
}

// Batch: the same answer for the document, with its reason; the program goes on, and
// the next document is bound whole and told with the digest of its bytes.
TEST_F(ScanBinderFaults, BatchAnswersMinusTwoWithTheReasonAndGoesOn) {
  const std::string List = PageList(Work.Path, 3);
  for (const TChildFault& F : ChildFaults) {
    SCOPED_TRACE(std::string(F.Call) + " " + F.Errno);
    const std::string Out = Work.Path + "out/";
    fs::create_directories(Out);
    const TRun Run = RunWithFault({ProgramPath("ScanBinder"), "--batch"}, {F.Call, Out + "a.pdf*", 1, 0, F.Errno},
                                  Work.Path, Out + "a.pdf\t" + List + "\n" + Out + "b.pdf\t" + List + "\n");
    EXPECT_EQ(Run.Status, 0) << Run.Err;
    std::istringstream Lines(Run.Out);
    std::string Greeting, First, Second;
    std::getline(Lines, Greeting);
    std::getline(Lines, First);
    std::getline(Lines, Second);
    EXPECT_EQ(First, "-2 Cannot write file \"" + Out + "a.pdf\": " + F.Reason);
    EXPECT_EQ(Second, "0 3 " + Md5OfFile(Out + "b.pdf"));
    EXPECT_EQ(FolderEntries(Out), std::vector<std::string>{"b.pdf"});
    fs::remove_all(Out);
  }
}

// A batch told that its caller flushes the PDFs leaves out the flush of each (a failing
// one is never made), but still every write and the close: a failed write is -2 as ever.
TEST_F(ScanBinderFaults, BatchThatLeavesTheFlushToItsCallerStillChecksWrites) {
  const std::string List = PageList(Work.Path, 3);
  struct {
    const char* Call;
    const char* Answer;  // the start of the first answer
  } Cases[] = {{"fsync", "0 3 "}, {"write", "-2 Cannot write file"}, {"close", "-2 Cannot write file"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Call);
    const std::string Out = Work.Path + "out/";
    fs::create_directories(Out);
    const TRun Run = RunWithFault({ProgramPath("ScanBinder"), "--batch", "--no-flush"}, {C.Call, Out + "a.pdf*", 1, 0, "EIO"},
                                  Work.Path, Out + "a.pdf\t" + List + "\n");
    EXPECT_EQ(Run.Status, 0) << Run.Err;
    std::istringstream Lines(Run.Out);
    std::string Greeting, First;
    std::getline(Lines, Greeting);
    std::getline(Lines, First);
    EXPECT_EQ(Greeting, "ScanBinder batch protocol 1");
    EXPECT_TRUE(First.starts_with(C.Answer)) << First;
    fs::remove_all(Out);
  }
}

// Writes that take only part of their data are continued: the PDF is the same as one
// written in whole blocks.
TEST_F(ScanBinderFaults, ShortWritesAreContinued) {
  const std::string List = PageList(Work.Path, 4);
  const TRun Plain = RunWithFault({ProgramPath("ScanBinder"), "-p" + Work.Path + "plain.pdf", "-c" + List}, {}, Work.Path);
  ASSERT_EQ(Plain.Status, 0) << Plain.Err;
  const TRun Short = RunWithFault({ProgramPath("ScanBinder"), "-p" + Work.Path + "short.pdf", "-c" + List},
                                  {"short-write", "*/short.pdf*", 1, 0}, Work.Path);
  ASSERT_EQ(Short.Status, 0) << Short.Err;
  const std::string Bytes = ReadFile(Work.Path + "short.pdf");
  EXPECT_GT(Bytes.size(), 1000u);
  EXPECT_EQ(Bytes, ReadFile(Work.Path + "plain.pdf"));
}

// The converter tells a document the binder could not write as any binder failure, with
// the file and the system's reason, whether it called the binder once per document or
// through the batch protocol.
TEST_F(ScanBinderFaults, ConverterReportsTheReasonTheBinderGave) {
  const std::string List = PageList(Work.Path, 2);
  const std::string Pdf = Work.Path + "doc.pdf";
  // The binder inherits this process's environment.
  setenv("LD_PRELOAD", DORVI_FAULT_SHIM, 1);
  setenv("DORVI_FAULT_CALL", "fsync", 1);
  setenv("DORVI_FAULT_PATH", (Pdf + "*").c_str(), 1);
  setenv("DORVI_FAULT_ERRNO", "ENOSPC", 1);
  for (const bool Batch : {false, true}) {
    SCOPED_TRACE(Batch ? "batch" : "one-shot");
    TDorviConverterProgram Binder(ProgramPath("ScanBinder"), Batch);
    TDorviBoundPdf Bound;
    const std::string Error = Binder.Convert(Pdf, List, &Bound);
    EXPECT_EQ(Error.rfind("PDF could not be created. File might be locked. (Ririzaze-Lib)\r\n", 0), 0u) << Error;
    EXPECT_NE(Error.find("Cannot write file \"" + Pdf + "\": No space left on device"), std::string::npos) << Error;
    EXPECT_EQ(Bound.Checksum, "");
    EXPECT_FALSE(fs::exists(Pdf));
  }
  for (const char* Name : {"LD_PRELOAD", "DORVI_FAULT_CALL", "DORVI_FAULT_PATH", "DORVI_FAULT_ERRNO"}) unsetenv(Name);
}

// ---- The file copy and the INI writer, in this process ------------------------------------

// A copy that cannot be written whole is false with the reason, names the destination,
// and leaves the destination as it was (absent, or its old bytes) with nothing beside it.
TEST(CopyFileToFaults, FailedCopyNamesTheFileAndKeepsTheDestination) {
  TTemp Temp;
  const std::string Source = Temp.Path + "src/a.bin";
  WriteFile(Source, std::string(300000, 'a') + "end");
  for (const bool Existing : {false, true}) {
    for (const TInProcessFault& F : InProcessFaults) {
      SCOPED_TRACE(std::string(F.Name) + (Existing ? ", destination exists" : ""));
      const std::string Folder = Temp.Path + "dst/";
      fs::remove_all(Folder);
      if (Existing) WriteFile(Folder + "a.bin", "old");
      fs::create_directories(Folder);
      std::string Problem;
      bool Copied;
      int Error;
      {
        TArmed Armed(F.Call, Folder + "*", F.Error, 1, F.Count);
        Copied = CopyFileTo(Source, Folder + "a.bin", &Problem);
        Error = errno;
        EXPECT_GE(DorviFaultsInjected(), 1);
      }
      EXPECT_FALSE(Copied);
      EXPECT_EQ(Error, F.Error);
      EXPECT_EQ(Problem, "Cannot write file \"" + Folder + "a.bin\": " + std::strerror(F.Error));
      EXPECT_EQ(FolderEntries(Folder), Existing ? std::vector<std::string>{"a.bin"} : std::vector<std::string>{});
      if (Existing) {
        EXPECT_EQ(ReadFile(Folder + "a.bin"), "old");
      }
    }
  }
}

TEST(CopyFileToFaults, ShortWritesAreContinued) {
  TTemp Temp;
  const std::string Bytes = std::string(200000, 'x') + "end";
  WriteFile(Temp.Path + "a.bin", Bytes);
  TArmed Armed(TFaultCall::ShortWrite, Temp.Path + "b.bin*", 0, 1, 0);
  ASSERT_TRUE(CopyFileTo(Temp.Path + "a.bin", Temp.Path + "b.bin"));
  EXPECT_GE(DorviFaultsInjected(), 1);
  EXPECT_EQ(ReadFile(Temp.Path + "b.bin"), Bytes);
}

// The INI writer raises the error with the file and the reason, and the file keeps its
// old content.
TEST(IniWriterFaults, FailedWriteIsRaisedAndTheFileKeptWhole) {
  TTemp Temp;
  const std::string Ini = Temp.Path + "DORVI/KEY.ini";
  const std::string Old = "[general]\r\nindex=/old/index.html\r\n\r\n";
  for (const TInProcessFault& F : InProcessFaults) {
    SCOPED_TRACE(F.Name);
    WriteFile(Ini, Old);
    std::string Message;
    {
      TArmed Armed(F.Call, Temp.Path + "DORVI/*", F.Error, 1, F.Count);
      try {
        TGlobalConfig::WriteIniString("general", Ini, "index", "/new/index.html");
      } catch (const EInOutError& E) {
        Message = E.what();
      }
    }
    EXPECT_EQ(Message, "Cannot write file \"" + Ini + "\": " + std::strerror(F.Error));
    EXPECT_EQ(ReadFile(Ini), Old);
    EXPECT_EQ(FolderEntries(Temp.Path + "DORVI"), std::vector<std::string>{"KEY.ini"});
  }
}

// ---- The document cache -------------------------------------------------------------------

// A document taken from the cache that cannot be written whole is no document: the fetch
// fails (the run then binds it), nothing is left under its name or beside it, and the
// entry stays usable. A store that cannot be written gives up with a warning and leaves
// no entry that a later fetch could take.
TEST(DocumentCacheFaults, FailedFetchLeavesNoDocumentAndFailedStoreNoEntry) {
  TTemp Temp;
  const std::string Program = Temp.Path + "ScanBinder", Page = Temp.Path + "page.tif";
  WriteFile(Program, "converter");
  WriteFile(Page, "page");
  const std::string Bound = Temp.Path + "bound.pdf";
  WriteFile(Bound, std::string(100000, 'p'));
  const TDorviBoundPdf Told{3, MD5Hex(ReadFile(Bound)), {}};
  for (const TInProcessFault& F : InProcessFaults) {
    SCOPED_TRACE(F.Name);
    const std::string Cache = Temp.Path + "cache/", Out = Temp.Path + "out/";
    fs::remove_all(Cache);
    fs::remove_all(Out);
    fs::create_directories(Out);
    {
      TDorviDocumentCache Store(Cache, 1 << 30, Program, "");
      const std::string Key = Store.Key({Page});
      {
        TArmed Armed(F.Call, Cache + "*", F.Error, 1, F.Count);
        Store.Store(Key, Bound, Told);
      }
      EXPECT_NE(Store.Warning(), "");
      TDorviBoundPdf Fetched;
      EXPECT_FALSE(Store.Fetch(Key, Out + "doc.pdf", Fetched));
    }
    TDorviDocumentCache Store(Cache, 1 << 30, Program, "");
    const std::string Key = Store.Key({Page});
    Store.Store(Key, Bound, Told);
    ASSERT_EQ(Store.Warning(), "");
    TDorviBoundPdf Fetched;
    {
      TArmed Armed(F.Call, Out + "*", F.Error, 1, F.Count);
      EXPECT_FALSE(Store.Fetch(Key, Out + "doc.pdf", Fetched));
      EXPECT_GE(DorviFaultsInjected(), 1);
    }
    EXPECT_TRUE(FolderEntries(Out).empty()) << FolderEntries(Out).front();
    ASSERT_TRUE(Store.Fetch(Key, Out + "doc.pdf", Fetched));
    EXPECT_EQ(Md5OfFile(Out + "doc.pdf"), Told.Checksum);
    EXPECT_EQ(Fetched.PageCount, 3);
  }
}

// ---- Whole conversions -------------------------------------------------------------------

// The files dorvi.xml vouches for whose bytes differ from their checksum.
std::vector<std::string> ChecksumMismatches(const std::string& VersionFolder) {
  std::vector<std::string> Wrong;
  for (const TXmlElement& E : XmlElements(ReadFile(VersionFolder + "dorvi.xml"))) {
    const auto Sum = E.Attributes.find("checksum");
    const auto Href = E.Attributes.find("xlink:href");
    if (Sum == E.Attributes.end() || Href == E.Attributes.end()) continue;
    const std::string File = VersionFolder + Href->second;
    std::error_code Ec;
    if (!fs::is_regular_file(File, Ec) || Md5OfFile(File) != Sum->second) Wrong.push_back(Href->second);
  }
  return Wrong;
}

using ConversionFaults = SampleDossier;

// Faults at several points of a run: each run fails with status 1 and an error that
// names the file and the reason, or, where a write was only cut short, ends with a
// submission whose every file matches its checksum. Never status 0 with a file that
// differs from what dorvi.xml says of it.
TEST_F(ConversionFaults, NeverSuccessWithAFileThatDiffersFromItsChecksum) {
  const std::string Out = Work.Path + "out/";
  struct {
    const char* Point;
    TFault Fault;
    const char* Named;  // a piece of the path the error names; empty: the run succeeds
  } Cases[] = {
      {"a document's PDF, written by ScanBinder", {"write", "*/IDD00002.pdf*", 1, 1, "EIO"}, "IDD00002.pdf"},
      {"a document's PDF, flushed", {"fsync", "*/IDD00004.pdf*", 1, 1, "ENOSPC"}, "IDD00004.pdf"},
      {"an attachment's copy", {"write", "*/attachments/*", 1, 1, "ENOSPC"}, "/attachments/"},
      {"an additional file's copy, closed", {"close", "*/additional-files/*", 1, 1, "EDQUOT"}, "additional-files/"},
      {"dorvi.xml", {"write", "*/dorvi.xml", 1, 1, "EIO"}, "dorvi.xml"},
      {"dorvi.xml, flushed", {"fsync", "*/dorvi.xml*", 1, 1, "EIO"}, "dorvi.xml"},
      {"the viewer's data script", {"write", "*/dorvi.xml.js*", 1, 1, "EIO"}, "dorvi.xml.js"},
      {"a viewer file", {"write", "*/utils/*", 1, 1, "ENOSPC"}, "/utils/"},
      {"any file of the submission, the third write", {"write", Out + "*", 3, 1, "EIO"}, "/"},
      {"every write cut short", {"short-write", Out + "*", 1, 0, "EIO"}, ""},
      // What is bound in the run's own folder goes to disk with the submission's one
      // flush: no document is flushed there on its own.
      {"every flush in the run's own folder", {"fsync", "*/.dorvi-run.*", 1, 0, "EIO"}, ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Point);
    fs::remove_all(Out);
    // Every case binds its documents: a document taken from the cache of an earlier case
    // would meet no fault.
    const TRun Run =
        RunWithFault({ProgramPath("dorvi-convert"), "--assume-yes", "--no-cache", *Index, Out}, C.Fault, Work.Path);
    std::string Version;
    for (const auto& Entry : fs::directory_iterator(Out))
      for (const auto& Sub : fs::directory_iterator(Entry.path())) Version = Sub.path().string() + "/";
    if (*C.Named == '\0') {
      EXPECT_EQ(Run.Status, 0) << Run.Err;
    } else {
      EXPECT_EQ(Run.Status, 1) << Run.Out << Run.Err;
      const std::string Reason = C.Fault.Errno == "EIO"      ? "Input/output error"
                                 : C.Fault.Errno == "ENOSPC" ? "No space left on device"
                                                             : "Disk quota exceeded";
      EXPECT_NE(Run.Err.find(Reason), std::string::npos) << Run.Err;
      EXPECT_NE(Run.Err.find(C.Named), std::string::npos) << Run.Err;
    }
    if (Run.Status == 0) {
      ASSERT_FALSE(Version.empty());
      EXPECT_EQ(ChecksumMismatches(Version), std::vector<std::string>{});
    } else if (!Version.empty() && fs::exists(Version + "dorvi.xml")) {
      // A failed run's dorvi.xml, where one was written, still vouches only for whole files.
      EXPECT_EQ(ChecksumMismatches(Version), std::vector<std::string>{});
    }
  }
}

// While a folder's flush is deferred, files written whole below it are not flushed one by
// one, files elsewhere still are, and the one flush at the end meets every file (and
// names the one that fails); once the deferral ends, every file is flushed again.
TEST(DeferredFlushFaults, FilesBelowTheFolderAreFlushedByTheOneFlush) {
  TTemp Temp;
  const std::string Folder = Temp.Path + "v/";
  const TArmed Armed(TFaultCall::Fsync, Temp.Path + "*.txt*", EIO, 1, 0);
  {
    TDeferredFlush Deferral(Folder);
    WriteFileAtomically(Folder + "a/b.txt", "b");
    EXPECT_TRUE(CopyFileTo(Folder + "a/b.txt", Folder + "c.txt"));
    EXPECT_EQ(DorviFaultsInjected(), 0);
    EXPECT_THROW(WriteFileAtomically(Temp.Path + "outside.txt", "o"), EInOutError);
    const std::string Problem = Deferral.Flush();
    EXPECT_TRUE(Problem == WriteErrorText(Folder + "a/b.txt", EIO) || Problem == WriteErrorText(Folder + "c.txt", EIO))
        << Problem;
    EXPECT_EQ(DorviFaultsInjected(), 3);
  }
  EXPECT_THROW(WriteFileAtomically(Folder + "d.txt", "d"), EInOutError);
  EXPECT_FALSE(fs::exists(Folder + "d.txt"));
}

// Below a folder that is the writer's own work, files are written under their own names:
// no temporary file, whether new, written again or copied (a new one that fails is not
// left behind; one written again that fails raises the failure). A link and a read-only
// file still go through a temporary file, and elsewhere every file does.
TEST(DeferredFlushFaults, FilesOfTheWritersOwnFolderAreWrittenInPlace) {
  TTemp Temp;
  const std::string Folder = Temp.Path + "v/";
  WriteFileAtomically(Temp.Path + "source.txt", "s");
  WriteFileAtomically(Folder + "read-only.txt", "r");
  fs::permissions(Folder + "read-only.txt", fs::perms::owner_read);
  fs::create_symlink(Temp.Path + "source.txt", Folder + "link.txt");
  {
    TDeferredFlush Deferral(Folder, true);
    WriteFileAtomically(Folder + "old.txt", "old");
    const TArmed NoTemporary(TFaultCall::Write, "*.tmp*", EIO, 1, 0);
    WriteFileAtomically(Folder + "a/new.txt", "new");
    WriteFileAtomically(Folder + "old.txt", "written again");
    EXPECT_TRUE(CopyFileTo(Temp.Path + "source.txt", Folder + "copy.txt"));
    EXPECT_EQ(DorviFaultsInjected(), 0);
    EXPECT_EQ(ReadFile(Folder + "a/new.txt"), "new");
    EXPECT_EQ(ReadFile(Folder + "old.txt"), "written again");
    EXPECT_EQ(ReadFile(Folder + "copy.txt"), "s");
    EXPECT_THROW(WriteFileAtomically(Folder + "link.txt", "through the link"), EInOutError);
    EXPECT_EQ(ReadFile(Temp.Path + "source.txt"), "s");
    EXPECT_THROW(WriteFileAtomically(Folder + "read-only.txt", "x"), EInOutError);
    EXPECT_EQ(ReadFile(Folder + "read-only.txt"), "r");
    EXPECT_THROW(WriteFileAtomically(Temp.Path + "outside.txt", "o"), EInOutError);
  }
  {
    TDeferredFlush Deferral(Folder, true);
    const TArmed Failing(TFaultCall::Write, Folder + "*.txt", ENOSPC, 1, 0);
    EXPECT_THROW(WriteFileAtomically(Folder + "failed.txt", "f"), EInOutError);
    EXPECT_FALSE(fs::exists(Folder + "failed.txt"));
    EXPECT_THROW(WriteFileAtomically(Folder + "old.txt", "again"), EInOutError);
  }
  std::vector<std::string> Names;
  for (const auto& Entry : fs::recursive_directory_iterator(Folder)) Names.push_back(Entry.path().filename().string());
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, (std::vector<std::string>{"a", "copy.txt", "link.txt", "new.txt", "old.txt", "read-only.txt"}));
}

// Placeholders are written on several threads, a folder each: a placeholder that cannot
// be written fails the run, and the error names the first such document in the
// documents' order, whichever thread met it first.
TEST_F(ConversionFaults, PlaceholderThatCannotBeWrittenFailsTheRun) {
  const std::string Out = Work.Path + "out/";
  // Two documents a folder: IDD00003 in the second folder, IDD00005 in the third.
  const TRun Run = RunWithFault({ProgramPath("dorvi-convert"), "--assume-yes", "--placeholder-pdf",
                                 "--files-in-folder", "2", *Index, Out},
                                {"write", "*/IDD0000[35].pdf", 1, 0, "ENOSPC"}, Work.Path);
  EXPECT_EQ(Run.Status, 1) << Run.Out << Run.Err;
  EXPECT_NE(Run.Err.find("IDD00003.pdf\": No space left on device"), std::string::npos) << Run.Err;
  EXPECT_EQ(Run.Err.find("IDD00005.pdf"), std::string::npos) << Run.Err;
  for (const auto& Entry : fs::recursive_directory_iterator(Out))
    EXPECT_EQ(Entry.path().filename().string().find("IDD00003"), std::string::npos) << Entry.path();
}

// The files of a new submission are flushed together once it is complete. A flush that
// fails then (a file's, or the file system's) fails the run: the error names what and
// why, and the previous submission stays in place whole, with its link registration.
TEST_F(ConversionFaults, FailedFinalFlushKeepsThePreviousSubmission) {
  const std::string Out = Work.Path + "out/";
  const TRun First = RunWithFault({ProgramPath("dorvi-convert"), "--assume-yes", *Index, Out}, {}, Work.Path);
  ASSERT_EQ(First.Status, 0) << First.Err;
  const fs::path VolumeFolder = fs::directory_iterator(Out)->path();
  const std::string Version = fs::directory_iterator(VolumeFolder)->path().string() + "/";
  const std::string Previous = ReadFile(Version + "dorvi.xml");
  std::string Registration;
  for (const auto& Entry : fs::directory_iterator(Work.Path + "data/DORVI")) Registration = Entry.path().string();
  ASSERT_FALSE(Registration.empty());
  const std::string Registered = ReadFile(Registration);

  struct {
    const char* Point;
    std::string Path;  // the file or folder whose flush fails, exactly
    const char* Errno;
    const char* Reason;
    long Count = 1;  // 0: every flush of it fails
  } Cases[] = {
      {"a document", Version + "standard/documents/000/IDD00002.pdf", "EIO", "Input/output error"},
      {"dorvi.xml", Version + "dorvi.xml", "ENOSPC", "No space left on device"},
      {"a viewer file", Version + "utils/dorvi-viewer.js", "EDQUOT", "Disk quota exceeded"},
      {"an attachment", "", "EIO", "Input/output error"},
      // The write-back of the file system, asked through the folder above the version
      // folder (whose own flushes, of the renames in it, fail as well).
      {"the file system", VolumeFolder.string(), "EIO", "Input/output error", 0},
  };
  for (const auto& Entry : fs::recursive_directory_iterator(Version + "standard/attachments"))
    if (Entry.is_regular_file()) Cases[3].Path = Entry.path().string();
  ASSERT_FALSE(Cases[3].Path.empty());
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Point);
    // Placeholders this time: a dorvi.xml of their checksums would differ from the one kept.
    const TRun Run = RunWithFault({ProgramPath("dorvi-convert"), "--overwrite", "--placeholder-pdf", *Index, Out},
                                  {"fsync", C.Path, 1, C.Count, C.Errno}, Work.Path);
    EXPECT_EQ(Run.Status, 1) << Run.Out << Run.Err;
    // The failure names the file, or for the file system the version folder.
    const std::string Named = C.Path == VolumeFolder.string() ? Version.substr(0, Version.size() - 1) : C.Path;
    EXPECT_NE(Run.Err.find(Named + "\": " + C.Reason), std::string::npos) << Run.Err;
    EXPECT_EQ(ReadFile(Version + "dorvi.xml"), Previous);
    EXPECT_EQ(ChecksumMismatches(Version), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(Registration), Registered);
    // Nothing of the failed run is left beside the version folder.
    std::vector<std::string> Beside;
    for (const auto& Entry : fs::directory_iterator(VolumeFolder)) Beside.push_back(Entry.path().filename().string());
    EXPECT_EQ(Beside, std::vector<std::string>{fs::path(Version).parent_path().filename().string()});
  }
  // The same run without a fault replaces it.
  const TRun Last =
      RunWithFault({ProgramPath("dorvi-convert"), "--overwrite", "--placeholder-pdf", *Index, Out}, {}, Work.Path);
  EXPECT_EQ(Last.Status, 0) << Last.Err;
  EXPECT_NE(ReadFile(Version + "dorvi.xml"), Previous);
}

// A previous submission that cannot be removed whole after a re-conversion (a folder
// that refuses to give up its files) is told in one warning naming where it lies, and
// the next run removes it: nothing but the version folder stays.
TEST_F(ConversionFaults, AStaleCopyOfThePreviousSubmissionIsToldAndRemovedNextTime) {
  const std::string Out = Work.Path + "out/";
  ASSERT_EQ(RunWithFault({ProgramPath("dorvi-convert"), *Index, Out}, {}, Work.Path).Status, 0);
  std::string Volume;
  for (const auto& Entry : fs::directory_iterator(Out)) Volume = Entry.path().string() + "/";
  const TRun Again = RunWithFault({ProgramPath("dorvi-convert"), "--overwrite", *Index, Out},
                                  {"remove", "*.discarded.*/standard/*", 1, 0, "EIO"}, Work.Path);
  EXPECT_EQ(Again.Status, 0) << Again.Err;
  std::vector<std::string> Beside;
  for (const auto& Entry : fs::directory_iterator(Volume)) Beside.push_back(Entry.path().filename().string());
  ASSERT_EQ(Beside.size(), 2u) << testing::PrintToString(Beside);
  std::sort(Beside.begin(), Beside.end());
  EXPECT_EQ(Beside[0].rfind(".01.00.discarded.", 0), 0u) << Beside[0];
  EXPECT_NE(Again.Err.find("could not be removed whole (Input/output error): \"" + Volume + Beside[0] + "/\""),
            std::string::npos)
      << Again.Err;
  EXPECT_NE(Again.Out.find(", 1 warning, "), std::string::npos) << Again.Out;
  const TRun Next = RunWithFault({ProgramPath("dorvi-convert"), "--overwrite", *Index, Out}, {}, Work.Path);
  EXPECT_EQ(Next.Status, 0) << Next.Err;
  Beside.clear();
  for (const auto& Entry : fs::directory_iterator(Volume)) Beside.push_back(Entry.path().filename().string());
  EXPECT_EQ(Beside, std::vector<std::string>{"01.00"});
}

// The link registration belongs to the submission it describes: a run killed while it
// writes it (before the previous submission went) or while it removes the previous
// submission leaves the next run a submission and a registration that match, checked
// by dorvi-verify --registration. The killed runs file one document per folder, so their
// registration differs from the one before.
TEST_F(ConversionFaults, AKilledRunLeavesTheRegistrationOfTheSubmissionInPlace) {
  const struct { const char* Point; TFault Fault; bool NewSubmission; } Cases[] = {
      {"writing the registration", {"kill-on-write", "*_01.00.ini.tmp*", 1, 1, "EIO"}, false},
      {"removing the previous submission", {"kill-on-remove", "*.discarded.*", 1, 1, "EIO"}, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Point);
    const std::string Out = Work.Path + "out/", Home = Work.Path + "home/";
    fs::remove_all(Out);
    fs::remove_all(Home);
    ASSERT_EQ(RunWithFault({ProgramPath("dorvi-convert"), *Index, Out}, {}, Home).Status, 0);
    std::string Version, Registration;
    for (const auto& Entry : fs::directory_iterator(Out)) Version = Entry.path().string() + "/01.00/";
    for (const auto& Entry : fs::directory_iterator(Home + "data/DORVI/")) Registration = Entry.path().string();
    const std::string RegistrationBefore = ReadFile(Registration);
    const TRun Killed =
        RunWithFault({ProgramPath("dorvi-convert"), "--overwrite", "--files-in-folder", "1", *Index, Out}, C.Fault, Home);
    ASSERT_EQ(Killed.Status, -1) << Killed.Err;
    const TRun Next = RunWithFault({ProgramPath("dorvi-convert"), *Index, Out}, {}, Home);
    EXPECT_EQ(Next.Status, 6) << Next.Err;  // kept: nothing converted
    EXPECT_NE(Next.Out.find("Existing submission kept"), std::string::npos) << Next.Out;
    EXPECT_EQ(fs::exists(Version + "standard/documents/001/"), C.NewSubmission);
    if (!C.NewSubmission) {
      EXPECT_EQ(ReadFile(Registration), RegistrationBefore);
    }
    const TRun Check = RunWithFault({ProgramPath("dorvi-verify"), "--registration", Version}, {}, Home);
    EXPECT_EQ(Check.Status, 0) << Check.Out << Check.Err;
  }
}

// The JSON result of a run that cannot be written whole turns success into status 4,
// and an older result file stays as it was.
TEST_F(ConversionFaults, JsonResultThatCannotBeWrittenIsNoSuccess) {
  const std::string Json = Work.Path + "result.json";
  for (const char* Call : {"write", "fsync"}) {
    SCOPED_TRACE(Call);
    WriteFile(Json, "old");
    const TRun Run = RunWithFault({ProgramPath("dorvi-convert"), "--assume-yes", "--json", Json, *Index, Work.Path + "out/"},
                                  {Call, Json + "*", 1, 1, "ENOSPC"}, Work.Path);
    EXPECT_EQ(Run.Status, 4) << Run.Err;
    EXPECT_NE(Run.Err.find("cannot write to '" + Json + "': No space left on device"), std::string::npos) << Run.Err;
    EXPECT_EQ(ReadFile(Json), "old");
  }
}

// A JSON result on standard output that cannot be written (a full device) is no result:
// each program names standard output and the reason, and does not end as a success.
TEST_F(ConversionFaults, JsonResultThatCannotReachStandardOutputIsNoSuccess) {
  const std::string Out = Work.Path + "full-out/";
  const TRun Converted = RunWithFault({ProgramPath("dorvi-convert"), "--assume-yes", *Index, Out}, {}, Work.Path);
  ASSERT_EQ(Converted.Status, 0) << Converted.Err;
  std::string Version;
  for (const auto& Entry : fs::directory_iterator(Out))
    for (const auto& Sub : fs::directory_iterator(Entry.path())) Version = Sub.path().string() + "/";
  struct {
    std::vector<std::string> Args;
    int Status;
    const char* Program;
  } Cases[] = {
      {{ProgramPath("dorvi-verify"), "--json", "-", Version}, 2, "dorvi-verify"},
      {{ProgramPath("dorvi-convert"), "--assume-yes", "--json", "-", *Index, Out}, 4, "dorvi-convert"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Program);
    // The program's standard output is the full device, as with "> /dev/full".
    std::vector<std::string> Args = {"/bin/sh", "-c", "exec \"$0\" \"$@\" > /dev/full"};
    Args.insert(Args.end(), C.Args.begin(), C.Args.end());
    const TRun Run = RunWithFault(Args, {}, Work.Path);
    EXPECT_EQ(Run.Status, C.Status) << Run.Err;
    EXPECT_NE(Run.Err.find(std::string(C.Program) + ": cannot write to standard output: No space left on device"),
              std::string::npos)
        << Run.Err;
  }
}

// dorvi-sample stops with status 1 at a file it cannot write, naming it and the reason.
TEST(SampleFaults, FileThatCannotBeWrittenEndsTheRun) {
  struct {
    const char* Call;
    const char* Path;  // pattern below the output folder
    const char* Named;
  } Cases[] = {
      {"write", "*.TIF", ".TIF\": Input/output error"},
      {"close", "*/INDEX/*", "/INDEX/"},
      {"write", "*/FILES/*", "/FILES/"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Path);
    TTemp Temp;
    const TRun Run = RunWithFault({ProgramPath("dorvi-sample"), "--pages", "6", "--tiny-pages", Temp.Path + "s"},
                                  {C.Call, Temp.Path + "s" + C.Path, 1, 1, "EIO"}, Temp.Path);
    EXPECT_EQ(Run.Status, 1) << Run.Out << Run.Err;
    EXPECT_NE(Run.Err.find("dorvi-sample: Cannot write file \"" + Temp.Path + "s/"), std::string::npos) << Run.Err;
    EXPECT_NE(Run.Err.find(C.Named), std::string::npos) << Run.Err;
  }
}

}  // namespace
