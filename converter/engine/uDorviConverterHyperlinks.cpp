// Step 08: the links drawn on the dossier's pages, each placed under the toc entry of the
// document that holds its source page.

#include <unordered_map>

#include "uDorviConverter.h"
#include "uDorviDocumentRanges.h"
#include "uDorviV2IndexFile.h"
#include "uDorviXml.h"
#include "uDorviXmlId.h"
#include "uGlobalConfig.h"

namespace {

// The entry under which step 07 made a document reference: its parent, or, when the
// reference was moved into an entry "Pages", the entry that received the "Pages" entry.
// Only step 07 gives an entry its parent's id followed by "r".
TDorviXmlBaseNode* HomeEntry(const TDorviXmlBaseNode* Reference) {
  TDorviXmlBaseNode* Parent = Reference->Parent();
  TDorviXmlBaseNode* Grand = Parent ? Parent->Parent() : nullptr;
  if (Grand && dynamic_cast<TDorviXmlTocEntryNode*>(Grand) &&
      Parent->GetAttribute("id") == Grand->GetAttribute("id") + "r")
    return Grand;
  return Parent;
}

// The first node of the toc, in tree order, that carries each docId (letter case
// ignored): the answer of a search from the top, kept for the whole step because the
// references do not change while the links are added.
class TReferenceIndex {
public:
  explicit TReferenceIndex(const TDorviXmlBaseNode& Toc) { Add(Toc); }
  const TDorviXmlBaseNode* Find(const std::string& DocumentId) const {
    const auto It = FFirst.find(LowerCaseAscii(DocumentId));
    return It == FFirst.end() ? nullptr : It->second;
  }

private:
  void Add(const TDorviXmlBaseNode& Node) {
    const std::string DocumentId = Node.GetAttribute("docId");
    if (!DocumentId.empty()) FFirst.emplace(LowerCaseAscii(DocumentId), &Node);
    for (const auto& Child : Node.Children()) Add(*Child);
  }
  std::unordered_map<std::string, const TDorviXmlBaseNode*> FFirst;
};

}  // namespace

bool TDorviConverter::CreateHyperlinks() {
  return RunStep(8, TStepKind::Abortable, [this] {
    if (!DcLnk) return;
    const TDorviXmlDocumentListNode* Documents = Xml->DocumentListNode();
    const TReferenceIndex References(*Xml->TocNode());

    const int Count = DcLnk->RowCount();
    for (int i = 0; i < Count; ++i) {
      if (Aborted()) break;
      const TDorviV2Row& Row = DcLnk->RowByIndex(i);
      const int SourcePage = DecimalOf(Row.Fields(2), 0);
      if (SourcePage <= 0) continue;
      const std::string DocumentId = Documents->DocumentIdOfPage(SourcePage);
      if (DocumentId.empty()) continue;
      const TDorviXmlBaseNode* Reference = References.Find(DocumentId);
      if (!Reference) continue;

      TDorviXmlHyperLinkNode* Link = Xml->AddHyperlink(HomeEntry(Reference));
      const std::string Id = MakeId(Row.Fields(0), idkHyperlink);
      Link->SetAttribute("id", Id);
      DoProgressCount(Link, Id, Count, i + 1);
      Link->SetAttribute("title", Row.Fields(1));
      Link->SetAttribute("sourceType", "document");
      Link->SetAttribute("sourcePage", Documents->PageInDocument(Row.Fields(2)));
      Link->SetAttribute("sourceX", Row.Fields(3));
      Link->SetAttribute("sourceY", Row.Fields(4));
      Link->SetAttribute("sourceW", Row.Fields(5));
      Link->SetAttribute("sourceH", Row.Fields(6));

      std::string TargetType, TargetId, TargetPage;
      const std::string& Kind = Row.Fields(7);
      switch (Kind.empty() ? ' ' : Kind.front()) {
        case 'F':
          TargetType = "attachment";
          TargetId = MakeId(Row.Fields(8), idkAttachment);
          break;
        case 'N':
          TargetType = "toc-entry";
          TargetId = MakeId(Row.Fields(8), idkTocEntry);
          break;
        case 'P': {
          TargetType = "document";
          const std::string Target = Documents->DocumentIdOfPageText(Row.Fields(8));
          const TDorviXmlBaseNode* TargetReference =
              Target.empty() ? nullptr : References.Find(Target);
          if (TargetReference) TargetId = HomeEntry(TargetReference)->GetAttribute("id");
          TargetPage = Documents->PageInDocument(Row.Fields(8));
          break;
        }
        default:
          AddError("targetType could not be set properly for hyperlink " + Row.Fields(0));
          break;
      }
      Link->SetAttribute("targetType", TargetType);
      Link->SetAttribute("targetId", TargetId);
      if (!TargetPage.empty()) Link->SetAttribute("targetPage", TargetPage);
      Link->SetAttribute("targetX", Row.Fields(9));
      Link->SetAttribute("targetY", Row.Fields(10));
    }
  });
}
