/*
 * Tracks which program handles the link scheme and lets this one take over or step back. The
 * registration lives under two registry keys, one for the current handler and one for the
 * remembered one; the queries read them at each call, so the object holds no copy that could go
 * stale. Registering saves the current key before overwriting it, and unregistering moves the
 * saved one back. The free functions identify a handler's program and word the texts that describe
 * it.
 */
#include "uDlhGlobals.h"

#include <sys/stat.h>

#include <filesystem>

#include "uDesktopEntry.h"
#include "uSchemeRegistry.h"

namespace fs = std::filesystem;

namespace {

std::string CommandKey(const std::string& Scheme) { return Scheme + kCommandSubkey; }

// An empty path, a directory or a path that cannot be examined counts as no file; the error code
// keeps the checks from throwing.
bool FileExists(const std::string& Path) {
  std::error_code ec;
  return !Path.empty() && fs::exists(Path, ec) && !fs::is_directory(Path, ec);
}

}  // namespace

TDlhGlobals::TDlhGlobals() : Browser(FindDefaultBrowser()) {
  BrowserCommand = Browser.Exec;
  BrowserPath = ExecProgram(Browser.Exec);
}

std::string TDlhGlobals::CurrentHandlerCommand() const { return RegReadDefault(CommandKey(kSchemeKey)); }
std::string TDlhGlobals::PreviousHandlerCommand() const { return RegReadDefault(CommandKey(kPreviousSchemeKey)); }
std::string TDlhGlobals::CurrentHandlerPath() const { return CommandProgram(CurrentHandlerCommand()); }
std::string TDlhGlobals::PreviousHandlerPath() const { return CommandProgram(PreviousHandlerCommand()); }
bool TDlhGlobals::CurrentHandlerExists() const { return FileExists(CurrentHandlerPath()); }
bool TDlhGlobals::PreviousHandlerExists() const { return FileExists(PreviousHandlerPath()); }
std::string TDlhGlobals::CurrentHandlerEntry() const { return RegKeyDesktopFile(kSchemeKey); }
std::string TDlhGlobals::PreviousHandlerEntry() const { return RegKeyDesktopFile(kPreviousSchemeKey); }

bool TDlhGlobals::IsRegisteredHandler() const { return IsThisProgram(CurrentHandlerPath()); }

// The copy has to come first; after the write, the handler to remember would already be replaced
// by this program.
void TDlhGlobals::RegisterHandler() {
  RegCopyKey(kSchemeKey, kPreviousSchemeKey);
  RegWriteDefault(CommandKey(kSchemeKey), HandlerCommandText());
}

void TDlhGlobals::UnregisterHandler() {
  RegDeleteKey(kSchemeKey);
  RegMoveKey(kPreviousSchemeKey, kSchemeKey);
}

TDlhGlobals& DlhGlobals() {
  static TDlhGlobals globals;
  return globals;
}

std::string CommandProgram(const std::string& Command) { return ExecProgram(Command); }

// The %u stands outside the quoted program name, as a desktop entry's field code for the link.
std::string HandlerCommandText() { return QuoteExecArgument(ProgramFileName()) + " %u"; }

std::string HandlerFileName(const std::string& Path) {
  return FileExists(Path) ? fs::path(Path).filename().string() : std::string();
}

// Compares file names only, so a copy of this program in another folder also counts;
// IsThisProgramFile is the stricter test.
bool IsThisProgram(const std::string& Path) {
  const std::string name = HandlerFileName(Path);
  return !name.empty() && SameText(name, HandlerFileName(ProgramFileName()));
}

// Equal device and inode numbers mean the same file, even when Path reaches it through a symbolic
// link.
bool IsThisProgramFile(const std::string& Path) {
  struct stat other {}, self {};
  return !Path.empty() && ::stat(Path.c_str(), &other) == 0 && ::stat("/proc/self/exe", &self) == 0 &&
         other.st_dev == self.st_dev && other.st_ino == self.st_ino;
}

std::string DescribeHandler(const std::string& ProgramPath, const std::string& DesktopEntry) {
  // No registration at all is said as such rather than as some other software.
  if (ProgramPath.empty() && DesktopEntry.empty()) return "none";
  const std::string name = LowerCaseAscii(fs::path(ProgramPath).filename().string());
  // Either the program name or the desktop entry is enough, so this also works when one of them is
  // empty.
  if (name == "kbr" || name == "kbr.exe" || LowerCaseAscii(fs::path(DesktopEntry).filename().string()) == "kbr.desktop")
    return "DORVI Retrieval Software";
  if (!name.empty() && name == LowerCaseAscii(fs::path(ProgramFileName()).filename().string()))
    return "this DORVI.xml protocol handler";
  return "other DORVI software";
}

std::string RegisterButtonCaption(const TDlhGlobals& Globals) {
  // A handler is mentioned only if its program file exists, so the caption promises no restoring
  // of one that is gone.
  if (Globals.IsRegisteredHandler())
    return std::string("Unregister current application") +
           (Globals.PreviousHandlerExists() ? " and restore previous handler" : "") + ".";
  return std::string("Register this application") +
         (Globals.CurrentHandlerExists() ? " and remember current handler" : "") + ".";
}
