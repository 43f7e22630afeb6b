#pragma once
// The options window of the link handler: who handles dorvi links now and before, the
// button that registers or unregisters this program, and the global options path. Its
// file dialog locates a submission's index.html for the link resolution.

#include <QDialog>
#include <memory>
#include <string>

class QFileDialog;
class TDlhGlobals;
class TFormStorage;

namespace Ui {
class TfrmDlhOptions;
}

class TfrmDlhOptions : public QDialog {
  Q_OBJECT

public:
  explicit TfrmDlhOptions(TDlhGlobals& Globals, QWidget* Parent = nullptr);
  ~TfrmDlhOptions() override;

  // Reads the registration anew and shows it: both labels and the button's caption.
  void UpdateStatus();

  // The file dialog that locates index.html (its title and filter are those of the
  // link resolution, kSelectIndexTitle and kSelectIndexFilter) is the front end's file
  // dialog; this brings the file dialog to the front when it is shown: top-most, then not top-most
  // again, its position and size unchanged.
  static void dlgFileOpenShow(QFileDialog& Dialog);

  Ui::TfrmDlhOptions* Controls() const { return ui.get(); }

protected:
  void done(int Result) override;

private:
  void FormCreate();
  void bbtnRegisterClick();
  void bbtnCloseClick();
  void edtGlobalOptionPathAfterDialog(std::string& Name, bool& Accept);

  std::unique_ptr<Ui::TfrmDlhOptions> ui;
  TDlhGlobals& FGlobals;
  std::unique_ptr<TFormStorage> rxStore;
};
