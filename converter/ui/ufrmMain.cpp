#include "ufrmMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSoundEffect>
#include <QToolButton>
#include <QUrl>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "uCaseInsensitiveLookup.h"
#include "uCmdLineSwitch.h"
#include "uConversionPaths.h"
#include "uConversionRun.h"
#include "uDirectoryEdit.h"
#include "uDorviConverter.h"
#include "uDorviDocumentCache.h"
#include "uDorviGlobals.h"
#include "uDorviXmlValue.h"
#include "uFormStorage.h"
#include "uGlobalConfig.h"
#include "uProcess.h"
#include "uRunProgress.h"
#include "uRunSummary.h"
#include "uQtUserInterface.h"
#include "ufrmAbout.h"
#include "ufrmConfig.h"
#include "ui_ufrmMain.h"

namespace fs = std::filesystem;

// The pictures and the sound live in a static library, whose resource registration the
// linker would drop unless something calls it.
void InitConverterResources() {
  static const bool Done = [] {
    Q_INIT_RESOURCE(DorviConverter);
    return true;
  }();
  (void)Done;
}

namespace {

constexpr int StepCount = 15;
constexpr const char* StoreSection = "TfrmMain";

// An engine text for display: table texts may be single-byte code-page text.
QString DisplayText(std::string_view Text) { return QString::fromStdString(ValueToUtf8(Text)); }

// The application's error box for an error that ended the run. Not a member: the window
// may be gone once an earlier box has closed (the installed front end is silent then).
void ShowRaisedError(const std::string& Message) {
  UserInterface().ShowMessage(TMsgKind::Error, ProgramIdentity().ApplicationTitle, Message);
}

// Messages of the run, one per line, each shown as UTF-8: a message may quote a table
// text in its single-byte code page.
std::string ShownLines(const std::vector<std::string>& Messages) {
  std::string Lines;
  for (const std::string& Message : Messages) {
    if (!Lines.empty()) Lines += "\r\n";
    Lines += ValueToUtf8(Message);
  }
  return Lines;
}

bool IsExistingFile(std::string_view Text) {
  if (Text.empty()) return false;
  std::error_code Ec;
  return fs::is_regular_file(fs::path(std::string(Text)), Ec);
}

// The picture of a step state; an unknown state, or a picture that cannot be loaded,
// shows the failed mark.
QPixmap StepPicture(int State) {
  static const char* const Names[] = {":/BMP_FAILED", ":/BMP_OK", ":/BMP_WARN", ":/BMP_CURR"};
  QPixmap Picture;
  if (State >= 0 && State <= 3) Picture.load(QString::fromLatin1(Names[State]));
  if (Picture.isNull()) Picture.load(QStringLiteral(":/BMP_FAILED"));
  return Picture;
}

}  // namespace

QString ShortenPath(const QString& Path, const QFontMetrics& Metrics, int Width) {
  if (Metrics.horizontalAdvance(Path) <= Width) return Path;
  const bool Absolute = Path.startsWith(QLatin1Char('/'));
  QStringList Parts = Path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (Parts.size() < 2) return Metrics.elidedText(Path, Qt::ElideMiddle, Width);
  const QString Root = Absolute ? QStringLiteral("/") : QString();
  const QString FileName = Parts.takeLast();
  const QString Ellipsis = QStringLiteral("...");
  // Keep the first directory, drop the ones after it from the left.
  for (qsizetype Dropped = 1; Dropped < Parts.size(); ++Dropped) {
    QStringList Kept{Parts.front(), Ellipsis};
    Kept += Parts.mid(1 + Dropped);
    Kept += FileName;
    const QString Candidate = Root + Kept.join(QLatin1Char('/'));
    if (Metrics.horizontalAdvance(Candidate) <= Width) return Candidate;
  }
  const QString Short = Ellipsis + QLatin1Char('/') + FileName;
  if (Metrics.horizontalAdvance(Short) <= Width) return Short;
  return Metrics.elidedText(Short, Qt::ElideRight, Width);
}

bool LogoHotSpot(const QPoint& Position, Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers) {
  return Button == Qt::RightButton && (Modifiers & Qt::ShiftModifier) &&
         (Modifiers & Qt::ControlModifier) && std::abs(Position.x() - 76) < 5 &&
         std::abs(Position.y() - 59) < 5;
}

