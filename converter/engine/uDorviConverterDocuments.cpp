// Steps 06 and 07: the documents with their PDF files, and the table of contents.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include "uCountText.h"
#include "uDorviBinderPool.h"
#include "uDorviConverter.h"
#include "uDorviDocumentCache.h"
#include "uDorviDocumentRanges.h"
#include "uDorviGlobals.h"
#include "uDorviPlaceholderWriter.h"
#include "uDorviPdf.h"
#include "uDorviV2IndexFile.h"
#include "uDorviXml.h"
#include "uDorviXmlId.h"
#include "uGlobalConfig.h"
#include "uUserInterface.h"

namespace fs = std::filesystem;

namespace {

constexpr int StandardKind = 0;
constexpr int ConfidentialKind = 1;

std::string FormatFolder(const char* Format, int Number) {
  char Text[64];
  std::snprintf(Text, sizeof Text, Format, Number);
  return Text;
}

// The path of a page image below its volume directory: eight digits, the first six of
// them naming three folder levels (page 123 gives PAGES/00/00/01/00000123.TIF).
std::string PageImagePath(const std::string& Directory, int Page) {
  char Digits[16];
  std::snprintf(Digits, sizeof Digits, "%8.8d", Page);
  const std::string Text = Digits;
  return Directory + "PAGES/" + Text.substr(0, 2) + "/" + Text.substr(2, 2) + "/" +
         Text.substr(4, 2) + "/" + Text + ".TIF";
}

// No real table of contents comes near this depth; a deeper one is broken or hostile.
// The bound keeps dorvi.xml, whose indentation grows with the depth, to a sane size, and
// every walk over the element tree to a sane depth (XML tools commonly stop at 256).
constexpr int MaxTocDepth = 200;

// How many table-of-contents entries Node and its ancestors are; 0 for none.
int TocEntryDepth(const TDorviXmlBaseNode* Node) {
  int Depth = 0;
  for (; Node && dynamic_cast<const TDorviXmlTocEntryNode*>(Node); Node = Node->Parent()) ++Depth;
  return Depth;
}

// Whether A comes before B in the tree (its element first in the file): an ancestor comes
// before what lies below it, and of two branches the one listed first.
bool ComesBefore(const TDorviXmlBaseNode* A, const TDorviXmlBaseNode* B) {
  std::vector<const TDorviXmlBaseNode*> PathA, PathB;
  for (const TDorviXmlBaseNode* N = A; N; N = N->Parent()) PathA.push_back(N);
  for (const TDorviXmlBaseNode* N = B; N; N = N->Parent()) PathB.push_back(N);
  auto ItA = PathA.rbegin(), ItB = PathB.rbegin();
  while (ItA != PathA.rend() && ItB != PathB.rend() && *ItA == *ItB) ++ItA, ++ItB;
  if (ItA == PathA.rend()) return ItB != PathB.rend();  // A lies above B
  if (ItB == PathB.rend()) return false;                // B lies above A
  for (const auto& Child : (*ItA)->Parent()->Children()) {
    if (Child.get() == *ItA) return true;
    if (Child.get() == *ItB) return false;
  }
  return false;
}

// Toc entries by id (letter case ignored), each id answered as a search of the tree from
// its start would answer it: with the entry of that id that comes first in the tree.
// Entries that share an id are kept in tree order as they are added; entries only ever
// join a tree at the end of their parent's children, so entries already there keep
// their order.
class TTocEntryIndex {
public:
  void Add(const std::string& Id, TDorviXmlBaseNode* Entry) {
    std::vector<TDorviXmlBaseNode*>& Same = FEntries[LowerCaseAscii(Id)];
    const auto At = std::find_if(Same.begin(), Same.end(),
                                 [Entry](const TDorviXmlBaseNode* Other) { return ComesBefore(Entry, Other); });
    Same.insert(At, Entry);
  }
  TDorviXmlBaseNode* Find(const std::string& Id) const {
    const auto It = FEntries.find(LowerCaseAscii(Id));
    return It == FEntries.end() ? nullptr : It->second.front();
  }

private:
  std::unordered_map<std::string, std::vector<TDorviXmlBaseNode*>> FEntries;
};

}  // namespace

