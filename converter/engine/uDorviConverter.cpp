// The converter's fields, its shared operations, the driver Execute and the save.

#include "uDorviConverter.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <system_error>

#include "uConversionPaths.h"
#include "uCountText.h"
#include "uDeferredFlush.h"
#include "uDorviDocumentCache.h"
#include "uDorviGlobals.h"
#include "uDorviPdf.h"
#include "uDorviQuestions.h"
#include "uDorviV2IndexFile.h"
#include "uDorviV2LabelFile.h"
#include "uDorviViewerScript.h"
#include "uDorviXml.h"
#include "uDorviXmlNodes.h"
#include "uSubmissionFingerprint.h"
#include "uGlobalConfig.h"
#include "uIniFile.h"
#include "uUserInterface.h"
#include "uVersionFolder.h"

namespace fs = std::filesystem;

namespace {

bool IsDirectory(const std::string& Path) {
  std::error_code Ec;
  return !Path.empty() && fs::is_directory(Path, Ec);
}

// What the submission tree holds: documents with their pages and attachments, and the
// additional files.
void CountSubmission(TDorviXml& Xml, TRunOutcome& Outcome) {
  if (const auto* List = Xml.DocumentListNode()) {
    for (const auto& Child : List->Children()) {
      const auto* Document = dynamic_cast<const TDorviXmlDocumentNode*>(Child.get());
      if (!Document) continue;
      ++Outcome.Documents;
      if (Document->LastPage >= Document->FirstPage) Outcome.Pages += Document->LastPage - Document->FirstPage + 1;
      for (const auto& Item : Document->Children())
        if (dynamic_cast<const TDorviXmlAttachmentNode*>(Item.get())) ++Outcome.Attachments;
    }
  }
  if (const auto* Files = Xml.AdditionalFilesListNode()) {
    for (const auto& Child : Files->Children())
      if (dynamic_cast<const TDorviXmlAdditionalFileNode*>(Child.get())) ++Outcome.AdditionalFiles;
  }
}

// Whether Path lies inside (or is) Root, both compared in their normal lexical form.
bool LiesInside(const std::string& Path, const std::string& Root) {
  const fs::path P = fs::absolute(fs::path(Path)).lexically_normal();
  const fs::path R = fs::absolute(fs::path(Root)).lexically_normal();
  const fs::path Rel = P.lexically_relative(R);
  return !Rel.empty() && *Rel.begin() != "..";
}

}  // namespace

TDorviConverter::TDorviConverter()
    : Xml(std::make_unique<TDorviXml>()), DataPath(CompanionPath(ProgramDirectory(), "data/", InstalledDataFolder)) {}

TDorviConverter::~TDorviConverter() = default;

// ---- Shared operations -----------------------------------------------------------------

void TDorviConverter::SetDestinationPath(const std::string& Directory) {
  DestinationPath = IncludeTrailingSlash(Directory);
  if (!DestinationPath.empty() && !IsDirectory(DestinationPath))
    fs::create_directories(DestinationPath);
}

void TDorviConverter::SetFilesPerFolder(int Value) {
  FilesPerFolder = (Value <= 0 || Value > 500) ? 500 : Value;
}

std::string TDorviConverter::GetVersionPath() const {
  return DestinationPath + Xml->VersionNode()->GetAttribute("version") + "/";
}

std::string TDorviConverter::MakeRelativePath(const std::string& Path) const {
  return "../" + (Path.size() > DestinationPath.size() ? Path.substr(DestinationPath.size())
                                                        : std::string());
}

void TDorviConverter::AddError(const std::string& Message) { Errors.push_back(Message); }

std::string TDorviConverter::FolderLimitError(int FilesPerFolder) {
  return "More than 1000 document folders (" + CountText(FilesPerFolder, "file", "files") + " per folder).";
}

void TDorviConverter::ClearErrors() { Errors.clear(); }

void TDorviConverter::AddWarning(const std::string& Message) { Warnings.push_back(Message); }

bool TDorviConverter::HasErrors() const { return !Errors.empty(); }

std::string TDorviConverter::GetErrorText() const {
  std::string Text;
  for (std::size_t i = 0; i < Errors.size(); ++i) {
    if (i > 0) Text += "\r\n";
    Text += Errors[i];
  }
  return Text;
}

