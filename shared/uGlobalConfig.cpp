/*
 * Builds the path of the options INI, reads and writes INI entries through TIniFile, and asks
 * whether to stop a run. Each INI call makes its own TIniFile, so it parses the file anew and sees
 * what earlier calls saved. A writing call has to end with UpdateFile, because the changes stay in
 * memory until then. The path functions join folder and name as plain text, so they rely on folder
 * texts that end with "/".
 */
#include "uGlobalConfig.h"

#include <filesystem>

#include "uIniFile.h"
#include "uUserInterface.h"

std::string TGlobalConfig::UserDataFolder() const { return XdgConfigHome(); }

std::string TGlobalConfig::CommonDataFolder() const { return XdgDataHome(); }

std::string TGlobalConfig::OptionsFolder() const { return UserDataFolder() + "DORVI/"; }

std::string TGlobalConfig::OptionsFileName() const {
  return OptionsFolder() + ProgramIdentity().IniBaseName + ".ini";
}

std::string TGlobalConfig::GetGlobalOptionPath() {
  std::string path = ReadIniString("options", OptionsFileName(), "GlobalOptionPath", "");
  // A missing key and a key stored with an empty value both arrive here as "", so both select the
  // default folder.
  if (path.empty()) path = CommonDataFolder() + "DORVI";
  path = IncludeTrailingSlash(path);
  std::error_code ec;  // a folder that cannot be created is not reported
  if (!std::filesystem::is_directory(path, ec)) std::filesystem::create_directories(path, ec);
  return path;
}

void TGlobalConfig::SetGlobalOptionPath(const std::string& Path) {
  if (Path.empty()) return;
  WriteIniString("options", OptionsFileName(), "GlobalOptionPath", IncludeTrailingSlash(Path));
}

TQuestion CancelQuestion() {
  TQuestion Question;
  Question.Kind = TQuestionKind::Cancel;
  Question.Caption = ProgramIdentity().ApplicationTitle;
  Question.Text = CancelQuestionText;
  Question.Buttons = {TMsgButton::Yes, TMsgButton::No};
  return Question;
}

bool TGlobalConfig::SetAborted(bool Ask) {
  if (!Ask) {
    FAborted = false;
  } else {
    // FAborted is stored only after the answer is in, so threads that poll Aborted() keep seeing
    // the earlier value while the question is open.
    TMsgButton answer = UserInterface().Ask(CancelQuestion());
    FAborted = answer == TMsgButton::Yes;
  }
  return FAborted;
}

void TGlobalConfig::ReadIniSection(const std::string& Section, const std::string& FileName,
                                   std::vector<std::string>& List) {
  TIniFile(FileName).ReadSection(Section, List);
}

std::string TGlobalConfig::ReadIniString(const std::string& Section, const std::string& FileName,
                                         const std::string& Key, const std::string& Default) {
  return TIniFile(FileName).ReadString(Section, Key, Default);
}

void TGlobalConfig::WriteIniSection(const std::string& Section, const std::string& FileName, bool Keep,
                                    const std::vector<std::string>& Entries) {
  TIniFile ini(FileName);
  // Without this, entries of the section that Entries does not name would survive. With Keep false
  // and no Entries the section vanishes from the file.
  if (!Keep) ini.EraseSection(Section);
  ini.WriteLines(Section, Entries);
  ini.UpdateFile();
}

void TGlobalConfig::WriteIniString(const std::string& Section, const std::string& FileName,
                                   const std::string& Key, const std::string& Value) {
  TIniFile ini(FileName);
  ini.WriteString(Section, Key, Value);
  ini.UpdateFile();
}

std::string TGlobalConfig::FileChecksum(const std::string& FileName) { return MD5File(FileName); }