// ---- Step 06 ---------------------------------------------------------------------------

TDorviRangePlan TDorviConverter::PlanDocuments() const {
  std::vector<TDorviFirstPageRow> Rows;
  Rows.reserve(static_cast<std::size_t>(DcToc->RowCount()));
  for (int i = 0; i < DcToc->RowCount(); ++i) {
    const TDorviV2Row& Toc = DcToc->RowByIndex(i);
    const std::string Report = Toc.Fields(1);
    const std::string FirstPage = Toc.Fields(4);
    TDorviFirstPageRow Row;
    // Without a report table every report number counts as one without a row.
    if (DecimalOf(Report, 0) >= 1 && DcRep) Row.Title = DcRep->RowByKey(Report).Fields(6);
    if (Row.Title.empty()) Row.Title = "not defined";
    if (DecimalOf(FirstPage, 0) > 0) {
      Row.FirstPage = FirstPage;
      Row.Volume = DcPag->RowByKey(FirstPage).Fields(0);
      Rows.push_back(std::move(Row));
    }
  }
  const int LastListedPage =
      DcPag->RowCount() > 0 ? DecimalOf(DcPag->RowByIndex(DcPag->RowCount() - 1).Fields(0), -1) : -1;
  std::vector<std::string> VolumeIds;
  for (int i = 0; i < DhVol->RowCount(); ++i) VolumeIds.push_back(DhVol->RowByIndex(i).Fields(0));
  return PlanDocumentRanges(Rows, LastListedPage, VolumeIds);
}