TfrmMain::TfrmMain(TQtUserInterface& Ui, std::vector<std::string> Arguments, QWidget* Parent)
    : QWidget(Parent),
      ui(std::make_unique<Ui::TfrmMain>()),
      FUi(Ui),
      FUiScope(Ui),
      FArguments(std::move(Arguments)) {
  InitConverterResources();
  ui->setupUi(this);
  // A program that starts but then fails (xdg-open that finds no browser) is reported
  // when it ends, with the command, as a start that fails at once is reported.
  OnShellOpen = [this](const std::string& File, const std::string& Parameters) {
    QPointer<TfrmMain> Self(this);
    return ShellOpen(File, Parameters, [Self, File, Parameters](const TProcessResult&) {
      QMetaObject::invokeMethod(
          qApp,
          [Self, File, Parameters] {
            if (Self && !Self->FDestroying) ShowError(ShellOpenErrorText(File, Parameters));
          },
          Qt::QueuedConnection);
    });
  };
  OnPlaySound = [this] { PlaySound(); };
  FormCreate();
}

TfrmMain::~TfrmMain() {
  // From here on nothing is drawn and no box is shown: a run still on the stack (which
  // holds its own reference to the converter) finishes with the silent front end.
  FDestroying = true;
  FUi.OnNotify = nullptr;
  if (Converter) {
    Converter->OnProgress = nullptr;
    Converter->OnRunProgress = nullptr;
  }
}

void TfrmMain::FormCreate() {
  TDorviGlobals& Globals = DorviGlobals();
  std::error_code Ec;
  fs::create_directories(Globals.OptionsFolder(), Ec);
  setWindowIcon(QIcon(QStringLiteral(":/ICON_DORVI")));
  setWindowTitle(QString::fromStdString(TitleText(false)));
  ui->imgLogo->setPixmap(QPixmap(QStringLiteral(":/BMP_DORVI")));
  ui->imgLogo->installEventFilter(this);

  ui->edtSrcPath->DialogTitle = QStringLiteral("Select an INDEX volume...");
  ui->edtSrcPath->OnAfterDialog = [this](std::string& Name, bool& Accept) {
    edtSrcPathAfterDialog(Name, Accept);
  };
  ui->edtDstPath->DialogTitle = QStringLiteral("Select the target path...");
  ui->edtDstPath->MayCreateFolder = true;

  connect(ui->bbtnMakeXml, &QPushButton::clicked, this, &TfrmMain::bbtnMakeXmlClick);
  connect(ui->bbtnShowIndexHtml, &QPushButton::clicked, this, &TfrmMain::bbtnShowIndexHtmlClick);
  connect(ui->bbtnShowConfig, &QPushButton::clicked, this, &TfrmMain::bbtnShowConfigClick);
  connect(ui->sbAbout, &QToolButton::clicked, this, &TfrmMain::sbAboutClick);

  FUi.OnNotify = [this](int Code, int State, std::string_view Text) {
    if (!FDestroying) WMConversionProgress(Code, State, Text);
  };

  rxStore = std::make_unique<TFormStorage>(*this, Globals.OptionsFileName(), StoreSection);
  rxStore->AddText("edtSrcPath", [this] { return ui->edtSrcPath->text(); },
                   [this](const QString& Text) { ui->edtSrcPath->setText(Text); });
  rxStore->AddText("edtDstPath", [this] { return ui->edtDstPath->text(); },
                   [this](const QString& Text) { ui->edtDstPath->setText(Text); });
  rxStore->Restore();
}

void TfrmMain::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  if (FShown) return;
  FShown = true;
  FormShow();
}

void TfrmMain::FormShow() {
  SetRunning(false);
  ShowStatus("", 100);
  ShowProgress("", 100);
  FConverterFound = DorviGlobals().ConverterFound;
  UpdateEnabled();
  ui->bbtnMakeXml->setFocus();
  if (!FConverterFound) {
    FUi.ShowMessage(TMsgKind::Error, "Missing library", "ScanBinder converter not found!");
    if (FDestroying) return;
    ShowStatus("ScanBinder converter not found!", 0);
  }
}

void TfrmMain::closeEvent(QCloseEvent* Event) {
  if (Running) {
    // Closed only by way of a stop: asked as the Stop button asks, and then the run
    // ends as a stopped run ends before the window goes.
    Event->ignore();
    if (FCloseAfterRun) return;
    DorviGlobals().SetAborted(true);
    FCloseAfterRun = DorviGlobals().Aborted();
    return;
  }
  rxStore->Save();
  Event->accept();
}

bool TfrmMain::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == ui->imgLogo && Event->type() == QEvent::MouseButtonRelease)
    imgLogoMouseUp(static_cast<QMouseEvent*>(Event));
  return QWidget::eventFilter(Watched, Event);
}

