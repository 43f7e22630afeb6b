/*
 * Reads the dorvi.xml of two submissions and works out what differs between them, for output as
 * text or as JSON. CompareSubmissions loads each file into a flat list of XML items and stops with
 * an error if either fails. Documents, attachments and additional files are then turned into plain
 * views, which one routine pairs, old with new, for the three kinds alike. The header and master
 * data take a separate way, attribute by attribute. The two writers work from the finished report
 * alone.
 */
#include "uSubmissionCompare.h"

#include <algorithm>
#include <map>
#include <set>

#include "uCountText.h"
#include "uTextFunctions.h"
#include "uVerifyPaths.h"
#include "uVerifyReadFile.h"
#include "uVerifyXml.h"

namespace {

// One submission's dorvi.xml, read for the comparison.
struct TSide {
  std::string Folder;
  // A flat list: the Parent and Children of an item are indexes into it, and a Parent below 0
  // means there is none. Its order must stay as read.
  std::vector<TXmlItem> Items;
  std::map<std::string, std::vector<std::string>> PlacesOfDocument;  // document id -> toc numbers
};

// Returns the empty text on success, otherwise the message for the report. Side.Folder is set
// before anything can fail, so a failed read still tells which folder was meant.
std::string ReadSide(const std::string& Folder, TSide& Side) {
  Side.Folder = SubmissionFolders(Folder).Version;
  const TResolvedRef ref = ResolveReference(SubmissionFolders(Folder), "dorvi.xml");
  if (ref.Kind != TRefKind::File) return "'" + Side.Folder + "dorvi.xml' cannot be read";
  std::string bytes, error;
  if (!ReadSmallFile(ref.RealPath, bytes, error)) return "'" + Side.Folder + "dorvi.xml' cannot be read: " + error;
  TSafeXml xml;
  std::vector<std::string> errors;
  if (!xml.Parse(bytes, errors))
    return "'" + Side.Folder + "dorvi.xml' is not well-formed XML" + (errors.empty() ? "" : ": " + errors.front());
  Side.Items = xml.Items();
  // A document's places: the numbers of the toc entries whose reference names it (an
  // added "Pages" entry stands for the entry above it).
  for (const TXmlItem& item : Side.Items) {
    // A reference without a parent has no entry to take a number from, and its Parent could not be
    // used as an index.
    if (item.Name != "document-ref" || !item.Has("docId") || item.Parent < 0) continue;
    int entry = item.Parent;
    const TXmlItem* e = &Side.Items[entry];
    // Climbs one level at most: an entry without a number directly under entry 1.2 counts as place
    // 1.2.
    if (!e->Has("number") && e->Parent >= 0) e = &Side.Items[e->Parent];
    Side.PlacesOfDocument[item.Attr("docId")].push_back(e->Attr("number"));
  }
  return {};
}

// The separator is left out while the text is still empty, so "1.2" and "3.1" give "1.2, 3.1" and
// an empty list gives the empty text.
std::string Joined(const std::vector<std::string>& Parts, const char* Separator) {
  std::string text;
  for (const std::string& part : Parts) text += (text.empty() ? "" : Separator) + part;
  return text;
}

// One entry of a list as the comparison sees it.
struct TItemView {
  std::string Id, Checksum, Title, Place;
  // Pairs of name and value. The names are what the report lists as differences, except those of
  // report data, which share one name there.
  std::vector<std::pair<std::string, std::string>> Described;  // what else describes it
  // Set on both sides of a pair by Match. What is still false at the end was removed (old) or
  // added (new).
  bool Matched = false;
};

// The documents, attachments or additional files of a submission.
std::vector<TItemView> Views(const TSide& Side, const std::string& Name) {
  std::vector<TItemView> views;
  for (const TXmlItem& item : Side.Items) {
    if (item.Name != Name) continue;
    TItemView view;
    view.Id = item.Attr("id");
    view.Checksum = item.Attr("checksum");
    view.Title = Name == "additional-file" ? item.Attr("comment") : item.Attr("title");
    if (Name == "document") {
      // A document under 1.2 and 3.1 gets the place "1.2, 3.1", so losing one of the two is a
      // change of place. One that no toc entry names keeps an empty place.
      auto places = Side.PlacesOfDocument.find(view.Id);
      if (places != Side.PlacesOfDocument.end()) view.Place = Joined(places->second, ", ");
      for (const char* attribute : {"confidential", "addedVersion", "operation"})
        view.Described.emplace_back(attribute, item.Attr(attribute));
      // The report data of the document, in order.
      int reports = 0;
      // Reports are numbered by position, so swapping two with different values shows as a change.
      // Their id is left out: a new id alone is no difference.
      for (int child : item.Children) {
        const TXmlItem& c = Side.Items[child];
        if (c.Name != "report-data") continue;
        ++reports;
        for (const auto& [name, value] : c.Attributes)
          if (name != "id") view.Described.emplace_back("report data " + std::to_string(reports) + " " + name, value);
      }
    } else if (Name == "attachment") {
      // The owner is named by its id, so an attachment whose document got a new id differs in
      // place even when its own id and content are the same.
      view.Place = item.Parent >= 0 ? "document " + Side.Items[item.Parent].Attr("id") : std::string();
      for (const char* attribute : {"attachmentType", "addedVersion"}) view.Described.emplace_back(attribute, item.Attr(attribute));
    } else {
      // The file's path in its version folder, without the "../VERSION/" the reference starts with.
      std::string href = item.Attr("xlink:href");
      // In "../0001/files/a.pdf" the next slash is at position 7, so the text from 8 on,
      // "files/a.pdf", remains; otherwise the version number alone would make the places differ.
      // With no further slash, npos + 1 wraps to 0 and the text stays whole.
      if (href.rfind("../", 0) == 0) href = href.substr(std::min(href.size(), href.find('/', 3) + 1));
      view.Place = href;
      view.Described.emplace_back("addedVersion", item.Attr("addedVersion"));
      view.Described.emplace_back("changedVersion", item.Attr("changedVersion"));
    }
    views.push_back(std::move(view));
  }
  return views;
}

// What differs between two views of one entry.
std::vector<std::string> Differences(const TItemView& Old, const TItemView& New) {
  std::vector<std::string> differences;
  if (Old.Checksum != New.Checksum) differences.push_back("content");
  if (Old.Title != New.Title) differences.push_back("title");
  if (Old.Place != New.Place) differences.push_back("place");
  // Names of both sides are collected, so an attribute only one side has is compared too. The
  // lookup gives the empty text for the side that lacks it, which makes a missing attribute equal
  // to an empty one.
  std::set<std::string> names;
  std::map<std::string, std::string> oldValues(Old.Described.begin(), Old.Described.end()),
      newValues(New.Described.begin(), New.Described.end());
  for (const auto& [name, value] : Old.Described) names.insert(name);
  for (const auto& [name, value] : New.Described) names.insert(name);
  bool reportData = false;
  for (const std::string& name : names) {
    if (oldValues[name] == newValues[name]) continue;
    // However many report values differ, a single "report data" is added after the loop.
    if (name.rfind("report data ", 0) == 0) {
      reportData = true;
    } else {
      differences.push_back(name);
    }
  }
  if (reportData) differences.push_back("report data");
  return differences;
}

// Old is null for an added entry and New for a removed one; differences need both.
TCompareEntry Entry(const char* Change, const TItemView* Old, const TItemView* New) {
  TCompareEntry entry;
  entry.Change = Change;
  if (New) entry.Id = New->Id, entry.Title = New->Title, entry.Place = New->Place;
  if (Old) entry.OldId = Old->Id, entry.OldTitle = Old->Title, entry.OldPlace = Old->Place;
  if (Old && New) {
    entry.Differences = Differences(*Old, *New);
    // The first pass of Match looks at id and checksum only. A pair alike in both but with, say, a
    // new title arrives as "unchanged" and becomes "changed" here.
    if (entry.Change == "unchanged" && !entry.Differences.empty()) entry.Change = "changed";
  }
  return entry;
}

// Matches the entries of two lists: the same id and checksum first, then the same
// checksum under another id (moved), then the same id with other content (changed);
// the rest are removed and added. Entries without a checksum match by id only.
std::vector<TCompareEntry> Match(std::vector<TItemView> Old, std::vector<TItemView> New) {
  std::vector<TCompareEntry> entries;
  std::map<std::string, size_t> oldById;
  std::multimap<std::string, size_t> oldByChecksum;
  for (size_t i = 0; i < Old.size(); ++i) {
    // When an id occurs twice, emplace keeps the first entry; the later one can be paired by its
    // checksum only.
    oldById.emplace(Old[i].Id, i);
    // Entries without a checksum stay out of this index, as two missing checksums do not show
    // equal content.
    if (!Old[i].Checksum.empty()) oldByChecksum.emplace(Old[i].Checksum, i);
  }
  // These pointers lead into Old, which must not grow or be reordered until the entries are built.
  std::vector<const TItemView*> pairedOld(New.size(), nullptr);
  std::vector<const char*> change(New.size(), nullptr);
  auto pair = [&](size_t N, size_t O, const char* Change) {
    Old[O].Matched = New[N].Matched = true;
    pairedOld[N] = &Old[O];
    change[N] = Change;
  };
  // Exact pairs are taken first. With old A holding x, and new B and A both holding x, A is
  // unchanged and B added; a search by checksum run earlier would give old A to B and call it
  // moved.
  for (size_t n = 0; n < New.size(); ++n) {
    auto it = oldById.find(New[n].Id);
    if (it != oldById.end() && !Old[it->second].Matched && Old[it->second].Checksum == New[n].Checksum)
      pair(n, it->second, "unchanged");
  }
  for (size_t n = 0; n < New.size(); ++n) {
    if (New[n].Matched || New[n].Checksum.empty()) continue;
    // Several old entries may share the checksum; the first one still free is taken, so identical
    // files are paired one to one.
    auto [from, to] = oldByChecksum.equal_range(New[n].Checksum);
    for (auto it = from; it != to; ++it)
      if (!Old[it->second].Matched) {
        pair(n, it->second, "moved");
        break;
      }
  }
  // Runs last because an id can be reused. With old A holding x, new A holding y and new B holding
  // x, B has moved from A and A is added. Run before the checksum pass, this would call A changed
  // and B added.
  for (size_t n = 0; n < New.size(); ++n) {
    if (New[n].Matched) continue;
    auto it = oldById.find(New[n].Id);
    if (it != oldById.end() && !Old[it->second].Matched) pair(n, it->second, "changed");
  }
  // The result follows the order of the new submission; the removed entries come after it, in the
  // order of the old one.
  for (size_t n = 0; n < New.size(); ++n) {
    if (!New[n].Matched) {
      entries.push_back(Entry("added", nullptr, &New[n]));
      continue;
    }
    TCompareEntry entry = Entry(change[n], pairedOld[n], &New[n]);
    // Differences does not compare ids, so the change of id is put in front here.
    if (entry.Change == "moved") entry.Differences.insert(entry.Differences.begin(), "id");
    entries.push_back(std::move(entry));
  }
  for (const TItemView& old : Old)
    if (!old.Matched) entries.push_back(Entry("removed", &old, nullptr));
  return entries;
}

// The header and master data: the version element, the header and what it holds.
void CompareHeader(const TSide& Old, const TSide& New, std::vector<THeaderChange>& Changes) {
  // Elements are keyed by name and id, with an empty id for version and header, so these two pair
  // up even if their ids differ. A company with a new id counts as one removed and one added. If a
  // key occurs twice, the first element is used.
  auto elements = [](const TSide& Side) {
    std::map<std::pair<std::string, std::string>, const TXmlItem*> found;
    for (const TXmlItem& item : Side.Items) {
      const bool inHeader = item.Parent >= 0 && Side.Items[item.Parent].Name == "header";
      if (item.Name == "version" || item.Name == "header" || inHeader)
        found.emplace(std::make_pair(item.Name, inHeader ? item.Attr("id") : std::string()), &item);
    }
    return found;
  };
  const auto oldElements = elements(Old), newElements = elements(New);
  for (const auto& [key, item] : oldElements)
    if (!newElements.count(key)) Changes.push_back({"removed", key.first, item->Attr("id"), {}, item->Attr("name"), {}});
  for (const auto& [key, item] : newElements) {
    auto old = oldElements.find(key);
    if (old == oldElements.end()) {
      Changes.push_back({"added", key.first, item->Attr("id"), {}, {}, item->Attr("name")});
      continue;
    }
    // The old element's attributes come first, then those only the new one has, so no shared name
    // is compared twice.
    std::vector<std::string> names;
    for (const auto& attribute : old->second->Attributes) names.push_back(attribute.first);
    for (const auto& attribute : item->Attributes)
      if (!old->second->Has(attribute.first)) names.push_back(attribute.first);
    for (const std::string& name : names)
      if (old->second->Attr(name) != item->Attr(name))
        Changes.push_back({"changed", key.first, item->Attr("id"), name, old->second->Attr(name), item->Attr(name)});
  }
}

std::string Quoted(const std::string& Text) { return "\"" + Text + "\""; }

// "document moved IDD00003 -> IDD00005 "Title" (toc 1.2) (id, place)".
std::string EntryLine(const char* Kind, const TCompareEntry& E) {
  std::string line = std::string(Kind) + " " + E.Change + " ";
  if (E.Change == "added") {
    line += E.Id + " " + Quoted(E.Title);
  } else if (E.Change == "removed") {
    line += E.OldId + " " + Quoted(E.OldTitle);
  } else {
    // Both values are shown only where they differ, as in "IDD00003 -> IDD00005"; the title
    // follows the same rule.
    line += E.OldId == E.Id ? E.Id : E.OldId + " -> " + E.Id;
    line += " " + (E.OldTitle == E.Title ? Quoted(E.Title) : Quoted(E.OldTitle) + " -> " + Quoted(E.Title));
  }
  // A changed place shows both sides, with "-" for an empty one: a document taken out of the toc
  // gives "(toc 1.2 -> -)". Without a place in either submission the parentheses are left out.
  const std::string& place = E.Change == "removed" ? E.OldPlace : E.Place;
  const bool document = std::string(Kind) == "document";
  if (E.Change != "added" && E.Change != "removed" && E.OldPlace != E.Place)
    line += " (" + std::string(document ? "toc " : "") + (E.OldPlace.empty() ? "-" : E.OldPlace) + " -> " +
            (E.Place.empty() ? "-" : E.Place) + ")";
  else if (!place.empty())
    line += " (" + std::string(document ? "toc " : "") + place + ")";
  if (!E.Differences.empty()) line += ": " + Joined(E.Differences, ", ");
  return line;
}

std::string Counts(const std::vector<TCompareEntry>& Entries) {
  std::string text;
  // States with a count of zero are named too, so the line keeps its shape: "1 added, 0 removed, 2
  // changed, 0 moved, 14 unchanged".
  for (const char* change : {"added", "removed", "changed", "moved", "unchanged"}) {
    const long n = std::count_if(Entries.begin(), Entries.end(), [&](const TCompareEntry& E) { return E.Change == change; });
    text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + change;
  }
  return text;
}

// Used where a field may not apply, such as the old id of an added entry; an empty value looks the
// same as a missing one.
std::string JsonOrNull(const std::string& Text) { return Text.empty() ? "null" : JsonString(Text); }

std::string EntriesJson(const std::vector<TCompareEntry>& Entries) {
  std::string json = "[";
  for (size_t i = 0; i < Entries.size(); ++i) {
    const TCompareEntry& e = Entries[i];
    json += std::string(i ? ",\n    " : "\n    ") + "{\"change\": " + JsonString(e.Change) + ", \"id\": " +
            JsonOrNull(e.Id) + ", \"old_id\": " + JsonOrNull(e.OldId) + ", \"title\": " + JsonOrNull(e.Title) +
            ", \"old_title\": " + JsonOrNull(e.OldTitle) + ", \"place\": " + JsonOrNull(e.Place) +
            ", \"old_place\": " + JsonOrNull(e.OldPlace) + ", \"differences\": [";
    for (size_t k = 0; k < e.Differences.size(); ++k) json += (k ? ", " : "") + JsonString(e.Differences[k]);
    json += "]}";
  }
  return json + (Entries.empty() ? "]" : "\n  ]");
}

}  // namespace

