#include "uDorviVerifier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "uVerifyFileChecks.h"
#include "uViewerScriptText.h"

namespace fs = std::filesystem;

const std::vector<std::string> ViewerFiles = {"index.html", "dorvi.xml.js", "utils/dorvi-3-0.xsd",
                                              "utils/dorvi-3-0.xsl", "utils/dorvi-viewer.css",
                                              "utils/dorvi-viewer.js"};

namespace {

// dorvi.xml and the schema are read into memory whole; no real one comes near this.
constexpr off_t SmallFileLimit = off_t(256) << 20;

// Reads the regular file Path (links already resolved) whole; false with the reason.
bool ReadSmallFile(const std::string& Path, std::string& Bytes, std::string& Error) {
  const int fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    Error = std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > SmallFileLimit) {
    Error = S_ISREG(info.st_mode) ? "larger than 256 MiB" : "not a regular file";
    close(fd);
    return false;
  }
  Bytes.resize(static_cast<size_t>(info.st_size));
  size_t done = 0;
  while (done < Bytes.size()) {
    const ssize_t n = read(fd, Bytes.data() + done, Bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  Bytes.resize(done);
  return true;
}

// The text of a reference that could not be followed.
std::string RefFault(TRefKind Kind) {
  switch (Kind) {
    case TRefKind::Outside: return "leads out of the submission's dossier folder; not read";
    case TRefKind::OutsideLink: return "leads out of the submission through a symbolic link; not read";
    case TRefKind::Missing: return "is missing";
    case TRefKind::NotRegular: return "is not a regular file";
    case TRefKind::File: break;
  }
  return {};
}

// A page number: a decimal integer and nothing else; -1 when it is none.
long PageNumber(const std::string& Text) {
  long value = -1;
  auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
  return ec == std::errc() && end == Text.data() + Text.size() ? value : -1;
}

// The kinds of element that a reference may name.
std::vector<std::string> TargetKinds(const TXmlItem& Item, const std::string& Attribute) {
  if (Attribute == "docId") return {"document"};
  if (Attribute == "productId") return {"product"};
  if (Attribute == "substanceId") return {"active-substance"};
  const std::string& type = Item.Attr("targetType");
  if (type == "attachment") return {"attachment"};
  if (type == "toc-entry") return {"toc-entry"};
  // A page link points at the home entry of its target document.
  if (type == "document") return {"toc-entry", "document"};
  return {};
}

// "a document", "an attachment".
std::string WithArticle(const std::string& Noun) {
  return (Noun.find_first_of("aeiou") == 0 ? "an " : "a ") + Noun;
}

}  // namespace

std::string TDorviVerifier::FindVersionFolder(const std::string& Path, std::string& Error) {
  std::error_code ec;
  const fs::file_status status = fs::status(Path, ec);
  std::string folder;
  if (ec || !fs::exists(status)) {
    Error = "'" + Path + "' does not exist";
    return {};
  }
  if (fs::is_directory(status)) {
    folder = Path;
  } else {
    const std::string name = fs::path(Path).filename().string();
    if (!fs::is_regular_file(status) || (name != "dorvi.xml" && name != "index.html")) {
      Error = "'" + Path + "' is neither a version folder nor its dorvi.xml or index.html";
      return {};
    }
    folder = fs::path(Path).parent_path().string();
    if (folder.empty()) folder = ".";
  }
  if (folder.back() != '/') folder += '/';
  if (!fs::exists(fs::symlink_status(folder + "dorvi.xml", ec))) {
    Error = "'" + folder + "' is not a submission: it holds no dorvi.xml";
    return {};
  }
  return folder;
}

TVerifyReport TDorviVerifier::Execute(const std::string& VersionFolder) {
  Report = {};
  Items.clear();
  Ids.clear();
  DocumentPages.clear();
  Referenced.clear();
  XmlBytes.clear();
  Folders = SubmissionFolders(VersionFolder);
  Report.Submission = Folders.Version;

  CheckXml();
  CheckViewerFiles();
  CheckViewerParts();
  if (Xml.Parsed()) {
    CheckSchema();
    Items = Xml.Items();
    CheckIds();
    CheckReferences();
    CheckFiles();
    CheckHyperlinkPages();
    CheckStrayFiles();
  }
  if (Options.Registration) CheckRegistration();
  return std::move(Report);
}

TVerifyReport TDorviVerifier::ExecuteRegistration(TVerifyReport Earlier, const std::string& RegistrationFile) {
  Report = std::move(Earlier);
  Options.RegistrationFile = RegistrationFile;
  CheckRegistration();
  return std::move(Report);
}

void TDorviVerifier::CheckXml() {
  const TResolvedRef ref = ResolveReference(Folders, "dorvi.xml");
  if (ref.Kind != TRefKind::File) {
    Report.AddProblem("dorvi.xml", {}, RefFault(ref.Kind));
    return;
  }
  std::string error;
  if (!ReadSmallFile(ref.RealPath, XmlBytes, error)) {
    Report.AddProblem("dorvi.xml", {}, "cannot be read: " + error);
    return;
  }
  ++Report.FilesChecked;
  std::vector<std::string> errors;
  if (!Xml.Parse(XmlBytes, errors))
    for (const std::string& e : errors) Report.AddProblem("dorvi.xml", {}, "is not well-formed XML: " + e);
}

void TDorviVerifier::CheckViewerFiles() {
  for (const std::string& name : ViewerFiles) {
    const TResolvedRef ref = ResolveReference(Folders, name);
    if (ref.Kind != TRefKind::File) {
      Report.AddProblem(name, {}, RefFault(ref.Kind) + " (a file of the viewer)");
      continue;
    }
    Referenced.insert(name);
    if (name != "dorvi.xml.js") {
      // The others are read where they are checked (the schema) or only need to be there.
      if (name != SchemaFile) ++Report.FilesChecked;
      continue;
    }
    ++Report.FilesChecked;
    std::string script, error;
    if (!ReadSmallFile(ref.RealPath, script, error)) {
      Report.AddProblem(name, {}, "cannot be read: " + error);
      continue;
    }
    const std::optional<std::string> text = ViewerScriptText(script);
    if (!text)
      Report.AddProblem(name, {}, "is not the viewer's script of dorvi.xml");
    else if (*text != XmlBytes)
      Report.AddProblem(name, {}, "does not hold the text of dorvi.xml");
  }
}

// The same text in parts, for the viewer to show its first screen early: where there
// are parts, each one is there, read back in order they give exactly dorvi.xml. Without
// them the viewer reads dorvi.xml.js, checked above.
void TDorviVerifier::CheckViewerParts() {
  const std::string folder = "dorvi.xml.parts/";
  const auto partName = [&](size_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "part-%04zu.js", index);
    return folder + name;
  };
  if (ResolveReference(Folders, partName(0)).Kind == TRefKind::Missing) return;
  std::string text;
  size_t count = 1;
  for (size_t index = 0; index < count; ++index) {
    const std::string name = partName(index);
    const TResolvedRef ref = ResolveReference(Folders, name);
    if (ref.Kind != TRefKind::File) {
      Report.AddProblem(name, {}, RefFault(ref.Kind) + " (a part of the viewer's script)");
      return;
    }
    Referenced.insert(name);
    ++Report.FilesChecked;
    std::string script, error;
    if (!ReadSmallFile(ref.RealPath, script, error)) {
      Report.AddProblem(name, {}, "cannot be read: " + error);
      return;
    }
    const std::optional<TViewerScriptPart> part = ViewerScriptPart(script);
    if (!part || part->Index != index || (index > 0 && part->Count != count)) {
      Report.AddProblem(name, {}, "is not part " + std::to_string(index + 1) + " of the viewer's script of dorvi.xml");
      return;
    }
    count = part->Count;
    text += part->Text;
  }
  if (text != XmlBytes) Report.AddProblem(folder, {}, "the parts do not hold the text of dorvi.xml");
}

