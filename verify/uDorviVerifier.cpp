/*
 * Checks one converted submission and collects what it finds in a report. Execute reads dorvi.xml,
 * compares the viewer's files and scripts with it and with the program's own data, and then, if
 * the XML parsed, walks its elements to check ids, references, files, link pages and unreferenced
 * files. The checks are not independent: they share the parsed items, the map of ids, the page
 * counts of the documents and the set of referenced paths, each filled by an earlier step for
 * later ones. Findings go into the report and the run goes on, so one fault does not hide the
 * others.
 */
#include "uDorviVerifier.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "uSubmissionFingerprint.h"
#include "uVerifyFileChecks.h"
#include "uVerifyReadFile.h"
#include "uViewerScriptText.h"

namespace fs = std::filesystem;

// Paths relative to the version folder. CheckViewerFiles requires each of them, even one that the
// program's data folder lacks.
const std::vector<std::string> ViewerFiles = {"index.html", "dorvi.xml.js", "utils/dorvi-3-0.xsd",
                                              "utils/dorvi-3-0.xsl", "utils/dorvi-viewer.css",
                                              "utils/dorvi-viewer.js", "utils/dorvi-text-search.js"};

namespace {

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
  // from_chars skips no blanks and reports overflow, and the test of end refuses trailing
  // characters: "12" gives 12, while "12a", " 12" and an empty text give -1. A negative number
  // such as "-3" comes through as it is, and the caller rejects it as below 1.
  auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
  return ec == std::errc() && end == Text.data() + Text.size() ? value : -1;
}

// The kinds of element that a reference may name.
std::vector<std::string> TargetKinds(const TXmlItem& Item, const std::string& Attribute) {
  // An empty list means that the kind is not checked, as for a targetType not listed here. The
  // first kind is the one CheckReferences names in its messages.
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

// The version folders (folders that hold a dorvi.xml) one or two levels below Folder,
// as "VOLUME/VERSION/" or "VERSION/", sorted.
std::vector<std::string> SubmissionsBelow(const std::string& Folder) {
  std::vector<std::string> found;
  std::error_code ec;
  auto holdsXml = [&](const fs::path& P) { return fs::is_regular_file(P / "dorvi.xml", ec); };
  for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_directory(ec)) continue;
    const std::string name = it->path().filename().string();
    if (holdsXml(it->path())) found.push_back(name + "/");
    // The inner listing has its own error code, so a folder that cannot be read ends only its own
    // loop and the outer one goes on.
    std::error_code inner;
    for (fs::directory_iterator sub(it->path(), inner); !inner && sub != end; sub.increment(inner))
      if (sub->is_directory(inner) && holdsXml(sub->path()))
        found.push_back(name + "/" + sub->path().filename().string() + "/");
  }
  // Directories are listed in no fixed order; sorting keeps the message in FindVersionFolder the
  // same from run to run.
  std::sort(found.begin(), found.end());
  return found;
}

// The line of Text that starts at Start, without its indentation, at most 80 characters.
std::string LineExcerpt(const std::string& Text, size_t Start) {
  // Start must not lie beyond the end of Text, or substr throws; CheckViewerScript tests this
  // before it calls.
  size_t end = Text.find('\n', Start);
  if (end == std::string::npos) end = Text.size();
  while (Start < end && (Text[Start] == ' ' || Text[Start] == '\t')) ++Start;
  std::string line = Text.substr(Start, end - Start);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // 77 characters and three dots make up the limit of 80.
  if (line.size() > 80) line = line.substr(0, 77) + "...";
  return line;
}

// The value of the first id attribute on the line of Text that starts at Start.
std::string IdOnLine(const std::string& Text, size_t Start) {
  const size_t end = Text.find('\n', Start);
  // The leading blank keeps attributes such as targetId from matching. A match beyond the end of
  // the line belongs to another element and counts as none.
  const size_t at = Text.find(" id=\"", Start);
  if (at == std::string::npos || (end != std::string::npos && at > end)) return {};
  const size_t value = at + 5, close = Text.find('"', value);
  return close == std::string::npos ? std::string() : Text.substr(value, close - value);
}

