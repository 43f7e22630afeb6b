/*
 * Plans a sample dossier in memory and then writes it to disk. The constructor fills the plan in a
 * fixed order: the table of contents reads the documents and reports, and the attachments and
 * links read the pages and the table of contents. Write and its helpers are const and turn that
 * plan into labels, tables, page images, attachments and additional files. Each planning step and
 * the tables start their own random generator from the seed, so a change in the draws of one does
 * not shift those of another.
 */
#include "uSampleDossier.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <cstdio>
#include <filesystem>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "uFileWriter.h"
#include "uSamplePages.h"
#include "uSampleTextPages.h"
#include "uSamplePdf.h"
#include "uSampleRandom.h"

namespace fs = std::filesystem;

namespace {

// Fields are not escaped: a "|" inside one would shift the columns after it. Empty fields keep
// their place, so "a", "" and "b" give "a||b".
std::string Join(const std::vector<std::string>& Fields) {
  std::string Line;
  for (size_t i = 0; i < Fields.size(); ++i) Line += (i ? "|" : "") + Fields[i];
  return Line;
}

std::string S(long long n) { return std::to_string(n); }

// "m/d/yyyy", the date form of the tables.
std::string UsDate(TSampleRandom& Random) {
  // Days stop at 28 so that the date exists in every month, February included.
  return S(Random.Between(1, 12)) + "/" + S(Random.Between(1, 28)) + "/" + S(Random.Between(1995, 2008));
}

// The directory of an eight-digit number: "aa/bb/cc/" from its first six digits.
std::string NumberPath(long long Number, const char* Ext) {
  char Text[16];
  // The remainder keeps the text at eight digits. Number 1234567 with ".TIF" gives
  // "01/23/45/01234567.TIF", so a directory holds at most the hundred numbers that share their
  // first six digits.
  std::snprintf(Text, sizeof Text, "%08lld", Number % 100000000);
  const std::string T = Text;
  return T.substr(0, 2) + "/" + T.substr(2, 2) + "/" + T.substr(4, 2) + "/" + T + Ext;
}

// Every write and the close checked; a failure names the file and the system's reason.
void WriteFile(const std::string& Path, const std::string& Bytes) {
  fs::create_directories(fs::path(Path).parent_path());
  // WriteFileDirectly returns 0 on success and an error number otherwise. O_TRUNC empties an
  // existing file first, so a shorter text leaves no old tail behind.
  if (const int Error = WriteFileDirectly(Path, Bytes, O_CREAT | O_TRUNC))
    throw std::runtime_error(WriteErrorText(Path, Error));
}

// Ampersands, angle brackets, quotes and a byte above 127 are here to exercise escaping and
// character conversion in readers. The draws use Below(8), so the number of titles and that bound
// must change together, and no title may contain the "|" that Join puts between fields.
const char* const kTitles[] = {
    "Acute oral toxicity in the rat",   "Residues in crops: field trials 1/2",
    "Analytical method & <validation>", "Ecotoxicology \374berblick",
    "Metabolism in soil",               "Physical and chemical properties",
    "Genotoxicity \"in vitro\"",        "Dermal absorption, 24 h",
};
// Picked by k % 8, so the length is fixed here too. "DOC" and "jpeg" are spelling variants of
// types.
const char* const kOtherTypes[] = {"doc", "xls", "xml", "jpg", "zip", "txt", "DOC", "jpeg"};

}  // namespace

TSampleDossier::TSampleDossier(const TSampleOptions& O) : Options(O) {
  Uhid = UhidOf(Options.Version);
  PlanVolumesAndDocuments();
  PlanToc();
  PlanAttachmentsAndLinks();
}

// The result lies between 10000 and 99999 and so has five digits. Seed 1 with version 2 gives
// 10000 + 9 = 10009; neighbouring versions get different numbers.
std::string TSampleDossier::UhidOf(int Version) const {
  return S(10000 + static_cast<long long>((Options.Seed * 7 + static_cast<uint64_t>(Version)) % 90000));
}

