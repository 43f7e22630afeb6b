#include "uPlatformFolders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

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
