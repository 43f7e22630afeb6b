/*
 * Turns the command line of dorvi-convert into a TCliOptions, or into one error text that main
 * prints before it ends with the usage status. One static table describes the options; it drives
 * both the reading of the arguments and the option list of the help text. ParseCliOptions takes
 * the arguments one by one, hands the known options to TakeOption for their value checks, then
 * tests the combinations and the two paths, which can be judged only once the whole line has been
 * read. No file, folder or stored setting is looked at here: a field that no option touched keeps
 * its initial state.
 */
#include "uCliOptions.h"

#include <charconv>

#include "uConversionRun.h"
#include "uDorviGlobals.h"

namespace {

// True when the whole text is one decimal number that fits an int. std::from_chars skips no blanks
// and takes no plus sign, so " 5" and "+5" fail, while "-3" passes and is left to the caller's
// range check. "12x" fails because ptr stops at the x, but Value already holds 12 by then: use
// Value only after a true result.
bool ParseInt(const std::string& Text, int& Value) {
  const char* first = Text.data();
  const char* last = first + Text.size();
  auto [ptr, ec] = std::from_chars(first, last, Value);
  return ec == std::errc() && ptr == last && !Text.empty();
}

}  // namespace

// The names here and the comparisons in TakeOption must agree to the letter. A new row also needs
// a branch there, or the option is accepted and does nothing. Defaults and limits in the help
// texts are plain words, so they have to be changed by hand together with the code that sets them.
const std::vector<TCommandOption>& CliOptionTable() {
  // Built on the first call and kept until the program ends, so references and pointers to its
  // rows stay valid after parsing.
  static const std::vector<TCommandOption> Table = {
      {"--files-in-folder", "", TOptionValue::Required, "N",
       "documents per output folder, 1 to 500 (default 500)"},
      {"--jobs", "-j", TOptionValue::Required, "N",
       "documents bound into PDF files at the same time, 1 to 256\n"
       "(default: the stored BindingJobs option, else one per\n"
       "processor core); the output is the same for every number"},
      {"--placeholder-pdf", "", TOptionValue::None, "",
       "write a blank placeholder PDF for every document instead of\n"
       "converting its pages (default: the stored CreateDummyPdf option)"},
      {"--ocr", "", TOptionValue::Inline, "LANGS",
       "make the documents searchable: text recognition with the\n"
       "languages LANGS joined by + (default eng), an invisible text\n"
       "layer over every page image and a text index that the\n"
       "viewer's Text tab searches (default: the stored\n"
       "TextRecognition option); each language is a Debian package\n"
       "tesseract-ocr-LANG"},
      {"--no-ocr", "", TOptionValue::None, "",
       "no text recognition in this run, whatever is stored"},
      {"--rotate-pages", "", TOptionValue::None, "",
       "with text recognition, show pages that were scanned sideways\n"
       "or upside down the right way up (the page's display rotation;\n"
       "its image is not changed) (default: the stored RotatePages\n"
       "option, else on)"},
      {"--no-rotate-pages", "", TOptionValue::None, "",
       "show every page as it was scanned, whatever is stored"},
      {"--no-cache", "", TOptionValue::None, "",
       "bind every document anew and keep none in the document cache"},
      {"--cache-dir", "", TOptionValue::Required, "DIR",
       "the folder of the document cache for this run (default: the\n"
       "stored CacheFolder option, else $XDG_CACHE_HOME/dorvi/)"},
      {"--slurm-workers", "", TOptionValue::Required, "N",
       "bind the documents on a Slurm cluster: N workers, each a task\n"
       "started with srun (0: on this machine; default: the stored\n"
       "SlurmWorkers option, else 0); the output is the same bytes"},
      {"--slurm-cores", "", TOptionValue::Required, "N",
       "cores of each task, for the pages of its document read at\n"
       "once with text recognition (default: SlurmCoresPerWorker, else 1)"},
      {"--slurm-option", "", TOptionValue::Required, "ARG",
       "one option for srun as srun takes it (a partition, an account,\n"
       "a time limit); repeatable (default: the stored SlurmOptions)"},
      {"--no-slurm", "", TOptionValue::None, "",
       "bind on this machine in this run, whatever is stored"},
      {"--volume", "", TOptionValue::Required, "NAME=DIR",
       "the folder of volume NAME; repeatable; used after the volume\n"
       "folders remembered from earlier runs, replacing one of the\n"
       "same name"},
      {"--renditions", "", TOptionValue::Required, "ask|replace|keep",
       "documents with an equivalent PDF attachment (as many pages):\n"
       "ask before any page is bound (default, unless the stored\n"
       "Renditions option says otherwise), replace them by the\n"
       "attachment (PDF/A ones only) or keep them, without asking"},
      {"--overwrite", "", TOptionValue::None, "",
       "replace an existing submission of the same version without\n"
       "asking; the other questions are answered as without it"},
      {"--assume-yes", "", TOptionValue::None, "",
       "answer every question Yes, \"Yes to all\" where offered: an\n"
       "existing submission is replaced, documents are replaced by\n"
       "their equivalent PDF attachments (also ones that are not\n"
       "PDF/A), unreadable page counts are ignored; folder prompts and\n"
       "requests to insert a volume are cancelled"},
      {"--assume-no", "", TOptionValue::None, "",
       "answer every question No (\"No to all\" where offered): an\n"
       "existing submission is kept, no document is replaced by an\n"
       "attachment; folder prompts are cancelled"},
      {"--verify", "", TOptionValue::None, "",
       "check the converted submission as dorvi-verify does (with its\n"
       "link registration); problems fail the run (status 1)"},
      {"--json", "", TOptionValue::Required, "FILE",
       "write the result as JSON to FILE (\"-\": standard output, and\n"
       "the other output goes to standard error)"},
      {"--quiet", "-q", TOptionValue::None, "",
       "print errors and warnings only"},
      {"--verbose", "-v", TOptionValue::None, "",
       "also print each volume folder used and where it came from"},
      {"--help", "-h", TOptionValue::None, "",
       "show this text and exit"},
      {"--version", "", TOptionValue::None, "",
       "show the program's version and exit"},
  };
  return Table;
}