// Needs at least one document, no more documents than pages, and 2 * Duplicates below Documents,
// because document 0 must stay outside the pairs to absorb their spare pages.
void TSampleDossier::PlanVolumesAndDocuments() {
  TSampleRandom Random(Options.Seed);
  const int P = Options.Pages, V = Options.Volumes, D = Options.Documents;
  std::string Out = Options.OutDir;
  if (Out.empty() || Out.back() != '/') Out += '/';

  // Volumes hold contiguous page blocks; a document may run over a volume's end.
  Pages.assign(static_cast<size_t>(P) + 1, TSamplePage{0, 0, 0});
  for (int v = 0; v < V; ++v) {
    char Name[16];
    std::snprintf(Name, sizeof Name, "_%03d", v + 1);
    TSampleVolume Vol;
    Vol.Id = v + 1;
    Vol.Name = Options.VolumeBase + Name;
    Vol.Dir = Out + (Vol.Id == Options.MovedVolume ? "MOVED/" : "") + Vol.Name + "/";
    // Neighbouring blocks meet without gap or overlap because both bounds round the same product:
    // 10 pages in 3 volumes give 1-3, 4-6 and 7-10. With fewer pages than volumes some blocks are
    // empty, their FirstPage being one above LastPage. The product is taken in long long so that
    // it does not overflow int.
    Vol.FirstPage = 1 + static_cast<int>(static_cast<long long>(P) * v / V);
    Vol.LastPage = static_cast<int>(static_cast<long long>(P) * (v + 1) / V);
    // A missing volume stays in the plan and keeps its pages and its row in dh_vol; only the
    // writers of labels, pages and attachments skip it.
    Vol.Written = Vol.Id != Options.MissingVolume;
    // Pages is indexed by the page number itself, which leaves entry 0 unused.
    for (int p = Vol.FirstPage; p <= Vol.LastPage; ++p) Pages[static_cast<size_t>(p)].Volume = Vol.Id;
    Volumes.push_back(Vol);
  }

  // Document lengths: at least one page each, the rest shared out by random weights.
  std::vector<long long> Weights(static_cast<size_t>(D));
  long long Total = 0;
  for (auto& W : Weights) Total += (W = 1 + Random.Below(4));
  std::vector<int> Length(static_cast<size_t>(D));
  long long Sum = 0;
  const long long Extra = P - D;
  // Each document gets the difference of two rounded running totals, so the rounding never loses a
  // page. With 10 pages, 3 documents and weights 2, 1, 3, Extra is 7, the totals run 0, 2, 3, 7
  // and the lengths become 3, 2 and 5.
  for (int i = 0; i < D; ++i) {
    const long long Before = Extra * Sum / Total;
    Sum += Weights[static_cast<size_t>(i)];
    Length[static_cast<size_t>(i)] = 1 + static_cast<int>(Extra * Sum / Total - Before);
  }
  // Duplicate pairs at the end get equal lengths; the first document takes the rest.
  Documents.resize(static_cast<size_t>(D));
  for (int t = 0; t < Options.Duplicates; ++t) {
    const size_t j = static_cast<size_t>(D - 1 - 2 * t);
    const int m = std::min(Length[j - 1], Length[j]);
    // Must come before the two lengths are overwritten. A pair of 3 and 5 pages shrinks to 3 and
    // 3, and the 2 spare pages go to document 0, so the sum still equals the page count.
    Length[0] += Length[j - 1] + Length[j] - 2 * m;
    Length[j - 1] = Length[j] = m;
    Documents[j - 1].Duplicate = Documents[j].Duplicate = true;
  }
  int Page = 1;
  for (int i = 0; i < D; ++i) {
    TSampleDocument& Doc = Documents[static_cast<size_t>(i)];
    Doc.First = Page;
    Doc.Last = Page + Length[static_cast<size_t>(i)] - 1;
    Doc.Version = Random.Between(1, Options.Version);
    for (int p = Doc.First; p <= Doc.Last; ++p) {
      Pages[static_cast<size_t>(p)].Document = i;
      // By default a page shows its own picture; the copies in duplicate pairs are redirected
      // below.
      Pages[static_cast<size_t>(p)].Drawn = p;
    }
    Page = Doc.Last + 1;
  }
  // Runs after all page ranges are set, since it needs First of both documents. The last document
  // copies the one before it, the third last the fourth last, and so on; equal lengths keep
  // Original.First + k inside the original.
  for (int t = 0; t < Options.Duplicates; ++t) {
    const TSampleDocument& Copy = Documents[static_cast<size_t>(D - 1 - 2 * t)];
    const TSampleDocument& Original = Documents[static_cast<size_t>(D - 2 - 2 * t)];
    for (int k = 0; k <= Copy.Last - Copy.First; ++k)
      Pages[static_cast<size_t>(Copy.First + k)].Drawn = Original.First + k;
  }

  // Confidential documents and reports go to documents that are not duplicates.
  std::vector<int> Plain;
  for (int i = 0; i < D; ++i)
    if (!Documents[static_cast<size_t>(i)].Duplicate) Plain.push_back(i);
  // A Fisher-Yates shuffle. Confidential documents and reports are both taken from the front of
  // the shuffled list, so the two groups overlap.
  for (size_t i = Plain.size(); i > 1; --i) std::swap(Plain[i - 1], Plain[static_cast<size_t>(Random.Below(static_cast<int>(i)))]);
  for (int k = 0; k < Options.ConfidentialDocuments && k < static_cast<int>(Plain.size()); ++k)
    Documents[static_cast<size_t>(Plain[static_cast<size_t>(k)])].Confidential = true;
  std::vector<int> WithReport(Plain.begin(), Plain.begin() + std::min<size_t>(Plain.size(), static_cast<size_t>(Options.Reports)));
  // Sorting again makes the report numbers rise with the document order.
  std::sort(WithReport.begin(), WithReport.end());
  int ReportNumber = 0;
  for (int i : WithReport) {
    TSampleDocument& Doc = Documents[static_cast<size_t>(i)];
    Doc.Report = ++ReportNumber;
    // The order of the fields is the column order of dc_rep. PlanToc reads the title back from
    // index 7, so a field inserted before it must be matched there.
    Reports.push_back({S(Doc.Report), S(i + 1), "DFN-" + S(1000 + Doc.Report), "CFN/" + S(Doc.Report),
                       UsDate(Random), S(Random.Chance(80)), S(Random.Chance(90)),
                       std::string(kTitles[Random.Below(8)]) + " (" + S(Doc.Report) + ")",
                       "Miller, A.; Schmidt, B.", "Sample Laboratories Ltd.",
                       Random.Chance(30) ? "" : "Owner Company AG", "Test Facility " + S(Random.Between(1, 9)),
                       "", S(Random.Chance(70)), S(Random.Chance(50)), S(Random.Chance(40)), S(Random.Chance(60))});
  }
}