// Whether Path is where the converter writes the PDF of document Id:
// "standard/documents/NNN/ID.pdf" or the same below "confidential/".
bool IsDocumentFileName(const std::string& Path, std::string& Id) {
  const fs::path p(Path);
  const std::string name = p.filename().string();
  const fs::path kind = p.parent_path().parent_path();
  if (kind != "standard/documents" && kind != "confidential/documents") return false;
  // Twelve characters are an id of eight and ".pdf", as in standard/documents/001/IDD00001.pdf,
  // which gives IDD00001. The name of the numbered folder itself is not looked at.
  if (name.size() != 12 || name.rfind("IDD", 0) != 0 || name.substr(8) != ".pdf") return false;
  // Id is set before its digits are tested, so it means something only when the result is true.
  Id = name.substr(0, 8);
  return std::all_of(Id.begin() + 3, Id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Accepts the version folder itself or its dorvi.xml or index.html, and returns the folder with a
// slash at its end, on which the joins of paths rely. An empty result means failure, with the
// reason in Error.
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
    // A bare "dorvi.xml" has no parent path, and the current folder is meant.
    if (folder.empty()) folder = ".";
  }
  if (folder.back() != '/') folder += '/';
  // The link itself is looked at, not its target, so a dorvi.xml that is a dangling link still
  // marks a submission; CheckXml then reports what is wrong with it.
  if (!fs::exists(fs::symlink_status(folder + "dorvi.xml", ec))) {
    Error = "'" + folder + "' is not a submission: it holds no dorvi.xml";
    // A dossier folder or a destination given for the version folder in it.
    const std::vector<std::string> below = SubmissionsBelow(folder);
    if (below.size() == 1) {
      Error += "; did you mean '" + folder + below.front() + "'?";
    } else if (!below.empty()) {
      Error += "; it holds " + std::to_string(below.size()) + " submissions:";
      // At most five are listed: of seven, the message names five and ends with "and 2 more".
      for (size_t i = 0; i < below.size() && i < 5; ++i) Error += (i ? ", '" : " '") + folder + below[i] + "'";
      if (below.size() > 5) Error += " and " + std::to_string(below.size() - 5) + " more";
    }
    return {};
  }
  return folder;
}

// The order of the steps matters. CheckXml supplies the bytes that the script checks compare with,
// CheckIds fills the map that CheckReferences and CheckHyperlinkPages look in, CheckFiles counts
// the pages that CheckHyperlinkPages needs, and CheckStrayFiles must come after the steps that add
// to Referenced, or files in use would be told as strays.
TVerifyReport TDorviVerifier::Execute(const std::string& VersionFolder) {
  Report = {};
  Items.clear();
  Ids.clear();
  DocumentPages.clear();
  Referenced.clear();
  XmlBytes.clear();
  Folders = SubmissionFolders(VersionFolder);
  Report.Submission = Folders.Version;
  Program = ReadProgramData(Options.DataFolder);
  // Recorded as a problem, but the run goes on: the checks of dorvi.xml and its files do not need
  // the program's data, apart from the schema.
  if (!Program.Error.empty()) Report.AddProblem(Program.Folder, {}, Program.Error + "; the viewer files cannot be compared");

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
    CheckTextIndex();
    CheckStrayFiles();
  }
  if (Options.Registration) CheckRegistration();
  if (Options.Fingerprint || !Options.ExpectedFingerprint.empty()) CheckFingerprint();
  // The report is moved out, so the member holds nothing useful until the next run or until
  // ExecuteRegistration puts a report back.
  return std::move(Report);
}

void TDorviVerifier::CheckFingerprint() {
  const TSubmissionFingerprint fingerprint = SubmissionFingerprint(Folders.Version, Options.Threads);
  if (!fingerprint.Error.empty()) {
    Report.AddProblem("fingerprint", {}, "cannot be made: " + fingerprint.Error);
    return;
  }
  // Stored before any comparison, so the report shows the fingerprint whether or not one was
  // expected.
  Report.Fingerprint = fingerprint.Hex;
  std::string expected = Options.ExpectedFingerprint;
  // The given fingerprint may be typed in capitals. The cast to unsigned char is needed because
  // tolower is undefined for negative values.
  for (char& c : expected) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!expected.empty() && expected != fingerprint.Hex)
    Report.AddProblem("fingerprint", {}, fingerprint.Hex + " differs from the one given, " + expected +
                                             ": the submission is not the one that fingerprint was made of");
}