void TDorviVerifier::CheckSchema() {
  const TResolvedRef ref = ResolveReference(Folders, SchemaFile);
  if (ref.Kind != TRefKind::File) return;  // told with the viewer files
  ++Report.FilesChecked;
  std::string bytes, error;
  std::vector<std::string> schemaErrors, errors;
  TSafeXml schema;
  if (!ReadSmallFile(ref.RealPath, bytes, error)) {
    schemaErrors.push_back(error);
  } else if (schema.Parse(bytes, schemaErrors)) {
    Xml.Validate(schema, schemaErrors, errors);
  }
  for (const std::string& e : schemaErrors) Report.AddProblem(SchemaFile, {}, "cannot be read as a schema: " + e);
  for (const std::string& e : errors)
    Report.AddProblem("dorvi.xml", {}, "is not valid against " + std::string(SchemaFile) + ": " + e);
}

void TDorviVerifier::CheckIds() {
  for (int i = 0; i < static_cast<int>(Items.size()); ++i) {
    if (!Items[i].Has("id")) continue;
    const std::string& id = Items[i].Attr("id");
    auto [it, added] = Ids.emplace(id, i);
    if (added) continue;
    const TXmlItem& first = Items[it->second];
    const std::string where = " on line " + std::to_string(Items[i].Line) + " (first on line " +
                              std::to_string(first.Line) + ")";
    // The same element twice in the same place (a document's report data named by two
    // toc entries) names nothing ambiguously: a warning.
    if (first.Name == Items[i].Name && first.Parent == Items[i].Parent && first.Attributes == Items[i].Attributes &&
        first.Children.empty() && Items[i].Children.empty())
      Report.AddWarning("dorvi.xml", id, "the element is repeated unchanged" + where);
    else
      Report.AddProblem("dorvi.xml", id, "id is used again" + where);
  }
}