// Columns are number, report, parent, level, first page, section and title. Row 1 is the root,
// with parent 0 and level 0.
void TSampleDossier::PlanToc() {
  TSampleRandom Random(Options.Seed ^ 0x70C);
  int Next = 1;
  Toc.push_back({S(Next++), "0", "0", "0", "0", "", "Sample dossier " + Options.VolumeBase});
  struct THeading {
    int Number;
    std::string Section;
    int Children;
  };
  // The open headings from the outermost to the innermost; its size is the current depth.
  std::vector<THeading> Stack;
  int TopCount = 0;
  int Depth = 0;
  // Adds a row under the innermost open heading, or under the root if none is open, and counts it
  // as that heading's child. Under a heading "2" with two children the new section is "2.3" at
  // level 2. The returned heading is not open until the caller pushes it.
  auto Add = [&](int Report, int FirstPage, const std::string& Title) {
    const std::string Section =
        Stack.empty() ? S(++TopCount) : Stack.back().Section + "." + S(++Stack.back().Children);
    const int Parent = Stack.empty() ? 1 : Stack.back().Number;
    Toc.push_back({S(Next), S(Report), S(Parent), S(static_cast<long long>(Stack.size()) + 1), S(FirstPage), Section, Title});
    return THeading{Next++, Section, 0};
  };
  for (size_t i = 0; i < Documents.size(); ++i) {
    const TSampleDocument& Doc = Documents[i];
    // The depth carries over from document to document unless it is redrawn, so neighbours tend to
    // share a heading. The loops below then close or open headings until the stack matches.
    if (i == 0 || Random.Chance(30)) Depth = Random.Between(0, Options.TocDepth);
    while (static_cast<int>(Stack.size()) > Depth) Stack.pop_back();
    while (static_cast<int>(Stack.size()) < Depth) Stack.push_back(Add(0, 0, "Section " + S(Next)));
    const std::string Title = Doc.Report ? Reports[static_cast<size_t>(Doc.Report - 1)][7] : "Document " + S(static_cast<long long>(i) + 1);
    THeading Entry = Add(Doc.Report, Doc.First, Title);
    // Another entry naming the same first page: both refer to one document.
    if (!Doc.Duplicate && i % 25 == 24) Add(Doc.Report, Doc.First, Title + " (see also)");
    // An entry with a document that gets sub-entries of its own.
    if (static_cast<int>(Stack.size()) < Options.TocDepth && Random.Chance(15)) {
      // The following documents become children of this entry. Depth is raised with the stack, or
      // the next document would close the heading at once unless a new depth was drawn.
      Stack.push_back(Entry);
      Depth = static_cast<int>(Stack.size());
    }
  }
}

