#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "uDorviQuestions.h"
#include "uGlobalConfig.h"
#include "uTerminalText.h"
#include "uTerminalUserInterface.h"

namespace {

// Captures what the front end writes, and feeds answers through a pipe as a terminal would.
class TCapture {
public:
  TCapture() {
    OutFile = open_memstream(&OutBuffer, &OutSize);
    ErrFile = open_memstream(&ErrBuffer, &ErrSize);
  }
  ~TCapture() {
    std::fclose(OutFile);
    std::fclose(ErrFile);
    if (InFile) std::fclose(InFile);
    std::free(OutBuffer);
    std::free(ErrBuffer);
  }
  // Answers typed on the "terminal"; the pipe is closed after them (end of input).
  void Type(const std::string& Text) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], Text.data(), Text.size()), static_cast<ssize_t>(Text.size()));
    close(fds[1]);
    InFile = fdopen(fds[0], "r");
  }
  TTerminalSetup Setup(bool OutputIsTerminal, bool InputIsTerminal, TAnswerMode Answers) {
    TTerminalSetup s;
    s.Out = OutFile;
    s.Err = ErrFile;
    s.In = InFile ? InFile : stdin;
    s.OutputIsTerminal = OutputIsTerminal;
    s.InputIsTerminal = InputIsTerminal;
    s.Answers = Answers;
    s.Width = 100;
    s.RedrawInterval = std::chrono::hours(1);
    s.ProgressInterval = std::chrono::hours(1);
    return s;
  }
  std::string Out() {
    std::fflush(OutFile);
    return std::string(OutBuffer, OutSize);
  }
  std::string Err() {
    std::fflush(ErrFile);
    return std::string(ErrBuffer, ErrSize);
  }

private:
  char *OutBuffer = nullptr, *ErrBuffer = nullptr;
  size_t OutSize = 0, ErrSize = 0;
  std::FILE *OutFile, *ErrFile, *InFile = nullptr;
};

size_t Count(const std::string& Text, const std::string& Part) {
  size_t n = 0;
  for (size_t p = Text.find(Part); p != std::string::npos; p = Text.find(Part, p + 1)) ++n;
  return n;
}

TEST(TerminalUserInterface, PipePrintsOneLinePerStepChangeAndNothingElse) {
  TCapture c;
  TTerminalUserInterface ui(c.Setup(false, false, TAnswerMode::Ask));
  ui.Notify(199, 0, "");
  ui.Notify(200, 3, "");
  ui.Notify(200, 3, "");  // unchanged: nothing
  ui.Notify(0, 0, "/dossier/PAGES/00000001.TIF");
  ui.Notify(37, 0, "");
  ui.ShowStatus("IDD00001", 50);
  ui.Notify(200, 1, "");
  ui.Notify(206, 3, "");
  ui.Notify(206, 2, "");
  ui.Notify(213, 7, "");   // an unknown state shows as failed
  ui.Notify(213, 0, "");   // still failed: nothing
  ui.Notify(215, 0, "");   // clears like 199
  ui.Notify(200, 1, "");   // shown again after the clear
  ui.Finish();
  EXPECT_EQ(c.Out(),
            "step 00 running: Read label.txt and index files\n"
            "step 00 succeeded: Read label.txt and index files\n"
            "step 06 running: Create documents\n"
            "step 06 warning: Create documents\n"
            "step 13 failed: Save dorvi.xml\n"
            "step 00 succeeded: Read label.txt and index files\n");
  EXPECT_EQ(c.Err(), "");
  EXPECT_TRUE(ui.StepNotified(0));
  EXPECT_TRUE(ui.StepNotified(13));
  EXPECT_FALSE(ui.StepNotified(1));
}

