// Builds a dorvi.xml tree of N elements and writes its file text; reports the time of
// both phases and the peak resident memory. Each size runs in a child process of its
// own so that its peak memory is its own.
//
//   bench_document [elements ...]     (default: 50000 200000)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "uDorviXml.h"
#include "uDorviXmlId.h"
#include "uVersionResource.h"

namespace {

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point From) {
  return std::chrono::duration<double>(TClock::now() - From).count();
}

// One group of six elements as the conversion makes them: a toc entry with its
// document reference and a hyperlink, a document with report data and an attachment.
void AddGroup(TDorviXml& Xml, long K) {
  const std::string number = std::to_string(K);
  const std::string documentId = MakeId(number, idkDocument);
  auto* entry = Xml.AddTocEntry(nullptr);
  entry->SetAttribute("id", MakeId(number, idkTocEntry));
  entry->SetAttribute("number", "2.3." + number);
  entry->SetAttribute("title", "Toxicology study no. " + number + " (M\xFCller & Co)");
  Xml.AddDocumentRef(entry)->SetAttribute("docId", documentId);
  auto* link = Xml.AddHyperlink(entry);
  for (const char* name : {"id", "title", "sourceType", "sourcePage", "sourceX", "sourceY",
                           "sourceW", "sourceH", "targetType", "targetId", "targetPage",
                           "targetX", "targetY"})
    link->SetAttribute(name, number);
  auto* document = Xml.AddDocument();
  document->SetAttribute("id", documentId);
  document->SetAttribute("title", "Report \"" + number + "\"");
  document->SetAttribute("xlink:href", "../01.00/standard/documents/000/" + documentId + ".pdf");
  document->SetAttribute("confidential", "false");
  document->SetAttribute("addedVersion", "01.00");
  document->SetAttribute("operation", "new");
  document->SetAttribute("checksum", "0123456789abcdef0123456789abcdef");
  auto* report = Xml.AddReportData(document);
  for (const char* name : {"id", "dossierFilenumber", "companyFilenumber", "date", "validDay",
                           "validMonth", "authors", "source", "owners", "testFacility", "glp",
                           "published", "vertebrates", "protect"})
    report->SetAttribute(name, "value " + number);
  auto* attachment = Xml.AddAttachment(document);
  attachment->SetAttribute("id", MakeId(number, idkAttachment));
  attachment->SetAttribute("attachmentType", "rendition");
  attachment->SetAttribute("title", "Study report");
  attachment->SetAttribute("xlink:href", "../01.00/standard/attachments/000/" + documentId +
                                             "/Study_report_(" + number + ").pdf");
  attachment->SetAttribute("checksum", "fedcba9876543210fedcba9876543210");
  attachment->SetAttribute("addedVersion", "01.00");
}

void Run(long Elements) {
  SetProgramVersionResource(&ConverterVersionResource);
  auto start = TClock::now();
  TDorviXml xml;
  for (long k = 1; k * 6 <= Elements; ++k) AddGroup(xml, k);
  const double build = Seconds(start);
  start = TClock::now();
  const std::string text = xml.GetFileText();
  const double write = Seconds(start);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%8ld elements: build %7.3f s, write %7.3f s, %6.1f MB text, peak RSS %6.1f MB\n",
              Elements, build, write, text.size() / 1e6, usage.ru_maxrss / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
  if (sizes.empty()) sizes = {50000, 200000};
  for (long size : sizes) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      Run(size);
      std::fflush(stdout);
      _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) < 0 || status != 0) return 1;
  }
  return 0;
}
