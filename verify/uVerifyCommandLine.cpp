#include "uVerifyCommandLine.h"

#include <charconv>

TVerifyCommandLine ParseVerifyCommandLine(const std::vector<std::string>& Args) {
  TVerifyCommandLine c;
  std::vector<std::string> paths;
  bool optionsEnded = false;
  for (size_t i = 0; i < Args.size(); ++i) {
    const std::string& arg = Args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      paths.push_back(arg);
      continue;
    }
    const size_t eq = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, eq);
    std::optional<std::string> value;
    if (eq != std::string::npos) value = arg.substr(eq + 1);
    auto takeValue = [&]() -> std::optional<std::string> {
      if (value) return value;
      if (i + 1 < Args.size()) return Args[++i];
      return std::nullopt;
    };
    auto flag = [&](bool& Flag) {
      if (value) c.Error = "option " + name + " takes no value";
      Flag = true;
    };
    if (name == "--" && !value) {
      optionsEnded = true;
    } else if (name == "--help" || name == "-h") {
      flag(c.Help);
    } else if (name == "--version") {
      flag(c.Version);
    } else if (name == "--registration") {
      flag(c.Registration);
    } else if (name == "--quiet" || name == "-q") {
      flag(c.Quiet);
    } else if (name == "--json") {
      std::optional<std::string> file = takeValue();
      if (!file || file->empty()) c.Error = "option --json needs a FILE or -";
      c.Json = file;
    } else if (name == "--jobs" || name == "-j") {
      std::optional<std::string> text = takeValue();
      int n = 0;
      const char* end = text ? text->data() + text->size() : nullptr;
      if (!text || std::from_chars(text->data(), end, n).ptr != end || text->empty() || n < 1 || n > 256)
        c.Error = "option --jobs needs a number from 1 to 256";
      c.Jobs = n;
    } else {
      c.Error = "unknown option " + arg;
    }
    if (!c.Error.empty()) return c;
  }
  if (c.Help || c.Version) return c;
  if (paths.size() != 1) {
    c.Error = paths.empty() ? "SUBMISSION is required" : "only one SUBMISSION may be given";
  } else if (paths[0].empty()) {
    c.Error = "SUBMISSION is empty";
  } else {
    c.Submission = paths[0];
  }
  return c;
}

std::string VerifyHelpText() {
  return R"(Usage: dorvi-verify [options] SUBMISSION

Checks a DORVI.xml (v3) submission as its receiver gets it. SUBMISSION is a version
folder (the folder that holds dorvi.xml and index.html), or its dorvi.xml or its
index.html. Checked are:
  - dorvi.xml is well-formed and valid against the schema the submission carries
    (utils/dorvi-3-0.xsd); nothing is loaded from the network, and a document type
    declaration (entities) is refused unread;
  - ids are unique, and every docId, targetId, productId and substanceId names an
    element of the right kind;
  - every xlink:href leads to a regular file inside the dossier folder (the folder
    above the version folder), never out of it, also not through a symbolic link
    (such a file is never read), and the file's MD5 equals its checksum;
  - every document is a PDF that opens without errors and has pages, and every
    hyperlink's source and target page lie within their documents;
  - the viewer files are there (index.html, dorvi.xml.js holding the text of
    dorvi.xml, and utils/); the parts in dorvi.xml.parts/, where there are any,
    hold that text too, in order;
  - files of the version folder that nothing refers to are warnings, not problems;
  - with --registration, the link-registration file in the global options path
    names this index.html and has an entry for every document and attachment, each
    naming its file.

Options:
  --registration        also check the link registration (global options path: the
                        GlobalOptionPath of $XDG_CONFIG_HOME/DORVI/DorviConverter.ini,
                        else $XDG_DATA_HOME/DORVI/)
  --json FILE           write the result as JSON to FILE ("-": standard output, and
                        the findings go to standard error); keys: status, submission,
                        problems, warnings, files, findings (severity, file, id,
                        message)
  -j, --jobs N          files read at the same time, 1 to 256 (default: one per
                        processor core)
  -q, --quiet           print the problems only: no warnings, no summary
  -h, --help            show this text and exit
  --version             show the program's version and exit

Output: one line per finding, then the summary:
  problem: FILE [ID]: what is wrong
  warning: FILE: what is odd
  N problems, M warnings in F files
FILE is relative to the version folder; ID is the element's id where there is one.

Exit status:
  0  no problem (warnings allowed)
  1  problems found
  2  usage error, or SUBMISSION is no submission (a folder without dorvi.xml)
)";
}

void PrintVerifyReport(const TVerifyReport& Report, bool Quiet, std::FILE* Out) {
  for (const TVerifyFinding& finding : Report.Findings)
    if (!Quiet || finding.Severity == TVerifySeverity::Problem) std::fprintf(Out, "%s\n", FindingLine(finding).c_str());
  if (!Quiet) std::fprintf(Out, "%s\n", VerifySummaryLine(Report).c_str());
  std::fflush(Out);
}
