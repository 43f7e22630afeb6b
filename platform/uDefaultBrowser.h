#pragma once
// The desktop's web browser, found in the order in which `xdg-settings get
// default-web-browser` and `xdg-open` (for an .html file) look for it, so that a link
// opens in the browser that every other program of the desktop opens pages in.

#include <string>

struct TDefaultBrowser {
  std::string DesktopFile;  // the desktop entry found; empty when none
  std::string Exec;         // its Exec line, by which it is started
  std::string Found;        // how it was found, for messages ("the default of text/html in FILE")
};

// The first of these that names an installed desktop entry:
//  1. $BROWSER: the visible desktop entry whose program is its first command;
//  2. the default of x-scheme-handler/http, then the default of text/html, each looked
//     up as xdg-mime does: (a) the mimeapps.list files in their order, the first ID whose
//     entry and program are installed; (b) defaults.list, then mimeinfo.cache, in
//     applications/ below $XDG_DATA_HOME and each of $XDG_DATA_DIRS (the
//     $XDG_MENU_PREFIX variant of each first), the first line of the type; (c) of the
//     entries that declare the type, the one of the highest InitialPreference (the first
//     one among equals);
//  3. x-www-browser (Debian's alternative): the visible desktop entry whose program it is.
TDefaultBrowser FindDefaultBrowser();

// The sentence that says why the browser did not start: no entry was found, or the
// entry's program could not be started for the system's reason Error (an errno value).
std::string BrowserStartFailure(const TDefaultBrowser& Browser, int Error);
