/*
 * Gives each element class its name and declared attributes, writes the prologue before the tree,
 * and answers page questions for the document list. The list answers them from two sources that do
 * not feed each other: SetPageRange fills a table of page runs that yields document ids, while
 * DocumentOfPage and PageInDocument use the ranges stored in the document children. Those ranges
 * are indexed on the first search and again after a child joins or leaves, so even const searches
 * can write to the list's members.
 */
#include "uDorviXmlNodes.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "uVersionResource.h"

namespace {

// The decimal integer that the whole text spells (optional sign), or Fallback.
int64_t IntegerOf(std::string_view Text, int64_t Fallback) {
  // from_chars accepts a minus but no plus sign, so a leading plus is removed here.
  if (!Text.empty() && Text.front() == '+') Text.remove_prefix(1);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
  // The end test rejects trailing text: 12a gives Fallback, not 12. Leading blanks and numbers
  // beyond 64 bits also give Fallback.
  if (Text.empty() || error != std::errc() || end != Text.data() + Text.size()) return Fallback;
  return value;
}

}  // namespace

TDorviXmlRootNode::TDorviXmlRootNode()
    : TDorviXmlBaseNode("dorvi-xml",
                        "xmlVersion,xmlns:xsi,xsi:noNamespaceSchemaLocation,xmlns:xlink",
                        nullptr) {
  SetAttribute("xmlVersion", "03.00.00");
  SetAttribute("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
  SetAttribute("xsi:noNamespaceSchemaLocation", "utils/dorvi-3-0.xsd");
  // Binds the xlink prefix for the whole tree; the xlink:href attributes further down depend on
  // it.
  SetAttribute("xmlns:xlink", "http://www.w3.org/1999/xlink");
}

// Only this override adds the prologue. WriteXml is not virtual and writes the bare element, so
// the prologue cannot turn up inside the tree.
std::string TDorviXmlRootNode::GetXml() const {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<?xml-stylesheet type=\"text/xsl\" href=\"utils/dorvi-3-0.xsl\"?>\r\n"
      "<!-- Converted by DCV Version ";
  out += VersionText(false);
  out += " -->\r\n";
  ReserveXml(out, 0);
  WriteXml(out, 0);
  return out;
}

// The base constructor appends the node to Parent, so here and in the classes below the order of
// creation is the order of siblings in the output.
TDorviXmlVersionNode::TDorviXmlVersionNode(TDorviXmlBaseNode* Parent)
    : TDorviXmlBaseNode("version", "version,masterDate,issueDate", Parent) {}

TDorviXmlHeaderNode::TDorviXmlHeaderNode(TDorviXmlBaseNode* Parent)
    : TDorviXmlBaseNode("header",
                        "id,dossierTitle,dossierSubtitle,uniqueDossierID,authority,guideline,"
                        "regulation,rapporteur,changedVersion",
                        Parent) {}

TDorviXmlCompanyNode::TDorviXmlCompanyNode(TDorviXmlBaseNode* Parent)
    : TDorviXmlBaseNode("company", "id,name,code,country,countryCode,changedVersion", Parent) {}

TDorviXmlProductNode::TDorviXmlProductNode(TDorviXmlBaseNode* Parent)
    : TDorviXmlBaseNode("product", "id,name,formulation,annex,changedVersion", Parent) {}

TDorviXmlActiveSubstanceNode::TDorviXmlActiveSubstanceNode(TDorviXmlBaseNode* Parent)
    : TDorviXmlBaseNode("active-substance", "id,name,cipac,cas,annex,changedVersion", Parent) {}

TDorviXmlConcentrationNode::TDorviXmlConcentrationNode(TDorviXmlBaseNode* Parent)
    : TDorviXmlBaseNode("concentration",
                        "id,concentration,productId,substanceId,changedVersion", Parent) {}

TDorviXmlTocNode::TDorviXmlTocNode(TDorviXmlBaseNode* Parent)
    : TDorviXmlBaseNode("toc", "standardTocID,xlink:href", Parent) {}

TDorviXmlTocEntryNode::TDorviXmlTocEntryNode(TDorviXmlBaseNode* Parent)
    : TDorviXmlBaseNode("toc-entry",
                        "id,number,title,intentionallyLeftBlank,intentionallyLeftBlankComment",
                        Parent) {}

TDorviXmlDocumentRefNode::TDorviXmlDocumentRefNode(TDorviXmlBaseNode* Parent)
    : TDorviXmlBaseNode("document-ref", "docId,targetPage", Parent) {}

TDorviXmlHyperLinkNode::TDorviXmlHyperLinkNode(TDorviXmlBaseNode* Parent)
    : TDorviXmlBaseNode("hyperlink",
                        "id,title,targetType,sourceType,targetId,sourcePage,sourceX,sourceY,"
                        "sourceW,sourceH,targetPage,targetX,targetY,targetDestionation",
                        Parent) {}

TDorviXmlReportDataNode::TDorviXmlReportDataNode(TDorviXmlBaseNode* Parent)
    : TDorviXmlBaseNode("report-data",
                        "id,dossierFilenumber,companyFilenumber,date,validMonth,validDay,"
                        "authors,source,owners,testFacility,glp,published,vertebrates,protect,"
                        "changedVersion",
                        Parent) {}

TDorviXmlAttachmentNode::TDorviXmlAttachmentNode(TDorviXmlBaseNode* Parent)
    : TDorviXmlBaseNode("attachment",
                        "id,attachmentType,title,xlink:href,addedVersion,checksum,"
                        "changedVersion,comment",
                        Parent) {}

TDorviXmlAdditionalFilesListNode::TDorviXmlAdditionalFilesListNode(TDorviXmlBaseNode* Parent)
    : TDorviXmlBaseNode("additional-files-list", "", Parent) {}

TDorviXmlAdditionalFileNode::TDorviXmlAdditionalFileNode(TDorviXmlBaseNode* Parent)
    : TDorviXmlBaseNode("additional-file",
                        "id,comment,xlink:href,addedVersion,changedVersion,checksum", Parent) {}

// The page range starts as 0..0, so a new document holds page 0 until its range is set.
TDorviXmlDocumentNode::TDorviXmlDocumentNode(TDorviXmlBaseNode* Parent)
    : TDorviXmlBaseNode("document",
                        "id,title,xlink:href,confidential,operation,addedVersion,"
                        "changedVersion,checksum",
                        Parent) {}

TDorviXmlDocumentListNode::TDorviXmlDocumentListNode(TDorviXmlBaseNode* Parent)
    : TDorviXmlBaseNode("document-list", "", Parent) {}

void TDorviXmlDocumentListNode::SetPageRange(int32_t FirstPage, int32_t LastPage,
                                             std::string_view DocumentId) {
  if (LastPage < 0) return;
  // The table grows even when the range turns out to be empty: pages 5..3 raise the count to at
  // least 4 and map nothing. Widening before the addition keeps 2^31 - 1 from overflowing.
  FPageCount = std::max(FPageCount, static_cast<std::size_t>(LastPage) + 1);
  if (LastPage < FirstPage) return;
  // Pages below 0 have no entry in the table.
  const int64_t first = FirstPage < 0 ? 0 : FirstPage;
  const int64_t last = LastPage;
  // Index 0 means no document, which is why stored indexes are one higher than the position in
  // FDocumentIds.
  uint32_t index = 0;
  if (!DocumentId.empty()) {
    FDocumentIds.emplace_back(DocumentId);
    index = static_cast<uint32_t>(FDocumentIds.size());
  }
  // The new run replaces whatever covered its pages before.
  SplitPageSpanAt(first);
  // With both borders cut, the runs inside the range can be erased whole. If 0..9 belongs to A and
  // 3..5 is given to B, the cuts at 3 and 6 leave 0..2, 3..5 and 6..9; the middle run is then
  // replaced by B's.
  SplitPageSpanAt(last + 1);
  FPageSpans.erase(FPageSpans.lower_bound(first), FPageSpans.upper_bound(last));
  if (index != 0) FPageSpans.emplace(first, TPageSpan{last, index});
}

// Runs never overlap, so only the last run starting at or before Page can hold it.
void TDorviXmlDocumentListNode::SplitPageSpanAt(int64_t Page) {
  auto run = FPageSpans.upper_bound(Page);
  if (run == FPageSpans.begin()) return;
  --run;
  if (run->first < Page && run->second.Last >= Page) {
    // The tail is inserted while the run still has its old end, and the run is shortened
    // afterwards. Inserting into a map leaves the iterator valid.
    FPageSpans.emplace(Page, TPageSpan{run->second.Last, run->second.Index});
    run->second.Last = Page - 1;
  }
}

std::string TDorviXmlDocumentListNode::DocumentIdOfPage(int64_t Page) const {
  if (Page < 0 || static_cast<uint64_t>(Page) >= FPageCount) return {};
  auto run = FPageSpans.upper_bound(Page);
  if (run == FPageSpans.begin()) return {};
  --run;
  // The run found may end before Page; the page then lies in a gap and has no document.
  return run->second.Last >= Page ? FDocumentIds[run->second.Index - 1] : std::string();
}

std::string TDorviXmlDocumentListNode::DocumentIdOfPageText(std::string_view PageText) const {
  return DocumentIdOfPage(IntegerOf(PageText, -1));
}

// Only marks the index as stale, because a joining child is still under construction and
// dynamic_cast would not yet see it as a document. The mark also keeps searches from using index
// entries of removed documents.
void TDorviXmlDocumentListNode::ChildrenChanged() { FRangesValid = false; }

void TDorviXmlDocumentListNode::BuildRangeIndex() const {
  FRanges.clear();
  for (const auto& child : Children()) {
    auto* document = dynamic_cast<TDorviXmlDocumentNode*>(child.get());
    // A range whose last page lies before its first holds no page.
    if (document && document->FirstPage <= document->LastPage)
      FRanges.push_back({document->FirstPage, document->LastPage, document});
  }
  std::stable_sort(FRanges.begin(), FRanges.end(),
                   [](const TRange& a, const TRange& b) { return a.First < b.First; });
  // Comparing neighbours is enough, since the ranges are sorted by first page and none is empty.
  // 0..4 and 5..9 are separate, while 0..4 and 4..9 share page 4.
  FRangesOverlap = false;
  for (std::size_t i = 1; i < FRanges.size() && !FRangesOverlap; ++i)
    FRangesOverlap = FRanges[i].First <= FRanges[i - 1].Last;
  FRangesValid = true;
}

TDorviXmlDocumentNode* TDorviXmlDocumentListNode::DocumentOfPage(int64_t Page) const {
  if (!FRangesValid) BuildRangeIndex();
  if (!FRangesOverlap) {
    const auto after = std::upper_bound(
        FRanges.begin(), FRanges.end(), Page,
        [](int64_t page, const TRange& range) { return page < range.First; });
    // Page lies before the first range, or the index is empty.
    if (after == FRanges.begin()) return nullptr;
    const TRange& range = *std::prev(after);
    const TDorviXmlDocumentNode* document = range.Document;
    // A range changed since the index was built: build it again and search once more.
    if (document->FirstPage != range.First || document->LastPage != range.Last) {
      // Setting FirstPage or LastPage does not call ChildrenChanged, and only the candidate is
      // compared here, so ranges must be final before the first search. The walk follows because
      // the rebuilt ranges may overlap.
      BuildRangeIndex();
      return SearchDocumentOfPage(Page);
    }
    return Page <= range.Last ? range.Document : nullptr;
  }
  return SearchDocumentOfPage(Page);
}

TDorviXmlDocumentNode* TDorviXmlDocumentListNode::SearchDocumentOfPage(int64_t Page) const {
  for (const auto& child : Children()) {
    auto* document = dynamic_cast<TDorviXmlDocumentNode*>(child.get());
    if (document && document->FirstPage <= Page && document->LastPage >= Page) return document;
  }
  return nullptr;
}

TDorviXmlDocumentNode* TDorviXmlDocumentListNode::DocumentById(std::string_view Id) const {
  for (const auto& child : Children()) {
    auto* document = dynamic_cast<TDorviXmlDocumentNode*>(child.get());
    // A document without an id reads as empty, so an empty Id returns the first such document.
    if (document && document->GetAttribute("id") == Id) return document;
  }
  return nullptr;
}

std::string TDorviXmlDocumentListNode::PageInDocument(std::string_view PageText) const {
  const int64_t page = IntegerOf(PageText, 0);
  const TDorviXmlDocumentNode* document = DocumentOfPage(page);
  if (!document) return {};
  // For a document on pages 10..14, page 12 gives 12 - 10 + 1 = 3.
  return std::to_string(page - document->FirstPage + 1);
}
