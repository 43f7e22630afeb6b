// Before dorvi.xml is written: each document's PDF gets its title and the dossier's name
// as its document information, and the document its new checksum.

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "uDorviConverter.h"
#include "uDorviGlobals.h"
#include "uDorviPdfInfo.h"
#include "uDorviXml.h"
#include "uTextEncoding.h"

void TDorviConverter::WriteDocumentInformation() {
  struct TTask {
    TDorviXmlBaseNode* Document;
    std::string FileName, Title, Checksum, Error;
  };
  const std::string VersionPath = GetVersionPath();
  const std::string Subject = ValueToUtf8(Xml->HeaderNode()->GetAttribute("dossierTitle"));
  std::vector<TTask> Tasks;
  for (const auto& Child : Xml->DocumentListNode()->Children()) {
    auto* Document = dynamic_cast<TDorviXmlDocumentNode*>(Child.get());
    if (!Document) continue;
    // A document replaced by its attachment keeps the attachment's bytes, which its
    // checksum must equal; a PDF/A file would need its metadata stream changed with it.
    const std::string Checksum = Document->GetAttribute("checksum");
    const bool Replaced = std::any_of(Document->Children().begin(), Document->Children().end(), [&](const auto& Item) {
      return dynamic_cast<const TDorviXmlAttachmentNode*>(Item.get()) && Item->GetAttribute("checksum") == Checksum;
    });
    const std::string FileName = VersionPath + Document->GetAttribute("xlink:href");
    if (Replaced || DorviGlobals().IsPdfA1(FileName)) continue;
    Tasks.push_back({Document, FileName, ValueToUtf8(Document->GetAttribute("title")), {}, {}});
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
    if (Task.Error.empty())
      Task.Document->SetAttribute("checksum", Task.Checksum);
    else
      AddError(Task.Error);
  }
}
