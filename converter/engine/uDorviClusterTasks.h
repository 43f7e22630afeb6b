#pragma once
// Binding workers as tasks of a Slurm cluster: each worker's converter program is started
// with srun on one of the cluster's machines instead of as a child of this process, and
// talks the same batch protocol through srun's standard input and output. The machines
// exchange the work through the file system they share: the program, the dossier's
// volumes and the destination lie at the same paths on every one of them (the document
// cache is this machine's alone).

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// How a run uses the cluster; Workers 0 binds on this machine.
struct TDorviClusterSettings {
  int Workers = 0;
  // Cores of each task, which its program uses for the pages of its document.
  int CoresPerWorker = 1;
  // Options a site needs for srun (a partition, an account, a time limit), each one
  // argument, passed as they are and never through a shell.
  std::vector<std::string> SchedulerOptions;
  // The program that starts a task: srun, looked up on PATH.
  std::string Launcher = "srun";
  bool Enabled() const { return Workers > 0; }
};

// Splits the stored option text of the scheduler options at blanks: one argument each.
std::vector<std::string> SplitSchedulerOptions(const std::string& Text);

class TDorviClusterTasks {
public:
  explicit TDorviClusterTasks(TDorviClusterSettings Settings);
  TDorviClusterTasks(const TDorviClusterTasks&) = delete;
  TDorviClusterTasks& operator=(const TDorviClusterTasks&) = delete;

  const TDorviClusterSettings& Settings() const { return FSettings; }
  // A new name for a task of this run (the run's host and process, and a number), by which
  // the scheduler is asked of it and it is cancelled.
  std::string NewTaskName();
  // The command line that starts Program with Arguments as the task TaskName.
  std::vector<std::string> TaskCommand(const std::string& TaskName, const std::string& Program,
                                       const std::vector<std::string>& Arguments) const;
  // Starts one task of Program that checks that it reads Image and writes into Folder:
  // empty when it does, else the reason for the user, naming the path.
  std::string Probe(const std::string& Program, const std::string& Image, const std::string& Folder);
  // Whether the scheduler still has the task TaskName waiting or running; true also when
  // it cannot be asked, so that a controller that is slow to answer never ends a task.
  bool TaskAlive(const std::string& TaskName) const;
  // Cancels whatever task of this run the scheduler still knows of.
  void CancelAll() const;
  // The folder, shared by the cluster's machines, where the run keeps what its tasks read
  // besides the page images (their list files); set by the run before the first task.
  const std::string& WorkFolder() const { return FWorkFolder; }
  void SetWorkFolder(std::string Folder) { FWorkFolder = std::move(Folder); }
  // A worker's program told the machine it runs on; may be called from any thread.
  void NoteNode(const std::string& Node);
  // The machines that ran tasks of this run.
  std::set<std::string> Nodes() const;
  // Called with the number of machines whenever a task names one not seen before; from
  // the worker's thread.
  std::function<void(int Nodes)> OnNewNode;

private:
  // A program of Slurm's beside the launcher (scancel, squeue).
  std::string SchedulerProgram(const std::string& Name) const;
  TDorviClusterSettings FSettings;
  std::string FJobName;
  std::string FWorkFolder;
  mutable std::mutex FMutex;
  std::set<std::string> FNodes;
  std::vector<std::string> FTaskNames;
};
