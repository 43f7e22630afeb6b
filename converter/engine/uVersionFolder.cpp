#include "uVersionFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "uErrors.h"
#include "uFileDescriptor.h"
#include "uAtomicWrite.h"
#include "uFileWriter.h"

namespace fs = std::filesystem;

namespace {

std::string ReadWholeFile(const std::string& Path, bool& Found) {
  std::ifstream In(Path, std::ios::binary);
  Found = static_cast<bool>(In);
  std::ostringstream Text;
  if (In) Text << In.rdbuf();
  return Text.str();
}

std::string FirstLine(const std::string& Path) {
  bool Found = false;
  std::string Text = ReadWholeFile(Path, Found);
  return Text.substr(0, Text.find('\n'));
}

// The start time of a process in clock ticks since boot (field 22 of its stat file);
// 0 when unknown.
unsigned long long ProcessStartTime(long Pid) {
  const std::string Stat = FirstLine("/proc/" + std::to_string(Pid) + "/stat");
  // The command name in field 2 may hold blanks and parentheses: count after the last ')'.
  const std::size_t Close = Stat.rfind(')');
  if (Close == std::string::npos) return 0;
  std::istringstream Fields(Stat.substr(Close + 1));
  std::string Field;
  for (int Index = 3; Index <= 22 && Fields >> Field; ++Index)
    if (Index == 22) return std::strtoull(Field.c_str(), nullptr, 10);
  return 0;
}

// A host name as part of a file name: letters, digits, '-' and '_' kept, others '_'.
std::string NamePart(const std::string& Host) {
  std::string Part = Host.empty() ? "unknown-host" : Host;
  for (char& C : Part)
    if (!std::isalnum(static_cast<unsigned char>(C)) && C != '-' && C != '_') C = '_';
  return Part;
}

// Whether a process of this host with that number exists.
bool ProcessExists(long Pid) {
  if (Pid <= 0 || Pid > INT_MAX) return false;
  return ::kill(static_cast<pid_t>(Pid), 0) == 0 || errno == EPERM;
}

// Makes a rename or removal in Folder survive a power loss.
void SyncFolder(const std::string& Folder) {
  TFd Dir{::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (Dir.Fd >= 0) ::fsync(Dir.Fd);
}

double AgeInSeconds(const struct stat& Info) {
  const auto Now = std::chrono::system_clock::now().time_since_epoch();
  const double NowSeconds = std::chrono::duration<double>(Now).count();
  return NowSeconds - (static_cast<double>(Info.st_mtim.tv_sec) + Info.st_mtim.tv_nsec / 1e9);
}

// The locks held by this process, so that a lock naming this process is told apart
// from one that an earlier run of this process left behind.
std::mutex HeldLocksMutex;
std::set<std::string> HeldLocks;

bool HeldByThisProcess(const std::string& LockFile) {
  std::lock_guard<std::mutex> Guard(HeldLocksMutex);
  return HeldLocks.count(LockFile) > 0;
}

// Creates File (Flags: O_TRUNC or O_EXCL) with Text, on disk when it returns; a file
// that could not be written whole is removed. 0 or the system's error number.
int WriteNewFile(const std::string& File, const std::string& Text, int Flags) {
  const int Fd = ::open(File.c_str(), O_WRONLY | O_CREAT | Flags | O_CLOEXEC, 0644);
  if (Fd < 0) return errno;
  // A short write is continued; the flush and the close are checked as well.
  int Error = WriteAllBytes(Fd, Text.data(), Text.size());
  const int CloseError = SyncAndClose(Fd);
  if (!Error) Error = CloseError;
  if (Error) ::unlink(File.c_str());
  return Error;
}

// Creates File with Text whole, failing when it exists: written under a name of its
// own, then linked to File (atomic, also on network file systems). Where links are not
// supported, an exclusive create. 0 or the system's error number.
int CreateExclusively(const std::string& File, const std::string& Text, const std::string& Unique) {
  const std::string Temp = File + "." + Unique;
  if (const int Error = WriteNewFile(Temp, Text, O_TRUNC)) return Error;
  int Error = 0;
  if (::link(Temp.c_str(), File.c_str()) != 0) {
    Error = errno;
    // Over NFS a link may report failure although it was made: the count tells.
    struct stat Info {};
    if (::stat(Temp.c_str(), &Info) == 0 && Info.st_nlink == 2) Error = 0;
  }
  ::unlink(Temp.c_str());
  if (Error == EPERM || Error == ENOTSUP || Error == ENOSYS || Error == EOPNOTSUPP)
    return WriteNewFile(File, Text, O_EXCL);
  return Error;
}

void RenameOrRaise(const std::string& From, const std::string& To, const char* What) {
  if (::rename(From.c_str(), To.c_str()) != 0)
    throw EInOutError(std::string("Cannot ") + What + " the folder \"" + From + "\" to \"" + To +
                      "\": " + std::strerror(errno));
}

}  // namespace

// ---- Owner -----------------------------------------------------------------------------

std::string TVersionFolderOwner::Text() const {
  return "host=" + Host + "\npid=" + std::to_string(Pid) + "\nboot=" + Boot +
         "\nstart=" + std::to_string(Start) + "\nsince=" + Since + "\n";
}

bool TVersionFolderOwner::Parse(const std::string& Text, TVersionFolderOwner& Owner) {
  Owner = {};
  std::istringstream Lines(Text);
  for (std::string Line; std::getline(Lines, Line);) {
    const std::size_t Eq = Line.find('=');
    if (Eq == std::string::npos) continue;
    const std::string Key = Line.substr(0, Eq), Value = Line.substr(Eq + 1);
    if (Key == "host") Owner.Host = Value;
    else if (Key == "pid") Owner.Pid = std::strtol(Value.c_str(), nullptr, 10);
    else if (Key == "boot") Owner.Boot = Value;
    else if (Key == "start") Owner.Start = std::strtoull(Value.c_str(), nullptr, 10);
    else if (Key == "since") Owner.Since = Value;
  }
  return !Owner.Host.empty() && Owner.Pid > 0;
}

TVersionFolderOwner TVersionFolderOwner::Current() {
  TVersionFolderOwner Owner;
  char Host[256] = {};
  if (::gethostname(Host, sizeof Host - 1) == 0) Owner.Host = Host;
  if (Owner.Host.empty()) Owner.Host = "localhost";
  Owner.Pid = ::getpid();
  Owner.Boot = FirstLine("/proc/sys/kernel/random/boot_id");
  Owner.Start = ProcessStartTime(Owner.Pid);
  const std::time_t Now = std::time(nullptr);
  std::tm Utc{};
  gmtime_r(&Now, &Utc);
  char Since[32];
  std::strftime(Since, sizeof Since, "%Y-%m-%d %H:%M:%S UTC", &Utc);
  Owner.Since = Since;
  return Owner;
}

bool VersionLockIsStale(const TVersionFolderOwner& Owner, double AgeSeconds) {
  const TVersionFolderOwner Self = TVersionFolderOwner::Current();
  if (Owner.Host.empty() || Owner.Pid <= 0 || Owner.Host != Self.Host)
    return AgeSeconds > VersionLockStaleSeconds;
  if (!Owner.Boot.empty() && !Self.Boot.empty() && Owner.Boot != Self.Boot) return true;  // restarted
  if (!ProcessExists(Owner.Pid)) return true;
  // The number may have been given to another process since.
  const unsigned long long Start = ProcessStartTime(Owner.Pid);
  return Owner.Start != 0 && Start != 0 && Start != Owner.Start;
}

namespace {

// Removes Path with everything in it. A folder without write permission (a read-only
// subfolder of a submission) gets it first where it is ours, so that its entries can go.
// The reason when something stays, else empty.
std::string RemoveTree(const std::string& Path) {
  std::error_code Ec;
  fs::remove_all(Path, Ec);
  if (!Ec) return {};
  for (fs::recursive_directory_iterator It(Path, fs::directory_options::skip_permission_denied, Ec), End;
       !Ec && It != End; It.increment(Ec)) {
    struct stat Info;
    if (::lstat(It->path().c_str(), &Info) == 0 && S_ISDIR(Info.st_mode) && Info.st_uid == ::geteuid())
      ::chmod(It->path().c_str(), (Info.st_mode & 07777) | S_IRWXU);
  }
  struct stat Top;
  if (::lstat(Path.c_str(), &Top) == 0 && S_ISDIR(Top.st_mode) && Top.st_uid == ::geteuid())
    ::chmod(Path.c_str(), (Top.st_mode & 07777) | S_IRWXU);
  Ec.clear();
  fs::remove_all(Path, Ec);
  return Ec ? Ec.message() : std::string();
}

}  // namespace

// ---- TVersionFolder --------------------------------------------------------------------

TVersionFolder::TVersionFolder(const std::string& VersionPath) : FOwner(TVersionFolderOwner::Current()) {
  fs::path Path = fs::path(VersionPath);
  if (!Path.has_filename()) Path = Path.parent_path();
  FVersion = Path.string();
  FParent = Path.parent_path().string() + "/";
  FName = Path.filename().string();
  FLockFile = FParent + "." + FName + ".conversion-lock";
}

TVersionFolder::~TVersionFolder() { Unlock(); }

std::string TVersionFolder::SiblingPath(const std::string& Kind) const {
  return FParent + "." + FName + "." + Kind + "." + NamePart(FOwner.Host) + "." + std::to_string(FOwner.Pid);
}

std::string TVersionFolder::Lock() {
  if (FLocked) return {};
  const std::string Unique = NamePart(FOwner.Host) + "." + std::to_string(FOwner.Pid);
  FLockText = FOwner.Text();
  TVersionFolderOwner Holder;
  for (int Attempt = 0; Attempt < 8; ++Attempt) {
    const int Error = CreateExclusively(FLockFile, FLockText, Unique);
    if (Error == 0) {
      FLocked = true;
      {
        std::lock_guard<std::mutex> Guard(HeldLocksMutex);
        HeldLocks.insert(FLockFile);
      }
      SyncFolder(FParent);
      StartRefresher();
      return {};
    }
    if (Error != EEXIST)
      return "The version folder \"" + FVersion + "/\" cannot be locked for this conversion: " +
             std::strerror(Error);

    bool Found = false;
    struct stat Info {};
    const std::string Text = ReadWholeFile(FLockFile, Found);
    if (!Found || ::stat(FLockFile.c_str(), &Info) != 0) continue;  // just released: try again
    const bool Parsed = TVersionFolderOwner::Parse(Text, Holder);
    const bool Ours = Parsed && Holder.Host == FOwner.Host && Holder.Pid == FOwner.Pid;
    const bool Stale = Ours ? !HeldByThisProcess(FLockFile) : VersionLockIsStale(Holder, AgeInSeconds(Info));
    if (!Stale) break;

    // Take the stale lock over: move it to a name of this process and make sure it is
    // still the one judged stale (another run may have replaced it in between).
    const std::string Taken = FLockFile + ".stale." + Unique;
    if (::rename(FLockFile.c_str(), Taken.c_str()) != 0) continue;
    bool TakenFound = false;
    if (ReadWholeFile(Taken, TakenFound) == Text) {
      ::unlink(Taken.c_str());
      FTakenOverHost = Holder.Host;
      FTakenOverPid = Holder.Pid;
    } else {
      // A fresh lock of another run: give it back unless yet another one took its place.
      [[maybe_unused]] const int Linked = ::link(Taken.c_str(), FLockFile.c_str());
      ::unlink(Taken.c_str());
    }
  }
  if (Holder.Host.empty())
    return "The version folder \"" + FVersion + "/\" is in use by another conversion (lock file \"" +
           FLockFile + "\").";
  return "The version folder \"" + FVersion + "/\" is in use by another conversion: process " +
         std::to_string(Holder.Pid) + " on host \"" + Holder.Host + "\", since " + Holder.Since + ".";
}

void TVersionFolder::StartRefresher() {
  FStopping = false;
  FRefresher = std::thread([this] {
    std::unique_lock<std::mutex> Guard(FMutex);
    while (!FWake.wait_for(Guard, std::chrono::seconds(VersionLockRefreshSeconds), [this] { return FStopping; }))
      ::utimensat(AT_FDCWD, FLockFile.c_str(), nullptr, 0);
  });
}

void TVersionFolder::StopRefresher() noexcept {
  if (!FRefresher.joinable()) return;
  {
    std::lock_guard<std::mutex> Guard(FMutex);
    FStopping = true;
  }
  FWake.notify_all();
  FRefresher.join();
}

const std::string& TVersionFolder::RunFolder() {
  if (!FRunFolder.empty()) return FRunFolder;
  std::string Pattern = FParent + RunFolderPrefix + NamePart(FOwner.Host) + "." + std::to_string(FOwner.Pid) + ".XXXXXX";
  if (!::mkdtemp(Pattern.data()))
    throw EInOutError("Cannot create a work folder in \"" + FParent + "\": " + std::strerror(errno));
  FRunFolder = Pattern + "/";
  return FRunFolder;
}

void TVersionFolder::Unlock() noexcept {
  StopRefresher();
  if (!FRunFolder.empty()) {
    std::error_code Ec;
    fs::remove_all(FRunFolder, Ec);
    FRunFolder.clear();
  }
  if (!FLocked) return;
  FLocked = false;
  {
    std::lock_guard<std::mutex> Guard(HeldLocksMutex);
    HeldLocks.erase(FLockFile);
  }
  // Only the lock of this run is removed, never one that another run has taken over.
  bool Found = false;
  if (ReadWholeFile(FLockFile, Found) == FLockText && Found) {
    ::unlink(FLockFile.c_str());
    SyncFolder(FParent);
  }
}

bool TVersionFolder::ProcessRuns(const std::string& Host, long Pid) const {
  // A folder of another host: this run holds the lock, which that process would hold
  // while it runs. A folder of this process: left by an earlier run of it.
  if (Host != NamePart(FOwner.Host) || Pid == FOwner.Pid) return false;
  if (NamePart(FTakenOverHost) == Host && FTakenOverPid == Pid) return false;
  return ProcessExists(Pid);
}

std::vector<std::string> TVersionFolder::Recover() {
  std::vector<std::string> Lines;
  struct TLeftover {
    std::string Path, Kind, Host;
    long Pid;
  };
  std::vector<TLeftover> Leftovers;
  const std::string Prefix = "." + FName + ".";
  std::error_code Ec;
  for (fs::directory_iterator It(FParent, Ec), End; !Ec && It != End; It.increment(Ec)) {
    const std::string Name = It->path().filename().string();
    if (Name.rfind(Prefix, 0) != 0) continue;
    const std::string Rest = Name.substr(Prefix.size());
    const std::size_t KindEnd = Rest.find('.');
    const std::size_t PidStart = Rest.rfind('.');
    if (KindEnd == std::string::npos || PidStart <= KindEnd) continue;
    const std::string Kind = Rest.substr(0, KindEnd);
    if (Kind != "previous" && Kind != "discarded" && Kind != "registration") continue;
    const std::string PidText = Rest.substr(PidStart + 1);
    if (PidText.empty() || PidText.find_first_not_of("0123456789") != std::string::npos) continue;
    Leftovers.push_back({It->path().string(), Kind, Rest.substr(KindEnd + 1, PidStart - KindEnd - 1),
                         std::strtol(PidText.c_str(), nullptr, 10)});
  }
  std::sort(Leftovers.begin(), Leftovers.end(), [](const TLeftover& A, const TLeftover& B) { return A.Path < B.Path; });

  std::vector<std::string> Discard;
  bool PutBack = false;
  for (const TLeftover& Left : Leftovers) {
    if (ProcessRuns(Left.Host, Left.Pid) || Left.Kind != "registration") continue;
    // The registration of a run that was killed: it wrote it before its previous
    // submission went; while that submission is still aside, the registration it
    // replaced comes back with it.
    const bool Committed = std::none_of(Leftovers.begin(), Leftovers.end(), [&](const TLeftover& Other) {
      return Other.Kind == "previous" && Other.Host == Left.Host && Other.Pid == Left.Pid;
    });
    if (const std::string Line = SettleRegistration(Left.Path, !Committed); !Line.empty()) Lines.push_back(Line);
  }
  for (const TLeftover& Left : Leftovers) {
    if (ProcessRuns(Left.Host, Left.Pid) || Left.Kind == "registration") continue;
    if (Left.Kind == "discarded") {
      Discard.push_back(Left.Path);
      continue;
    }
    if (PutBack) continue;  // one previous submission only; a second stays aside
    PutBack = true;
    // What the run that was stopped wrote gives way to the submission it replaced.
    if (fs::exists(fs::symlink_status(FVersion, Ec))) {
      const std::string Output = SiblingPath("discarded");
      RenameOrRaise(FVersion, Output, "move aside");
      Discard.push_back(Output);
    }
    RenameOrRaise(Left.Path, FVersion, "put back");
    SyncFolder(FParent);
    Lines.push_back("The previous submission in \"" + FVersion + "/\", left aside by a conversion that did not end (process " +
                    std::to_string(Left.Pid) + " on host \"" + Left.Host + "\"), has been put back.");
  }
  for (const std::string& Path : Discard) NoteLeftBehind(Path, RemoveTree(Path));
  RemoveStaleRunFolders();
  return Lines;
}

void TVersionFolder::RemoveStaleRunFolders() const {
  // A run folder belongs to a run of any version of this volume: only one of this host
  // whose process is gone is removed (another host's is left to that host's next run).
  const std::string Prefix = RunFolderPrefix;
  const std::string Own = FRunFolder.empty() ? std::string() : fs::path(FRunFolder).parent_path().filename().string();
  std::error_code Ec;
  std::vector<fs::path> Stale;
  for (fs::directory_iterator It(FParent, Ec), End; !Ec && It != End; It.increment(Ec)) {
    const std::string Name = It->path().filename().string();
    if (Name.rfind(Prefix, 0) != 0 || Name == Own) continue;
    const std::string Rest = Name.substr(Prefix.size());
    const size_t RandomStart = Rest.rfind('.');
    if (RandomStart == std::string::npos) continue;
    const size_t PidStart = Rest.rfind('.', RandomStart - 1);
    if (PidStart == std::string::npos || RandomStart == 0) continue;
    const std::string Host = Rest.substr(0, PidStart);
    const std::string PidText = Rest.substr(PidStart + 1, RandomStart - PidStart - 1);
    if (Host != NamePart(FOwner.Host) || PidText.empty() ||
        PidText.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const long Pid = std::strtol(PidText.c_str(), nullptr, 10);
    if (Pid == FOwner.Pid || ProcessExists(Pid)) continue;
    Stale.push_back(It->path());
  }
  for (const fs::path& Path : Stale) fs::remove_all(Path, Ec);
}

void TVersionFolder::MoveAside() {
  std::error_code Ec;
  if (!fs::exists(fs::symlink_status(FVersion, Ec))) return;
  const std::string Aside = SiblingPath("previous");
  RenameOrRaise(FVersion, Aside, "move aside");
  SyncFolder(FParent);
  FHasPrevious = true;
}

void TVersionFolder::Finish() {
  if (!FHasPrevious) return;
  // Renamed first, so that no part of it is ever taken for a submission to put back.
  const std::string Discarded = SiblingPath("discarded");
  RenameOrRaise(SiblingPath("previous"), Discarded, "discard");
  FHasPrevious = false;
  SyncFolder(FParent);
  NoteLeftBehind(Discarded, RemoveTree(Discarded));
}

void TVersionFolder::KeepRegistration(const std::string& RegistrationFile) {
  const std::string Kept = RegistrationFile + ".before." + NamePart(FOwner.Host) + "." + std::to_string(FOwner.Pid);
  bool Found = false;
  const std::string Before = ReadWholeFile(RegistrationFile, Found);
  if (Found) WriteFileAtomically(Kept, Before);
  WriteFileAtomically(SiblingPath("registration"), RegistrationFile + "\n" + (Found ? "kept\n" : "none\n"));
  SyncFolder(FParent);
  FRegistration = RegistrationFile;
}

void TVersionFolder::RegistrationKept() noexcept {
  if (FRegistration.empty()) return;
  ::unlink((FRegistration + ".before." + NamePart(FOwner.Host) + "." + std::to_string(FOwner.Pid)).c_str());
  ::unlink(SiblingPath("registration").c_str());
  FRegistration.clear();
}

std::string TVersionFolder::SettleRegistration(const std::string& Note, bool PutBack) {
  bool Found = false;
  const std::string Text = ReadWholeFile(Note, Found);
  const size_t End = Text.find('\n');
  const std::string Registration = Text.substr(0, End);
  const bool HadOne = End != std::string::npos && Text.substr(End + 1) == "kept\n";
  // The note's own host and process name the kept registration.
  const std::string Suffix = Note.substr(Note.rfind(".registration.") + std::string(".registration.").size());
  const std::string Kept = Registration + ".before." + Suffix;
  std::string Line;
  if (Found && !Registration.empty() && PutBack) {
    if (HadOne ? ::rename(Kept.c_str(), Registration.c_str()) == 0 : (::unlink(Registration.c_str()) == 0 || errno == ENOENT))
      Line = "The link registration \"" + Registration + "\" of the submission put back has been put back too.";
  }
  if (Found && !Registration.empty()) ::unlink(Kept.c_str());
  ::unlink(Note.c_str());
  return Line;
}

void TVersionFolder::NoteLeftBehind(const std::string& Path, const std::string& Reason) {
  if (Reason.empty()) return;
  FWarnings.push_back("The previous submission could not be removed whole (" + Reason + "): \"" + Path +
                      "/\" is left beside \"" + FVersion + "/\"; the next conversion into this folder removes it.");
}

std::vector<std::string> TVersionFolder::TakeWarnings() {
  std::vector<std::string> Taken;
  Taken.swap(FWarnings);
  return Taken;
}

std::string TVersionFolder::Restore(bool RemoveOutput) noexcept {
  std::error_code Ec;
  const bool OutputExists = fs::exists(fs::symlink_status(FVersion, Ec));
  if (!FHasPrevious) {
    if (RemoveOutput && OutputExists) fs::remove_all(FVersion, Ec);
    return {};
  }
  const std::string Discarded = SiblingPath("discarded");
  // Where the previous submission lies now is told, for the person to find it.
  const auto NotPutBack = [&](int Error) {
    return "The previous submission could not be put back into \"" + FVersion + "/\": " + std::strerror(Error) +
           "; it lies in \"" + SiblingPath("previous") + "/\", and the next conversion into this folder puts it back.";
  };
  if (OutputExists && ::rename(FVersion.c_str(), Discarded.c_str()) != 0) return NotPutBack(errno);
  if (::rename(SiblingPath("previous").c_str(), FVersion.c_str()) != 0) return NotPutBack(errno);
  FHasPrevious = false;
  SyncFolder(FParent);
  NoteLeftBehind(Discarded, RemoveTree(Discarded));
  return {};
}
