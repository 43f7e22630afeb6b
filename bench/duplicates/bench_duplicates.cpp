// Step 11 on a dossier of N documents: every tenth document repeats the one five
// places before it (same checksum, confidentiality and report data but its own
// dossier file number), the others are distinct; each document has a toc entry with
// its reference and a hyperlink to it. Reports the time of the step and checks the
// result: the repeats are gone, their titles merged, references and links retargeted.
//
//   bench_duplicates [documents ...]     (default: 10000 50000)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "uDorviConverter.h"
#include "uDorviXml.h"
#include "uDorviXmlId.h"

namespace {

using TClock = std::chrono::steady_clock;

long SourceOf(long K) { return K % 10 == 0 ? K - 5 : K; }

void Build(TDorviXml& Xml, long Count) {
  for (long k = 1; k <= Count; ++k) {
    const long Source = SourceOf(k);
    const std::string Id = MakeIdFromNumber(k, idkDocument);
    auto* Document = Xml.AddDocument();
    Document->SetAttribute("id", Id);
    Document->SetAttribute("title", "Report " + std::to_string(k));
    Document->SetAttribute("confidential", Source % 7 == 0 ? "true" : "false");
    Document->SetAttribute("checksum", "md5-of-pdf-" + std::to_string(Source));
    auto* Report = Xml.AddReportData(Document);
    Report->SetAttribute("id", MakeIdFromNumber(k, idkReportData));
    Report->SetAttribute("dossierFilenumber", std::to_string(k));
    Report->SetAttribute("companyFilenumber", "CF-" + std::to_string(Source));
    Report->SetAttribute("authors", "Author " + std::to_string(Source % 100));
    auto* Entry = Xml.AddTocEntry(nullptr);
    Entry->SetAttribute("id", MakeIdFromNumber(k, idkTocEntry));
    Xml.AddDocumentRef(Entry)->SetAttribute("docId", Id);
    Xml.AddHyperlink(Entry)->SetAttribute("targetId", Id);
  }
}

bool Check(const TDorviXml& Xml, long Count) {
  const long Expected = Count - Count / 10;
  if (static_cast<long>(Xml.DocumentListNode()->Children().size()) != Expected) return false;
  for (long k = 10; k <= Count; k += 10) {
    const std::string Id = MakeIdFromNumber(k, idkDocument);
    const std::string Kept = MakeIdFromNumber(k - 5, idkDocument);
    if (Xml.DocumentListNode()->DocumentById(Id)) return false;
    const auto* Document = Xml.DocumentListNode()->DocumentById(Kept);
    if (!Document || Document->GetAttribute("title") !=
                         "Report " + std::to_string(k - 5) + ", Report " + std::to_string(k))
      return false;
  }
  const auto* Entry = Xml.FindTocEntry(MakeIdFromNumber(Count / 10 * 10, idkTocEntry));
  return Count < 10 || (Entry->Children()[0]->GetAttribute("docId") ==
                            MakeIdFromNumber(Count / 10 * 10 - 5, idkDocument) &&
                        Entry->Children()[1]->GetAttribute("targetId") ==
                            MakeIdFromNumber(Count / 10 * 10 - 5, idkDocument));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> Sizes;
  for (int i = 1; i < argc; ++i) Sizes.push_back(std::atol(argv[i]));
  if (Sizes.empty()) Sizes = {10000, 50000};
  for (const long Count : Sizes) {
    TDorviConverter Converter;
    Build(*Converter.Xml, Count);
    const auto Start = TClock::now();
    const bool Result = Converter.CheckDuplicateDocuments();
    const double Seconds = std::chrono::duration<double>(TClock::now() - Start).count();
    const bool Correct = Result && Check(*Converter.Xml, Count);
    std::printf("step 11, %ld documents, %ld duplicates: %.3f s%s\n", Count, Count / 10, Seconds,
                Correct ? "" : "  WRONG RESULT");
    if (!Correct) return 1;
  }
  return 0;
}
