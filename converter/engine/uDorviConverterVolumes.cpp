// Step 00: the index volume, its label file and index tables, the directories of the
// dossier's volumes, and the version attributes.

#include <limits.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "uConversionPaths.h"
#include "uDorviConverter.h"
#include "uDorviPdf.h"
#include "uDorviQuestions.h"
#include "uDorviV2IndexFile.h"
#include "uDorviV2LabelFile.h"
#include "uDorviXml.h"
#include "uGlobalConfig.h"
#include "uUserInterface.h"

namespace fs = std::filesystem;

namespace {

bool IsDirectory(const std::string& Path) {
  std::error_code Ec;
  return fs::is_directory(Path, Ec);
}

// The last N characters of Text (all of it when shorter).
std::string LastChars(const std::string& Text, std::size_t N) {
  return Text.size() > N ? Text.substr(Text.size() - N) : Text;
}

// The name of a "name=value" line, and its value.
std::string NameOf(const std::string& Line) { return Line.substr(0, Line.find('=')); }
std::string ValueOf(const std::string& Line) {
  const auto Eq = Line.find('=');
  return Eq == std::string::npos ? std::string() : Line.substr(Eq + 1);
}

}  // namespace

void TDorviConverter::SetSourcePath(const std::string& Directory) {
  // A new source may have changed on disk since the last lookups.
  ForgetInputFolders();
  GivenSourcePath = Directory;
  SourcePath = IncludeTrailingSlash(Directory);
  if (!IsDirectory(SourcePath)) {
    AddErrorFmt("The directory \"%s\" does not exists.", SourcePath);
    SourcePath.clear();
  }
  const auto Index = FindPathIgnoringCase(SourcePath + "index");
  if (!Index || !IsDirectory(*Index)) {
    AddErrorFmt("The directory \"%s\" does not contain an INDEX directory.", SourcePath);
    SourcePath.clear();
  }
}

bool TDorviConverter::ReadLabelFile() {
  // A label file from a broken or hostile volume (empty, binary, too short, huge) is a
  // fault of the dossier: reported in the error list, and without a label the run
  // names no destination folder.
  try {
    LabelFile = std::make_unique<TDorviV2LabelFile>(SourcePath + "label.txt");
    Version = LabelFile->GetVersion();
    LabelFile->GetVolumeName();
  } catch (const EDorviError& E) {
    LabelFile.reset();
    Version.clear();
    AddErrorFmt("The label file of \"%s\" cannot be read: %s", SourcePath, std::string(E.what()));
  }
  return !HasErrors();
}

bool TDorviConverter::LoadIndexFile(const std::string& TableName,
                                    std::unique_ptr<TDorviV2IndexFile>& Table) {
  Table.reset();
  const auto Found = FindPathIgnoringCase(SourcePath + "index/" + TableName);
  std::error_code Ec;
  // A table that is there but cannot be read whole (no permission, a line or a file
  // too long) raises: the run ends before the overwrite question can remove anything.
  if (Found && fs::is_regular_file(*Found, Ec)) Table = std::make_unique<TDorviV2IndexFile>(*Found);
  return Table != nullptr;
}

void TDorviConverter::LoadIndexFiles() {
  const auto Mandatory = [this](const char* Name, std::unique_ptr<TDorviV2IndexFile>& Table) {
    const bool Loaded = LoadIndexFile(Name, Table);
    if (!Loaded) AddErrorFmt("Mandatory index file \"%s\" not found!", Name);
    return Loaded;
  };

  Mandatory("dh_ver", DhVer);

  if (Mandatory("dh_vol", DhVol)) {
    const std::string IndexVolume = LabelFile ? LabelFile->GetVolumeName() : std::string();
    SetVolumePath(IndexVolume, SourcePath);
    // The sibling volumes of a dossier copied whole sit beside the index volume and
    // differ from it only in the last three characters of their directory names.
    const std::string Mark = LastChars(IndexVolume, 3);
    if (!Mark.empty() &&
        LowerCaseAscii(LastChars(SourcePath, 4)).find(LowerCaseAscii(Mark)) != std::string::npos) {
      const std::string Base = SourcePath.substr(0, SourcePath.size() - std::min<std::size_t>(4, SourcePath.size()));
      for (int i = DhVol->RowCount() - 1; i >= 0; --i) {
        const std::string Name = DhVol->RowByIndex(i).Fields(1);
        SetVolumePath(Name, Base + LastChars(Name, 3) + "/");
      }
    }
  }

  Mandatory("dc_toc", DcToc);

  if (Mandatory("dc_pag", DcPag)) {
    PageVolumes.clear();
    for (int i = 0; i < DcPag->RowCount(); ++i) {
      const TDorviV2Row& Row = DcPag->RowByIndex(i);
      const int Page = V2StrToIntDef(Row.Fields(0), -1);
      if (Page < 0) continue;
      PageVolumes.Set(Page, Row.Fields(1));
    }
  }

  Mandatory("dh_has", DhHas);

  LoadIndexFile("dc_rep", DcRep);
  LoadIndexFile("dc_lnk", DcLnk);
  LoadIndexFile("dc_ccf", DcCcf);
  LoadIndexFile("dh_asu", DhAsu);
  LoadIndexFile("dh_rps", DhRps);
  LoadIndexFile("dh_pro", DhPro);
  LoadIndexFile("dh_com", DhCom);
  LoadIndexFile("da_chg", DaChg);

  // Without a label there is no version to look for: its own error says why.
  if (DhVer && LabelFile) {
    const TDorviV2Row& Row = DhVer->RowByKey(Version);
    const bool NoRow = Row.Count() == 1 && Row.Fields(0).empty();
    Uhid = NoRow ? std::string() : Row.Fields(3);
    if (Uhid.empty()) AddErrorFmt("Couldn't find version %s in file DH_VER", Version);
  }
}

