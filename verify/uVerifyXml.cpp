/*
 * Parses XML held in memory with libxml2, validates one parsed document against another as its
 * schema, and flattens the element tree into an indexed list. Parse has to succeed first: it
 * stores the tree in Doc, which Validate and Items read without changing. While libxml2 parses or
 * validates, a scope object holds its process and thread hooks in the refusing state, and a
 * collector on the stack receives the errors and caps their number.
 */
#include "uVerifyXml.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

namespace {

constexpr const char* XLinkNamespace = "http://www.w3.org/1999/xlink";

// Collects libxml2's errors as "line N: message" texts, at most TSafeXml::MaxErrors.
struct TErrorCollector {
  // Belongs to the caller. Texts already in it count towards the limit.
  std::vector<std::string>* Errors = nullptr;
  int Dropped = 0;
  bool DoctypeRefused = false;

  void Add(const std::string& Text) {
    if (static_cast<int>(Errors->size()) < TSafeXml::MaxErrors)
      Errors->push_back(Text);
    else
      ++Dropped;
  }
  // Call once the source of errors is done: 23 errors leave 20 texts and then "and 3 more".
  // Clearing Dropped keeps a second call from adding another line.
  void Finish() {
    if (Dropped) Errors->push_back("and " + std::to_string(Dropped) + " more");
    Dropped = 0;
  }
};

// libxml2 ends its messages with a newline, which is trimmed here. An error without a line number
// gets no "line N: " prefix.
std::string ErrorText(const xmlError* Error) {
  std::string message = Error->message ? Error->message : "unknown error";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return Error->line > 0 ? "line " + std::to_string(Error->line) + ": " + message : message;
}

// Shared by the parser path and both schema steps. Warnings are dropped, so they neither fill the
// list nor make a document look faulty.
void CollectError(void* Data, xmlErrorPtr Error) {
  if (!Data || !Error || Error->level == XML_ERR_WARNING) return;
  static_cast<TErrorCollector*>(Data)->Add(ErrorText(Error));
}

// Parser errors name the parser context as their data; the collector hangs from it.
void CollectParserError(void* Context, xmlErrorPtr Error) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(Context);
  auto* collector = static_cast<TErrorCollector*>(ctxt->_private);
  // Stopping the parser raises an error of its own; the refusal is already in the list and says
  // more.
  if (collector->DoctypeRefused && Error->code == XML_ERR_USER_STOP) return;
  CollectError(collector, Error);
}

// A document type declaration is where entities (and with them entity expansion and
// external files) come from: the parse stops at its name, before its content is read.
void RefuseDoctype(void* Context, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(Context);
  auto* collector = static_cast<TErrorCollector*>(ctxt->_private);
  if (!collector->DoctypeRefused) {
    collector->DoctypeRefused = true;
    collector->Add("line " + std::to_string(xmlSAX2GetLineNumber(ctxt)) +
                   ": a document type declaration is refused unread (a submission has none)");
  }
  xmlStopParser(ctxt);
}

void IgnoreGenericError(void*, const char*, ...) {}

// Nothing outside the bytes handed in is ever read.
// (libxml2 then reports that it failed to load the file.)
xmlParserInputPtr RefuseExternal(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

// Installs the refusals for the lifetime of a scope: libxml2 keeps them per process
// (the loader) and per thread (the error functions).
class TLibXmlScope {
public:
  // The previous loader is saved before it is replaced, because it is process-wide and other users
  // of libxml2 need it back. The silent generic handler keeps libxml2 from printing to stderr, its
  // default.
  TLibXmlScope() : Loader(xmlGetExternalEntityLoader()) {
    xmlSetExternalEntityLoader(RefuseExternal);
    xmlSetGenericErrorFunc(nullptr, IgnoreGenericError);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
  }
  ~TLibXmlScope() {
    xmlSetExternalEntityLoader(Loader);
    xmlSetGenericErrorFunc(nullptr, nullptr);
  }
  TLibXmlScope(const TLibXmlScope&) = delete;
  TLibXmlScope& operator=(const TLibXmlScope&) = delete;

private:
  xmlExternalEntityLoader Loader;
};

// libxml2 returns null for an attribute with an empty value, which becomes empty text. The
// returned string is a separate allocation, so it is copied and then freed.
std::string AttributeValue(xmlAttrPtr Attr) {
  xmlChar* value = xmlNodeListGetString(Attr->doc, Attr->children, 1);
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

}  // namespace

const std::string& TXmlItem::Attr(std::string_view AttrName) const {
  // Static, so that the returned reference outlives the call. Absent and empty attributes look the
  // same here; Has tells them apart.
  static const std::string Empty;
  for (const auto& [name, value] : Attributes)
    if (name == AttrName) return value;
  return Empty;
}

bool TXmlItem::Has(std::string_view AttrName) const {
  for (const auto& attribute : Attributes)
    if (attribute.first == AttrName) return true;
  return false;
}

TSafeXml::TSafeXml() = default;

TSafeXml::~TSafeXml() {
  if (Doc) xmlFreeDoc(static_cast<xmlDocPtr>(Doc));
}

bool TSafeXml::Parse(std::string_view Bytes, std::vector<std::string>& Errors) {
  TLibXmlScope scope;
  TErrorCollector collector{&Errors};
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) {
    Errors.push_back("out of memory");
    return false;
  }
  // The error and doctype callbacks receive only the parser context and find the collector through
  // this pointer, so it must be set before parsing starts.
  ctxt->_private = &collector;
  ctxt->sax->internalSubset = RefuseDoctype;
  ctxt->sax->serror = CollectParserError;
  // No entity substitution, no DTD loading, no network; libxml2's depth bound (256)
  // stays in force because XML_PARSE_HUGE is not given.
  const int options = XML_PARSE_NONET | XML_PARSE_NOWARNING;
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, Bytes.data(), static_cast<int>(Bytes.size()), "dorvi.xml", nullptr,
                                    options);
  // Read before the context is freed. A parse stopped at a doctype may not count as malformed, so
  // the refusal is tested separately.
  const bool wellFormed = ctxt->wellFormed && !collector.DoctypeRefused;
  xmlFreeParserCtxt(ctxt);
  // A tree may exist even though the document was refused; it is freed here so that Doc only ever
  // receives an accepted one.
  if (doc && (!wellFormed || !xmlDocGetRootElement(doc))) {
    if (wellFormed) collector.Add("the document has no root element");
    xmlFreeDoc(doc);
    doc = nullptr;
  }
  // Guarantees that a failed parse leaves at least one text, even when libxml2 reported none.
  if (!doc && Errors.empty()) collector.Add("the document cannot be read");
  collector.Finish();
  Doc = doc;
  return doc != nullptr;
}

