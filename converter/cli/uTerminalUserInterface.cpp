#include "uTerminalUserInterface.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <filesystem>
#include <optional>

#include "uTerminalText.h"

namespace {

// The key a person types for a button, and how the button is shown.
struct TButtonKey {
  TMsgButton Button;
  const char* Key;
  const char* Word;
  const char* Shown;
};
constexpr TButtonKey ButtonKeys[] = {
    {TMsgButton::OK, "o", "ok", "[o] OK"},
    {TMsgButton::Yes, "y", "yes", "[y] Yes"},
    {TMsgButton::No, "n", "no", "[n] No"},
    {TMsgButton::Cancel, "c", "cancel", "[c] Cancel"},
    {TMsgButton::NoToAll, "x", "no to all", "[x] No to all"},
    {TMsgButton::YesToAll, "a", "yes to all", "[a] Yes to all"},
};

const char* ButtonWord(TMsgButton Button) {
  for (const TButtonKey& k : ButtonKeys)
    if (k.Button == Button) return k.Shown + 4;
  return "";
}

// The answer of a box closed without a choice: Cancel when offered, else No, else OK.
TMsgButton ClosedAnswer(TMsgButtons Buttons) {
  if (Buttons.Contains(TMsgButton::Cancel)) return TMsgButton::Cancel;
  if (Buttons.Contains(TMsgButton::No)) return TMsgButton::No;
  return TMsgButton::OK;
}

std::string Trimmed(std::string Text) {
  auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!Text.empty() && blank(Text.back())) Text.pop_back();
  size_t first = 0;
  while (first < Text.size() && blank(Text[first])) ++first;
  return Text.substr(first);
}

// The offered button a typed answer names (its key or its word, in any letter case; an
// empty answer is OK where offered); nothing for any other answer.
std::optional<TMsgButton> ButtonTyped(const std::string& Line, TMsgButtons Buttons) {
  std::string typed = Trimmed(Line);
  std::transform(typed.begin(), typed.end(), typed.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (typed.empty() && Buttons.Contains(TMsgButton::OK)) return TMsgButton::OK;
  // Enter alone answers with the button the question names as its default (the one that
  // keeps what is there), as Enter does in the window's box.
  if (typed.empty() && Buttons.Default()) return *Buttons.Default();
  for (const TButtonKey& k : ButtonKeys)
    if (Buttons.Contains(k.Button) && (typed == k.Key || typed == k.Word)) return k.Button;
  return std::nullopt;
}

const char* StateWord(int Mark) {
  switch (Mark) {
    case 1: return "succeeded";
    case 2: return "warning";
    case 3: return "running";
    default: return "failed";
  }
}

const char* MarkText(int Mark) {
  switch (Mark) {
    case -1: return "[    ]";
    case 1: return "[ ok ]";
    case 2: return "[warn]";
    case 3: return "[ .. ]";
    default: return "[FAIL]";
  }
}

// Counts a question as waiting for as long as it lives.
class TWaitingQuestion {
public:
  explicit TWaitingQuestion(int& Depth) : Depth(Depth) { ++Depth; }
  ~TWaitingQuestion() { --Depth; }
  TWaitingQuestion(const TWaitingQuestion&) = delete;
  TWaitingQuestion& operator=(const TWaitingQuestion&) = delete;

private:
  int& Depth;
};

}  // namespace

std::string MissingVolumeText(const std::string& Name) {
  return "volume " + Name + " not found; give its folder with --volume " + Name + "=DIR";
}

std::string MissingImageText(const std::string& Image, const std::string& Volume) {
  return "page image \"" + Image + "\" not found in volume " + Volume;
}

