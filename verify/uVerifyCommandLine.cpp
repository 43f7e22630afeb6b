/*
 * Defines the options of dorvi-verify, reads its command line, and prints the help and the result
 * of a check. One table feeds both the parser and the option list of the help. The parser goes
 * through the arguments, stops at the first error, and judges the operands only at the end, since
 * their number depends on --compare. Errors are returned in a field, not printed, so the caller
 * must look at it before using the others.
 */
#include "uVerifyCommandLine.h"

#include <charconv>

#include "uSubmissionFingerprint.h"

// Built on the first call and kept until the program ends, so the reference stays valid. An option
// added here does nothing until ParseVerifyCommandLine has a branch for its long name. The JSON
// keys listed for --compare are those CompareJson writes, and the two must change together.
const std::vector<TCommandOption>& VerifyOptionTable() {
  static const std::vector<TCommandOption> Table = {
      {"--registration", "", TOptionValue::None, "",
       "also check the link registration (global options path: the\n"
       "GlobalOptionPath of $XDG_CONFIG_HOME/DORVI/DorviConverter.ini,\n"
       "else $XDG_DATA_HOME/DORVI/)"},
      {"--json", "", TOptionValue::Required, "FILE",
       "write the result as JSON to FILE (\"-\": standard output, and\n"
       "the findings go to standard error); keys: status, submission,\n"
       "fingerprint, problems, warnings, notes, files, stray_files,\n"
       "findings (severity, file, id, message)"},
      {"--fingerprint", "", TOptionValue::Required, "HEX",
       "fail unless the submission's fingerprint is HEX (64\n"
       "hexadecimal digits)"},
      {"--data", "", TOptionValue::Required, "FOLDER",
       "the program's data folder to compare the viewer files\n"
       "with and to take the schema from (default: the one the\n"
       "converter copies, beside the program or installed)"},
      {"--compare", "", TOptionValue::None, "",
       "compare OLD with NEW (see above); with --json, keys:\n"
       "status, old, new, changed, documents, attachments,\n"
       "additional_files (each a list of entries with change, id,\n"
       "old_id, title, old_title, place, old_place, differences),\n"
       "header (change, element, id, attribute, old, new)"},
      {"--jobs", "-j", TOptionValue::Required, "N",
       "files read at the same time, 1 to 256 (default: one per\n"
       "processor core)"},
      {"--quiet", "-q", TOptionValue::None, "",
       "print the problems only: no warnings, no summary; with\n"
       "--compare, nothing when nothing changed"},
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
    // An option given in its short form gets its long name here, so "-j" and "--jobs" reach the
    // same branch.
    const std::string name = given.Option ? given.Option->Long : given.Name;
    // Operands are only collected here, because --compare may still follow and change how many are
    // right.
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
    } else if (name == "--compare") {
      c.Compare = true;
    } else if (name == "--data") {
      // An empty folder is refused because ReadProgramData takes the empty text for the default
      // folder.
      if (!given.Value || given.Value->empty()) c.Error = "option --data needs a FOLDER";
      c.DataFolder = given.Value.value_or("");
    } else if (name == "--fingerprint") {
      // An empty Fingerprint field means that none was asked for, which the --compare test below
      // relies on.
      if (!given.Value || !IsFingerprintText(*given.Value)) c.Error = "option --fingerprint needs 64 hexadecimal digits";
      c.Fingerprint = given.Value.value_or("");
    } else if (name == "--quiet") {
      c.Quiet = true;
    } else if (name == "--json") {
      if (!given.Value || given.Value->empty()) c.Error = "option --json needs a FILE or -";
      c.Json = given.Value;
    } else if (name == "--jobs") {
      const std::optional<std::string>& text = given.Value;
      int n = 0;
      const char* end = text ? text->data() + text->size() : nullptr;
      // The whole text must be used up: "8x" fails because reading stops at the x, and "+8"
      // because from_chars takes no plus sign. A number too large for an int leaves n at 0 and
      // fails the lower bound; 300 fails the upper one. A missing value is caught first, before
      // the text is used.
      if (!text || std::from_chars(text->data(), end, n).ptr != end || text->empty() || n < 1 || n > 256)
        c.Error = "option --jobs needs a number from 1 to 256";
      c.Jobs = n;
    }
    // Tested after each argument, so a later one cannot replace the message. An error therefore
    // wins over --help, wherever either stands.
    if (!c.Error.empty()) return c;
  }
  // Comes before the operands are checked, so --help and --version work without a SUBMISSION.
  if (c.Help || c.Version) return c;
  if (c.Compare) {
    // The count is tested first because the tests after it read paths[0] and paths[1]. Submission
    // stays empty in this mode.
    if (paths.size() != 2)
      c.Error = "--compare needs two submissions, OLD and NEW";
    else if (paths[0].empty() || paths[1].empty())
      c.Error = "a SUBMISSION is empty";
    else if (c.Registration || !c.Fingerprint.empty())
      c.Error = "--compare takes no --registration or --fingerprint";
    else
      c.Old = paths[0], c.New = paths[1];
    return c;
  }
  // Here too the count comes first, so paths[0] exists when it is tested.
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
  // The raw literals are printed as they stand, with their line breaks and indents. Only the
  // option list between them is made from the table; the usage, the list of checks and the exit
  // status are written by hand and must be kept in step with the program.
  return R"(Usage: dorvi-verify [options] SUBMISSION
       dorvi-verify --compare [--json FILE] [-q] OLD NEW