// A report with an Error has empty lists and gives false, just as two equal submissions do, so
// look at Error first.
bool TCompareReport::Changed() const {
  auto changed = [](const std::vector<TCompareEntry>& Entries) {
    return std::any_of(Entries.begin(), Entries.end(), [](const TCompareEntry& E) { return E.Change != "unchanged"; });
  };
  return !Header.empty() || changed(Documents) || changed(Attachments) || changed(AdditionalFiles);
}

TCompareReport CompareSubmissions(const std::string& OldFolder, const std::string& NewFolder) {
  TCompareReport report;
  TSide oldSide, newSide;
  report.Error = ReadSide(OldFolder, oldSide);
  // When the old submission fails, the new one is not read and its folder stays empty in the
  // report.
  if (report.Error.empty()) report.Error = ReadSide(NewFolder, newSide);
  report.Old = oldSide.Folder;
  report.New = newSide.Folder;
  if (!report.Error.empty()) return report;
  report.Documents = Match(Views(oldSide, "document"), Views(newSide, "document"));
  report.Attachments = Match(Views(oldSide, "attachment"), Views(newSide, "attachment"));
  report.AdditionalFiles = Match(Views(oldSide, "additional-file"), Views(newSide, "additional-file"));
  CompareHeader(oldSide, newSide, report.Header);
  return report;
}