void TfrmMain::imgLogoMouseUp(QMouseEvent* Event) {
  if (LogoHotSpot(Event->position().toPoint(), Event->button(), Event->modifiers()) && OnPlaySound)
    OnPlaySound();
}

void TfrmMain::PlaySound() {
  // Made on first use only; without an audio device it plays nothing and says nothing.
  if (!FSound) {
    FSound = new QSoundEffect(this);
    FSound->setSource(QUrl(QStringLiteral("qrc:/SND_DAVIVA")));
  }
  FSound->play();
}

void TfrmMain::edtSrcPathAfterDialog(std::string& Name, bool& Accept) {
  if (!Accept) return;
  std::string Folder = Name;
  if (!Folder.empty() && Folder.back() != '/') Folder += '/';
  // The index folder's name is matched ignoring letter case, as every input lookup is.
  TCaseInsensitiveLookup Lookup;  // a fresh listing: the folder was just picked
  const std::optional<std::string> Index = Lookup.Find(Folder + "index");
  std::error_code Ec;
  if (Index && fs::is_directory(*Index, Ec)) return;
  Accept = false;
  ShowInfo("\"" + Name + "\" is not an INDEX directory!");
}

int TfrmMain::FilesInFolder() const { return FilesInFolderArgument(FArguments); }

bool TfrmMain::ResultAvailable() const {
  if (!Converter) return false;
  std::error_code Ec;
  return fs::is_regular_file(Converter->GetVersionPath() + "index.html", Ec);
}

void TfrmMain::UpdateEnabled() {
  ui->bbtnMakeXml->setEnabled(Running || FConverterFound);
  ui->edtSrcPath->setEnabled(!Running);
  ui->edtDstPath->setEnabled(!Running);
  ui->bbtnShowConfig->setEnabled(!Running);
  ui->sbAbout->setEnabled(!Running);
  ui->bbtnShowIndexHtml->setEnabled(!Running && ResultAvailable());
}

void TfrmMain::SetRunning(bool Value) {
  const bool Was = Running;
  Running = Value;
  if (Value) {
    setCursor(Qt::BusyCursor);
    ui->bbtnMakeXml->setText(QStringLiteral("&STOP"));
    ui->bbtnMakeXml->setIcon(QIcon(QStringLiteral(":/BMP_STOP")));
  } else {
    ShowStatus("", 100);
    ShowProgress("", 100);
    unsetCursor();
    ui->bbtnMakeXml->setIcon(QIcon());
    // The caption of a fresh window stays as designed until its first run ends.
    if (Was) ui->bbtnMakeXml->setText(QStringLiteral("&Start conversion"));
  }
  DorviGlobals().SetAborted(false);
  UpdateEnabled();
  FUi.ProcessPendingInput();
}

void TfrmMain::ClearMarks() {
  for (int Step = 0; Step < StepCount; ++Step) {
    if (auto* Mark = findChild<QLabel*>(QString::asprintf("imgProgress%2.2d", Step)))
      Mark->setPixmap(QPixmap());
  }
}

void TfrmMain::WMConversionProgress(int Code, int State, std::string_view Text) {
  if (Code >= 0 && Code <= 100) {
    ShowProgress(Text, Code);
  } else if (Code > 100) {
    const int Step = Code - 200;
    QLabel* Mark = findChild<QLabel*>(QString::asprintf("imgProgress%2.2d", Step));
    if (Mark)
      Mark->setPixmap(StepPicture(State));
    else
      ClearMarks();
  }
  FUi.ProcessPendingInput();
}

void TfrmMain::ShowProgress(std::string_view Text, int Percent) {
  QString Line = DisplayText(Text);
  if (IsExistingFile(Text)) {
    QLabel* Label = ui->stxProgress;
    Line = ShortenPath(Line, QFontMetrics(Label->font()), Label->contentsRect().width() - 2 * Label->margin() - 4);
  }
  ui->stxProgress->setText(Line);
  const int Value = Percent == 100 ? 0 : Percent;
  if (Value > 0 || Text.empty()) ui->pgbProgress->setValue(Value);
  FUi.ProcessPendingInput();
}

// The fingerprint of the submission written, in the status line until the next run, to
// be selected and copied for its receiver (dorvi-verify --fingerprint).
void TfrmMain::ShowFingerprint(const std::string& Fingerprint) {
  if (Fingerprint.empty()) return;
  // The line may be narrower than the text: the tool tip shows it whole, and the
  // label's own menu selects and copies all of it.
  ui->stxStatus->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  ui->stxStatus->setText(QString::fromStdString("Fingerprint: " + Fingerprint));
  ui->stxStatus->setToolTip(ui->stxStatus->text());
}

