#pragma once
// The terminal front end of a conversion run: draws the fifteen step marks and the
// progress and status lines in place on a terminal, prints plain step lines on a pipe or
// file, asks questions on the terminal or answers them as the command line says, and
// turns Ctrl-C into the cancel question at the next notification, or at once when a
// question is waiting for its answer.

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "uCliOptions.h"
#include "uRunProgress.h"
#include "uStepLabels.h"
#include "uUserInterface.h"

struct TTerminalSetup {
  std::FILE* Out = stdout;  // steps and progress
  std::FILE* Err = stderr;  // messages, errors, questions
  std::FILE* In = stdin;    // answers
  bool OutputIsTerminal = false;
  bool InputIsTerminal = false;
  TAnswerMode Answers = TAnswerMode::Ask;
  // The question whether to replace an existing submission answered Yes (--overwrite),
  // whatever Answers says for the other questions.
  bool Overwrite = false;
  // Errors only: the answers given without asking are not shown (they are still
  // recorded in GivenAnswers).
  bool Quiet = false;
  int Width = 0;  // columns of the terminal; 0: ask the terminal
  // Shortest time between two redraws of the step block.
  std::chrono::milliseconds RedrawInterval{200};
  // Shortest time between two lines of a step on a pipe or file (its start line or a
  // progress line), so that a log shows a long step is alive without filling up.
  std::chrono::milliseconds ProgressInterval{5000};
};

// What a run without anybody to ask says about a volume it could not find: the way out.
std::string MissingVolumeText(const std::string& Name);
// The same for a page image missing from a volume that is there: the image is named.
std::string MissingImageText(const std::string& Image, const std::string& Volume);

// The answer given without asking. AssumeYes and AssumeNo prefer "Yes to all" and "No
// to all"; Ask (no terminal to ask on) answers a plain No. A box without the wanted
// button is closed (Cancel, else No, else OK): a box of OK and Cancel asks a person to
// act (insert a volume), which nobody can.
TMsgButton AutomaticAnswer(TAnswerMode Mode, TMsgButtons Buttons);

class TTerminalUserInterface final : public TUserInterface {
public:
  explicit TTerminalUserInterface(const TTerminalSetup& Setup);

  // Called at the next notification after Ctrl-C, or at once while a question waits;
  // asks the cancel question (through Confirm), sets the abort flag and returns whether
  // the run is to stop. Left empty, Ctrl-C is ignored.
  std::function<bool()> OnInterrupt;
  // Takes pending Ctrl-C presses; true when there was one.
  std::function<bool()> TakeInterrupt;
  // Whether a Ctrl-C is pending, without taking it (checked while a question waits).
  std::function<bool()> InterruptPending;
  // Whether the stop is not to be asked back (a SIGTERM or SIGHUP): the cancel question
  // is then granted also on a terminal.
  std::function<bool()> StopWithoutAsking;
  // Called for every step notification with the step number and its state.
  std::function<void(int Step, int State)> OnStepState;

  void ShowMessage(TMsgKind Kind, const std::string& Caption, const std::string& Text) override;
  // Questions and folder prompts are answered by their kind and fields; Confirm and
  // SelectFolder ask them as questions without an identity of their own.
  TMsgButton Ask(const TQuestion& Question) override;
  std::optional<std::string> AskFolder(const TQuestion& Question) override;
  TMsgButton Confirm(TMsgKind Kind, const std::string& Caption, const std::string& Text,
                     TMsgButtons Buttons) override;
  std::optional<std::string> SelectFolder(const std::string& Caption,
                                          const std::string& StartFolder) override;
  std::optional<std::string> SelectFile(const std::string& Title, const std::string& Filter) override;
  void Notify(int Code, int State, std::string_view Text) override;
  void ProcessPendingInput() override;