// The run's figures: on a pipe, lines of them while the documents are bound (also
// without a count between them), never in another step; they take the place of the
// document count. On a terminal, a line below the bars that goes when the run ends.
TEST(TerminalUserInterface, RunFiguresOnAPipeAndOnATerminal) {
  TRunProgressFigures Figures;
  Figures.Documents = 1000;
  Figures.DocumentsDone = 412;
  Figures.Pages = 20000;
  Figures.PagesDone = 8240;
  Figures.ElapsedSeconds = 130;
  Figures.RemainingSeconds = 185;
  const std::string Line = "412/1000 documents, 8240/20000 pages, 2:10 elapsed, about 3:05 left";
  {
    TCapture c;
    TTerminalSetup setup = c.Setup(false, false, TAnswerMode::Ask);
    setup.ProgressInterval = std::chrono::seconds(0);
    TTerminalUserInterface ui(setup);
    ui.ShowRunProgress(Figures);  // no step running yet
    ui.Notify(206, 3, "");
    ui.ShowRunProgress(Figures);
    ui.ShowProgressCount(413, 1000);  // the figures say more than the count
    ui.Notify(206, 1, "");
    ui.Notify(207, 3, "");
    ui.ShowRunProgress(Figures);  // after the documents' step
    ui.Finish();
    EXPECT_EQ(c.Out(), "step 06 running: Create documents\n"
                       "step 06 progress: " + Line + "\n"
                       "step 06 progress: " + Line + "\n"
                       "step 06 succeeded: Create documents\n"
                       "step 07 running: Fill table of content\n");
  }
  TCapture c;
  TTerminalSetup setup = c.Setup(true, false, TAnswerMode::Ask);
  setup.Width = 100;
  TTerminalUserInterface ui(setup);
  ui.Notify(206, 3, "");
  ui.ShowRunProgress(Figures);
  ui.Finish();
  EXPECT_NE(c.Out().find(Line), std::string::npos) << c.Out();
  EXPECT_EQ(c.Out().find("progress:"), std::string::npos);
  const std::size_t Drawn = c.Out().size();
  ui.End();
  // The last drawing: the step marks only, the figures' line cleared with the bars.
  EXPECT_EQ(c.Out().find(Line, Drawn), std::string::npos);
}

// On a pipe, a change of the cluster's workers or machines is told at once, however long
// the interval: a short step on a cluster still leaves its workers in the log.
TEST(TerminalUserInterface, ClusterChangesArePipedAtOnce) {
  TCapture c;
  TTerminalSetup setup = c.Setup(false, false, TAnswerMode::Ask);
  setup.ProgressInterval = std::chrono::hours(1);
  TTerminalUserInterface ui(setup);
  TRunProgressFigures Figures;
  Figures.Documents = 10;
  Figures.Pages = 20;
  ui.Notify(206, 3, "");
  ui.ShowRunProgress(Figures);  // no cluster: the interval holds
  Figures.ClusterWorkers = 3;
  ui.ShowRunProgress(Figures);
  Figures.DocumentsDone = 1;
  Figures.PagesDone = 2;
  ui.ShowRunProgress(Figures);  // the same cluster: the interval holds again
  Figures.ClusterNodes = 2;
  ui.ShowRunProgress(Figures);
  ui.Finish();
  EXPECT_EQ(c.Out(), "step 06 running: Create documents\n"
                     "step 06 progress: 0/10 documents, 0/20 pages, 0:00 elapsed, 3 workers on 0 nodes\n"
                     "step 06 progress: 1/10 documents, 2/20 pages, 0:00 elapsed, 3 workers on 2 nodes\n");
}

// On a pipe, a counted step prints progress lines once ProgressInterval has passed since
// its last line: with no interval every count, with a long one none; never outside a
// running step, never on a terminal.
TEST(TerminalUserInterface, PipeProgressLinesDuringLongSteps) {
  for (int interval : {0, 3600}) {
    SCOPED_TRACE(interval);
    TCapture c;
    TTerminalSetup setup = c.Setup(false, false, TAnswerMode::Ask);
    setup.ProgressInterval = std::chrono::seconds(interval);
    TTerminalUserInterface ui(setup);
    ui.ShowProgressCount(1, 5);  // no step running yet
    ui.Notify(206, 3, "");
    ui.ShowProgressCount(412, 1000);
    ui.ShowProgressCount(413, 1000);
    ui.Notify(206, 1, "");
    ui.ShowProgressCount(2, 5);  // the step has ended
    ui.Notify(209, 3, "");
    ui.ShowProgressCount(3, 7);
    ui.ShowProgressCount(1, 1);  // one item: the singular
    ui.Notify(210, 3, "");
    ui.ShowProgressCount(1, 2);  // a step without named items
    ui.ShowProgressCount(1, 0);  // nothing counted
    ui.Finish();
    std::string progress = interval ? ""
                                    : "step 06 progress: 412/1000 documents\n"
                                      "step 06 progress: 413/1000 documents\n";
    std::string attachments =
        interval ? "" : "step 09 progress: 3/7 attachments\nstep 09 progress: 1/1 attachment\n";
    std::string files = interval ? "" : "step 10 progress: 1/2\n";
    EXPECT_EQ(c.Out(), "step 06 running: Create documents\n" + progress +
                           "step 06 succeeded: Create documents\n"
                           "step 09 running: Copy attachments\n" +
                           attachments + "step 10 running: Copy additional files\n" + files);
  }
  TCapture c;
  TTerminalSetup setup = c.Setup(true, false, TAnswerMode::Ask);
  setup.ProgressInterval = std::chrono::seconds(0);
  TTerminalUserInterface ui(setup);
  ui.Notify(206, 3, "");
  ui.ShowProgressCount(412, 1000);
  ui.Finish();
  EXPECT_EQ(c.Out().find("progress:"), std::string::npos);
}

