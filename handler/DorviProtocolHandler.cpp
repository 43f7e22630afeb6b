// The link handler: started by the desktop with a dorvi link, it opens the link's place
// when it is the registered handler; otherwise (or without a link) it shows its options
// window.

#include <QApplication>
#include <QIcon>
#include <exception>

#include "uDlhGlobals.h"
#include "uDlhUrl.h"
#include "uQtPrograms.h"
#include "uQtUserInterface.h"
#include "ufrmDlhOptions.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("DORVI Protocol Handler"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/DorviProtocolHandler.png")));
  SetProgramIdentity(HandlerIdentity);
  TQtUserInterface ui;
  ui.OnFileDialogShow = [](QFileDialog& Dialog) { TfrmDlhOptions::dlgFileOpenShow(Dialog); };
  TUserInterfaceScope uiScope(ui);

  // An unexpected error (a link-registration file that cannot be written, say) is shown
  // and ends the program.
  try {
    TDlhGlobals& globals = DlhGlobals();
    RunHandler(globals, ProgramArguments(argc, argv), [&globals] {
      TfrmDlhOptions form(globals);
      form.exec();
    });
    return 0;
  } catch (const std::exception& e) {
    ShowError(e.what());
    return 1;
  }
}
