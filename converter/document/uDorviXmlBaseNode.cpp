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

template <typename TEntries>
auto FindEntry(TEntries& Entries, std::string_view Name) {
  return std::find_if(Entries.begin(), Entries.end(), [Name](const std::string& Entry) {
    return SameText(EntryName(Entry), Name);
  });
}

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
  it->release();
  FChildren.erase(std::next(it).base());
}

void TDorviXmlBaseNode::MoveTo(TDorviXmlBaseNode* NewParent) {
  for (const TDorviXmlBaseNode* p = NewParent; p; p = p->FParent)
    if (p == this) throw std::invalid_argument("A node cannot be moved below itself");
  if (FParent) FParent->DetachChild(this);
  NewParent->FChildren.emplace_back(this);
  FParent = NewParent;
}

std::string TDorviXmlBaseNode::GetXml() const {
  std::string out;
  WriteXml(out, 0);
  return out;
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
    Out += ' ';
    Out += EntryName(entry);
    Out += "=\"";
    WriteAttributeValueXml(Out, EntryValue(entry));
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
    return SameText(it == Node.FAttributes.end() ? std::string_view() : EntryValue(*it), Value);
  });
}

TDorviXmlBaseNode* TDorviXmlBaseNode::FindByElementName(std::string_view Name) const {
  return FindPreOrder(this, [Name](const TDorviXmlBaseNode& Node) {
    return SameText(Node.FElementName, Name);
  });
}
