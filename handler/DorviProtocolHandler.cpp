// The link handler: started by the desktop with a dorvi link, it opens the link's place
// when it is the registered handler; otherwise (or without a link) it shows its options
// window.

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstring>
#include <exception>

#include "uDlhGlobals.h"
#include "uDlhUrl.h"
#include "uQtPrograms.h"
#include "uQtUserInterface.h"
#include "ufrmDlhOptions.h"

namespace {

const char* const kUsage = R"(Usage: DorviProtocolHandler [LINK]

Opens a dorvi: link, such as dorvi://ABCDEFGH_07.00/D:IDD00003/2, in the web browser
on the viewer of the converted submission it names, when this program is the
registered handler of dorvi links (the desktop starts it for a click on such a link).
Without a link, or while this program is not the registered handler (no handler is
registered at all, or another program is), it shows its options window instead and
ignores the link; the window's button registers this program (or gives the scheme
back to the handler it remembered) and the window sets the global options path.

  -h, --help   print this help and exit

See man DorviProtocolHandler for the link types and the files it reads.
)";

}  // namespace

int main(int argc, char** argv) {
  // Answered before the window's platform is opened, so that it needs no display. A link
  // never starts with "-".
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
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
