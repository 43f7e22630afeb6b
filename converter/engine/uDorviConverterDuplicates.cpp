// Steps 11 and 12: merging duplicate documents, and replacing a document's PDF by an
// equivalent rendition attachment after asking the person.

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "uDorviConverter.h"
#include "uDorviGlobals.h"
#include "uDorviQuestions.h"
#include "uDorviXml.h"
#include "uGlobalConfig.h"
#include "uUserInterface.h"

namespace {

// Names the attributes two documents must share to count as duplicates. Step 11 also groups
// documents by these two values before comparing, so a change here needs the matching change to
// the group key in CheckDuplicateDocuments.
constexpr const char* DocumentAttributes = "confidential,checksum";
constexpr const char* ReportDataAttributes =
    "companyFilenumber,date,validMonth,validDay,authors,source,owners,testFacility,glp,"
    "published,vertebrates,protect";
constexpr const char* AttachmentAttributes = "attachmentType,title,xlink:href,checksum";

bool IsElement(const TDorviXmlBaseNode& Node, std::string_view Name) {
  return Node.ElementName() == Name;
}

// Whether document B (the later one) is a duplicate of A: same confidentiality and
// checksum, the same number of children, the same report data when A's first child is
// one, and the same attachments position by position.
bool SameDocument(TDorviGlobals& Globals, const TDorviXmlBaseNode& A,
                  const TDorviXmlBaseNode& B) {
  if (!Globals.SameAttributes(A, B, DocumentAttributes)) return false;
  const auto& ChildrenA = A.Children();
  const auto& ChildrenB = B.Children();
  // Equal sizes are settled first because the code below indexes B's children by A's positions;
  // without this test a shorter B would be read past its end.
  if (ChildrenA.size() != ChildrenB.size()) return false;
  std::size_t First = 0;
  if (!ChildrenA.empty() && IsElement(*ChildrenA[0], "report-data")) {
    if (!Globals.SameAttributes(*ChildrenA[0], *ChildrenB[0], ReportDataAttributes))
      return false;
    First = 1;
  }
  // Starts after the report data when there is one: with report data and two attachments, k runs
  // over 1 and 2; without report data it starts at 0. The same attachments in another order
  // therefore do not match.
  for (std::size_t k = First; k < ChildrenA.size(); ++k)
    if (!Globals.SameAttributes(*ChildrenA[k], *ChildrenB[k], AttachmentAttributes))
      return false;
  return true;
}

// The toc nodes that carry an attribute (docId or targetId), by its value with ASCII
// letter case ignored, so that retargeting a removed document's references touches
// only those nodes instead of searching the whole toc once per node.
class TTocReferences {
public:
  // Walks the whole toc once and keeps plain pointers to its nodes, so the toc must outlive this
  // object and lose none of the indexed nodes while it is in use.
  TTocReferences(TDorviXmlBaseNode& Toc, std::string_view Attribute) : FAttribute(Attribute) {
    Collect(Toc);
  }

  // Every node whose attribute names From now names To.
  void Retarget(const std::string& From, const std::string& To) {
    // Collect never indexes an empty value, so an empty From has nothing to move. Ids that differ
    // only in letter case share one key and are left as they are.
    if (From.empty() || SameText(From, To)) return;
    const auto It = FNodes.find(LowerCaseAscii(From));
    if (It == FNodes.end()) return;
    // The list is moved out before its entry is erased, since erasing destroys the stored vector,
    // and before the lookup of To, which may insert a key and invalidate It.
    std::vector<TDorviXmlBaseNode*> Moved = std::move(It->second);
    FNodes.erase(It);
    for (TDorviXmlBaseNode* Node : Moved) Node->SetAttribute(FAttribute, To);
    // The moved nodes join those already filed under To, so the index keeps matching the toc and a
    // later Retarget away from To would find them as well.
    auto& Target = FNodes[LowerCaseAscii(To)];
    Target.insert(Target.end(), Moved.begin(), Moved.end());
  }

private:
  void Collect(TDorviXmlBaseNode& Node) {
    const std::string Value = Node.GetAttribute(FAttribute);
    if (!Value.empty()) FNodes[LowerCaseAscii(Value)].push_back(&Node);
    for (const auto& Child : Node.Children()) Collect(*Child);
  }

