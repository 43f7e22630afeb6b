#pragma once
// Where things lie on this machine. Every folder text ends with "/"; a folder that
// cannot be named is the empty text.

#include <string>

// $XDG_CONFIG_HOME/ when absolute, else $HOME/.config/.
std::string XdgConfigHome();
// $XDG_DATA_HOME/ when absolute, else $HOME/.local/share/.
std::string XdgDataHome();
// The running program's file (/proc/self/exe).
std::string ProgramFileName();
// The directory of the running program, with "/"; empty when it cannot be named.
std::string ProgramDirectory();