// Adds the registration findings to a report made earlier. The other checks are not repeated and
// the members they filled are left as they are; the registration file stays set in Options.
TVerifyReport TDorviVerifier::ExecuteRegistration(TVerifyReport Earlier, const std::string& RegistrationFile) {
  Report = std::move(Earlier);
  Options.RegistrationFile = RegistrationFile;
  CheckRegistration();
  return std::move(Report);
}

void TDorviVerifier::CheckXml() {
  // dorvi.xml goes through the same resolution as any reference, so a link that leads out of the
  // submission is reported and not read.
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
  // Counted once its bytes are read, even if the XML then proves to be malformed.
  ++Report.FilesChecked;
  std::vector<std::string> errors;
  if (!Xml.Parse(XmlBytes, errors)) {
    for (const std::string& e : errors) Report.AddProblem("dorvi.xml", {}, "is not well-formed XML: " + e);
    return;
  }
  CheckStylesheetReference();
}

void TDorviVerifier::CheckStylesheetReference() {
  // A browser that opens dorvi.xml runs the stylesheet its prologue names: only the
  // program's own, which the viewer files' check compares, may be named.
  const std::string Head = "<?xml-stylesheet";
  // Only instructions before the root element belong to the prologue. When the root is not found,
  // root is npos and each instruction in the text is looked at.
  const size_t root = XmlBytes.find("<dorvi-xml");
  for (size_t at = XmlBytes.find(Head); at != std::string::npos && at < root; at = XmlBytes.find(Head, at + 1)) {
    const size_t end = XmlBytes.find("?>", at);
    const std::string pi = XmlBytes.substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::string href;
    // XML allows either quote. The blank before href is part of the search, which makes the prefix
    // 7 characters long. An instruction without an href leaves the text empty and is reported too.
    for (const char quote : {'"', '\''}) {
      const size_t value = pi.find(std::string(" href=") + quote);
      if (value != std::string::npos) href = pi.substr(value + 7, pi.find(quote, value + 7) - value - 7);
    }
    if (href != "utils/dorvi-3-0.xsl")
      Report.AddProblem("dorvi.xml", {}, "names the stylesheet '" + href + "', not the program's utils/dorvi-3-0.xsl: a "
                                         "browser that opens dorvi.xml would run it");
  }
}

void TDorviVerifier::CheckViewerFiles() {
  // Every file the program ships for a submission, then those the viewer needs that
  // the program's data folder lacks (dorvi.xml.js, which the save writes).
  std::vector<std::string> names;
  for (const TProgramDataFile& file : Program.Files) names.push_back(file.Path);
  for (const std::string& name : ViewerFiles)
    if (!Program.Find(name)) names.push_back(name);
  for (const std::string& name : names) {
    const TResolvedRef ref = ResolveReference(Folders, name);
    if (ref.Kind != TRefKind::File) {
      Report.AddProblem(name, {}, RefFault(ref.Kind) + " (a file of the viewer)");
      continue;
    }
    // Marks the file as accounted for, so that CheckStrayFiles does not list it even though no
    // element names it.
    Referenced.insert(name);
    ++Report.FilesChecked;
    std::string bytes, error;
    if (!ReadSmallFile(ref.RealPath, bytes, error)) {
      Report.AddProblem(name, {}, "cannot be read: " + error);
      continue;
    }
    // The script holds the text of this submission, so there is no fixed digest for it; it is
    // compared with dorvi.xml instead.
    if (name == "dorvi.xml.js") {
      CheckViewerScript(bytes);
      continue;
    }
    const TProgramDataFile* own = Program.Find(name);
    if (!own) {
      // An unreadable data folder is told once, above; a file it lacks here.
      if (Program.Error.empty())
        Report.AddProblem(Program.Folder + name, {}, "is missing from the program's data folder; the submission's " +
                                                         name + " cannot be compared with it");
      continue;
    }
    const std::string digest = Sha256Hex(bytes);
    // Three outcomes from here: the same digest passes in silence, one known from an earlier
    // release gives a note, and any other is a problem.
    if (digest == own->Sha256) continue;
    const std::string role = ViewerFileRole(name);
    if (const std::string release = EarlierReleaseOf(name, digest); !release.empty())
      Report.AddNote(name, {}, "is " + role + " of an earlier release of this program, " + release +
                                   ", not the one of this release");
    else if (name == SchemaFile)
      Report.AddProblem(name, {}, role + " differs from the one of this program; dorvi.xml is checked against the "
                                         "program's own");
    else
      Report.AddProblem(name, {}, role + " differs from the one of this program: open the submission's viewer only "
                                         "if you trust its sender");
  }
}

