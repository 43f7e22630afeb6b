#pragma once
// Where things lie on this machine. Every folder text ends with "/"; a folder that
// cannot be named is the empty text.

#include <string>

// $XDG_CONFIG_HOME/ when absolute, else $HOME/.config/.
std::string XdgConfigHome();
// $XDG_DATA_HOME/ when absolute, else $HOME/.local/share/.
std::string XdgDataHome();
// $XDG_CACHE_HOME/ when absolute, else $HOME/.cache/.
std::string XdgCacheHome();
// The running program's file (/proc/self/exe).
std::string ProgramFileName();
// The directory of the running program, with "/"; empty when it cannot be named.
std::string ProgramDirectory();

// Where a companion of the programs (a helper program, the data folder, the manual)
// lies: Beside, relative to ProgramDir, as in the build tree and in a copy of the
// program's folder; else Installed, relative to ProgramDir, as after an install into a
// prefix (bin/ beside libexec/ and share/). The first of the two that exists, the
// installed one without "dir/../" steps; Beside when neither exists, so that a message
// names the place the program looked at first. A text ending in "/" names a folder and
// only a folder matches it; any other text names a file. ProgramDir ends with "/"; the
// empty text when ProgramDir is not an absolute path.
std::string CompanionPath(const std::string& ProgramDir, const std::string& Beside,
                          const std::string& Installed);

// The places of the companions after an install, relative to the programs' folder.
extern const char* const InstalledScanBinder;     // e.g. "../libexec/dorvi/ScanBinder"
extern const char* const InstalledDataFolder;     // e.g. "../share/dorvi/data/"
extern const char* const InstalledManual;         // e.g. "../share/doc/dorvi/README.md"