std::string TDorviConverter::FormatText(const char* Format, ...) {
  va_list Args;
  va_start(Args, Format);
  va_list Copy;
  va_copy(Copy, Args);
  const int Length = std::vsnprintf(nullptr, 0, Format, Copy);
  va_end(Copy);
  std::string Text(Length > 0 ? static_cast<std::size_t>(Length) : 0, '\0');
  if (Length > 0) std::vsnprintf(Text.data(), Text.size() + 1, Format, Args);
  va_end(Args);
  return Text;
}

void TDorviConverter::DoProgress(TDorviXmlBaseNode* Element, const std::string& Text,
                                 int Percent) {
  if (OnProgress) OnProgress(Element, Text, Percent);
}

void TDorviConverter::DoProgressCount(TDorviXmlBaseNode* Element, const std::string& Text,
                                      int Count, int Position) {
  try {
    if (OnProgressCount) OnProgressCount(Position, Count);
    // nearbyint rounds halves to even in the default rounding mode; a true half such
    // as 12.5 is exact in a double, so no other value is mistaken for one.
    const int Percent =
        Count > 0 ? static_cast<int>(std::nearbyint(static_cast<double>(Position) * 100.0 /
                                                    static_cast<double>(Count)))
                  : 0;
    DoProgress(Element, Text, Percent);
  } catch (...) {
    // Progress is only shown; a failing handler must not end the run.
  }
}

void TDorviConverter::Notify(int Code, int State) { UserInterface().Notify(Code, State, {}); }

void TDorviConverter::Notify(int Code, std::string_view Text) {
  UserInterface().Notify(Code, 0, Text);
}

void TDorviConverter::ReportRunProgress() {
  if (!OnRunProgress) return;
  try {
    OnRunProgress(RunProgress.Figures(TRunProgress::TClock::now()));
  } catch (...) {
    // Progress is only shown; a failing handler must not end the run.
  }
}

bool TDorviConverter::Aborted() const { return DorviGlobals().Aborted(); }

bool TDorviConverter::RunStep(int Step, TStepKind Kind, const std::function<void()>& Work) {
  const auto Result = [&] {
    return !HasErrors() && (Kind == TStepKind::Plain || !Aborted());
  };
  const size_t WarningsBefore = Warnings.size();
  const auto EndState = [&](bool Succeeded) {
    if (!Succeeded) return StateFailed;
    return (Kind == TStepKind::AbortableWarn && CreateDummyPdf) || Warnings.size() > WarningsBefore
               ? StateWarning
               : StateSucceeded;
  };
  Notify(NotifyStep + Step, StateRunning);
  ReportRunProgress();
  try {
    Work();
  } catch (...) {
    // The error ends the run; the step's mark must not claim success because the
    // error list happens to be empty.
    Notify(NotifyStep + Step, StateFailed);
    throw;
  }
  const bool Succeeded = Result();
  Notify(NotifyStep + Step, EndState(Succeeded));
  ReportRunProgress();
  return Succeeded;
}

// ---- The run ---------------------------------------------------------------------------

bool TDorviConverter::Execute() {
  Outcome = TRunOutcome{};
  Outcome.Started = std::chrono::steady_clock::now();
  bool Converted = false;
  try {
    Converted = ExecuteRun();
  } catch (const std::exception& Error) {
    Outcome.RaisedError = PlainErrorText(Error);
    FinishOutcome(TRunEnd::Raised);
    throw;
  } catch (...) {
    Outcome.RaisedError = "Unexpected error";
    FinishOutcome(TRunEnd::Raised);
    throw;
  }
  if (Converted)
    FinishOutcome(VersionFolderReplaced ? TRunEnd::Converted : TRunEnd::Kept);
  else
    FinishOutcome(Aborted() ? TRunEnd::Stopped : TRunEnd::Failed);
  return Converted;
}

