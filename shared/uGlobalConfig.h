#pragma once
// The settings base of each program and the shared text, file, process and message
// functions. Directory texts end with "/".

#include <atomic>
#include <string>
#include <vector>

#include "uErrors.h"
#include "uFileFunctions.h"
#include "uMD5.h"
#include "uMessageBoxes.h"
#include "uProgramIdentity.h"
#include "uTextFunctions.h"
#include "uVersionResource.h"
#include "uPlatformFolders.h"
#include "uProcess.h"
#include "uUserInterface.h"
#include "uCaseInsensitiveLookup.h"

// The question that asks whether to stop the run, and its text.
inline constexpr const char* CancelQuestionText = "Do you really want to cancel?";
TQuestion CancelQuestion();

class TGlobalConfig {
public:
  TGlobalConfig() = default;
  virtual ~TGlobalConfig() = default;

  // True once the person has confirmed that the running operation is to be cancelled.
  bool Aborted() const { return FAborted; }

  // $XDG_CONFIG_HOME/ (default ~/.config/); empty when it cannot be named.
  std::string UserDataFolder() const;
  // $XDG_DATA_HOME/ (default ~/.local/share/); empty when it cannot be named.
  std::string CommonDataFolder() const;
  // UserDataFolder() + "DORVI/".
  std::string OptionsFolder() const;
  // OptionsFolder() + the program's INI base name + ".ini".
  std::string OptionsFileName() const;

  // "GlobalOptionPath" of section "options", else CommonDataFolder() + "DORVI", with
  // a trailing "/"; the directory is created when missing (failure not reported).
  virtual std::string GetGlobalOptionPath();
  // Stores a non-empty path with a trailing "/"; the empty text writes nothing.
  virtual void SetGlobalOptionPath(const std::string& Path);

  // Ask false: Aborted becomes false. Ask true: asks CancelQuestionText
  // with Yes and No; Aborted becomes true on Yes, false otherwise. Returns Aborted.
  bool SetAborted(bool Ask);

  static std::string VersionText(bool Full) { return ::VersionText(Full); }
  static std::string TitleText(bool Full) { return ::TitleText(Full); }
  static std::string VersionInfoValue(int Index) { return ::VersionInfoValue(Index); }

  // Appends the non-blank lines of the section; a missing file or section adds nothing.
  static void ReadIniSection(const std::string& Section, const std::string& FileName,
                             std::vector<std::string>& List);
  // The value of Key in Section, or Default when the file, section or key is missing.
  static std::string ReadIniString(const std::string& Section, const std::string& FileName,
                                   const std::string& Key, const std::string& Default);
  // Unless Keep, erases the section; then sets every "name=value" entry in order.
  static void WriteIniSection(const std::string& Section, const std::string& FileName,
                              bool Keep, const std::vector<std::string>& Entries);
  static void WriteIniString(const std::string& Section, const std::string& FileName,
                             const std::string& Key, const std::string& Value);

  // The MD5 digest of the file as 32 lower-case hexadecimal digits; a file that cannot
  // be opened raises EFOpenError naming the file.
  static std::string FileChecksum(const std::string& FileName);

private:
  // Set on the run's thread, read by the threads that bind documents.
  std::atomic<bool> FAborted = false;
};
