#include "uSchemeRegistry.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "uAtomicWrite.h"
#include "uDesktopEntry.h"
#include "uErrors.h"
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

  // A missing file has no lines; nothing when the file is there but cannot be read (no
  // permission, not a regular file, a loop of links, a name the system refuses).
  static std::optional<TLines> TryRead(const std::string& FileName) {
    TLines result;
    std::error_code ec;
    const auto status = fs::status(FileName, ec);
    if (status.type() == fs::file_type::not_found) return result;
    if (ec || status.type() != fs::file_type::regular) return std::nullopt;
    std::ifstream in(FileName, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    const std::string text = bytes.str();
    std::size_t start = 0;
    while (start < text.size()) {
      auto end = text.find('\n', start);
      end = end == std::string::npos ? text.size() : end + 1;
      result.Lines.push_back(text.substr(start, end - start));
      start = end;
    }
    return result;
  }
  // As TryRead; a file that cannot be read raises EInOutError naming it, so that it is
  // never written over.
  static TLines Read(const std::string& FileName) {
    auto lines = TryRead(FileName);
    if (!lines) throw EInOutError("Cannot read file \"" + FileName + "\"");
    return std::move(*lines);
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
// A list that cannot be read names nothing, as for the desktop's own look-up.
std::optional<TDefault> DefaultIn(const std::string& ListFile, const std::string& Mime) {
  const auto lines = TLines::TryRead(ListFile);
  if (!lines) return std::nullopt;
  const auto ids = GroupValue(*lines, kDefaultGroup, Mime);
  if (!ids) return std::nullopt;
  for (const auto& id : *ids) {
    const std::string file = DesktopIdFile(id);
    if (!file.empty()) return TDefault{id, file};
  }
  return std::nullopt;
}

}  // namespace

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

std::vector<std::string> DefaultApplicationIds(const std::string& ListFile, const std::string& MimeType) {
  const auto lines = TLines::TryRead(ListFile);
  if (!lines) return {};
  return GroupValue(*lines, kDefaultGroup, MimeType).value_or(std::vector<std::string>{});
}

namespace {

std::optional<TDefault> EffectiveDefault(const std::string& Mime) {
  for (const auto& list : MimeAppsLists())
    if (auto d = DefaultIn(list, Mime)) return d;
  return std::nullopt;
}

std::optional<TDefault> UserDefault(const std::string& Mime) { return DefaultIn(UserMimeAppsList(), Mime); }

// A text written as a desktop entry's string value: backslash and tab escaped.
std::string EntryValue(const std::string& Text) {
  std::string value;
  for (const char c : Text) {
    if (c == '\\') value += "\\\\";
    else if (c == '\t') value += "\\t";
    else value += c;
  }
  return value;
}

std::string LineEnding(const std::string& Line) { return Line.ends_with("\r\n") ? "\r\n" : "\n"; }

bool IsLineOf(const std::string& Line, const std::string& Mime) {
  return !IsGroup(Line) && Line.compare(0, Mime.size() + 1, Mime + "=") == 0;
}

// The index of the first line of Mime in a [Default Applications] group.
std::optional<std::size_t> DefaultLine(const std::vector<std::string>& Lines, const std::string& Mime) {
  bool inGroup = false;
  for (std::size_t i = 0; i < Lines.size(); ++i) {
    if (IsGroup(Lines[i])) inGroup = Bare(Lines[i]) == kDefaultGroup;
    else if (inGroup && IsLineOf(Lines[i], Mime)) return i;
  }
  return std::nullopt;
}

// Changes the lines of the user's mimeapps.list and writes the file whole when they
// changed.
template <class TEdit>
void EditUserList(TEdit Edit) {
  const std::string file = UserMimeAppsList();
  if (file.empty()) throw EInOutError("Cannot write mimeapps.list: the configuration folder cannot be named");
  const TLines before = TLines::Read(file);
  TLines after = before;
  Edit(after.Lines);
  if (after.Lines != before.Lines) WriteFileAtomically(file, after.Text());
}

// Sets the user's default of Mime to Id: the first line of Mime in a default group is
// replaced; else a line is added right after the line of Beside (when given and
// present), else after the last entry of the first default group, else in a new group
// at the end. A new line ends as its neighbour does.
void SetUserDefault(const std::string& Mime, const std::string& Id, const std::string& Beside = {}) {
  EditUserList([&](std::vector<std::string>& Lines) {
    if (const auto at = DefaultLine(Lines, Mime)) {
      Lines[*at] = Mime + "=" + Id + LineEnding(Lines[*at]);
      return;
    }
    std::optional<std::size_t> after;  // the line the new one follows
    if (!Beside.empty()) after = DefaultLine(Lines, Beside);
    if (!after) {
      bool inGroup = false;
      for (std::size_t i = 0; i < Lines.size(); ++i) {
        if (IsGroup(Lines[i])) {
          if (after) break;
          inGroup = Bare(Lines[i]) == kDefaultGroup;
          if (inGroup) after = i;
        } else if (inGroup && !Bare(Lines[i]).empty()) {
          after = i;
        }
      }
    }
    // A last line without line end gets one when a line follows it.
    if (!Lines.empty() && !Lines.back().ends_with("\n") && (!after || *after + 1 == Lines.size()))
      Lines.back() += "\n";
    if (after) {
      Lines.insert(Lines.begin() + std::ptrdiff_t(*after + 1), Mime + "=" + Id + LineEnding(Lines[*after]));
    } else {
      const std::string ending = Lines.empty() ? "\n" : LineEnding(Lines.front());
      Lines.push_back(kDefaultGroup + ending);
      Lines.push_back(Mime + "=" + Id + ending);
    }
  });
}

// Removes every line of Mime from the default groups, and Id from Mime's lines in the
// added associations (a line left empty goes).
void RemoveUserDefault(std::vector<std::string>& Lines, const std::string& Mime, const std::string& Id) {
  std::vector<std::string> kept;
  std::string group;
  for (const auto& line : Lines) {
    if (IsGroup(line)) group = Bare(line);
    if (IsLineOf(line, Mime) && group == kDefaultGroup) continue;
    if (IsLineOf(line, Mime) && group == kAddedGroup) {
      auto ids = SplitList(Bare(line).substr(Mime.size() + 1), ';');
      const auto count = ids.size();
      std::erase(ids, Id);
      if (ids.size() != count) {
        if (ids.empty()) continue;
        std::string rest = Mime + "=";
        for (const auto& id : ids) rest += id + ";";
        kept.push_back(rest + LineEnding(line));
        continue;
      }
    }
    kept.push_back(line);
  }
  Lines = std::move(kept);
}

// Our desktop entries (the handler's own and the remembered copy of it) go once no
// default of the user's names them, so that the desktop (which also offers every entry
// that declares the scheme) no longer starts them.
void RemoveUnusedHandlerEntries() {
  const TLines lines = TLines::Read(UserMimeAppsList());
  for (const char* id : {kHandlerDesktopId, kPreviousHandlerDesktopId}) {
    bool inGroup = false, named = false;
    for (const auto& line : lines.Lines) {
      if (IsGroup(line)) {
        inGroup = Bare(line) == kDefaultGroup;
      } else if (inGroup && line.find('=') != std::string::npos) {
        const auto ids = SplitList(Bare(line).substr(line.find('=') + 1), ';');
        named = named || std::find(ids.begin(), ids.end(), id) != ids.end();
      }
    }
    std::error_code ec;
    if (!named && !XdgDataHome().empty()) fs::remove(XdgDataHome() + "applications/" + id, ec);
  }
}

// The desktop ID under which the default Source is remembered. Our own entry is rewritten
// by the registration that follows, so it is remembered as a copy of what it holds now,
// under an ID of its own.
std::string RememberedId(const TDefault& Source) {
  if (Source.Id != kHandlerDesktopId) return Source.Id;
  if (XdgDataHome().empty()) throw EInOutError("Cannot remember the registration: the home folder cannot be named");
  WriteFileAtomically(XdgDataHome() + "applications/" + kPreviousHandlerDesktopId, TLines::Read(Source.File).Text());
  return kPreviousHandlerDesktopId;
}

}  // namespace

std::string UserMimeAppsList() { return XdgConfigHome().empty() ? std::string() : XdgConfigHome() + "mimeapps.list"; }

std::string HandlerDesktopFile() {
  return XdgDataHome().empty() ? std::string() : XdgDataHome() + "applications/" + kHandlerDesktopId;
}

std::vector<std::string> ApplicationFolders() {
  std::vector<std::string> dirs{XdgDataHome()};
  for (const auto& d : SplitList(EnvOr("XDG_DATA_DIRS", "/usr/local/share/:/usr/share/"), ':'))
    dirs.push_back(WithSlash(d));
  std::vector<std::string> folders;
  for (const auto& dir : dirs)
    if (!dir.empty() && dir != "/") folders.push_back(dir + "applications/");
  return folders;
}

std::string DesktopIdFile(const std::string& DesktopId) {
  // A desktop ID is a file name: never a path of its own.
  if (DesktopId.empty() || DesktopId.find('/') != std::string::npos || DesktopId == "." || DesktopId == "..")
    return {};
  for (const auto& apps : ApplicationFolders()) {
    std::error_code ec;  // a folder that cannot be searched holds no entry
    if (fs::is_regular_file(apps + DesktopId, ec)) return apps + DesktopId;
    // "vendor-name.desktop" may lie in a subfolder: every "-" may stand for a "/".
    std::string candidate = DesktopId;
    for (auto dash = candidate.find('-'); dash != std::string::npos; dash = candidate.find('-', dash + 1)) {
      candidate[dash] = '/';
      if (fs::is_regular_file(apps + candidate, ec)) return apps + candidate;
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
  // The default first: should the entry then fail, the default names no entry and
  // counts for nothing, while an entry without the default would still be offered for
  // the scheme by the desktop.
  SetUserDefault(MimeOf(Key), kHandlerDesktopId);
  WriteFileAtomically(desktopFile,
                      "[Desktop Entry]\n"
                      "Type=Application\n"
                      "Name=DORVI Protocol Handler\n"
                      "Comment=URL:DORVI (DorviXml Protokoll)\n"
                      // Once the program is gone (the package removed), the desktop
                      // passes over this entry instead of failing to start it.
                      "TryExec=" + EntryValue(ExecProgram(Text)) + "\n"
                      "Exec=" + Text + "\n"
                      "MimeType=x-scheme-handler/" + scheme + ";\n"
                      "NoDisplay=true\n"
                      "Terminal=false\n");
}

void RegCopyKey(const std::string& Source, const std::string& Destination) {
  const auto source = EffectiveDefault(MimeOf(Source));
  // The destination exists when any list of the look-up order names it, a machine-wide
  // one included: its registration is kept, not hidden by a line of the user's.
  if (!source || EffectiveDefault(MimeOf(Destination))) return;
  SetUserDefault(MimeOf(Destination), RememberedId(*source), MimeOf(Source));
}

void RegMoveKey(const std::string& Source, const std::string& Destination) {
  const auto source = EffectiveDefault(MimeOf(Source));
  if (!source || UserDefault(MimeOf(Destination))) return;
  const auto present = EffectiveDefault(MimeOf(Destination));
  const bool inEffect = present && present->Id == source->Id;  // nothing to copy
  const std::string sourceMime = MimeOf(Source), destinationMime = MimeOf(Destination);
  bool renamed = false;
  EditUserList([&](std::vector<std::string>& Lines) {
    // The source's own line becomes the destination's, in its place.
    const auto at = DefaultLine(Lines, sourceMime);
    if (at && !inEffect) {
      Lines[*at] = destinationMime + "=" + source->Id + LineEnding(Lines[*at]);
      renamed = true;
    }
    RemoveUserDefault(Lines, sourceMime, kHandlerDesktopId);
  });
  // A source that only a machine-wide list names is copied by a line of the user's own.
  if (!inEffect && !renamed) SetUserDefault(destinationMime, source->Id);
  RemoveUnusedHandlerEntries();
}

void RegDeleteKey(const std::string& Key) {
  EditUserList([&](std::vector<std::string>& Lines) { RemoveUserDefault(Lines, MimeOf(Key), kHandlerDesktopId); });
  RemoveUnusedHandlerEntries();
}
