#include "uDirectoryEdit.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

#include "uQtUserInterface.h"

TDirectoryEdit::TDirectoryEdit(QWidget* Parent)
    : QWidget(Parent), FEdit(new QLineEdit(this)), FButton(new QToolButton(this)) {
  FEdit->setObjectName(QStringLiteral("Edit"));
  FButton->setObjectName(QStringLiteral("BrowseButton"));
  FButton->setText(QStringLiteral("..."));
  FButton->setToolTip(tr("Browse for a folder (F4)"));
  FButton->setFixedWidth(20);
  // The field takes the focus; from the keyboard, F4 in the field opens the dialog.
  FButton->setFocusPolicy(Qt::NoFocus);
  auto* browse = new QAction(this);
  browse->setShortcut(Qt::Key_F4);
  // F4 works only while the line edit itself has the focus, so two such fields in one window do
  // not compete for the key.
  browse->setShortcutContext(Qt::WidgetShortcut);
  FEdit->addAction(browse);
  connect(browse, &QAction::triggered, this, [this] { Browse(); });
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(FEdit, 1);
  layout->addWidget(FButton);
  FButton->setFixedHeight(FEdit->sizeHint().height());
  // Focus reaches the line edit, also through a label's accelerator, which only
  // focuses a buddy that accepts focus itself.
  setFocusPolicy(Qt::StrongFocus);
  setFocusProxy(FEdit);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(FButton, &QToolButton::clicked, this, [this] { Browse(); });
  connect(FEdit, &QLineEdit::textChanged, this, &TDirectoryEdit::textChanged);
}

QString TDirectoryEdit::text() const { return FEdit->text(); }

void TDirectoryEdit::setText(const QString& Text) { FEdit->setText(Text); }

void TDirectoryEdit::changeEvent(QEvent* Event) {
  QWidget::changeEvent(Event);
  if (Event->type() != QEvent::EnabledChange) return;
  // A disabled widget with a cursor of its own shows the plain arrow, whatever its window
  // shows (the busy cursor during a run): so the text cursor is the field's only while
  // it can be typed into.
  if (isEnabled())
    FEdit->setCursor(Qt::IBeamCursor);
  else
    FEdit->unsetCursor();
}

void TDirectoryEdit::Browse() {
  const std::string title = DialogTitle.toStdString(), start = FEdit->text().toStdString();
  // Only the window's own front end can make a folder from its dialog; any other front
  // end is asked for an existing one.
  auto* windows = dynamic_cast<TQtUserInterface*>(&UserInterface());
  std::optional<std::string> picked = MayCreateFolder && windows ? windows->SelectOrCreateFolder(title, start)
                                                                 : UserInterface().SelectFolder(title, start);
  if (!picked) return;
  std::string name = *picked;
  bool accept = true;
  if (OnAfterDialog) OnAfterDialog(name, accept);
  if (accept) FEdit->setText(QString::fromStdString(name));
}
