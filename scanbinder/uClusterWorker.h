#pragma once
// What ScanBinder does differently as a worker on another machine of a cluster: the
// leading options that tell it so (see uBinderProtocol.h), the name of the machine it
// runs on, and the probe with which the converter checks that the machine sees the
// dossier and the destination at the same paths as the converter's own machine.

#include <string>

struct TClusterArguments {
  int Cores = 0;          // pages read at once with recognition; 0: not told
  bool TellNode = false;  // batch mode writes the machine's name after the greeting
};

// Takes the leading cluster options out of argv (argc and argv then hold the rest, the
// program name first); false when one of them is malformed.
bool TakeClusterArguments(int& argc, char** argv, TClusterArguments& Arguments);

// The machine's name: the scheduler's name for it where it gives one (SLURMD_NODENAME),
// else the host name.
std::string WorkerNodeName();

// The line of the batch mode after its greeting: the machine's name.
std::string WorkerNodeLine();

// Checks that Image can be opened as a TIFF image and that a file can be created and
// removed in Folder; writes the answer to standard output; the exit status.
int RunClusterProbe(const std::string& Image, const std::string& Folder);
