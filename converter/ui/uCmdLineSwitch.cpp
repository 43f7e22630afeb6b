#include "uCmdLineSwitch.h"

#include <charconv>

#include "uTextFunctions.h"

std::optional<std::string> CmdLineSwitchValue(const std::vector<std::string>& Args,
                                              std::string_view Name) {
  for (size_t I = 0; I < Args.size(); ++I) {
    const std::string& Arg = Args[I];
    if (Arg.size() != Name.size() + 1 || (Arg[0] != '-' && Arg[0] != '/')) continue;
    if (LowerCaseAscii(Arg.substr(1)) != LowerCaseAscii(std::string(Name))) continue;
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
  if (Ec != std::errc() || Stop != End || Begin == End) return Default;
  return Number;
}