bool TDorviConverter::CreateDocuments() {
  // Every question the run can foresee is asked before the first page is bound.
  AskRenditionsAhead();
  if (Aborted()) return false;
  return RunStep(6, TStepKind::AbortableWarn, [this] {
    FDocumentFolders[StandardKind] = FDocumentFolders[ConfidentialKind] = 0;
    FDocumentFiles[StandardKind] = FDocumentFiles[ConfidentialKind] = 0;
    FVolumeDirectories.clear();
    FPdfPageCounts.clear();
    if (!DcToc || !DcPag || !DhVol) return;
    const TDorviRangePlan Plan = PlanDocuments();
    if (Plan.Unassigned) AddError("Some page numbers could not be assigned to a proper volume index.");
    if (HasErrors()) return;

    // Planned ahead as far as the page rows allow; a row that cannot be read is read
    // again at its document's turn, where it ends the run.
    FDocumentRanges = Plan.Ranges;
    FPlannedDocuments.clear();
    FPlannedDocuments.reserve(FDocumentRanges.size());
    while (FPlannedDocuments.size() < FDocumentRanges.size() && PlanNextDocument(true)) {
    }
    // With cluster workers, the folder of the tasks' list files lies in the version
    // folder, which every machine of the cluster sees; it goes with the step, after the
    // workers (declared before them, so ended after them).
    std::unique_ptr<TDorviClusterTasks> Tasks;
    struct TClusterWorkScope {
      std::string Folder;
      ~TClusterWorkScope() {
        std::error_code Ec;
        if (!Folder.empty()) fs::remove_all(Folder, Ec);
      }
    } ClusterWork;
    // The documents are bound on workers, a few ahead of the one whose turn it is; the
    // pool is ended with the step, whatever ends it, and leaves nothing of documents
    // this thread did not reach.
    std::unique_ptr<TDorviBinderPool> Pool;
    // This thread keeps a program of its own as well, made as the workers' programs are
    // (the cache and the text recognition attached, an engine loaded once), for the
    // documents that need a question.
    std::unique_ptr<TDorviConverterProgram> Program;
    if (!CreateDummyPdf && Cluster.Enabled()) {
      Tasks = std::make_unique<TDorviClusterTasks>(Cluster);
      // The progress names the workers and the machines their tasks have run on so far.
      RunProgress.ClusterUsed(Cluster.Workers, 0);
      Tasks->OnNewNode = [this](int Nodes) { RunProgress.ClusterUsed(Cluster.Workers, Nodes); };
      ClusterWork.Folder = GetVersionPath() + ".cluster-work-" + std::to_string(getpid());
      if (!CheckClusterReach(*Tasks, ClusterWork.Folder)) return;
      Tasks->SetWorkFolder(ClusterWork.Folder);
    }
    if (!CreateDummyPdf) {
      const int Workers = Tasks ? Cluster.Workers
                                : Jobs > 0 ? Jobs : int(std::max(1u, std::thread::hardware_concurrency()));
      Pool = std::make_unique<TDorviBinderPool>(Workers, BindSettings(), Tasks.get(), &RunProgress);
      Program = std::make_unique<TDorviConverterProgram>(BindSettings());
    }
    // Placeholders are written on a few threads, a folder each, while the run goes on.
    std::unique_ptr<TDorviPlaceholderWriter> Placeholders;
    if (CreateDummyPdf)
      Placeholders = std::make_unique<TDorviPlaceholderWriter>(
          std::min(8u, Jobs > 0 ? unsigned(Jobs) : std::max(1u, std::thread::hardware_concurrency())), &RunProgress);
    FBinderPool = Pool.get();
    FProgram = Program.get();
    FPlaceholders = Placeholders.get();
    FNextToQueue = 0;
    struct TPoolScope {
      TDorviBinderPool*& Pool;
      TDorviConverterProgram*& Program;
      TDorviPlaceholderWriter*& Placeholders;
      ~TPoolScope() {
        Pool = nullptr;
        Program = nullptr;
        Placeholders = nullptr;
      }
    } Scope{FBinderPool, FProgram, FPlaceholders};

    const int Count = static_cast<int>(FDocumentRanges.size());
    // All the work of the step, known before the first document is bound, so that the
    // run's progress counts every page from the start.
    long long AllPages = 0;
    for (const TDorviDocumentRange& Range : FDocumentRanges) AllPages += ListedPages(Range.FirstPage, Range.LastPage);
    RunProgress.StartWork(Count, AllPages, TRunProgress::TClock::now());
    // The cache may serve other runs at the same time; only this run's copies count.
    const int FetchedBefore = DocumentCache ? DocumentCache->Fetched() : 0;
    struct TCountFetched {
      TDorviConverter& Run;
      int Before;
      ~TCountFetched() {
        if (Run.DocumentCache) Run.DocumentsFromCache = Run.DocumentCache->Fetched() - Before;
      }
    } CountFetched{*this, FetchedBefore};
    ReportRunProgress();
    for (int i = 0; i < Count; ++i) {
      if (Aborted()) break;
      const TDorviDocumentRange& Range = FDocumentRanges[static_cast<std::size_t>(i)];
      TDorviXmlDocumentNode* Node = Xml->AddDocument();
      // The document's id where it is planned already (it always is, but for a page row
      // that cannot be read, which ends the run at this document).
      const std::size_t Index = static_cast<std::size_t>(i);
      const std::string Name =
          Index < FPlannedDocuments.size() ? FPlannedDocuments[Index].Id : FormatText("%d", i + 1);
      DoProgressCount(Node,
                      "Document " + Name + FormatText(" (%d of %d): ", i + 1, Count) +
                          CountText(ListedPages(Range.FirstPage, Range.LastPage), "page", "pages") +
                          FormatText(", %d to %d", Range.FirstPage, Range.LastPage),
                      Count, i + 1);
      if (!CreateDocument(Node, i)) break;
      ReportRunProgress();
    }
    if (Placeholders) {
      if (const std::string Failure = Placeholders->Finish(); !Failure.empty()) AddError(Failure);
      ReportRunProgress();
    }
    if (Tasks) {
      // The pool ends its tasks before the machines they ran on are counted.
      Pool.reset();
      // What the run used of the cluster, for its outcome.
      Outcome.ClusterWorkers = Cluster.Workers;
      const std::set<std::string> Nodes = Tasks->Nodes();
      Outcome.ClusterNodes.assign(Nodes.begin(), Nodes.end());
    }
  });
}

