#include "uSchemeRegistry.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "uDesktopEntry.h"
#include "uErrors.h"
#include "uIniFile.h"
#include "uPlatformFolders.h"

namespace fs = std::filesystem;

namespace {

const std::string kDefaultGroup = "[Default Applications]";
const std::string kAddedGroup = "[Added Associations]";

std::vector<std::string> SplitList(const std::string& Text, char Separator) {
  std::vector<std::string> items;
  std::stringstream in(Text);
  std::string item;
  while (std::getline(in, item, Separator))
    if (!item.empty()) items.push_back(item);
  return items;
}

std::string EnvOr(const char* Name, const std::string& Default) {
  const char* value = std::getenv(Name);
  return value && *value ? value : Default;
}

std::string WithSlash(const std::string& Dir) { return Dir.empty() || Dir.back() == '/' ? Dir : Dir + "/"; }

// The scheme of a key ("dorvi\shell\open\command" -> "dorvi") and whether the key is
// the command subkey.
std::string SchemeOf(const std::string& Key, bool* IsCommand = nullptr) {
  const auto slash = Key.find('\\');
  if (IsCommand) *IsCommand = slash != std::string::npos && Key.substr(slash) == kCommandSubkey;
  return Key.substr(0, slash);
}

std::string MimeOf(const std::string& Key) { return "x-scheme-handler/" + SchemeOf(Key); }

// A file split into lines that keep their line ends, so untouched lines are written back
// byte for byte.
struct TLines {
  std::vector<std::string> Lines;

