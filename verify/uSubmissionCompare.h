#pragma once
// What changed from one submission to another (two versions of a dossier, or two
// conversions of one version): the documents, attachments and additional files added,
// removed, changed, moved and unchanged, and the changes of the header and master data.
// Only the two dorvi.xml files are read (with the same bounded reader as the check); a
// file's content is known by the checksum dorvi.xml gives it, which the check of each
// submission proves.

#include <string>
#include <vector>

// One document, attachment or additional file of either submission.
struct TCompareEntry {
  // "added", "removed", "changed" (same id, other content or other description),
  // "moved" (the same content under another id) or "unchanged".
  std::string Change;
  std::string Id, OldId;        // Id empty for a removed entry, OldId for an added one
  std::string Title, OldTitle;  // the title (a file's comment) in each submission
  // Where it stands: the toc numbers of a document's entries, the document an
  // attachment belongs to, an additional file's path.
  std::string Place, OldPlace;
  std::vector<std::string> Differences;  // of a changed or moved entry: "content", "title", ...
};

// One change of the header or master data: an element added or removed, or one
// attribute's value changed. The version and header elements are matched by their
// name, the master data (companies, products, substances, concentrations) by id.
struct THeaderChange {
  std::string Change;   // "added", "removed" or "changed"
  std::string Element;  // "version", "header", "company", ...
  std::string Id;       // the element's id (of the new submission unless removed)
  std::string Attribute;  // the changed attribute; empty when added or removed
  std::string Old, New;   // its values; for an added or removed element its name
};

struct TCompareReport {
  std::string Old, New;  // the version folders
  std::vector<TCompareEntry> Documents, Attachments, AdditionalFiles;
  std::vector<THeaderChange> Header;
  std::string Error;  // why a submission could not be read; then nothing is compared

  bool Changed() const;
};

// Compares the submissions in the version folders OldFolder and NewFolder.
TCompareReport CompareSubmissions(const std::string& OldFolder, const std::string& NewFolder);

// One line per difference (unchanged entries only counted), then a line of counts.
std::string CompareText(const TCompareReport& Report);
// The whole comparison as JSON, ending with a newline.
std::string CompareJson(const TCompareReport& Report);
