// Steps 09 and 10: the attachments (CCF files of the volumes) and the additional files
// (everything below the dossier's FILES folder), copied into the version folder.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "uDorviAttachments.h"
#include "uDorviConverter.h"
#include "uDorviGlobals.h"
#include "uDorviV2IndexFile.h"
#include "uDorviXml.h"
#include "uDorviXmlValue.h"
#include "uDorviXmlId.h"
#include "uGlobalConfig.h"
#include "uTextEncoding.h"

namespace fs = std::filesystem;

namespace {

// Whether Text is a non-empty run of the digits 0 to 9 and nothing else.
bool IsPlainDecimal(std::string_view Text) {
  if (Text.empty()) return false;
  for (const char C : Text)
    if (C < '0' || C > '9') return false;
  return true;
}

// Text read as a decimal integer: optional sign and digits only; anything else is 0.
long long DecimalOrZero(std::string_view Text) {
  std::size_t Pos = 0;
  bool Negative = false;
  if (!Text.empty() && (Text[0] == '+' || Text[0] == '-')) {
    Negative = Text[0] == '-';
    Pos = 1;
  }
  if (!IsPlainDecimal(Text.substr(Pos)) || Text.size() - Pos > 18) return 0;
  const long long Value = std::stoll(std::string(Text.substr(Pos)));
  return Negative ? -Value : Value;
}

// An input path as it exists on disk (letter case may differ), else the path itself.
std::string ExistingInputPath(const std::string& Path) {
  const auto Found = FindPathIgnoringCase(Path);
  return Found ? *Found : Path;
}

// The name Wanted, or when another file already has it, Wanted with " (2)", " (3)", ...
// before the extension of its last part: the first such name that is still free.
std::string FreeName(const std::string& Wanted, const std::unordered_set<std::string>& Taken) {
  if (!Taken.contains(Wanted)) return Wanted;
  const std::size_t Slash = Wanted.rfind('/');
  const std::size_t NameStart = Slash == std::string::npos ? 0 : Slash + 1;
  std::size_t Dot = Wanted.rfind('.');
  if (Dot == std::string::npos || Dot <= NameStart) Dot = Wanted.size();
  for (int n = 2;; ++n) {
    std::string Candidate = Wanted.substr(0, Dot) + " (" + std::to_string(n) + ")" + Wanted.substr(Dot);
    if (!Taken.contains(Candidate)) return Candidate;
  }
}

std::string FileNameOf(const std::string& Path) {
  const auto Slash = Path.rfind('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// The fields of one dc_ccf row that step 09 reads, copied out of the table's shared row.
// Only a row that names a document is read whole: a row skipped for its page may be
// short.
struct TCcfRow {
  std::string Number, VolumeId, Confidential, Title, Extension, AddedVersion;
};

TCcfRow ReadCcfRow(TDorviV2IndexFile& Table, int Index) {
  const TDorviV2Row& Row = Table.RowByIndex(Index);
  return {Row.Fields(0), Row.Fields(1), Row.Fields(4), Row.Fields(5), Row.Fields(6), Row.Fields(7)};
}

}  // namespace

std::string TDorviConverter::CcfSourcePath(const std::string& VolumeDirectory, const std::string& Number) {
  const std::string N8 = PadNumber(Number, 8);
  return VolumeDirectory + "CCF/" + N8.substr(0, 2) + "/" + N8.substr(2, 2) + "/" +
         N8.substr(4, 2) + "/" + N8 + ".CCF";
}

bool TDorviConverter::CopyAttachments() {
  return RunStep(9, TStepKind::AbortableWarn, [this] {
    TDorviAttachments Attachments(FilesPerFolder);
    if (!DcCcf || !DhVol) return;
    TDorviGlobals& Globals = DorviGlobals();
    TDorviXmlDocumentListNode* Documents = Xml->DocumentListNode();
    const std::string VersionPath = GetVersionPath();

    for (int v = 0; v < DhVol->RowCount(); ++v) {
      // The volume lookups below read dh_vol again, so its id is copied first.
      const std::string VolumeId = DhVol->RowByIndex(v).Fields(0);
      // Every row of this volume has the same volume id, so its directory is looked up
      // (and asked for) once per volume.
      bool HaveVolumeDirectory = false;
      std::string VolumeDirectory;

      for (int i = 0; i < DcCcf->RowCount(); ++i) {
        if (DcCcf->RowByIndex(i).Fields(1) != VolumeId) continue;
        if (Aborted()) break;
        const long long Page = DecimalOrZero(DcCcf->RowByIndex(i).Fields(3));
        if (Page == 0) continue;
        TDorviXmlDocumentNode* Document = Documents->DocumentOfPage(Page);
        if (!Document) continue;
        const TCcfRow Ccf = ReadCcfRow(*DcCcf, i);
        const std::string DocumentId = Document->GetAttribute("id");

        if (!CreateDummyPdf && !HaveVolumeDirectory) {
          const std::string VolumeName = FindVolumeName(Ccf.VolumeId);
          VolumeDirectory = GetVolumePath(VolumeName);
          if (VolumeDirectory.empty()) {
            AddErrorFmt("Volume path for volume %s (vol %s) missing", VolumeName, Ccf.VolumeId);
            return;
          }
          HaveVolumeDirectory = true;
        }

        TDorviXmlAttachmentNode* Node = Xml->AddAttachment(Document);
        Node->SetAttribute("id", MakeId(Ccf.Number, idkAttachment));
        DoProgressCount(Node, Node->GetAttribute("id"), DcCcf->RowCount(), i + 1);
        Node->SetAttribute("attachmentType",
                           AttachmentTypes[Globals.AttachmentTypeIndex(Ccf.Extension)].Name);
        Node->SetAttribute("title", Ccf.Title);
        const bool Confidential = Ccf.Confidential == "1";
        Notify(0, Ccf.Title);

        const std::string FileName =
            SafeFileName(Ccf.Title + "_(" + Ccf.Number + ")." + Ccf.Extension);
        TCustomAttachmentItem* Item =
            Attachments.DocumentList(Confidential).FindOrAdd(DocumentId);
        if (!Item) {
          AddError(FolderLimitError(FilesPerFolder));
          return;
        }
        const std::string Target =
            VersionPath +
            FormatText(Confidential ? ConfidentialAttachmentsFolder : StandardAttachmentsFolder,
                       Item->Folder->Index, DocumentId.c_str()) +
            FileName;
        Node->SetAttribute("xlink:href", ToSlashes(MakeRelativePath(Target)));

        if (CreateDummyPdf) {
          Globals.WriteDummyPdf(Target);
          Node->SetAttribute("checksum", TDorviGlobals::DummyPdfChecksum());
        } else {
          const std::string Built = CcfSourcePath(VolumeDirectory, Ccf.Number);
          // The number comes from table text: anything but digits could lead out of
          // the volume's CCF folder, so such a file is never read.
          bool Copied = false;
          std::string Checksum;
          std::string Reason = std::strerror(EINVAL);
          std::string Source = Built;
          if (IsPlainDecimal(Ccf.Number)) {
            Source = ExistingInputPath(Built);
            // Whatever lies there must be a file of this volume, not a link out of it.
            std::error_code Ec;
            if (fs::exists(fs::symlink_status(Source, Ec))) Reason = DossierFileProblem(Source, VolumeDirectory);
            else Reason.clear();
            if (Reason.empty()) {
              // A folder that cannot be made (no inode left, a full disk) is the reason,
              // not the missing folder that the copy would meet after it.
              fs::create_directories(fs::path(Target).parent_path(), Ec);
              errno = 0;
              Copied = !Ec && CopyFileTo(Source, Target, nullptr, &Checksum);
              Reason = Ec ? Ec.message() : std::strerror(errno != 0 ? errno : EIO);
            }
          }
          if (Copied)
            Node->SetAttribute("checksum", Checksum);
          else
            AddErrorFmt("%s:%s  %s -> %s", Reason, "\r\n", Source, Target);
        }
        Node->SetAttribute("addedVersion", PadNumber(Ccf.AddedVersion, 2) + ".00");
      }
    }
  });
}

bool TDorviConverter::CopyAdditionalFiles() {
  return RunStep(10, TStepKind::Abortable, [this] {
    std::vector<std::string> Files;
    const auto FilesFolder = FindPathIgnoringCase(SourcePath + "FILES");
    std::error_code Ec;
    if (!FilesFolder || !fs::is_directory(*FilesFolder, Ec)) return;
    const std::string Root = IncludeTrailingSlash(*FilesFolder);
    std::vector<std::string> Unlisted;
    FindFiles(Files, Root, "*.*", true, &Unlisted);
    for (const std::string& Folder : Unlisted)
      AddErrorFmt("Could not read the folder %s of the additional files.", ValueToUtf8(Folder));

    // A name that is not UTF-8 text without control characters would be changed on its
    // way into dorvi.xml, so the file is copied under the name dorvi.xml shows for it.
    // Names that stay are known first: a renamed file never takes the place of another.
    const std::string FilesName = fs::path(*FilesFolder).filename().string() + "/";
    std::vector<std::string> Names;
    std::unordered_set<std::string> Taken;
    for (const std::string& Source : Files) {
      const std::string Relative = Source.substr(Root.size());
      Names.push_back(PathAsUtf8Text(Relative));
      if (Names.back() == Relative) Taken.insert(Relative);
    }

    const std::string Target = GetVersionPath() + AdditionalFilesFolder;
    const std::string AddedVersion = Xml->VersionNode()->GetAttribute("version");
    for (std::size_t k = 1; k <= Files.size(); ++k) {
      if (Aborted()) break;
      const std::string& Source = Files[k - 1];
      const std::string Relative = Source.substr(Root.size());
      std::string Name = Names[k - 1];
      if (Name != Relative) {
        Name = FreeName(Name, Taken);
        Taken.insert(Name);
      }
      const std::string TargetPath = Target + Name;
      // A link that leads out of the volume, a pipe or a device is not copied.
      std::string Problem = DossierFileProblem(Source, SourcePath);
      std::string Checksum;
      if (!Problem.empty() || !CopyFileTo(Source, TargetPath, &Problem, &Checksum)) {
        AddErrorFmt("Could not copy additional file %s: %s", Source, Problem);
        continue;
      }
      if (Name != Relative)
        AddWarning("The additional file \"" + EscapedText(FilesName + Relative) +
                   "\" was copied as \"" + AdditionalFilesFolder + Name +
                   "\": its name is not UTF-8 text without control characters.");
      TDorviXmlAdditionalFileNode* Node = Xml->AddAdditionalFile();
      Node->SetAttribute("id", MakeIdFromNumber(static_cast<int64_t>(k), idkAdditionalFile));
      Node->SetAttribute("comment",
                         FormatText("File no. %d: %s", static_cast<int>(k), FileNameOf(Name).c_str()));
      Node->SetAttribute("xlink:href", ToSlashes(MakeRelativePath(TargetPath)));
      Node->SetAttribute("addedVersion", AddedVersion);
      Node->SetAttribute("checksum", Checksum);
    }
  });
}
