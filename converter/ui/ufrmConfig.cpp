#include "ufrmConfig.h"

#include <QCheckBox>
#include <QSpinBox>
#include <exception>

#include "uConversionRun.h"
#include "uDirectoryEdit.h"
#include "uDorviGlobals.h"
#include "uGlobalConfig.h"
#include "uUserInterface.h"
#include "ui_ufrmConfig.h"

TfrmConfig::TfrmConfig(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TfrmConfig>()) {
  ui->setupUi(this);
  QPalette White = palette();
  White.setColor(QPalette::Window, Qt::white);
  setPalette(White);
  setFixedSize(433, 160);
  ui->edtGlobalOptionPath->DialogTitle = QStringLiteral("Select the target path...");
  ui->edtGlobalOptionPath->MayCreateFolder = true;
}

TfrmConfig::~TfrmConfig() = default;

void TfrmConfig::FormShow() {
  TDorviGlobals& Globals = DorviGlobals();
  ui->edtGlobalOptionPath->setText(QString::fromStdString(Globals.GetGlobalOptionPath()));
  ui->chkTiffToPdf->setChecked(!Globals.GetCreateDummyPdf());
  ui->sedBindingJobs->setValue(StoredBindingJobs());
}

void TfrmConfig::Apply() {
  TDorviGlobals& Globals = DorviGlobals();
  Globals.SetGlobalOptionPath(ui->edtGlobalOptionPath->text().toStdString());
  Globals.SetCreateDummyPdf(!ui->chkTiffToPdf->isChecked());
  StoreBindingJobs(ui->sedBindingJobs->value());
}

bool ShowConfigDialog(QWidget* Parent) {
  TfrmConfig Dialog(Parent);
  try {
    Dialog.FormShow();
  } catch (const std::exception& E) {
    UserInterface().ShowMessage(TMsgKind::Error, ProgramIdentity().ApplicationTitle, E.what());
    return false;
  }
  if (Dialog.exec() != QDialog::Accepted) return false;
  try {
    Dialog.Apply();
  } catch (const std::exception& E) {
    UserInterface().ShowMessage(TMsgKind::Error, ProgramIdentity().ApplicationTitle, E.what());
    return false;
  }
  return true;
}
