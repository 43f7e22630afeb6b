// A dorvi link as any web page or mail may hand it over: read, its key turned into a
// file name, and resolved against a submission's link registration. Nobody answers the
// file dialog, so nothing is written; no program is started.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "uDlhGlobals.h"
#include "uDlhUrl.h"
#include "uFuzzSupport.h"
#include "uScriptedUserInterface.h"

namespace {

// A desktop of its own below the fuzz folder, with one submission registered as KEY.
TDlhGlobals& Globals() {
  static TDlhGlobals* globals = [] {
    const std::string root = FuzzFolder();
    for (const char* dir : {"home", "config", "data/DORVI", "submission"})
      std::filesystem::create_directories(root + dir);
    setenv("HOME", (root + "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root + "none").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root + "none").c_str(), 1);
    std::ofstream(root + "submission/index.html") << "<html></html>\n";
    std::ofstream(root + "data/DORVI/KEY.ini")
        << "[general]\r\nindex=" << root << "submission/index.html\r\n\r\n[documents]\r\n"
        << "IDD00001=1,10,x\r\nIDD00002=11,20,y\r\n\r\n[attachments]\r\nIDA00001=" << root
        << "submission/index.html\r\n\r\n";
    return new TDlhGlobals();
  }();
  return *globals;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string link(reinterpret_cast<const char*>(Data), Size);
  TDlhGlobals& globals = Globals();
  TScriptedUserInterface ui;  // every dialog cancelled, every box recorded
  TUserInterfaceScope scope(ui);

  const TDlhLink read = ReadLink(link);
  if (read.Usable) {
    const std::string file = LinkRegistrationFile(globals, read.Key);
    // A key names a file directly in the global options path, or none at all.
    if (!file.empty() && std::filesystem::path(file).parent_path().string() + "/" != globals.GetGlobalOptionPath())
      PropertyBroken("a key leads out of the global options path");
  }
  const TDlhTarget target = ResolveLinkTarget(globals, link);
  if (target.Kind != TDlhTarget::None && target.Text.empty()) PropertyBroken("a target without text");
  if (!target.Text.empty() && target.Text.front() == '-') PropertyBroken("a target that reads as an option");
  // What a link brings into a viewer address is percent-encoded: no quote, blank,
  // semicolon or other byte that a command line could read.
  const auto hash = target.Text.find('#');
  if (target.Kind == TDlhTarget::Page && hash != std::string::npos &&
      target.Text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%=&", hash + 1) !=
          std::string::npos)
    PropertyBroken("a viewer address with a fragment byte that is not encoded");
  return 0;
}
