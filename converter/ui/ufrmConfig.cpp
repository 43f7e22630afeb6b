/*
 * Lets the person change the stored conversion settings and empty the document cache.
 * ShowConfigDialog builds the dialog, has FormShow fill the controls from the stored settings,
 * runs it modally and, after OK, has Apply write the controls back. In between, accept keeps the
 * dialog open while the chosen recognition languages are unusable. Edits are stored in Apply and
 * so are lost on cancel, but emptying the cache takes effect at once, whether or not OK follows.
 */
#include "ufrmConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <vector>

#include "uConversionRun.h"
#include "uDirectoryEdit.h"
#include "uDorviDocumentCache.h"
#include "uDorviGlobals.h"
#include "uDorviPdf.h"
#include "uGlobalConfig.h"
#include "uUserInterface.h"
#include "ui_ufrmConfig.h"

// Sets up the look and the signals only; the values come later from FormShow, so that an error in
// reading them can be caught by ShowConfigDialog.
TfrmConfig::TfrmConfig(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TfrmConfig>()) {
  ui->setupUi(this);
  QPalette White = palette();
  White.setColor(QPalette::Window, Qt::white);
  setPalette(White);
  // The width stays for good; the height is only a start, which FitHeight adjusts once the
  // controls are filled.
  setFixedSize(433, 311);
  ui->edtGlobalOptionPath->DialogTitle = QStringLiteral("Select the target path...");
  ui->edtGlobalOptionPath->MayCreateFolder = true;
  connect(ui->chkTextRecognition, &QCheckBox::toggled, ui->cbxTextLanguages, &QWidget::setEnabled);
  connect(ui->chkTextRecognition, &QCheckBox::toggled, ui->chkRotatePages, &QWidget::setEnabled);
  ui->edtCacheFolder->DialogTitle = QStringLiteral("Select the document cache folder...");
  connect(ui->bbtnEmptyCache, &QPushButton::clicked, this, [this] { bbtnEmptyCacheClick(); });
  connect(ui->edtCacheFolder, &TDirectoryEdit::textChanged, this, [this] { ShowCacheSize(); });
}

// Defined here because deleting the unique_ptr's object needs the complete Ui::TfrmConfig, which
// the header only declares.
TfrmConfig::~TfrmConfig() = default;

void TfrmConfig::FormShow() {
  TDorviGlobals& Globals = DorviGlobals();
  ui->edtGlobalOptionPath->setText(QString::fromStdString(Globals.GetGlobalOptionPath()));
  // The box is the inverse of the stored flag: placeholder PDFs on means unticked. Apply inverts
  // it back.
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
  // An empty stored value means recognition is off. The language field then gets the default, so
  // that ticking the box starts from a usable choice.
  const std::string Stored = Globals.GetTextRecognition();
  ui->cbxTextLanguages->setCurrentText(QString::fromStdString(Stored.empty() ? DefaultTextRecognition : Stored));
  ui->chkTextRecognition->setChecked(!Stored.empty());
  // Set directly as well, since toggled is emitted only when the tick changes; a box that already
  // stands as stored would leave these controls unadjusted.
  ui->cbxTextLanguages->setEnabled(!Stored.empty());
  ui->chkRotatePages->setChecked(Globals.GetRotatePages());
  ui->chkRotatePages->setEnabled(!Stored.empty());

  ui->edtCacheFolder->setText(QString::fromStdString(CacheFolderOf()));
  ui->sedCacheMaxMB->setValue(int(StoredCacheMaxMB()));
  ShowCacheSize();
  FitHeight();
}

void TfrmConfig::FitHeight() {
  // The width is fixed; the height is what the controls need at it, so that a line that
  // wraps (the installed languages) pushes the controls below it down instead of being
  // cut off under them.
  layout()->activate();
  // setFixedSize also sets the minimum, so the constructor's 311 is the floor here: controls that
  // need 340 pixels get 340, those that need 290 still get 311.
  setFixedSize(width(), std::max(minimumHeight(), layout()->totalHeightForWidth(width())));
}