namespace {

// Applies one known option to the options; the error text of a wrong value, else empty.
// Answers: the --assume-yes and --assume-no seen so far.
std::string TakeOption(const TGivenArgument& Given, TCliOptions& o, bool& AssumeYes, bool& AssumeNo) {
  // Branches on the long name, so that -j and --jobs, which share one row of the table, take the
  // same path.
  const std::string& name = Given.Option->Long;
  // Empty when the value is missing: each option says what it needs.
  const std::string text = Given.Value.value_or("");
  // Tells a value that was left out from one that was given but is empty; text is empty in both
  // cases, and some messages below differ between the two.
  const bool missing = Given.Kind == TGivenArgument::TKind::ValueMissing;
  int n = 0;
  if (name == "--help") {
    o.Help = true;
  } else if (name == "--version") {
    o.Version = true;
  } else if (name == "--placeholder-pdf") {
    o.PlaceholderPdf = true;
  } else if (name == "--ocr") {
    // The languages only inline: "--ocr SOURCE" must not take the source for them.
    if (Given.Value && !IsTextRecognitionList(*Given.Value))
      return "option --ocr needs languages such as eng or eng+deu, not \"" + *Given.Value + "\"";
    // A bare --ocr carries no value, so text is empty and the default languages are taken.
    o.TextRecognition = !text.empty() ? text : std::string(DefaultTextRecognition);
  } else if (name == "--no-ocr") {
    // Sets the same field as --ocr, so whichever of the two comes later on the line wins.
    o.TextRecognition = std::string();
  } else if (name == "--rotate-pages" || name == "--no-rotate-pages") {
    // Both spellings share this branch and the comparison yields the value: true for
    // --rotate-pages, false for --no-rotate-pages. The later one wins.
    o.RotatePages = name == "--rotate-pages";
  } else if (name == "--no-cache") {
    o.NoCache = true;
  } else if (name == "--cache-dir") {
    // A missing DIR and an empty one get the same message. It also means that a CacheDir that is
    // set is never empty.
    if (text.empty()) return "option --cache-dir needs a DIR";
    o.CacheDir = text;
  } else if (name == "--renditions") {
    // The comparison is exact, so "Keep" is refused; a missing value arrives as empty text and
    // fails here too.
    if (text != "ask" && text != "replace" && text != "keep") return "option --renditions needs ask, replace or keep";
    o.Renditions = text;
  } else if (name == "--assume-yes") {
    AssumeYes = true;
  } else if (name == "--assume-no") {
    AssumeNo = true;
  } else if (name == "--overwrite") {
    o.Overwrite = true;
  } else if (name == "--quiet") {
    o.Quiet = true;
  } else if (name == "--verbose") {
    o.Verbose = true;
  } else if (name == "--verify") {
    o.Verify = true;
  } else if (name == "--json") {
    if (text.empty()) return "option --json needs a FILE or -";
    o.Json = text;
  } else if (name == "--files-in-folder") {
    if (missing) return "option --files-in-folder needs a number";
    // A number too large for an int fails in ParseInt and gets this message, whereas 0 or 501
    // parses and gets the range message below.
    if (!ParseInt(text, n)) return "option --files-in-folder needs a number, not \"" + text + "\"";
    // The engine would quietly take 500 for a number outside its range.
    if (n < 1 || n > 500) return "option --files-in-folder needs a number from 1 to 500, not " + text;
    o.FilesInFolder = n;
  } else if (name == "--jobs") {
    if (missing) return "option --jobs needs a number";
    // The order matters: n holds the parsed number only once ParseInt has succeeded. The message
    // takes its limit from MaxBindingJobs, but the help text in the table spells the limit out.
    if (!ParseInt(text, n) || n < 1 || n > MaxBindingJobs)
      return "option --jobs needs a number from 1 to " + std::to_string(MaxBindingJobs) + ", not \"" + text + "\"";
    o.Jobs = n;
  } else if (name == "--slurm-workers" || name == "--slurm-cores") {
    const bool workers = name == "--slurm-workers";
    // Zero workers is a valid choice, meaning this machine, but a task cannot have zero cores. So
    // "--slurm-workers 0" passes and "--slurm-cores 0" is refused.
    const int least = workers ? 0 : 1;
    if (missing || !ParseInt(text, n) || n < least || n > MaxBindingJobs)
      return "option " + name + " needs a number from " + std::to_string(least) + " to " +
             std::to_string(MaxBindingJobs) + (missing ? "" : ", not \"" + text + "\"");
    (workers ? o.SlurmWorkers : o.SlurmCores) = n;
  } else if (name == "--slurm-option") {
    // Appended, not replaced: two uses give two entries in the order given. What srun makes of the
    // text is not checked here.
    if (text.empty()) return "option --slurm-option needs an option for srun, such as a partition";
    o.SlurmOptions.push_back(text);
  } else if (name == "--no-slurm") {
    // Same effect as "--slurm-workers 0". A later --slurm-workers overrides it again, and cores or
    // srun options already collected stay in place.
    o.SlurmWorkers = 0;
  } else if (name == "--volume") {
    if (missing) return "option --volume needs NAME=DIR";
    // Splits at the first equals sign, so a folder may contain one: "A=/x=y" gives the name A and
    // the folder /x=y. A volume name therefore cannot contain one.
    const size_t eq = text.find('=');
    // Refuses text without an equals sign, without a name ("=/x", eq is 0) and without a folder
    // ("A=", where eq + 1 is the size 2).
    if (eq == std::string::npos || eq == 0 || eq + 1 == text.size())
      return "option --volume needs NAME=DIR, not \"" + text + "\"";
    // Uses with the same name are all kept in the order given; nothing is merged here.
    o.Volumes.emplace_back(text.substr(0, eq), text.substr(eq + 1));
  }
  // Empty text means success. An option name that matched no branch above also ends here, without
  // an error.
  return {};
}

}  // namespace

