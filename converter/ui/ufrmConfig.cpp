#include "ufrmConfig.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <exception>

#include "uConversionRun.h"
#include "uDirectoryEdit.h"
#include "uDorviDocumentCache.h"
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
  setFixedSize(433, 235);
  ui->edtGlobalOptionPath->DialogTitle = QStringLiteral("Select the target path...");
  ui->edtGlobalOptionPath->MayCreateFolder = true;
  ui->edtCacheFolder->DialogTitle = QStringLiteral("Select the document cache folder...");
  connect(ui->bbtnEmptyCache, &QPushButton::clicked, this, [this] { bbtnEmptyCacheClick(); });
  connect(ui->edtCacheFolder, &TDirectoryEdit::textChanged, this, [this] { ShowCacheSize(); });
}

TfrmConfig::~TfrmConfig() = default;

void TfrmConfig::FormShow() {
  TDorviGlobals& Globals = DorviGlobals();
  ui->edtGlobalOptionPath->setText(QString::fromStdString(Globals.GetGlobalOptionPath()));
  ui->chkTiffToPdf->setChecked(!Globals.GetCreateDummyPdf());
  ui->sedBindingJobs->setValue(StoredBindingJobs());
  ui->edtCacheFolder->setText(QString::fromStdString(CacheFolderOf()));
  ui->sedCacheMaxMB->setValue(int(StoredCacheMaxMB()));
  ShowCacheSize();
}

// The folder the field names, as a run would take it.
static std::string ChosenCacheFolder(const Ui::TfrmConfig& Form) {
  return CacheFolderOf(Form.edtCacheFolder->text().toStdString());
}

void TfrmConfig::ShowCacheSize() {
  const double MiB = double(TDorviDocumentCache::FolderSize(ChosenCacheFolder(*ui))) / (1 << 20);
  ui->lblCacheSize->setText(QStringLiteral("Holds %1 MiB,").arg(MiB, 0, 'f', 1));
}

void TfrmConfig::bbtnEmptyCacheClick() {
  TDorviDocumentCache::Empty(ChosenCacheFolder(*ui));
  ShowCacheSize();
}

void TfrmConfig::Apply() {
  TDorviGlobals& Globals = DorviGlobals();
  Globals.SetGlobalOptionPath(ui->edtGlobalOptionPath->text().toStdString());
  Globals.SetCreateDummyPdf(!ui->chkTiffToPdf->isChecked());
  StoreBindingJobs(ui->sedBindingJobs->value());
  // The default folder is stored as no choice, so that it follows $XDG_CACHE_HOME.
  const std::string Folder = ChosenCacheFolder(*ui);
  StoreCacheFolder(Folder == TDorviDocumentCache::DefaultFolder() ? std::string() : Folder);
  StoreCacheMaxMB(ui->sedCacheMaxMB->value());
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
