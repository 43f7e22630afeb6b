#pragma once
// Who the running program is: the base name of its options INI, the application title
// used as the caption of its message boxes, and its version resource. Each program
// installs its identity at start-up; tests install one for a scope.

#include <string>

#include "uVersionResource.h"

struct TProgramIdentity {
  std::string IniBaseName;        // "DorviConverter": options INI "DorviConverter.ini"
  std::string ApplicationTitle;   // "DORVI Conversion Program"
  const TVersionResource* VersionResource = nullptr;
};

// The converter (window and command line share its options INI) and the link handler.
extern const TProgramIdentity ConverterIdentity;
extern const TProgramIdentity HandlerIdentity;

// Installs the identity and its version resource; returns the previous identity.
TProgramIdentity SetProgramIdentity(const TProgramIdentity& Identity);
// The installed identity. Before any is installed: the running program's file name
// (without extension) as INI base name and title, and no version resource.
TProgramIdentity ProgramIdentity();

// Installs an identity for the lifetime of a scope, then restores the previous one.
class TProgramIdentityScope {
public:
  explicit TProgramIdentityScope(const TProgramIdentity& Identity)
      : Previous(SetProgramIdentity(Identity)) {}
  ~TProgramIdentityScope() { SetProgramIdentity(Previous); }
  TProgramIdentityScope(const TProgramIdentityScope&) = delete;
  TProgramIdentityScope& operator=(const TProgramIdentityScope&) = delete;

private:
  TProgramIdentity Previous;
};
