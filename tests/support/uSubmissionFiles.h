#pragma once
// Reading what a conversion produced, independently of the converter's own code: the
// elements and attributes of dorvi.xml, INI sections, MD5 digests, file trees.

#include <map>
#include <string>
#include <vector>

struct TXmlElement {
  std::string Name;
  std::map<std::string, std::string> Attributes;
  int Depth = 0;  // 0 for the root element
};

// Every element of the document in document order (start tags; entities decoded).
std::vector<TXmlElement> XmlElements(const std::string& Xml);

// Section name (lower case) -> its "name=value" entries in file order.
std::map<std::string, std::vector<std::pair<std::string, std::string>>> IniSections(const std::string& Text);

// The MD5 digest of the file as 32 lower-case hexadecimal digits.
std::string Md5OfFile(const std::string& Path);

// Every regular file below Folder: relative path -> size and modification time, so that
// two snapshots compare equal only when nothing was written.
std::map<std::string, std::string> TreeSnapshot(const std::string& Folder);

// Every regular file below Folder: relative path -> MD5 digest of its bytes, so that two
// trees compare equal when they hold the same files with the same bytes.
std::map<std::string, std::string> TreeContents(const std::string& Folder);
