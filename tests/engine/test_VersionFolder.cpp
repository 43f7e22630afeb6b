// The version folder of a run: its lock (who holds it, when a lock counts as left
// behind), putting back what a killed run moved aside, and the ends of a run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "support/uTestDossier.h"
#include "uErrors.h"
#include "uVersionFolder.h"

using namespace dorvi_test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The number of a process that has ended.
long DeadPid() {
  const pid_t Child = fork();
  if (Child == 0) _exit(0);
  waitpid(Child, nullptr, 0);
  return Child;
}

std::vector<std::string> Entries(const std::string& Folder) {
  std::vector<std::string> Names;
  for (const auto& Entry : fs::directory_iterator(Folder)) Names.push_back(Entry.path().filename().string());
  std::sort(Names.begin(), Names.end());
  return Names;
}

// The name part of this host in the names of the folders beside a version folder.
std::string HostPart() {
  std::string Host = TVersionFolderOwner::Current().Host;
  for (char& C : Host)
    if (!std::isalnum(static_cast<unsigned char>(C)) && C != '-' && C != '_') C = '_';
  return Host;
}

}  // namespace

TEST(VersionFolder, WhenALockCountsAsLeftBehind) {
  const TVersionFolderOwner Self = TVersionFolderOwner::Current();
  const double Fresh = 60, Old = VersionLockStaleSeconds + 60;
  auto With = [&](auto Change) {
    TVersionFolderOwner Owner = Self;
    Change(Owner);
    return Owner;
  };
  struct TCase {
    const char* Name;
    TVersionFolderOwner Owner;
    double Age;
    bool Stale;
  };
  const TCase Cases[] = {
      {"a running process of this host", Self, Old, false},
      {"a process of this host that has ended", With([](auto& O) { O.Pid = DeadPid(); }), Fresh, true},
      {"a number now given to another process", With([](auto& O) { O.Start += 1; }), Fresh, true},
      {"this host before a restart", With([](auto& O) { O.Boot = "another-boot"; }), Fresh, true},
      {"another host, refreshed lately", With([](auto& O) { O.Host += "-other"; }), Fresh, false},
      {"another host, not refreshed for long", With([](auto& O) { O.Host += "-other"; }), Old, true},
      {"an unreadable lock, new", TVersionFolderOwner{}, Fresh, false},
      {"an unreadable lock, old", TVersionFolderOwner{}, Old, true},
  };
  for (const auto& Case : Cases) EXPECT_EQ(VersionLockIsStale(Case.Owner, Case.Age), Case.Stale) << Case.Name;

  TVersionFolderOwner Parsed;
  ASSERT_TRUE(TVersionFolderOwner::Parse(Self.Text(), Parsed));
  EXPECT_EQ(Parsed.Text(), Self.Text());
  EXPECT_FALSE(TVersionFolderOwner::Parse("garbage\n", Parsed));
}

TEST(VersionFolder, OneRunAtATimeAndStaleLocksAreTakenOver) {
  TTempDir Temp;
  const std::string Version = Temp.Path + "07.00/";
  const std::string LockFile = Temp.Path + ".07.00.conversion-lock";
  {
    TVersionFolder First(Version), Second(Version);
    ASSERT_EQ(First.Lock(), "");
    EXPECT_EQ(First.LockFile(), LockFile);
    TVersionFolderOwner Holder;
    ASSERT_TRUE(TVersionFolderOwner::Parse(ReadFile(LockFile), Holder));
    EXPECT_EQ(Holder.Pid, getpid());
    EXPECT_EQ(Second.Lock(), "The version folder \"" + Version + "\" is in use by another conversion: process " +
                                 std::to_string(getpid()) + " on host \"" + Holder.Host + "\", since " +
                                 Holder.Since + ".");
    First.Unlock();
    EXPECT_FALSE(fs::exists(LockFile));
    EXPECT_EQ(Second.Lock(), "");
  }
  EXPECT_FALSE(fs::exists(LockFile));  // released when the holder goes

  TVersionFolderOwner Other = TVersionFolderOwner::Current();
  Other.Host += "-other";
  WriteFile(LockFile, Other.Text());
  EXPECT_THAT(TVersionFolder(Version).Lock(), HasSubstr("on host \"" + Other.Host + "\""));
  EXPECT_EQ(ReadFile(LockFile), Other.Text());  // not disturbed

  TVersionFolderOwner Gone = TVersionFolderOwner::Current();
  Gone.Pid = DeadPid();
  WriteFile(LockFile, Gone.Text());
  TVersionFolder Taker(Version);
  EXPECT_EQ(Taker.Lock(), "");
  TVersionFolderOwner Holder;
  ASSERT_TRUE(TVersionFolderOwner::Parse(ReadFile(LockFile), Holder));
  EXPECT_EQ(Holder.Pid, getpid());
  EXPECT_THAT(Entries(Temp.Path), ElementsAre(".07.00.conversion-lock"));
}