TMsgButton AutomaticAnswer(TAnswerMode Mode, TMsgButtons Buttons) {
  std::vector<TMsgButton> preferred;
  if (Mode == TAnswerMode::AssumeYes) preferred = {TMsgButton::YesToAll, TMsgButton::Yes};
  if (Mode == TAnswerMode::AssumeNo) preferred = {TMsgButton::NoToAll, TMsgButton::No};
  if (Mode == TAnswerMode::Ask) preferred = {TMsgButton::No};
  for (TMsgButton b : preferred)
    if (Buttons.Contains(b)) return b;
  return ClosedAnswer(Buttons);
}

TTerminalUserInterface::TTerminalUserInterface(const TTerminalSetup& Setup) : Setup(Setup) {
  Marks.fill(-1);
}

void TTerminalUserInterface::CheckInterrupt() {
  if (!TakeInterrupt || !OnInterrupt || InCancelQuestion) return;
  if (TakeInterrupt()) AskToStop();
}

bool TTerminalUserInterface::AskToStop() {
  InCancelQuestion = true;
  bool stop = false;
  try {
    stop = OnInterrupt();
  } catch (...) {
    InCancelQuestion = false;
    throw;
  }
  InCancelQuestion = false;
  if (stop) StopConfirmed = true;
  return stop;
}

void TTerminalUserInterface::Notify(int Code, int State, std::string_view Text) {
  if (Code >= 0 && Code <= 100) {
    SetLine(ProgressText, ProgressBar, Text, Code);
  } else if (Code >= 200 && Code < 200 + StepCount) {
    int step = Code - 200;
    int mark = State >= 0 && State <= 3 ? State : 0;
    Notified[step] = true;
    RunningStep = mark == 3 ? step : -1;
    if (Marks[step] != mark) {
      Marks[step] = mark;
      if (Setup.OutputIsTerminal) {
        Dirty = true;
      } else {
        std::fprintf(Setup.Out, "step %02d %s: %s\n", step, StateWord(mark), StepLabels[step]);
        std::fflush(Setup.Out);
        LastStepLine = std::chrono::steady_clock::now();
      }
    }
    if (OnStepState) OnStepState(step, State);
  } else if (Code > 100) {
    bool anyMark = std::any_of(Marks.begin(), Marks.end(), [](int m) { return m != -1; });
    if (anyMark && Setup.OutputIsTerminal) Dirty = true;
    Marks.fill(-1);
    RunningStep = -1;
  }
  ProcessPendingInput();
}

void TTerminalUserInterface::ProcessPendingInput() {
  CheckInterrupt();
  MaybeDraw();
}

void TTerminalUserInterface::ShowProgressCount(int Position, int Count) {
  // What the items of each step are (one, many); a step without counted items has none.
  static constexpr std::pair<const char*, const char*> Items[StepCount] = {
      {"", ""},
      {"header entry", "header entries"},
      {"company", "companies"},
      {"product", "products"},
      {"active substance", "active substances"},
      {"", ""},
      {"document", "documents"},
      {"entry", "entries"},
      {"link", "links"},
      {"attachment", "attachments"},
      {"", ""},
      {"document", "documents"},
      {"", ""},
      {"", ""},
      {"", ""}};
  if (Setup.OutputIsTerminal || RunningStep < 0 || Count <= 0) return;
  // Where the run tells its figures (the documents' step), they say more than the count.
  if (!RunProgressLine.empty() && RunningStep == 6) return PrintProgressLine(RunProgressLine);
  const auto& [one, many] = Items[RunningStep];
  const char* items = Count == 1 ? one : many;
  PrintProgressLine(std::to_string(Position) + "/" + std::to_string(Count) + (*items ? " " : "") + items);
}

void TTerminalUserInterface::PrintProgressLine(const std::string& Text, bool Now) {
  if (Setup.OutputIsTerminal || RunningStep < 0 || Text.empty()) return;
  const auto now = std::chrono::steady_clock::now();
  if (!Now && now - LastStepLine < Setup.ProgressInterval) return;
  LastStepLine = now;
  std::fprintf(Setup.Out, "step %02d progress: %s\n", RunningStep, Text.c_str());
  std::fflush(Setup.Out);
}

