#pragma once
// The dorvi.xml document: owns the element tree with its fixed six-element skeleton and
// offers the factories and lookups through which the conversion steps build it.

#include <memory>
#include <string>
#include <string_view>

#include "uDorviXmlNodes.h"

class TDorviXml {
 public:
  // Builds dorvi-xml > version > header, toc, document-list, additional-files-list.
  TDorviXml();
  ~TDorviXml();
  TDorviXml(const TDorviXml&) = delete;
  TDorviXml& operator=(const TDorviXml&) = delete;

  TDorviXmlRootNode* Root() const { return FRoot.get(); }

  // The complete document text (prologue and tree), built in one buffer.
  std::string GetXml() const;
  // GetXml with every line break (CR LF, lone CR, lone LF, also inside values) written
  // as CR LF and a final CR LF: the bytes of the stored dorvi.xml file.
  std::string GetFileText() const;

  // The skeleton nodes; they are never removed.
  TDorviXmlVersionNode* VersionNode() const { return FVersion; }
  TDorviXmlHeaderNode* HeaderNode() const { return FHeader; }
  TDorviXmlTocNode* TocNode() const { return FToc; }
  TDorviXmlDocumentListNode* DocumentListNode() const { return FDocumentList; }
  TDorviXmlAdditionalFilesListNode* AdditionalFilesListNode() const { return FAdditionalFiles; }

  // Pre-order search for the id (letter case ignored) below the header / the toc.
  TDorviXmlBaseNode* FindInHeader(std::string_view Id) const;
  TDorviXmlBaseNode* FindTocEntry(std::string_view Id) const;

  // Factories: each appends a node without attributes and returns it.
  TDorviXmlCompanyNode* AddCompany();
  TDorviXmlProductNode* AddProduct();
  TDorviXmlActiveSubstanceNode* AddActiveSubstance();
  TDorviXmlConcentrationNode* AddConcentration();
  // Under Parent, or under the toc when Parent is none.
  TDorviXmlTocEntryNode* AddTocEntry(TDorviXmlBaseNode* Parent);
  TDorviXmlDocumentRefNode* AddDocumentRef(TDorviXmlBaseNode* TocEntry);
  TDorviXmlHyperLinkNode* AddHyperlink(TDorviXmlBaseNode* Parent);
  TDorviXmlDocumentNode* AddDocument();
  TDorviXmlReportDataNode* AddReportData(TDorviXmlBaseNode* Document);
  TDorviXmlAttachmentNode* AddAttachment(TDorviXmlBaseNode* Document);
  TDorviXmlAdditionalFileNode* AddAdditionalFile();

 private:
  std::unique_ptr<TDorviXmlRootNode> FRoot;
  TDorviXmlVersionNode* FVersion;
  TDorviXmlHeaderNode* FHeader;
  TDorviXmlTocNode* FToc;
  TDorviXmlDocumentListNode* FDocumentList;
  TDorviXmlAdditionalFilesListNode* FAdditionalFiles;
};