void TDorviConverter::FinishOutcome(TRunEnd End) {
  Outcome.End = End;
  // Only a submission that was written complete has a fingerprint.
  if (End != TRunEnd::Converted) Outcome.Fingerprint.clear();
  Outcome.Ended = std::chrono::steady_clock::now();
  Outcome.Errors = Errors;
  Outcome.DeclinedVolumeErrors = FDeclinedVolumeErrors;
  Outcome.DossierOverlap = DossierOverlap;
  Outcome.PreviousSubmission = PreviousSubmission;
  Outcome.DuplicatesMerged = DuplicatesMerged;
  Outcome.DocumentsReplaced = DocumentsReplaced;
  Outcome.DocumentsFromCache = DocumentsFromCache;
  Outcome.PagesWithoutText = PagesWithoutText;
  Outcome.Placeholders = CreateDummyPdf;
  Outcome.Recognised = !CreateDummyPdf && !TextRecognition.empty();
  // Where the submission that was there before lies again, for the front ends to say.
  if (PreviousSubmission == TPreviousSubmission::Kept) Outcome.PreviousFolder = GetVersionPath();
  if (End == TRunEnd::Raised) return;
  // A stopped run left no submission for its warnings to describe.
  if (End != TRunEnd::Stopped) Outcome.Warnings = Warnings;
  if (DocumentCache) Outcome.CacheWarning = DocumentCache->Warning();
  if (Xml) CountSubmission(*Xml, Outcome);
  if (End != TRunEnd::Converted && End != TRunEnd::Kept) return;
  Outcome.VersionPath = GetVersionPath();
  std::error_code Ec;
  if (fs::exists(Outcome.VersionPath + "index.html", Ec)) Outcome.Viewer = Outcome.VersionPath + "index.html";
  if (End != TRunEnd::Converted) return;
  Outcome.RegistrationFile = LinkRegistrationFile;
  Outcome.RegistrationError = LinkRegistrationError;
  Outcome.RegistrationReplacedIndex = LinkRegistrationReplacedIndex;
  Outcome.RegistrationFolder = LinkRegistrationFile.empty()
                                   ? DorviGlobals().GetGlobalOptionPath()
                                   : fs::path(LinkRegistrationFile).parent_path().string() + "/";
}

bool TDorviConverter::ValidateRun() {
  if (!IsDirectory(SourcePath)) {
    // The path as it was given (a rejected one is emptied), and what is wrong with it.
    const std::string Given = SourcePath.empty() ? GivenSourcePath : SourcePath;
    std::string Folder = Given;  // without its final slash, so that a file is named as one
    while (Folder.size() > 1 && Folder.back() == '/') Folder.pop_back();
    const std::string Problem = Folder.empty() ? std::string() : SourcePathProblem(Folder);
    AddError("Path to Dorvi V2 does not exists:\r\n\"" + Given + "\"" +
             (Problem.empty() ? std::string() : "\r\n" + UpperFirst(Problem) + (Problem.back() == '?' ? "" : ".")));
  }
  if (DestinationPath.empty())
    AddError("Path to Dorvi XML is missing. Please give an existing path.");
  if (!IsDirectory(DataPath)) AddError("Path to \"utils\" directory not or incorrectly set.");
  if (!CreateDummyPdf && !TextRecognition.empty()) {
    if (!IsTextRecognitionList(TextRecognition))
      AddError("\"" + TextRecognition + "\" is not a list of text recognition languages (such as eng or eng+deu).");
    else if (const std::string Problem = TextRecognitionProblem(DorviGlobals().ConverterPath, TextRecognition);
             !Problem.empty())
      AddError(Problem);
  }
  return !HasErrors();
}

