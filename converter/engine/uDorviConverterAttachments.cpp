// Steps 09 and 10: the attachments and the additional files. For now both steps only
// take their place in the run: they send their notifications and report the run's state.

#include "uDorviConverter.h"

bool TDorviConverter::CopyAttachments() {
  return RunStep(9, TStepKind::AbortableWarn, [] {});
}

bool TDorviConverter::CopyAdditionalFiles() {
  return RunStep(10, TStepKind::Abortable, [] {});
}