void TfrmConfig::accept() {
  // A language that is not installed is refused here, where it can be mended, not at
  // the start of the next run.
  if (ui->chkTextRecognition->isChecked()) {
    // Read exactly as Apply reads it, trimmed and with the default for an empty field, so that the
    // text checked is the text stored.
    std::string Languages = ui->cbxTextLanguages->currentText().trimmed().toStdString();
    if (Languages.empty()) Languages = DefaultTextRecognition;
    std::string Problem;
    if (!IsTextRecognitionList(Languages))
      Problem = "\"" + Languages + "\" is not a list of text recognition languages (such as eng or eng+deu).";
    else
      Problem = TextRecognitionProblem(DorviGlobals().ConverterPath, Languages);
    if (!Problem.empty()) {
      UserInterface().ShowMessage(TMsgKind::Error, ProgramIdentity().ApplicationTitle, Problem);
      ui->cbxTextLanguages->setFocus();
      return;
    }
  }
  // Ends exec with Accepted, which is what lets ShowConfigDialog call Apply.
  QDialog::accept();
}

// The folder the field names, as a run would take it.
static std::string ChosenCacheFolder(const Ui::TfrmConfig& Form) {
  // The size shown, the folder emptied and the folder stored all come from here, so they agree on
  // how the field is read.
  return CacheFolderOf(Form.edtCacheFolder->text().toStdString());
}

void TfrmConfig::ShowCacheSize() {
  // 1 << 20 is 1048576, so a size of 1572864 shows as 1.5.
  const double MiB = double(TDorviDocumentCache::FolderSize(ChosenCacheFolder(*ui))) / (1 << 20);
  ui->lblCacheSize->setText(QStringLiteral("Holds %1 MiB,").arg(MiB, 0, 'f', 1));
}

void TfrmConfig::bbtnEmptyCacheClick() {
  // The documents go for good (they are bound again when next needed): asked first.
  const std::string Folder = ChosenCacheFolder(*ui);
  // Measured afresh, so the question gives the present size even if the label is out of date.
  const double MiB = double(TDorviDocumentCache::FolderSize(Folder)) / (1 << 20);
  char Size[32];
  std::snprintf(Size, sizeof Size, "%.1f", MiB);
  if (UserInterface().Confirm(TMsgKind::Confirmation, ProgramIdentity().ApplicationTitle,
                              "Do you want to delete the documents kept in the cache \"" + Folder + "\" (" + Size +
                                  " MiB)?\r\nThey are bound again when a conversion needs them.",
                              {TMsgButton::Yes, TMsgButton::No}) != TMsgButton::Yes)
    return;
  TDorviDocumentCache::Empty(Folder);
  // Emptying leaves the field's text unchanged, so no textChanged refreshes the label.
  ShowCacheSize();
}

void TfrmConfig::Apply() {
  TDorviGlobals& Globals = DorviGlobals();
  // Stays empty when the box is unticked, which stores recognition as off.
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
  // Stored even while the box is disabled, so the choice survives a time with recognition off.
  Globals.SetRotatePages(ui->chkRotatePages->isChecked());
  // The default folder is stored as no choice, so that it follows $XDG_CACHE_HOME.
  const std::string Folder = ChosenCacheFolder(*ui);
  // FormShow puts the resolved folder into the field, so an untouched default comes back as a full
  // path and has to be recognised by comparison.
  StoreCacheFolder(Folder == TDorviDocumentCache::DefaultFolder() ? std::string() : Folder);
  StoreCacheMaxMB(ui->sedCacheMaxMB->value());
}

bool ShowConfigDialog(QWidget* Parent) {
  TfrmConfig Dialog(Parent);
  // Controls left half filled by an error must not reach Apply, which would write them over the
  // stored settings.
  try {
    Dialog.FormShow();
  } catch (const std::exception& E) {
    UserInterface().ShowMessage(TMsgKind::Error, ProgramIdentity().ApplicationTitle, E.what());
    return false;
  }
  if (Dialog.exec() != QDialog::Accepted) return false;
  try {
    // exec has returned but Dialog still exists, so its controls can be read. An error here is
    // shown and reported as false, like a cancel.
    Dialog.Apply();
  } catch (const std::exception& E) {
    UserInterface().ShowMessage(TMsgKind::Error, ProgramIdentity().ApplicationTitle, E.what());
    return false;
  }
  return true;
}
