#pragma once
// The command line of dorvi-verify and what it prints.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "uCommandLine.h"
#include "uVerifyReport.h"

struct TVerifyCommandLine {
  std::string Submission;            // a version folder, its dorvi.xml or its index.html
  // With --compare: the earlier and the later submission, compared instead of checked.
  bool Compare = false;
  std::string Old, New;
  std::string DataFolder;            // --data: the data folder to compare the viewer with
  std::string Fingerprint;           // --fingerprint: the one the submission must have
  bool Registration = false;         // also check the link registration
  std::optional<std::string> Json;   // file of the machine-readable result; "-": stdout
  bool Quiet = false;                // problems only: no warnings, no summary
  int Jobs = 0;                      // threads that read files; 0: one per core
  bool Help = false;
  bool Version = false;
  std::string Error;                 // empty when the command line is valid
};

// The options of dorvi-verify, as ParseVerifyCommandLine reads them and --help lists them.
const std::vector<TCommandOption>& VerifyOptionTable();

TVerifyCommandLine ParseVerifyCommandLine(const std::vector<std::string>& Args);

// The text printed by --help.
std::string VerifyHelpText();

// Prints the findings (Quiet: the problems only) and, unless Quiet, the summary line.
void PrintVerifyReport(const TVerifyReport& Report, bool Quiet, std::FILE* Out);
