/*
 * Runs converter programs as Slurm tasks and keeps track of them by name. A name from NewTaskName
 * goes into TaskCommand, which builds the command line to start; the same name later lets
 * TaskAlive query the task and CancelAll end it. Probe takes this path once with a test task and
 * hands the machine it reports to NoteNode. One mutex guards the names and machines, which several
 * threads may add to, and it is released before a process or callback runs.
 */
#include "uDorviClusterTasks.h"

#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "uBinderProtocol.h"
#include "uProcess.h"

std::vector<std::string> SplitSchedulerOptions(const std::string& Text) {
  // Runs of blanks count as one and blank text gives no options; quotes are not interpreted.
  std::vector<std::string> Options;
  std::istringstream In(Text);
  std::string Option;
  while (In >> Option) Options.push_back(Option);
  return Options;
}

TDorviClusterTasks::TDorviClusterTasks(TDorviClusterSettings Settings) : FSettings(std::move(Settings)) {
  if (FSettings.CoresPerWorker < 1) FSettings.CoresPerWorker = 1;
  // One byte less than the zeroed buffer is offered, so a host name that is cut short still ends
  // in a zero.
  char Host[256] = {};
  if (gethostname(Host, sizeof Host - 1) != 0) Host[0] = '\0';
  // The host and process make the name this run's alone.
  FJobName = "dorvi-bind-" + std::string(Host) + "-" + std::to_string(getpid());
}

std::string TDorviClusterTasks::NewTaskName() {
  const std::lock_guard<std::mutex> Lock(FMutex);
  // Names are never removed from the list, so its size gives each task a fresh number: the first
  // ends in "-1".
  FTaskNames.push_back(FJobName + "-" + std::to_string(FTaskNames.size() + 1));
  return FTaskNames.back();
}

std::vector<std::string> TDorviClusterTasks::TaskCommand(const std::string& TaskName, const std::string& Program,
                                                         const std::vector<std::string>& Arguments) const {
  std::vector<std::string> Command{FSettings.Launcher,
                                   "--job-name=" + TaskName,
                                   "--nodes=1",
                                   "--ntasks=1",
                                   "--cpus-per-task=" + std::to_string(FSettings.CoresPerWorker),
                                   // A task whose program ends badly ends its job at once.
                                   "--kill-on-bad-exit=1",
                                   // Each answer passes as soon as it is written.
                                   "--unbuffered",
                                   "--quiet"};
  // The site's options must stand before the program, because srun hands everything after the
  // program's name to the program itself.
  Command.insert(Command.end(), FSettings.SchedulerOptions.begin(), FSettings.SchedulerOptions.end());
  Command.push_back(Program);
  Command.insert(Command.end(), Arguments.begin(), Arguments.end());
  return Command;
}

std::string TDorviClusterTasks::Probe(const std::string& Program, const std::string& Image,
                                      const std::string& Folder) {
  TPipedProcess Task;
  if (!Task.Start(TaskCommand(NewTaskName(), Program, {BinderProbeOption, Image, Folder})))
    return "The cluster's task launcher \"" + FSettings.Launcher + "\" cannot be started.";
  std::string Answer, Line;
  // Only the first non-empty line counts, but the rest is still read so that the task cannot stall
  // on a full pipe.
  while (Task.ReadLine(Line))
    if (Answer.empty()) Answer = Line;
  const TProcessResult End = Task.Finish();
  const std::string Ok = BinderProbeAnswer;
  if (End.Started && !End.Signaled && End.ExitCode == 0 && Answer.rfind(Ok, 0) == 0) {
    NoteNode(Answer.substr(Ok.size()));
    return {};
  }
  if (Answer.empty())
    Answer = "no task of \"" + Program + "\" ran on the cluster (srun ended with status " +
             std::to_string(End.ExitCode) + ")";
  return "The cluster's machines cannot work on this conversion: " + Answer +
         ". The program, the dossier's volumes and the destination must lie at the same paths on every machine "
         "of the cluster.";
}

std::string TDorviClusterTasks::SchedulerProgram(const std::string& Name) const {
  // A launcher "/opt/bin/srun" makes "squeue" into "/opt/bin/squeue"; a bare "srun" leaves the
  // name bare too.
  const size_t Slash = FSettings.Launcher.rfind('/');
  return Slash == std::string::npos ? Name : FSettings.Launcher.substr(0, Slash + 1) + Name;
}

bool TDorviClusterTasks::TaskAlive(const std::string& TaskName) const {
  // By name: a task the scheduler no longer knows is then simply not listed.
  TPipedProcess Query;
  if (!Query.Start({SchedulerProgram("squeue"), "--noheader", "--name=" + TaskName,
                    "--states=PENDING,CONFIGURING,RUNNING,COMPLETING", "--format=%i"}))
    return true;
  bool Listed = false;
  std::string Line;
  while (Query.ReadLine(Line))
    if (!Line.empty()) Listed = true;
  const TProcessResult End = Query.Finish();
  // An empty list proves the task gone only when the query itself succeeded.
  if (!End.Started || End.Signaled || End.ExitCode != 0) return true;
  return Listed;
}

void TDorviClusterTasks::CancelAll() const {
  std::vector<std::string> Names;
  {
    // Copied so that the scancel calls below run without holding up threads that need the lock.
    const std::lock_guard<std::mutex> Lock(FMutex);
    Names = FTaskNames;
  }
  // A few dozen names a call keep the command line short.
  for (size_t First = 0; First < Names.size(); First += 32) {
    std::string List;
    // 70 names make three calls, of 32, 32 and 6.
    for (size_t I = First; I < std::min(Names.size(), First + 32); ++I) List += (List.empty() ? "" : ",") + Names[I];
    std::string Ignored;
    RunProcess({SchedulerProgram("scancel"), "--name=" + List}, {}, &Ignored);
  }
}

void TDorviClusterTasks::NoteNode(const std::string& Node) {
  if (Node.empty()) return;
  int Count = 0;
  {
    const std::lock_guard<std::mutex> Lock(FMutex);
    if (!FNodes.insert(Node).second) return;
    Count = int(FNodes.size());
  }
  // Called after the lock is released, so the handler may call Nodes() without a deadlock.
  if (OnNewNode) OnNewNode(Count);
}

std::set<std::string> TDorviClusterTasks::Nodes() const {
  const std::lock_guard<std::mutex> Lock(FMutex);
  return FNodes;
}
