#pragma once
// dorvi.xml and its schema read with libxml2, never with the converter's own writer
// model, so that a check judges the converter's output independently. Reading is
// bounded: nothing is loaded from the network or from other files, a document type
// declaration (the only place entities can be declared) is refused before any of it is
// read, and elements nest at most 256 deep.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One element of a parsed document, in document order.
struct TXmlItem {
  std::string Name;  // the local name ("document")
  int Line = 0;
  int Parent = -1;   // index of the parent element, -1 for the root
  // Attributes by name; an attribute in the XLink namespace is named "xlink:" + its
  // local name, whatever prefix the document binds to that namespace.
  std::vector<std::pair<std::string, std::string>> Attributes;
  std::vector<int> Children;
  // The value of the attribute, or empty text when it is absent.
  const std::string& Attr(std::string_view AttrName) const;
  bool Has(std::string_view AttrName) const;
};

// A parsed XML document; empty when the bytes were refused.
class TSafeXml {
public:
  TSafeXml();
  ~TSafeXml();
  TSafeXml(const TSafeXml&) = delete;
  TSafeXml& operator=(const TSafeXml&) = delete;

  // Parses Bytes. Every error becomes one text ("line N: message") in Errors, at most
  // MaxErrors of them plus one that counts the rest. True when the document is
  // well-formed and was not refused.
  bool Parse(std::string_view Bytes, std::vector<std::string>& Errors);
  bool Parsed() const { return Doc != nullptr; }

  // Validates this document against the schema document Schema. The schema's own
  // faults go to SchemaErrors (then nothing is validated), the document's to Errors.
  void Validate(const TSafeXml& Schema, std::vector<std::string>& SchemaErrors, std::vector<std::string>& Errors) const;

  // The elements in document order (empty when not parsed).
  std::vector<TXmlItem> Items() const;

  static constexpr int MaxErrors = 20;

private:
  void* Doc = nullptr;  // xmlDoc*
};