TEST(TerminalUserInterface, TerminalRedrawsInPlaceAtMostOncePerInterval) {
  TCapture c;
  TTerminalUserInterface ui(c.Setup(true, false, TAnswerMode::Ask));
  ui.Notify(200, 3, "");  // the first change draws at once
  for (int i = 1; i <= 1000; ++i) ui.Notify(i % 100, 0, "/pages/" + std::to_string(i) + ".TIF");
  ui.Notify(200, 1, "");
  ui.Notify(206, 3, "");
  ui.ShowStatus("IDD00042", 42);
  std::string beforeFinish = c.Out();
  EXPECT_EQ(Count(beforeFinish, "\x1b[17A"), 0u) << "redrawn within the interval";
  ui.Finish();
  std::string out = c.Out();
  EXPECT_EQ(Count(out, "\x1b[17A"), 1u);  // the one redraw moves up over the 17 lines
  std::string last = out.substr(out.rfind("\x1b[17A"));
  EXPECT_NE(last.find("[ ok ] 00 Read label.txt and index files"), std::string::npos);
  EXPECT_NE(last.find("[ .. ] 06 Create documents"), std::string::npos);
  EXPECT_NE(last.find("[    ] 07 Fill table of content"), std::string::npos);
  EXPECT_NE(last.find("/pages/1000.TIF"), std::string::npos);
  EXPECT_NE(last.find("IDD00042"), std::string::npos);
  EXPECT_NE(last.find("[########------------]  42%"), std::string::npos);
  for (size_t p = 0, e; (e = last.find('\n', p)) != std::string::npos; p = e + 1)
    EXPECT_LE(e - p, 100u + 10u) << "line wider than the terminal";  // 10: escape codes

  // Notifications that change nothing draw nothing, even at Finish.
  ui.Notify(206, 3, "");
  ui.ShowStatus("IDD00042", 0);  // a text with 0 leaves the bar alone
  ui.Finish();
  EXPECT_EQ(c.Out(), out);
}

// At the end of a run the block is drawn once more without its bars (they would show
// stale progress), and a step the person stopped shows "[stop]", not "[FAIL]".
TEST(TerminalUserInterface, EndDrawsMarksWithoutBarsAndStopAsStop) {
  for (bool stopped : {false, true}) {
    TCapture c;
    TTerminalUserInterface ui(c.Setup(true, false, TAnswerMode::Ask));
    ui.Notify(200, 1, "");
    ui.Notify(206, 3, "");
    ui.ShowStatus("IDD00042", 42);
    ui.Finish();
    ui.Notify(206, 0, "");
    ui.Stopped = stopped;
    ui.End();
    std::string out = c.Out();
    std::string last = out.substr(out.rfind("\x1b[17A"));
    EXPECT_NE(last.find(stopped ? "[stop] 06 Create documents\n" : "[FAIL] 06 Create documents\n"), std::string::npos)
        << last;
    EXPECT_EQ(last.find(stopped ? "[FAIL]" : "[stop]"), std::string::npos) << last;
    EXPECT_EQ(last.find("%"), std::string::npos) << last;
    EXPECT_NE(last.find("14 Copy content of utils directory\n\x1b[J"), std::string::npos) << last;
    ui.End();  // nothing more to draw
    EXPECT_EQ(c.Out(), out);
  }
}

