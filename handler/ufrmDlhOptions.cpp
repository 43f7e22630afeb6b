#include "ufrmDlhOptions.h"

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <filesystem>

#include "uDirectoryEdit.h"
#include "uDlhGlobals.h"
#include "uDlhUrl.h"
#include "uFormStorage.h"
#include "ui_ufrmDlhOptions.h"

namespace {

QString FromBytes(const std::string& Text) { return QString::fromUtf8(Text.data(), qsizetype(Text.size())); }

}  // namespace

TfrmDlhOptions::TfrmDlhOptions(TDlhGlobals& Globals, QWidget* Parent)
    : QDialog(Parent), ui(std::make_unique<Ui::TfrmDlhOptions>()), FGlobals(Globals) {
  ui->setupUi(this);
  // A fixed window that stays on top, with a system menu and minimize but no maximize.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  setFixedSize(480, 204);
  // The window's sizes fit a narrow sans-serif font at 8 points; the first of these that
  // the system has is taken.
  QFont narrow = font();
  narrow.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("Helvetica")});
  narrow.setPointSize(8);
  setFont(narrow);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  setAutoFillBackground(true);
  // Group boxes on the white window: a thin frame with the caption set into its top line.
  setStyleSheet(QStringLiteral(
      "QGroupBox { background-color: white; border: 1px solid #b4b4b4; border-radius: 3px; margin: 7px 4px 1px 4px; }"
      "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 10px;"
      " padding: 0px; background-color: white; }"));
  // The labels and the directory field stretch with the width; Close keeps to the right.
  ui->edtGlobalOptionPath->DialogTitle = QStringLiteral("Select the target path...");
  ui->edtGlobalOptionPath->OnAfterDialog = [this](std::string& Name, bool& Accept) {
    edtGlobalOptionPathAfterDialog(Name, Accept);
  };
  connect(ui->bbtnRegister, &QPushButton::clicked, this, [this] { bbtnRegisterClick(); });
  connect(ui->bbtnClose, &QPushButton::clicked, this, [this] { bbtnCloseClick(); });
  FormCreate();
}

TfrmDlhOptions::~TfrmDlhOptions() = default;

void TfrmDlhOptions::FormCreate() {
  std::error_code ec;
  std::filesystem::create_directories(FGlobals.OptionsFolder(), ec);
  // Only the position is kept: the window has a fixed size.
  rxStore = std::make_unique<TFormStorage>(*this, FGlobals.OptionsFileName(), "TfrmDlhOptions");
  rxStore->StoreSize = false;
  rxStore->Restore();
  ui->edtGlobalOptionPath->setText(FromBytes(FGlobals.GetGlobalOptionPath()));
  setWindowIcon(QApplication::windowIcon());
  setWindowTitle(FromBytes(TDlhGlobals::TitleText(false)));
  UpdateStatus();
  // The register button, first in the tab order, has the focus when the window opens:
  // Space registers.
  ui->bbtnRegister->setFocus();
}

void TfrmDlhOptions::UpdateStatus() {
  const std::string previous = FGlobals.PreviousHandlerPath();
  const std::string current = FGlobals.CurrentHandlerPath();
  ui->lblPreviousHandler->setText(FromBytes(DescribeHandler(previous, FGlobals.PreviousHandlerEntry())));
  ui->lblPreviousHandler->setToolTip(FromBytes(previous));
  ui->lblCurrentHandler->setText(FromBytes(DescribeHandler(current, FGlobals.CurrentHandlerEntry())));
  ui->lblCurrentHandler->setToolTip(FromBytes(current));
  ui->bbtnRegister->setText(FromBytes(RegisterButtonCaption(FGlobals)));
}

void TfrmDlhOptions::bbtnRegisterClick() {
  // A registration that cannot be written is reported; the window stays open and shows
  // what it showed before the click.
  try {
    if (FGlobals.IsRegisteredHandler())
      FGlobals.UnregisterHandler();
    else
      FGlobals.RegisterHandler();
  } catch (const std::exception& e) {
    ShowError(e.what());
    return;
  }
  UpdateStatus();
}

void TfrmDlhOptions::bbtnCloseClick() { accept(); }

void TfrmDlhOptions::edtGlobalOptionPathAfterDialog(std::string& Name, bool& /*Accept*/) {
  FGlobals.SetGlobalOptionPath(Name);
}

void TfrmDlhOptions::done(int Result) {
  rxStore->Save();
  QDialog::done(Result);
}

void TfrmDlhOptions::dlgFileOpenShow(QFileDialog& Dialog) {
  // Top-most while it appears, so that it is not opened behind the browser or another
  // program's window (the handler has no window of its own in front).
  Dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // Once it is on screen it stops being top-most and takes the focus. The hint is taken
  // back from the window on the screen only: changing the widget's own flags would hide
  // it, and a modal dialog that is hidden ends as cancelled.
  QTimer::singleShot(0, &Dialog, [&Dialog] {
    const Qt::WindowFlags flags = Dialog.windowFlags() & ~Qt::WindowStaysOnTopHint;
    Dialog.overrideWindowFlags(flags);
    if (QWindow* window = Dialog.windowHandle()) window->setFlags(flags);
    Dialog.raise();
    Dialog.activateWindow();
  });
}
