/*
 * Picks the desktop entry to open web pages with by trying $BROWSER, the MIME defaults and
 * x-www-browser in turn and stopping at the first hit. The first and last name a program, so
 * EntryOfProgram works back to an entry by comparing resolved paths; MimeDefault starts from entry
 * IDs or from what the entries declare. Whichever succeeds fills Found, which BrowserStartFailure
 * later quotes. Nothing is cached here between searches.
 */
#include "uDefaultBrowser.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include "uDesktopEntry.h"
#include "uSchemeRegistry.h"

namespace fs = std::filesystem;

namespace {

// The first type goes through all steps of MimeDefault before the second is tried, so even an
// entry that merely declares http beats an explicit default for text/html.
const char* const kWebMimeTypes[] = {"x-scheme-handler/http", "text/html"};

// The program of a command (a bare name looked up on PATH) after every symbolic link;
// empty when it is not installed.
std::string InstalledProgram(const std::string& Command) {
  const std::string program = Command.find('/') == std::string::npos ? FindOnPath(Command) : Command;
  if (program.empty() || ::access(program.c_str(), X_OK) != 0) return {};
  std::error_code ec;
  // Resolving links lets two names of one program compare equal, such as an alternatives link and
  // the binary it ends at.
  const fs::path real = fs::canonical(program, ec);
  return ec ? std::string() : real.string();
}

std::optional<TDefaultBrowser> BrowserOf(const std::string& DesktopFile, const std::string& Found) {
  const auto entry = ReadDesktopEntry(DesktopFile);
  if (!entry || entry->Exec.empty()) return std::nullopt;
  return TDefaultBrowser{DesktopFile, entry->Exec, Found};
}

// The .desktop files of a folder in name order, then those of its subfolders, down to
// Depth levels below it.
void ListEntries(const fs::path& Folder, int Depth, std::vector<std::string>& Files) {
  std::error_code ec;
  std::vector<fs::path> files, folders;
  for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec)) folders.push_back(it->path());
    else if (it->path().extension() == ".desktop") files.push_back(it->path());
  }
  // Directory order is arbitrary; sorting makes the first match repeatable.
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  for (const auto& f : files) Files.push_back(f.string());
  // is_directory follows symbolic links, so Depth also bounds the descent when a link leads back
  // to a parent folder.
  if (Depth > 0)
    for (const auto& f : folders) ListEntries(f, Depth - 1, Files);
}

std::vector<std::string> InstalledEntries(int Depth) {
  std::vector<std::string> files;
  for (const auto& folder : ApplicationFolders()) ListEntries(folder, Depth, files);
  return files;
}

// The visible desktop entry whose program is the same file as Command's (as xdg-settings
// maps $BROWSER and x-www-browser to an entry).
std::optional<TDefaultBrowser> EntryOfProgram(const std::string& Command, const std::string& Found) {
  const std::string program = InstalledProgram(Command);
  if (program.empty()) return std::nullopt;
  for (const auto& file : InstalledEntries(1)) {
    const auto entry = ReadDesktopEntry(file);
    if (entry && !entry->Hidden && InstalledProgram(ExecProgram(entry->Exec)) == program)
      return TDefaultBrowser{file, entry->Exec, Found};
  }
  return std::nullopt;
}

// The IDs of the first line "Mime=..." of a defaults.list or mimeinfo.cache.
std::vector<std::string> CacheIds(const std::string& File, const std::string& Mime) {
  std::ifstream in(File, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // The "=" is part of the comparison, so that text/html does not match a longer type that
    // begins with it.
    if (line.compare(0, Mime.size() + 1, Mime + "=") != 0) continue;
    std::vector<std::string> ids;
    std::string rest = line.substr(Mime.size() + 1), id;
    if (!rest.empty() && rest.back() == '\r') rest.pop_back();
    // The added ";" closes the last ID, and empty items are dropped: "a.desktop;;b.desktop" gives
    // two IDs.
    for (const char c : rest + ";") {
      if (c != ';') id += c;
      else if (!id.empty()) ids.push_back(std::exchange(id, {}));
    }
    return ids;
  }
  return {};
}