long long TDorviConverter::ListedPages(int FirstPage, int LastPage) const {
  const auto Listed = PageVolumes.InRange(FirstPage, LastPage);
  return static_cast<long long>(Listed.end() - Listed.begin());
}

bool TDorviConverter::CheckClusterReach(TDorviClusterTasks& Tasks, const std::string& Folder) {
  std::error_code Ec;
  fs::create_directories(Folder, Ec);
  if (Ec) {
    AddError("Cannot create the folder \"" + Folder + "\" for the cluster's tasks: " + Ec.message());
    return false;
  }
  // The first page image of the first document, found as its turn would find it.
  std::vector<std::string> Entries;
  for (std::size_t I = 0; I < FPlannedDocuments.size() && Entries.empty(); ++I) {
    const TPlannedDocument& Planned = FPlannedDocuments[I];
    if (!GatherPageEntries(Planned.FirstPage, Planned.FirstPage, false, Entries) || HasErrors()) return false;
  }
  if (Entries.empty()) return true;
  const std::string Image = PageImageOfEntry(Entries.front());
  const std::string Problem = Tasks.Probe(DorviGlobals().ConverterPath, Image, Folder);
  if (!Problem.empty()) {
    AddError(Problem);
    return false;
  }
  return true;
}

bool TDorviConverter::PlanNextDocument(bool Quiet) {
  const std::size_t Index = FPlannedDocuments.size();
  const TDorviDocumentRange& Range = FDocumentRanges[Index];
  // The page row of the first page gives the kind and the version. Ahead of the
  // document's turn a short row only stops the planning; at its turn it raises.
  const TDorviV2Row& Row = DcPag->RowByKey(std::to_string(Range.FirstPage));
  if (Quiet && Row.Count() < 5) return false;
  TPlannedDocument Planned;
  Planned.FirstPage = Range.FirstPage;
  Planned.LastPage = Range.LastPage;
  Planned.Title = Range.Title;
  Planned.Confidential = Row.Fields(2) == "1";
  Planned.AddedVersion = PadNumber(Row.Fields(4), 2) + ".00";
  Planned.Id = MakeIdFromNumber(static_cast<int>(Index) + 1, idkDocument);

  const int Kind = Planned.Confidential ? ConfidentialKind : StandardKind;
  if (++FDocumentFiles[Kind] > FilesPerFolder) {
    ++FDocumentFolders[Kind];
    FDocumentFiles[Kind] = 1;
  }
  // Beyond the last folder number the document has no file; its turn ends the run.
  if (FDocumentFolders[Kind] < 1000) {
    const char* Folder = Planned.Confidential ? ConfidentialDocumentsFolder : StandardDocumentsFolder;
    Planned.FileName = GetVersionPath() + FormatFolder(Folder, FDocumentFolders[Kind]) + Planned.Id + ".pdf";
  }
  FPlannedDocuments.push_back(std::move(Planned));
  return true;
}

