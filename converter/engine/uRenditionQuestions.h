#pragma once
// The questions about replacing a document by its equivalent attachment, as the run asks
// them before the documents are bound and, for what it could not foresee, when it
// replaces them: their texts and buttons.

#include <string>

#include "uUserInterface.h"

// Which document and attachment a question is about, in one line: "Document IDD00003,
// table of contents 3.2 "Toxicology", attachment file "Study_(12).pdf"." Parts that are
// empty are left out.
std::string RenditionNaming(const std::string& DocumentId, const std::string& TocNumber,
                            const std::string& TocTitle, const std::string& AttachmentFile);

// The question whether to replace the document by the attachment, with the naming line
// (when given) before its last sentence.
std::string ReplaceQuestionText(const std::string& DocumentTitle, const std::string& AttachmentTitle, int Pages,
                                const std::string& Naming);

// The warning about an attachment that is not PDF/A, with the naming line (when given)
// before its question.
std::string PdfAWarningText(const std::string& Naming);

// The buttons of both: Yes, No, Cancel, No to all, Yes to all; Enter keeps the document.
TMsgButtons RenditionButtons();

// The answer for one document when Answer was given to a question about another: "to
// all" answers hold for the rest, the others for that document alone.
bool HoldsForTheRest(TMsgButton Answer);
