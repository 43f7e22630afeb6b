#include "uDorviRecognitionIdentity.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The folder the recognition module reads its language data from: TESSDATA_PREFIX when
// set (as the engine takes it), else the folder of the installed data.
std::string LanguageDataFolder() {
  const char* Prefix = std::getenv("TESSDATA_PREFIX");
  std::string Folder = Prefix && *Prefix ? Prefix : DORVI_TESSDATA_DIR;
  if (Folder.back() != '/') Folder += '/';
  return Folder;
}

std::string FileIdentity(const std::string& Path) {
  struct stat Info;
  if (::stat(Path.c_str(), &Info) != 0) return Path + " missing\n";
  return Path + " " + std::to_string(Info.st_size) + " " + std::to_string(Info.st_mtim.tv_sec) + "." +
         std::to_string(Info.st_mtim.tv_nsec) + " " + std::to_string(Info.st_dev) + ":" +
         std::to_string(Info.st_ino) + "\n";
}

}  // namespace

std::string TextRecognitionIdentity(const std::string& ConverterPath, const std::string& Languages) {
  if (Languages.empty()) return {};
  const std::string Folder = LanguageDataFolder();
  std::string Identity;
  std::istringstream List(Languages + "+osd");
  std::string Language;
  while (std::getline(List, Language, '+'))
    if (!Language.empty()) Identity += FileIdentity(Folder + Language + ".traineddata");
  // The module lies beside the program itself, also when ConverterPath is a link to it.
  std::error_code Ec;
  fs::path Program = fs::canonical(ConverterPath, Ec);
  if (Ec) Program = ConverterPath;
  Identity += FileIdentity((Program.parent_path() / "ScanBinderRecognition.so").string());
  return Identity;
}
