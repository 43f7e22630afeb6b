#pragma once
// The conversion engine: one TDorviConverter turns one V2 dossier into one dorvi.xml
// submission. Execute runs the fifteen numbered steps in a fixed order, collects the
// expected problems in an error list and reports each step's state to the installed
// front end (UserInterface().Notify). The class spans several files, one per theme:
//   uDorviConverter.cpp            fields, shared operations, Execute, the save
//   uDorviConverterVolumes.cpp     step 00: source, label, index tables, volumes
//   uDorviConverterMasterData.cpp  steps 01 to 05: header and master data
//   uDorviConverterDocuments.cpp   steps 06 and 07: documents, table of contents
//   uDorviConverterHyperlinks.cpp  step 08
//   uDorviConverterAttachments.cpp steps 09 and 10: attachments, additional files
//   uDorviConverterDuplicates.cpp  steps 11 and 12: duplicates, substitution
//   uDorviConverterUtilities.cpp   step 14 and the link registration

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "uDorviClusterTasks.h"
#include "uDorviDocumentRanges.h"
#include "uDorviPageVolumes.h"
#include "uRunOutcome.h"
#include "uRunProgress.h"
#include "uUserInterface.h"

class TDorviBinderPool;
class TDorviConverterProgram;
class TDorviPlaceholderWriter;
class TDorviDocumentCache;
struct TDorviBindSettings;
struct TDorviDocumentRange;
class TDorviXml;
class TDorviXmlBaseNode;
class TDorviXmlDocumentNode;
class TDorviV2IndexFile;
class TDorviV2LabelFile;

// Element progress: the element just created, a text (as a rule its id) and a percentage.
using TDorviProgressEvent =
    std::function<void(TDorviXmlBaseNode* Element, const std::string& Text, int Percent)>;

class TDorviConverter {
public:
  // The notification codes: 0 to 100 progress line, 199 reset, 200 + n state of step n.
  static constexpr int NotifyReset = 199;
  static constexpr int NotifyStep = 200;
  // The states of a step notification.
  static constexpr int StateFailed = 0;
  static constexpr int StateSucceeded = 1;
  static constexpr int StateWarning = 2;
  static constexpr int StateRunning = 3;

  TDorviConverter();
  ~TDorviConverter();
  TDorviConverter(const TDorviConverter&) = delete;
  TDorviConverter& operator=(const TDorviConverter&) = delete;

