// dorvi-convert on a pseudo-terminal of 80 or 100 columns: the drawn lines never wrap,
// also with a destination path longer than the terminal; a stop confirmed after Ctrl-C
// shows the stopped step as "[stop]", never as "[FAIL]"; Ctrl-C typed on the terminal
// (which echoes "^C") asks the cancel question on a clean line, also while another
// question waits for its answer, and that question then takes its own answer.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "uStepLabels.h"
#include "uTerminalText.h"
#include "uTestProgram.h"

namespace fs = std::filesystem;

namespace {

struct TTerminalRun {
  int ExitStatus = -1;
  std::string Output;  // everything written to the terminal
  bool KeepsOutputAfterRun = false;  // the terminal's mode when the program has ended
};

// Whether Ctrl-C on the terminal of Master leaves pending output alone (NOFLSH).
bool KeepsOutputAtInterrupt(int Master) {
  const int terminal = open(ptsname(Master), O_RDWR | O_NOCTTY);
  termios modes{};
  const bool read = terminal >= 0 && tcgetattr(terminal, &modes) == 0;
  if (terminal >= 0) close(terminal);
  EXPECT_TRUE(read);
  return read && (modes.c_lflag & NOFLSH) != 0;
}

constexpr unsigned short TerminalRows = 40;

// Runs Args on a new pseudo-terminal of Columns columns as its standard input, output
// and error. OnOutput sees the output so far after every read and may write to the
// terminal (Master) or signal the program (Pid).
TTerminalRun RunOnTerminal(const std::vector<std::string>& Args, const TTestHome& Home,
                           const std::function<void(const std::string& Output, int Master, int Pid)>& OnOutput,
                           unsigned short Columns = 80) {
  std::vector<std::string> env = Home.Environment();
  env.push_back("TERM=xterm");
  const std::vector<std::string> args = WithVerify(Args);
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  winsize size{};
  size.ws_row = TerminalRows;
  size.ws_col = Columns;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  TTerminalRun run;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    const int ready = poll(&p, 1, 60000);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {
      // Silent for a minute: waiting for an answer the test does not give. End it, so
      // that the test fails instead of hanging.
      kill(pid, SIGKILL);
      continue;
    }
    char buffer[4096];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program has ended
    run.Output.append(buffer, n);
    if (OnOutput) OnOutput(run.Output, master, pid);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.KeepsOutputAfterRun = KeepsOutputAtInterrupt(master);
  close(master);
  run.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The lines the display drew (each begins with the clear-line code), without escape
// codes.
std::vector<std::string> DrawnLines(const std::string& Output) {
  std::vector<std::string> lines;
  const std::string clear = "\x1b[2K";
  for (size_t p = 0; (p = Output.find(clear, p)) != std::string::npos;) {
    p += clear.size();
    size_t end = Output.find_first_of("\r\n\x1b", p);
    lines.push_back(Output.substr(p, end == std::string::npos ? std::string::npos : end - p));
  }
  return lines;
}

// The lines a terminal of Columns columns and TerminalRows rows shows after Output, as
// far as the codes the display uses go (carriage return, line feed, cursor up, erase
// line, erase below; other codes are skipped), every character one column, a character
// beyond the last column wrapping; a wrapped line counts as one, as a terminal copies
// it, without trailing blanks. Rows scrolled off the top stay, as in a terminal's
// history, but the cursor cannot move up into them.
std::vector<std::string> Screen(const std::string& Output, size_t Columns) {
  std::vector<std::vector<std::string>> rows(1);  // each row a list of characters
  std::vector<bool> wrapped(1, false);            // whether a row continues the one above
  size_t row = 0, col = 0;
  auto top = [&] { return rows.size() > TerminalRows ? rows.size() - TerminalRows : 0; };
  auto down = [&] {
    if (++row == rows.size()) {
      rows.emplace_back();
      wrapped.push_back(false);
    }
  };
  for (size_t i = 0; i < Output.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(Output[i]);
    if (c == 0x1b && i + 1 < Output.size() && Output[i + 1] == '[') {
      size_t end = i + 2;
      while (end < Output.size() && !(Output[end] >= 0x40 && Output[end] <= 0x7e)) ++end;
      if (end == Output.size()) break;
      const std::string parameter = Output.substr(i + 2, end - i - 2);
      const int n = parameter.empty() ? 0 : std::atoi(parameter.c_str());
      std::vector<std::string>& line = rows[row];
      switch (Output[end]) {
        case 'A': row = std::max(top(), row - std::min<size_t>(row, std::max(n, 1))); break;
        case 'K':
          if (n == 2) line.clear();
          else if (line.size() > col) line.resize(col);
          break;
        case 'J':
          if (line.size() > col) line.resize(col);
          rows.resize(row + 1);
          wrapped.resize(row + 1);
          break;
      }
      i = end;
    } else if (c == 0x1b) {
      ++i;  // a two-byte code
    } else if (c == '\r') {
      col = 0;
    } else if (c == '\n') {
      down();
      wrapped[row] = false;
    } else if (c == '\b') {
      if (col > 0) --col;
    } else if (c >= 0x20 && c != 0x7f) {
      if ((c & 0xc0) == 0x80) {  // the rest of a UTF-8 character
        if (col > 0 && rows[row].size() >= col) rows[row][col - 1] += static_cast<char>(c);
        continue;
      }
      if (col == Columns) {
        down();
        wrapped[row] = true;
        col = 0;
      }
      std::vector<std::string>& line = rows[row];
      if (line.size() <= col) line.resize(col + 1, " ");
      line[col++] = std::string(1, static_cast<char>(c));
    }
  }
  std::vector<std::string> shown;
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string text;
    for (const std::string& cell : rows[i]) text += cell;
    if (wrapped[i] && !shown.empty()) {
      shown.back().resize(std::max(shown.back().size(), Columns), ' ');
      shown.back() += text;
    } else {
      shown.push_back(text);
    }
  }
  for (std::string& text : shown)
    while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!shown.empty() && shown.back().empty()) shown.pop_back();
  return shown;
}