  std::string FAttribute;
  std::unordered_map<std::string, std::vector<TDorviXmlBaseNode*>> FNodes;
};

}  // namespace

// Keeps the earliest document of each set of duplicates, joins the titles, points the toc at the
// kept document and removes the later ones. DuplicatesMerged grows by one for each removal.
bool TDorviConverter::CheckDuplicateDocuments() {
  return RunStep(11, TStepKind::AbortableWarn, [this] {
    if (CreateDummyPdf) return;
    TDorviGlobals& Globals = DorviGlobals();
    TDorviXmlDocumentListNode* List = Xml->DocumentListNode();

    // A fixed copy of the child pointers, because destroying a duplicate shrinks the list; the
    // indices in Groups, PlaceInGroup and Removed all refer to this copy.
    std::vector<TDorviXmlBaseNode*> Documents;
    for (const auto& Child : List->Children()) Documents.push_back(Child.get());
    const std::size_t Count = Documents.size();

    // Only documents of equal confidentiality and checksum can be equal, so each
    // reference is compared with the later members of its own group only, in list
    // order: the same documents are kept and merged in the same order as when every
    // later document is compared.
    std::unordered_map<std::string, std::vector<std::size_t>> Groups;
    // Each entry points into Groups, so Groups must stay unchanged once these pointers are set.
    std::vector<const std::vector<std::size_t>*> GroupOf(Count);
    std::vector<std::size_t> PlaceInGroup(Count);
    for (std::size_t k = 0; k < Count; ++k) {
      const std::string Confidential = Documents[k]->GetAttribute("confidential");
      // The length in front keeps the two joined values apart: "a" with "bc" gives "1:abc", while
      // "ab" with "c" gives "2:abc". Without it both would share a key.
      const std::string Key = std::to_string(Confidential.size()) + ":" + Confidential +
                              Documents[k]->GetAttribute("checksum");
      auto& Group = Groups[Key];
      // The group's size before the insertion is the document's position in it. In a group holding
      // 0, 3 and 5, document 3 has place 1, so its comparisons start at place 2, which is document
      // 5.
      PlaceInGroup[k] = Group.size();
      Group.push_back(k);
    }
    for (const auto& [Key, Group] : Groups)
      for (const std::size_t k : Group) GroupOf[k] = &Group;

    // Built at the first merge only, so a run without duplicates never walks the toc for them.
    std::unique_ptr<TTocReferences> References, Links;
    std::vector<char> Removed(Count, 0);
    // Corrects the progress position for documents already gone. If document 1 of five was merged
    // into document 0, document 2 is reported at position 2 - 1 = 1 of the 4 that remain.
    std::size_t RemovedBefore = 0;
    for (std::size_t k = 0; k < Count; ++k) {
      if (Removed[k]) {
        ++RemovedBefore;
        continue;
      }
      if (Aborted()) break;
      TDorviXmlBaseNode* Reference = Documents[k];
      const std::string ReferenceId = Reference->GetAttribute("id");
      DoProgressCount(Reference, "Reference document " + ReferenceId,
                      static_cast<int>(List->Children().size()),
                      static_cast<int>(k - RemovedBefore));

      const std::vector<std::size_t>& Group = *GroupOf[k];
      for (std::size_t g = PlaceInGroup[k] + 1; g < Group.size(); ++g) {
        const std::size_t j = Group[g];
        if (Removed[j]) continue;
        // Leaves only the group's loop; the same test at the top of the outer loop stops the
        // remaining references.
        if (Aborted()) break;
        TDorviXmlBaseNode* Candidate = Documents[j];
        const std::string CandidateId = Candidate->GetAttribute("id");
        Notify(0, "comparing with document " + CandidateId);
        if (!SameDocument(Globals, *Reference, *Candidate)) continue;

        // Read again for each duplicate so that titles accumulate: "A" merged with "B" becomes "A,
        // B", and a further "B" adds nothing because it is already contained. An empty candidate
        // title adds nothing either.
        const std::string Title = Reference->GetAttribute("title");
        const std::string CandidateTitle = Candidate->GetAttribute("title");
        if (Title.find(CandidateTitle) == std::string::npos)
          Reference->SetAttribute("title", Title + ", " + CandidateTitle);
        if (!References) {
          References = std::make_unique<TTocReferences>(*Xml->TocNode(), "docId");
          Links = std::make_unique<TTocReferences>(*Xml->TocNode(), "targetId");
        }
        // Both kinds of reference move to the kept id before the candidate is destroyed, so the
        // toc does not go on naming a document that has left the list.
        References->Retarget(CandidateId, ReferenceId);
        Links->Retarget(CandidateId, ReferenceId);
        // The duplicate's PDF file stays in the output folder; only the tree loses it.
        Candidate->Destroy();
        // From here on Documents[j] must not be used; the outer loop and the group loop both test
        // this mark before touching the pointer.
        Removed[j] = 1;
        ++DuplicatesMerged;
      }
    }
  });
}