void TTerminalUserInterface::ShowRunProgress(const TRunProgressFigures& Figures) {
  const std::string Line = RunProgressText(Figures);
  if (Line != RunProgressLine && Setup.OutputIsTerminal) Dirty = true;
  RunProgressLine = Line;
  // A log tells at once when the cluster takes up the work or reaches another machine,
  // however short the step: these change a few times in a run, not with every document.
  const bool ClusterChanged = Figures.ClusterWorkers != ShownClusterWorkers ||
                              Figures.ClusterNodes != ShownClusterNodes;
  ShownClusterWorkers = Figures.ClusterWorkers;
  ShownClusterNodes = Figures.ClusterNodes;
  // The figures change while documents are bound: between the steps they would repeat
  // the last line of the documents' step.
  if (RunningStep == 6) PrintProgressLine(Line, ClusterChanged && Figures.ClusterWorkers > 0);
  MaybeDraw();
}

void TTerminalUserInterface::ShowStatus(std::string_view Text, int Percent) {
  SetLine(StatusText, StatusBar, Text, Percent);
  ProcessPendingInput();
}

void TTerminalUserInterface::SetLine(std::string& LineText, int& Bar, std::string_view Text, int Percent) {
  // As the window's lines: 100 counts as 0, and a text with 0 leaves the bar alone.
  int value = Percent == 100 ? 0 : Percent;
  bool changed = LineText != Text;
  LineText = Text;
  if ((value > 0 || Text.empty()) && Bar != value) {
    Bar = value;
    changed = true;
  }
  if (changed && Setup.OutputIsTerminal) Dirty = true;
}