int TDorviVerifier::ElementById(const std::string& Id) const {
  auto it = Ids.find(Id);
  return it == Ids.end() ? -1 : it->second;
}

std::string TDorviVerifier::IdOf(int Item) const {
  for (int i = Item; i >= 0; i = Items[i].Parent)
    if (Items[i].Has("id")) return Items[i].Attr("id");
  return {};
}

void TDorviVerifier::CheckReferences() {
  static const std::vector<std::pair<std::string, std::string>> References = {
      {"document-ref", "docId"}, {"hyperlink", "targetId"}, {"concentration", "productId"},
      {"concentration", "substanceId"}};
  for (int i = 0; i < static_cast<int>(Items.size()); ++i) {
    const TXmlItem& item = Items[i];
    for (const auto& [element, attribute] : References) {
      if (item.Name != element || !item.Has(attribute)) continue;
      const std::string& target = item.Attr(attribute);
      const std::string where = " (" + item.Name + " on line " + std::to_string(item.Line) + ")";
      const int found = ElementById(target);
      const std::vector<std::string> kinds = TargetKinds(item, attribute);
      if (found < 0) {
        Report.AddProblem("dorvi.xml", IdOf(i),
                          attribute + " " + target + " names no " + (kinds.empty() ? "element" : kinds.front()) + where);
      } else if (!kinds.empty() && std::find(kinds.begin(), kinds.end(), Items[found].Name) == kinds.end()) {
        Report.AddProblem("dorvi.xml", IdOf(i),
                          attribute + " " + target + " names " + WithArticle(Items[found].Name) + ", not " +
                              WithArticle(kinds.front()) + where);
      }
    }
  }
}

void TDorviVerifier::CheckFiles() {
  struct TUse {
    int Item;
    std::string Shown;
    int Check;  // index into checks, -1 when the reference cannot be followed
  };
  std::vector<TUse> uses;
  std::vector<TFileCheck> checks;
  std::map<std::string, int> checkOfPath;
  for (int i = 0; i < static_cast<int>(Items.size()); ++i) {
    const TXmlItem& item = Items[i];
    if (!item.Has("xlink:href")) continue;
    const TResolvedRef ref = ResolveReference(Folders, item.Attr("xlink:href"));
    if (ref.Kind != TRefKind::File) {
      Report.AddProblem(ref.Shown.empty() ? "(empty xlink:href)" : ref.Shown, IdOf(i), RefFault(ref.Kind));
      continue;
    }
    if (ref.Shown.rfind("../", 0) != 0) Referenced.insert(ref.Shown);
    auto [it, added] = checkOfPath.emplace(ref.RealPath, static_cast<int>(checks.size()));
    if (added) {
      checks.emplace_back();
      checks.back().Path = ref.RealPath;
    }
    // One file may be both a document and something else: it is opened as a PDF once.
    if (item.Name == "document") checks[it->second].Pdf = true;
    uses.push_back({i, ref.Shown, it->second});
  }
  RunFileChecks(checks, Options.Threads);
  Report.FilesChecked += static_cast<int>(checks.size());

  for (const TUse& use : uses) {
    const TXmlItem& item = Items[use.Item];
    const TFileCheck& check = checks[use.Check];
    const std::string id = IdOf(use.Item);
    if (!check.ReadError.empty()) {
      Report.AddProblem(use.Shown, id, "cannot be read: " + check.ReadError);
      continue;
    }
    const bool needsChecksum = item.Name == "document" || item.Name == "attachment" || item.Name == "additional-file";
    if (!item.Has("checksum")) {
      if (needsChecksum) Report.AddProblem(use.Shown, id, "has no checksum in dorvi.xml");
    } else if (item.Attr("checksum") != check.Md5) {
      Report.AddProblem(use.Shown, id,
                        "MD5 " + check.Md5 + " differs from the checksum " + item.Attr("checksum") + " in dorvi.xml");
    }
    if (item.Name != "document") continue;
    if (check.Pages < 0)
      Report.AddProblem(use.Shown, id, "is not a PDF that opens without errors: " + check.PdfError);
    else if (item.Has("id"))
      DocumentPages[item.Attr("id")] = check.Pages;
  }
}

