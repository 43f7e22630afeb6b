// Step 08: the hyperlinks of the dossier's pages. For now the step only takes its place
// in the run: it sends its notifications and reports the run's state.

#include "uDorviConverter.h"

bool TDorviConverter::CreateHyperlinks() {
  return RunStep(8, TStepKind::Abortable, [] {});
}
