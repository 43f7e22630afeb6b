// Before dorvi.xml is written: each document's PDF gets its title and the dossier's name
// as its document information, and the document its new checksum.

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "uDorviConverter.h"
#include "uDorviGlobals.h"
#include "uDorviPdfInfo.h"
#include "uDorviXml.h"
#include "uGlobalConfig.h"
#include "uTextEncoding.h"

namespace fs = std::filesystem;

void TDorviConverter::WriteDocumentInformation() {
  // A placeholder run writes the one blank placeholder for every document, as the
  // option promises: nothing of the documents is in it to name.
  if (CreateDummyPdf) return;
  struct TTask {
    TDorviXmlBaseNode* Document;  // null for the file of a merged duplicate
    std::string FileName, Title, Checksum, Error;
  };
  const std::string VersionPath = GetVersionPath();
  const std::string Subject = ValueToUtf8(Xml->HeaderNode()->GetAttribute("dossierTitle"));
  const auto Normal = [](const std::string& Path) { return fs::path(Path).lexically_normal().string(); };
  std::vector<TTask> Tasks;
  std::set<std::string> Referenced;
  std::map<std::string, std::size_t> TaskOfChecksum;  // the bytes before, by their digest
  for (const auto& Child : Xml->DocumentListNode()->Children()) {
    auto* Document = dynamic_cast<TDorviXmlDocumentNode*>(Child.get());
    if (!Document) continue;
    Referenced.insert(Normal(VersionPath + Document->GetAttribute("xlink:href")));
    // A document replaced by its attachment keeps the attachment's bytes, which its
    // checksum must equal; a PDF/A file would need its metadata stream changed with it.
    const std::string Checksum = Document->GetAttribute("checksum");
    const bool Replaced = std::any_of(Document->Children().begin(), Document->Children().end(), [&](const auto& Item) {
      return dynamic_cast<const TDorviXmlAttachmentNode*>(Item.get()) && Item->GetAttribute("checksum") == Checksum;
    });
    const std::string FileName = VersionPath + Document->GetAttribute("xlink:href");
    if (Replaced || DorviGlobals().IsPdfA1(FileName)) continue;
    TaskOfChecksum.emplace(Checksum, Tasks.size());
    Tasks.push_back({Document, FileName, ValueToUtf8(Document->GetAttribute("title")), {}, {}});
  }
  // The file of a duplicate merged into another document stays in the folder, with the
  // same bytes as that one (which is how a check of the submission knows it): it gets
  // the same document information, and so the same bytes again.
  for (const TPlannedDocument& Planned : FPlannedDocuments) {
    std::error_code Ec;
    if (Planned.FileName.empty() || Referenced.count(Normal(Planned.FileName)) ||
        !fs::is_regular_file(Planned.FileName, Ec))
      continue;
    const auto Kept = TaskOfChecksum.find(TGlobalConfig::FileChecksum(Planned.FileName));
    if (Kept != TaskOfChecksum.end())
      Tasks.push_back({nullptr, Planned.FileName, Tasks[Kept->second].Title, {}, {}});
  }
  // Each file on its own: as many at once as documents are bound at once.
  const unsigned Cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t Workers = std::min<std::size_t>(Tasks.size(), Jobs > 0 ? std::size_t(Jobs) : Cores);
  std::atomic<std::size_t> Next{0};
  const auto Work = [&] {
    for (std::size_t I; (I = Next++) < Tasks.size();) {
      try {
        Tasks[I].Checksum = SetPdfDocumentInformation(Tasks[I].FileName, Tasks[I].Title, Subject);
      } catch (const std::exception& E) {
        Tasks[I].Error = E.what();
      }
    }
  };
  std::vector<std::thread> Threads;
  for (std::size_t W = 1; W < Workers; ++W) Threads.emplace_back(Work);
  Work();
  for (auto& Thread : Threads) Thread.join();
  for (const TTask& Task : Tasks) {
    if (!Task.Error.empty())
      AddError(Task.Error);
    else if (Task.Document)
      Task.Document->SetAttribute("checksum", Task.Checksum);
  }
}
