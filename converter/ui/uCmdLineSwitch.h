#pragma once
// The window's one command-line option: "FilesInFolder" with its value.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The argument after the switch Name, which is written as "-" or "/" followed by the
// name in any letter case; nothing when the switch is missing or is the last argument.
std::optional<std::string> CmdLineSwitchValue(const std::vector<std::string>& Args,
                                              std::string_view Name);

// The documents per output folder the arguments ask for: the integer value of the
// "FilesInFolder" switch, 500 when the switch is missing or its value is no integer.
// (The converter itself keeps 1 to 500 and takes 500 for anything else.)
int FilesInFolderArgument(const std::vector<std::string>& Args);

// Whether the arguments ask for the usage text ("--help" or "-h") instead of the window.
bool HelpRequested(const std::vector<std::string>& Args);

// The usage text of the window program.
std::string ConverterUsageText();
