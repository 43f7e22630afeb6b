#include "uSampleOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace {

const std::set<std::string> kTables = {"dh_ver", "dh_vol", "dc_toc", "dc_pag", "dh_has",
                                       "dc_rep", "dc_lnk", "dc_ccf", "dh_asu", "dh_rps",
                                       "dh_pro", "dh_com", "da_chg"};

template <typename T>
T ParseNumber(const std::string& Name, const std::string& Text, T Min) {
  T Value{};
  auto [End, Ec] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  if (Ec != std::errc() || End != Text.data() + Text.size() || Value < Min)
    throw std::invalid_argument("invalid value \"" + Text + "\" for " + Name);
  return Value;
}


}  // namespace

const char* SampleUsage() {
  return R"(Usage: dorvi-sample [options] OUTDIR

Writes a sample dossier in the V2 layout into OUTDIR: one directory per volume
(named after the volume, e.g. DS000001_001), each with LABEL.TXT and PAGES/ (one
bilevel CCITT G4 TIFF per page, 300 dpi, A4, its page number drawn large), CCF/
attachments, and on the index volume INDEX/ with the thirteen tables and FILES/.
The same options and seed always give the same bytes. The last line printed is
the index volume's directory. An option's value may follow it as the next
argument or after "=" (--pages 10 or --pages=10).

Sizes:
  --pages N               pages of the dossier (default 200)
  --seed S                seed of every random choice (default 1)
  --documents N           documents (default pages/20, at least 1)
  --volumes N             volumes (default 1 + (pages-1)/5000)
  --toc-depth N           heading levels above the document entries (default 3)
  --reports N             documents with report data (default 3/4 of them)
  --links N               links, kinds F, N and P in turn (default: documents)
  --attachments N         attachments (default documents/3)
  --confidential N        confidential attachments among them (default 1/4)
  --renditions N          PDF renditions among them (default 1/3); they alternate
                          between the document's page count and another one, and
                          between having the PDF/A-1 marker and not
  --confidential-documents N   confidential documents (default documents/10)
  --duplicates N          documents whose pages repeat those of the document
                          before them (default 0)
  --files N               files below FILES/ (default 4)
  --dossier-version N     dossier version; dh_ver lists 1..N (default 1)
  --volume-base NAME      volume names NAME_001, NAME_002 ... (default DS + 6
                          digits of the seed)
  --tiny-pages            pages of 64 x 90 pixels (8 dpi) showing their number as
                          bit blocks, for large dossiers that must be quick to
                          write and to convert
  --text-pages            pages of printed sentences (A4, 300 dpi, G4, turned a
                          fraction of a degree) for text recognition; the words of
                          every page, with their boxes in pixels, go to
                          OUTDIR/text-pages.tsv
  --text-lines N          text lines per text page, per column (default: a full
                          page)
The following take a comma-separated LIST used page by page in turn (page N takes
the element (N-1) modulo the list's length), so that one dossier holds every case:
  --text-turn LIST        degrees clockwise the sheet was scanned turned: 0, 90,
                          180 or 270 (default 0)
  --text-skew LIST        degrees the sheet was skewed, clockwise positive, at most
                          10 either way (default: a random 0.2 to 0.8 either way)
  --text-columns LIST     columns of text, 1 to 3 (default 1)
  --text-language LIST    eng, fra or deu: the words and their accented letters
                          (default eng)
  --text-dpi LIST         resolution, 100 to 1200 (default 300)
  --text-format LIST      g4 (bilevel, CCITT G4) or jpeg (gray JPEG) (default g4)
Faults:
  --omit TABLE            do not write this table (repeatable, e.g. dc_lnk)
  --missing-volume N      do not write volume N (2 or higher)
  --moved-volume N        write volume N below OUTDIR/MOVED/, where its name
                          cannot be guessed from the index volume's directory
  --no-marker             label files without the "DORVI 2.0" line
  --bad-link              add a link whose target kind is the letter p
  --force                 write into OUTDIR also when it is not empty (files of the
                          same name are replaced, others stay)
  --help                  show this text
  --version               show the program's version

Sizes that cannot be honoured (more documents than pages, more volumes than
pages, a count above the one it is part of) are usage errors. Exit status: 0
written, 1 writing failed, 2 usage error (also a non-empty OUTDIR without --force).
)";
}

