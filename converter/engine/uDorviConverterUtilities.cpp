// Step 14 (the viewer files copied from the data directory) and the link registration
// that tells the link handler where a converted submission lies.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "uDorviConverter.h"
#include "uDorviGlobals.h"
#include "uDorviV2LabelFile.h"
#include "uDorviXml.h"
#include "uGlobalConfig.h"

bool TDorviConverter::CopyUtilityFiles() {
  std::vector<std::string> Files;
  FindFiles(Files, DataPath, "*.*", true);
  const std::string VersionPath = GetVersionPath();
  for (const std::string& File : Files) {
    std::string Problem;
    if (!CopyFileTo(File, VersionPath + File.substr(DataPath.size()), &Problem))
      AddErrorFmt("Could not copy %s: %s", File, Problem);
  }
  return !HasErrors();
}

std::string TDorviConverter::LinkRegistrationFileName() const {
  const std::string VolumeName = LabelFile ? LabelFile->GetVolumeName() : std::string();
  const std::string Key = VolumeName.substr(0, VolumeName.size() - std::min<std::size_t>(3, VolumeName.size()));
  return DorviGlobals().GetGlobalOptionPath() + Key + Xml->VersionNode()->GetAttribute("version") + ".ini";
}

void TDorviConverter::WriteLinkRegistration() {
  const std::string FileName = LinkRegistrationFileName();
  LinkRegistrationFile = FileName;

  // An href starts with "../" (relative to the version folder); without it, it is
  // relative to the destination root.
  const auto FullPath = [this](const TDorviXmlBaseNode& Node) {
    const std::string Href = Node.GetAttribute("xlink:href");
    return DestinationPath + (Href.size() > 3 ? Href.substr(3) : std::string());
  };

  // Both lists in document order; an id that comes again (letter case ignored) replaces
  // the value of its first entry in place when the sections are written.
  std::vector<std::string> Documents;
  std::vector<std::string> Attachments;
  for (const auto& Child : Xml->DocumentListNode()->Children()) {
    const auto* Document = dynamic_cast<const TDorviXmlDocumentNode*>(Child.get());
    if (!Document) continue;
    Documents.push_back(Document->GetAttribute("id") + "=" + std::to_string(Document->FirstPage) + "," +
                        std::to_string(Document->LastPage) + "," + FullPath(*Document));
    for (const auto& Item : Document->Children()) {
      if (dynamic_cast<const TDorviXmlAttachmentNode*>(Item.get()))
        Attachments.push_back(Item->GetAttribute("id") + "=" + FullPath(*Item));
    }
  }

  // A registration of the same key that led to another submission (the same dossier and
  // version converted into another folder before) is replaced: the run tells where the
  // links led until now.
  const std::string Index = GetVersionPath() + "index.html";
  const std::string Previous = TGlobalConfig::ReadIniString("general", FileName, "index", "");
  if (!Previous.empty() &&
      std::filesystem::path(Previous).lexically_normal() != std::filesystem::path(Index).lexically_normal())
    LinkRegistrationReplacedIndex = Previous;
  TGlobalConfig::WriteIniString("general", FileName, "index", Index);
  TGlobalConfig::WriteIniSection("documents", FileName, false, Documents);
  TGlobalConfig::WriteIniSection("attachments", FileName, false, Attachments);
}
