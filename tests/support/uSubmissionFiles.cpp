/*
 * Breaks finished output down into plain maps and lists that tests can compare. Two small scanners
 * take XML and INI text already in memory and keep no state between calls. The tree functions walk
 * a folder and key each regular file by its path relative to it, so trees in different places can
 * be compared; folders themselves leave no entry.
 */
#include "uSubmissionFiles.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Works in a single pass and does not look at its own output again, so "&amp;lt;" becomes "&lt;"
// and is not decoded further. An ampersand that starts none of the five entities is kept.
std::string DecodeEntities(const std::string& Text) {
  static const std::pair<const char*, char> entities[] = {
      {"&amp;", '&'}, {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}};
  std::string out;
  for (size_t i = 0; i < Text.size(); ++i) {
    bool decoded = false;
    if (Text[i] == '&')
      for (const auto& [entity, c] : entities)
        if (Text.compare(i, std::strlen(entity), entity) == 0) {
          out += c;
          i += std::strlen(entity) - 1;
          decoded = true;
          break;
        }
    if (!decoded) out += Text[i];
  }
  return out;
}

}  // namespace

// Jumps from one "<" to the next; a start tag raises the depth for what follows and an end tag
// lowers it, so a child of the root gets depth 1. End tags are not matched by name, so the input
// must be well formed.
std::vector<TXmlElement> XmlElements(const std::string& Xml) {
  std::vector<TXmlElement> elements;
  int depth = 0;
  for (size_t i = Xml.find('<'); i != std::string::npos; i = Xml.find('<', i + 1)) {
    if (i + 1 >= Xml.size()) break;
    char next = Xml[i + 1];
    if (next == '/') {
      --depth;
      continue;
    }
    if (next == '?' || next == '!') continue;
    size_t end = Xml.find('>', i);
    if (end == std::string::npos) break;
    TXmlElement e;
    e.Depth = depth;
    size_t p = i + 1;
    while (p < end && !std::isspace(static_cast<unsigned char>(Xml[p])) && Xml[p] != '/') e.Name += Xml[p++];
    for (;;) {
      size_t eq = Xml.find('=', p);
      if (eq == std::string::npos || eq > end) break;
      size_t nameStart = p;
      while (nameStart < eq && std::isspace(static_cast<unsigned char>(Xml[nameStart]))) ++nameStart;
      char quote = Xml[eq + 1];
      size_t close = Xml.find(quote, eq + 2);
      e.Attributes[Xml.substr(nameStart, eq - nameStart)] = DecodeEntities(Xml.substr(eq + 2, close - eq - 2));
      p = close + 1;
      end = Xml.find('>', p);  // a ">" inside a value does not end the tag
    }
    // An element closed in its own tag has no end tag to lower the depth again, so it must not
    // raise it.
    bool selfClosing = Xml[end - 1] == '/';
    elements.push_back(std::move(e));
    if (!selfClosing) ++depth;
    i = end;
  }
  return elements;
}

std::map<std::string, std::vector<std::pair<std::string, std::string>>> IniSections(const std::string& Text) {
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> sections;
  std::string current;
  size_t start = 0;
  while (start < Text.size()) {
    size_t nl = Text.find('\n', start);
    std::string line = Text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    start = nl == std::string::npos ? Text.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']') {
      current = line.substr(1, line.size() - 2);
      std::transform(current.begin(), current.end(), current.begin(), ::tolower);
      // Naming the section creates it, so one without entries still appears; a repeated header, in
      // whatever letter case, continues the same list.
      sections[current];
      continue;
    }
    size_t eq = line.find('=');
    // The first "=" splits, so "a=b=c" gives "a" and "b=c". A line without one becomes a name with
    // an empty value, and lines before the first header go under the empty section name.
    sections[current].emplace_back(line.substr(0, eq), eq == std::string::npos ? "" : line.substr(eq + 1));
  }
  return sections;
}

std::string Md5OfFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + Path);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
  // The last, shorter block makes read fail but still reports its bytes through gcount, so it is
  // hashed too; the next gcount is 0 and ends the loop.
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) EVP_DigestUpdate(ctx, buffer, in.gcount());
  unsigned char digest[16];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx, digest, &length);
  EVP_MD_CTX_free(ctx);
  static const char hex[] = "0123456789abcdef";
  std::string text;
  for (unsigned i = 0; i < length; ++i) {
    text += hex[digest[i] >> 4];
    text += hex[digest[i] & 15];
  }
  return text;
}

std::map<std::string, std::string> TreeSnapshot(const std::string& Folder) {
  std::map<std::string, std::string> snapshot;
  for (const auto& entry : fs::recursive_directory_iterator(Folder)) {
    if (!entry.is_regular_file()) continue;
    auto time = entry.last_write_time().time_since_epoch().count();
    snapshot[fs::relative(entry.path(), Folder).string()] =
        std::to_string(entry.file_size()) + "@" + std::to_string(time);
  }
  return snapshot;
}

std::map<std::string, std::string> TreeContents(const std::string& Folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(Folder))
    if (entry.is_regular_file()) contents[fs::relative(entry.path(), Folder).string()] = Md5OfFile(entry.path().string());
  return contents;
}
