// Fault injection for the tests: makes chosen write(), flush or close() calls on files
// whose path matches a pattern fail with a chosen error, or makes writes short, so that
// tests can show what the programs do when the system refuses their data.
//
// Built twice: as a module that child programs load through LD_PRELOAD, configured by
// the environment when it is loaded, and into the test program itself, where
// DorviFaultArm sets the same in-process. Unarmed, every call passes straight through.
//
//   DORVI_FAULT_CALL   write | fsync | close | short-write (a write that takes only
//                      half of what it is given, at least one byte, and succeeds) |
//                      remove (remove, unlink, unlinkat or rmdir of a path) |
//                      kill-on-write, kill-on-remove (the process is killed, SIGKILL,
//                      at that write or removal: a run killed at exactly that point);
//                      fsync stands for every flush to disk: fsync(), fdatasync(),
//                      sync_file_range() on the file and syncfs() on a folder
//   DORVI_FAULT_PATH   pattern (fnmatch) of the file's path as /proc/self/fd names it
//                      (for remove: the path as given); "*" matches every file
//   DORVI_FAULT_NTH    the Nth matching call is the first to fail (default 1)
//   DORVI_FAULT_COUNT  how many calls fail from the Nth on (default 1; 0: all of them)
//   DORVI_FAULT_ERRNO  EIO, ENOSPC or EDQUOT (default EIO)

#include "uWriteFaults.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

struct TFaultConfig {
  TFaultCall Call = TFaultCall::None;
  char Pattern[1024] = {};
  long Nth = 1;
  long Count = 1;
  int Error = EIO;
};

TFaultConfig Config;
std::atomic<long> Matched{0};
std::atomic<long> Injected{0};
std::mutex ConfigLock;

template <typename TFunction>
TFunction Real(const char* Name) {
  return reinterpret_cast<TFunction>(dlsym(RTLD_NEXT, Name));
}

using TWrite = ssize_t (*)(int, const void*, size_t);
using TFsync = int (*)(int);
using TClose = int (*)(int);
using TSyncFileRange = int (*)(int, off64_t, off64_t, unsigned int);

// Whether this call on Fd is one to fail: it is of the armed kind, its file matches, and
// it is among the chosen ones of the matching calls.
// Whether this call on Path is one to fail (as Hit for a descriptor).
bool HitPath(TFaultCall Call, const char* Path) {
  if (Config.Call != Call || !Path || fnmatch(Config.Pattern, Path, 0) != 0) return false;
  const long Number = ++Matched;
  if (Number < Config.Nth || (Config.Count > 0 && Number >= Config.Nth + Config.Count)) return false;
  ++Injected;
  return true;
}

bool Hit(TFaultCall Call, int Fd) {
  if (Config.Call != Call || Fd < 0) return false;
  char Link[64], Path[4096];
  std::snprintf(Link, sizeof Link, "/proc/self/fd/%d", Fd);
  const ssize_t Length = readlink(Link, Path, sizeof Path - 1);
  if (Length <= 0) return false;
  Path[Length] = '\0';
  if (fnmatch(Config.Pattern, Path, 0) != 0) return false;
  const long Number = ++Matched;
  if (Number < Config.Nth || (Config.Count > 0 && Number >= Config.Nth + Config.Count)) return false;
  ++Injected;
  return true;
}

TFaultCall CallNamed(const char* Name) {
  if (!Name) return TFaultCall::None;
  if (!std::strcmp(Name, "write")) return TFaultCall::Write;
  if (!std::strcmp(Name, "fsync")) return TFaultCall::Fsync;
  if (!std::strcmp(Name, "close")) return TFaultCall::Close;
  if (!std::strcmp(Name, "short-write")) return TFaultCall::ShortWrite;
  if (!std::strcmp(Name, "remove")) return TFaultCall::Remove;
  if (!std::strcmp(Name, "kill-on-write")) return TFaultCall::KillOnWrite;
  if (!std::strcmp(Name, "kill-on-remove")) return TFaultCall::KillOnRemove;
  return TFaultCall::None;
}

int ErrorNamed(const char* Name) {
  if (Name && !std::strcmp(Name, "ENOSPC")) return ENOSPC;
  if (Name && !std::strcmp(Name, "EDQUOT")) return EDQUOT;
  return EIO;
}

long NumberOr(const char* Text, long Default) { return Text && *Text ? std::atol(Text) : Default; }

__attribute__((constructor)) void ArmFromEnvironment() {
  const TFaultCall Call = CallNamed(std::getenv("DORVI_FAULT_CALL"));
  const char* Pattern = std::getenv("DORVI_FAULT_PATH");
  if (Call == TFaultCall::None || !Pattern) return;
  DorviFaultArm(Call, Pattern, NumberOr(std::getenv("DORVI_FAULT_NTH"), 1),
                NumberOr(std::getenv("DORVI_FAULT_COUNT"), 1), ErrorNamed(std::getenv("DORVI_FAULT_ERRNO")));
}

}  // namespace