// Text with non-ASCII characters takes as many columns as characters: the bars stay in
// place and no line is wider than the terminal.
TEST(TerminalUserInterface, BarsStayInPlaceWithNonAsciiText) {
  TCapture c;
  TTerminalUserInterface ui(c.Setup(true, false, TAnswerMode::Ask));
  ui.Notify(12, 0, "\xc3\xbc" "berblick \xc3\xa4" "nderung");
  ui.ShowStatus("plain text", 50);
  ui.Finish();
  std::string out = c.Out();
  size_t statusEnd = out.rfind('\n');
  size_t progressEnd = out.rfind('\n', statusEnd - 1);
  size_t progressStart = out.rfind('\n', progressEnd - 1) + 1;
  std::string progress = out.substr(progressStart, progressEnd - progressStart);
  std::string status = out.substr(progressEnd + 1, statusEnd - progressEnd - 1);
  // Both lines start with the clear-line code; the bars begin at the same column.
  const std::string codes = "\x1b[2K";
  ASSERT_EQ(progress.rfind(codes, 0), 0u);
  ASSERT_EQ(status.rfind(codes, 0), 0u);
  EXPECT_EQ(TextWidth(progress.substr(0, progress.find(" ["))), TextWidth(status.substr(0, status.find(" ["))));
  EXPECT_EQ(TextWidth(progress), 99u + codes.size());
  EXPECT_EQ(TextWidth(status), 99u + codes.size());
  // A long path is cut in the middle to fit, keeping its file name.
  ui.ShowStatus("/" + std::string(200, 'x') + "/PAGES/00000123.TIF", 10);
  ui.Finish();
  out = c.Out();
  statusEnd = out.rfind('\n');
  status = out.substr(out.rfind('\n', statusEnd - 1) + 1);
  EXPECT_NE(status.find("x...x"), std::string::npos) << status;
  EXPECT_NE(status.find("x/PAGES/00000123.TIF ["), std::string::npos) << status;
  EXPECT_EQ(TextWidth(status), 99u + codes.size() + 1);  // with its newline
}

TEST(TerminalUserInterface, ProgressBarFollowsTheWindowsRules) {
  TCapture c;
  TTerminalUserInterface ui(c.Setup(true, false, TAnswerMode::Ask));
  auto progressLine = [&] {
    ui.Finish();
    std::string out = c.Out();
    size_t end = out.rfind('\n');
    size_t start = out.rfind('\n', out.rfind('\n', end - 1) - 1) + 1;
    return out.substr(start, out.rfind('\n', end - 1) - start);
  };
  ui.Notify(37, 0, "file");
  EXPECT_NE(progressLine().find(" 37%"), std::string::npos);
  ui.Notify(100, 0, "Creating PDF file");  // 100 with a text leaves the bar
  EXPECT_NE(progressLine().find(" 37%"), std::string::npos);
  ui.Notify(100, 0, "");  // cleared: empty text and bar 0
  EXPECT_NE(progressLine().find("   0%"), std::string::npos);
}

TEST(TerminalUserInterface, AutomaticAnswers) {
  using B = TMsgButton;
  struct {
    TAnswerMode Mode;
    TMsgButtons Buttons;
    TMsgButton Expected;
  } cases[] = {
      {TAnswerMode::AssumeYes, {B::Yes, B::No}, B::Yes},
      {TAnswerMode::AssumeNo, {B::Yes, B::No}, B::No},
      {TAnswerMode::AssumeYes, {B::Yes, B::No, B::Cancel, B::NoToAll, B::YesToAll}, B::YesToAll},
      {TAnswerMode::AssumeNo, {B::Yes, B::No, B::Cancel, B::NoToAll, B::YesToAll}, B::NoToAll},
      {TAnswerMode::AssumeNo, {B::Yes, B::Cancel, B::YesToAll}, B::Cancel},
      {TAnswerMode::AssumeYes, {B::Yes, B::Cancel, B::YesToAll}, B::YesToAll},
      {TAnswerMode::AssumeYes, {B::OK, B::Cancel}, B::Cancel},  // "insert volume": nobody can
      {TAnswerMode::AssumeNo, {B::OK, B::Cancel}, B::Cancel},
      {TAnswerMode::AssumeYes, {B::OK}, B::OK},
      {TAnswerMode::Ask, {B::Yes, B::No, B::Cancel, B::NoToAll, B::YesToAll}, B::No},
      {TAnswerMode::Ask, {B::Yes, B::Cancel, B::YesToAll}, B::Cancel},
      {TAnswerMode::Ask, {B::OK, B::Cancel}, B::Cancel},
  };
  for (const auto& c : cases) EXPECT_EQ(AutomaticAnswer(c.Mode, c.Buttons), c.Expected);
}

