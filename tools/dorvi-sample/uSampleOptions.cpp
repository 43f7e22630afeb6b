/*
 * Turns the command line of the sample generator into a TSampleOptions record in two steps.
 * ParseSampleOptions reads the arguments against the table from SampleOptionTable and checks each
 * value on its own; a size that was not given keeps its -1. ResolveSampleDefaults must run
 * afterwards: it compares the sizes with one another and replaces each remaining -1 with a number
 * derived from the sizes settled before it. Both report bad input by throwing
 * std::invalid_argument with a text meant for the user. The same option table also feeds the help
 * text, so parsing and help cannot list different options.
 */
#include "uSampleOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "uCommandLine.h"

namespace {

// The table names that --omit accepts. The lookup is case-sensitive, so DC_LNK is refused while
// dc_lnk is taken.
const std::set<std::string> kTables = {"dh_ver", "dh_vol", "dc_toc", "dc_pag", "dh_has",
                                       "dc_rep", "dc_lnk", "dc_ccf", "dh_asu", "dh_rps",
                                       "dh_pro", "dh_com", "da_chg"};

// Reads a whole argument as a number not below Min; Name serves only the error message. There is
// no upper bound here beyond the range of T, so callers with a maximum test it themselves.
template <typename T>
T ParseNumber(const std::string& Name, const std::string& Text, T Min) {
  T Value{};
  auto [End, Ec] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  // from_chars stops at the first character that does not fit, so End must be the end of the text:
  // "12x" parses as 12 but is refused. Empty text, a leading space or plus sign, and a number too
  // large for T are refused as well, as is a minus sign when T is unsigned.
  if (Ec != std::errc() || End != Text.data() + Text.size() || Value < Min)
    throw std::invalid_argument("invalid value \"" + Text + "\" for " + Name);
  return Value;
}

// The elements of a comma-separated list; an empty one is refused.
std::vector<std::string> SplitList(const std::string& Name, const std::string& Text) {
  std::vector<std::string> Out;
  size_t From = 0;
  // Each round takes one element, the last being the one with no comma after it. For "0,90" the
  // first round takes "0" and moves From to 2, the second takes "90" and returns.
  for (;;) {
    const size_t Comma = Text.find(',', From);
    Out.push_back(Text.substr(From, Comma == std::string::npos ? std::string::npos : Comma - From));
    // Catches "", "1,,2" and a trailing comma alike. After "90," From equals the length of the
    // text, which substr still allows, giving an empty last element.
    if (Out.back().empty()) throw std::invalid_argument("invalid value \"" + Text + "\" for " + Name);
    if (Comma == std::string::npos) return Out;
    From = Comma + 1;
  }
}

}  // namespace

