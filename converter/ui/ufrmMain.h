#pragma once
// The converter's main window: the index volume and the destination, the start (and
// stop) button, the fifteen step marks, the progress and status lines, and the buttons
// that open the result, the configuration and the About dialog. The conversion runs on
// this (the GUI) thread; every notification of the engine updates the window and serves
// pending input, which is how the Stop button is pressed during a run.

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "uUserInterface.h"

class QCloseEvent;
class QFontMetrics;
class QLabel;
class QProgressBar;
class QPushButton;
class QShowEvent;
class QSoundEffect;
class QToolButton;
class TDirectoryEdit;
class TDorviConverter;
class TFormStorage;
class TQtUserInterface;

namespace Ui {
class TfrmMain;
}

// Registers the window's pictures and sound (":/BMP_DORVI", ...); any number of calls.
void InitConverterResources();

// A path as it fits into Width pixels: directories after the first one are replaced by
// "..." from the left until it fits; then the first directory goes too, and at last the
// file name is cut at its end.
QString ShortenPath(const QString& Path, const QFontMetrics& Metrics, int Width);

// Whether a mouse release on the logo is the hidden sound's gesture: the right button,
// Shift and Ctrl held, within 4 pixels of the point 76, 59 in both directions.
bool LogoHotSpot(const QPoint& Position, Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers);

class TfrmMain : public QWidget {
  Q_OBJECT

public:
  // Ui is installed as the program's front end for the window's lifetime; its
  // notifications are drawn by this window. Arguments: the program's arguments after its
  // name ("FilesInFolder").
  TfrmMain(TQtUserInterface& Ui, std::vector<std::string> Arguments, QWidget* Parent = nullptr);
  ~TfrmMain() override;

  // The engine of the last run; kept for "Show Result" until the next run starts.
  std::shared_ptr<TDorviConverter> Converter;
  bool Running = false;

  // Opens a file or URL for "Show Result" and the About dialog; by default the
  // platform's ShellOpen (tests record the calls instead).
  std::function<bool(const std::string& File, const std::string& Parameters)> OnShellOpen;
  // Plays the hidden sound; by default through Qt Multimedia.
  std::function<void()> OnPlaySound;
  // The data directory copied into submissions; empty: the one beside the program.
  std::string DataPath;

  void SetRunning(bool Value);
  void ShowProgress(std::string_view Text, int Percent);
  void ShowStatus(std::string_view Text, int Percent);
  // The figures of the run's progress below the two lines (stxRunProgress); after the
  // run, what it came to; More goes to the line's tool tip.
  void ShowRunProgress(const std::string& Text, const std::string& More = {});
  // Shows the fingerprint of the submission written in the status line.
  void ShowFingerprint(const std::string& Fingerprint);
  // The engine's progress notification: codes 0 to 100 the progress line, 200 + n the
  // mark of step n, anything else above 100 clears the marks.
  void WMConversionProgress(int Code, int State, std::string_view Text);
  // The documents per output folder the program's arguments ask for.
  int FilesInFolder() const;

public slots:
  void bbtnMakeXmlClick();
  void bbtnShowIndexHtmlClick();
  void bbtnShowConfigClick();
  void sbAboutClick();

protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void FormCreate();
  void FormShow();
  void edtSrcPathAfterDialog(std::string& Name, bool& Accept);
  void imgLogoMouseUp(QMouseEvent* Event);
  void ConverterProgress(const std::string& Text, int Percent);
  void Convert();
  void ClearMarks();
  void UpdateEnabled();
  bool ResultAvailable() const;
  void PlaySound();

  std::unique_ptr<Ui::TfrmMain> ui;
  TQtUserInterface& FUi;
  TUserInterfaceScope FUiScope;
  std::vector<std::string> FArguments;
  std::unique_ptr<TFormStorage> rxStore;
  QSoundEffect* FSound = nullptr;
  bool FShown = false;
  bool FConverterFound = false;
  // Set when destruction begins: no notification is drawn and no box shown after it.
  bool FDestroying = false;
  // The close button was pressed during a run and the stop confirmed: the window closes
  // once the run has stopped and put back what it replaced.
  bool FCloseAfterRun = false;
};