TEST(TerminalUserInterface, QuestionsWithoutTerminalAreAnsweredNoAndLogged) {
  TCapture c;
  TTerminalUserInterface ui(c.Setup(false, false, TAnswerMode::Ask));
  EXPECT_EQ(ui.Confirm(TMsgKind::Confirmation, "T", "Overwrite\r\nin \"x\"?", {TMsgButton::Yes, TMsgButton::No}),
            TMsgButton::No);
  EXPECT_EQ(ui.AskFolder(VolumeFolderQuestion("V_002", "/src/")), std::nullopt);
  EXPECT_EQ(ui.SelectFolder("Pick", "/src/"), std::nullopt);
  EXPECT_EQ(c.Err(), "Overwrite in \"x\"? No\n"
                     "volume V_002 not found; give its folder with --volume V_002=DIR\n"
                     "Pick: cancelled\n");
  EXPECT_EQ(ui.MissingVolumes, std::vector<std::string>{"V_002"});
}

// Without a terminal (or with an answer for all), a request to insert a volume tells the
// way out, and each replace question after the first is one short line.
TEST(TerminalUserInterface, AnswersWithoutATerminalSayWhatMatters) {
  using B = TMsgButton;
  const auto Replace = [](const std::string& Document, const std::string& Attachment) {
    return "The document \"" + Document + "\" appears to be similar to\r\nthe attachment \"" + Attachment +
           "\".\r\nThe page count is 3.\r\n\r\nDo you want to replace the document by the original attachment?";
  };
  // Enter keeps the document.
  const TMsgButtons ReplaceButtons({B::Yes, B::No, B::Cancel, B::NoToAll, B::YesToAll}, B::No);
  for (const TAnswerMode Mode : {TAnswerMode::Ask, TAnswerMode::AssumeNo}) {
    TCapture c;
    TTerminalUserInterface ui(c.Setup(false, false, Mode));
    const std::string Answer = Mode == TAnswerMode::Ask ? "No" : "No to all";
    ui.Ask(InsertVolumeQuestion("DS_002", "/mnt/DS_002/"));
    for (const auto& [Document, Attachment] : {std::pair("Study A", "a.pdf"), {"Study B", "b.pdf"}, {"Study C", "c.pdf"}}) {
      const TQuestion Question = ReplaceDocumentQuestion(Document, Attachment, 3);
      EXPECT_EQ(Question.Text, Replace(Document, Attachment));
      EXPECT_EQ(Question.Buttons, ReplaceButtons);
      ui.Ask(Question);
    }
    EXPECT_EQ(c.Err(), "volume DS_002 not found; give its folder with --volume DS_002=DIR\n"
                       "The document \"Study A\" appears to be similar to the attachment \"a.pdf\". The page count is "
                       "3.  Do you want to replace the document by the original attachment? " + Answer + "\n"
                       "Replace document \"Study B\" by attachment \"b.pdf\"? " + Answer + "\n"
                       "Replace document \"Study C\" by attachment \"c.pdf\"? " + Answer + "\n");
    EXPECT_EQ(ui.MissingVolumes, std::vector<std::string>{"DS_002"});
    EXPECT_EQ(ui.GivenAnswers.size(), 4u);  // the JSON result keeps every question whole
  }
}

