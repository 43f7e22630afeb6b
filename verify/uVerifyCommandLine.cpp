#include "uVerifyCommandLine.h"

#include <charconv>

const std::vector<TCommandOption>& VerifyOptionTable() {
  static const std::vector<TCommandOption> Table = {
      {"--registration", "", TOptionValue::None, "",
       "also check the link registration (global options path: the\n"
       "GlobalOptionPath of $XDG_CONFIG_HOME/DORVI/DorviConverter.ini,\n"
       "else $XDG_DATA_HOME/DORVI/)"},
      {"--json", "", TOptionValue::Required, "FILE",
       "write the result as JSON to FILE (\"-\": standard output, and\n"
       "the findings go to standard error); keys: status, submission,\n"
       "problems, warnings, files, findings (severity, file, id,\n"
       "message)"},
      {"--jobs", "-j", TOptionValue::Required, "N",
       "files read at the same time, 1 to 256 (default: one per\n"
       "processor core)"},
      {"--quiet", "-q", TOptionValue::None, "",
       "print the problems only: no warnings, no summary"},
      {"--help", "-h", TOptionValue::None, "",
       "show this text and exit"},
      {"--version", "", TOptionValue::None, "",
       "show the program's version and exit"},
  };
  return Table;
}

TVerifyCommandLine ParseVerifyCommandLine(const std::vector<std::string>& Args) {
  using TKind = TGivenArgument::TKind;
  TVerifyCommandLine c;
  std::vector<std::string> paths;
  for (const TGivenArgument& given : ReadCommandLine(VerifyOptionTable(), Args)) {
    const std::string name = given.Option ? given.Option->Long : given.Name;
    if (given.Kind == TKind::Operand) {
      paths.push_back(given.Text);
    } else if (given.Kind == TKind::Unknown) {
      c.Error = "unknown option " + given.Text;
    } else if (given.Kind == TKind::ValueRefused) {
      c.Error = "option " + given.Name + " takes no value";
    } else if (name == "--help") {
      c.Help = true;
    } else if (name == "--version") {
      c.Version = true;
    } else if (name == "--registration") {
      c.Registration = true;
    } else if (name == "--quiet") {
      c.Quiet = true;
    } else if (name == "--json") {
      if (!given.Value || given.Value->empty()) c.Error = "option --json needs a FILE or -";
      c.Json = given.Value;
    } else if (name == "--jobs") {
      const std::optional<std::string>& text = given.Value;
      int n = 0;
      const char* end = text ? text->data() + text->size() : nullptr;
      if (!text || std::from_chars(text->data(), end, n).ptr != end || text->empty() || n < 1 || n > 256)
        c.Error = "option --jobs needs a number from 1 to 256";
      c.Jobs = n;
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
    dorvi.xml, and utils/);
  - files of the version folder that nothing refers to are warnings, not problems;
  - with --registration, the link-registration file in the global options path
    names this index.html and has an entry for every document and attachment, each
    naming its file.

Options:
)" +
         OptionsHelpText(VerifyOptionTable(), 24) + R"(
Output: one line per finding, then the summary:
  problem: FILE [ID]: what is wrong
  warning: FILE: what is odd
  N problems, M warnings in F files
FILE is relative to the version folder; ID is the element's id where there is one.

Exit status:
  0  no problem (warnings allowed)
  1  problems found
  2  usage error, or SUBMISSION is no submission (a folder without dorvi.xml), or
     the --json result could not be written whole
)";
}

void PrintVerifyReport(const TVerifyReport& Report, bool Quiet, std::FILE* Out) {
  for (const TVerifyFinding& finding : Report.Findings)
    if (!Quiet || finding.Severity == TVerifySeverity::Problem) std::fprintf(Out, "%s\n", FindingLine(finding).c_str());
  if (!Quiet) std::fprintf(Out, "%s\n", VerifySummaryLine(Report).c_str());
  std::fflush(Out);
}
