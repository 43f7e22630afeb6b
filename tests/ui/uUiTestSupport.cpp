/*
 * Prepares the surroundings for tests that drive the converter's window. The sample dossier is
 * built by running a separate program on first use and then shared by the tests, while the set-up
 * and tear-down steps reset the process-wide abort flag and path cache around each test. Windows
 * come out already shown, with their calls to the desktop recorded instead of carried out. Dialogs
 * that block the caller are handled by a timer armed beforehand.
 */
#include "uUiTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <QTimer>

#include "uCaseInsensitiveLookup.h"
#include "uGlobalConfig.h"

namespace fs = std::filesystem;

TEnvVar::TEnvVar(const char* Name, const std::string& Value) : FName(Name) {
  // The old value is copied before setenv, which may invalidate the pointer from getenv. An unset
  // variable leaves FPrevious empty, so the destructor can tell it from one set to "".
  if (const char* Old = std::getenv(Name)) FPrevious = Old;
  setenv(Name, Value.c_str(), 1);
}

TEnvVar::~TEnvVar() {
  if (FPrevious)
    setenv(FName.c_str(), FPrevious->c_str(), 1);
  else
    unsetenv(FName.c_str());
}

std::shared_ptr<bool> OnModalDialog(const char* Name, std::function<void(QDialog&)> Act) {
  auto Seen = std::make_shared<bool>(false);
  auto Poll = std::make_shared<std::function<void()>>();
  // The function captures itself only weakly, as a strong capture would be a cycle that is never
  // freed.
  std::weak_ptr<std::function<void()>> WeakPoll = Poll;
  const QString Wanted = QString::fromLatin1(Name);
  auto Tries = std::make_shared<int>(0);
  // The poll keeps itself alive through the timer until it has found the dialog, for
  // five seconds at most, so that it never reaches into a later test.
  *Poll = [Seen, Wanted, Act, WeakPoll, Tries] {
    auto* Dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (Dialog && Dialog->objectName() == Wanted && Dialog->isVisible()) {
      *Seen = true;
      Act(*Dialog);
    } else if (auto P = WeakPoll.lock(); P && ++*Tries < 500) {
      QTimer::singleShot(10, [P] { (*P)(); });
    }
  };
  // Must be armed before the dialog opens: the dialog's own event loop then fires the timer while
  // the caller is blocked.
  QTimer::singleShot(10, [Poll] { (*Poll)(); });
  return Seen;
}

const TSampleDossier& SampleDossier() {
  static TTempFolder Folder;  // removed when the program ends
  static const TSampleDossier Dossier = [] {
    TTestHome SampleHome;
    TRunResult Run = RunProgram({ProgramPath("dorvi-sample"), "--pages", "36", "--documents", "8",
                                 "--seed", "7", Folder.Path() + "sample"},
                                SampleHome);
    // A throw here leaves the static uninitialised, so the next call runs the program again.
    if (Run.ExitStatus != 0) throw std::runtime_error("dorvi-sample failed: " + Run.Err);
    std::string Out = Run.Out;
    while (!Out.empty() && Out.back() == '\n') Out.pop_back();
    // The path is the last line printed: "a\nb\n" is trimmed to "a\nb" and gives "b/". With a
    // single line rfind returns npos, and npos + 1 is 0, so the whole text is taken.
    std::string Last = Out.substr(Out.rfind('\n') + 1);
    if (Last.back() != '/') Last += '/';
    return TSampleDossier{Last};
  }();
  return Dossier;
}

void TUiTest::SetUp() {
  TDorviGlobals& Globals = DorviGlobals();
  Globals.ConverterPath = ProgramPath("ScanBinder");
  Globals.ConverterFound = true;
  Globals.SetAborted(false);
  ClearPathLookupCache();
}

void TUiTest::TearDown() {
  DorviGlobals().SetAborted(false);
  ClearPathLookupCache();
}

std::unique_ptr<TfrmMain> TUiTest::NewWindow(std::vector<std::string> Arguments) {
  auto Window = std::make_unique<TfrmMain>(Ui, std::move(Arguments));
  Window->DataPath = ProgramPath("data") + "/";
  // The lambda holds the fixture, so the window must not outlive the test.
  Window->OnShellOpen = [this](const std::string& File, const std::string& Parameters) {
    Shell.emplace_back(File, Parameters);
    return true;
  };
  Window->OnPlaySound = [] {};
  Window->show();
  QApplication::processEvents();
  return Window;
}

void TUiTest::SetPaths(TfrmMain& Window, const std::string& Source, const std::string& Destination) {
  Control<TDirectoryEdit>(Window, "edtSrcPath")->setText(QString::fromStdString(Source));
  Control<TDirectoryEdit>(Window, "edtDstPath")->setText(QString::fromStdString(Destination));
}

QImage TUiTest::MarkImage(TfrmMain& Window, int Step) {
  // Step 6 looks for "imgProgress06".
  QLabel* Mark = Control<QLabel>(Window, QString::asprintf("imgProgress%02d", Step).toLatin1().constData());
  return Mark ? Mark->pixmap().toImage() : QImage();
}

bool TUiTest::MarkIs(TfrmMain& Window, int Step, const char* Resource) {
  const QImage Expected = QPixmap(QStringLiteral(":/") + QLatin1String(Resource)).toImage();
  // Two null images compare equal, so without the first check an unknown resource name would match
  // an empty mark.
  return !Expected.isNull() && MarkImage(Window, Step) == Expected;
}

bool TUiTest::MarkIsEmpty(TfrmMain& Window, int Step) { return MarkImage(Window, Step).isNull(); }