  static TLines Read(const std::string& FileName) {
    TLines result;
    std::ifstream in(FileName, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t start = 0;
    while (start < text.size()) {
      auto end = text.find('\n', start);
      end = end == std::string::npos ? text.size() : end + 1;
      result.Lines.push_back(text.substr(start, end - start));
      start = end;
    }
    return result;
  }
  std::string Text() const {
    std::string text;
    for (const auto& l : Lines) text += l;
    return text;
  }
};

// The line without its line end and trailing blanks.
std::string Bare(const std::string& Line) {
  auto end = Line.find_last_not_of(" \t\r\n");
  return end == std::string::npos ? std::string() : Line.substr(0, end + 1);
}

bool IsGroup(const std::string& Line) { return !Line.empty() && Line[0] == '['; }

// The value of the first line "Mime=..." in the group, as desktop IDs.
std::optional<std::vector<std::string>> GroupValue(const TLines& File, const std::string& Group,
                                                   const std::string& Mime) {
  bool inGroup = false;
  for (const auto& line : File.Lines) {
    if (IsGroup(line)) {
      inGroup = Bare(line) == Group;
    } else if (inGroup && line.compare(0, Mime.size() + 1, Mime + "=") == 0) {
      return SplitList(Bare(line).substr(Mime.size() + 1), ';');
    }
  }
  return std::nullopt;
}

struct TDefault {
  std::string Id;
  std::string File;
};

// The default of Mime named by one mimeapps.list: the first of its IDs that is installed.
std::optional<TDefault> DefaultIn(const std::string& ListFile, const std::string& Mime) {
  if (!fs::is_regular_file(ListFile)) return std::nullopt;
  const auto ids = GroupValue(TLines::Read(ListFile), kDefaultGroup, Mime);
  if (!ids) return std::nullopt;
  for (const auto& id : *ids) {
    const std::string file = DesktopIdFile(id);
    if (!file.empty()) return TDefault{id, file};
  }
  return std::nullopt;
}

// Every mimeapps.list in the order in which they are consulted.
std::vector<std::string> MimeAppsLists() {
  std::vector<std::string> dirs{XdgConfigHome()};
  for (const auto& d : SplitList(EnvOr("XDG_CONFIG_DIRS", "/etc/xdg"), ':')) dirs.push_back(WithSlash(d));
  dirs.push_back(XdgDataHome() + "applications/");
  for (const auto& d : SplitList(EnvOr("XDG_DATA_DIRS", "/usr/local/share/:/usr/share/"), ':'))
    dirs.push_back(WithSlash(d) + "applications/");
  std::vector<std::string> desktops;
  for (const auto& name : SplitList(EnvOr("XDG_CURRENT_DESKTOP", ""), ':')) {
    std::string lower;
    for (char c : name) lower += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    desktops.push_back(lower + "-");
  }
  desktops.push_back("");
  std::vector<std::string> lists;
  for (const auto& dir : dirs) {
    if (dir == "/" || dir.empty()) continue;  // an unnamed folder
    for (const auto& prefix : desktops) lists.push_back(dir + prefix + "mimeapps.list");
  }
  return lists;
}

std::optional<TDefault> EffectiveDefault(const std::string& Mime) {
  for (const auto& list : MimeAppsLists())
    if (auto d = DefaultIn(list, Mime)) return d;
  return std::nullopt;
}

std::optional<TDefault> UserDefault(const std::string& Mime) { return DefaultIn(UserMimeAppsList(), Mime); }

void WriteLines(const std::string& FileName, const TLines& Before, const TLines& After) {
  if (After.Lines == Before.Lines) return;
  WriteFileAtomically(FileName, After.Text());
}

// Sets the user's default of Mime to Id: replaces the first line of Mime in the first
// [Default Applications] group, or adds one after the group's last entry, or adds the
// group at the end of the file.
void SetUserDefault(const std::string& Mime, const std::string& Id) {
  const std::string file = UserMimeAppsList();
  const TLines before = TLines::Read(file);
  TLines after = before;
  auto& lines = after.Lines;
  const std::string newLine = Mime + "=" + Id + "\n";
  std::optional<std::size_t> groupEnd;  // after the last entry of the first default group
  bool inGroup = false, seenGroup = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (IsGroup(lines[i])) {
      inGroup = !seenGroup && Bare(lines[i]) == kDefaultGroup;
      seenGroup = seenGroup || inGroup;
      if (inGroup) groupEnd = i + 1;
    } else if (inGroup) {
      if (lines[i].compare(0, Mime.size() + 1, Mime + "=") == 0) {
        std::string ending = lines[i].size() >= 2 && lines[i].ends_with("\r\n") ? "\r\n" : "\n";
        lines[i] = Mime + "=" + Id + ending;
        WriteLines(file, before, after);
        return;
      }
      if (!Bare(lines[i]).empty()) groupEnd = i + 1;
    }
  }
  if (!lines.empty() && !lines.back().ends_with("\n")) lines.back() += "\n";
  if (groupEnd) {
    lines.insert(lines.begin() + std::ptrdiff_t(*groupEnd), newLine);
  } else {
    lines.push_back(kDefaultGroup + "\n");
    lines.push_back(newLine);
  }
  WriteLines(file, before, after);
}

// Removes every line of Mime from the [Default Applications] groups of the user's file,
// and Id from its [Added Associations] lines of Mime (a line left empty goes).
void RemoveUserDefault(const std::string& Mime, const std::string& Id) {
  const std::string file = UserMimeAppsList();
  if (!fs::exists(file)) return;
  const TLines before = TLines::Read(file);
  TLines after;
  std::string group;
  for (const auto& line : before.Lines) {
    if (IsGroup(line)) group = Bare(line);
    const bool ofMime = !IsGroup(line) && line.compare(0, Mime.size() + 1, Mime + "=") == 0;
    if (ofMime && group == kDefaultGroup) continue;
    if (ofMime && group == kAddedGroup) {
      auto ids = SplitList(Bare(line).substr(Mime.size() + 1), ';');
      const auto count = ids.size();
      std::erase(ids, Id);
      if (ids.size() != count) {
        if (ids.empty()) continue;
        std::string kept = Mime + "=";
        for (const auto& id : ids) kept += id + ";";
        after.Lines.push_back(kept + (line.ends_with("\r\n") ? "\r\n" : "\n"));
        continue;
      }
    }
    after.Lines.push_back(line);
  }
  WriteLines(file, before, after);
}

}  // namespace