// Normalizes the text of the path alone, without looking at the disk, so "a/./b.pdf" and "a/b.pdf"
// share one entry. Every access to FPdfPageCounts by file name should use this key.
std::string TDorviConverter::PageCountKey(const std::string& FileName) {
  return std::filesystem::path(FileName).lexically_normal().string();
}

// Prefers the count already held for the file and reads the PDF only when there is none. A count
// read this way is not stored.
int TDorviConverter::DocumentPageCount(const std::string& FileName) {
  const auto Known = FPdfPageCounts.find(PageCountKey(FileName));
  return Known != FPdfPageCounts.end() ? Known->second : DorviGlobals().PageCount(FileName);
}

bool TDorviConverter::ReplaceDocumentsByAttachments() {
  return RunStep(12, TStepKind::AbortableWarn, [this] {
    if (CreateDummyPdf || Renditions == TRenditions::Keep) return;
    TDorviGlobals& Globals = DorviGlobals();
    TMsgButton ReplaceAnswer = TMsgButton::Yes;
    TMsgButton AttachmentCountAnswer = TMsgButton::Yes;
    TMsgButton DocumentCountAnswer = TMsgButton::Yes;
    TMsgButton PdfAAnswer = TMsgButton::Yes;
    bool AcceptEvery = false;
    // As the questions asked before the documents were bound ended.
    if (HoldsForTheRest(FReplaceAfter)) ReplaceAnswer = FReplaceAfter;
    PdfAAnswer = FPdfAAfter;
    AcceptEvery = FPdfAAfter == TMsgButton::YesToAll;
    // Decided before the run: nothing is asked; only PDF/A attachments replace.
    if (Renditions == TRenditions::Replace) {
      ReplaceAnswer = AttachmentCountAnswer = DocumentCountAnswer = TMsgButton::YesToAll;
      PdfAAnswer = TMsgButton::NoToAll;
    }

    const std::string VersionPath = GetVersionPath();
    const auto& Documents = Xml->DocumentListNode()->Children();
    const std::size_t DocumentCount = Documents.size();
    for (std::size_t d = 0; d < DocumentCount; ++d) {
      TDorviXmlBaseNode& Document = *Documents[d];
      // A document with two renditions of its page count may be replaced twice (the later
      // copy wins): it is still one document replaced.
      bool Replaced = false;
      const std::size_t ChildCount = Document.Children().size();
      for (std::size_t x = 0; x < ChildCount; ++x) {
        TDorviXmlBaseNode& Child = *Document.Children()[x];
        if (IsElement(Child, "attachment") && Child.GetAttribute("attachmentType") == "rendition") {
          const std::string A = VersionPath + Child.GetAttribute("xlink:href");
          const std::string P = VersionPath + Document.GetAttribute("xlink:href");
          bool Usable = AcceptEvery || Globals.IsPdfA1(A);
          const int PagesA = Globals.PageCount(A);
          const int PagesP = DocumentPageCount(P);

          // An unreadable page count is asked about once per kind until "Yes to all";
          // Cancel records the error and asks to stop the run.
          const auto AskUnreadable = [&](TMsgButton& Answer, const char* Kind,
                                         const std::string& Path) {
            if (Answer == TMsgButton::YesToAll) return;
            Answer = UserInterface().Ask(UnreadablePageCountQuestion(std::string(Kind) == "attachment", Path));
            if (Answer == TMsgButton::Cancel) {
              AddErrorFmt(("Page count of " + std::string(Kind) + " \"%s\" could not be read.").c_str(),
                          Path);
              Globals.SetAborted(true);
            }
          };
          const std::string AheadKey = Document.GetAttribute("id") + " " + Child.GetAttribute("id");
          if (const auto Given = FUnreadableAnswers.find(AheadKey); Given != FUnreadableAnswers.end()) {
            // Asked before the documents were bound, where a Cancel asked to stop already.
            if (PagesA < 0 && Given->second == TMsgButton::Cancel)
              AddErrorFmt("Page count of attachment \"%s\" could not be read.", A);
          } else if (Usable && PagesA < 0) {
            AskUnreadable(AttachmentCountAnswer, "attachment", A);
          }
          if (PagesP < 0) AskUnreadable(DocumentCountAnswer, "document", P);

          if (PagesA > 0 && PagesA == PagesP) {
            // Answered before the documents were bound, or asked now.
            const std::string Key = Document.GetAttribute("id") + " " + Child.GetAttribute("id");
            const std::string Naming = RenditionNaming(Document.GetAttribute("id"), {}, {}, std::filesystem::path(A).filename().string());
            TMsgButton Answer = ReplaceAnswer;
            if (const auto Given = FReplaceAnswers.find(Key); Given != FReplaceAnswers.end()) {
              // For this document alone: the questions before answered the others.
              Answer = Given->second == TMsgButton::YesToAll  ? TMsgButton::Yes
                       : Given->second == TMsgButton::NoToAll ? TMsgButton::No
                                                               : Given->second;
            } else if (!HoldsForTheRest(ReplaceAnswer)) {
              Answer = ReplaceAnswer = UserInterface().Ask(ReplaceDocumentQuestion(
                  Document.GetAttribute("title"), Child.GetAttribute("title"), PagesA, Naming));
            }
            if (Answer == TMsgButton::Cancel) {
              Globals.SetAborted(true);
            } else if (Answer == TMsgButton::Yes || Answer == TMsgButton::YesToAll) {
              const auto GivenPdfA = FPdfAAnswers.find(Key);
              if (!Usable && (GivenPdfA != FPdfAAnswers.end() ||
                              (PdfAAnswer != TMsgButton::No && PdfAAnswer != TMsgButton::NoToAll))) {
                PdfAAnswer = GivenPdfA != FPdfAAnswers.end() ? GivenPdfA->second
                                                             : UserInterface().Ask(UseNonPdfAQuestion(A, Naming));
                if (PdfAAnswer == TMsgButton::Cancel) Globals.SetAborted(true);
                if (PdfAAnswer == TMsgButton::Yes || PdfAAnswer == TMsgButton::YesToAll)
                  Usable = true;
                if (PdfAAnswer == TMsgButton::YesToAll) AcceptEvery = true;
              }
              if (Usable) {
                Notify(0, P);
                FPdfPageCounts.erase(PageCountKey(P));
                // A failed copy leaves the document as it was, and the checksum test
                // below tells that too.
                std::string Problem;
                if (!CopyFileTo(A, P, &Problem)) AddErrorFmt("Could not copy %s: %s", A, Problem);
                Document.SetAttribute("checksum", TGlobalConfig::FileChecksum(P));
                if (Child.GetAttribute("checksum") != Document.GetAttribute("checksum"))
                  AddError("Checksums differ from attachment to copied document");
                else if (!Replaced) {
                  Replaced = true;
                  ++DocumentsReplaced;
                }
              }
            }
          }
        }
        // Answers given before hold for their documents, wherever those come.
        if ((ReplaceAnswer == TMsgButton::NoToAll && FReplaceAnswers.empty()) || Aborted()) return;
      }
    }
  });
}
