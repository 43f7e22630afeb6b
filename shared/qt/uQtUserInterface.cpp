#include "uQtUserInterface.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSpacerItem>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>
#include <vector>

#include "uProgramIdentity.h"
#include "uTextEncoding.h"

namespace {

// A path or a filter as the UTF-8 bytes file names are on this system.
QString FromBytes(const std::string& Text) { return QString::fromUtf8(Text.data(), qsizetype(Text.size())); }

// A text for a person: it may quote a dossier's table text in a single-byte code page
// (a title with an umlaut), which is decoded as every front end decodes it.
QString ShownText(const std::string& Text) { return FromBytes(ValueToUtf8(Text)); }

// Our texts end their lines with CR LF; a box shows one line break for it.
QString BoxText(const std::string& Text) {
  QString text = ShownText(Text);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

QMessageBox::Icon BoxIcon(TMsgKind Kind) {
  switch (Kind) {
    case TMsgKind::Information: return QMessageBox::Information;
    case TMsgKind::Error: return QMessageBox::Critical;
    case TMsgKind::Warning: return QMessageBox::Warning;
    case TMsgKind::Confirmation: return QMessageBox::Question;
  }
  // Reached only by a value outside the listed kinds; without a default case a compiler can warn
  // about a kind that has no icon.
  return QMessageBox::NoIcon;
}

struct TButtonText {
  TMsgButton Button;
  const char* Caption;
  QMessageBox::ButtonRole Role;
};

// In the order in which the boxes show them.
constexpr TButtonText ButtonTexts[] = {
    {TMsgButton::Yes, "&Yes", QMessageBox::YesRole},
    {TMsgButton::YesToAll, "Yes to &All", QMessageBox::YesRole},
    {TMsgButton::No, "&No", QMessageBox::NoRole},
    {TMsgButton::NoToAll, "N&o to All", QMessageBox::NoRole},
    {TMsgButton::OK, "OK", QMessageBox::AcceptRole},
    {TMsgButton::Cancel, "Cancel", QMessageBox::RejectRole},
};

// The room a title bar takes on one side of its title for the window's icon and buttons.
constexpr int kTitleBarButtons = 80;

// Shows the box modally, on top of every window, and brings it to the front: a program
// whose own window is not in front (the link handler has none while a browser is) would
// otherwise show it behind the others, where nobody sees it.
void ExecInFront(QMessageBox& Box) {
  Box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // A short question ("Do you really want to cancel?") would make a box narrower than
  // its title, which the desktop's title bar then cuts off: the box is at least as wide
  // as its title in a bold face, with room for the title bar's icon and buttons on both
  // sides (the title is centred).
  QFont TitleFont = Box.font();
  TitleFont.setBold(true);
  const int TitleWidth = QFontMetrics(TitleFont).horizontalAdvance(Box.windowTitle()) + 2 * kTitleBarButtons;
  if (auto* Grid = qobject_cast<QGridLayout*>(Box.layout()))
    Grid->addItem(new QSpacerItem(TitleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), Grid->rowCount(), 0, 1,
                  Grid->columnCount());
  QTimer::singleShot(0, &Box, [&Box] {
    Box.raise();
    Box.activateWindow();
  });
  Box.exec();
}

std::string FolderText(const QString& Folder) {
  std::string folder = Folder.toStdString();
  // An empty path stays empty instead of turning into "/", the root folder.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The folder dialog. It never creates a folder behind the person's back (no "New Folder"
// button, no renaming or deleting in its lists); with OnCreate it also takes a typed
// folder that does not exist yet, which OnCreate creates after asking.
class TFolderDialog final : public QFileDialog {
public:
  TFolderDialog(QWidget* Parent, const QString& Caption, const QString& Start)
      : QFileDialog(Parent, Caption, Start) {
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly, true);
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::ReadOnly, true);
  }

  // Creates a folder that does not exist yet; false keeps the dialog open.
  std::function<bool(const QString& Folder)> OnCreate;

protected:
  void showEvent(QShowEvent* Event) override {
    // The dialog's own widgets are there once it shows. Its "New Folder" button would
    // make a folder at once; read-only, the dialog only greys it out.
    for (QToolButton* button : findChildren<QToolButton*>(QStringLiteral("newFolderButton"))) button->hide();
    if (!FAcceptButton) {
      if (auto* box = findChild<QDialogButtonBox*>()) FAcceptButton = box->button(QDialogButtonBox::Open);
      FNameEdit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (FAcceptButton) FAcceptButton->installEventFilter(this);
    }
    QFileDialog::showEvent(Event);
  }

  void accept() override {
    const QStringList files = selectedFiles();
    if (OnCreate && !files.isEmpty() && !QFileInfo::exists(files.front()) && !OnCreate(files.front())) return;
    QFileDialog::accept();
  }

  // The dialog disables its button for a typed name that is no folder yet; a name of a
  // folder to be made keeps it enabled.
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Watched == FAcceptButton && Event->type() == QEvent::EnabledChange && !FAcceptButton->isEnabled() &&
        NamesNewFolder())
      FAcceptButton->setEnabled(true);
    return QFileDialog::eventFilter(Watched, Event);
  }

