#pragma once
// Start-up helpers of the two windows.

#include <string>
#include <vector>

// The program arguments after the program's own name, as the byte strings they are.
std::vector<std::string> ProgramArguments(int argc, char** argv);