  // ---- Fields of the run -------------------------------------------------------------
  std::vector<std::string> Errors;
  // What the run met or changed on its own to get on, one line each (pages left without
  // text, an additional file copied under another name); unlike an error, a warning lets
  // the run succeed. Shown by the front end after the run.
  std::vector<std::string> Warnings;
  std::string SourcePath;       // the index volume, ending in "/"; empty when rejected
  std::string GivenSourcePath;  // the directory given to SetSourcePath, as given
  std::string DestinationPath;  // the destination root, ending in "/"; step 00 moves it down
  std::unique_ptr<TDorviXml> Xml;
  TDorviProgressEvent OnProgress;
  // Called with the position (from 1) among the count of the items of a step, just
  // before OnProgress, for a front end that shows counts rather than a bar.
  std::function<void(int Position, int Count)> OnProgressCount;
  // How far the run is (documents and pages done of all, time spent and left); Execute
  // begins it, step 06 counts the work, and the binding workers add what they finish.
  TRunProgress RunProgress;
  // Called on the run's thread with the figures: when step 06 knows its work, after each
  // document, and every few hundredths of a second while the run waits for a worker, so
  // that a front end can show the run is alive (it decides how often it draws).
  std::function<void(const TRunProgressFigures&)> OnRunProgress;
  // Calls OnRunProgress with the present figures; an error raised by it is ignored.
  void ReportRunProgress();
  // Run on the complete submission before it replaces the previous one (a check such as
  // dorvi-convert --verify): the problems it found, each an error of the run. A
  // submission that fails its check thus never replaces the one before it.
  std::function<std::vector<std::string>()> CheckSubmission;
  int FilesPerFolder = 500;
  bool CreateDummyPdf = false;
  // The languages of text recognition for this run ("eng", "eng+deu"); empty: none. The
  // one place that decides whether the documents get a text layer: every page then
  // carries an invisible layer of the words recognised in it.
  std::string TextRecognition;
  // With text recognition: pages found turned are shown the right way up (their display
  // rotation is set; their images stay as scanned).
  bool RotatePages = false;
  // Documents bound at the same time by step 06; 0 for one per processor core. The
  // output is the same for every number.
  int Jobs = 0;
  // Documents bound before, taken from here instead of being bound again; none when
  // null. Its warning, when it could not be written, is for the front end to show.
  std::shared_ptr<TDorviDocumentCache> DocumentCache;
  // Step 06's workers as tasks of a Slurm cluster instead of on this machine (Workers 0:
  // here). The output is the same bytes either way.
  TDorviClusterSettings Cluster;
  // The directory copied into every submission: the program's directory + "data/".
  // Set at construction; a test may point it elsewhere.
  std::string DataPath;
  // Set by Execute once it has moved the previous version folder aside, just before
  // step 01: from then on the version folder holds this run's output only. Execute
  // itself puts the previous one back when the run fails, is stopped or raises an
  // error, and deletes the output of a stopped run that replaced nothing.
  bool VersionFolderReplaced = false;
  // Set by step 00 when the volume's folder below the chosen destination did not exist
  // before this run (a stopped first run then leaves no empty folder behind).
  bool VolumeFolderCreated = false;
  // What became of the version folder that was there before the run (uRunOutcome.h).
  using TPreviousSubmission = ::TPreviousSubmission;
  TPreviousSubmission PreviousSubmission = TPreviousSubmission::None;
  // The link-registration file of the run, set when Execute writes it; when writing it
  // failed after a complete conversion, the error's text (the submission itself is
  // complete, so Execute still succeeds and the front end reports this apart).
  std::string LinkRegistrationFile;
  std::string LinkRegistrationError;
  // The index.html that the link-registration file named before this run replaced it,
  // when that was another submission's; empty otherwise.
  std::string LinkRegistrationReplacedIndex;
  // Documents merged into an equal one by step 11, and documents whose PDF step 12
  // replaced by its equivalent attachment, in this run.
  int DuplicatesMerged = 0;
  int DocumentsReplaced = 0;
  // What becomes of a document that has an equivalent PDF attachment (a rendition with
  // as many pages), decided before the run: asked before any page is bound (and the
  // answers used when step 12 comes), replaced by the attachment (a PDF/A one only, and
  // any other after its warning, which is then answered No), or kept.
  enum class TRenditions { Ask, Replace, Keep };
  // What step 06 did: documents copied from the document cache (the others of the
  // submission were bound, unless they are placeholders), and pages that text
  // recognition had to leave without text.
  int DocumentsFromCache = 0;
  long long PagesWithoutText = 0;
  TRenditions Renditions = TRenditions::Ask;

  // ---- Fields of step 00 -------------------------------------------------------------
  std::string Version;
  std::string Uhid;
  std::unique_ptr<TDorviV2LabelFile> LabelFile;
  // Volume name -> directory ending in "/", as "name=directory" lines; names ignore case.
  std::vector<std::string> VolumePaths;
  // Page n -> the volume id of page n, empty for a page that is not listed.
  TDorviPageVolumes PageVolumes;
  // The thirteen index tables; empty when the file was not found.
  std::unique_ptr<TDorviV2IndexFile> DhVer, DhVol, DcToc, DcPag, DhHas, DcRep, DcLnk, DcCcf,
      DhAsu, DhRps, DhPro, DhCom, DaChg;

  // ---- The run -----------------------------------------------------------------------
  // True when converted; false when failed or aborted (tell them apart by the abort flag).
  // Fills Outcome, also when an error escapes from the run.
  bool Execute();
  // What the last run came to: what the front ends show, exit statuses and summaries
  // included. The fields above are the run's working state.
  TRunOutcome Outcome;

  // ---- Shared operations -------------------------------------------------------------
  void SetDestinationPath(const std::string& Directory);
  void SetFilesPerFolder(int Value);
  std::string GetVersionPath() const;
  std::string MakeRelativePath(const std::string& Path) const;
  void AddError(const std::string& Message);
  // Formats with the %s and %d placeholders of the messages (printf rules).
  template <class... TArgs>
  void AddErrorFmt(const char* Format, const TArgs&... Args) {
    AddError(FormatText(Format, Arg(Args)...));
  }
  void ClearErrors();
  void AddWarning(const std::string& Message);
  bool HasErrors() const;
  std::string GetErrorText() const;
  void DoProgress(TDorviXmlBaseNode* Element, const std::string& Text, int Percent);
  // Percent = Position * 100 / Count rounded half to even (0 when Count <= 0).
  void DoProgressCount(TDorviXmlBaseNode* Element, const std::string& Text, int Count,
                       int Position);
  // A step state or a progress code without text.
  void Notify(int Code, int State);
  // A progress line: code 0 to 100 with its text.
  void Notify(int Code, std::string_view Text);
  // Whether the person has confirmed a cancel (the settings object's abort flag).
  bool Aborted() const;

