/*
 * Reads the window program's arguments by scanning the list afresh on each call, without keeping
 * state. FilesInFolderArgument gets its text through CmdLineSwitchValue, while the help test
 * compares whole arguments in exact letter case.
 */
#include "uCmdLineSwitch.h"

#include <charconv>

#include "uTextFunctions.h"

std::optional<std::string> CmdLineSwitchValue(const std::vector<std::string>& Args,
                                              std::string_view Name) {
  for (size_t I = 0; I < Args.size(); ++I) {
    const std::string& Arg = Args[I];
    // Equal length also guarantees at least one character, so Arg[0] exists even for an empty
    // argument.
    if (Arg.size() != Name.size() + 1 || (Arg[0] != '-' && Arg[0] != '/')) continue;
    if (LowerCaseAscii(Arg.substr(1)) != LowerCaseAscii(std::string(Name))) continue;
    // The first match decides: its follower is returned as it stands, even if it looks like a
    // switch, and later repeats are not read.
    if (I + 1 < Args.size()) return Args[I + 1];
    return std::nullopt;
  }
  return std::nullopt;
}

int FilesInFolderArgument(const std::vector<std::string>& Args) {
  constexpr int Default = 500;
  const std::optional<std::string> Value = CmdLineSwitchValue(Args, "FilesInFolder");
  if (!Value || Value->empty()) return Default;
  const char* Begin = Value->data();
  const char* End = Begin + Value->size();
  if (*Begin == '+') {  // "+200" is an integer too, "+-200" is not
    ++Begin;
    if (Begin != End && *Begin == '-') return Default;
  }
  int Number = 0;
  auto [Stop, Ec] = std::from_chars(Begin, End, Number);
  // from_chars takes no plus sign, hence the skip above, and stops at the first foreign character:
  // "12x" leaves Stop before End and gives 500. Overflow sets Ec; "-5" passes and is returned as
  // -5.
  if (Ec != std::errc() || Stop != End || Begin == End) return Default;
  return Number;
}

bool HelpRequested(const std::vector<std::string>& Args) {
  for (const std::string& Arg : Args)
    if (Arg == "--help" || Arg == "-h") return true;
  return false;
}

std::string ConverterUsageText() {
  return R"(Usage: DorviConverter [-FilesInFolder N]

Opens the window of the DORVI converter: choose the index volume of a DORVI V2
dossier and a destination folder, and convert the dossier into a DORVI.xml (v3)
submission. The window needs a desktop (X11 or Wayland); dorvi-convert does the
same on the command line.

Options:
  -FilesInFolder N   documents per output folder, 1 to 500; any other value, or
                     none, gives 500 (also written /FilesInFolder, any letter case)
  -h, --help         show this text and exit

Settings: $XDG_CONFIG_HOME/DORVI/DorviConverter.ini (default ~/.config/DORVI/),
shared with dorvi-convert.
)";
}