void TSafeXml::Validate(const TSafeXml& Schema, std::vector<std::string>& SchemaErrors,
                        std::vector<std::string>& Errors) const {
  // Returns without any message, leaving both lists untouched, so the caller has to check Parsed
  // on both documents to tell this from a valid result.
  if (!Doc || !Schema.Doc) return;
  TLibXmlScope scope;
  TErrorCollector schemaCollector{&SchemaErrors};
  // The schema parser changes the document it reads; it gets a copy.
  xmlDocPtr schemaDoc = xmlCopyDoc(static_cast<xmlDocPtr>(Schema.Doc), 1);
  xmlSchemaParserCtxtPtr parser = schemaDoc ? xmlSchemaNewDocParserCtxt(schemaDoc) : nullptr;
  xmlSchemaPtr schema = nullptr;
  if (parser) {
    xmlSchemaSetParserStructuredErrors(parser, CollectError, &schemaCollector);
    schema = xmlSchemaParse(parser);
    xmlSchemaFreeParserCtxt(parser);
  }
  // Reached when the copy, the parser context or the schema itself could not be made. The copy is
  // still ours to free, as libxml2 does not take over a document handed in this way.
  if (!schema) {
    if (SchemaErrors.empty()) schemaCollector.Add("the schema cannot be read");
    schemaCollector.Finish();
    if (schemaDoc) xmlFreeDoc(schemaDoc);
    return;
  }
  TErrorCollector collector{&Errors};
  xmlSchemaValidCtxtPtr validator = xmlSchemaNewValidCtxt(schema);
  if (validator) {
    xmlSchemaSetValidStructuredErrors(validator, CollectError, &collector);
    const int result = xmlSchemaValidateDoc(validator, static_cast<xmlDocPtr>(Doc));
    // A non-zero result means invalid or an internal failure; if no error was reported for it,
    // this text keeps the failure from passing unnoticed.
    if (result != 0 && Errors.empty()) collector.Add("the document is not valid");
    xmlSchemaFreeValidCtxt(validator);
  } else {
    collector.Add("out of memory");
  }
  collector.Finish();
  // The schema was built from the copied document and can still point into it, so it goes first.
  xmlSchemaFree(schema);
  xmlFreeDoc(schemaDoc);
}

std::vector<TXmlItem> TSafeXml::Items() const {
  std::vector<TXmlItem> items;
  if (!Doc) return items;
  // Depth-first, iteratively: the parser bounds the depth, the walk need not rely on it.
  std::vector<std::pair<xmlNodePtr, int>> pending{{xmlDocGetRootElement(static_cast<xmlDocPtr>(Doc)), -1}};
  // The stack holds nodes with the index of their parent. For a root a with children b and d,
  // where b contains c, the result is a=0, b=1, c=2, d=3, with parents -1, 0, 1, 0.
  while (!pending.empty()) {
    auto [node, parent] = pending.back();
    pending.pop_back();
    TXmlItem item;
    item.Name = reinterpret_cast<const char*>(node->name);
    item.Line = static_cast<int>(xmlGetLineNo(node));
    item.Parent = parent;
    for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) {
      std::string name = reinterpret_cast<const char*>(attr->name);
      // The namespace is compared, not the prefix: xl:href bound to XLink becomes "xlink:href".
      // Attributes of other namespaces keep the prefix the document uses.
      if (attr->ns && attr->ns->href && xmlStrEqual(attr->ns->href, BAD_CAST XLinkNamespace))
        name = "xlink:" + name;
      else if (attr->ns && attr->ns->prefix)
        name = std::string(reinterpret_cast<const char*>(attr->ns->prefix)) + ":" + name;
      item.Attributes.emplace_back(std::move(name), AttributeValue(attr));
    }
    const int index = static_cast<int>(items.size());
    // A parent is stored before its children are pushed, so its index is valid here and lower than
    // theirs.
    if (parent >= 0) items[parent].Children.push_back(index);
    items.push_back(std::move(item));
    std::vector<xmlNodePtr> children;
    for (xmlNodePtr child = node->children; child; child = child->next)
      if (child->type == XML_ELEMENT_NODE) children.push_back(child);
    // Pushed in reverse, because the stack hands back the last one first; otherwise siblings would
    // come out backwards.
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.emplace_back(*it, index);
  }
  return items;
}