int TTerminalUserInterface::Columns() const {
  if (Setup.Width > 0) return Setup.Width;
  winsize ws{};
  if (ioctl(fileno(Setup.Out), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

std::string TTerminalUserInterface::BarLine(const std::string& Text, int Bar, int Width) const {
  constexpr int BarWidth = 20;
  int value = std::clamp(Bar, 0, 100);
  int filled = value * BarWidth / 100;
  std::string bar = " [" + std::string(filled, '#') + std::string(BarWidth - filled, '-') + "] ";
  char percent[8];
  std::snprintf(percent, sizeof percent, "%3d%%", value);
  int textWidth = std::max(0, Width - 1 - static_cast<int>(bar.size()) - 4);
  std::string text = FitText(DisplayText(Text, " "), textWidth);
  // Padded by characters, so that a text with non-ASCII characters does not shift the bar.
  return PadText(text, textWidth) + bar + percent;
}

void TTerminalUserInterface::MaybeDraw() {
  if (!Setup.OutputIsTerminal || !Dirty || QuestionDepth > 0) return;
  auto now = std::chrono::steady_clock::now();
  if (DrawnLines > 0 && now - LastDraw < Setup.RedrawInterval) return;
  Draw();
}

void TTerminalUserInterface::Draw() {
  int width = Columns();
  // From the line's start: the terminal may have echoed "^C" after the last drawing.
  std::string block = "\r";
  if (DrawnLines > 0) block += "\x1b[" + std::to_string(DrawnLines) + "A";
  auto addLine = [&](const std::string& Line) {
    block += "\x1b[2K" + FitText(Line, std::max(1, width - 1)) + "\n";
  };
  for (int i = 0; i < StepCount; ++i) {
    char number[4];
    std::snprintf(number, sizeof number, "%02d", i);
    // A step ended by the person's stop is shown as stopped, not as failed.
    const char* mark = Stopped && Marks[i] == 0 ? "[stop]" : MarkText(Marks[i]);
    addLine(std::string(mark) + " " + number + " " + StepLabels[i]);
  }
  if (!Finished) {
    addLine(BarLine(ProgressText, ProgressBar, width));
    addLine(BarLine(StatusText, StatusBar, width));
    if (!RunProgressLine.empty()) addLine(RunProgressLine);
  } else {
    block += "\x1b[J";  // the bar lines of the last drawing go
  }
  std::fputs(block.c_str(), Setup.Out);
  std::fflush(Setup.Out);
  DrawnLines = StepCount + (Finished ? 0 : RunProgressLine.empty() ? 2 : 3);
  Dirty = false;
  LastDraw = std::chrono::steady_clock::now();
}

void TTerminalUserInterface::EraseBlock() {
  if (DrawnLines == 0) return;
  std::fprintf(Setup.Out, "\r\x1b[%dA\x1b[J", DrawnLines);
  std::fflush(Setup.Out);
  DrawnLines = 0;
  Dirty = true;
}

void TTerminalUserInterface::Finish() {
  if (Setup.OutputIsTerminal && (Dirty || DrawnLines == 0)) Draw();
}

void TTerminalUserInterface::End() {
  // The finished display is the step marks alone: the bars would show stale progress.
  if (!Finished) Dirty = true;
  Finished = true;
  Finish();
}

void TTerminalUserInterface::ShowMessage(TMsgKind Kind, const std::string&, const std::string& Text) {
  if (Kind == TMsgKind::Warning) ++WarningCount;
  // During the run a message goes above the block; once the run has ended the block
  // stays as it is and the message follows it, so that the last lines tell the outcome
  // (a stopped run whose last step succeeded must not look finished).
  if (Finished)
    Finish();
  else
    EraseBlock();
  const char* prefix = Kind == TMsgKind::Error ? "Error: " : Kind == TMsgKind::Warning ? "Warning: " : "";
  std::fprintf(Setup.Err, "%s%s\n", prefix, DisplayText(Text, "\n").c_str());
  std::fflush(Setup.Err);
  MaybeDraw();
}

void TTerminalUserInterface::ShowErrors(const std::string& Heading, const std::vector<std::string>& Messages) {
  EraseBlock();
  Finish();
  std::fprintf(Setup.Err, "%s\n", Heading.c_str());
  for (const std::string& m : Messages) std::fprintf(Setup.Err, "%s\n", DisplayText(m, " ").c_str());
  std::fflush(Setup.Err);
}

void TTerminalUserInterface::ShowResult(const std::string& Line) {
  Finish();
  std::fprintf(Setup.Out, "%s\n", Line.c_str());
  std::fflush(Setup.Out);
}

bool TTerminalUserInterface::ReadAnswer(std::string& Line) {
  // Read byte by byte from the descriptor, without the stream's buffer: a line read
  // ahead into a buffer would not wake poll, and would answer the wrong question.
  Line.clear();
  const int fd = fileno(Setup.In);
  if (fd < 0) return false;
  for (;;) {
    if (InterruptPending && InterruptPending()) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, 100);
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    char c = 0;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return !Line.empty();  // end of input; a last line without its end counts
    if (c == '\n') break;
    Line += c;
  }
  while (!Line.empty() && Line.back() == '\r') Line.pop_back();
  return true;
}

TTerminalUserInterface::TPromptResult TTerminalUserInterface::ReadPromptAnswer(std::string& Line) {
  // The time a person takes to answer is not the run's.
  const auto asked = std::chrono::steady_clock::now();
  const bool read = ReadAnswer(Line);
  WaitingTime += std::chrono::steady_clock::now() - asked;
  if (read) return TPromptResult::Answered;
  std::fputc('\n', Setup.Err);  // the prompt's line ends after what the terminal echoed
  std::fflush(Setup.Err);
  if (!InterruptPending || !InterruptPending()) return TPromptResult::Ended;
  if (TakeInterrupt) TakeInterrupt();
  // Ctrl-C at the cancel question itself confirms it.
  if (InCancelQuestion) return TPromptResult::Stopped;
  if (!OnInterrupt) return TPromptResult::Refused;
  // What was typed before Ctrl-C belongs to the question it interrupted.
  const int fd = fileno(Setup.In);
  if (isatty(fd)) tcflush(fd, TCIFLUSH);
  return AskToStop() ? TPromptResult::Stopped : TPromptResult::Refused;
}

TMsgButton TTerminalUserInterface::AskOnTerminal(const std::string& Text, TMsgButtons Buttons) {
  std::string choices;
  for (const TButtonKey& k : ButtonKeys)
    if (Buttons.Contains(k.Button))
      choices += std::string(choices.empty() ? "" : "  ") + k.Shown + (Buttons.Default() == k.Button ? " (Enter)" : "");
  TWaitingQuestion waiting(QuestionDepth);
  for (bool whole = true;;) {
    if (whole) {
      EraseBlock();
      std::fprintf(Setup.Err, "%s\n", DisplayText(Text, "\n").c_str());
      whole = false;
    }
    std::fprintf(Setup.Err, "%s: ", choices.c_str());
    std::fflush(Setup.Err);
    std::string line;
    const TPromptResult result = ReadPromptAnswer(line);
    if (result == TPromptResult::Refused) {
      whole = true;  // the run goes on: this question again, whole
      continue;
    }
    // A stop confirmed at the cancel question is its Yes; any other question is closed.
    if (result == TPromptResult::Stopped) return InCancelQuestion ? TMsgButton::Yes : ClosedAnswer(Buttons);
    if (result == TPromptResult::Ended) return ClosedAnswer(Buttons);
    if (const std::optional<TMsgButton> chosen = ButtonTyped(line, Buttons)) return *chosen;
  }
}

TMsgButton TTerminalUserInterface::Confirm(TMsgKind Kind, const std::string& Caption, const std::string& Text,
                                           TMsgButtons Buttons) {
  TQuestion question;
  question.Icon = Kind;
  question.Caption = Caption;
  question.Text = Text;
  question.Buttons = Buttons;
  return Ask(question);
}

TMsgButton TTerminalUserInterface::Ask(const TQuestion& Question) {
  const std::string& Text = Question.Text;
  const TMsgButtons Buttons = Question.Buttons;
  TMsgButton answer;
  if (InCancelQuestion) {
    // Ctrl-C is the person's own request: asked back on a terminal, granted otherwise.
    if (Setup.InputIsTerminal && !(StopWithoutAsking && StopWithoutAsking())) {
      answer = AskOnTerminal(Text, Buttons);
      MaybeDraw();
      return answer;
    }
    answer = Buttons.Contains(TMsgButton::Yes) ? TMsgButton::Yes : ClosedAnswer(Buttons);
  } else if (StopConfirmed && Question.Kind == TQuestionKind::Cancel && Buttons.Contains(TMsgButton::Yes)) {
    // The question that was waiting when the stop was confirmed answered Cancel, and the
    // run asks whether to cancel: the person has just said so.
    return TMsgButton::Yes;
  } else if (Setup.Overwrite && Buttons.Contains(TMsgButton::Yes) &&
             Question.Kind == TQuestionKind::OverwriteSubmission) {
    answer = TMsgButton::Yes;
  } else if (Setup.Answers == TAnswerMode::Ask && Setup.InputIsTerminal) {
    answer = AskOnTerminal(Text, Buttons);
    MaybeDraw();
    return answer;
  } else {
    answer = AutomaticAnswer(Setup.Answers, Buttons);
  }
  GivenAnswers.emplace_back(DisplayText(Text, " "), ButtonWord(answer));
  SayAnswer(Question, answer);
  return answer;
}

void TTerminalUserInterface::NoteMissingVolume(const std::string& Name) {
  DeclinedText = MissingVolumeText(Name);
  if (std::find(MissingVolumes.begin(), MissingVolumes.end(), Name) == MissingVolumes.end())
    MissingVolumes.push_back(Name);
}

void TTerminalUserInterface::SayAnswer(const TQuestion& Question, TMsgButton Answer) {
  std::string line = DisplayText(Question.Text, " ") + " " + ButtonWord(Answer);
  // A missing volume or page image is part of the run's error: its way out is told also
  // when --quiet leaves out the answers given to questions.
  bool wayOut = false;
  if (Question.Kind == TQuestionKind::InsertVolume && Answer != TMsgButton::OK && !Question.File.empty()) {
    // The volume is there and only the image is missing from it: that is what is told.
    DeclinedText = MissingImageText(Question.File, Question.Volume);
    line = DeclinedText;
    wayOut = true;
  } else if (Question.Kind == TQuestionKind::InsertVolume && Answer != TMsgButton::OK) {
    // Nobody can insert a volume: the run needs its folder on the command line.
    NoteMissingVolume(Question.Volume);
    line = MissingVolumeText(Question.Volume);
    wayOut = true;
  } else if (Question.Kind == TQuestionKind::ReplaceDocument) {
    // The first replace question is shown whole; each further one as what it asked.
    if (ReplaceQuestionShown)
      line = DisplayText("Replace document \"" + Question.Document + "\" by attachment \"" + Question.Attachment +
                             "\"? " + ButtonWord(Answer),
                         " ");
    ReplaceQuestionShown = true;
  }
  if (Setup.Quiet && !wayOut) return;
  // Shown so that a log records why the run went on as it did.
  EraseBlock();
  std::fprintf(Setup.Err, "%s\n", line.c_str());
  std::fflush(Setup.Err);
  MaybeDraw();
}

std::optional<std::string> TTerminalUserInterface::AskForPath(const TQuestion& Question,
                                                              const std::string& Hint) {
  const std::string& Title = Question.Text;
  EraseBlock();
  if (Setup.Answers != TAnswerMode::Ask || !Setup.InputIsTerminal) {
    GivenAnswers.emplace_back(Title, "cancelled");
    std::string said = Title + ": cancelled";
    if (Question.Kind == TQuestionKind::VolumeFolder) {
      // Nobody to ask for the folder of a volume: the way out is the command line.
      NoteMissingVolume(Question.Volume);
      said = MissingVolumeText(Question.Volume);
    }
    // The way out of a missing volume is shown also with --quiet; a cancelled prompt is not.
    if (Setup.Quiet && Question.Kind != TQuestionKind::VolumeFolder) return std::nullopt;
    std::fprintf(Setup.Err, "%s\n", said.c_str());
    std::fflush(Setup.Err);
    MaybeDraw();
    return std::nullopt;
  }
  std::string line;
  TPromptResult result;
  {
    TWaitingQuestion waiting(QuestionDepth);
    do {
      EraseBlock();
      std::fprintf(Setup.Err, "%s\n(%san empty answer cancels)\n> ", Title.c_str(), Hint.c_str());
      std::fflush(Setup.Err);
    } while ((result = ReadPromptAnswer(line)) == TPromptResult::Refused);
  }
  MaybeDraw();
  line = result == TPromptResult::Answered ? Trimmed(line) : std::string();
  if (line.empty()) return std::nullopt;
  std::error_code ec;
  std::string path = std::filesystem::absolute(line, ec).string();
  return ec ? line : path;
}

std::optional<std::string> TTerminalUserInterface::SelectFolder(const std::string& Caption,
                                                                const std::string& StartFolder) {
  TQuestion question;
  question.Text = Caption;
  question.Folder = StartFolder;
  return AskFolder(question);
}

std::optional<std::string> TTerminalUserInterface::AskFolder(const TQuestion& Question) {
  std::optional<std::string> folder = AskForPath(Question, "starting at " + Question.Folder + "; ");
  if (folder && folder->back() != '/') *folder += '/';
  if (folder) ChosenFolders.push_back(*folder);
  return folder;
}

std::optional<std::string> TTerminalUserInterface::SelectFile(const std::string& Title, const std::string&) {
  TQuestion question;
  question.Text = Title;
  return AskForPath(question, "");
}
