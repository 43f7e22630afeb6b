#include "uCaseInsensitiveLookup.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string Folded(std::string_view Name) {
  std::string result(Name);
  for (char& c : result) c = LowerAscii(c);
  return result;
}

bool Exists(const std::string& Path) {
  struct stat st;
  return ::stat(Path.c_str(), &st) == 0;
}

// One directory's names: the exact ones, and the first name (in byte order) of each
// case-folded form.
struct TListing {
  std::unordered_set<std::string> Exact;
  std::unordered_map<std::string, std::string> ByFolded;
};

TListing ReadListing(const std::string& Directory) {
  TListing listing;
  DIR* dir = ::opendir(Directory.empty() ? "." : Directory.c_str());
  if (!dir) return listing;
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  for (auto& name : names) {
    listing.ByFolded.try_emplace(Folded(name), name);
    listing.Exact.insert(std::move(name));
  }
  return listing;
}

}  // namespace

struct TCaseInsensitiveLookup::TCache {
  std::unordered_map<std::string, TListing> Listings;  // by directory text, ending in "/"
};

TCaseInsensitiveLookup::TCaseInsensitiveLookup() : Cache(std::make_unique<TCache>()) {}
TCaseInsensitiveLookup::~TCaseInsensitiveLookup() = default;

void TCaseInsensitiveLookup::Clear() { Cache->Listings.clear(); }

std::optional<std::string> TCaseInsensitiveLookup::Find(const std::string& Path) {
  if (Path.empty()) return std::nullopt;
  if (Exists(Path)) return Path;

  std::string found = Path[0] == '/' ? "/" : "";  // the directory reached so far
  std::string_view rest(Path);
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view component = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (component.empty() || component == "." || component == "..") {
      if (!component.empty()) found.append(component).append("/");
      continue;
    }
    // A listing already read answers at once; otherwise the exact name is tried before
    // the directory is listed.
    auto cached = Cache->Listings.find(found);
    std::string name;
    if (cached != Cache->Listings.end()) {
      const TListing& listing = cached->second;
      if (listing.Exact.count(std::string(component))) {
        name = component;
      } else {
        auto it = listing.ByFolded.find(Folded(component));
        if (it == listing.ByFolded.end()) return std::nullopt;
        name = it->second;
      }
    } else if (Exists(found + std::string(component))) {
      name = component;
    } else {
      const TListing& listing = Cache->Listings.emplace(found, ReadListing(found)).first->second;
      auto it = listing.ByFolded.find(Folded(component));
      if (it == listing.ByFolded.end()) return std::nullopt;
      name = it->second;
    }
    found += name;
    if (!rest.empty()) found += '/';
  }
  // A trailing "/" in the request stays; it must then name a directory.
  if (!Path.empty() && Path.back() == '/' && (found.empty() || found.back() != '/')) found += '/';
  if (!Exists(found)) return std::nullopt;
  return found;
}

namespace {
TCaseInsensitiveLookup& ProcessLookup() {
  static TCaseInsensitiveLookup lookup;
  return lookup;
}
}  // namespace

std::optional<std::string> FindPathIgnoringCase(const std::string& Path) {
  return ProcessLookup().Find(Path);
}

void ClearPathLookupCache() { ProcessLookup().Clear(); }