std::string TDorviConverter::VersionFolderName(const std::string& Version) {
  return LastChars("00" + Version, 2) + ".00";
}

std::string TDorviConverter::FindDossierOverlap(const std::string& ChosenDestination) const {
  if (!LabelFile) return {};
  // The folders of the volumes of this dossier: the index volume, and the ones the
  // volume table names (remembered, given or guessed beside the index volume).
  std::vector<std::pair<std::string, std::string>> Folders{{LabelFile->GetVolumeName(), SourcePath}};
  if (DhVol) {
    for (int i = 0; i < DhVol->RowCount(); ++i) {
      const TDorviV2Row& Row = DhVol->RowByIndex(i);
      if (Row.Count() < 2) continue;
      const std::string Name = Row.Fields(1);
      const std::string Folder = VolumePath(Name);
      // A guessed folder that holds another volume, or nothing, is none of the dossier;
      // one whose label cannot be read is left to the step that needs the volume.
      bool IsVolume = false;
      try {
        IsVolume = !Folder.empty() && IsVolumeDirectory(Folder, Name);
      } catch (const EDorviError&) {
      }
      if (IsVolume) Folders.emplace_back(Name, Folder);
    }
  }
  const std::string VersionFolder =
      IncludeTrailingSlash(ChosenDestination) + LabelFile->GetVolumeBaseName() + "/" + VersionFolderName(Version) + "/";
  return DossierOverlapProblem(SourcePath, ChosenDestination, Folders, VersionFolder);
}

bool TDorviConverter::EnterVolumeFolder() {
  // Without a readable label there is no volume name to enter; the error is listed.
  if (!LabelFile) return false;
  const std::string BaseName = LabelFile->GetVolumeBaseName();
  // A name longer than a folder name may be would fail every file operation below it.
  if (BaseName.size() > NAME_MAX) {
    AddErrorFmt("The volume name \"%s\" gives no valid destination folder.", LabelFile->GetVolumeName());
    return false;
  }
  // "." or ".." would make the destination root the chosen folder itself or its parent,
  // and the version folder deleted next would lie outside the volume's own folder.
  if (BaseName == "." || BaseName == "..") {
    AddErrorFmt("The volume name \"%s\" gives no valid destination folder.",
                LabelFile->GetVolumeName());
    return false;
  }
  VolumeFolderCreated = !IsDirectory(DestinationPath + BaseName);
  SetDestinationPath(DestinationPath + BaseName);
  return true;
}

void TDorviConverter::SetVersionAttributes() {
  TDorviXmlBaseNode* Node = Xml->VersionNode();
  Node->SetAttribute("version", VersionFolderName(Version));
  if (!DhVer) return;
  const std::string LabelVersion = LabelFile ? LabelFile->GetVersion() : std::string();
  for (int i = 0; i < DhVer->RowCount(); ++i) {
    const TDorviV2Row& Row = DhVer->RowByIndex(i);
    if (!SameText(Row.Fields(0), LabelVersion)) continue;
    const std::string MasterDate = UsDateToIsoDate(Row.Fields(1));
    const std::string IssueDate = UsDateToIsoDate(Row.Fields(5));
    Node->SetAttribute("masterDate", MasterDate);
    Node->SetAttribute("issueDate", IssueDate);
  }
}

void TDorviConverter::SetVolumePath(const std::string& VolumeName, const std::string& Directory) {
  const std::string Line = VolumeName + "=" + IncludeTrailingSlash(Directory);
  for (std::string& Entry : VolumePaths) {
    if (SameText(NameOf(Entry), VolumeName)) {
      Entry = Line;
      return;
    }
  }
  VolumePaths.push_back(Line);
}

std::string TDorviConverter::VolumePath(const std::string& VolumeName) const {
  for (const std::string& Entry : VolumePaths)
    if (SameText(NameOf(Entry), VolumeName)) return ValueOf(Entry);
  return {};
}

std::string TDorviConverter::FindVolumeName(const std::string& VolumeId) const {
  std::string Name;
  if (!DhVol) return Name;
  for (int i = 0; i < DhVol->RowCount(); ++i) {
    const TDorviV2Row& Row = DhVol->RowByIndex(i);
    if (SameText(Row.Fields(0), VolumeId)) Name = Row.Fields(1);
  }
  return Name;
}

bool TDorviConverter::IsVolumeDirectory(const std::string& Directory,
                                        const std::string& VolumeName) const {
  const TDorviV2LabelFile Label(IncludeTrailingSlash(Directory) + "label.txt");
  return SameText(Label.GetVolumeLabel(), VolumeName);
}

bool TDorviConverter::AskVolumePath(const std::string& VolumeName) {
  std::string Dir = SourcePath;
  for (;;) {
    const auto Chosen = UserInterface().AskFolder(VolumeFolderQuestion(VolumeName, Dir));
    if (!Chosen) return false;
    // The person may have inserted a disc or copied files since a folder was last
    // listed, so no cached listing may hide what the chosen folder now holds.
    ForgetInputFolders();
    if (IsVolumeDirectory(*Chosen, VolumeName)) {
      SetVolumePath(VolumeName, *Chosen);
      return true;
    }
    ShowError("Could not find volume in specified directory");
    Dir = *Chosen;
  }
}

std::string TDorviConverter::GetVolumePath(const std::string& VolumeName) {
  std::string Path = VolumePath(VolumeName);
  if (Path.empty() || !IsVolumeDirectory(Path, VolumeName))
    Path = AskVolumePath(VolumeName) ? VolumePath(VolumeName) : std::string();
  return Path;
}