void TSampleDossier::PlanAttachmentsAndLinks() {
  TSampleRandom Random(Options.Seed ^ 0xA77);
  std::vector<int> Plain;
  for (size_t i = 0; i < Documents.size(); ++i)
    if (!Documents[i].Duplicate) Plain.push_back(static_cast<int>(i));
  // Stays equal to Attachments.size(), which the draw of link targets below relies on.
  const int A = Plain.empty() ? 0 : Options.Attachments;
  int Rendition = 0;
  for (int k = 0; k < A; ++k) {
    const TSampleDocument& Doc = Documents[static_cast<size_t>(Plain[static_cast<size_t>(Random.Below(static_cast<int>(Plain.size())))])];
    TSampleAttachment Att;
    Att.Number = k + 1;
    Att.Page = Random.Between(Doc.First, Doc.Last);
    // The volume follows from the page, so an attachment lies on the volume that holds its page.
    Att.Volume = Pages[static_cast<size_t>(Att.Page)].Volume;
    Att.Version = Random.Between(1, Options.Version);
    Att.Confidential = k < Options.ConfidentialAttachments;
    Att.Title = std::string(kTitles[Random.Below(8)]) + " annex " + S(Att.Number);
    if (k >= A - Options.Renditions) {
      // Alternate: page count equal to the document's or not, PDF/A-1 marker or not.
      const int DocPages = Doc.Last - Doc.First + 1;
      Att.Ext = "pdf";
      // Four renditions in a row cover every combination. For documents of 3 pages they have 3, 5,
      // 3 and 4 pages, the first two with the marker and the last two without.
      Att.PdfPages = Rendition % 2 == 0 ? DocPages : DocPages + 1 + Rendition % 3;
      Att.PdfA = (Rendition / 2) % 2 == 0;
      ++Rendition;
    } else {
      Att.Ext = kOtherTypes[k % 8];
    }
    Attachments.push_back(Att);
  }

  const int P = Options.Pages;
  const int TocEntries = static_cast<int>(Toc.size());
  const char Kinds[] = {'F', 'N', 'P'};
  for (int k = 0; k < Options.Links; ++k) {
    char Kind = Kinds[k % 3];
    // Without attachments an F link would have no target, so it becomes an N link.
    if (Kind == 'F' && Attachments.empty()) Kind = 'N';
    std::string Target;
    if (Kind == 'F') Target = S(Attachments[static_cast<size_t>(Random.Below(A))].Number);
    else if (Kind == 'N') Target = S(Random.Between(std::min(2, TocEntries), TocEntries));
    else Target = S(Random.Between(1, P));
    Links.push_back({S(k + 1), "Link " + S(k + 1) + " to " + std::string(1, Kind) + Target, S(Random.Between(1, P)),
                     S(Random.Between(100, 1800)), S(Random.Between(100, 3000)), S(Random.Between(100, 500)),
                     S(Random.Between(30, 120)), std::string(1, Kind), Target, S(Random.Between(0, 2000)),
                     S(Random.Between(0, 3000))});
  }
  // The loop above uses capital kinds only, so the lower-case "p" is unknown. This link comes on
  // top of Options.Links.
  if (Options.BadLink)
    Links.push_back({S(Options.Links + 1), "Link with an unknown kind", "1", "10", "10", "100", "50", "p", "1", "0", "0"});

  const char* const Dirs[] = {"", "DATA/", "DATA/RAW/"};
  // The number in the name keeps files apart: README.TXT, DATA/FILE_1.CSV, DATA/RAW/FILE_2.DAT,
  // FILE_3.CSV and so on.
  for (int k = 0; k < Options.Files; ++k)
    Files.push_back(std::string(Dirs[k % 3]) + (k == 0 ? "README.TXT" : "FILE_" + S(k) + (k % 2 ? ".CSV" : ".DAT")));
}