TEST(VersionFolder, RecoverPutsBackOnlyWhatARunThatIsGoneLeftAside) {
  TTempDir Temp;
  const std::string Version = Temp.Path + "07.00/";
  const long Gone = DeadPid();
  const std::string Aside = ".07.00.previous." + HostPart() + "." + std::to_string(Gone);
  WriteFile(Temp.Path + Aside + "/index.html", "previous");
  WriteFile(Version + "half.pdf", "output of the killed run");
  WriteFile(Temp.Path + ".07.00.discarded." + HostPart() + "." + std::to_string(Gone) + "/x.pdf", "x");
  // Folders of a process that still runs (process 1) are never touched.
  const std::string Running = ".07.00.previous." + HostPart() + ".1";
  WriteFile(Temp.Path + Running + "/index.html", "of a running conversion");
  WriteFile(Temp.Path + "07.00-other/keep.txt", "keep");

  TVersionFolder Folder(Version);
  ASSERT_EQ(Folder.Lock(), "");
  EXPECT_THAT(Folder.Recover(),
              ElementsAre("The previous submission in \"" + Version + "\", left aside by a conversion that did not end "
                          "(process " + std::to_string(Gone) + " on host \"" + HostPart() + "\"), has been put back."));
  EXPECT_EQ(ReadFile(Version + "index.html"), "previous");
  EXPECT_FALSE(fs::exists(Version + "half.pdf"));
  EXPECT_THAT(Entries(Temp.Path), ElementsAre(".07.00.conversion-lock", Running, "07.00", "07.00-other"));
  EXPECT_THAT(Folder.Recover(), ElementsAre());  // nothing left to put back
}

TEST(VersionFolder, EndsOfARun) {
  enum class TEnd { Finish, RestoreFailed, RestoreStopped };
  struct TCase {
    const char* Name;
    bool Previous;
    TEnd End;
    const char* Left;  // the index.html left in the version folder, "" for no folder
  };
  const TCase Cases[] = {
      {"completed re-conversion", true, TEnd::Finish, "new"},
      {"failed re-conversion", true, TEnd::RestoreFailed, "previous"},
      {"stopped re-conversion", true, TEnd::RestoreStopped, "previous"},
      {"completed first conversion", false, TEnd::Finish, "new"},
      {"failed first conversion", false, TEnd::RestoreFailed, "new"},
      {"stopped first conversion", false, TEnd::RestoreStopped, ""},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTempDir Temp;
    const std::string Version = Temp.Path + "07.00/";
    if (Case.Previous) WriteFile(Version + "index.html", "previous");
    TVersionFolder Folder(Version);
    ASSERT_EQ(Folder.Lock(), "");
    Folder.MoveAside();
    EXPECT_EQ(Folder.HasPrevious(), Case.Previous);
    EXPECT_FALSE(fs::exists(Version));
    WriteFile(Version + "index.html", "new");
    if (Case.End == TEnd::Finish)
      Folder.Finish();
    else
      EXPECT_EQ(Folder.Restore(Case.End == TEnd::RestoreStopped), "");
    Folder.Unlock();
    if (*Case.Left) {
      EXPECT_EQ(ReadFile(Version + "index.html"), Case.Left);
      EXPECT_THAT(Entries(Temp.Path), ElementsAre("07.00"));
    } else {
      EXPECT_THAT(Entries(Temp.Path), ElementsAre());
    }
  }
}
