#pragma once
// Reading dorvi links, resolving them through the submission's link-registration file
// into a place in its viewer or an attachment file, and opening that place.
//
// A link: "dorvi://" KEY "/" LETTER SEPARATOR ARGUMENT ["/" PAGE]. The first eight
// characters are skipped whatever they are; KEY names KEY.ini in the global options
// path, taken by this name only (no search, no percent-decoding).

#include <functional>
#include <string>
#include <vector>

class TDlhGlobals;

// The longest link that is read; longer ones cannot be resolved and are not handed on.
inline constexpr std::size_t kMaxLinkLength = 4096;

// The environment variable that carries a link to the previous handler started for it.
// Should that handler start this program again with the same link, the link is not
// handed on a second time.
inline constexpr const char* kHandedOnVariable = "DORVI_HANDED_ON_LINK";

// The file dialog that locates a submission's index.html.
inline constexpr const char* kSelectIndexTitle = "Dorvi Protocol Handler - Select index.html file";
inline constexpr const char* kSelectIndexFilter = "HTML Files|*.html|All Files|*.*";

struct TDlhLink {
  bool Usable = false;   // a key and a type letter were found
  std::string Key;
  char Letter = 0;
  std::string Argument;  // after the separator up to the next "/" or the end
  std::string Page;      // after the argument's "/" to the end (read for D only)
};

// The pieces of a link, read by position.
TDlhLink ReadLink(const std::string& Link);

// Whether a key may name a file: not empty, not "." or "..", no "/", "\", NUL or other
// control character.
bool IsSafeKey(const std::string& Key);

// The link-registration file of a key: global options path + key + ".ini"; empty when
// the key is not safe or the file (or what a symbolic link there points to) would not
// lie directly in the global options path.
std::string LinkRegistrationFile(TDlhGlobals& Globals, const std::string& Key);

// "file://" + the absolute path, every byte other than A-Z a-z 0-9 - . _ ~ and "/"
// percent-encoded; a relative path is taken from the root.
std::string FileUrl(const std::string& Path);

// A decimal integer with an optional sign, the whole text; Default otherwise.
long long StrToIntDef(const std::string& Text, long long Default);

// What a link resolves to: a place in the viewer (a file URL, or a path), or an
// attachment file.
struct TDlhTarget {
  enum TKind { None, Page, Attachment };
  TKind Kind = None;
  std::string Text;
};

// Resolves a link; may show messages and the file dialog and may create or update the
// link-registration file. Kind None when the link cannot be resolved.
TDlhTarget ResolveLinkTarget(TDlhGlobals& Globals, const std::string& Link);
// The target's text; empty when the link cannot be resolved.
std::string ResolveLink(TDlhGlobals& Globals, const std::string& Link);

// Resolves and opens the link: a viewer place in the browser, an attachment with
// xdg-open; a link that cannot be resolved goes to the previous handler.
void OpenLink(TDlhGlobals& Globals, const std::string& Link);

// Starts the previous handler with the link (and the link in kHandedOnVariable); false
// (after a message) when there is none, when it is this program's own file, when the
// link came back from it (kHandedOnVariable names this link), or when it cannot be
// started or must not be (its desktop entry hands the link to a command interpreter).
bool CallPreviousHandler(TDlhGlobals& Globals, const std::string& Link);

// The program's work for its arguments: when this program is the registered handler and
// a link is given, OpenLink on the first argument; otherwise ShowOptions (the options
// window), and a link is ignored.
void RunHandler(TDlhGlobals& Globals, const std::vector<std::string>& Arguments,
                const std::function<void()>& ShowOptions);
