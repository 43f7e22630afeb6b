#include "uDlhUrl.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <filesystem>

#include "uDesktopEntry.h"
#include "uDlhGlobals.h"
#include "uDorviXmlId.h"
#include "uIniFile.h"
#include "uProcess.h"
#include "uUserInterface.h"

namespace fs = std::filesystem;

namespace {

const char* const kCannotResolve = "The dorvi-link you tried to open cannot be resolved.";
const char* const kCannotResolveYet =
    "The dorvi-link you tried to open cannot be resolved yet.\r\n"
    "Please locate the index.html file of the submission.\r\n\n\n"
    "(Note: Use [Alt]-[TAB] if no file selector shows up after closing of this messagebox.)";
const char* const kCannotResolveAnymoreLocate =
    "The dorvi-link you tried to open cannot be resolved anymore.\r\n"
    "Please locate the new position of the index.html file of the submission.\r\n\n\n"
    "(Note: Use [Alt]-[TAB] if no file selector shows up after closing of this messagebox.)";
const char* const kCannotResolveAnymore = "The dorvi-link you tried to open cannot be resolved anymore.";
const char* const kNoOtherHandler = "Sorry. No other dorvi protocol handler installed.";
const char* const kPreviousHandlerFailed = "Calling the previous dorvi handler failed!";
const char* const kExecuteFailed = "Error while executing the following command line:";

bool Exists(const std::string& Path) {
  std::error_code ec;
  return !Path.empty() && fs::exists(Path, ec);
}

std::string ExecuteError(const std::string& Quoted, const std::string& Reason = {}) {
  return std::string(kExecuteFailed) + "\r\n\"" + Quoted + "\"" + (Reason.empty() ? "" : "\r\n\r\n" + Reason);
}

// Text with every byte other than A-Z a-z 0-9 - . _ ~ and those of Kept percent-encoded.
std::string PercentEncode(const std::string& Text, std::string_view Kept) {
  static const char hex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const unsigned char c : Text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || Kept.find(char(c)) != std::string_view::npos) {
      encoded += char(c);
    } else {
      encoded += '%';
      encoded += hex[c >> 4];
      encoded += hex[c & 15];
    }
  }
  return encoded;
}

// One value of a viewer fragment ("#doc-id=" VALUE): its backslashes made slashes, then
// every byte outside the unreserved characters percent-encoded, so that nothing of a
// link's text reaches the browser's command line as it came (the viewer decodes it).
std::string FragmentValue(const std::string& Value) { return PercentEncode(ToSlashes(Value), ""); }

// The viewer place: "file://" when the index names no URL yet, and with Slashes every
// backslash turned into "/". The fragment's values are encoded already.
std::string Finish(const std::string& Index, const std::string& Fragment, bool Slashes) {
  const std::string index = Slashes ? ToSlashes(Index) : Index;
  if ((Index + Fragment).find("://") != std::string::npos) return index + Fragment;
  return FileUrl(index) + Fragment;
}

// The first number before the first comma of a documents entry, and the one between the
// first and the second comma.
void PageRange(const std::string& Value, long long Page, long long& First, long long& Last) {
  const auto comma1 = Value.find(',');
  First = StrToIntDef(Value.substr(0, comma1), Page + 1);
  if (comma1 == std::string::npos) {
    Last = Page - 1;
    return;
  }
  const auto comma2 = Value.find(',', comma1 + 1);
  Last = StrToIntDef(Value.substr(comma1 + 1, comma2 == std::string::npos ? std::string::npos : comma2 - comma1 - 1),
                     Page - 1);
}

TDlhTarget PageTarget(std::string Text) { return {TDlhTarget::Page, std::move(Text)}; }

// Links with a number: F, N, P.
TDlhTarget ResolveNumbered(const TDlhLink& Link, const std::string& File) {
  if (!Exists(File)) {
    ShowWarning(kCannotResolve);
    return {};
  }
  const TIniFile ini(File);
  const std::string index = ini.ReadString("general", "index", "");
  switch (Link.Letter) {
    case 'F': {
      const std::string path = ini.ReadString("attachments", MakeId(Link.Argument, idkAttachment), "");
      if (path.empty()) return {};
      return {TDlhTarget::Attachment, path};
    }
    case 'N':
      return PageTarget(Finish(index, "#toc-id=" + FragmentValue(MakeId(Link.Argument, idkTocEntry)), true));
    default: {  // 'P'
      const long long page = StrToIntDef(Link.Argument, -1);
      std::vector<std::string> entries;
      ini.ReadSection("documents", entries);
      for (const auto& entry : entries) {
        const auto eq = entry.find('=');
        if (eq == std::string::npos) continue;
        long long first = 0, last = 0;
        PageRange(entry.substr(eq + 1), page, first, last);
        if (first <= page && page <= last)
          return PageTarget(Finish(index, "#doc-id=" + FragmentValue(entry.substr(0, eq)) + "&page=" +
                                              std::to_string(page - first + 1),
                                   true));
      }
      return PageTarget(ToSlashes(index));
    }
  }
}

