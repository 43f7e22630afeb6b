// The link registration of a submission: the file in the converter's global options
// path that the link handler reads to find the submission's index.html, documents and
// attachments.

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "uDorviVerifier.h"
#include "uGlobalConfig.h"
#include "uIniFile.h"

namespace fs = std::filesystem;

namespace {

// The converter's global options path, read without creating it.
std::string GlobalOptionPathUnchanged() {
  TGlobalConfig config;
  std::string path = TGlobalConfig::ReadIniString("options", config.OptionsFileName(), "GlobalOptionPath", "");
  if (path.empty()) path = config.CommonDataFolder() + "DORVI";
  return IncludeTrailingSlash(path);
}

bool SameFile(const std::string& A, const std::string& B) {
  std::error_code ec;
  return fs::equivalent(A, B, ec) && !ec;
}

// "name=value" lines as name and value; the first entry of a name counts, as for the
// link handler.
std::map<std::string, std::string> Entries(const TIniFile& Ini, const char* Section) {
  std::vector<std::string> lines;
  Ini.ReadSection(Section, lines);
  std::map<std::string, std::string> entries;
  for (const std::string& line : lines) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) entries.emplace(LowerCaseAscii(line.substr(0, eq)), line.substr(eq + 1));
  }
  return entries;
}

}  // namespace

std::vector<std::string> TDorviVerifier::RegistrationCandidates(std::string& Folder) const {
  Folder = GlobalOptionPathUnchanged();
  // The file is named after the volume name less its last three characters and the
  // version; the dossier folder is named after the volume name less four, so one
  // character lies between the two.
  const std::string dossier = fs::path(Folders.Dossier).parent_path().filename().string();
  std::string version = fs::path(Folders.Version).parent_path().filename().string();
  for (const TXmlItem& item : Items)
    if (item.Name == "version" && item.Has("version")) version = item.Attr("version");
  std::vector<std::string> candidates;
  std::error_code ec;
  for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::string tail = version + ".ini";
    if (name.size() == dossier.size() + 1 + tail.size() && SameText(name.substr(0, dossier.size()), dossier) &&
        SameText(name.substr(name.size() - tail.size()), tail) && it->is_regular_file(ec))
      candidates.push_back(it->path().string());
  }
  std::sort(candidates.begin(), candidates.end());
  return candidates;
}

void TDorviVerifier::CheckRegistration() {
  const std::string index = Folders.Version + "index.html";
  std::string file = Options.RegistrationFile;
  if (file.empty()) {
    std::string folder;
    const std::vector<std::string> candidates = RegistrationCandidates(folder);
    for (const std::string& candidate : candidates)
      if (SameFile(TIniFile(candidate).ReadString("general", "index", ""), index)) file = candidate;
    if (file.empty()) {
      Report.AddProblem(folder, {},
                        candidates.empty() ? "holds no link-registration file for this submission"
                                           : "holds no link-registration file whose index names this submission's "
                                             "index.html (" + std::to_string(candidates.size()) + " of its name)");
      return;
    }
  }
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    Report.AddProblem(file, {}, "the link-registration file is missing");
    return;
  }
  ++Report.FilesChecked;
  const TIniFile ini(file);
  const std::string registered = ini.ReadString("general", "index", "");
  if (!SameFile(registered, index))
    Report.AddProblem(file, {}, "index names '" + registered + "', not this submission's index.html");

  const auto documents = Entries(ini, "documents");
  const auto attachments = Entries(ini, "attachments");
  for (int i = 0; i < static_cast<int>(Items.size()); ++i) {
    const TXmlItem& item = Items[i];
    const bool document = item.Name == "document";
    if ((!document && item.Name != "attachment") || !item.Has("id")) continue;
    // Only attachments of documents are registered.
    if (!document && (item.Parent < 0 || Items[item.Parent].Name != "document")) continue;
    const std::string& id = item.Attr("id");
    const auto& section = document ? documents : attachments;
    auto entry = section.find(LowerCaseAscii(id));
    if (entry == section.end()) {
      Report.AddProblem(file, id, std::string("has no entry for this ") + (document ? "document" : "attachment"));
      continue;
    }
    std::string path = entry->second;
    if (document) {
      // "first page,last page,path"
      const size_t first = path.find(',');
      const size_t second = first == std::string::npos ? first : path.find(',', first + 1);
      path = second == std::string::npos ? std::string() : path.substr(second + 1);
    }
    const TResolvedRef ref = ResolveReference(Folders, item.Attr("xlink:href"));
    if (!fs::exists(path, ec))
      Report.AddProblem(file, id, "names '" + path + "', which does not exist");
    else if (ref.Kind == TRefKind::File && !SameFile(path, ref.RealPath))
      Report.AddProblem(file, id, "names '" + path + "', not the file of dorvi.xml");
  }
}
