// Before step 06: the questions of step 12 that the tables and the attachment files
// already answer, asked before any page is bound, so that a long run never waits for a
// person after its long work.

#include <filesystem>
#include <system_error>

#include "uCaseInsensitiveLookup.h"
#include "uDorviConverter.h"
#include "uDorviGlobals.h"
#include "uDorviV2IndexFile.h"
#include "uDorviXmlId.h"
#include "uGlobalConfig.h"
#include "uDorviQuestions.h"
#include "uTextFunctions.h"

namespace fs = std::filesystem;

void TDorviConverter::AskRenditionsAhead() {
  FReplaceAnswers.clear();
  FPdfAAnswers.clear();
  FUnreadableAnswers.clear();
  FReplaceAfter = FPdfAAfter = TMsgButton::Yes;
  if (CreateDummyPdf || Renditions != TRenditions::Ask || !DcCcf || !DcToc || !DcPag || !DhVol) return;
  // A table that cannot be read ends the run in the step that reads it, which tells it;
  // here it only ends the questions asked ahead.
  try {
    AskRenditionsOf(PlanDocuments());
  } catch (const std::exception&) {
  }
}

void TDorviConverter::AskRenditionsOf(const TDorviRangePlan& Plan) {
  if (Plan.Unassigned) return;  // step 06 ends the run with its error
  TDorviGlobals& Globals = DorviGlobals();

  // The first toc entry of each first page: the document's place in the contents.
  std::unordered_map<int, std::pair<std::string, std::string>> Places;
  for (int i = 0; i < DcToc->RowCount(); ++i) {
    const TDorviV2Row& Row = DcToc->RowByIndex(i);
    const int FirstPage = DecimalOf(Row.Fields(4), 0);
    if (FirstPage > 0) Places.try_emplace(FirstPage, Row.Fields(5), Row.Fields(6));
  }

  // As step 12 remembers them: a "to all" answer holds for the rest, and after a No to
  // the PDF/A warning no other attachment that is not PDF/A is used.
  TMsgButton Replace = TMsgButton::No, PdfA = TMsgButton::Yes, Unreadable = TMsgButton::Yes;
  for (int i = 0; i < DcCcf->RowCount() && !Aborted(); ++i) {
    const TDorviV2Row& Row = DcCcf->RowByIndex(i);
    if (Row.Count() < 8) continue;
    const std::string Number = Row.Fields(0), VolumeId = Row.Fields(1);
    const int Page = DecimalOf(Row.Fields(3), 0);
    if (Page <= 0) continue;
    const std::string Title = Row.Fields(5), Extension = Row.Fields(6);
    if (AttachmentTypes[Globals.AttachmentTypeIndex(Extension)].Name != std::string("rendition")) continue;
    // The document whose pages hold the attachment's page, as step 09 finds it.
    int Document = -1;
    for (std::size_t d = 0; d < Plan.Ranges.size(); ++d)
      if (Plan.Ranges[d].FirstPage <= Page && Page <= Plan.Ranges[d].LastPage) Document = int(d);
    if (Document < 0) continue;
    const TDorviDocumentRange& Range = Plan.Ranges[std::size_t(Document)];
    // Only a volume whose folder is known already: finding one may ask, which is for
    // the documents' own turn. A number that is not plain digits is never read.
    const std::string Directory = VolumePath(FindVolumeName(VolumeId));
    bool Digits = !Number.empty();
    for (const char C : Number) Digits = Digits && C >= '0' && C <= '9';
    if (Directory.empty() || !Digits) continue;
    const std::optional<std::string> Source = FindPathIgnoringCase(CcfSourcePath(Directory, Number));
    std::error_code Ec;
    if (!Source || !fs::is_regular_file(*Source, Ec)) continue;
    const int Pages = Globals.PageCount(*Source);
    const std::string DocumentId = MakeIdFromNumber(Document + 1, idkDocument);
    const std::string Key = DocumentId + " " + MakeId(Number, idkAttachment);
    if (Pages < 0) {
      // A PDF/A attachment whose pages cannot be counted is asked about now as well;
      // the error of a Cancel whose stop was declined is recorded when step 12 comes.
      if (Unreadable != TMsgButton::YesToAll && Globals.IsPdfA1(*Source)) {
        Unreadable = UserInterface().Ask(UnreadablePageCountQuestion(true, *Source));
        if (Unreadable == TMsgButton::Cancel) Globals.SetAborted(true);
      }
      FUnreadableAnswers[Key] = Unreadable;
      if (Unreadable == TMsgButton::Cancel) Unreadable = TMsgButton::Yes;
      continue;
    }
    if (Pages == 0 || Pages != ListedPages(Range.FirstPage, Range.LastPage)) continue;

    const auto Place = Places.find(Range.FirstPage);
    const std::string Naming =
        RenditionNaming(DocumentId, Place != Places.end() ? Place->second.first : "",
                        Place != Places.end() ? Place->second.second : "",
                        SafeFileName(Title + "_(" + Number + ")." + Extension));
    if (!HoldsForTheRest(Replace))
      Replace = UserInterface().Ask(ReplaceDocumentQuestion(Range.Title, Title, Pages, Naming));
    if (Replace == TMsgButton::Cancel) {
      Globals.SetAborted(true);
      // Declined: the document is asked about again when step 12 comes.
      continue;
    }
    FReplaceAnswers[Key] = Replace;
    const bool Replacing = Replace == TMsgButton::Yes || Replace == TMsgButton::YesToAll;
    if (!Replacing || Globals.IsPdfA1(*Source)) continue;
    if (PdfA != TMsgButton::No && PdfA != TMsgButton::NoToAll && PdfA != TMsgButton::YesToAll)
      PdfA = UserInterface().Ask(UseNonPdfAQuestion(*Source, Naming));
    if (PdfA == TMsgButton::Cancel) {
      Globals.SetAborted(true);
      PdfA = TMsgButton::Yes;
      continue;
    }
    // Also where it was not asked (after a No): step 12 meets the documents in another
    // order than the attachment table's.
    FPdfAAnswers[Key] = PdfA;
  }
  if (HoldsForTheRest(Replace)) FReplaceAfter = Replace;
  FPdfAAfter = PdfA;
}