// The index.html that the person locates; nothing when the dialog is cancelled. A name
// with a line break cannot be stored as one INI line and counts as no answer.
std::optional<std::string> LocateIndex() {
  auto chosen = UserInterface().SelectFile(kSelectIndexTitle, kSelectIndexFilter);
  if (chosen && chosen->find_first_of("\r\n") != std::string::npos) return std::nullopt;
  return chosen;
}

// Links with an id, and every other letter.
TDlhTarget ResolveIdentifier(const TDlhLink& Link, const std::string& File) {
  std::string index;
  if (!Exists(File)) {
    ShowWarning(kCannotResolveYet);
    const auto chosen = LocateIndex();
    if (!chosen) return {};
    TIniFile ini(File);
    ini.WriteString("general", "index", *chosen);
    ini.UpdateFile();
    if (!Exists(File)) {
      ShowWarning(kCannotResolveAnymore);
      return {};
    }
    index = *chosen;
  } else {
    index = TIniFile(File).ReadString("general", "index", "");
  }
  if (!Exists(index)) {
    ShowWarning(kCannotResolveAnymoreLocate);
    const auto chosen = LocateIndex();
    // Without a new place the stored one leads nowhere: the link goes on as after a
    // cancel of the first dialog.
    if (!chosen) return {};
    TGlobalConfig::WriteIniString("general", File, "index", *chosen);
    index = *chosen;
  }
  switch (Link.Letter) {
    case 'A':
      return PageTarget(Finish(index, "#att-id=" + FragmentValue(Link.Argument), true));
    case 'T':
      return PageTarget(Finish(index, "#toc-id=" + FragmentValue(Link.Argument), true));
    case 'D': {
      const long long page = StrToIntDef(Link.Page, -1);
      return PageTarget(Finish(
          index, "#doc-id=" + FragmentValue(Link.Argument) + (page >= 0 ? "&page=" + std::to_string(page) : ""), true));
    }
    default:
      return PageTarget(Finish(index, "", false));
  }
}

// Why an attachment path is not opened; empty when it may be.
std::string AttachmentRefusal(const std::string& Path) {
  std::error_code ec;
  if (Path.empty() || Path[0] != '/') return "The attachment is not named by an absolute path.";
  if (!fs::is_regular_file(Path, ec)) return "The attachment is not an existing file.";
  const auto perms = fs::status(Path, ec).permissions();
  if ((perms & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) != fs::perms::none)
    return "The attachment is an executable file and is not opened.";
  const auto real = fs::canonical(Path, ec);
  for (const std::string& name : {fs::path(Path).filename().string(), real.filename().string()})
    if (name.size() >= 8 && SameText(name.substr(name.size() - 8), ".desktop"))
      return "The attachment is a desktop entry and is not opened.";
  return {};
}

}  // namespace

TDlhLink ReadLink(const std::string& Link) {
  TDlhLink link;
  if (Link.size() <= 8) return link;
  const std::string rest = Link.substr(8);
  const auto slash = rest.find('/');
  if (slash == std::string::npos || slash + 1 >= rest.size()) return link;
  link.Key = rest.substr(0, slash);
  link.Letter = rest[slash + 1];
  link.Usable = true;
  if (slash + 3 > rest.size()) return link;  // no separator, no argument
  const std::string tail = rest.substr(slash + 3);
  const auto next = tail.find('/');
  link.Argument = tail.substr(0, next);
  if (next != std::string::npos) link.Page = tail.substr(next + 1);
  return link;
}

bool IsSafeKey(const std::string& Key) {
  if (Key.empty() || Key == "." || Key == "..") return false;
  for (const unsigned char c : Key)
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
  return true;
}

std::string LinkRegistrationFile(TDlhGlobals& Globals, const std::string& Key) {
  if (!IsSafeKey(Key)) return {};
  const std::string folder = Globals.GetGlobalOptionPath();
  const std::string file = folder + Key + ".ini";
  std::error_code ec;
  if (fs::path(file).parent_path() != fs::path(folder).parent_path()) return {};
  // A symbolic link there must not lead elsewhere.
  if (fs::is_symlink(file, ec)) {
    const auto real = fs::canonical(file, ec);
    if (ec || real.parent_path() != fs::canonical(folder, ec) || ec) return {};
  }
  if (fs::exists(file, ec) && !fs::is_regular_file(file, ec)) return {};
  return file;
}