// Questions are known by their kind and fields, never by their words: a question without
// an identity is answered as any other, whatever its text, and one with an identity is
// answered as what it asks, whatever its text says.
TEST(TerminalUserInterface, QuestionsAreKnownByTheirKindNotTheirWords) {
  using B = TMsgButton;
  const auto Plain = [](const TQuestion& Like) {
    TQuestion Question;
    Question.Text = Like.Text;
    Question.Buttons = Like.Buttons;
    return Question;
  };
  const auto Worded = [](TQuestion Question, const std::string& Text) {
    Question.Text = Text;
    return Question;
  };
  struct {
    TQuestion Question;
    B Answer;
    std::string Said;
    std::vector<std::string> Missing;
  } cases[] = {
      {Plain(InsertVolumeQuestion("DS_002", "/mnt/")), B::Cancel,
       "Please insert the volume DS_002 into drive /mnt/ Cancel\n", {}},
      {Worded(InsertVolumeQuestion("DS_002", "/mnt/"), "Volume?"), B::Cancel,
       "volume DS_002 not found; give its folder with --volume DS_002=DIR\n", {"DS_002"}},
      {Plain(OverwriteSubmissionQuestion("/out/01.00/")), B::No,
       "Do you want to overwrite the current xml submission in \"/out/01.00/\"? No\n", {}},
      {Worded(OverwriteSubmissionQuestion("/out/01.00/"), "Replace?"), B::Yes, "Replace? Yes\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Said);
    TCapture capture;
    TTerminalSetup setup = capture.Setup(false, false, TAnswerMode::Ask);
    setup.Overwrite = true;
    TTerminalUserInterface ui(setup);
    EXPECT_EQ(ui.Ask(c.Question), c.Answer);
    EXPECT_EQ(capture.Err(), c.Said);
    EXPECT_EQ(ui.MissingVolumes, c.Missing);
  }
  // The same for folder prompts and the short form of further replace questions.
  TCapture capture;
  TTerminalUserInterface ui(capture.Setup(false, false, TAnswerMode::Ask));
  EXPECT_EQ(ui.AskFolder(Plain(VolumeFolderQuestion("V_002", "/src/"))), std::nullopt);
  EXPECT_EQ(ui.AskFolder(Worded(VolumeFolderQuestion("V_003", "/src/"), "Where?")), std::nullopt);
  ui.Ask(Worded(ReplaceDocumentQuestion("Study A", "a.pdf", 3), "Replace A?"));
  ui.Ask(Worded(ReplaceDocumentQuestion("Study \"B\"", "b.pdf", 3), "Replace B?"));
  EXPECT_EQ(capture.Err(), "Select directory for volume \"V_002\": cancelled\n"
                           "volume V_003 not found; give its folder with --volume V_003=DIR\n"
                           "Replace A? No\n"
                           "Replace document \"Study \"B\"\" by attachment \"b.pdf\"? No\n");
  EXPECT_EQ(ui.MissingVolumes, std::vector<std::string>{"V_003"});
}

TEST(TerminalUserInterface, AssumedAnswersWinOverATerminal) {
  TCapture c;
  c.Type("n\n");
  TTerminalUserInterface ui(c.Setup(false, true, TAnswerMode::AssumeYes));
  EXPECT_EQ(ui.Confirm(TMsgKind::Confirmation, "T", "Q?", {TMsgButton::Yes, TMsgButton::No}), TMsgButton::Yes);
  EXPECT_EQ(ui.SelectFolder("Pick", "/"), std::nullopt);
}

TEST(TerminalUserInterface, QuestionsOnATerminal) {
  using B = TMsgButton;
  struct {
    std::string Typed;
    TMsgButtons Buttons;
    TMsgButton Expected;
  } cases[] = {
      {"y\n", {B::Yes, B::No}, B::Yes},
      {"  NO \n", {B::Yes, B::No}, B::No},
      {"maybe\na\n", {B::Yes, B::No}, B::No},  // asked again; "a" is not offered; EOF: No
      {"maybe\nx\n", {B::Yes, B::No, B::Cancel, B::NoToAll, B::YesToAll}, B::NoToAll},
      {"yes to all\n", {B::Yes, B::No, B::Cancel, B::NoToAll, B::YesToAll}, B::YesToAll},
      {"", {B::Yes, B::No, B::Cancel}, B::Cancel},  // end of input closes the box
      {"\n", {B::OK, B::Cancel}, B::OK},
      {"c\n", {B::OK, B::Cancel}, B::Cancel},
      // Enter alone: the button the question names as its default; without one, asked
      // again (and the end of input then closes the box).
      {"\n", TMsgButtons({B::Yes, B::No, B::Cancel, B::NoToAll, B::YesToAll}, B::No), B::No},
      {"\ny\n", {B::Yes, B::No, B::Cancel}, B::Yes},
  };
  for (const auto& t : cases) {
    TCapture c;
    c.Type(t.Typed);
    TTerminalUserInterface ui(c.Setup(false, true, TAnswerMode::Ask));
    EXPECT_EQ(ui.Confirm(TMsgKind::Confirmation, "T", "Question?", t.Buttons), t.Expected) << t.Typed;
    EXPECT_NE(c.Err().find("Question?"), std::string::npos);
  }
}

TEST(TerminalUserInterface, FolderPromptOnATerminal) {
  {
    TCapture c;
    c.Type("/mnt/volume2\n");
    TTerminalUserInterface ui(c.Setup(false, true, TAnswerMode::Ask));
    EXPECT_EQ(ui.AskFolder(VolumeFolderQuestion("V", "/src/")), "/mnt/volume2/");
    EXPECT_NE(c.Err().find("Select directory for volume \"V\""), std::string::npos);
  }
  {
    TCapture c;
    c.Type("\n");
    TTerminalUserInterface ui(c.Setup(false, true, TAnswerMode::Ask));
    EXPECT_EQ(ui.SelectFolder("Pick", "/src/"), std::nullopt);
  }
}

// Ctrl-C is served inside notifications: the cancel question is granted at once without
// a terminal, asked on a terminal (where a second Ctrl-C confirms), and never re-entered.
TEST(TerminalUserInterface, InterruptBecomesTheCancelQuestionAtTheNextNotification) {
  struct {
    bool InputIsTerminal;
    std::string Typed;
    int ExtraInterrupts;  // pressed while the question waits
    TMsgButton Expected;
  } cases[] = {
      {false, "", 0, TMsgButton::Yes},
      {true, "n\n", 0, TMsgButton::No},
      {true, "y\n", 0, TMsgButton::Yes},
      {true, "", 1, TMsgButton::Yes},
  };
  for (const auto& t : cases) {
    TCapture c;
    if (t.InputIsTerminal) {
      int fds[2];
      ASSERT_EQ(pipe(fds), 0);
      if (!t.Typed.empty()) {
        ASSERT_GT(write(fds[1], t.Typed.data(), t.Typed.size()), 0);
      }
      TTerminalSetup s = c.Setup(false, true, TAnswerMode::AssumeNo);
      s.In = fdopen(fds[0], "r");
      TTerminalUserInterface ui(s);
      int pending = 1 + t.ExtraInterrupts;
      ui.TakeInterrupt = [&] { bool had = pending > 0; pending = 0; return had; };
      ui.InterruptPending = [&] { return pending > 0; };
      std::vector<TMsgButton> answers;
      ui.OnInterrupt = [&] {
        pending = t.ExtraInterrupts;  // pressed again while the question is shown
        answers.push_back(ui.Ask(CancelQuestion()));
        ui.Notify(206, 0, "");  // a notification inside does not ask again
        return answers.back() == TMsgButton::Yes;
      };
      ui.ProcessPendingInput();
      ui.Notify(0, 0, "");  // nothing pending any more
      EXPECT_EQ(answers, std::vector<TMsgButton>{t.Expected}) << t.Typed;
      std::fclose(s.In);
      close(fds[1]);
    } else {
      TTerminalUserInterface ui(c.Setup(false, false, TAnswerMode::AssumeNo));
      int pending = 1;
      ui.TakeInterrupt = [&] { bool had = pending > 0; pending = 0; return had; };
      std::vector<TMsgButton> answers;
      ui.OnInterrupt = [&] {
        answers.push_back(ui.Ask(CancelQuestion()));
        return answers.back() == TMsgButton::Yes;
      };
      ui.Notify(206, 3, "");
      ui.Notify(206, 3, "");
      EXPECT_EQ(answers, std::vector<TMsgButton>{t.Expected});
      EXPECT_EQ(c.Err(), "Do you really want to cancel? Yes\n");
    }
  }
}

// Ctrl-C while a question or a folder prompt waits asks the cancel question at once,
// which takes the next answer. Refused, the waiting question is shown again whole and
// takes its own answer; granted, the waiting question is closed (Cancel, no folder), and
// the run's own cancel question that follows is not asked a second time.
TEST(TerminalUserInterface, InterruptAtAWaitingQuestion) {
  using B = TMsgButton;
  struct {
    bool Folder;        // a folder prompt instead of the replace question
    std::string Typed;  // after Ctrl-C: the answer to the cancel question, then the rest
    std::string Expected;
    size_t Shown;  // how often the waiting question was printed
    bool Stop;
  } cases[] = {
      {false, "n\ny\n", "Yes", 2, false},
      {false, "n\nx\n", "No to all", 2, false},
      {false, "y\n", "Cancel", 1, true},
      {true, "n\n/mnt/v2\n", "/mnt/v2/", 2, false},
      {true, "y\n", "cancelled", 1, true},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.Typed);
    TCapture c;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    TTerminalSetup s = c.Setup(true, true, TAnswerMode::Ask);
    s.In = fdopen(fds[0], "r");
    TTerminalUserInterface ui(s);
    int pending = 0;
    ui.TakeInterrupt = [&] { bool had = pending > 0; pending = 0; return had; };
    ui.InterruptPending = [&] { return pending > 0; };
    int cancelQuestions = 0;
    ui.OnInterrupt = [&] {
      ++cancelQuestions;
      // The keys arrive only now, as a person answers after seeing the question.
      EXPECT_EQ(write(fds[1], t.Typed.data(), t.Typed.size()), static_cast<ssize_t>(t.Typed.size()));
      return ui.Ask(CancelQuestion()) == B::Yes;
    };
    ui.Notify(212, 3, "");
    ui.Finish();
    pending = 1;  // Ctrl-C pressed before the question is answered
    std::string answer;
    if (t.Folder) {
      answer = ui.AskFolder(VolumeFolderQuestion("V_002", "/src/")).value_or("cancelled");
    } else {
      const B button = ui.Confirm(TMsgKind::Confirmation, "T", "Replace?",
                                  {B::Yes, B::No, B::Cancel, B::NoToAll, B::YesToAll});
      for (auto [b, word] : {std::pair(B::Yes, "Yes"), {B::NoToAll, "No to all"}, {B::Cancel, "Cancel"}})
        if (b == button) answer = word;
    }
    EXPECT_EQ(answer, t.Expected);
    EXPECT_EQ(cancelQuestions, 1);
    std::string err = c.Err();
    EXPECT_EQ(Count(err, t.Folder ? "volume \"V_002\"\n" : "Replace?\n"), t.Shown) << err;
    EXPECT_EQ(Count(err, CancelQuestionText), 1u) << err;
    // The run's own cancel question after a Cancel: granted without asking again.
    if (t.Stop) {
      EXPECT_EQ(ui.Ask(CancelQuestion()), B::Yes);
    }
    EXPECT_EQ(c.Err(), err) << "asked or printed again";
    EXPECT_TRUE(ui.GivenAnswers.empty());
    // The block was erased for the question and is drawn again whole after the answer,
    // not between the cancel question and the question shown again.
    std::string out = c.Out();
    EXPECT_EQ(Count(out, "\r\x1b[17A\x1b[J"), 1u) << out;
    EXPECT_EQ(Count(out, "[ .. ] 12 Replace document by equivalent attachment\n"), 2u) << out;
    std::fclose(s.In);
    close(fds[1]);
  }
}