// Built on the first call and kept for the program's life, so references to it stay valid. Rows
// without a name only carry text for the help. A new option needs a row here and also an entry or
// branch in ParseSampleOptions; with the row alone it would be accepted and do nothing.
const std::vector<TCommandOption>& SampleOptionTable() {
  static const std::vector<TCommandOption> Table = {
      {"", "", TOptionValue::None, "", "Sizes:"},
      {"--pages", "", TOptionValue::Required, "N",
       "pages of the dossier (default 200)"},
      {"--seed", "", TOptionValue::Required, "S",
       "seed of every random choice (default 1)"},
      {"--documents", "", TOptionValue::Required, "N",
       "documents (default pages/20, at least 1)"},
      {"--volumes", "", TOptionValue::Required, "N",
       "volumes (default 1 + (pages-1)/5000)"},
      {"--toc-depth", "", TOptionValue::Required, "N",
       "heading levels above the document entries (default 3)"},
      {"--reports", "", TOptionValue::Required, "N",
       "documents with report data (default 3/4 of them)"},
      {"--links", "", TOptionValue::Required, "N",
       "links, kinds F, N and P in turn (default: documents)"},
      {"--attachments", "", TOptionValue::Required, "N",
       "attachments (default documents/3)"},
      {"--confidential", "", TOptionValue::Required, "N",
       "confidential attachments among them (default 1/4)"},
      {"--renditions", "", TOptionValue::Required, "N",
       "PDF renditions among them (default 1/3); they alternate\n"
       "between the document's page count and another one, and\n"
       "between having the PDF/A-1 marker and not"},
      {"--confidential-documents", "", TOptionValue::Required, "N",
       "confidential documents (default documents/10)"},
      {"--duplicates", "", TOptionValue::Required, "N",
       "documents whose pages repeat those of the document\n"
       "before them (default 0)"},
      {"--files", "", TOptionValue::Required, "N",
       "files below FILES/ (default 4)"},
      {"--dossier-version", "", TOptionValue::Required, "N",
       "dossier version; dh_ver lists 1..N (default 1)"},
      {"--volume-base", "", TOptionValue::Required, "NAME",
       "volume names NAME_001, NAME_002 ... (default DS + 6\n"
       "digits of the seed)"},
      {"--tiny-pages", "", TOptionValue::None, "",
       "pages of 64 x 90 pixels (8 dpi) showing their number as\n"
       "bit blocks, for large dossiers that must be quick to\n"
       "write and to convert"},
      {"--text-pages", "", TOptionValue::Inline, "",
       "pages of printed sentences (A4, 300 dpi, G4, turned a\n"
       "fraction of a degree) for text recognition; the words of\n"
       "every page, with their boxes in pixels, go to\n"
       "OUTDIR/text-pages.tsv"},
      {"--text-lines", "", TOptionValue::Required, "N",
       "text lines per text page, per column (default: a full\n"
       "page)"},
      {"", "", TOptionValue::None, "",
       "How text pages are printed and scanned; each LIST is used page\n"
       "by page in turn (page N takes the element (N-1) modulo the\n"
       "list's length), so that one dossier holds every case:"},
      {"--text-turn", "", TOptionValue::Required, "LIST",
       "degrees clockwise the sheet was scanned turned: 0, 90,\n"
       "180 or 270 (default 0)"},
      {"--text-skew", "", TOptionValue::Required, "LIST",
       "degrees the sheet was skewed, clockwise positive, at most\n"
       "10 either way (default: a random 0.2 to 0.8 either way)"},
      {"--text-columns", "", TOptionValue::Required, "LIST",
       "columns of text, 1 to 3 (default 1)"},
      {"--text-language", "", TOptionValue::Required, "LIST",
       "eng, fra or deu: the words and their accented letters\n"
       "(default eng)"},
      {"--text-dpi", "", TOptionValue::Required, "LIST",
       "resolution, 100 to 1200 (default 300)"},
      {"--text-format", "", TOptionValue::Required, "LIST",
       "g4 (bilevel, CCITT G4) or jpeg (gray JPEG) (default g4)"},
      {"", "", TOptionValue::None, "", "Faults:"},
      {"--omit", "", TOptionValue::Required, "TABLE",
       "do not write this table (repeatable, e.g. dc_lnk)"},
      {"--missing-volume", "", TOptionValue::Required, "N",
       "do not write volume N (2 or higher)"},
      {"--moved-volume", "", TOptionValue::Required, "N",
       "write volume N below OUTDIR/MOVED/, where its name\n"
       "cannot be guessed from the index volume's directory"},
      {"--no-marker", "", TOptionValue::None, "",
       "label files without the \"DORVI 2.0\" line"},
      {"--bad-link", "", TOptionValue::None, "",
       "add a link whose target kind is the letter p"},
      {"--force", "", TOptionValue::None, "",
       "write into OUTDIR also when it is not empty (files of the\n"
       "same name are replaced, others stay)"},
      {"--help", "-h", TOptionValue::None, "",
       "show this text"},
      {"--version", "", TOptionValue::None, "",
       "show the program's version"},
  };
  return Table;
}

