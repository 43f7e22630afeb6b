/*
 * Holds one pointer to the running program's resource and derives all texts from it on each call,
 * so a program must install its resource before it asks for a title or version. TitleText builds
 * on VersionText, and both read their strings through VersionInfoValue, where a null entry counts
 * as empty text. The resource is not copied, so it must stay alive while it is installed.
 */
#include "uVersionResource.h"

#ifndef DORVI_FILE_VERSION
#define DORVI_FILE_VERSION "3.0.4.0"
#endif

const TVersionResource ConverterVersionResource{{
    "DORVI Project", "DORVI V2 to DORVI.xml (v3) Converter", DORVI_FILE_VERSION, "DorviConverter",
    "Copyright (C) DORVI Project", "", "DorviConverter", "DORVI.xml (v3) Tools", DORVI_FILE_VERSION,
    "", "DORVI Project"}};

const TVersionResource HandlerVersionResource{{
    "DORVI Project", "DORVI.xml (v3) Protocol Handler", DORVI_FILE_VERSION, "DorviProtocolHandler",
    "Copyright (C) DORVI Project", "", "DorviProtocolHandler", "DORVI.xml (v3) Tools",
    DORVI_FILE_VERSION, "", "DORVI Project"}};

namespace {
const TVersionResource* CurrentResource = nullptr;
}

const TVersionResource* SetProgramVersionResource(const TVersionResource* Resource) {
  const TVersionResource* previous = CurrentResource;
  CurrentResource = Resource;
  return previous;
}

const TVersionResource* ProgramVersionResource() { return CurrentResource; }

#include <filesystem>
#include <system_error>

std::string VersionInfoValue(int Index) {
  if (!CurrentResource || Index < 1 || Index > 11) return {};
  const char* raw = CurrentResource->Values[Index - 1];
  std::string value = raw ? raw : "";
  // Taking the byte as unsigned keeps UTF-8 bytes above 0x7f from turning negative where char is
  // signed, which would trim them as control characters.
  auto isBlankOrControl = [](unsigned char c) { return c <= ' ' || c == 0x7f; };
  size_t first = 0, last = value.size();
  while (first < last && isBlankOrControl(value[first])) ++first;
  while (last > first && isBlankOrControl(value[last - 1])) --last;
  return value.substr(first, last - first);
}

std::string VersionText(bool Full) {
  std::string version = VersionInfoValue(3);
  if (Full) return version;
  size_t dot = version.rfind('.');
  return dot == std::string::npos ? version : version.substr(0, dot);
}

std::string TitleText(bool Full) {
  std::string title = VersionInfoValue(2);
  if (title.empty()) {
    // With the error code, a link that cannot be read gives an empty path instead of an exception.
    std::error_code ec;
    title = std::filesystem::read_symlink("/proc/self/exe", ec).stem().string();
  }
  std::string version = VersionText(Full);
  if (!version.empty()) title += " - Version " + version;
  return title;
}