  // Set by Execute when it refused the paths: the destination lies inside a volume
  // folder of the dossier, or the source inside the submission folder the run would
  // replace. The sentence names both; it is also in the error list.
  std::string DossierOverlap;

  // ---- Step 00: source volumes and index loading -------------------------------------
  // The name of the version folder of a dossier version: its last two digits and ".00"
  // (1 gives 01.00, 123 gives 23.00, none gives 00.00).
  static std::string VersionFolderName(const std::string& Version);
  // DossierOverlap as step 00 finds it, with every volume folder the dossier's volume
  // table names, before the destination's volume folder is made.
  std::string FindDossierOverlap(const std::string& ChosenDestination) const;
  void SetSourcePath(const std::string& Directory);
  bool ReadLabelFile();
  bool LoadIndexFile(const std::string& TableName, std::unique_ptr<TDorviV2IndexFile>& Table);
  void LoadIndexFiles();
  // Moves the destination root into the volume's subdirectory; false (with an error)
  // when the volume's base name would lead out of the chosen destination.
  bool EnterVolumeFolder();
  void SetVersionAttributes();
  void SetVolumePath(const std::string& VolumeName, const std::string& Directory);
  std::string VolumePath(const std::string& VolumeName) const;  // stored entry or empty
  std::string FindVolumeName(const std::string& VolumeId) const;
  bool IsVolumeDirectory(const std::string& Directory, const std::string& VolumeName) const;
  bool AskVolumePath(const std::string& VolumeName);
  std::string GetVolumePath(const std::string& VolumeName);

  // ---- Steps 01 to 05: header and master data ----------------------------------------
  bool FillHeader();
  bool FillCompanies();
  bool FillProducts();
  bool FillActiveSubstances();
  bool FillConcentrations();

  // ---- Steps 06 and 07: documents and table of contents ------------------------------
  bool CreateDocuments();
  // Creates the element of planned document Document (counted from 0) and its PDF file.
  bool CreateDocument(TDorviXmlDocumentNode* Node, int Document);
  bool FillTableOfContents();

  // ---- Step 08: hyperlinks -----------------------------------------------------------
  bool CreateHyperlinks();

  // ---- Steps 09 and 10: attachments and additional files -----------------------------
  bool CopyAttachments();
  bool CopyAdditionalFiles();

  // ---- Steps 11 and 12: duplicate documents and substitution by attachments ----------
  bool CheckDuplicateDocuments();
  bool ReplaceDocumentsByAttachments();
  // Before step 06: finds the documents whose rendition attachment has as many pages as
  // the document has page images, or whose pages cannot be counted, and asks step 12's
  // questions about them now, naming the document by id, place in the table of contents
  // and title, and the attachment by its file; the answers wait for step 12. A pair not
  // foreseen here is asked there.
  void AskRenditionsAhead();
  // The file of attachment Number on the volume in VolumeDirectory:
  // CCF/12/34/56/12345678.CCF from the last eight digits of the number.
  static std::string CcfSourcePath(const std::string& VolumeDirectory, const std::string& Number);

  // ---- Steps 13 and 14, link registration --------------------------------------------
  void SaveXml();  // steps 13 and 14 with their notifications
  // Each document's PDF gets its title and the dossier's name as document information,
  // the document its new checksum (a replaced or PDF/A document is left as it is).
  void WriteDocumentInformation();
  bool CopyUtilityFiles();
  void WriteLinkRegistration();
  // The link-registration file of the run's label and version.
  std::string LinkRegistrationFileName() const;
  // With text recognition: the full-text index of the documents' page text (see
  // uDorviTextIndex.h) into the version folder, the page-text files beside the PDFs
  // removed.
  void WriteTextIndex();

