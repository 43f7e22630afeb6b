#pragma once
// Desktop entries (the .desktop files that describe applications): reading the keys we
// need, splitting an Exec line by the desktop-entry quoting rules, expanding its field
// codes, and quoting a program path for an Exec line we write ourselves.

#include <optional>
#include <string>
#include <vector>

struct TDesktopEntry {
  std::string FileName;  // the .desktop file it was read from
  std::string Type;      // "Application", ...
  std::string Name;      // the unlocalised Name
  std::string Exec;      // the Exec value with the value escapes (\s \n \t \r \\) resolved
  std::string MimeType;  // the MIME types it declares, separated by ";"
  int InitialPreference = 0;
  bool Hidden = false;     // NoDisplay=true or Hidden=true: not offered in menus
};

// Reads the [Desktop Entry] group of a file; nothing when the file cannot be read or
// has no such group.
std::optional<TDesktopEntry> ReadDesktopEntry(const std::string& FileName);

// Splits an Exec value into arguments: blanks separate, double quotes group, and inside
// quotes a backslash escapes " ` $ and \. Field codes are left as they are. An
// unterminated quote ends the last argument at the end of the text.
std::vector<std::string> SplitExec(const std::string& Exec);

// Why an Exec value must not be started with a target from outside: it runs a command
// interpreter on a command text ("sh -c ...", also behind a wrapper such as env), or it
// places %u, %U, %f or %F inside double quotes (which desktop entries forbid, and which
// hand-made shell wrappers do). One sentence that starts with Entry ("The browser's
// desktop entry"); empty when the entry may be started.
std::string ExecRefusal(const std::string& Exec, const std::string& Entry);

// The argument vector that starts the entry for one target: the Exec split as above;
// %u, %U, %f and %F (alone or inside an argument) become the target, the target staying
// one argument; "%%" becomes "%"; every other field code is dropped, and an argument that
// held nothing but such codes disappears. Without a %u/%U/%f/%F the target is appended.
// Empty when ExecRefusal refuses the entry.
std::vector<std::string> ExecArguments(const std::string& Exec, const std::string& Target);

// The program of an Exec value: its first argument; a bare name (no "/") is looked up
// on PATH and given as the full path when found. Empty for an empty Exec.
std::string ExecProgram(const std::string& Exec);

// The full path of Name found in a directory of PATH as an executable file; empty when
// there is none.
std::string FindOnPath(const std::string& Name);

// One argument written for an Exec line: quoted when it holds a reserved character,
// "%" doubled, and the value escapes applied (so the text can follow "Exec=" in a file).
std::string QuoteExecArgument(const std::string& Argument);