std::string FileUrl(const std::string& Path) {
  return std::string(Path.empty() || Path[0] != '/' ? "file:///" : "file://") + PercentEncode(Path, "/");
}

long long StrToIntDef(const std::string& Text, long long Default) {
  const char* begin = Text.data();
  const char* end = Text.data() + Text.size();
  if (begin != end && *begin == '+') ++begin;
  long long value = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end || begin == end) return Default;
  // Far beyond any page: kept away from the limits so that page arithmetic cannot overflow.
  if (value > (1LL << 53) || value < -(1LL << 53)) return Default;
  return value;
}

TDlhTarget ResolveLinkTarget(TDlhGlobals& Globals, const std::string& Link) {
  const TDlhLink link = ReadLink(Link);
  const std::string file = link.Usable ? LinkRegistrationFile(Globals, link.Key) : std::string();
  if (Link.size() > kMaxLinkLength || file.empty()) {
    ShowWarning(kCannotResolve);
    return {};
  }
  if (link.Letter == 'F' || link.Letter == 'N' || link.Letter == 'P') return ResolveNumbered(link, file);
  return ResolveIdentifier(link, file);
}

std::string ResolveLink(TDlhGlobals& Globals, const std::string& Link) {
  return ResolveLinkTarget(Globals, Link).Text;
}

void OpenLink(TDlhGlobals& Globals, const std::string& Link) {
  const TDlhTarget target = ResolveLinkTarget(Globals, Link);
  if (target.Kind == TDlhTarget::None) {
    CallPreviousHandler(Globals, Link);
    return;
  }
  if (target.Kind == TDlhTarget::Attachment) {
    const std::string refusal = AttachmentRefusal(target.Text);
    if (!refusal.empty()) {
      ShowError(ExecuteError(target.Text, refusal));
      return;
    }
    if (!ShellOpen(target.Text, "")) ShowError(ExecuteError(target.Text));
    return;
  }
  if (!target.Text.empty() && target.Text[0] == '-') {
    ShowError(ExecuteError(target.Text, "A target that starts with \"-\" is not handed to the browser."));
    return;
  }
  const std::string refusal = ExecRefusal(Globals.BrowserCommand, "The browser's desktop entry");
  if (!refusal.empty()) {
    ShowError(ExecuteError(target.Text, refusal));
    return;
  }
  // A browser that is missing or cannot start is named with the system's reason.
  if (Globals.BrowserCommand.empty()) {
    ShowError(ExecuteError(target.Text, BrowserStartFailure(Globals.Browser, 0)));
  } else if (!StartDetached(ExecArguments(Globals.BrowserCommand, target.Text))) {
    const int error = errno;
    ShowError(ExecuteError(target.Text, BrowserStartFailure(Globals.Browser, error)));
  }
}

bool CallPreviousHandler(TDlhGlobals& Globals, const std::string& Link) {
  // This program as its own previous handler (its own file, also through a link), or a
  // link that comes back from the previous handler (a renamed copy of this program, a
  // wrapper script, an entry that calls xdg-open), would go round without end: the
  // previous handler is started with the link marked, and a marked link is not handed
  // on again.
  const char* handedOn = std::getenv(kHandedOnVariable);
  if (!Globals.PreviousHandlerExists() || IsThisProgramFile(Globals.PreviousHandlerPath()) ||
      (handedOn && handedOn == Link)) {
    ShowWarning(kNoOtherHandler);
    return false;
  }
  const std::string command = Globals.PreviousHandlerCommand();
  std::string refusal;
  if (Link.size() > kMaxLinkLength)
    refusal = "The link is longer than " + std::to_string(kMaxLinkLength) + " characters.";
  else if (!Link.empty() && Link[0] == '-')
    refusal = "A link that starts with \"-\" is not handed on.";
  else
    refusal = ExecRefusal(command, "The previous handler's desktop entry");
  if (refusal.empty() && !StartDetached(ExecArguments(command, Link), {std::string(kHandedOnVariable) + "=" + Link}))
    refusal = "The previous handler's program " + ExecProgram(command) + " could not be started: " +
              std::strerror(errno) + ".";
  if (!refusal.empty()) {
    ShowError(std::string(kPreviousHandlerFailed) + "\r\n\r\n" + refusal);
    return false;
  }
  return true;
}

void RunHandler(TDlhGlobals& Globals, const std::vector<std::string>& Arguments,
                const std::function<void()>& ShowOptions) {
  if (Globals.IsRegisteredHandler() && !Arguments.empty())
    OpenLink(Globals, Arguments[0]);
  else
    ShowOptions();
}
