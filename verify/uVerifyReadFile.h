#pragma once
// Reading a small file of a submission or of the program whole.

#include <string>

// Reads the regular file Path whole, never through a symbolic link at its end and never
// waiting on a pipe, up to 256 MiB (dorvi.xml, the viewer files and the schema come
// nowhere near); false with the reason in Error.
bool ReadSmallFile(const std::string& Path, std::string& Bytes, std::string& Error);
