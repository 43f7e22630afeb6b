/*
 * Builds an XML tree with a fixed skeleton and turns it into text whose line breaks are all CRLF.
 * The constructor sets up a version node with the header, contents, document list and additional
 * files below it, and keeps pointers to them. The Add methods hang new nodes below one of these
 * sections or below a parent the caller passes, and return the node for filling in. The Find
 * methods search a single section by id. Only the root is held by a unique_ptr; every other node
 * is created with new and given its parent.
 */
#include "uDorviXml.h"

#include <stdexcept>

namespace {

// Factories below the skeleton need a parent node to attach to.
TDorviXmlBaseNode* Required(TDorviXmlBaseNode* Parent, const char* Operation) {
  // Thrown before the new node's constructor runs, so a null parent leaves the tree unchanged.
  if (!Parent) throw std::invalid_argument(std::string(Operation) + " needs a parent node");
  return Parent;
}

// True when every CR is followed by LF and every LF preceded by CR.
bool AllLineBreaksCrLf(std::string_view Text) {
  // Each accepted pair is skipped whole by the step of 2: in "a\r\nb" the break is found at 1 and
  // the search goes on at 3. A text without breaks passes.
  for (std::size_t i = Text.find_first_of("\r\n"); i != std::string_view::npos;
       i = Text.find_first_of("\r\n", i + 2)) {
    if (Text[i] == '\n' || i + 1 >= Text.size() || Text[i + 1] != '\n') return false;
  }
  return true;
}

}  // namespace

TDorviXml::TDorviXml() : FRoot(std::make_unique<TDorviXmlRootNode>()) {
  // The version node must exist first, as the four sections take it as their parent.
  FVersion = new TDorviXmlVersionNode(FRoot.get());
  FHeader = new TDorviXmlHeaderNode(FVersion);
  FToc = new TDorviXmlTocNode(FVersion);
  FDocumentList = new TDorviXmlDocumentListNode(FVersion);
  FAdditionalFiles = new TDorviXmlAdditionalFilesListNode(FVersion);
}

TDorviXml::~TDorviXml() = default;

std::string TDorviXml::GetXml() const { return FRoot->GetXml(); }

std::string TDorviXml::GetFileText() const {
  std::string text = GetXml();
  const bool endsWithBreak = !text.empty() && (text.back() == '\n' || text.back() == '\r');
  // Text already in the right form is returned without being rebuilt; an empty text also leaves
  // here and stays empty.
  if (AllLineBreaksCrLf(text)) {
    if (!text.empty() && !endsWithBreak) text += "\r\n";
    return text;
  }
  std::string out;
  // Room for added CRs, guessed at one per 16 characters; a low guess only costs a reallocation.
  out.reserve(text.size() + text.size() / 16 + 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      out += "\r\n";
      // Takes the LF of a pair together with its CR, which would otherwise give two breaks.
      // "a\r\nb\nc\r" becomes "a\r\nb\r\nc\r\n".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  if (!endsWithBreak) out += "\r\n";
  return out;
}

TDorviXmlBaseNode* TDorviXml::FindInHeader(std::string_view Id) const {
  return FHeader->FindByAttribute("id", Id);
}

TDorviXmlBaseNode* TDorviXml::FindTocEntry(std::string_view Id) const {
  return FToc->FindByAttribute("id", Id);
}

TDorviXmlCompanyNode* TDorviXml::AddCompany() { return new TDorviXmlCompanyNode(FHeader); }

TDorviXmlProductNode* TDorviXml::AddProduct() { return new TDorviXmlProductNode(FHeader); }

TDorviXmlActiveSubstanceNode* TDorviXml::AddActiveSubstance() {
  return new TDorviXmlActiveSubstanceNode(FHeader);
}

TDorviXmlConcentrationNode* TDorviXml::AddConcentration() {
  return new TDorviXmlConcentrationNode(FHeader);
}

TDorviXmlTocEntryNode* TDorviXml::AddTocEntry(TDorviXmlBaseNode* Parent) {
  // A null Parent is allowed here, unlike in the factories that use Required, and makes a
  // top-level entry.
  return new TDorviXmlTocEntryNode(Parent ? Parent : FToc);
}

TDorviXmlDocumentRefNode* TDorviXml::AddDocumentRef(TDorviXmlBaseNode* TocEntry) {
  return new TDorviXmlDocumentRefNode(Required(TocEntry, "AddDocumentRef"));
}

TDorviXmlHyperLinkNode* TDorviXml::AddHyperlink(TDorviXmlBaseNode* Parent) {
  return new TDorviXmlHyperLinkNode(Required(Parent, "AddHyperlink"));
}

TDorviXmlDocumentNode* TDorviXml::AddDocument() {
  return new TDorviXmlDocumentNode(FDocumentList);
}

TDorviXmlReportDataNode* TDorviXml::AddReportData(TDorviXmlBaseNode* Document) {
  return new TDorviXmlReportDataNode(Required(Document, "AddReportData"));
}

TDorviXmlAttachmentNode* TDorviXml::AddAttachment(TDorviXmlBaseNode* Document) {
  return new TDorviXmlAttachmentNode(Required(Document, "AddAttachment"));
}

TDorviXmlAdditionalFileNode* TDorviXml::AddAdditionalFile() {
  return new TDorviXmlAdditionalFileNode(FAdditionalFiles);
}
