#pragma once
// The directory field: a line edit with a browse button that opens the folder dialog.
// A hook after the dialog may refuse the picked folder.

#include <QWidget>
#include <functional>
#include <string>

class QLineEdit;
class QToolButton;

class TDirectoryEdit : public QWidget {
  Q_OBJECT

public:
  explicit TDirectoryEdit(QWidget* Parent = nullptr);

  QString text() const;
  void setText(const QString& Text);
  QLineEdit* LineEdit() const { return FEdit; }
  QToolButton* BrowseButton() const { return FButton; }

  // The title of the folder dialog.
  QString DialogTitle;
  // Whether the dialog takes a folder that does not exist yet, which it creates once the
  // person has agreed; otherwise only existing folders can be picked.
  bool MayCreateFolder = false;
  // Runs after the person picked a folder (Name ends in "/"); Accept starts true, and
  // false refuses the pick, so the field keeps its text. Not run when the dialog is
  // cancelled.
  std::function<void(std::string& Name, bool& Accept)> OnAfterDialog;

  // Opens the folder dialog of the installed front end, starting at the field's folder.
  void Browse();

signals:
  void textChanged(const QString& Text);

protected:
  void changeEvent(QEvent* Event) override;

private:
  QLineEdit* FEdit;
  QToolButton* FButton;
};