Checks a DORVI.xml (v3) submission as its receiver gets it, trusting nothing it
ships. SUBMISSION is a version folder (the folder that holds dorvi.xml and
index.html), or its dorvi.xml or its index.html. Checked are:
  - dorvi.xml is well-formed and valid against the schema of this program (the
    utils/dorvi-3-0.xsd of its data folder, never the submission's copy); nothing
    is loaded from the network, and a document type declaration (entities) is
    refused unread; the stylesheet it names is utils/dorvi-3-0.xsl;
  - every viewer file (index.html, utils/...) has the bytes of this program's own;
    one of an earlier release of the program is a note, any other difference a
    problem (open such a viewer only if you trust its sender);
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
  - files of the version folder that nothing refers to are warnings, not problems,
    counted in the summary; the PDF a merged duplicate leaves behind is a note;
  - with --registration, the link-registration file in the global options path
    names this index.html and has an entry for every document and attachment, each
    naming its file.
Then the submission's fingerprint is printed: the SHA-256 of the list of its files
(the lines of "sha256sum", sorted by path), which the sender tells by another
channel; with --fingerprint the check fails unless it is that one. Nothing is
written into the submission.

With --compare, OLD and NEW (two submissions, such as two versions of a dossier)
are compared instead: documents added, removed, changed, moved (the same bytes
under another id) and unchanged, matched by id and by checksum, with their titles
and places in the table of contents; the same for attachments and additional files;
and the changes of the header and master data.

Options:
)" +
         OptionsHelpText(VerifyOptionTable(), 24) + R"(
Output: one line per finding, then the summary and the fingerprint:
  problem: FILE [ID]: what is wrong
  warning: FILE: what is odd
  note: FILE: what is as it should be, but not as this release writes it
  N problems, M warnings in F files (S not referenced by dorvi.xml)
  Fingerprint: 64 hexadecimal digits
FILE is relative to the version folder; ID is the element's id where there is one.
--compare prints one line per difference and a last line that counts them.

Exit status:
  0  no problem (warnings and notes allowed); with --compare: nothing changed
  1  problems found; with --compare: something changed
  2  usage error, or SUBMISSION is no submission (a folder without dorvi.xml), or
     the --json result could not be written whole
)";
}

// Findings are printed in the report's order. With Quiet and no problem found, nothing is printed
// at all.
void PrintVerifyReport(const TVerifyReport& Report, bool Quiet, std::FILE* Out) {
  for (const TVerifyFinding& finding : Report.Findings)
    if (!Quiet || finding.Severity == TVerifySeverity::Problem) std::fprintf(Out, "%s\n", FindingLine(finding).c_str());
  if (!Quiet) std::fprintf(Out, "%s\n", VerifySummaryLine(Report).c_str());
  // A report without a fingerprint gets no line here, rather than an empty one.
  if (!Quiet && !Report.Fingerprint.empty()) std::fprintf(Out, "Fingerprint: %s\n", Report.Fingerprint.c_str());
  // Pushes the lines out before returning, so that output the caller then writes to another stream
  // does not overtake them.
  std::fflush(Out);
}