std::string TDorviVerifier::DocumentOfEntry(int Entry) const {
  if (Entry < 0 || Items[Entry].Name != "toc-entry") return {};
  const std::string pagesEntry = Items[Entry].Attr("id") + "r";
  for (int child : Items[Entry].Children)
    if (Items[child].Name == "document-ref") return Items[child].Attr("docId");
  // A reference moved into an added "Pages" entry keeps its former parent as home.
  for (int child : Items[Entry].Children)
    if (Items[child].Name == "toc-entry" && Items[child].Attr("id") == pagesEntry)
      for (int ref : Items[child].Children)
        if (Items[ref].Name == "document-ref") return Items[ref].Attr("docId");
  return {};
}

void TDorviVerifier::CheckHyperlinkPages() {
  // The page of a link against the pages of a document whose PDF was read.
  auto checkPage = [&](int Link, const char* Attribute, const std::string& Document) {
    auto pages = DocumentPages.find(Document);
    if (pages == DocumentPages.end() || !Items[Link].Has(Attribute)) return;
    const std::string& text = Items[Link].Attr(Attribute);
    const long page = PageNumber(text);
    if (page >= 1 && page <= pages->second) return;
    std::string message = std::string(Attribute) + " " + text + " lies outside the " + std::to_string(pages->second) +
                          (pages->second == 1 ? " page" : " pages") + " of document " + Document;
    if (Options.LinkPagesAsWarnings)
      Report.AddWarning("dorvi.xml", IdOf(Link), std::move(message));
    else
      Report.AddProblem("dorvi.xml", IdOf(Link), std::move(message));
  };
  for (int i = 0; i < static_cast<int>(Items.size()); ++i) {
    const TXmlItem& link = Items[i];
    if (link.Name != "hyperlink") continue;
    const std::string source = DocumentOfEntry(link.Parent);
    if (source.empty()) {
      Report.AddProblem("dorvi.xml", IdOf(i), "the hyperlink stands under no document's toc entry (line " +
                                                  std::to_string(link.Line) + ")");
    } else {
      checkPage(i, "sourcePage", source);
    }
    if (link.Attr("targetType") != "document" || !link.Has("targetPage")) continue;
    const int target = ElementById(link.Attr("targetId"));
    if (target < 0) continue;  // told with the references
    checkPage(i, "targetPage", Items[target].Name == "document" ? Items[target].Attr("id") : DocumentOfEntry(target));
  }
}

void TDorviVerifier::CheckStrayFiles() {
  std::error_code ec;
  std::vector<std::string> strays;
  fs::recursive_directory_iterator it(Folders.Version, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::file_status status = it->symlink_status(ec);
    if (ec || fs::is_directory(status)) continue;
    const std::string relative = it->path().lexically_relative(Folders.Version).string();
    if (relative != "dorvi.xml" && !Referenced.count(relative)) strays.push_back(relative);
  }
  std::sort(strays.begin(), strays.end());
  for (const std::string& stray : strays) Report.AddWarning(stray, {}, "is not referenced by dorvi.xml");
}
