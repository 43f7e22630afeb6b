#pragma once
// The element classes of dorvi.xml. Each class fixes its element name and the list of
// attribute names it declares; the declared list neither orders nor restricts the
// attributes actually set.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "uDorviXmlBaseNode.h"

// Classes that only fix their element name and declared attribute list.
class TDorviXmlVersionNode : public TDorviXmlBaseNode {
 public:
  explicit TDorviXmlVersionNode(TDorviXmlBaseNode* Parent);
};
class TDorviXmlHeaderNode : public TDorviXmlBaseNode {
 public:
  explicit TDorviXmlHeaderNode(TDorviXmlBaseNode* Parent);
};
class TDorviXmlCompanyNode : public TDorviXmlBaseNode {
 public:
  explicit TDorviXmlCompanyNode(TDorviXmlBaseNode* Parent);
};
class TDorviXmlProductNode : public TDorviXmlBaseNode {
 public:
  explicit TDorviXmlProductNode(TDorviXmlBaseNode* Parent);
};
class TDorviXmlActiveSubstanceNode : public TDorviXmlBaseNode {
 public:
  explicit TDorviXmlActiveSubstanceNode(TDorviXmlBaseNode* Parent);
};
class TDorviXmlConcentrationNode : public TDorviXmlBaseNode {
 public:
  explicit TDorviXmlConcentrationNode(TDorviXmlBaseNode* Parent);
};
class TDorviXmlTocNode : public TDorviXmlBaseNode {
 public:
  explicit TDorviXmlTocNode(TDorviXmlBaseNode* Parent);
};
class TDorviXmlTocEntryNode : public TDorviXmlBaseNode {
 public:
  explicit TDorviXmlTocEntryNode(TDorviXmlBaseNode* Parent);
};
class TDorviXmlDocumentRefNode : public TDorviXmlBaseNode {
 public:
  explicit TDorviXmlDocumentRefNode(TDorviXmlBaseNode* Parent);
};
class TDorviXmlHyperLinkNode : public TDorviXmlBaseNode {
 public:
  explicit TDorviXmlHyperLinkNode(TDorviXmlBaseNode* Parent);
};
class TDorviXmlReportDataNode : public TDorviXmlBaseNode {
 public:
  explicit TDorviXmlReportDataNode(TDorviXmlBaseNode* Parent);
};
class TDorviXmlAttachmentNode : public TDorviXmlBaseNode {
 public:
  explicit TDorviXmlAttachmentNode(TDorviXmlBaseNode* Parent);
};
class TDorviXmlAdditionalFilesListNode : public TDorviXmlBaseNode {
 public:
  explicit TDorviXmlAdditionalFilesListNode(TDorviXmlBaseNode* Parent);
};
class TDorviXmlAdditionalFileNode : public TDorviXmlBaseNode {
 public:
  explicit TDorviXmlAdditionalFileNode(TDorviXmlBaseNode* Parent);
};

// The document element: the root of the tree, written after the document prologue.
class TDorviXmlRootNode : public TDorviXmlBaseNode {
 public:
  // Sets xmlVersion, xmlns:xsi, xsi:noNamespaceSchemaLocation and xmlns:xlink.
  TDorviXmlRootNode();
  // The prologue (XML declaration, stylesheet, converter comment) and the tree.
  std::string GetXml() const override;
};

// A document: its V2 page range is kept beside the attributes and never written.
class TDorviXmlDocumentNode : public TDorviXmlBaseNode {
 public:
  explicit TDorviXmlDocumentNode(TDorviXmlBaseNode* Parent);

  int32_t FirstPage = 0;
  int32_t LastPage = 0;
};

// The document list, with the table that maps each V2 page to the id of its document.
class TDorviXmlDocumentListNode : public TDorviXmlBaseNode {
 public:
  explicit TDorviXmlDocumentListNode(TDorviXmlBaseNode* Parent);

  // Grows the table to at least LastPage + 1 entries and maps FirstPage..LastPage
  // (negative pages are left out) to DocumentId (an empty id unmaps them); nothing when
  // LastPage < FirstPage.
  void SetPageRange(int32_t FirstPage, int32_t LastPage, std::string_view DocumentId);
  // The id mapped to Page; empty for a negative page or one beyond the table.
  std::string DocumentIdOfPage(int64_t Page) const;
  // Page given as decimal text; text that is no integer reads as -1.
  std::string DocumentIdOfPageText(std::string_view PageText) const;
  // The first document child whose FirstPage..LastPage holds Page; none otherwise.
  // Documents get their range when they are made, before the list is searched.
  TDorviXmlDocumentNode* DocumentOfPage(int64_t Page) const;
  // The first document child whose id equals Id exactly (letter case counts).
  TDorviXmlDocumentNode* DocumentById(std::string_view Id) const;
  // Page given as decimal text (no integer reads as 0): its 1-based number within the
  // document that holds it, as decimal text; empty when no document holds it.
  std::string PageInDocument(std::string_view PageText) const;

  // Number of entries in the page table: one more than the highest page it has held.
  std::size_t PageDocumentsCount() const { return FPageCount; }

 protected:
  void ChildrenChanged() override;

 private:
  // One document's page range as the range index holds it.
  struct TRange {
    int64_t First;
    int64_t Last;
    TDorviXmlDocumentNode* Document;
  };
  // The document ranges sorted by first page, built on the first search after the
  // documents changed, so that a page is found by a binary search instead of a walk
  // over every document (links and attachments ask once each).
  void BuildRangeIndex() const;
  TDorviXmlDocumentNode* SearchDocumentOfPage(int64_t Page) const;

  mutable std::vector<TRange> FRanges;
  mutable bool FRangesValid = false;
  // Some ranges share pages: then the first document in list order is wanted, which
  // the sorted index does not give, and the documents are searched one by one.
  mutable bool FRangesOverlap = false;

  // The page table as runs of pages: first page -> last page and 1-based index into
  // FDocumentIds; a page in no run has no document. Page numbers come from the dossier
  // and may reach 2^31 - 1, so the table holds one entry per run, never one per page.
  struct TPageSpan {
    int64_t Last;
    uint32_t Index;
  };
  // Cuts the run that holds both Page - 1 and Page in two, at Page.
  void SplitPageSpanAt(int64_t Page);
  std::map<int64_t, TPageSpan> FPageSpans;
  std::size_t FPageCount = 0;
  std::vector<std::string> FDocumentIds;
};
