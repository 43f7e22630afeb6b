#include "ufrmConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <exception>
#include <stdexcept>
#include <vector>

#include "uConversionRun.h"
#include "uDirectoryEdit.h"
#include "uDorviGlobals.h"
#include "uDorviPdf.h"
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
  setFixedSize(433, 214);
  ui->edtGlobalOptionPath->DialogTitle = QStringLiteral("Select the target path...");
  connect(ui->chkTextRecognition, &QCheckBox::toggled, ui->cbxTextLanguages, &QWidget::setEnabled);
}

TfrmConfig::~TfrmConfig() = default;

void TfrmConfig::FormShow() {
  TDorviGlobals& Globals = DorviGlobals();
  ui->edtGlobalOptionPath->setText(QString::fromStdString(Globals.GetGlobalOptionPath()));
  ui->chkTiffToPdf->setChecked(!Globals.GetCreateDummyPdf());
  ui->sedBindingJobs->setValue(StoredBindingJobs());

  // The languages the converter program can recognise; typed lists ("eng+deu") too.
  std::vector<std::string> Installed;
  InstalledTextRecognitionLanguages(Globals.ConverterPath, Installed);
  ui->cbxTextLanguages->clear();
  QString List;
  for (const std::string& Language : Installed) {
    ui->cbxTextLanguages->addItem(QString::fromStdString(Language));
    List += (List.isEmpty() ? "" : ", ") + QString::fromStdString(Language);
  }
  ui->lblTextLanguagesInstalled->setText(
      Installed.empty() ? QStringLiteral("No recognition languages are installed (Debian package tesseract-ocr-eng).")
                        : QStringLiteral("Installed: ") + List + QStringLiteral(" (more: Debian packages tesseract-ocr-LANG)"));
  const std::string Stored = Globals.GetTextRecognition();
  ui->cbxTextLanguages->setCurrentText(QString::fromStdString(Stored.empty() ? DefaultTextRecognition : Stored));
  ui->chkTextRecognition->setChecked(!Stored.empty());
  ui->cbxTextLanguages->setEnabled(!Stored.empty());
}

void TfrmConfig::Apply() {
  TDorviGlobals& Globals = DorviGlobals();
  std::string Languages;
  if (ui->chkTextRecognition->isChecked()) {
    Languages = ui->cbxTextLanguages->currentText().trimmed().toStdString();
    if (Languages.empty()) Languages = DefaultTextRecognition;
    // Refused before anything is stored.
    if (!IsTextRecognitionList(Languages))
      throw std::invalid_argument("\"" + Languages + "\" is not a list of text recognition languages (such as eng or eng+deu).");
  }
  Globals.SetGlobalOptionPath(ui->edtGlobalOptionPath->text().toStdString());
  Globals.SetCreateDummyPdf(!ui->chkTiffToPdf->isChecked());
  StoreBindingJobs(ui->sedBindingJobs->value());
  Globals.SetTextRecognition(Languages);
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