// The text is a static string because the caller gets a bare pointer into it; a local string would
// be gone on return.
const char* SampleUsage() {
  static const std::string Text = R"(Usage: dorvi-sample [options] OUTDIR

Writes a sample dossier in the V2 layout into OUTDIR: one directory per volume
(named after the volume, e.g. DS000001_001), each with LABEL.TXT and PAGES/ (one
bilevel CCITT G4 TIFF per page, 300 dpi, A4, its page number drawn large), CCF/
attachments, and on the index volume INDEX/ with the thirteen tables and FILES/.
The same options and seed always give the same bytes. The last line printed is
the index volume's directory. An option's value may follow it as the next
argument or after "=" (--pages 10 or --pages=10).

)" +
                                  OptionsHelpText(SampleOptionTable(), 26) + R"(
Sizes that cannot be honoured (more documents than pages, more volumes than
pages, a count above the one it is part of) are usage errors. Exit status: 0
written, 1 writing failed, 2 usage error (also a non-empty OUTDIR without --force).
)";
  return Text.c_str();
}

// Handles the arguments from left to right. A repeated option replaces its earlier value, except
// --omit, which collects tables. --help and --version return at once, without asking for OUTDIR,
// but a bad argument standing before them has already thrown.
TSampleOptions ParseSampleOptions(const std::vector<std::string>& Args, bool& Help) {
  TSampleOptions O;
  Help = false;
  // Ties each plain integer option to its field and its lowest allowed value. The lower bounds
  // also keep users from entering the -1 that means "not given". The volume faults start at 2
  // because the first volume holds the index.
  struct TIntOption {
    const char* Name;
    int* Target;
    int Min;
  } IntOptions[] = {
      {"--pages", &O.Pages, 1},
      {"--documents", &O.Documents, 1},
      {"--volumes", &O.Volumes, 1},
      {"--toc-depth", &O.TocDepth, 0},
      {"--reports", &O.Reports, 0},
      {"--links", &O.Links, 0},
      {"--attachments", &O.Attachments, 0},
      {"--confidential", &O.ConfidentialAttachments, 0},
      {"--renditions", &O.Renditions, 0},
      {"--confidential-documents", &O.ConfidentialDocuments, 0},
      {"--duplicates", &O.Duplicates, 0},
      {"--files", &O.Files, 0},
      {"--dossier-version", &O.Version, 1},
      {"--missing-volume", &O.MissingVolume, 2},
      {"--moved-volume", &O.MovedVolume, 2},
  };
  using TKind = TGivenArgument::TKind;
  // "--" and "-" are options that do not exist, as any other argument with a dash.
  TCommandLineRules Rules;
  Rules.DoubleDashEndsOptions = false;
  Rules.LoneDashIsOperand = false;
  for (const TGivenArgument& Given : ReadCommandLine(SampleOptionTable(), Args, Rules)) {
    const std::string& A = Given.Name;
    if (Given.Kind == TKind::Operand) {
      if (!O.OutDir.empty()) throw std::invalid_argument("more than one OUTDIR given");
      O.OutDir = Given.Text;
      continue;
    }
    if (Given.Kind == TKind::Unknown) throw std::invalid_argument("unknown option " + A);
    if (Given.Kind == TKind::ValueRefused) throw std::invalid_argument("option " + A + " takes no value");
    if (Given.Kind == TKind::ValueMissing) throw std::invalid_argument("missing value for " + A);
    // Comparing the table's long name lets -h take the same branch as --help. Operands and unknown
    // arguments have left the loop by now, so Option is followed only for an entry of the table.
    const std::string& Name = Given.Option->Long;
    // Options without a value get an empty string here, which their branches do not read.
    const std::string Value = Given.Value.value_or("");
    if (Name == "--help") {
      Help = true;
      return O;
    }
    if (Name == "--version") {
      O.ShowVersion = true;
      return O;
    }
    bool Done = false;
    for (const auto& Opt : IntOptions)
      if (Name == Opt.Name) {
        *Opt.Target = ParseNumber<int>(A, Value, Opt.Min);
        Done = true;
      }
    // The integer options are finished here; the branches below deal with the rest.
    if (Done) continue;
    if (Name == "--seed") {
      O.Seed = ParseNumber<uint64_t>(A, Value, 0);
    } else if (Name == "--volume-base") {
      O.VolumeBase = Value;
      // An empty base is refused because an empty VolumeBase tells ResolveSampleDefaults to derive
      // one from the seed. Volume directories are named after the volume, so a slash would split
      // the name into two levels.
      if (O.VolumeBase.empty() || O.VolumeBase.find_first_of("/|\r\n") != std::string::npos)
        throw std::invalid_argument("invalid volume base \"" + O.VolumeBase + "\"");
    } else if (Name == "--omit") {
      if (!kTables.count(Value)) throw std::invalid_argument("unknown table \"" + Value + "\"");
      O.Omit.insert(Value);
    } else if (Name == "--force") {
      O.Force = true;
    } else if (Name == "--tiny-pages") {
      O.TinyPages = true;
    } else if (Name == "--text-pages") {
      O.TextPages = true;
    } else if (Name == "--text-lines") {
      // At least 1, since 0 in this field stands for a full page.
      O.TextLines = ParseNumber<int>(A, Value, 1);
    } else if (Name == "--text-turn" || Name == "--text-columns" || Name == "--text-dpi") {
      // Filled completely before it replaces the field, so a repeated option does not append to
      // the earlier list. The conditional expression after the loop selects the field that is
      // assigned.
      std::vector<int> List;
      for (const std::string& Item : SplitList(A, Value)) {
        const int N = ParseNumber<int>(A, Item, 0);
        // For turns, 270 passes (270 % 90 is 0), while 45 and 360 fail. Negative numbers have
        // already been refused by ParseNumber.
        const bool Fits = Name == "--text-turn"      ? N % 90 == 0 && N < 360
                          : Name == "--text-columns" ? N >= 1 && N <= 3
                                                     : N >= 100 && N <= 1200;
        if (!Fits) throw std::invalid_argument("invalid value \"" + Item + "\" for " + A);
        List.push_back(N);
      }
      (Name == "--text-turn" ? O.TextStyle.Turns : Name == "--text-columns" ? O.TextStyle.Columns : O.TextStyle.Dpis) =
          List;
    } else if (Name == "--text-skew") {
      // Drops the values of an earlier --text-skew, as the loop appends directly to the field.
      O.TextStyle.Skews.clear();
      for (const std::string& Item : SplitList(A, Value)) {
        double Degrees = 0;
        auto [End, Ec] = std::from_chars(Item.data(), Item.data() + Item.size(), Degrees);
        // Written as a negated "<=" so that "nan", which from_chars accepts, is refused too: every
        // comparison with NaN is false. Both -10 and 10 pass.
        if (Ec != std::errc() || End != Item.data() + Item.size() || !(std::fabs(Degrees) <= 10))
          throw std::invalid_argument("invalid value \"" + Item + "\" for " + A);
        O.TextStyle.Skews.push_back(Degrees);
      }
    } else if (Name == "--text-language" || Name == "--text-format") {
      // Selects both the allowed words and the field to fill, as the two options differ in nothing
      // else. The words are matched in lower case only.
      const bool Language = Name == "--text-language";
      std::vector<std::string> List = SplitList(A, Value);
      for (const std::string& Item : List)
        if (Language ? Item != "eng" && Item != "fra" && Item != "deu" : Item != "g4" && Item != "jpeg")
          throw std::invalid_argument("invalid value \"" + Item + "\" for " + A);
      (Language ? O.TextStyle.Languages : O.TextStyle.Formats) = List;
    } else if (Name == "--no-marker") {
      O.NoMarker = true;
    } else if (Name == "--bad-link") {
      O.BadLink = true;
    }
  }
  // An OUTDIR given as an empty string also counts as missing.
  if (O.OutDir.empty()) throw std::invalid_argument("OUTDIR missing");
  // Tested after the loop, so the order of the two options does not matter.
  if (O.TinyPages && O.TextPages) throw std::invalid_argument("--tiny-pages and --text-pages exclude each other");
  return O;
}

