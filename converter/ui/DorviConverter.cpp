// DorviConverter: the converter's window. Converts a DORVI V2 dossier into a DORVI.xml
// (v3) submission with the same engine and settings as dorvi-convert.

#include <QApplication>

#include "uConverterApplication.h"
#include "uQtPrograms.h"
#include "uQtUserInterface.h"
#include "ufrmMain.h"

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  InitConverterApplication();
  TQtUserInterface Ui;
  TfrmMain Window(Ui, ProgramArguments(argc, argv));
  Window.show();
  return App.exec();
}
