// The plan of a sample V2 dossier (volumes, pages, documents, table of contents,
// reports, links, attachments, additional files) and its writing to disk.
#pragma once

#include <string>
#include <vector>

#include "uSampleOptions.h"

struct TSampleVolume {
  int Id;
  std::string Name;
  std::string Dir;  // with a trailing "/"
  int FirstPage, LastPage;
  bool Written;
};

struct TSamplePage {
  int Volume;         // volume id
  int Document;       // 0-based document index
  int Drawn;          // number drawn on the image (the page itself unless a duplicate)
};

struct TSampleDocument {
  int First, Last;
  bool Confidential = false;
  bool Duplicate = false;  // its pages repeat the previous document's, or are repeated
  int Report = 0;
  int Version = 1;
};

struct TSampleAttachment {
  int Number, Volume, Page, Version;
  bool Confidential;
  std::string Title, Ext;
  int PdfPages = 0;  // for PDF renditions
  bool PdfA = false;
};

class TSampleDossier {
public:
  explicit TSampleDossier(const TSampleOptions& Options);
  void Write() const;
  const std::string& IndexDir() const { return Volumes.front().Dir; }

  TSampleOptions Options;
  std::vector<TSampleVolume> Volumes;
  std::vector<TSamplePage> Pages;  // index = page number; entry 0 unused
  std::vector<TSampleDocument> Documents;
  std::vector<std::vector<std::string>> Toc, Reports, Links;
  std::vector<TSampleAttachment> Attachments;
  std::vector<std::string> Files;  // paths below FILES/
  std::string Uhid;

private:
  void PlanVolumesAndDocuments();
  void PlanToc();
  void PlanAttachmentsAndLinks();
  void WriteTables() const;
  void WriteLabels() const;
  void WritePages() const;
  void WriteAttachments() const;
  void WriteFiles() const;
  std::string UhidOf(int Version) const;
};
