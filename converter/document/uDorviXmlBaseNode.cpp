/*
 * Keeps a tree of XML elements in which a parent owns its children, and turns a subtree into
 * indented text. The constructor, the destructor and MoveTo keep child list and parent pointer in
 * step and tell the parent through ChildrenChanged. Attributes are plain name=value strings, which
 * the lookups split at the first equals sign. For output, ReserveXml sizes the buffer first and
 * WriteXml then appends to it recursively, passing each value through WriteAttributeValueXml.
 */
#include "uDorviXmlBaseNode.h"

#include <algorithm>
#include <stdexcept>

#include "uDorviXmlValue.h"
#include "uTextFunctions.h"

namespace {

// The name part of an entry "name=value".
std::string_view EntryName(std::string_view Entry) {
  return Entry.substr(0, Entry.find('='));
}

std::string_view EntryValue(std::string_view Entry) {
  const auto pos = Entry.find('=');
  return pos == std::string_view::npos ? std::string_view() : Entry.substr(pos + 1);
}

// True when Entry's name part equals Name, letter case ignored. A name holds no equals
// sign, so Name matches when it is followed by one in Entry.
bool HasName(std::string_view Entry, std::string_view Name) {
  // The size test comes first so that the index stays inside Entry. The name id matches ID=7 but
  // not idx=7, where an x stands in place of the equals sign.
  return Entry.size() > Name.size() && Entry[Name.size()] == '=' &&
         SameText(Entry.substr(0, Name.size()), Name);
}

template <typename TEntries>
auto FindEntry(TEntries& Entries, std::string_view Name) {
  // Without this test the name a=b would match the entry a=b=c, whose name part is just a.
  if (Name.find('=') != std::string_view::npos) return Entries.end();
  return std::find_if(Entries.begin(), Entries.end(),
                      [Name](const std::string& Entry) { return HasName(Entry, Name); });
}

// Roughly the bytes WriteXml produces for Node at Depth (values before escaping), so
// that the text buffer is allocated once instead of growing through many copies.
std::size_t EstimatedXmlSize(const TDorviXmlBaseNode& Node, std::size_t Depth) {
  // Counts a start and an end tag, each with indent, name and 8 bytes for brackets and line break.
  // For toc at depth 1 this gives 2 * (2 + 3 + 8) = 26, while the two tags take 19.
  std::size_t size = 2 * (2 * Depth + Node.ElementName().size() + 8);
  for (const std::string& entry : Node.Attributes()) size += entry.size() + 4;
  for (const auto& child : Node.Children()) size += EstimatedXmlSize(*child, Depth + 1);
  return size;
}

// Tests a node before its children and stops at the first hit, so the result is the first match in
// document order. The const_cast lets the const searches hand out a node that the caller may
// change.
template <typename TMatch>
TDorviXmlBaseNode* FindPreOrder(const TDorviXmlBaseNode* Node, const TMatch& Match) {
  if (Match(*Node)) return const_cast<TDorviXmlBaseNode*>(Node);
  for (const auto& child : Node->Children())
    if (TDorviXmlBaseNode* found = FindPreOrder(child.get(), Match)) return found;
  return nullptr;
}

}  // namespace

TDorviXmlBaseNode::TDorviXmlBaseNode(std::string_view ElementName,
                                     std::string_view DeclaredAttributes,
                                     TDorviXmlBaseNode* Parent)
    : FDeclaredAttributes(DeclaredAttributes), FElementName(ElementName) {
  if (Parent) {
    Parent->FChildren.emplace_back(this);
    FParent = Parent;
    // The derived part of this node does not exist yet, so an override that runs here must not
    // depend on the class of the new child.
    Parent->ChildrenChanged();
  }
}

TDorviXmlBaseNode::~TDorviXmlBaseNode() {
  // Each child unlinks itself from FChildren while it is destroyed.
  while (!FChildren.empty()) delete FChildren.back().get();
  if (FParent) FParent->DetachChild(this);
}

void TDorviXmlBaseNode::Destroy() { delete this; }

void TDorviXmlBaseNode::DetachChild(const TDorviXmlBaseNode* Child) {
  // Searched from the end: children are mostly destroyed last first.
  const auto it = std::find_if(FChildren.rbegin(), FChildren.rend(),
                               [Child](const auto& Owned) { return Owned.get() == Child; });
  if (it == FChildren.rend()) return;
  // Gives up ownership before the erase; otherwise erasing the entry would delete a node that is
  // already being destroyed or is about to move.
  it->release();
  FChildren.erase(std::next(it).base());
  ChildrenChanged();
}