bool TDorviConverter::ExecuteRun() {
  const auto Result = [this] { return !HasErrors() && !Aborted(); };

  DorviGlobals().SetAborted(false);
  ClearErrors();
  FDeclinedVolumeErrors.clear();
  Warnings.clear();
  VersionFolderReplaced = false;
  VolumeFolderCreated = false;
  DossierOverlap.clear();
  PreviousSubmission = TPreviousSubmission::None;
  LinkRegistrationFile.clear();
  LinkRegistrationError.clear();
  LinkRegistrationReplacedIndex.clear();
  DuplicatesMerged = 0;
  DocumentsReplaced = 0;
  DocumentsFromCache = 0;
  PagesWithoutText = 0;
  RunProgress.Begin(TRunProgress::TClock::now());

  if (!ValidateRun()) return Result();

  Notify(NotifyReset, 0);
  const std::string ChosenDestination = DestinationPath;
  bool Entered = true;
  RunStep(0, TStepKind::Plain, [&] {
    ReadLabelFile();
    LoadIndexFiles();
    // Writing into a volume of the dossier would ship the submission as its additional
    // files next time; replacing a submission that holds the source would delete it.
    DossierOverlap = FindDossierOverlap(ChosenDestination);
    if (!DossierOverlap.empty()) AddError(UpperFirst(DossierOverlap));
    Entered = DossierOverlap.empty() && EnterVolumeFolder();
  });
  SetVersionAttributes();

  // The version folder is about to be locked and replaced: it must be the volume's own
  // folder below the destination the person chose, never anything above or beside it.
  if (!Entered) return Result();
  if (!LiesInside(GetVersionPath(), ChosenDestination)) {
    AddErrorFmt("The version folder \"%s\" does not lie inside the destination \"%s\".",
                GetVersionPath(), ChosenDestination);
    return Result();
  }

  const std::string VersionPath = GetVersionPath();
  std::error_code Ec;
  // One run at a time writes a version folder; a second one is refused before it asks
  // or changes anything.
  TVersionFolder Folder(VersionPath);
  if (const std::string Refusal = Folder.Lock(); !Refusal.empty()) {
    PreviousSubmission = fs::exists(fs::symlink_status(VersionPath, Ec)) ? TPreviousSubmission::Kept
                                                                         : TPreviousSubmission::None;
    AddError(Refusal);
    return Result();
  }
  // A run killed on the way left the submission it was replacing aside: back first.
  for (const std::string& Line : Folder.Recover())
    UserInterface().ShowMessage(TMsgKind::Information, ProgramIdentity().ApplicationTitle, Line);
  for (const std::string& Warning : Folder.TakeWarnings()) AddWarning(Warning);
  PreviousSubmission = fs::exists(fs::symlink_status(VersionPath, Ec)) ? TPreviousSubmission::Kept
                                                                       : TPreviousSubmission::None;

  if (fs::exists(VersionPath + "index.html", Ec)) {
    const TMsgButton Answer = UserInterface().Ask(OverwriteSubmissionQuestion(VersionPath));
    if (Answer != TMsgButton::Yes) {
      Notify(NotifyReset, 0);
      return Result();
    }
  }
  // The previous version folder goes aside with one rename and stays whole until the
  // new one is complete; the run writes the version folder as if it were new.
  // The converter program writes into this run's own folder only; the run moves each
  // file into the version folder itself. Made before anything is moved, so that a
  // folder that takes no new entry changes nothing.
  DorviGlobals().RunFolder = Folder.RunFolder();
  struct TRunFolderScope {
    ~TRunFolderScope() { DorviGlobals().RunFolder.clear(); }
  } RunFolderScope;
  Folder.MoveAside();
  VersionFolderReplaced = true;
  // The files of the new submission go to disk together, once it is complete, instead of
  // one flush each while they are written. Until then the folder is this run's alone
  // (locked, and given up whole when the run does not complete), so its files are
  // written under their own names, without a temporary name and a rename each.
  TDeferredFlush FinalFlush(VersionPath, true);
  // What the binder program writes into the run's own folder and the run moves into the
  // version folder goes to disk with the version folder's one flush (on the same file
  // system); the rest of the run's folder is thrown away. So nothing there is flushed
  // on its own either.
  TDeferredFlush WorkFlush(DorviGlobals().RunFolder, true);

  try {
    if (ConvertContent()) {
      if (!CheckDuplicateDocuments()) ShowWarning("Checking for duplicate documents failed.");
      if (!ReplaceDocumentsByAttachments() && !Aborted())
        ShowWarning("Replacing documents by equivalent attachments failed.");
      if (!Aborted()) SaveXml();
    }
    if (Result() && CheckSubmission)
      for (const std::string& Problem : CheckSubmission()) AddError(Problem);
    // Only a submission that is on disk whole may replace the previous one. Its
    // fingerprint reads the files from memory while the disk takes them.
    if (Result()) {
      auto Fingerprint = std::async(std::launch::async, [&] { return SubmissionFingerprint(VersionPath, Jobs).Hex; });
      if (const std::string Problem = FinalFlush.Flush(); !Problem.empty()) AddError(Problem);
      Outcome.Fingerprint = Fingerprint.get();
    }
  } catch (...) {
    // An error that ends the run puts the previous submission back before it goes on.
    Folder.Restore(false);
    throw;
  }
  if (!Result()) {
    // Failed or stopped: the previous submission comes back. Without one, a stopped
    // run leaves nothing, a failed one what it wrote, for the person to look at.
    if (const std::string Problem = Folder.Restore(Aborted()); !Problem.empty()) AddError(Problem);
    for (const std::string& Warning : Folder.TakeWarnings()) AddWarning(Warning);
    // A stopped first run leaves not even the folder of the dossier it made (its lock
    // goes first, the folder only when nothing else is in it).
    if (Aborted() && VolumeFolderCreated) {
      Folder.Unlock();
      fs::remove(DestinationPath, Ec);
    }
    return Result();
  }
  // Only a complete submission is registered, so that links never lead into a folder
  // that was put back or deleted. The registration is written before the previous
  // submission goes, with the one it replaces kept aside: a run killed before the
  // previous submission went is put right by the next run with both (the folder and
  // its registration come back), one killed after it has both new ones in place.
  if (!HasErrors() && !Aborted()) {
    try {
      Folder.KeepRegistration(LinkRegistrationFileName());
      WriteLinkRegistration();
    } catch (const std::exception& E) {
      LinkRegistrationError = E.what();
    }
  }
  Folder.Finish();
  Folder.RegistrationKept();
  for (const std::string& Warning : Folder.TakeWarnings()) AddWarning(Warning);
  if (PreviousSubmission == TPreviousSubmission::Kept) PreviousSubmission = TPreviousSubmission::Replaced;
  return Result();
}

