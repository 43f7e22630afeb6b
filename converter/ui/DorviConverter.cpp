// DorviConverter: the converter's window. Converts a DORVI V2 dossier into a DORVI.xml
// (v3) submission with the same engine and settings as dorvi-convert.

#include <QApplication>
#include <cstdio>

#include "uCmdLineSwitch.h"
#include "uConverterApplication.h"
#include "uQtPrograms.h"
#include "uQtUserInterface.h"
#include "ufrmMain.h"

int main(int argc, char** argv) {
  // Answered before the window's platform is opened, so that it needs no display.
  if (HelpRequested(ProgramArguments(argc, argv))) {
    std::fputs(ConverterUsageText().c_str(), stdout);
    return 0;
  }
  QApplication App(argc, argv);
  InitConverterApplication();
  TQtUserInterface Ui;
  TfrmMain Window(Ui, ProgramArguments(argc, argv));
  Window.show();
  return App.exec();
}