bool Declares(const TDesktopEntry& Entry, const std::string& Mime) {
  std::size_t start = 0;
  while (start <= Entry.MimeType.size()) {
    // Compares whole items: in "text/xml;text/html" the first runs from 0 to 8, the second from 9
    // to 18, where find returns npos and min puts the size in its place.
    const auto end = std::min(Entry.MimeType.find(';', start), Entry.MimeType.size());
    if (Entry.MimeType.compare(start, end - start, Mime) == 0 && end > start) return true;
    start = end + 1;
  }
  return false;
}

// The default of a MIME type as xdg-mime finds it (steps a to c above).
std::optional<TDefaultBrowser> MimeDefault(const std::string& Mime) {
  for (const auto& list : MimeAppsLists())
    for (const auto& id : DefaultApplicationIds(list, Mime)) {
      // An ID left over from a removed program is passed over, and the next one gets its chance.
      const std::string file = DesktopIdFile(id);
      const auto entry = file.empty() ? std::nullopt : ReadDesktopEntry(file);
      if (entry && !InstalledProgram(ExecProgram(entry->Exec)).empty())
        return TDefaultBrowser{file, entry->Exec, "the default of " + Mime + " in " + list};
    }
  const char* menuPrefix = std::getenv("XDG_MENU_PREFIX");
  for (const auto& folder : ApplicationFolders())
    for (const std::string& prefix : {std::string(menuPrefix ? menuPrefix : ""), std::string()}) {
      for (const char* name : {"defaults.list", "mimeinfo.cache"}) {
        const std::string cache = folder + prefix + name;
        for (const auto& id : CacheIds(cache, Mime)) {
          const std::string file = DesktopIdFile(id);
          if (!file.empty())
            if (auto browser = BrowserOf(file, "the default of " + Mime + " in " + cache)) return browser;
        }
      }
      // An empty prefix means the plain names were just read; without the break, an unset
      // XDG_MENU_PREFIX would have them read twice.
      if (prefix.empty()) break;
    }
  std::optional<TDefaultBrowser> best;
  int preference = -1;
  for (const auto& file : InstalledEntries(64)) {
    const auto entry = ReadDesktopEntry(file);
    // Starting from -1 admits preference 0 but no negative one, and <= keeps the earlier of
    // equals: of 5, 7, 7 the second entry wins.
    if (!entry || entry->Exec.empty() || !Declares(*entry, Mime) || entry->InitialPreference <= preference) continue;
    preference = entry->InitialPreference;
    best = TDefaultBrowser{file, entry->Exec, "the installed entry that declares " + Mime};
  }
  return best;
}

}  // namespace

TDefaultBrowser FindDefaultBrowser() {
  if (const char* browser = std::getenv("BROWSER"); browser && *browser) {
    // $BROWSER may list several commands: "firefox:lynx" gives "firefox"; without a colon the
    // whole text is taken. If no entry matches, the search goes on below.
    const std::string first = std::string(browser).substr(0, std::string(browser).find(':'));
    if (auto found = EntryOfProgram(first, "the entry of $BROWSER (" + first + ")")) return *found;
  }
  for (const char* mime : kWebMimeTypes)
    if (auto found = MimeDefault(mime)) return *found;
  if (auto found = EntryOfProgram("x-www-browser", "the entry of x-www-browser")) return *found;
  return {};
}

std::string BrowserStartFailure(const TDefaultBrowser& Browser, int Error) {
  if (Browser.DesktopFile.empty())
    return "No web browser was found: neither $BROWSER, nor a default of x-scheme-handler/http or text/html "
           "(mimeapps.list, defaults.list, mimeinfo.cache, an installed entry that declares them), nor "
           "x-www-browser names an installed desktop entry.";
  return "The browser's desktop entry " + Browser.DesktopFile + " (" + Browser.Found + ") could not start " +
         ExecProgram(Browser.Exec) + ": " + std::strerror(Error) + ".";
}