bool TDorviConverter::CreateDocument(TDorviXmlDocumentNode* Node, int Document) {
  if (static_cast<std::size_t>(Document) >= FPlannedDocuments.size()) PlanNextDocument(false);
  const TPlannedDocument& Planned = FPlannedDocuments[static_cast<std::size_t>(Document)];
  Node->SetAttribute("id", Planned.Id);
  Xml->DocumentListNode()->SetPageRange(Planned.FirstPage, Planned.LastPage, Planned.Id);
  Node->SetAttribute("title", Planned.Title);
  Node->FirstPage = Planned.FirstPage;
  Node->LastPage = Planned.LastPage;

  if (Planned.FileName.empty()) {
    AddError(FolderLimitError(FilesPerFolder));
    return false;
  }
  const std::string& FileName = Planned.FileName;
  Node->SetAttribute("xlink:href", ToSlashes(MakeRelativePath(FileName)));
  Node->SetAttribute("confidential", BoolToStr(Planned.Confidential));
  Node->SetAttribute("addedVersion", Planned.AddedVersion);
  Node->SetAttribute("operation", "new");

  std::string Checksum;
  if (CreateDummyPdf) {
    // Written by the placeholder threads; a file that fails fails the step at its end.
    FPlaceholders->Add(FileName, ListedPages(Planned.FirstPage, Planned.LastPage));
    Checksum = TDorviGlobals::DummyPdfChecksum();
  } else {
    ConvertDocumentPages(Document, Checksum);
  }
  // A document whose conversion failed stays unfinished: its file may be missing or
  // stale, and a checksum of it would describe no valid document.
  if (HasErrors()) return false;
  Node->SetAttribute("checksum", Checksum.empty() ? TGlobalConfig::FileChecksum(FileName) : Checksum);
  return !HasErrors();
}

bool TDorviConverter::GatherPageEntries(int FirstPage, int LastPage, bool Quiet,
                                        std::vector<std::string>& Entries) {
  // Only the pages the page table lists: a range from the table of contents may span
  // far more page numbers than the dossier has pages.
  for (const auto& [Page, Volume] : PageVolumes.InRange(FirstPage, LastPage)) {
    if (Aborted()) return !Quiet;
    if (!Quiet) UserInterface().ProcessPendingInput();
    if (Volume.empty()) continue;

    auto Cached = FVolumeDirectories.find(LowerCaseAscii(Volume));
    if (Cached == FVolumeDirectories.end()) {
      // Finding a volume may ask: that is for the document's own turn.
      if (Quiet) return false;
      const std::string Name = FindVolumeName(Volume);
      if (Name.empty()) {
        AddErrorFmt("Page no. %d not found to create PDF from TIFFs.", static_cast<int>(Page));
        return false;
      }
      const std::string Directory = GetVolumePath(Name);
      if (Directory.empty()) {
        AddError("Creation of PDF from TIFFs failed. Volume path not specified");
        return false;
      }
      Cached = FVolumeDirectories.emplace(LowerCaseAscii(Volume), std::make_pair(Name, Directory))
                   .first;
    }
    const auto& [Name, Directory] = Cached->second;
    const std::string ImagePath = PageImagePath(Directory, static_cast<int>(Page));
    if (!Quiet) Notify(0, ImagePath);
    Entries.push_back(Name + "^" + ImagePath);
  }
  return true;
}

void TDorviConverter::QueueDocumentsAhead(int Document) {
  if (!FBinderPool) return;
  FNextToQueue = std::max(FNextToQueue, Document);
  // A few documents per worker: enough to keep every worker busy, few enough that a
  // stop or a failure wastes little work.
  const int Last = std::min(int(FPlannedDocuments.size()), Document + 3 * FBinderPool->Workers());
  for (; FNextToQueue < Last; ++FNextToQueue) {
    const TPlannedDocument& Planned = FPlannedDocuments[static_cast<std::size_t>(FNextToQueue)];
    std::vector<std::string> Entries;
    // In order only: a document that needs its own turn holds back the ones after it.
    if (Planned.FileName.empty() || !GatherPageEntries(Planned.FirstPage, Planned.LastPage, true, Entries) ||
        Entries.empty())
      return;
    FBinderPool->Queue(FNextToQueue, Planned.FileName, Entries);
  }
}