bool TDorviConverter::ConvertContent() {
  bool Result = FillHeader();
  using TStep = bool (TDorviConverter::*)();
  static constexpr TStep Steps[] = {
      &TDorviConverter::FillCompanies,       &TDorviConverter::FillProducts,
      &TDorviConverter::FillActiveSubstances, &TDorviConverter::FillConcentrations,
      &TDorviConverter::CreateDocuments,     &TDorviConverter::FillTableOfContents,
      &TDorviConverter::CreateHyperlinks,    &TDorviConverter::CopyAttachments,
      &TDorviConverter::CopyAdditionalFiles,
  };
  for (const TStep Step : Steps) {
    if (Aborted()) break;
    if (Result) Result = (this->*Step)();
  }
  return Result;
}

// ---- Steps 13 and 14 -------------------------------------------------------------------

void TDorviConverter::SaveXml() {
  int RunningStep = -1;
  try {
    const std::string VersionPath = GetVersionPath();
    fs::create_directories(VersionPath);

    RunningStep = 13;
    Notify(NotifyStep + 13, StateRunning);
    WriteDocumentInformation();
    const std::string Text = Xml->GetFileText();
    // dorvi.xml is written while the viewer's scripts are made from its text, and the
    // parts while the whole script is written: for a large submission these are three
    // files of tens of megabytes each. (A future of std::async waits for its work when it
    // goes, also when an error leaves this block early.)
    auto XmlWritten = std::async(std::launch::async, [&] { WriteFileAtomically(VersionPath + "dorvi.xml", Text); });
    // The viewer page cannot read dorvi.xml from a file, but can load these scripts: the
    // whole text, and the same in parts, so that the viewer shows its first screen
    // before it has read all of a large submission.
    const TDorviViewerScripts Scripts = DorviViewerScripts(Text);
    auto PartsWritten = std::async(std::launch::async, [&] {
      for (std::size_t I = 0; I < Scripts.Parts.size(); ++I)
        WriteFileAtomically(VersionPath + ViewerPartsFolder + ViewerPartFileName(I), Scripts.Parts[I]);
    });
    WriteFileAtomically(VersionPath + "dorvi.xml.js", Scripts.Whole);
    XmlWritten.get();
    PartsWritten.get();
    Notify(NotifyStep + 13, HasErrors() ? StateFailed : StateSucceeded);

    RunningStep = 14;
    Notify(NotifyStep + 14, StateRunning);
    CopyUtilityFiles();
    WriteTextIndex();
    Notify(NotifyStep + 14, HasErrors() ? StateFailed : StateSucceeded);
    RunningStep = -1;
  } catch (const std::exception& E) {
    const std::string Message = *E.what() ? E.what() : std::strerror(errno);
    AddError("Error while saving: " + Message);
    // The step that was running ends as failed, so its mark does not stay "running".
    if (RunningStep >= 0) Notify(NotifyStep + RunningStep, StateFailed);
  }
}
