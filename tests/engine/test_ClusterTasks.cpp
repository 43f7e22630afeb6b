// The check one cluster task makes before the first document, with launchers that stand
// in for srun: what the user is told when no task runs, when the task cannot read or
// write, and that a task that answers names its machine.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "uDorviClusterTasks.h"
#include "uTestProgram.h"

namespace {

// A launcher script in Folder that runs Body with the task's command line as "$@".
std::string Launcher(const TTempFolder& Folder, const std::string& Name, const std::string& Body) {
  const std::string path = Folder.Path() + Name;
  WriteFile(path, "#!/bin/sh\n" + Body + "\n");
  chmod(path.c_str(), 0755);
  return path;
}

TEST(ClusterTasks, TheProbeTellsWhatStoodInTheWay) {
  TTempFolder folder;
  struct TCase {
    const char* Name;
    std::string Body;      // of the launcher; empty: a launcher that does not exist
    std::string Told;      // the start of what the user is told; empty: nothing
    const char* Node;      // the machine noted, or nullptr
  } cases[] = {
      {"a launcher that cannot be started", "", "The cluster's task launcher \"", nullptr},
      {"no task ran (srun without a cluster)", "echo 'srun: fatal: no configuration' >&2; exit 1",
       "The cluster's machines cannot work on this conversion: no task of \"/opt/ScanBinder\" ran on the cluster "
       "(srun ended with status 1). The program, the dossier's volumes and the destination must lie at the same "
       "paths on every machine of the cluster.",
       nullptr},
      {"the task cannot read the image", "echo 'cannot read /v/PAGES/1.TIF: No such file or directory'; exit 1",
       "The cluster's machines cannot work on this conversion: cannot read /v/PAGES/1.TIF: No such file or "
       "directory. The program",
       nullptr},
      {"the task answers", "echo 'probe ok on node07'", "", "node07"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDorviClusterSettings settings;
    settings.Workers = 1;
    settings.Launcher = *c.Body.c_str() ? Launcher(folder, "srun", c.Body) : folder.Path() + "none/srun";
    TDorviClusterTasks tasks(settings);
    const std::string told = tasks.Probe("/opt/ScanBinder", "/v/PAGES/1.TIF", "/out/");
    if (c.Told.empty())
      EXPECT_EQ(told, "");
    else
      EXPECT_EQ(told.rfind(c.Told, 0), 0u) << told;
    // The document cache stays on this machine: no message asks to share it.
    EXPECT_EQ(told.find("cache"), std::string::npos) << told;
    EXPECT_EQ(tasks.Nodes().count(c.Node ? c.Node : ""), c.Node ? 1u : 0u);
  }
}

}  // namespace