std::string Joined(const std::vector<std::string>& Rows) {
  std::string text;
  for (const std::string& row : Rows) text += row + "\n";
  return text;
}

// Types Keys on the terminal once Text has appeared in the output after the text the
// step before waited for, step by step; keeps the output as it was at each step.
class TTypist {
public:
  struct TStep {
    std::string Text, Keys;
  };
  explicit TTypist(std::vector<TStep> Steps) : Steps(std::move(Steps)) {}
  void operator()(const std::string& Output, int Master) {
    while (Next < Steps.size()) {
      const size_t found = Output.find(Steps[Next].Text, From);
      if (found == std::string::npos) return;
      From = found + Steps[Next].Text.size();
      Seen.push_back(Output.substr(0, From));
      const std::string& keys = Steps[Next++].Keys;
      ASSERT_EQ(write(Master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
  }
  bool Done() const { return Next == Steps.size(); }
  std::vector<std::string> Seen;  // the output up to each step's text

private:
  std::vector<TStep> Steps;
  size_t Next = 0, From = 0;
};

size_t Count(const std::string& Text, const std::string& Part) {
  size_t n = 0;
  for (size_t p = Text.find(Part); p != std::string::npos; p = Text.find(Part, p + 1)) ++n;
  return n;
}

constexpr const char* CancelQuestion = "Do you really want to cancel?";
// The prompts as they wait (a line on the screen loses the blank at their end).
constexpr const char* CancelPrompt = "[y] Yes  [n] No: ";
constexpr const char* ReplacePrompt = "[y] Yes  [n] No  [c] Cancel  [x] No to all  [a] Yes to all: ";

// Whether a screen line begins with Prompt, followed by what was typed or echoed.
bool IsPromptLine(const std::string& Line, std::string Prompt) {
  while (Prompt.back() == ' ') Prompt.pop_back();
  return Line.rfind(Prompt, 0) == 0;
}
constexpr const char* Interrupt = "\x03";  // Ctrl-C as the terminal's keyboard sends it

// Every row of a screen whose text contains a step's label is that step's whole line,
// once per step; the step marks in order.
std::string StepMarks(const std::vector<std::string>& Rows) {
  std::string marks;
  static const std::regex stepLine(R"(\[(    | ok |warn| \.\. |FAIL|stop)\] (\d\d) (.*))");
  for (int step = 0; step < 15; ++step) {
    const std::string label = StepLabels[step];
    size_t found = 0;
    for (const std::string& row : Rows) {
      if (row.find(label) == std::string::npos) continue;
      ++found;
      std::smatch m;
      EXPECT_TRUE(std::regex_match(row, m, stepLine) && std::stoi(m[2]) == step && m[3] == label) << row;
      if (!m.empty()) marks += m[1].str() + ";";
    }
    EXPECT_EQ(found, 1u) << label << "\n" << Joined(Rows);
  }
  return marks;
}

class TerminalDisplay : public testing::Test {
protected:
  std::string Sample(std::vector<std::string> Options = {}) {
    std::vector<std::string> args = {ProgramPath("dorvi-sample"), "--pages", "40"};
    args.insert(args.end(), Options.begin(), Options.end());
    args.push_back(Work.Path() + "sample");
    TRunResult r = RunProgram(args, Home);
    EXPECT_EQ(r.ExitStatus, 0) << r.Err;
    return Work.Path() + "sample/DS000001_001";
  }
  TTempFolder Work;
  TTestHome Home;
};

TEST_F(TerminalDisplay, NoDrawnLineWrapsAtEightyColumns) {
  std::string index = Sample();
  std::string destination = Work.Path() + std::string(90, 'd') + "/" + std::string(40, 'e');
  TTerminalRun r = RunOnTerminal({ProgramPath("dorvi-convert"), index, destination}, Home, {});
  EXPECT_EQ(r.ExitStatus, 0) << r.Output;
  std::vector<std::string> lines = DrawnLines(r.Output);
  ASSERT_GT(lines.size(), 17u) << r.Output;
  // The progress texts name files below the long destination; however long, no drawn
  // line reaches the last column (where the terminal would wrap it).
  for (const std::string& line : lines) EXPECT_LE(TextWidth(line), 79u) << line;
  EXPECT_NE(r.Output.find("[ ok ] 14 Copy content of utils directory"), std::string::npos);
}

TEST_F(TerminalDisplay, ConfirmedCtrlCShowsStop) {
  std::string index = Sample();
  // The page-image converter slowed down, so that the run is still in step 06 when the
  // question is answered.
  std::string bin = SlowConverterBin(Work.Path());

  bool interrupted = false, answered = false;
  TTerminalRun r = RunOnTerminal({bin + "dorvi-convert", index, Work.Path() + "out"}, Home,
                                 [&](const std::string& Output, int Master, int Pid) {
                                   if (!interrupted && Output.find("[ .. ] 06 Create documents") != std::string::npos) {
                                     kill(Pid, SIGINT);
                                     interrupted = true;
                                   }
                                   if (interrupted && !answered &&
                                       Output.find("Do you really want to cancel?") != std::string::npos &&
                                       Output.find("[n] No: ") != std::string::npos) {
                                     ASSERT_EQ(write(Master, "y\n", 2), 2);
                                     answered = true;
                                   }
                                 });
  ASSERT_TRUE(answered) << r.Output;
  EXPECT_EQ(r.ExitStatus, 3) << r.Output;
  std::string last = r.Output.substr(r.Output.rfind("00 Read label.txt"));
  // The stop takes effect at the run's next check, in step 06 or, on a slow machine,
  // in a later step; the step it ended shows "[stop]".
  EXPECT_NE(last.find("[stop] "), std::string::npos) << last;
  EXPECT_EQ(last.find("[FAIL]"), std::string::npos) << last;
  EXPECT_FALSE(fs::exists(Work.Path() + "out/DS000001/01.00"));
}

// Ctrl-C typed during step 06: the terminal echoes "^C" where the cursor stands, below
// the step lines. The cancel question starts on a clean line, no piece of the step
// lines left around it; refused, the run goes on and ends with the step lines drawn
// whole, each once, and nothing but whole lines on the screen.
TEST_F(TerminalDisplay, CtrlCDuringAStepAsksOnACleanLine) {
  std::string index = Sample();
  std::string bin = SlowConverterBin(Work.Path());
  TTypist typist({{"[ .. ] 06 Create documents", Interrupt}, {CancelPrompt, "n\n"}});
  bool keptDuringRun = false;
  TTerminalRun r = RunOnTerminal({bin + "dorvi-convert", index, Work.Path() + "out"}, Home,
                                 [&](const std::string& Output, int Master, int) {
                                   if (!typist.Done()) keptDuringRun = KeepsOutputAtInterrupt(Master);
                                   typist(Output, Master);
                                 });
  ASSERT_TRUE(typist.Done()) << r.Output;
  EXPECT_EQ(r.ExitStatus, 0) << r.Output;
  EXPECT_EQ(Count(r.Output, CancelQuestion), 1u) << r.Output;
  // Ctrl-C must not throw away a redraw the terminal has not shown yet; the terminal is
  // left as it was found.
  EXPECT_TRUE(keptDuringRun);
  EXPECT_FALSE(r.KeepsOutputAfterRun);

  // While the question waits, the screen holds the question and its prompt alone.
  std::vector<std::string> asking = Screen(typist.Seen[1], 80);
  ASSERT_EQ(asking.size(), 2u) << Joined(asking);
  EXPECT_EQ(asking[0], CancelQuestion);
  EXPECT_TRUE(IsPromptLine(asking[1], CancelPrompt)) << asking[1];

  std::vector<std::string> end = Screen(r.Output, 80);
  std::string succeeded;
  for (int step = 0; step < StepCount; ++step) succeeded += " ok ;";
  EXPECT_EQ(StepMarks(end), succeeded);
  for (const std::string& row : end) {
    const bool whole = row.empty() || row == CancelQuestion || IsPromptLine(row, CancelPrompt) ||
                       row.rfind("[ ok ] ", 0) == 0 || row.rfind("Submission: ", 0) == 0 ||
                       row.rfind("Viewer: ", 0) == 0 || row.rfind("Fingerprint: ", 0) == 0 ||
                       row.rfind("Verified: ", 0) == 0 ||
                       row.rfind("Summary: ", 0) == 0;
    EXPECT_TRUE(whole) << "partial line: " << row << "\n" << Joined(end);
  }
}

// Ctrl-C while the question whether to replace a document by its attachment waits: one
// cancel question, which takes the next answer. No: the same question comes back once,
// whole, and takes its own answer (No, so the next document's question follows). Yes:
// the run stops as a confirmed stop does, the stopped step shows "[stop]", and the last
// lines say that the run was stopped.
TEST_F(TerminalDisplay, CtrlCAtAWaitingQuestion) {
  // Three of the renditions have their document's page count: three questions.
  std::string index = Sample({"--documents", "4", "--attachments", "6", "--renditions", "6"});
  struct {
    std::string Answer;
    std::vector<TTypist::TStep> Then;  // after the cancel question's answer
    int ExitStatus;
    size_t Questions;  // replace questions shown
  } cases[] = {
      {"n", {{ReplacePrompt, "n\n"}, {ReplacePrompt, "x\n"}}, 0, 3},
      {"y", {}, 3, 1},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE("cancel answered " + t.Answer);
    std::vector<TTypist::TStep> steps = {{ReplacePrompt, Interrupt}, {CancelPrompt, t.Answer + "\n"}};
    steps.insert(steps.end(), t.Then.begin(), t.Then.end());
    TTypist typist(steps);
    const std::string out = Work.Path() + "out-" + t.Answer;
    TTerminalRun r = RunOnTerminal({ProgramPath("dorvi-convert"), index, out}, Home,
                                   [&](const std::string& Output, int Master, int) { typist(Output, Master); }, 100);
    ASSERT_TRUE(typist.Done()) << r.Output;
    EXPECT_EQ(r.ExitStatus, t.ExitStatus) << r.Output;
    EXPECT_EQ(Count(r.Output, CancelQuestion), 1u) << r.Output;

    // The attachments the replace questions named, in order.
    std::vector<std::string> named;
    static const std::regex attachment("the attachment \"([^\"]*)\"");
    for (std::sregex_iterator m(r.Output.begin(), r.Output.end(), attachment), none; m != none; ++m)
      named.push_back((*m)[1]);
    ASSERT_EQ(named.size(), t.Questions) << r.Output;
    if (t.Questions == 3) {
      EXPECT_EQ(named[1], named[0]);  // the same question again
      EXPECT_NE(named[2], named[0]);  // then the next one
    }

    std::vector<std::string> end = Screen(r.Output, 100);
    auto cancelLine = std::find(end.begin(), end.end(), CancelQuestion);
    ASSERT_NE(cancelLine, end.end()) << Joined(end);
    // The interrupted prompt's line ends after the echoed "^C"; the cancel question
    // begins the next line.
    EXPECT_TRUE(IsPromptLine(cancelLine[-1], ReplacePrompt)) << cancelLine[-1];
    EXPECT_TRUE(IsPromptLine(cancelLine[1], CancelPrompt)) << cancelLine[1];
    if (t.Questions == 3) {
      // Shown again whole: from its first line to its prompt.
      EXPECT_EQ(cancelLine[2].rfind("The document \"", 0), 0u) << Joined(end);
      EXPECT_NE(Joined(end).find("0 documents replaced by attachments"), std::string::npos) << Joined(end);
      EXPECT_EQ(StepMarks(end).substr(12 * 5), " ok ; ok ; ok ;");
      EXPECT_TRUE(fs::exists(out + "/DS000001/01.00/dorvi.xml"));
    } else {
      EXPECT_EQ(StepMarks(end).substr(11 * 5), " ok ;stop;    ;    ;");
      ASSERT_GE(end.size(), 2u);
      EXPECT_EQ(end[end.size() - 2], "Warning: Conversion aborted by user") << Joined(end);
      EXPECT_EQ(end.back().rfind("Summary: ", 0), 0u) << Joined(end);
      EXPECT_FALSE(fs::exists(out + "/DS000001/01.00"));
    }
  }
}

}  // namespace