  // How a step's end state and result follow from the error list, the abort flag and
  // CreateDummyPdf.
  enum class TStepKind {
    Plain,          // succeeded when the error list is empty
    Abortable,      // also fails when the run has been aborted
    AbortableWarn,  // as Abortable, and ends with the warning state under CreateDummyPdf
  };
  // Sends 200 + Step with the running state, runs Work, then sends the end state; when
  // an error escapes from Work, the failed state is sent before the error goes on.
  // Returns the step's result.
  bool RunStep(int Step, TStepKind Kind, const std::function<void()>& Work);

private:
  // ---- Working data of step 06, reset by every CreateDocuments call -------------------
  // Per kind (0 standard, 1 confidential): the current document folder and the
  // documents placed in it so far.
  int FDocumentFolders[2] = {0, 0};
  int FDocumentFiles[2] = {0, 0};
  // Lower-cased volume id -> {volume name, directory}, filled on first use of a volume.
  std::unordered_map<std::string, std::pair<std::string, std::string>> FVolumeDirectories;
  // Every document of the step with its id and file, planned before the first is made.
  struct TPlannedDocument {
    int FirstPage = 0;
    int LastPage = 0;
    std::string Title;
    bool Confidential = false;
    std::string AddedVersion;
    std::string Id;
    std::string FileName;  // empty beyond the last document folder
  };
  // The documents of step 06 as the table of contents and the page table cut them
  // (DcToc, DcPag and DhVol loaded).
  TDorviRangePlan PlanDocuments() const;
  // AskRenditionsAhead for the documents of Plan; raises when a table row is too short.
  void AskRenditionsOf(const TDorviRangePlan& Plan);
  // The pages the page table lists in a document's range.
  long long ListedPages(int FirstPage, int LastPage) const;
  std::vector<TPlannedDocument> FPlannedDocuments;
  // The documents of the step in creation order; FPlannedDocuments holds the first of
  // them, as far as they have been planned.
  std::vector<TDorviDocumentRange> FDocumentRanges;
  // The workers of the running step 06, and the first document not yet queued to them.
  TDorviBinderPool* FBinderPool = nullptr;
  int FNextToQueue = 0;
  // Positions in Errors of the errors that a declined request to insert a volume caused.
  std::vector<std::size_t> FDeclinedVolumeErrors;
  // The converter program of this thread during step 06.
  TDorviConverterProgram* FProgram = nullptr;
  // The writer of the placeholder PDFs during step 06 of a placeholder run.
  TDorviPlaceholderWriter* FPlaceholders = nullptr;
  // With cluster workers: checks with one task that the cluster's machines read the
  // first document's page images and write into Folder, where the tasks' list files go;
  // false after an error that names the path.
  bool CheckClusterReach(TDorviClusterTasks& Tasks, const std::string& Folder);
  // What every document of the run is bound with, on this thread and on the workers.
  TDorviBindSettings BindSettings() const;
  // Warns of the pages of a document that were left without text.
  void WarnPagesWithoutText(const std::string& FileName, const std::vector<int>& Pages);
  // Plans the next document of FDocumentRanges (its id, kind, version and file). Quiet,
  // a page row too short to read gives false and plans nothing; otherwise it raises.
  bool PlanNextDocument(bool Quiet);
  // The page image entries "VOLUME^path" of a page range. Quiet: without progress,
  // questions or errors, false when a volume has not been found yet (or the run stopped).
  bool GatherPageEntries(int FirstPage, int LastPage, bool Quiet, std::vector<std::string>& Entries);
  // Queues the documents from Document on that can be gathered quietly, a few per worker.
  void QueueDocumentsAhead(int Document);
  // Gathers the page images of one document and binds them; false after an error. The
  // checksum of the new file when a worker computed it, else empty.
  bool ConvertDocumentPages(int Document, std::string& Checksum);
  // Page counts of the PDF files step 06 made, as the converter program reported them; step
  // 12 reads only the others. Keyed by the normal form of the path, since step 12 names
  // a file through its relative link ("…/01.00/../01.00/…").
  std::unordered_map<std::string, int> FPdfPageCounts;
  // The answers AskRenditionsAhead got, by document id and attachment id ("IDD00001
  // IDA00003"): to the replace question, and to the warning about an attachment that is
  // not PDF/A.
  std::unordered_map<std::string, TMsgButton> FReplaceAnswers, FPdfAAnswers;
  // The same for the question about an attachment whose pages cannot be counted, for
  // every such attachment the questions ahead met (asked or not).
  std::unordered_map<std::string, TMsgButton> FUnreadableAnswers;
  // How the questions asked before stood at their end, for the pairs step 12 meets that
  // were not foreseen: a "to all" answer holds for them too.
  TMsgButton FReplaceAfter = TMsgButton::Yes, FPdfAAfter = TMsgButton::Yes;
  static std::string PageCountKey(const std::string& FileName);
  int DocumentPageCount(const std::string& FileName);

  // Execute without the outcome: the validation, the steps and the version folder.
  bool ExecuteRun();
  // Records the validation errors of the paths and the settings; false when there are any.
  bool ValidateRun();
  void FinishOutcome(TRunEnd End);
  bool ConvertContent();
  static std::string FormatText(const char* Format, ...);
  // The error of steps 06 and 09 when all 1000 folders of a tree are full.
  static std::string FolderLimitError(int FilesPerFolder);
  static const char* Arg(const std::string& Value) { return Value.c_str(); }
  static const char* Arg(const char* Value) { return Value; }
  static int Arg(int Value) { return Value; }
};