namespace {

// The elements of a comma-separated list; an empty one is refused.
std::vector<std::string> SplitList(const std::string& Name, const std::string& Text) {
  std::vector<std::string> Out;
  size_t From = 0;
  for (;;) {
    const size_t Comma = Text.find(',', From);
    Out.push_back(Text.substr(From, Comma == std::string::npos ? std::string::npos : Comma - From));
    if (Out.back().empty()) throw std::invalid_argument("invalid value \"" + Text + "\" for " + Name);
    if (Comma == std::string::npos) return Out;
    From = Comma + 1;
  }
}

}  // namespace

TSampleOptions ParseSampleOptions(const std::vector<std::string>& Args, bool& Help) {
  TSampleOptions O;
  Help = false;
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
  for (size_t i = 0; i < Args.size(); ++i) {
    // "--name=value" is "--name value" in one argument.
    std::string A = Args[i];
    std::optional<std::string> Inline;
    if (const size_t Eq = A.find('='); A.rfind("--", 0) == 0 && Eq != std::string::npos) {
      Inline = A.substr(Eq + 1);
      A.resize(Eq);
    }
    auto Value = [&]() -> const std::string& {
      if (Inline) return *Inline;
      if (i + 1 >= Args.size()) throw std::invalid_argument("missing value for " + A);
      return Args[++i];
    };
    // An option without a value refuses one given inline.
    auto NoValue = [&] {
      if (Inline) throw std::invalid_argument("option " + A + " takes no value");
    };
    if (A == "--help" || A == "-h") {
      NoValue();
      Help = true;
      return O;
    }
    if (A == "--version") {
      NoValue();
      O.ShowVersion = true;
      return O;
    }
    bool Done = false;
    for (const auto& Opt : IntOptions)
      if (A == Opt.Name) {
        *Opt.Target = ParseNumber<int>(A, Value(), Opt.Min);
        Done = true;
      }
    if (Done) continue;
    if (A == "--seed") {
      O.Seed = ParseNumber<uint64_t>(A, Value(), 0);
    } else if (A == "--volume-base") {
      O.VolumeBase = Value();
      if (O.VolumeBase.empty() || O.VolumeBase.find_first_of("/|\r\n") != std::string::npos)
        throw std::invalid_argument("invalid volume base \"" + O.VolumeBase + "\"");
    } else if (A == "--omit") {
      const std::string& T = Value();
      if (!kTables.count(T)) throw std::invalid_argument("unknown table \"" + T + "\"");
      O.Omit.insert(T);
    } else if (A == "--force") {
      NoValue();
      O.Force = true;
    } else if (A == "--tiny-pages") {
      NoValue();
      O.TinyPages = true;
    } else if (A == "--text-pages") {
      O.TextPages = true;
    } else if (A == "--text-lines") {
      O.TextLines = ParseNumber<int>(A, Value(), 1);
    } else if (A == "--text-turn" || A == "--text-columns" || A == "--text-dpi") {
      std::vector<int> List;
      for (const std::string& Item : SplitList(A, Value())) {
        const int N = ParseNumber<int>(A, Item, 0);
        const bool Fits = A == "--text-turn"      ? N % 90 == 0 && N < 360
                          : A == "--text-columns" ? N >= 1 && N <= 3
                                                  : N >= 100 && N <= 1200;
        if (!Fits) throw std::invalid_argument("invalid value \"" + Item + "\" for " + A);
        List.push_back(N);
      }
      (A == "--text-turn" ? O.TextStyle.Turns : A == "--text-columns" ? O.TextStyle.Columns : O.TextStyle.Dpis) = List;
    } else if (A == "--text-skew") {
      O.TextStyle.Skews.clear();
      for (const std::string& Item : SplitList(A, Value())) {
        double Degrees = 0;
        auto [End, Ec] = std::from_chars(Item.data(), Item.data() + Item.size(), Degrees);
        if (Ec != std::errc() || End != Item.data() + Item.size() || !(std::fabs(Degrees) <= 10))
          throw std::invalid_argument("invalid value \"" + Item + "\" for " + A);
        O.TextStyle.Skews.push_back(Degrees);
      }
    } else if (A == "--text-language" || A == "--text-format") {
      const bool Language = A == "--text-language";
      std::vector<std::string> List = SplitList(A, Value());
      for (const std::string& Item : List)
        if (Language ? Item != "eng" && Item != "fra" && Item != "deu" : Item != "g4" && Item != "jpeg")
          throw std::invalid_argument("invalid value \"" + Item + "\" for " + A);
      (Language ? O.TextStyle.Languages : O.TextStyle.Formats) = List;
    } else if (A == "--no-marker") {
      NoValue();
      O.NoMarker = true;
    } else if (A == "--bad-link") {
      NoValue();
      O.BadLink = true;
    } else if (!A.empty() && A[0] == '-') {
      throw std::invalid_argument("unknown option " + A);
    } else if (O.OutDir.empty()) {
      O.OutDir = A;
    } else {
      throw std::invalid_argument("more than one OUTDIR given");
    }
  }
  if (O.OutDir.empty()) throw std::invalid_argument("OUTDIR missing");
  if (O.TinyPages && O.TextPages) throw std::invalid_argument("--tiny-pages and --text-pages exclude each other");
  return O;
}

