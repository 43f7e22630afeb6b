#pragma once
// Slots of work shared by the processes of one run: a named pipe holding one byte for
// each slot that is free. A process takes a byte before it does a piece of work and puts
// it back when the piece is done, so that the processes together never do more pieces
// at once than there are slots, while one that has much to do can use the slots that
// the others leave free. A piece must take a bounded time: a slot is held only for it.
// Depends on nothing but the system, so that ScanBinder builds it in.

#include <functional>
#include <memory>
#include <string>

class TWorkSlots {
public:
  ~TWorkSlots();
  TWorkSlots(const TWorkSlots&) = delete;
  TWorkSlots& operator=(const TWorkSlots&) = delete;

  // Makes a new pipe with Count free slots in a private folder of the system's temporary
  // folder, named FolderPrefix, the process id, "-" and more; the pipe and its folder go
  // when the object goes (RemoveStaleWorkEntries clears those of a killed process). Null
  // when it cannot be made.
  static constexpr const char* FolderPrefix = "dorvi-slots";
  static std::unique_ptr<TWorkSlots> Create(int Count);
  // Opens the pipe that another process made; null when it cannot be opened.
  static std::unique_ptr<TWorkSlots> Open(const std::string& Path);

  const std::string& Path() const { return FPath; }

  // Takes a free slot without waiting; false when none is free.
  bool TryTake();
  // Takes a free slot, waiting at most Milliseconds for one; false when none came free.
  bool TakeWithin(int Milliseconds);
  // Waits for a free slot; false when Stopped answers true meanwhile, or when no slot
  // came free for Patience seconds (slots of a process that was killed while it held
  // them never come back, and the work must still go on).
  bool Take(const std::function<bool()>& Stopped, int Patience);
  // Puts back a slot that was taken.
  void Give();

private:
  TWorkSlots(int Fd, std::string Path, std::string Folder) : FFd(Fd), FPath(std::move(Path)), FFolder(std::move(Folder)) {}
  int FFd;
  std::string FPath;
  std::string FFolder;  // made by Create, removed with the object; empty for Open
};
