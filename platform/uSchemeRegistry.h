#pragma once
// The registration of URL schemes, in the terms of a registry of scheme keys, mapped
// onto the desktop's MIME application associations. A scheme key K ("dorvi",
// "dorvi-prexml") is the MIME type x-scheme-handler/K; its subkey "K\shell\open\command"
// is the Exec line of the desktop entry that is K's effective default.
//
//   key K exists              an effective default of x-scheme-handler/K names a
//                             desktop entry that exists
//   RegReadDefault(K\...\command)   that entry's Exec line
//   RegWriteDefault(K\...\command)  installs our desktop entry with that Exec line and
//                             makes it the default of K in the user's mimeapps.list
//   RegCopyKey(S, D)          D gets the desktop entry of S as its default (our own
//                             entry as a copy, since the registration rewrites it)
//   RegDeleteKey(K)           the user's default line of K is removed; our desktop
//                             entry goes once no default of the user names it
//   RegMoveKey(S, D)          S's line becomes D's in its place (copy, then delete S)
//
// Defaults are read in the desktop's order: $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS, then
// applications/ under $XDG_DATA_HOME and $XDG_DATA_DIRS, each folder's
// "<desktop>-mimeapps.list" (for every name in $XDG_CURRENT_DESKTOP) before its
// "mimeapps.list"; a list that cannot be read is passed over. Writes go to $XDG_CONFIG_HOME/mimeapps.list, which is rewritten
// whole with every line we do not change kept byte for byte. A file that cannot be
// written raises EInOutError naming it.
//
// Another platform supplies its own registry behind the same operations.

#include <string>
#include <vector>

// The subkey that holds a scheme's command line.
inline constexpr const char* kCommandSubkey = "\\shell\\open\\command";
// The desktop entry that RegWriteDefault installs for our program.
inline constexpr const char* kHandlerDesktopId = "dorvi-protocol-handler.desktop";
// The copy of that entry under which a registration of our own is remembered (RegCopyKey).
inline constexpr const char* kPreviousHandlerDesktopId = "dorvi-protocol-handler-previous.desktop";

// The default value of Key: for "K\shell\open\command" the Exec line of K's desktop
// entry, for "K" the entry's Name; the empty text when the key does not exist.
std::string RegReadDefault(const std::string& Key);
// For "K\shell\open\command": writes our desktop entry ($XDG_DATA_HOME/applications/
// dorvi-protocol-handler.desktop) with Exec = Text and makes it K's default. Other keys
// have no value of their own on the desktop and are left alone.
void RegWriteDefault(const std::string& Key, const std::string& Text);
// Whether the scheme key exists (see above).
bool RegKeyExists(const std::string& Key);
// Only when Source exists and Destination does not (no list of the look-up order names
// an installed entry for it): Destination gets Source's desktop entry as its default in
// the user's mimeapps.list. Our own entry, which the next registration rewrites, is
// copied to an entry of its own (kPreviousHandlerDesktopId) that becomes the default.
void RegCopyKey(const std::string& Source, const std::string& Destination);
// As RegCopyKey, then RegDeleteKey(Source); nothing happens when the copy cannot take
// place.
void RegMoveKey(const std::string& Source, const std::string& Destination);
// Removes the user's default lines of the key and our desktop entry from the key's
// added associations; then removes our desktop entries themselves when no default of
// the user's names them any more (the desktop offers every entry that declares a scheme).
void RegDeleteKey(const std::string& Key);

// The desktop entry file that is the effective default of a MIME type; empty when none.
std::string DefaultApplicationFile(const std::string& MimeType);
// Every mimeapps.list in the order of the look-up above.
std::vector<std::string> MimeAppsLists();
// The desktop IDs that one mimeapps.list names as the default of a MIME type, in its
// order; none when it names none or cannot be read.
std::vector<std::string> DefaultApplicationIds(const std::string& ListFile, const std::string& MimeType);
// The desktop entry file behind a scheme key; empty when the key does not exist.
std::string RegKeyDesktopFile(const std::string& Key);
// The folders applications/ below $XDG_DATA_HOME and each of $XDG_DATA_DIRS, in order.
std::vector<std::string> ApplicationFolders();
// The desktop entry file for a desktop ID in applications/ below $XDG_DATA_HOME and
// $XDG_DATA_DIRS ("vendor-name.desktop" may lie at vendor/name.desktop); empty when none.
std::string DesktopIdFile(const std::string& DesktopId);
// $XDG_CONFIG_HOME/mimeapps.list and $XDG_DATA_HOME/applications/<our entry>.
std::string UserMimeAppsList();
std::string HandlerDesktopFile();
