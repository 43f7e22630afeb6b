/*
 * Answers messages, questions and file choices with Qt dialogs, converting UTF-8 byte strings to
 * QString on the way in and back on the way out. Calls that show a dialog block until it closes
 * and use the window active at that moment as its parent. Notify instead hands progress to a hook
 * and then serves waiting events, so a window can repaint while the caller is still working.
 */
#include "uQtUserInterface.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <utility>
#include <vector>

namespace {

QString FromBytes(const std::string& Text) { return QString::fromUtf8(Text.data(), qsizetype(Text.size())); }

// Our texts end their lines with CR LF; a box shows one line break for it.
QString BoxText(const std::string& Text) {
  QString text = FromBytes(Text);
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

// Shows the box modally, on top of every window, and brings it to the front: a program
// whose own window is not in front (the link handler has none while a browser is) would
// otherwise show it behind the others, where nobody sees it.
void ExecInFront(QMessageBox& Box) {
  Box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // The timer fires once exec() runs its event loop, when the box is already shown; raising it
  // before exec() would act on a hidden window.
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
  QMessageBox box(BoxIcon(Kind), FromBytes(Caption), BoxText(Text), QMessageBox::Ok,
                  QApplication::activeWindow());
  ExecInFront(box);
}

TMsgButton TQtUserInterface::Confirm(TMsgKind Kind, const std::string& Caption, const std::string& Text,
                                     TMsgButtons Buttons) {
  QMessageBox box(BoxIcon(Kind), FromBytes(Caption), BoxText(Text), QMessageBox::NoButton,
                  QApplication::activeWindow());
  // Pairs each button with its answer, because the result is found by comparing the clicked
  // button's pointer.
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
  // Enter gives the first offered answer in table order: Yes for Yes, No and Cancel, but No when
  // only No and Cancel are offered.
  if (!offered.empty()) box.setDefaultButton(qobject_cast<QPushButton*>(offered.front().first));
  ExecInFront(box);
  for (const auto& [button, answer] : offered) {
    if (box.clickedButton() == button) return answer;
  }
  // With no buttons asked for, QMessageBox adds an OK of its own, which matches nothing in the
  // list, so the answer is No.
  return escape;
}

std::optional<std::string> TQtUserInterface::SelectFolder(const std::string& Caption,
                                                          const std::string& StartFolder) {
  QFileDialog dialog(QApplication::activeWindow(), FromBytes(Caption), FromBytes(StartFolder));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return FolderText(dialog.selectedFiles().front());
}

std::optional<std::string> TQtUserInterface::SelectFile(const std::string& Title, const std::string& Filter) {
  QFileDialog dialog(QApplication::activeWindow(), FromBytes(Title),
                     StartFileFolder.empty() ? QDir::homePath() : FromBytes(StartFileFolder),
                     QtFileFilter(Filter));
  dialog.setFileMode(QFileDialog::ExistingFile);
  // Qt's own dialog is built of widgets, so changes the hook below makes to it can show; a native
  // dialog would not follow them all.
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