// The same text in parts, for the viewer to show its first screen early: where there
// are parts, each one is there, read back in order they give exactly dorvi.xml. Without
// them the viewer reads dorvi.xml.js, checked above.
void TDorviVerifier::CheckViewerParts() {
  const std::string folder = "dorvi.xml.parts/";
  const auto partName = [&](size_t index) {
    char name[32];
    // Index 0 gives dorvi.xml.parts/part-0000.js. The buffer also holds the longest 64-bit index:
    // 5 + 20 + 3 characters and the closing zero make 29.
    std::snprintf(name, sizeof name, "part-%04zu.js", index);
    return folder + name;
  };
  // Only a first part that is missing means there are no parts. If it is there but cannot be
  // followed, such as a link that leads out, the loop reports it.
  if (ResolveReference(Folders, partName(0)).Kind == TRefKind::Missing) return;
  std::string text;
  // One is enough to read part 0, whose own Count then sets how many follow. Later parts must
  // repeat that number.
  size_t count = 1;
  for (size_t index = 0; index < count; ++index) {
    const std::string name = partName(index);
    const TResolvedRef ref = ResolveReference(Folders, name);
    if (ref.Kind != TRefKind::File) {
      Report.AddProblem(name, {}, RefFault(ref.Kind) + " (a part of the viewer's script)");
      return;
    }
    // Parts are entered as they are read. One numbered beyond the count is never reached, so
    // CheckStrayFiles lists it unless dorvi.xml refers to it.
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
  // Reached only when each part was read and in its place, so a difference here lies in the text
  // and not in a gap.
  if (text != XmlBytes) Report.AddProblem(folder, {}, "the parts do not hold the text of dorvi.xml");
}

void TDorviVerifier::CheckViewerScript(const std::string& Script) {
  const std::optional<std::string> text = ViewerScriptText(Script);
  if (!text) {
    Report.AddProblem("dorvi.xml.js", {}, "is not the viewer's script of dorvi.xml");
    return;
  }
  if (*text == XmlBytes) return;
  // The first line on which they differ, and what each holds there.
  size_t at = 0;
  while (at < text->size() && at < XmlBytes.size() && (*text)[at] == XmlBytes[at]) ++at;
  const size_t start = XmlBytes.rfind('\n', at == 0 ? 0 : at - 1);
  const size_t lineStart = start == std::string::npos || at == 0 ? 0 : start + 1;
  const long line = 1 + std::count(XmlBytes.begin(), XmlBytes.begin() + static_cast<long>(lineStart), '\n');
  auto shown = [&](const std::string& Text, const char* Name) {
    // One text may simply be shorter; this test also keeps LineExcerpt from starting beyond its
    // end.
    return lineStart < Text.size() ? std::string(Name) + " holds '" + LineExcerpt(Text, lineStart) + "'"
                                   : std::string(Name) + " ends before it";
  };
  Report.AddProblem("dorvi.xml.js", IdOnLine(XmlBytes, lineStart),
                    "does not hold the text of dorvi.xml: they differ first on line " + std::to_string(line) + ", where " +
                        shown(XmlBytes, "dorvi.xml") + " and " + shown(*text, "dorvi.xml.js") +
                        "; the viewer shows what dorvi.xml.js holds");
}

void TDorviVerifier::CheckSchema() {
  // The program's own schema: the one a submission carries may have been loosened.
  const std::string path = Program.Folder + SchemaFile;
  if (!Program.Find(SchemaFile)) {
    Report.AddProblem(path, {}, "the program's schema is missing; dorvi.xml is not validated");
    return;
  }
  std::string bytes, error;
  // Two lists, because the blame differs: faults in reading or parsing the schema are told against
  // the program's file, validation errors against dorvi.xml.
  std::vector<std::string> schemaErrors, errors;
  TSafeXml schema;
  std::error_code ec;
  // canonical replaces symbolic links in the path, so the file is opened under its real name.
  if (!ReadSmallFile(fs::canonical(path, ec).string(), bytes, error)) {
    schemaErrors.push_back(error);
  } else if (schema.Parse(bytes, schemaErrors)) {
    Xml.Validate(schema, schemaErrors, errors);
  }
  for (const std::string& e : schemaErrors) Report.AddProblem(path, {}, "cannot be read as a schema: " + e);
  for (const std::string& e : errors)
    Report.AddProblem("dorvi.xml", {}, "is not valid against the program's schema " + std::string(SchemaFile) + ": " + e);
}

void TDorviVerifier::CheckIds() {
  for (int i = 0; i < static_cast<int>(Items.size()); ++i) {
    if (!Items[i].Has("id")) continue;
    const std::string& id = Items[i].Attr("id");
    // emplace keeps the first element of an id, so ElementById finds that one and a third use is
    // again compared with the first.
    auto [it, added] = Ids.emplace(id, i);
    if (added) continue;
    const TXmlItem& first = Items[it->second];
    const std::string where = " on line " + std::to_string(Items[i].Line) + " (first on line " +
                              std::to_string(first.Line) + ")";
    // The same element twice in the same place names nothing ambiguously. For a
    // document's report data it is what the converter must write when two toc entries
    // name one report (one report-data element per entry): no finding. Any other such
    // repetition is a warning.
    const bool same = first.Name == Items[i].Name && first.Parent == Items[i].Parent &&
                      first.Attributes == Items[i].Attributes && first.Children.empty() && Items[i].Children.empty();
    if (same && first.Name == "report-data") continue;
    if (same)
      Report.AddWarning("dorvi.xml", id, "the element is repeated unchanged" + where);
    else
      Report.AddProblem("dorvi.xml", id, "id is used again" + where);
  }
}

int TDorviVerifier::ElementById(const std::string& Id) const {
  auto it = Ids.find(Id);
  return it == Ids.end() ? -1 : it->second;
}

// Climbs from the item to the nearest element with an id, so a finding on an element without one
// can still be located, for instance by the toc entry above it. A negative Parent ends the climb,
// and an empty text means no id was found on the way.
std::string TDorviVerifier::IdOf(int Item) const {
  for (int i = Item; i >= 0; i = Items[i].Parent)
    if (Items[i].Has("id")) return Items[i].Attr("id");
  return {};
}

void TDorviVerifier::CheckReferences() {
  // A concentration appears twice because it holds two references, each checked on its own.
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
      // An unknown id is told here once; CheckHyperlinkPages relies on that and passes over such
      // links in silence.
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

// Works in three steps: it gathers the files that the elements name, has them read together on
// several threads, and reports in the order of the elements. The order of the findings therefore
// does not depend on which file was finished first.
void TDorviVerifier::CheckFiles() {
  struct TUse {
    int Item;
    std::string Shown;
    int Check;  // index into checks, -1 when the reference cannot be followed
  };
  std::vector<TUse> uses;
  std::vector<TFileCheck> checks;
  // Keyed by the real path, so a file named by several elements, or under two names through a
  // link, is read once while each use is still judged.
  std::map<std::string, int> checkOfPath;
  for (int i = 0; i < static_cast<int>(Items.size()); ++i) {
    const TXmlItem& item = Items[i];
    if (!item.Has("xlink:href")) continue;
    const TResolvedRef ref = ResolveReference(Folders, item.Attr("xlink:href"));
    if (ref.Kind != TRefKind::File) {
      Report.AddProblem(ref.Shown.empty() ? "(empty xlink:href)" : ref.Shown, IdOf(i), RefFault(ref.Kind));
      continue;
    }
    // Paths that begin with "../" lie outside the version folder, where CheckStrayFiles does not
    // look.
    if (ref.Shown.rfind("../", 0) != 0) Referenced.insert(ref.Shown);
    // The index is the size before the new check is added, and so is the place it will take.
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
    // These three kinds must carry a checksum. On any other element it may be absent, but one that
    // is there is compared all the same.
    const bool needsChecksum = item.Name == "document" || item.Name == "attachment" || item.Name == "additional-file";
    if (!item.Has("checksum")) {
      if (needsChecksum) Report.AddProblem(use.Shown, id, "has no checksum in dorvi.xml");
    } else if (item.Attr("checksum") != check.Md5) {
      Report.AddProblem(use.Shown, id,
                        "MD5 " + check.Md5 + " differs from the checksum " + item.Attr("checksum") + " in dorvi.xml");
    }
    if (item.Name != "document") continue;
    // A negative page count stands for a PDF that did not open. Such a document gets no entry in
    // DocumentPages, so its links are not measured against a wrong number.
    if (check.Pages < 0)
      Report.AddProblem(use.Shown, id, "is not a PDF that opens without errors: " + check.PdfError);
    else if (item.Has("id"))
      DocumentPages[item.Attr("id")] = check.Pages;
  }
}

std::string TDorviVerifier::DocumentOfEntry(int Entry) const {
  if (Entry < 0 || Items[Entry].Name != "toc-entry") return {};
  // An added "Pages" entry is known by its id, the parent's with an r behind it: the reference of
  // entry T5 may sit in its child T5r. A document-ref directly below the entry takes precedence.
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
    // Without a page count there is nothing to compare: the document is unknown or its PDF did not
    // open, and both are told elsewhere.
    if (pages == DocumentPages.end() || !Items[Link].Has(Attribute)) return;
    const std::string& text = Items[Link].Attr(Attribute);
    const long page = PageNumber(text);
    // PageNumber gives -1 for text that is no number, so that falls out of the range here as well.
    // In a document of 12 pages, 1 and 12 pass while 0 and 13 do not.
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
    // The target may be the document itself or its home entry in the table of contents, from which
    // the document is looked up.
    checkPage(i, "targetPage", Items[target].Name == "document" ? Items[target].Attr("id") : DocumentOfEntry(target));
  }
}

void TDorviVerifier::CheckStrayFiles() {
  std::error_code ec;
  std::vector<std::string>& strays = Report.StrayFiles;
  // Folders that may not be read are skipped rather than ending the walk, and links to folders are
  // not followed.
  fs::recursive_directory_iterator it(Folders.Version, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    // The entry itself is examined, not what it points to, so a link to a folder counts as a file
    // here and is listed unless it is referenced.
    const fs::file_status status = it->symlink_status(ec);
    if (ec || fs::is_directory(status)) continue;
    const std::string relative = it->path().lexically_relative(Folders.Version).string();
    if (relative != "dorvi.xml" && !Referenced.count(relative)) strays.push_back(relative);
  }
  std::sort(strays.begin(), strays.end());

  // A document merged into a duplicate with the same bytes leaves its PDF behind, under
  // its own id, as the converter must: that is told as a note, not as a warning.
  std::map<std::string, std::string> documentOfChecksum;
  for (const TXmlItem& item : Items)
    if (item.Name == "document" && item.Has("checksum")) documentOfChecksum.emplace(item.Attr("checksum"), item.Attr("id"));
  std::vector<TFileCheck> checks;
  // Maps each check back to its place among the strays: if only strays 1 and 3 look like document
  // PDFs, this holds 1 and 3.
  std::vector<size_t> checked;
  for (size_t i = 0; i < strays.size(); ++i) {
    std::string id;
    const TResolvedRef ref = ResolveReference(Folders, strays[i]);
    // An id still in use in dorvi.xml rules out a merged duplicate, since a merged document no
    // longer has an element of its own.
    if (!IsDocumentFileName(strays[i], id) || Ids.count(id) || ref.Kind != TRefKind::File) continue;
    checks.emplace_back();
    checks.back().Path = ref.RealPath;
    checked.push_back(i);
  }
  RunFileChecks(checks, Options.Threads);
  std::map<size_t, std::string> mergedInto;
  // A file that could not be read has an empty MD5; the test on it keeps such a file from matching
  // a document whose checksum is empty too.
  for (size_t k = 0; k < checks.size(); ++k)
    if (auto kept = documentOfChecksum.find(checks[k].Md5); kept != documentOfChecksum.end() && !checks[k].Md5.empty())
      mergedInto[checked[k]] = kept->second;
  // Counts all strays, including those that were only listed and not read.
  Report.FilesChecked += static_cast<int>(strays.size());
  for (size_t i = 0; i < strays.size(); ++i) {
    if (auto kept = mergedInto.find(i); kept != mergedInto.end())
      Report.AddNote(strays[i], {}, "is not referenced by dorvi.xml: the PDF of a duplicate merged into document " +
                                        kept->second + " (the same bytes), left in place by the converter");
    else
      Report.AddWarning(strays[i], {}, "is not referenced by dorvi.xml");
  }
}
