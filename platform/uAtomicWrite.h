#pragma once
// Writing a file whole, so that a run that fails or is killed never leaves a half-written
// file in its place, and clearing away what killed runs left behind.

#include <string>
#include <string_view>

// Writes Bytes to FileName whole: a temporary file in the same folder, flushed to disk,
// then renamed over the target, which keeps its permissions. A symbolic link is written
// through (its target gets the text, the link stays). A file without write permission
// for its owner is refused and left unchanged; in a folder that takes no new file, a
// writable file is written in place. Raises EInOutError naming the file.
void WriteFileAtomically(const std::string& FileName, std::string_view Bytes);

// Removes what a killed run left in Folder: every entry named Prefix, a process id,
// "-" and anything, whose process no longer runs and that belongs to this user. Work
// files and folders carry the process id of their run for this, so that a later run
// recognises them and never touches one that a running process holds.
void RemoveStaleWorkEntries(const std::string& Folder, const std::string& Prefix);
