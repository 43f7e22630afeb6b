// Steps 06 and 07: the documents with their PDF files, and the table of contents.
// For now both steps only take their place in the run: they send their notifications
// and report the run's state; the documents and entries are not built yet.

#include "uDorviConverter.h"

bool TDorviConverter::CreateDocuments() {
  return RunStep(6, TStepKind::AbortableWarn, [] {});
}

bool TDorviConverter::CreateDocument(TDorviXmlDocumentNode* /*Node*/, int& /*DocumentCounter*/,
                                     int /*FirstPage*/, int /*LastPage*/,
                                     const std::string& /*Title*/) {
  return !HasErrors();
}

bool TDorviConverter::FillTableOfContents() {
  return RunStep(7, TStepKind::Abortable, [] {});
}
