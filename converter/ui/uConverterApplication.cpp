#include "uConverterApplication.h"

#include <QApplication>

#include "uProgramIdentity.h"

void InitConverterApplication() {
  SetProgramIdentity(ConverterIdentity);
  // The name only, no display name: Qt appends a display name to every window title
  // on a desktop (" — DORVI Conversion Program"), where each window has its own exact
  // title.
  QApplication::setApplicationName(QString::fromStdString(ConverterIdentity.ApplicationTitle));
  QApplication::setDesktopFileName(QStringLiteral("dorvi-converter"));
}