void TfrmMain::ShowStatus(std::string_view Text, int Percent) {
  ui->stxStatus->setText(DisplayText(Text));
  ui->stxStatus->setToolTip({});  // a fingerprint shown before goes with its text
  const int Value = Percent == 100 ? 0 : Percent;
  if (Value > 0 || Text.empty()) ui->pgbStatus->setValue(Value);
  FUi.ProcessPendingInput();
}

void TfrmMain::ShowRunProgress(const std::string& Text, const std::string& More) {
  // One line: a text longer than the window is wide is cut, and shown whole as the
  // line's tool tip, with More below it.
  QLabel* Label = ui->stxRunProgress;
  const QString Whole = DisplayText(Text);
  const QString Shown = QFontMetrics(Label->font()).elidedText(Whole, Qt::ElideRight, Label->contentsRect().width());
  Label->setText(Shown);
  QString Tip = Shown == Whole ? QString() : Whole;
  if (!More.empty()) Tip += (Tip.isEmpty() ? "" : "\n") + DisplayText(More);
  Label->setToolTip(Tip);
  FUi.ProcessPendingInput();
}

void TfrmMain::ConverterProgress(const std::string& Text, int Percent) {
  try {
    if (!FDestroying) ShowStatus(Text, Percent);
  } catch (...) {
  }
}

void TfrmMain::bbtnMakeXmlClick() {
  if (Running) {
    DorviGlobals().SetAborted(true);
    return;
  }
  if (ui->edtSrcPath->text().isEmpty()) {
    ShowWarning("Source path is not specified!");
    return;
  }
  if (ui->edtDstPath->text().isEmpty()) {
    ShowWarning("Destination path is not specified!");
    return;
  }
  Convert();
}

