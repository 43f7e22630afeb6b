// The check of the submission's full-text index (textindex/, written by the converter
// for the viewer's text search): its manifest index.js names every document it indexes
// and every other file with its size and MD5 digest. A document that dorvi.xml does not
// hold, a page count that is not its PDF's, a listed file that is missing or changed, and
// a file that the manifest does not list are problems: the viewer would miss hits
// silently or show text that is not the submission's.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

#include "uDorviVerifier.h"
#include "uMD5.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* IndexFolder = "textindex/";
constexpr const char* ManifestName = "textindex/index.js";

// The index files are at most a few megabytes each; a larger one is no index file.
constexpr std::uintmax_t IndexFileLimit = std::uintmax_t(64) << 20;

bool ReadIndexFile(const std::string& Path, std::string& Bytes) {
  std::error_code Ec;
  if (fs::file_size(Path, Ec) > IndexFileLimit || Ec) return false;
  std::ifstream In(Path, std::ios::binary);
  Bytes.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  return !In.bad();
}

}  // namespace

void TDorviVerifier::CheckTextIndex() {
  std::error_code Ec;
  const fs::path Folder = fs::path(Folders.Version) / IndexFolder;
  if (!fs::is_directory(fs::symlink_status(Folder, Ec))) return;

  // Every file in the folder; what the manifest lists is taken off, the rest are strays.
  std::set<std::string> Present;
  for (fs::recursive_directory_iterator It(Folder, Ec), End; !Ec && It != End; It.increment(Ec))
    if (!fs::is_directory(It->symlink_status(Ec))) Present.insert(It->path().lexically_relative(Folders.Version).string());

  const auto Finish = [&] {
    for (const std::string& Stray : Present) {
      Report.AddProblem(Stray, {}, "is not listed in textindex/index.js (a stray file of the text index)");
      Referenced.insert(Stray);
    }
  };
  // Takes a file of the index as known and reads it; false, with the problem told, when
  // it is not there to read.
  const auto ReadListed = [&](const std::string& Name, const char* What, std::string& Bytes) {
    Referenced.insert(Name);
    Present.erase(Name);
    const TResolvedRef Ref = ResolveReference(Folders, Name);
    if (Ref.Kind != TRefKind::File || !ReadIndexFile(Ref.RealPath, Bytes)) {
      Report.AddProblem(Name, {}, std::string("is missing or cannot be read (") + What + ")");
      return false;
    }
    ++Report.FilesChecked;
    return true;
  };
  std::string Manifest;
  if (!ReadListed(ManifestName, "the manifest of the text index", Manifest)) return Finish();

  static const std::regex Document(R"re(\["(ID[A-Z][0-9]{5})",([0-9]{1,7}),([0-9]{1,7})\],?)re");
  static const std::regex File(R"re(\["((?:t[0-9]{1,7}|w-[a-z0-9_]{1,40})\.js)",([0-9]{1,12}),"([0-9a-f]{32})"\],?)re");
  std::istringstream Lines(Manifest);
  std::string Line;
  int Part = 0;  // 0 head, 1 documents, 2 between, 3 files, 4 end
  std::smatch M;
  std::set<std::string> Listed;
  std::set<std::string> TextFilesNeeded;
  bool Wellformed = true;
  int LineNumber = 0;
  while (std::getline(Lines, Line)) {
    ++LineNumber;
    if (Part == 0 && Line == "DORVI_TEXT_INDEX({\"format\":1,") {
      Part = 0;
    } else if (Part == 0 && Line == "\"documents\":[") {
      Part = 1;
    } else if (Part == 1 && std::regex_match(Line, M, Document)) {
      const std::string Id = M[1];
      const auto Found = Ids.find(Id);
      if (Found == Ids.end() || Items[size_t(Found->second)].Name != "document") {
        Report.AddProblem(ManifestName, Id, "names a document that dorvi.xml does not hold");
      } else {
        const auto Pages = DocumentPages.find(Id);
        if (Pages != DocumentPages.end() && Pages->second != std::stoi(M[2]))
          Report.AddProblem(ManifestName, Id, "gives " + std::string(M[2]) + " pages of text for a document of " +
                                                  std::to_string(Pages->second) + " pages");
      }
      TextFilesNeeded.insert("t" + std::string(M[3]) + ".js");
    } else if (Part == 1 && Line == "],") {
      Part = 2;
    } else if (Part == 2 && Line == "\"files\":[") {
      Part = 3;
    } else if (Part == 3 && std::regex_match(Line, M, File)) {
      const std::string Name = IndexFolder + std::string(M[1]);
      Listed.insert(M[1]);
      std::string Bytes;
      if (!ReadListed(Name, "a file of the text index", Bytes)) continue;
      if (std::to_string(Bytes.size()) != std::string(M[2]) || MD5Hex(Bytes) != std::string(M[3]))
        Report.AddProblem(Name, {}, "is damaged: it is not the file that textindex/index.js lists");
    } else if (Part == 3 && Line == "]});") {
      Part = 4;
    } else {
      Wellformed = false;
      break;
    }
  }
  if (!Wellformed || Part != 4)
    Report.AddProblem(ManifestName, {}, "is damaged: line " + std::to_string(LineNumber) + " is not part of a manifest");
  for (const std::string& Needed : TextFilesNeeded)
    if (!Listed.count(Needed)) Report.AddProblem(ManifestName, {}, "does not list the page text " + Needed);
  Finish();
}