void TSampleDossier::Write() const {
  WriteLabels();
  WriteTables();
  WritePages();
  WriteAttachments();
  WriteFiles();
  // A write that the disk refuses later (a full quota, a failing device) shows only when
  // the data goes out: once for the whole dossier instead of a flush per file.
  const int Fd = ::open(Options.OutDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The error number is stored before close, which may change errno.
  const int Error = Fd < 0 ? errno : ::syncfs(Fd) == 0 ? 0 : errno;
  if (Fd >= 0) ::close(Fd);
  if (Error) throw std::runtime_error("Cannot write the dossier \"" + Options.OutDir + "\": " + std::strerror(Error));
}

void TSampleDossier::WriteLabels() const {
  for (const TSampleVolume& Vol : Volumes) {
    if (!Vol.Written) continue;
    std::string Label = Vol.Name + "\r\n";
    if (!Options.NoMarker) Label += "DORVI 2.0\r\n";
    Label += "Volume " + S(Vol.Id) + " of " + S(static_cast<long long>(Volumes.size())) + "\r\n";
    Label += S(Options.Version) + ",Sample dossier " + Options.VolumeBase + "\r\n";
    WriteFile(Vol.Dir + "LABEL.TXT", Label);
  }
}

void TSampleDossier::WriteTables() const {
  TSampleRandom Random(Options.Seed ^ 0x7AB);
  // Each reference taken from emplace_back below is filled before the next table is added, because
  // growth of the vector may move its elements and leave the reference dangling. Keep that order
  // when adding a table.
  std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>> Tables;
  auto& DhVer = Tables.emplace_back("dh_ver", std::vector<std::vector<std::string>>{}).second;
  for (int v = 1; v <= Options.Version; ++v)
    DhVer.push_back({S(v), UsDate(Random), UsDate(Random), "Version " + S(v), UhidOf(v), UsDate(Random)});
  auto& DhVol = Tables.emplace_back("dh_vol", std::vector<std::vector<std::string>>{}).second;
  for (const TSampleVolume& Vol : Volumes) DhVol.push_back({S(Vol.Id), Vol.Name, "CD-ROM"});
  Tables.emplace_back("dc_toc", Toc);
  auto& DcPag = Tables.emplace_back("dc_pag", std::vector<std::vector<std::string>>{}).second;
  for (size_t p = 1; p < Pages.size(); ++p) {
    const TSampleDocument& Doc = Documents[static_cast<size_t>(Pages[p].Document)];
    // The third field is the page's position in its document: page 12 of a document starting at
    // page 10 is 3.
    DcPag.push_back({S(static_cast<long long>(p)), S(Pages[p].Volume), S(static_cast<long long>(p) - Doc.First + 1),
                     Doc.Confidential ? "1" : "0", "", S(Doc.Version)});
  }
  auto& DhHas = Tables.emplace_back("dh_has", std::vector<std::vector<std::string>>{}).second;
  for (int v = 1; v <= Options.Version; ++v)
    DhHas.push_back({UhidOf(v), "Sample dossier " + Options.VolumeBase, "Version " + S(v) + " & annexes",
                     "Federal Authority", "Guideline 91/414", "Regulation (EC) 1107/2009", "Rapporteur State"});
  Tables.emplace_back("dc_rep", Reports);
  Tables.emplace_back("dc_lnk", Links);
  auto& DcCcf = Tables.emplace_back("dc_ccf", std::vector<std::vector<std::string>>{}).second;
  for (const TSampleAttachment& A : Attachments)
    DcCcf.push_back({S(A.Number), S(A.Volume), "ORIG" + S(A.Number), S(A.Page), A.Confidential ? "1" : "0",
                     A.Title, A.Ext, S(A.Version)});
  // Rows with Uhid carry the number of the newest version, the row with 99999 a fixed one.
  Tables.emplace_back("dh_asu", std::vector<std::vector<std::string>>{
                                    {"1", Uhid, "Samplazol", "123", "12345-67-8", "1"},
                                    {"2", Uhid, "Examplin", "456", "98765-43-2", ""},
                                    {"3", "99999", "Other substance", "789", "11111-22-3", "0"}});
  Tables.emplace_back("dh_rps", std::vector<std::vector<std::string>>{
                                    {"1", "1", "250 g/l"}, {"2", "2", "10 %"}, {"7", "1", "5 g/kg"}, {"1", "2", "50 g/l"}});
  Tables.emplace_back("dh_pro", std::vector<std::vector<std::string>>{
                                    {"1", Uhid, "Samplazol 250 SC", "SC", "1"},
                                    {"2", Uhid, "Examplin WG", "WG", "0"}});
  Tables.emplace_back("dh_com", std::vector<std::vector<std::string>>{
                                    {"1", Uhid, "Sample Agro GmbH", "SAG", "Germany", "DE"},
                                    {"2", Uhid, "Exemplary Crop Ltd.", "ECL", "United Kingdom", "GB"},
                                    {"3", "99999", "Other Dossier Inc.", "ODI", "France", "FR"}});
  Tables.emplace_back("da_chg", std::vector<std::vector<std::string>>{{"1", UsDate(Random), "Initial submission"}});

  std::string Upper;
  for (const auto& [Name, Rows] : Tables) {
    // Omitted tables are skipped only here, after all dates are drawn, so leaving one out does not
    // change the others. A table without rows still gives an empty file.
    if (Options.Omit.count(Name)) continue;
    std::string Text;
    for (const auto& Row : Rows) Text += Join(Row) + "\r\n";
    Upper = Name;
    for (char& c : Upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    WriteFile(IndexDir() + "INDEX/" + Upper, Text);
  }
}

void TSampleDossier::WritePages() const {
  struct TJob {
    std::string Path;
    int Drawn;
    int Page;
  };
  std::vector<TJob> Jobs;
  for (const TSampleVolume& Vol : Volumes) {
    if (!Vol.Written) continue;
    std::string LastDir;
    for (int p = Vol.FirstPage; p <= Vol.LastPage; ++p) {
      std::string Path = Vol.Dir + "PAGES/" + NumberPath(p, ".TIF");
      const std::string Dir = Path.substr(0, Path.rfind('/'));
      // Pages come in ascending order, so comparing with the last directory is enough to create
      // each one once per volume. This also spares the workers from creating directories.
      if (Dir != LastDir) fs::create_directories(LastDir = Dir);
      // The file is named after the page, while Drawn picks the picture; a duplicate thus gets its
      // own file with the original's content.
      Jobs.push_back({std::move(Path), Pages[static_cast<size_t>(p)].Drawn, p});
    }
  }
  // Encoding dominates the run time; pages are independent, so workers share them out.
  // Every page's bytes depend only on its number and the seed, so the output stays the same.
  const size_t Workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
  std::atomic<size_t> NextJob{0};
  std::exception_ptr Failure;
  std::mutex FailureLock;
  // The printed words of each text page, by job.
  std::vector<std::vector<TPrintedWord>> Printed(Options.TextPages ? Jobs.size() : 0);
  // Each worker has its own writers and takes the next free index from NextJob. An index goes to
  // one worker only, so the slots of Printed, sized beforehand, need no lock.
  auto Work = [&] {
    TSamplePageWriter Writer(Options.Seed);
    try {
      std::unique_ptr<TTextPageWriter> TextWriter;
      if (Options.TextPages) TextWriter = std::make_unique<TTextPageWriter>(Options.Seed, Options.TextLines, Options.TextStyle);
      for (size_t i; (i = NextJob++) < Jobs.size();) {
        if (Options.TinyPages)
          WriteTinySamplePage(Jobs[i].Path, Jobs[i].Drawn);
        else if (TextWriter)
          Printed[i] = TextWriter->Write(Jobs[i].Path, Jobs[i].Drawn);
        else
          Writer.Write(Jobs[i].Path, Jobs[i].Drawn);
      }
    } catch (...) {
      // An exception leaving a thread would end the program, so the first one is kept for the
      // caller. Moving NextJob to the end lets the other workers stop after their current page.
      std::lock_guard<std::mutex> Guard(FailureLock);
      if (!Failure) Failure = std::current_exception();
      NextJob = Jobs.size();
    }
  };
  std::vector<std::thread> Threads;
  // Counts from 1 because the calling thread is a worker too.
  for (size_t t = 1; t < Workers; ++t) Threads.emplace_back(Work);
  Work();
  for (auto& T : Threads) T.join();
  // Rethrown only after every join: destroying a thread that is still joinable ends the program.
  if (Failure) std::rethrow_exception(Failure);
  if (!Options.TextPages) return;
  std::string Truth = "page\tword\tleft\ttop\tright\tbottom\tline\n";
  // Goes by job and not by time of completion, so the rows are in page order however the workers
  // shared the pages.
  for (size_t i = 0; i < Jobs.size(); ++i)
    for (const TPrintedWord& W : Printed[i])
      Truth += S(Jobs[i].Page) + "\t" + W.Text + "\t" + S(W.Left) + "\t" + S(W.Top) + "\t" + S(W.Right) + "\t" +
               S(W.Bottom) + "\t" + S(W.Line) + "\n";
  WriteFile(Options.OutDir + "/" + TextPagesTruthFile, Truth);
}

void TSampleDossier::WriteAttachments() const {
  for (const TSampleAttachment& A : Attachments) {
    // Volume ids start at 1, the vector at 0.
    const TSampleVolume& Vol = Volumes[static_cast<size_t>(A.Volume - 1)];
    if (!Vol.Written) continue;
    std::string Bytes;
    if (A.Ext == "pdf") Bytes = MakeSamplePdf(A.Title, A.PdfPages, A.PdfA);
    else if (A.Ext == "zip") Bytes = std::string("PK\x05\x06", 4) + std::string(18, '\0');  // an empty archive
    else if (A.Ext == "xml") Bytes = "<?xml version=\"1.0\"?>\n<annex number=\"" + S(A.Number) + "\"/>\n";
    else Bytes = "Sample attachment " + S(A.Number) + " of type " + A.Ext + "\r\n";
    // The file name ends in .CCF whatever the type, which stands only in dc_ccf. Attachment 12
    // becomes CCF/00/00/00/00000012.CCF.
    WriteFile(Vol.Dir + "CCF/" + NumberPath(A.Number, ".CCF"), Bytes);
  }
}

void TSampleDossier::WriteFiles() const {
  // Some names contain folders such as DATA/RAW/, which WriteFile creates on the way.
  for (size_t k = 0; k < Files.size(); ++k)
    WriteFile(IndexDir() + "FILES/" + Files[k], "Additional file " + S(static_cast<long long>(k) + 1) + "\r\n");
}