bool TDorviConverter::ConvertDocumentPages(int Document, std::string& Checksum) {
  const TPlannedDocument& Planned = FPlannedDocuments[static_cast<std::size_t>(Document)];
  const std::string& FileName = Planned.FileName;
  std::vector<std::string> Entries;
  if (!GatherPageEntries(Planned.FirstPage, Planned.LastPage, false, Entries)) return false;
  if (HasErrors()) return false;
  if (Entries.empty()) {
    AddError("PDF creation failed. List of filenames is empty.");
    return false;
  }

  TDorviBoundDocument Result;
  if (FBinderPool && !Aborted()) {
    if (Document >= FNextToQueue) {
      FBinderPool->Queue(Document, FileName, Entries);
      FNextToQueue = Document + 1;
    }
    QueueDocumentsAhead(Document + 1);
    Result = FBinderPool->Take(Document, FileName, Entries, [this] {
      UserInterface().ProcessPendingInput();
      ReportRunProgress();
    });
    // A stop while the worker bound it ends the document as it ends one bound here.
    if (Result.Bound && !Aborted())
      NotifyTiffToPdfProgress(FileName, Entries);
    else
      Result = TDorviBoundDocument{};
  }
  if (!Result.Bound) {
    // Bound here with the same routine and settings as on a worker.
    std::unique_ptr<TDorviConverterProgram> OwnProgram;
    if (!FProgram) OwnProgram = std::make_unique<TDorviConverterProgram>(BindSettings());
    Result = BindDocument(FileName, Entries, FProgram ? *FProgram : *OwnProgram, false);
    // A worker's document is counted by the worker that bound it.
    if (Result.ErrorText.empty()) RunProgress.DocumentDone(static_cast<long long>(Entries.size()));
  }
  if (!Result.ErrorText.empty()) {
    AddErrorFmt("PDF creation \"%s\" from %d TIF files failed:", FileName,
                static_cast<int>(Entries.size()));
    if (Result.VolumeDeclined) FDeclinedVolumeErrors.push_back(Errors.size());
    AddError(Result.ErrorText);
    return false;
  }
  Checksum = Result.Checksum;
  if (Result.PageCount >= 0) FPdfPageCounts[PageCountKey(FileName)] = Result.PageCount;
  if (!Result.PagesWithoutText.empty()) WarnPagesWithoutText(FileName, Result.PagesWithoutText);
  return true;
}

TDorviBindSettings TDorviConverter::BindSettings() const {
  return {DorviGlobals().ConverterPath, TextRecognition, DocumentCache.get(), RotatePages};
}

void TDorviConverter::WarnPagesWithoutText(const std::string& FileName, const std::vector<int>& Pages) {
  PagesWithoutText += static_cast<long long>(Pages.size());
  std::string List;
  for (const int Page : Pages) List += (List.empty() ? "" : ", ") + std::to_string(Page);
  const std::string Version = GetVersionPath();
  const std::string Name = FileName.rfind(Version, 0) == 0 ? FileName.substr(Version.size()) : FileName;
  AddWarning("Text recognition left page" + std::string(Pages.size() > 1 ? "s " : " ") + List + " of \"" + Name +
             "\" without text (too large, unreadable for recognition, or out of time); the page images are complete.");
}

// ---- Step 07 ---------------------------------------------------------------------------