// When Error is set, Options may be half filled and must not be used. Source and Destination are
// filled in last, so they are set only on a result that passed all checks and asks for neither
// help nor version.
TCliParseResult ParseCliOptions(const std::vector<std::string>& Args) {
  using TKind = TGivenArgument::TKind;
  TCliParseResult result;
  TCliOptions& o = result.Options;
  std::vector<std::string> paths;
  bool assumeYes = false, assumeNo = false;

  for (const TGivenArgument& given : ReadCommandLine(CliOptionTable(), Args)) {
    // Paths may stand between options; they are counted after the loop, since a later --help makes
    // them unnecessary.
    if (given.Kind == TKind::Operand)
      paths.push_back(given.Text);
    else if (given.Kind == TKind::Unknown)
      result.Error = "unknown option " + given.Text;
    else if (given.Kind == TKind::ValueRefused)
      result.Error = "option " + given.Name + " takes no value";
    else
      result.Error = TakeOption(given, o, assumeYes, assumeNo);
    // Must stay inside the loop: TakeOption returns empty text on success, so the next good option
    // would wipe out an earlier error.
    if (!result.Error.empty()) return result;
  }

  // Tested after the loop so that the order on the line does not matter. These exclusions come
  // before the help exit, so "--help --quiet --verbose" is still an error.
  if (o.Quiet && o.Verbose) {
    result.Error = "--quiet and --verbose exclude each other";
    return result;
  }
  // CacheDir is tested for being given at all, not for its content.
  if (o.NoCache && o.CacheDir) {
    result.Error = "--no-cache and --cache-dir exclude each other";
    return result;
  }
  if (assumeYes && assumeNo) {
    result.Error = "--assume-yes and --assume-no exclude each other";
    return result;
  }
  // At most one of the two flags is set by now, so the order of the tests decides nothing.
  o.Answers = assumeYes ? TAnswerMode::AssumeYes : assumeNo ? TAnswerMode::AssumeNo : TAnswerMode::Ask;
  // Leaves before the paths are checked, so that --help and --version work without SOURCE and
  // DESTINATION.
  if (o.Help || o.Version) return result;
  if (paths.size() != 2) {
    result.Error = paths.size() < 2 ? "SOURCE and DESTINATION are required" : "too many arguments";
    return result;
  }
  // An argument can be present but empty, as when a shell expands a quoted variable that is not
  // set. If both are empty, SOURCE is the one reported.
  if (paths[0].empty() || paths[1].empty()) {
    result.Error = paths[0].empty() ? "SOURCE is empty" : "DESTINATION is empty";
    return result;
  }
  o.Source = paths[0];
  o.Destination = paths[1];
  return result;
}

