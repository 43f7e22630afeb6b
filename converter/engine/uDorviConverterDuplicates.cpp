// Steps 11 and 12: merging duplicate documents and replacing documents by equivalent
// attachments. For now both steps only take their place in the run: they send their
// notifications and report the run's state.

#include "uDorviConverter.h"

bool TDorviConverter::CheckDuplicateDocuments() {
  return RunStep(11, TStepKind::AbortableWarn, [] {});
}

bool TDorviConverter::ReplaceDocumentsByAttachments() {
  return RunStep(12, TStepKind::AbortableWarn, [] {});
}
