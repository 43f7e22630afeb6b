#pragma once
// The link handler's settings object: the settings base plus the web browser found at
// construction and the queries and changes of the dorvi scheme's registration.

#include <string>

#include "uDefaultBrowser.h"
#include "uGlobalConfig.h"

// The scheme key of the dorvi links and the key under which the registration that owned
// it before us is remembered.
inline constexpr const char* kSchemeKey = "dorvi";
inline constexpr const char* kPreviousSchemeKey = "dorvi-prexml";

class TDlhGlobals : public TGlobalConfig {
public:
  // Finds the web browser as the desktop does (FindDefaultBrowser).
  TDlhGlobals();

  // The browser's desktop entry and how it was found.
  TDefaultBrowser Browser;

  // The browser's program (the first word of its Exec, looked up on PATH); empty when
  // no browser is named.
  std::string BrowserPath;
  // The browser's Exec line, by which it is started.
  std::string BrowserCommand;

  std::string CurrentHandlerPath() const;
  bool CurrentHandlerExists() const;
  std::string PreviousHandlerPath() const;
  bool PreviousHandlerExists() const;
  // The registered command lines of the current and the remembered handler.
  std::string CurrentHandlerCommand() const;
  std::string PreviousHandlerCommand() const;
  // The desktop entry files behind them (empty when none).
  std::string CurrentHandlerEntry() const;
  std::string PreviousHandlerEntry() const;

  // Whether the current handler's program has this program's file name (letter case
  // ignored; the directories are not compared).
  bool IsRegisteredHandler() const;
  // Remembers the current registration unless one is remembered already, then
  // registers this program.
  void RegisterHandler();
  // Removes this registration and makes the remembered one current again.
  void UnregisterHandler();
};

// The program's one settings object, created on first use.
TDlhGlobals& DlhGlobals();

// The program part of a registered command line: an Exec line split by the desktop-entry
// rules, its first word; a bare name is looked up on PATH.
std::string CommandProgram(const std::string& Command);
// The command line that registers this program: its path, quoted as needed, and %u.
std::string HandlerCommandText();
// The file name of Path without directory; empty when no file exists there.
std::string HandlerFileName(const std::string& Path);
// Whether Path names a file with this program's file name.
bool IsThisProgram(const std::string& Path);
// Whether Path, after every symbolic link, is this program's own file (the same device
// and inode); a copy under another name is not.
bool IsThisProgramFile(const std::string& Path);
// The words for a handler: "DORVI Retrieval Software" for kbr.desktop or a program
// named kbr / kbr.exe, "this DORVI.xml protocol handler" for this program's file name,
// otherwise "other DORVI software"; "none" when there is neither a program nor an entry.
std::string DescribeHandler(const std::string& ProgramPath, const std::string& DesktopEntry);

// The caption of the options window's register button for the current state.
std::string RegisterButtonCaption(const TDlhGlobals& Globals);
