#pragma once
// Keeps the previous submission of a version folder until a run's new one is complete,
// and lets only one run at a time write a version folder.
//
// Beside the version folder V, in its parent folder (all hidden):
//   .V.conversion-lock        the lock: host, process, boot and process start of its run
//   .V.previous.HOST.PID      the previous submission, moved aside by that run
//   .V.discarded.HOST.PID     output on its way to deletion
//   .V.registration.HOST.PID  the link-registration file the run is writing, and
//                             whether the one it replaces lies beside it as
//                             REGISTRATION.before.HOST.PID
//   .dorvi-run.HOST.PID.XXXXXX  the work files of one run alone (what the binder
//                             program writes before the run moves it into place)
// A run locks V, puts back what a run that is gone left aside, moves the previous
// submission aside with one rename on the same file system, writes V as if it were
// new, and at its end deletes the previous submission (the new one is complete) or
// puts it back (failed, stopped or raised error). A run killed on the way leaves the
// folder aside and its lock; the next run finds the lock stale and puts the folder back.

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Who holds a lock, as its file tells it.
struct TVersionFolderOwner {
  std::string Host;
  long Pid = 0;
  std::string Boot;              // the boot id of the host when the lock was taken
  unsigned long long Start = 0;  // the start time of the process (clock ticks since boot)
  std::string Since;             // when the lock was taken, "YYYY-MM-DD HH:MM:SS UTC"

  // The lock file's text, one "key=value" line each.
  std::string Text() const;
  // Reads a lock file's text; false when it names no host and process.
  static bool Parse(const std::string& Text, TVersionFolderOwner& Owner);
  // The owner of this process.
  static TVersionFolderOwner Current();
};

// The lock is refreshed this often while its run goes on, and the lock of another host
// counts as left behind when it has not been refreshed for StaleSeconds: a process on
// another machine cannot be asked whether it still runs.
inline constexpr int VersionLockRefreshSeconds = 60;
inline constexpr int VersionLockStaleSeconds = 15 * 60;

// Whether a lock held by Owner, last refreshed AgeSeconds ago, was left behind: on this
// host by a process that is gone (also after a restart, or when its number now belongs
// to another process), on another host when not refreshed for VersionLockStaleSeconds.
bool VersionLockIsStale(const TVersionFolderOwner& Owner, double AgeSeconds);

class TVersionFolder {
public:
  // VersionPath ends with "/".
  explicit TVersionFolder(const std::string& VersionPath);
  // Releases the lock; the folders stay as they are.
  ~TVersionFolder();
  TVersionFolder(const TVersionFolder&) = delete;
  TVersionFolder& operator=(const TVersionFolder&) = delete;

  // Takes the lock of the version folder, taking over a stale one. Empty when taken,
  // else the message that names the folder and who holds it.
  std::string Lock();
  // Puts back the previous submission that a run which is gone left aside (its own
  // output, if any, is deleted), and deletes discarded output of runs that are gone.
  // One line per folder put back. Needs the lock; raises EInOutError when a rename fails.
  std::vector<std::string> Recover();
  // Moves the version folder aside with one rename; nothing when it does not exist.
  // Raises EInOutError when the rename fails.
  void MoveAside();
  // Whether MoveAside found a previous version folder that is still aside.
  bool HasPrevious() const { return FHasPrevious; }
  // The new submission is complete: deletes the previous one. Raises EInOutError when
  // it cannot be taken out of the way (it then stays aside).
  void Finish();
  // The run did not complete: its output gives way to the previous submission, which
  // is renamed back. Without a previous one the output is deleted only when
  // RemoveOutput. Never raises: returns why the previous submission could not be put
  // back (it then stays aside, and the next run puts it back), else empty.
  std::string Restore(bool RemoveOutput) noexcept;
  // Before the run writes the link registration RegistrationFile: keeps the one it
  // replaces beside it and notes both, so that a run killed before Finish gets its
  // previous registration back together with its previous submission (Recover). Raises
  // EInOutError when it cannot.
  void KeepRegistration(const std::string& RegistrationFile);
  // After Finish: the kept registration and the note go.
  void RegistrationKept() noexcept;
  // What could not be removed (output or a previous submission on its way out, that a
  // read-only folder or a full disk kept): one warning each, naming the folder; the
  // next run removes it. Taken once.
  std::vector<std::string> TakeWarnings();
  // Releases the lock, after removing the run folder.
  void Unlock() noexcept;
  // The folder of this run's work files, beside the version folder (so that a file made
  // there is moved into place by a rename): created on the first call, removed when the
  // lock goes; ends with "/". Named after host, process and a random part, never after
  // the version, so that a program still writing for a run that was killed never writes
  // where a later run looks: the next run removes it (Recover). Needs the lock; raises
  // EInOutError when it cannot be made.
  const std::string& RunFolder();
  // The name every run folder starts with.
  static constexpr const char* RunFolderPrefix = ".dorvi-run.";

  const std::string& LockFile() const { return FLockFile; }
  // The hidden name of a folder beside the version folder: Kind "previous" or "discarded".
  std::string SiblingPath(const std::string& Kind) const;

private:
  std::string FVersion;   // the version folder, without the final "/"
  std::string FParent;    // its parent folder, ending in "/"
  std::string FName;      // its name
  std::string FLockFile;
  TVersionFolderOwner FOwner;  // this process
  std::string FLockText;       // the lock file's text while it is held
  bool FLocked = false;
  bool FHasPrevious = false;
  std::string FRunFolder;  // ends with "/"; empty until made
  std::vector<std::string> FWarnings;
  std::string FRegistration;  // the registration being written, while it is noted
  void NoteLeftBehind(const std::string& Path, const std::string& Reason);
  // The registration noted in Note by a run that is gone: with PutBack the one it
  // replaced comes back; the note and the kept file go. A line when one came back.
  static std::string SettleRegistration(const std::string& Note, bool PutBack);
  // The process of the stale lock taken over: gone for sure, whatever its number says now.
  std::string FTakenOverHost;
  long FTakenOverPid = 0;

  std::thread FRefresher;
  std::mutex FMutex;
  std::condition_variable FWake;
  bool FStopping = false;

  bool ProcessRuns(const std::string& Host, long Pid) const;
  // Removes the run folders of runs of this host that are gone.
  void RemoveStaleRunFolders() const;
  void StartRefresher();
  void StopRefresher() noexcept;
};