// Joins two fixed texts around the option list made from the table, so a new row appears in the
// help by itself. The paragraphs on settings, output and exit status are written by hand and must
// follow changes in the code they describe.
std::string CliHelpText() {
  // In a raw string, line breaks and quotes reach the user as they stand here. A closing
  // parenthesis directly followed by a double quote would end the literal early.
  return R"(Usage: dorvi-convert [options] SOURCE DESTINATION

Converts the DORVI V2 dossier whose index volume is SOURCE (the folder that holds
label.txt and index/) into a DORVI.xml (v3) submission below DESTINATION. The
submission lands in DESTINATION/<volume base name>/<version>/, with its index.html.

Options:
)" +
         OptionsHelpText(CliOptionTable(), 24) + R"(
Questions (overwriting an existing submission, missing volumes, replacing documents
by attachments) are asked on the terminal when standard input is a terminal, and
answered No otherwise. A folder prompt for a missing volume takes a path; an empty
answer cancels it. Without a terminal, give the folders of volumes that do not lie
beside SOURCE with --volume.

Settings: the options file $XDG_CONFIG_HOME/DORVI/DorviConverter.ini (default
~/.config/DORVI/), shared with the window. Its CreateDummyPdf option is used unless
--placeholder-pdf is given, its TextRecognition option unless --ocr or --no-ocr is
given, its RotatePages option unless --rotate-pages or --no-rotate-pages is given,
its SlurmWorkers, SlurmCoresPerWorker and SlurmOptions (srun's options
separated by blanks) unless --slurm-workers, --slurm-cores, --slurm-option or
--no-slurm are given; its section DorviV2VolumePaths gives the remembered
volume folders and receives the folders known after the run. A run without errors
writes the link-registration file into the global options path
(default $XDG_DATA_HOME/DORVI/, i.e. ~/.local/share/DORVI/).

Document cache: every bound document is kept, keyed by the bytes of its page images
and everything else that decides its PDF, in $XDG_CACHE_HOME/dorvi/ (default
~/.cache/dorvi/; option CacheFolder), at most CacheMaxMB MiB (default 5120; 0 turns
the cache off), the least recently used entries removed first. A document whose
pages were bound before is copied from there: the output is the same bytes.

Output: on a terminal the fifteen steps with their marks ([ .. ] running, [ ok ]
succeeded, [warn] warning, [FAIL] failed), the progress line and the status line,
redrawn in place. Otherwise one line per step change:
  step NN STATE: LABEL        (STATE: running, succeeded, warning or failed)
and during a long step, at most every five seconds:
  step NN progress: P/C ITEMS (e.g. step 06 progress: 412/1000 documents)
Errors and warnings go to standard error, one per line. A converted run ends with
the lines Submission:, Viewer:, Links re-pointed: KEY led to OLD, now to NEW (only
when the run moved a registration of the same key from another submission) and
Fingerprint: (the SHA-256 over the submission's files); every run that began
ends with a summary line:
  Summary: D documents (B bound, C from the cache), P pages, A attachments,
  F additional files, M duplicates merged, R documents replaced by attachments,
  W warnings, T s
where T s becomes: T s (and S s waiting for answers), when questions waited for
an answer (that time is not counted in T); a run that wrote no submission says what
was kept instead of counts.

Ctrl-C stops the run: on a terminal after confirming "Do you really want to
cancel?" (a second Ctrl-C confirms), otherwise at once. The previous submission
is then put back (without one, the stopped run's version folder is deleted), as
after a failed run. SIGTERM and SIGHUP stop the run in the same way without
asking; a second signal after them ends the program at once.

Exit status:
  0  converted (also when an existing submission was kept on request)
  1  the conversion failed, or --verify found problems; the errors are listed
     on standard error
  2  usage error, or a wrong SOURCE or DESTINATION
  3  stopped by the user, or by SIGTERM or SIGHUP
  4  an unexpected error; its message is on standard error (also a --json
     result that could not be written whole)
  5  converted, but the link-registration file or the options file could not
     be written (a warning on standard error)
)";
}