void TDorviXmlBaseNode::MoveTo(TDorviXmlBaseNode* NewParent) {
  // Walks from NewParent, which must not be null, up to the root before any link changes, so a
  // refused move leaves the tree as it was.
  for (const TDorviXmlBaseNode* p = NewParent; p; p = p->FParent)
    if (p == this) throw std::invalid_argument("A node cannot be moved below itself");
  if (FParent) FParent->DetachChild(this);
  NewParent->FChildren.emplace_back(this);
  FParent = NewParent;
  NewParent->ChildrenChanged();
}

std::string TDorviXmlBaseNode::GetXml() const {
  std::string out;
  ReserveXml(out, 0);
  WriteXml(out, 0);
  return out;
}

void TDorviXmlBaseNode::ReserveXml(std::string& Out, int Depth) const {
  const std::size_t estimate = EstimatedXmlSize(*this, static_cast<std::size_t>(Depth));
  // The extra eighth leaves room for values that grow by escaping; a low estimate only costs
  // another allocation. Out.size() covers text already written, such as the root's prologue.
  Out.reserve(Out.size() + estimate + estimate / 8);
}

void TDorviXmlBaseNode::WriteXml(std::string& Out, int Depth) const {
  const std::size_t indent = 2 * static_cast<std::size_t>(Depth);
  Out.append(indent, ' ');
  Out += '<';
  Out += FElementName;
  WriteAttributesXml(Out);
  if (FChildren.empty()) {
    Out += " />\r\n";
    return;
  }
  Out += ">\r\n";
  for (const auto& child : FChildren) child->WriteXml(Out, Depth + 1);
  Out.append(indent, ' ');
  Out += "</";
  Out += FElementName;
  Out += ">\r\n";
}

std::string TDorviXmlBaseNode::GetAttributesXml() const {
  std::string out;
  WriteAttributesXml(out);
  return out;
}

void TDorviXmlBaseNode::WriteAttributesXml(std::string& Out) const {
  for (const std::string& entry : FAttributes) {
    const std::string_view name = EntryName(entry);
    Out += ' ';
    Out += name;
    Out += "=\"";
    // Skips the name and its equals sign, which SetAttribute puts into each entry.
    WriteAttributeValueXml(Out, std::string_view(entry).substr(name.size() + 1));
    Out += '"';
  }
}

std::string TDorviXmlBaseNode::GetAttribute(std::string_view Name) const {
  const auto it = FindEntry(FAttributes, Name);
  return it == FAttributes.end() ? std::string() : std::string(EntryValue(*it));
}

void TDorviXmlBaseNode::SetAttribute(std::string_view Name, std::string_view Value) {
  const auto it = FindEntry(FAttributes, Name);
  if (Value.empty()) {
    if (it != FAttributes.end()) FAttributes.erase(it);
    return;
  }
  // The new entry is complete before the old one is overwritten, so Value may point into the entry
  // it replaces.
  std::string entry;
  entry.reserve(Name.size() + 1 + Value.size());
  entry.append(Name).append(1, '=').append(Value);
  if (it != FAttributes.end())
    *it = std::move(entry);
  else
    FAttributes.push_back(std::move(entry));
}

void TDorviXmlBaseNode::RemoveAttributeEntry(std::string_view Text) {
  const auto it = std::find_if(FAttributes.begin(), FAttributes.end(),
                               [Text](const std::string& Entry) { return SameText(Entry, Text); });
  if (it != FAttributes.end()) FAttributes.erase(it);
}

TDorviXmlBaseNode* TDorviXmlBaseNode::FindByAttribute(std::string_view Name,
                                                      std::string_view Value) const {
  return FindPreOrder(this, [&](const TDorviXmlBaseNode& Node) {
    const auto it = FindEntry(Node.FAttributes, Name);
    // A missing attribute compares as empty, so an empty Value finds the first node without Name,
    // which may be this node itself.
    return SameText(it == Node.FAttributes.end() ? std::string_view() : EntryValue(*it), Value);
  });
}

TDorviXmlBaseNode* TDorviXmlBaseNode::FindByElementName(std::string_view Name) const {
  return FindPreOrder(this, [Name](const TDorviXmlBaseNode& Node) {
    return SameText(Node.FElementName, Name);
  });
}