void ResolveSampleDefaults(TSampleOptions& O) {
  // A size given on the command line that cannot be honoured is refused; a default
  // derived from another size is kept within what fits.
  const auto Limit = [](int& Value, int Max, const char* Option, const std::string& Why) {
    if (Value < 0) return;
    if (Value > Max)
      throw std::invalid_argument(std::string(Option) + " " + std::to_string(Value) + " is more than " + Why + " (" +
                                  std::to_string(Max) + ")");
  };
  Limit(O.Documents, O.Pages, "--documents", "the pages");
  if (O.Documents < 0) O.Documents = std::max(1, O.Pages / 20);
  O.Documents = std::min(O.Documents, O.Pages);
  Limit(O.Volumes, O.Pages, "--volumes", "the pages");
  if (O.Volumes < 0) O.Volumes = std::min(O.Pages, 1 + (O.Pages - 1) / 5000);
  Limit(O.Reports, O.Documents, "--reports", "the documents");
  if (O.Reports < 0) O.Reports = O.Documents * 3 / 4;
  if (O.Links < 0) O.Links = O.Documents;
  if (O.Attachments < 0) O.Attachments = O.Documents / 3;
  Limit(O.ConfidentialAttachments, O.Attachments, "--confidential", "the attachments");
  if (O.ConfidentialAttachments < 0) O.ConfidentialAttachments = O.Attachments / 4;
  Limit(O.Renditions, O.Attachments, "--renditions", "the attachments");
  if (O.Renditions < 0) O.Renditions = O.Attachments / 3;
  // Duplicate pairs are taken from the end; the first document absorbs the pages freed.
  Limit(O.Duplicates, std::max(0, (O.Documents - 1) / 2), "--duplicates", "fits the documents");
  const int Unique = O.Documents - 2 * O.Duplicates;
  Limit(O.ConfidentialDocuments, Unique, "--confidential-documents", "the documents that are not duplicates");
  if (O.ConfidentialDocuments < 0) O.ConfidentialDocuments = std::min(O.Documents / 10, Unique);
  if (O.VolumeBase.empty()) {
    std::string Digits = std::to_string(O.Seed % 1000000);
    O.VolumeBase = "DS" + std::string(6 - Digits.size(), '0') + Digits;
  }
  if (O.MissingVolume > O.Volumes)
    throw std::invalid_argument("--missing-volume " + std::to_string(O.MissingVolume) + " is not a volume (" +
                                std::to_string(O.Volumes) + (O.Volumes == 1 ? " volume)" : " volumes)"));
  if (O.MovedVolume > O.Volumes)
    throw std::invalid_argument("--moved-volume " + std::to_string(O.MovedVolume) + " is not a volume (" +
                                std::to_string(O.Volumes) + (O.Volumes == 1 ? " volume)" : " volumes)"));
}
