#pragma once
// The configuration dialog: the global options path shared with the link handler,
// whether page images are converted (or replaced by placeholder PDFs), how many
// documents are bound at the same time, whether (and in which languages) the documents
// are made searchable by text recognition, and the document cache: its folder, its size
// bound, what it holds, and a button that empties it.

#include <QDialog>
#include <memory>

namespace Ui {
class TfrmConfig;
}

class TfrmConfig : public QDialog {
  Q_OBJECT

public:
  explicit TfrmConfig(QWidget* Parent = nullptr);
  ~TfrmConfig() override;

  // Fills the controls from the stored settings (creating the global options folder).
  void FormShow();
  // Stores what the controls show.
  void Apply();
  // Shows what the cache folder of the field holds now.
  void ShowCacheSize();
  // Deletes every document the cache folder of the field holds, after asking.
  void bbtnEmptyCacheClick();
  // OK: refuses a text recognition language that is not installed, with a message, and
  // stays open; otherwise closes the dialog with OK.
  void accept() override;

  std::unique_ptr<Ui::TfrmConfig> ui;

private:
  // Keeps the width and makes the height what the controls need.
  void FitHeight();
};

// Shows the dialog modally; stores its values when closed with OK. True on OK. A stored
// setting that cannot be read is shown in an error box and the dialog is not shown.
bool ShowConfigDialog(QWidget* Parent);