// Once the run has ended, a message follows the final block instead of being put above
// it: a stopped run whose running step had just succeeded ends with the line that says
// it was stopped.
TEST(TerminalUserInterface, MessageAfterTheEndFollowsTheFinalBlock) {
  TCapture c;
  TTerminalSetup s = c.Setup(true, false, TAnswerMode::Ask);
  s.Err = s.Out;  // one terminal for both, as on a console
  TTerminalUserInterface ui(s);
  ui.Notify(212, 3, "");
  ui.Finish();
  ui.Notify(212, 1, "");
  ui.Stopped = true;
  ui.End();
  ui.ShowMessage(TMsgKind::Warning, "T", "Conversion aborted by user");
  std::string out = c.Out();
  EXPECT_EQ(Count(out, "\x1b[J"), 1u) << out;  // the block was not erased for the message
  const std::string end = "[ ok ] 12 Replace document by equivalent attachment\n"
                          "\x1b[2K[    ] 13 Save dorvi.xml\n"
                          "\x1b[2K[    ] 14 Copy content of utils directory\n"
                          "\x1b[JWarning: Conversion aborted by user\n";
  ASSERT_GE(out.size(), end.size());
  EXPECT_EQ(out.substr(out.size() - end.size()), end) << out;
  EXPECT_EQ(ui.WarningCount, 1);
}

}  // namespace