extern "C" {

void DorviFaultArm(TFaultCall Call, const char* Pattern, long Nth, long Count, int Error) {
  const std::lock_guard<std::mutex> Lock(ConfigLock);
  Config.Call = TFaultCall::None;
  std::snprintf(Config.Pattern, sizeof Config.Pattern, "%s", Pattern);
  Config.Nth = Nth;
  Config.Count = Count;
  Config.Error = Error;
  Matched = 0;
  Injected = 0;
  Config.Call = Call;
}

void DorviFaultDisarm() { DorviFaultArm(TFaultCall::None, "", 1, 1, EIO); }

long DorviFaultsInjected() { return Injected; }

ssize_t write(int Fd, const void* Data, size_t Size) {
  static const TWrite RealWrite = Real<TWrite>("write");
  if (Size > 0 && Hit(TFaultCall::Write, Fd)) {
    errno = Config.Error;
    return -1;
  }
  if (Size > 1 && Hit(TFaultCall::ShortWrite, Fd)) Size /= 2;
  if (Hit(TFaultCall::KillOnWrite, Fd)) kill(getpid(), SIGKILL);
  return RealWrite(Fd, Data, Size);
}

// A flush to disk that fails as armed.
static int FailedFlush() {
  errno = Config.Error;
  return -1;
}

int fsync(int Fd) {
  static const TFsync RealFsync = Real<TFsync>("fsync");
  return Hit(TFaultCall::Fsync, Fd) ? FailedFlush() : RealFsync(Fd);
}

int fdatasync(int Fd) {
  static const TFsync RealFdatasync = Real<TFsync>("fdatasync");
  return Hit(TFaultCall::Fsync, Fd) ? FailedFlush() : RealFdatasync(Fd);
}

int syncfs(int Fd) {
  static const TFsync RealSyncfs = Real<TFsync>("syncfs");
  return Hit(TFaultCall::Fsync, Fd) ? FailedFlush() : RealSyncfs(Fd);
}

int sync_file_range(int Fd, off64_t Offset, off64_t Length, unsigned int Flags) {
  static const TSyncFileRange RealSyncFileRange = Real<TSyncFileRange>("sync_file_range");
  return Hit(TFaultCall::Fsync, Fd) ? FailedFlush() : RealSyncFileRange(Fd, Offset, Length, Flags);
}

int close(int Fd) {
  static const TClose RealClose = Real<TClose>("close");
  // As on Linux, a close that fails has closed the descriptor all the same.
  const bool Fail = Hit(TFaultCall::Close, Fd);
  const int Result = RealClose(Fd);
  if (Fail) {
    errno = Config.Error;
    return -1;
  }
  return Result;
}

// Removals: the path as the caller gave it.
#define DORVI_FAULT_REMOVAL(Call)                  \
  if (HitPath(TFaultCall::KillOnRemove, Path))     \
    kill(getpid(), SIGKILL);                       \
  if (HitPath(TFaultCall::Remove, Path)) {         \
    errno = Config.Error;                          \
    return -1;                                     \
  }                                                \
  return Call

int remove(const char* Path) {
  static const auto RealRemove = Real<int (*)(const char*)>("remove");
  DORVI_FAULT_REMOVAL(RealRemove(Path));
}

int unlink(const char* Path) {
  static const auto RealUnlink = Real<int (*)(const char*)>("unlink");
  DORVI_FAULT_REMOVAL(RealUnlink(Path));
}

int rmdir(const char* Path) {
  static const auto RealRmdir = Real<int (*)(const char*)>("rmdir");
  DORVI_FAULT_REMOVAL(RealRmdir(Path));
}

int unlinkat(int Folder, const char* Name, int Flags) {
  static const auto RealUnlinkat = Real<int (*)(int, const char*, int)>("unlinkat");
  // A name relative to a folder descriptor is matched as the path it stands for.
  char Link[64], Full[4096] = {};
  std::snprintf(Link, sizeof Link, "/proc/self/fd/%d", Folder);
  const ssize_t Length = Name[0] != '/' && Folder != AT_FDCWD ? readlink(Link, Full, sizeof Full - 1) : -1;
  if (Length > 0) std::snprintf(Full + Length, sizeof Full - size_t(Length), "/%s", Name);
  const char* Path = Length > 0 ? Full : Name;
  DORVI_FAULT_REMOVAL(RealUnlinkat(Folder, Name, Flags));
}

#undef DORVI_FAULT_REMOVAL

}  // extern "C"
