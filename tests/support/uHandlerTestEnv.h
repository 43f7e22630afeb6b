#pragma once
// A desktop of its own for each handler test: HOME, every XDG folder and PATH point into
// a temporary folder (so no test sees or touches the real ~/.config), with helpers to
// install desktop entries, recording programs and mimeapps.list lines.

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "uTestTempDir.h"

// Sets an environment variable (nullptr: unsets it) for a scope and restores it.
class TEnvScope {
public:
  TEnvScope(const char* Name, const char* Value) : Name(Name) {
    if (const char* old = std::getenv(Name)) Old = old;
    Value ? setenv(Name, Value, 1) : unsetenv(Name);
  }
  TEnvScope(const char* Name, const std::string& Value) : TEnvScope(Name, Value.c_str()) {}
  ~TEnvScope() { Old ? setenv(Name, Old->c_str(), 1) : unsetenv(Name); }
  TEnvScope(const TEnvScope&) = delete;
  TEnvScope& operator=(const TEnvScope&) = delete;

private:
  const char* Name;
  std::optional<std::string> Old;
};

class THandlerTestEnv {
public:
  TTestTempDir Dir;
  std::string Home = Dir.Path + "home/";
  std::string ConfigHome = Dir.Path + "config/";
  std::string DataHome = Dir.Path + "data/";
  std::string SystemData = Dir.Path + "system-data/";
  std::string SystemConfig = Dir.Path + "system-config/";
  std::string Bin = Dir.Path + "bin/";
  std::string Records = Dir.Path + "records/";

private:
  bool Made = MakeFolders();

public:
  TEnvScope EnvHome{"HOME", Home};
  TEnvScope EnvConfig{"XDG_CONFIG_HOME", ConfigHome};
  TEnvScope EnvData{"XDG_DATA_HOME", DataHome};
  TEnvScope EnvDataDirs{"XDG_DATA_DIRS", SystemData};
  TEnvScope EnvConfigDirs{"XDG_CONFIG_DIRS", SystemConfig};
  TEnvScope EnvDesktop{"XDG_CURRENT_DESKTOP", nullptr};
  TEnvScope EnvMenuPrefix{"XDG_MENU_PREFIX", nullptr};
  TEnvScope EnvBrowser{"BROWSER", nullptr};
  TEnvScope EnvPath{"PATH", Bin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};

  std::string UserMimeApps() const { return ConfigHome + "mimeapps.list"; }
  std::string GlobalOptionPath() const { return DataHome + "DORVI/"; }

  // A program in Bin that writes each of its arguments on one line of Records/<Name>.
  std::string RecordingProgram(const std::string& Name) const {
    const std::string path = Dir.Write("bin/" + Name,
                                       "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + Records +
                                           Name + ".tmp\"\nmv \"" + Records + Name + ".tmp\" \"" + Records + Name +
                                           "\"\n");
    chmod(path.c_str(), 0755);
    return path;
  }
  // A desktop entry in $XDG_DATA_HOME/applications (or the system data folder).
  std::string DesktopEntry(const std::string& Id, const std::string& Exec, bool System = false) const {
    return Dir.Write((System ? "system-data/" : "data/") + std::string("applications/") + Id,
                     "[Desktop Entry]\nType=Application\nName=" + Id + "\nExec=" + Exec + "\n");
  }
  // The lines recorded by a recording program; waits up to 20 s for it to have run.
  std::optional<std::vector<std::string>> Recorded(const std::string& Name, int WaitMs = 20000) const {
    const std::string file = Records + Name;
    for (int waited = 0; !std::filesystem::exists(file); waited += 20) {
      if (waited >= WaitMs) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::vector<std::string> lines;
    std::string text = TTestTempDir::Read(file), line;
    for (char c : text) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    return lines;
  }

private:
  bool MakeFolders() const {
    for (const auto& d : {Home, ConfigHome, DataHome, SystemData, SystemConfig, Bin, Records})
      std::filesystem::create_directories(d);
    return true;
  }
};

// Runs a program with the test's environment and returns its standard output.
std::string CaptureOutput(const std::vector<std::string>& Args);

// Runs a program with the test's environment: its exit status (-1 when it did not end
// normally) and its standard output and error together.
struct TCaptured {
  int Status = -1;
  std::string Output;
};
TCaptured RunCaptured(const std::vector<std::string>& Args);