std::string UserMimeAppsList() { return XdgConfigHome().empty() ? std::string() : XdgConfigHome() + "mimeapps.list"; }

std::string HandlerDesktopFile() {
  return XdgDataHome().empty() ? std::string() : XdgDataHome() + "applications/" + kHandlerDesktopId;
}

std::string DesktopIdFile(const std::string& DesktopId) {
  // A desktop ID is a file name: never a path of its own.
  if (DesktopId.empty() || DesktopId.find('/') != std::string::npos || DesktopId == "." || DesktopId == "..")
    return {};
  std::vector<std::string> dirs{XdgDataHome()};
  for (const auto& d : SplitList(EnvOr("XDG_DATA_DIRS", "/usr/local/share/:/usr/share/"), ':'))
    dirs.push_back(WithSlash(d));
  for (const auto& dir : dirs) {
    if (dir.empty() || dir == "/") continue;
    const std::string apps = dir + "applications/";
    if (fs::is_regular_file(apps + DesktopId)) return apps + DesktopId;
    // "vendor-name.desktop" may lie in a subfolder: every "-" may stand for a "/".
    std::string candidate = DesktopId;
    for (auto dash = candidate.find('-'); dash != std::string::npos; dash = candidate.find('-', dash + 1)) {
      candidate[dash] = '/';
      if (fs::is_regular_file(apps + candidate)) return apps + candidate;
    }
  }
  return {};
}

std::string DefaultApplicationFile(const std::string& MimeType) {
  const auto d = EffectiveDefault(MimeType);
  return d ? d->File : std::string();
}

std::string RegKeyDesktopFile(const std::string& Key) { return DefaultApplicationFile(MimeOf(Key)); }

bool RegKeyExists(const std::string& Key) { return !RegKeyDesktopFile(Key).empty(); }

std::string RegReadDefault(const std::string& Key) {
  bool isCommand = false;
  SchemeOf(Key, &isCommand);
  const std::string file = RegKeyDesktopFile(Key);
  if (file.empty()) return {};
  const auto entry = ReadDesktopEntry(file);
  if (!entry) return {};
  if (isCommand) return entry->Exec;
  return Key.find('\\') == std::string::npos ? entry->Name : std::string();
}

void RegWriteDefault(const std::string& Key, const std::string& Text) {
  bool isCommand = false;
  const std::string scheme = SchemeOf(Key, &isCommand);
  if (!isCommand) return;
  const std::string desktopFile = HandlerDesktopFile();
  if (desktopFile.empty() || UserMimeAppsList().empty())
    throw EInOutError("Cannot register the scheme " + scheme + ": the home folder cannot be named");
  if (Text.find_first_of("\r\n") != std::string::npos)
    throw EInOutError("Cannot write file \"" + desktopFile + "\": the command holds a line break");
  WriteFileAtomically(desktopFile,
                      "[Desktop Entry]\n"
                      "Type=Application\n"
                      "Name=DORVI Protocol Handler\n"
                      "Comment=URL:DORVI (DorviXml Protokoll)\n"
                      "Exec=" + Text + "\n"
                      "MimeType=x-scheme-handler/" + scheme + ";\n"
                      "NoDisplay=true\n"
                      "Terminal=false\n");
  SetUserDefault(MimeOf(Key), kHandlerDesktopId);
}

void RegCopyKey(const std::string& Source, const std::string& Destination) {
  const auto source = EffectiveDefault(MimeOf(Source));
  if (!source || UserDefault(MimeOf(Destination))) return;
  const auto present = EffectiveDefault(MimeOf(Destination));
  if (present && present->Id == source->Id) return;
  SetUserDefault(MimeOf(Destination), source->Id);
}

void RegMoveKey(const std::string& Source, const std::string& Destination) {
  if (!EffectiveDefault(MimeOf(Source)) || UserDefault(MimeOf(Destination))) return;
  RegCopyKey(Source, Destination);
  RegDeleteKey(Source);
}

void RegDeleteKey(const std::string& Key) { RemoveUserDefault(MimeOf(Key), kHandlerDesktopId); }