std::string CompareText(const TCompareReport& R) {
  std::string text;
  for (const auto& [kind, entries] : {std::pair{"document", &R.Documents}, std::pair{"attachment", &R.Attachments},
                                      std::pair{"additional file", &R.AdditionalFiles}})
    for (const TCompareEntry& e : *entries)
      if (e.Change != "unchanged") text += EntryLine(kind, e) + "\n";
  for (const THeaderChange& h : R.Header) {
    // A changed attribute gives a line such as: header: company C1 changed name: "A" -> "B". An
    // added or removed element shows its name instead, if it has one.
    text += "header: " + h.Element + (h.Id.empty() ? "" : " " + h.Id) + " " + h.Change;
    if (h.Change == "changed")
      text += " " + h.Attribute + ": " + Quoted(h.Old) + " -> " + Quoted(h.New);
    else if (const std::string& name = h.Change == "added" ? h.New : h.Old; !name.empty())
      text += " " + Quoted(name);
    text += "\n";
  }
  // Written even when nothing differs, so the text is never empty.
  text += "Documents: " + Counts(R.Documents) + "; attachments: " + Counts(R.Attachments) +
          "; additional files: " + Counts(R.AdditionalFiles) + "; header and master data: " +
          CountText(static_cast<int>(R.Header.size()), "change", "changes") + "\n";
  return text;
}

