#include "uPlatformFolders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// Whether Path names an existing entry of the kind its text asks for: a folder when it
// ends with "/", else a file (following links).
bool CompanionExists(const std::string& Path) {
  std::error_code ec;
  if (!Path.empty() && Path.back() == '/') return std::filesystem::is_directory(Path, ec);
  return std::filesystem::is_regular_file(Path, ec);
}

// $Variable when it holds an absolute path, else $HOME + Fallback; "/" at the end.
std::string XdgFolder(const char* Variable, const char* Fallback) {
  const char* value = std::getenv(Variable);
  std::string folder;
  if (value && value[0] == '/') {
    folder = value;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return {};
    folder = std::string(home) + Fallback;
  }
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

std::string XdgConfigHome() { return XdgFolder("XDG_CONFIG_HOME", "/.config"); }

std::string XdgDataHome() { return XdgFolder("XDG_DATA_HOME", "/.local/share"); }

std::string XdgCacheHome() { return XdgFolder("XDG_CACHE_HOME", "/.cache"); }

std::string ProgramFileName() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

std::string ProgramDirectory() {
  std::string dir = std::filesystem::path(ProgramFileName()).parent_path().string();
  if (dir.empty()) return {};
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string CompanionPath(const std::string& ProgramDir, const std::string& Beside,
                          const std::string& Installed) {
  // Without the program's own folder nothing is looked for relative to the current one.
  if (ProgramDir.empty() || ProgramDir.front() != '/') return {};
  const std::string first = ProgramDir + Beside;
  if (CompanionExists(first)) return first;
  const std::string second = ProgramDir + Installed;
  if (!Installed.empty() && CompanionExists(second)) {
    // "bin/.." is resolved on the disk rather than by cutting the text, so that a bin/
    // reached through a link leads where the link leads.
    std::error_code ec;
    std::string resolved = std::filesystem::weakly_canonical(second, ec).string();
    if (ec || resolved.empty()) return second;
    if (second.back() == '/' && resolved.back() != '/') resolved += '/';
    return resolved;
  }
  return first;
}

#ifndef DORVI_INSTALLED_SCANBINDER
#define DORVI_INSTALLED_SCANBINDER "../libexec/dorvi/ScanBinder"
#endif
#ifndef DORVI_INSTALLED_DATA
#define DORVI_INSTALLED_DATA "../share/dorvi/data/"
#endif
#ifndef DORVI_INSTALLED_MANUAL
#define DORVI_INSTALLED_MANUAL "../share/doc/dorvi/README.md"
#endif
const char* const InstalledScanBinder = DORVI_INSTALLED_SCANBINDER;
const char* const InstalledDataFolder = DORVI_INSTALLED_DATA;
const char* const InstalledManual = DORVI_INSTALLED_MANUAL;
