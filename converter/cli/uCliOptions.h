#pragma once
// The command line of dorvi-convert: options, the two paths, and the help text.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "uCommandLine.h"

// How the questions of a run are answered.
enum class TAnswerMode { Ask, AssumeYes, AssumeNo };

struct TCliOptions {
  std::string Source;       // index volume, as given
  std::string Destination;  // destination root, as given
  // Documents per output folder; absent: the engine's default (500).
  std::optional<int> FilesInFolder;
  std::optional<int> Jobs;  // documents bound at the same time
  bool PlaceholderPdf = false;  // placeholder PDFs for this run, whatever is stored
  // Text recognition for this run: its languages, empty for none; absent: the stored
  // TextRecognition option.
  std::optional<std::string> TextRecognition;
  // --rotate-pages / --no-rotate-pages; without either the stored RotatePages option.
  std::optional<bool> RotatePages;
  bool NoCache = false;         // bind every document, and keep none in the document cache
  std::optional<std::string> CacheDir;  // the document cache's folder for this run
  TAnswerMode Answers = TAnswerMode::Ask;
  bool Overwrite = false;  // replace an existing submission without asking
  bool Quiet = false;      // errors and warnings only
  bool Verbose = false;    // also the volume folders used and where they came from
  std::optional<std::string> Json;  // file of the machine-readable result; "-": stdout
  bool Verify = false;     // check the converted submission as dorvi-verify does
  // Binding workers as tasks of a Slurm cluster: their number (0: on this machine),
  // the cores of each, and options for srun; absent: the stored settings.
  std::optional<int> SlurmWorkers;
  std::optional<int> SlurmCores;
  std::vector<std::string> SlurmOptions;
  // Volume name and directory, in command-line order.
  std::vector<std::pair<std::string, std::string>> Volumes;
  bool Help = false;
  bool Version = false;
};

struct TCliParseResult {
  TCliOptions Options;
  std::string Error;  // empty when the command line is valid
};

// Parses the arguments after the program name. --help and --version make the paths
// optional; anything malformed gives an Error text for a usage message.
TCliParseResult ParseCliOptions(const std::vector<std::string>& Args);

// The options of dorvi-convert, as ParseCliOptions reads them and --help lists them.
const std::vector<TCommandOption>& CliOptionTable();

// The text printed by --help.
std::string CliHelpText();
