#pragma once
// The list file that names a document's page images for the converter program.

#include <string>
#include <vector>

// The list file's name inside a call's work folder.
inline constexpr const char* ListFileName = "tiff-filelist.txt";

// Writes the images' paths, one a line, each ended by CR LF. A work file that the
// converter program reads at once: every write and the close are checked, it is not
// flushed to disk. Throws EFCreateError when the file cannot be written.
void WriteListFile(const std::string& FileName, const std::vector<std::string>& Images);

// A path the list file can carry: one line, without the line-end characters.
bool FitsListFile(const std::string& Path);
