#pragma once
// What the fuzz targets share: the entry point they define, a file that holds the
// current input (the readers take file names), and a check that stops the run with a
// message when a property of the output does not hold.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

// Writes the input to a file of its own below a private folder made once per process
// (named Name there) and returns its path.
std::string InputFile(const uint8_t* Data, size_t Size, const std::string& Name = "input");

// A private folder of this process, made on first use, ending in "/".
const std::string& FuzzFolder();

// Ends the process with a message naming the broken property: the fuzzer keeps the
// input as a crash.
[[noreturn]] void PropertyBroken(std::string_view What);