std::string CompareJson(const TCompareReport& R) {
  std::string json = "{\n";
  // The same 1 and 0 that the help text of dorvi-verify gives as exit status for --compare.
  json += "  \"status\": " + std::to_string(R.Changed() ? 1 : 0) + ",\n";
  json += "  \"old\": " + JsonString(R.Old) + ",\n";
  json += "  \"new\": " + JsonString(R.New) + ",\n";
  json += std::string("  \"changed\": ") + (R.Changed() ? "true" : "false") + ",\n";
  json += "  \"documents\": " + EntriesJson(R.Documents) + ",\n";
  json += "  \"attachments\": " + EntriesJson(R.Attachments) + ",\n";
  json += "  \"additional_files\": " + EntriesJson(R.AdditionalFiles) + ",\n";
  json += "  \"header\": [";
  for (size_t i = 0; i < R.Header.size(); ++i) {
    const THeaderChange& h = R.Header[i];
    json += std::string(i ? ",\n    " : "\n    ") + "{\"change\": " + JsonString(h.Change) +
            ", \"element\": " + JsonString(h.Element) + ", \"id\": " +
            JsonOrNull(h.Id) + ", \"attribute\": " + JsonOrNull(h.Attribute) + ", \"old\": " + JsonOrNull(h.Old) +
            ", \"new\": " + JsonOrNull(h.New) + "}";
  }
  json += R.Header.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return json;
}