  // The position among the count of the running step's items: on a pipe or file a line
  // "step NN progress: P/C ITEMS" when ProgressInterval has passed since the step's
  // last line.
  void ShowProgressCount(int Position, int Count);
  // How far the run is: on a terminal a line below the bars; on a pipe or file the line
  // "step NN progress: " and the figures when ProgressInterval has passed since the
  // step's last line, so that a log shows at least every few seconds how far it is,
  // and at once when the cluster's workers or machines change.
  void ShowRunProgress(const TRunProgressFigures& Figures);
  // The status line: element progress of the engine.
  void ShowStatus(std::string_view Text, int Percent);
  // Error messages on standard error, each on one line, after a heading line.
  void ShowErrors(const std::string& Heading, const std::vector<std::string>& Messages);
  // A line of the final outcome on standard output.
  void ShowResult(const std::string& Line);
  // Draws what is still pending.
  void Finish();
  // The run has ended: draws the step marks for the last time, without the bars.
  void End();

  // The questions answered without asking, with their answers ("cancelled" for a
  // folder prompt), in order.
  std::vector<std::pair<std::string, std::string>> GivenAnswers;
  // Folders typed at a folder prompt.
  std::vector<std::string> ChosenFolders;
  // Warnings shown so far.
  int WarningCount = 0;
  // Volumes that were not found while nobody could be asked for their folders, in order.
  std::vector<std::string> MissingVolumes;
  // What the last request to insert a volume that nobody could answer told instead: the
  // way out for a missing volume, or the missing image of a volume that is there.
  std::string DeclinedText;
  // Time spent waiting for a person's answers on the terminal.
  std::chrono::steady_clock::duration WaitingTime{};
  // Set when the run was stopped on request: the failed marks show as "[stop]".
  bool Stopped = false;

  // Whether step n has sent any notification since the front end was created.
  bool StepNotified(int Step) const { return Notified[Step]; }

private:
  // The mark of a step: -1 none, else 0 failed, 1 succeeded, 2 warning, 3 running.
  std::array<int, StepCount> Marks;
  std::array<bool, StepCount> Notified{};
  std::string ProgressText, StatusText;
  std::string RunProgressLine;  // the figures of the run's progress, empty before there are any
  int ShownClusterWorkers = 0, ShownClusterNodes = 0;  // the cluster figures last shown
  int ProgressBar = 0, StatusBar = 0;

  TTerminalSetup Setup;
  bool Dirty = false;
  bool InCancelQuestion = false;
  bool Finished = false;  // Finish was called: the block is drawn without its bars
  int DrawnLines = 0;
  std::chrono::steady_clock::time_point LastDraw{};
  int RunningStep = -1;  // the step whose last state was running, else -1
  std::chrono::steady_clock::time_point LastStepLine{};
  bool ReplaceQuestionShown = false;  // a step-12 replace question was printed whole

  // Shows an answer given without asking; a missing volume as its way out, and a
  // further replace question in one short line.
  void SayAnswer(const TQuestion& Question, TMsgButton Answer);
  void NoteMissingVolume(const std::string& Name);

  // Set once the person has confirmed a stop: the engine's own cancel question that
  // follows (a question closed by the stop answers Cancel) is granted without asking.
  bool StopConfirmed = false;
  // Questions waiting for their answer: the block is not drawn while one waits.
  int QuestionDepth = 0;

  void CheckInterrupt();
  // Asks the cancel question for a Ctrl-C already taken; true when the run is to stop.
  bool AskToStop();
  void SetLine(std::string& LineText, int& Bar, std::string_view Text, int Percent);
  // A progress line on a pipe or file, when ProgressInterval has passed since the last
  // or Now.
  void PrintProgressLine(const std::string& Text, bool Now = false);
  void MaybeDraw();
  void Draw();
  void EraseBlock();
  int Columns() const;
  std::string BarLine(const std::string& Text, int Bar, int Width) const;
  // Reads one answer line; false on end of input or when Ctrl-C was pressed (then
  // InterruptPending tells).
  bool ReadAnswer(std::string& Line);
  // How the wait at a prompt ended: a line typed, the end of input, or Ctrl-C, which
  // asks the cancel question: granted (the run stops) or refused (the prompt is to be
  // shown again whole).
  enum class TPromptResult { Answered, Ended, Stopped, Refused };
  TPromptResult ReadPromptAnswer(std::string& Line);
  TMsgButton AskOnTerminal(const std::string& Text, TMsgButtons Buttons);
  // A path typed on the terminal, made absolute; nothing when cancelled or not asked.
  std::optional<std::string> AskForPath(const TQuestion& Question, const std::string& Hint);
};
