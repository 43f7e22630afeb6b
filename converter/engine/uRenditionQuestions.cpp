/*
 * Builds the wording and button set for two kinds of question as plain values and shows nothing
 * itself. The line from RenditionNaming fits the Naming parameter of both question texts, which
 * set it as a paragraph of its own. An empty Naming drops that paragraph together with its blank
 * line.
 */
#include "uRenditionQuestions.h"

#include <cstdio>
#include <vector>

std::string RenditionNaming(const std::string& DocumentId, const std::string& TocNumber,
                            const std::string& TocTitle, const std::string& AttachmentFile) {
  std::vector<std::string> Parts;
  if (!DocumentId.empty()) Parts.push_back("Document " + DocumentId);
  if (!TocNumber.empty() || !TocTitle.empty()) {
    std::string Place = "table of contents";
    if (!TocNumber.empty()) Place += " " + TocNumber;
    if (!TocTitle.empty()) Place += " \"" + TocTitle + "\"";
    Parts.push_back(Place);
  }
  if (!AttachmentFile.empty()) Parts.push_back("attachment file \"" + AttachmentFile + "\"");
  std::string Line;
  // The comma goes before the second and later parts only, because Line is still empty at the
  // first: "Document D1" and file "a.pdf" give Document D1, attachment file "a.pdf".
  for (const std::string& Part : Parts) Line += (Line.empty() ? "" : ", ") + Part;
  // With nothing to name, the result stays empty without a lone full stop, which the question
  // texts test for.
  return Line.empty() ? Line : Line + ".";
}

std::string ReplaceQuestionText(const std::string& DocumentTitle, const std::string& AttachmentTitle, int Pages,
                                const std::string& Naming) {
  return "The document \"" + DocumentTitle + "\" appears to be similar to\r\nthe attachment \"" + AttachmentTitle +
         "\".\r\nThe page count is " + std::to_string(Pages) + ".\r\n\r\n" + (Naming.empty() ? "" : Naming + "\r\n\r\n") +
         "Do you want to replace the document by the original attachment?";
}

std::string PdfAWarningText(const std::string& Naming) {
  return "WARNING!\r\nThe attachment appears to be NOT PDF/A compliant! Using this attachment is not "
         "advisable!\r\n\r\n" +
         (Naming.empty() ? "" : Naming + "\r\n\r\n") + "Do you nevertheless want to use a non-PDF/A-compliant file?";
}

TMsgButtons RenditionButtons() {
  return TMsgButtons({TMsgButton::Yes, TMsgButton::No, TMsgButton::Cancel, TMsgButton::NoToAll, TMsgButton::YesToAll},
                     TMsgButton::No);
}

bool HoldsForTheRest(TMsgButton Answer) { return Answer == TMsgButton::NoToAll || Answer == TMsgButton::YesToAll; }