// The order of the steps matters, as each limit or default uses sizes already settled. With 200
// pages and nothing else given, the result is 10 documents, 1 volume, 7 reports, 10 links, 3
// attachments (0 confidential, 1 rendition) and 1 confidential document. Expects at least one
// page, which ParseSampleOptions ensures.
void ResolveSampleDefaults(TSampleOptions& O) {
  // A size given on the command line that cannot be honoured is refused; a default
  // derived from another size is kept within what fits.
  const auto Limit = [](int& Value, int Max, const char* Option, const std::string& Why) {
    // Negative means not given; the default is filled in after this check.
    if (Value < 0) return;
    if (Value > Max)
      throw std::invalid_argument(std::string(Option) + " " + std::to_string(Value) + " is more than " + Why + " (" +
                                  std::to_string(Max) + ")");
  };
  Limit(O.Documents, O.Pages, "--documents", "the pages");
  // Below 20 pages the division gives 0, hence the minimum of one document.
  if (O.Documents < 0) O.Documents = std::max(1, O.Pages / 20);
  O.Documents = std::min(O.Documents, O.Pages);
  Limit(O.Volumes, O.Pages, "--volumes", "the pages");
  // Subtracting 1 first keeps a full volume from opening another: 5000 pages give 1 volume, 5001
  // give 2.
  if (O.Volumes < 0) O.Volumes = std::min(O.Pages, 1 + (O.Pages - 1) / 5000);
  Limit(O.Reports, O.Documents, "--reports", "the documents");
  // Multiplies before dividing, as 3 / 4 alone would be 0 in integers.
  if (O.Reports < 0) O.Reports = O.Documents * 3 / 4;
  // Links have no upper limit; a given count may exceed the documents.
  if (O.Links < 0) O.Links = O.Documents;
  if (O.Attachments < 0) O.Attachments = O.Documents / 3;
  // Attachments must be settled by now: against a -1, every given count would be refused.
  Limit(O.ConfidentialAttachments, O.Attachments, "--confidential", "the attachments");
  if (O.ConfidentialAttachments < 0) O.ConfidentialAttachments = O.Attachments / 4;
  Limit(O.Renditions, O.Attachments, "--renditions", "the attachments");
  if (O.Renditions < 0) O.Renditions = O.Attachments / 3;
  // Duplicate pairs are taken from the end; the first document absorbs the pages freed.
  Limit(O.Duplicates, std::max(0, (O.Documents - 1) / 2), "--duplicates", "fits the documents");
  // Each duplicate uses up two documents, the repeating one and the one it repeats. Ten documents
  // allow at most (10 - 1) / 2 = 4 duplicates, leaving 2; the limit above always leaves at least
  // 1.
  const int Unique = O.Documents - 2 * O.Duplicates;
  Limit(O.ConfidentialDocuments, Unique, "--confidential-documents", "the documents that are not duplicates");
  // Many duplicates can leave fewer documents than a tenth: 40 documents with 19 duplicates leave
  // 2, so the default is 2, not 4.
  if (O.ConfidentialDocuments < 0) O.ConfidentialDocuments = std::min(O.Documents / 10, Unique);
  if (O.VolumeBase.empty()) {
    // The remainder has at most six digits, so the padding length below cannot go negative. Seed
    // 42 gives DS000042; seed 1234567 gives DS234567, the same name as seed 234567.
    std::string Digits = std::to_string(O.Seed % 1000000);
    O.VolumeBase = "DS" + std::string(6 - Digits.size(), '0') + Digits;
  }
  // Needs the final volume count, so it cannot be tested while parsing. The default 0 passes and
  // means no such volume.
  if (O.MissingVolume > O.Volumes)
    throw std::invalid_argument("--missing-volume " + std::to_string(O.MissingVolume) + " is not a volume (" +
                                std::to_string(O.Volumes) + (O.Volumes == 1 ? " volume)" : " volumes)"));
  if (O.MovedVolume > O.Volumes)
    throw std::invalid_argument("--moved-volume " + std::to_string(O.MovedVolume) + " is not a volume (" +
                                std::to_string(O.Volumes) + (O.Volumes == 1 ? " volume)" : " volumes)"));
}