bool TDorviConverter::FillTableOfContents() {
  return RunStep(7, TStepKind::Abortable, [this] {
    if (!DcToc) return;
    TDorviXmlDocumentListNode* Documents = Xml->DocumentListNode();
    // Documents by id, the first of equal ids winning, as the list search answers.
    std::unordered_map<std::string, TDorviXmlDocumentNode*> DocumentsById;
    for (const auto& Child : Documents->Children())
      if (auto* Document = dynamic_cast<TDorviXmlDocumentNode*>(Child.get()))
        DocumentsById.emplace(Document->GetAttribute("id"), Document);
    TTocEntryIndex Entries;

    const int Count = DcToc->RowCount();
    for (int r = 1; r < Count; ++r) {
      if (Aborted()) break;
      const TDorviV2Row& Row = DcToc->RowByIndex(r);
      const std::string Number = Row.Fields(0);
      const std::string Report = Row.Fields(1);
      const int ParentNumber = DecimalOf(Row.Fields(2), 0);
      const int FirstPage = DecimalOf(Row.Fields(4), 0);
      const std::string Section = Row.Fields(5);
      const std::string Title = Row.Fields(6);

      TDorviXmlBaseNode* Parent = nullptr;
      if (ParentNumber >= 2) Parent = Entries.Find(MakeIdFromNumber(ParentNumber, idkTocEntry));
      if (TocEntryDepth(Parent) >= MaxTocDepth) {
        AddErrorFmt("The table of contents nests entry %s deeper than %d levels.", Number, MaxTocDepth);
        return;
      }
      // An entry that has its own document and now gets sub-entries keeps the document
      // in an entry "Pages" before them.
      if (Parent && !Parent->Children().empty() &&
          dynamic_cast<TDorviXmlDocumentRefNode*>(Parent->Children().front().get())) {
        TDorviXmlBaseNode* Reference = Parent->Children().front().get();
        TDorviXmlTocEntryNode* Pages = Xml->AddTocEntry(Parent);
        Pages->SetAttribute("id", Parent->GetAttribute("id") + "r");
        Pages->SetAttribute("number", Parent->GetAttribute("number"));
        Pages->SetAttribute("title", "Pages");
        Reference->MoveTo(Pages);
      }

      TDorviXmlTocEntryNode* Entry = Xml->AddTocEntry(Parent);
      const std::string Id = MakeId(Number, idkTocEntry);
      Entry->SetAttribute("id", Id);
      Entry->SetAttribute("number", Section);
      Entry->SetAttribute("title", Title);
      Entries.Add(Id, Entry);
      DoProgressCount(Entry, "toc-entry " + Id, Count, r + 1);

      std::string DocumentId;
      if (FirstPage > 0) {
        TDorviXmlDocumentRefNode* Reference = Xml->AddDocumentRef(Entry);
        DocumentId = Documents->DocumentIdOfPage(FirstPage);
        Reference->SetAttribute("docId", DocumentId);
      }
      // Without a report table every report number counts as one without a row.
      if (DecimalOf(Report, 0) <= 0 || DocumentId.empty() || !DcRep) continue;
      const auto Found = DocumentsById.find(DocumentId);
      if (Found == DocumentsById.end()) continue;

      // Field k of a row found by key is column k + 1.
      const TDorviV2Row& Rep = DcRep->RowByKey(Report);
      const std::string Values[] = {
          MakeId(Report, idkReportData), Rep.Fields(1), Rep.Fields(2),
          UsDateToIsoDate(Rep.Fields(3)), FlagToBoolText(Rep.Fields(4)),
          FlagToBoolText(Rep.Fields(5)), Rep.Fields(7), Rep.Fields(8), Rep.Fields(9),
          Rep.Fields(10), FlagToBoolText(Rep.Fields(12)), FlagToBoolText(Rep.Fields(13)),
          FlagToBoolText(Rep.Fields(14)), FlagToBoolText(Rep.Fields(15))};
      static constexpr const char* Names[] = {
          "id",      "dossierFilenumber", "companyFilenumber", "date",  "validDay",
          "validMonth", "authors",        "source",            "owners", "testFacility",
          "glp",     "published",         "vertebrates",       "protect"};
      TDorviXmlReportDataNode* Data = Xml->AddReportData(Found->second);
      for (std::size_t k = 0; k < std::size(Names); ++k) Data->SetAttribute(Names[k], Values[k]);
    }
  });
}
