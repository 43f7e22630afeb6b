/*
 * Holds the process-wide identity and switches the version resource together with it, so passing a
 * returned identity back in restores both.
 */
#include "uProgramIdentity.h"

#include <filesystem>
#include <optional>

#include "uPlatformFolders.h"

const TProgramIdentity ConverterIdentity{"DorviConverter", "DORVI Conversion Program",
                                         &ConverterVersionResource};
const TProgramIdentity HandlerIdentity{"DorviProtocolHandler", "DORVI Protocol Handler",
                                       &HandlerVersionResource};

namespace {
std::optional<TProgramIdentity> Current;
}

TProgramIdentity SetProgramIdentity(const TProgramIdentity& Identity) {
  // Must be taken before Current is overwritten.
  TProgramIdentity previous = ProgramIdentity();
  if (!Current) previous.VersionResource = ProgramVersionResource();
  Current = Identity;
  SetProgramVersionResource(Identity.VersionResource);
  return previous;
}

TProgramIdentity ProgramIdentity() {
  if (Current) return *Current;
  // Only the last extension is dropped: "tool.v2.exe" gives "tool.v2".
  std::string name = std::filesystem::path(ProgramFileName()).stem().string();
  return TProgramIdentity{name, name, ProgramVersionResource()};
}