private:
  bool NamesNewFolder() const {
    if (!OnCreate || !FNameEdit || FNameEdit->text().trimmed().isEmpty()) return false;
    const QStringList files = selectedFiles();
    return !files.isEmpty() && !QFileInfo::exists(files.front());
  }

  QPointer<QPushButton> FAcceptButton;
  QPointer<QLineEdit> FNameEdit;
};

}  // namespace

QString QtFileFilter(const std::string& Filter) {
  QStringList parts = FromBytes(Filter).split(QLatin1Char('|'));
  QStringList filters;
  // Names and patterns come in pairs, so a last name without patterns is dropped. "HTML
  // Files|*.html|All Files|*.*" gives "HTML Files (*.html);;All Files (*)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
      if (pattern == QStringLiteral("*.*")) pattern = QStringLiteral("*");
    }
    filters << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
  }
  return filters.join(QStringLiteral(";;"));
}

void TQtUserInterface::ShowMessage(TMsgKind Kind, const std::string& Caption, const std::string& Text) {
  QMessageBox box(BoxIcon(Kind), ShownText(Caption), BoxText(Text), QMessageBox::Ok,
                  QApplication::activeWindow());
  ExecInFront(box);
}

TMsgButton TQtUserInterface::Confirm(TMsgKind Kind, const std::string& Caption, const std::string& Text,
                                     TMsgButtons Buttons) {
  QMessageBox box(BoxIcon(Kind), ShownText(Caption), BoxText(Text), QMessageBox::NoButton,
                  QApplication::activeWindow());
  std::vector<std::pair<QAbstractButton*, TMsgButton>> offered;
  for (const TButtonText& b : ButtonTexts) {
    if (!Buttons.Contains(b.Button)) continue;
    offered.emplace_back(box.addButton(QString::fromLatin1(b.Caption), b.Role), b.Button);
  }
  // Escape and the close button of the box answer Cancel when it is offered, else No.
  const TMsgButton escape = Buttons.Contains(TMsgButton::Cancel) ? TMsgButton::Cancel : TMsgButton::No;
  for (const auto& [button, answer] : offered) {
    if (answer == escape) box.setEscapeButton(button);
  }
  if (!offered.empty()) box.setDefaultButton(qobject_cast<QPushButton*>(offered.front().first));
  ExecInFront(box);
  for (const auto& [button, answer] : offered) {
    if (box.clickedButton() == button) return answer;
  }
  return escape;
}

std::optional<std::string> TQtUserInterface::SelectFolder(const std::string& Caption,
                                                          const std::string& StartFolder) {
  return RunFolderDialog(Caption, StartFolder, false);
}

std::optional<std::string> TQtUserInterface::SelectOrCreateFolder(const std::string& Caption,
                                                                  const std::string& StartFolder) {
  return RunFolderDialog(Caption, StartFolder, true);
}

std::optional<std::string> TQtUserInterface::RunFolderDialog(const std::string& Caption,
                                                             const std::string& StartFolder, bool MayCreate) {
  TFolderDialog dialog(QApplication::activeWindow(), ShownText(Caption), FromBytes(StartFolder));
  if (MayCreate) dialog.OnCreate = [this](const QString& Folder) { return CreateFolder(Folder); };
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return FolderText(dialog.selectedFiles().front());
}

bool TQtUserInterface::CreateFolder(const QString& Folder) {
  const std::string folder = Folder.toStdString();
  const std::string title = ProgramIdentity().ApplicationTitle;
  if (Confirm(TMsgKind::Confirmation, title,
              "The folder \"" + folder + "\" does not exist.\r\nDo you want to create it?",
              {TMsgButton::Yes, TMsgButton::No}) != TMsgButton::Yes)
    return false;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(folder), ec);
  if (!ec && std::filesystem::is_directory(std::filesystem::path(folder), ec)) return true;
  ShowMessage(TMsgKind::Error, title,
              "The folder \"" + folder + "\" could not be created" + (ec ? ": " + ec.message() : std::string()) + ".");
  return false;
}

std::optional<std::string> TQtUserInterface::SelectFile(const std::string& Title, const std::string& Filter) {
  QFileDialog dialog(QApplication::activeWindow(), ShownText(Title),
                     StartFileFolder.empty() ? QDir::homePath() : FromBytes(StartFileFolder),
                     QtFileFilter(Filter));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  if (OnFileDialogShow) OnFileDialogShow(dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

void TQtUserInterface::Notify(int Code, int State, std::string_view Text) {
  if (OnNotify) OnNotify(Code, State, Text);
  // The hook has run by now, so its display changes can be painted here. Input handled here may
  // start other actions before Notify returns, so a caller must expect state to change across the
  // call.
  ProcessPendingInput();
}

void TQtUserInterface::ProcessPendingInput() { QCoreApplication::processEvents(); }