void TfrmMain::Convert() {
  // The window may go while the run is on the stack; the run then holds the converter.
  QPointer<TfrmMain> Self(this);
  // A close asked for during the run is done once everything of the run is shown.
  struct TCloseAfterRun {
    QPointer<TfrmMain>& Self;
    ~TCloseAfterRun() {
      if (!Self || Self->FDestroying || !Self->FCloseAfterRun) return;
      Self->FCloseAfterRun = false;
      Self->close();
    }
  } CloseAfterRun{Self};
  // An error that escapes before the run begins has no outcome of the run to show it.
  std::string RaisedBeforeRun;
  std::string Settings;
  std::shared_ptr<TDorviConverter> Run;
  Converter.reset();
  const std::string Source = ui->edtSrcPath->text().toStdString();
  const std::string Destination = ui->edtDstPath->text().toStdString();
  // Refused before anything is written: a destination that cannot be a folder, and one
  // inside the dossier (or a source inside the submission the run would replace).
  if (const std::string Problem = DestinationPathProblem(Destination); !Problem.empty()) {
    ShowError("Cannot write to the destination \"" + Destination + "\":\r\n" + Problem);
    return;
  }
  if (const std::string Problem = CheckDossierOverlap(Source, Destination, {}); !Problem.empty()) {
    ShowError(UpperFirst(Problem) + ".");
    return;
  }
  try {
    Run = std::make_shared<TDorviConverter>();
    Converter = Run;
    TConversionSetup Setup;
    Setup.Source = Source;
    Setup.Destination = Destination;
    Setup.CreateDummyPdf = DorviGlobals().GetCreateDummyPdf();
    Setup.FilesInFolder = FilesInFolder();
    Setup.DataPath = DataPath;
    Run->OnProgress = [this](TDorviXmlBaseNode*, const std::string& Text, int Percent) {
      ConverterProgress(Text, Percent);
    };
    // Drawn at most a few times a second: the run reports every few hundredths.
    Run->OnRunProgress = [this, Shown = std::chrono::steady_clock::time_point{},
                          Last = std::string()](const TRunProgressFigures& Figures) mutable {
      if (FDestroying) return;
      const std::string Text = RunProgressText(Figures);
      const auto Now = std::chrono::steady_clock::now();
      if (Text == Last || (Now - Shown < std::chrono::milliseconds(200) && Figures.PagesDone < Figures.Pages)) return;
      Shown = Now;
      Last = Text;
      ShowRunProgress(Text);
    };
    ConfigureConversion(*Run, Setup);
    SetRunning(true);
    // The stored settings that change this run, shown before it starts (until the figures
    // of the documents take the line) and kept with the result.
    Settings = StoredSettingsLine(StoredSettingsInEffect(Setup));
    ShowRunProgress(Settings);
    // The marks of the previous run go now, also when this one fails before step 00.
    ClearMarks();
    // So does its result: its submission and fingerprint must not stand beside this
    // run's questions as if they were this run's.
    ui->stxProgress->clear();
    ui->stxStatus->clear();
    ui->stxStatus->setToolTip({});
    Run->Execute();
    if (!Self || FDestroying) return;
  } catch (const std::exception& E) {
    RaisedBeforeRun = PlainErrorText(E);
  } catch (...) {
  }
  if (!Self || FDestroying) return;
  // Back to idle in every case, also after an error, and before the outcome is shown:
  // the busy cursor, the STOP caption and the disabled controls never outlive the run,
  // not even while its closing box waits for the person.
  SetRunning(false);
  const TRunOutcome Outcome = Run ? Run->Outcome : TRunOutcome{};
  // What the run did, or what it kept, below the lines until the next run; where the
  // submission lies in the first line (Show Result opens it).
  if (Run) ShowRunProgress(RunResultText(Outcome), Settings);
  const std::string& Folder = Outcome.VersionPath.empty() ? Outcome.PreviousFolder : Outcome.VersionPath;
  if (!Folder.empty()) ui->stxProgress->setText(DisplayText("Submission: " + Folder));
  switch (Outcome.End) {
    case TRunEnd::Converted:
    case TRunEnd::Kept: {
      // The marks and the enabled "Show Result" show it; what the run changed on its
      // own to get on (renamed files) or left undone (pages without text), and a link
      // registration that could not be written, are shown in one box.
      std::vector<std::string> Warnings = Outcome.Warnings;
      if (const std::string Registration = Outcome.RegistrationWarning(); !Registration.empty())
        Warnings.push_back(UpperFirst(Registration) + ".");
      if (!Warnings.empty())
        ShowWarning("Conversion finished with the following warnings:\r\n" + ShownLines(Warnings));
      // Links of this dossier and version led to another folder's submission until now.
      if (!Outcome.RegistrationReplacedIndex.empty())
        ShowInfo("The dorvi links of this submission (" +
                 std::filesystem::path(Outcome.RegistrationFile).stem().string() + ") led to\r\n" +
                 ValueToUtf8(Outcome.RegistrationReplacedIndex) + "\r\nuntil now; they now open\r\n" +
                 ValueToUtf8(Outcome.VersionPath) + "index.html");
      ShowFingerprint(Outcome.Fingerprint);
      break;
    }
    case TRunEnd::Stopped:
      ShowWarning("Conversion aborted by user\r\n\r\n" + UpperFirst(KeptPhrase(Outcome.PreviousFolder)) + ".");
      break;
    case TRunEnd::Failed:
      ShowError("Conversion failed with the following errors:\r\n" + ShownLines(Outcome.Errors));
      break;
    case TRunEnd::Raised: {
      std::string Message = Outcome.RaisedError.empty() ? RaisedBeforeRun : Outcome.RaisedError;
      ShowRaisedError(Message.empty() ? "Unexpected error" : ValueToUtf8(Message));
      break;
    }
  }
  // A cache that could not be written cost only speed: shown after the outcome.
  if (!Outcome.CacheWarning.empty()) ShowWarning(Outcome.CacheWarning);
  // The volume folders are stored after every run that ends, failed and stopped ones
  // included, but not after an error that escaped the run. After the outcome: a failure
  // to store them must not hide how the run ended. A settings folder that takes no file
  // takes nothing from the submission, so it is shown apart, as a warning.
  if (Outcome.End == TRunEnd::Raised) return;
  try {
    StoreVolumePaths(*Run);
  } catch (const std::exception& E) {
    if (Self && !FDestroying)
      ShowWarning("The volume folders could not be stored in the settings:\r\n" + ValueToUtf8(PlainErrorText(E)));
  }
}

void TfrmMain::bbtnShowIndexHtmlClick() {
  if (!ResultAvailable()) return;
  const std::string File = Converter->GetVersionPath() + "index.html";
  if (!OnShellOpen(File, "")) ShowError(ShellOpenErrorText(File, ""));
}

void TfrmMain::bbtnShowConfigClick() { ShowConfigDialog(this); }

void TfrmMain::sbAboutClick() { ShowAboutDialog(this, OnShellOpen); }
