#include "uCaseInsensitiveLookup.h"

#include <mutex>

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
  std::unordered_map<std::string, std::string> Directories;  // requested -> on disk

  const TListing& Listing(const std::string& Directory) {
    auto it = Listings.find(Directory);
    if (it == Listings.end()) it = Listings.emplace(Directory, ReadListing(Directory)).first;
    return it->second;
  }

  // The name in Directory that matches Name: the exact one first, then ignoring case.
  std::optional<std::string> Match(const std::string& Directory, std::string_view Name) {
    const TListing& listing = Listing(Directory);
    if (listing.Exact.count(std::string(Name))) return std::string(Name);
    auto it = listing.ByFolded.find(Folded(Name));
    if (it == listing.ByFolded.end()) return std::nullopt;
    return it->second;
  }

  // A directory text ending in "/" as it lies on disk; the answers are kept, so the
  // pages of one folder resolve it once.
  std::optional<std::string> Directory(const std::string& Requested) {
    auto known = Directories.find(Requested);
    if (known != Directories.end()) return known->second;
    std::string found = Requested[0] == '/' ? "/" : "";
    std::string_view rest(Requested);
    while (!rest.empty()) {
      size_t slash = rest.find('/');
      std::string_view component = rest.substr(0, slash);
      rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
      if (component.empty()) continue;
      if (component == "." || component == "..") {
        found.append(component).append("/");
        continue;
      }
      // Without a listing of this level yet, the exact name is tried before listing.
      std::optional<std::string> name;
      if (!Listings.count(found) && Exists(found + std::string(component))) {
        name = std::string(component);
      } else {
        name = Match(found, component);
      }
      if (!name) return std::nullopt;
      found.append(*name).append("/");
    }
    struct stat st;
    if (::stat(found.empty() ? "." : found.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    Directories.emplace(Requested, found);
    return found;
  }
};

TCaseInsensitiveLookup::TCaseInsensitiveLookup() : Cache(std::make_unique<TCache>()) {}
TCaseInsensitiveLookup::~TCaseInsensitiveLookup() = default;

void TCaseInsensitiveLookup::Clear() {
  Cache->Listings.clear();
  Cache->Directories.clear();
}

std::optional<std::string> TCaseInsensitiveLookup::Find(const std::string& Path) {
  if (Path.empty()) return std::nullopt;
  if (Exists(Path)) return Path;
  if (Path.back() == '/') return Cache->Directory(Path);
  size_t slash = Path.rfind('/');
  std::string leaf = slash == std::string::npos ? Path : Path.substr(slash + 1);
  std::optional<std::string> dir =
      slash == std::string::npos ? std::string() : Cache->Directory(Path.substr(0, slash + 1));
  if (!dir) return std::nullopt;
  if (leaf == "." || leaf == "..") return *dir + leaf;
  std::optional<std::string> name = Cache->Match(*dir, leaf);
  if (!name) return std::nullopt;
  return *dir + *name;
}

namespace {
TCaseInsensitiveLookup& ProcessLookup() {
  static TCaseInsensitiveLookup lookup;
  return lookup;
}
// Documents are bound on several threads, which look their page images up here.
std::mutex ProcessLookupMutex;
}  // namespace

std::optional<std::string> FindPathIgnoringCase(const std::string& Path) {
  const std::lock_guard<std::mutex> Lock(ProcessLookupMutex);
  return ProcessLookup().Find(Path);
}

void ClearPathLookupCache() {
  const std::lock_guard<std::mutex> Lock(ProcessLookupMutex);
  ProcessLookup().Clear();
}
