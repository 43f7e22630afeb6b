#pragma once
// The element node of dorvi.xml: ordered attributes, owned children, a parent link,
// and the writer that turns a subtree into its exact text form.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TDorviXmlBaseNode {
 public:
  using TChildren = std::vector<std::unique_ptr<TDorviXmlBaseNode>>;

  // ElementName and DeclaredAttributes (comma-separated) must be static texts: every
  // node of a class shares them. A node given a Parent must be created with new; it is
  // appended to the parent's children, and the parent owns it from then on.
  TDorviXmlBaseNode(std::string_view ElementName, std::string_view DeclaredAttributes,
                    TDorviXmlBaseNode* Parent);
  // Destroys the children (last first), then detaches the node from its parent.
  virtual ~TDorviXmlBaseNode();

  TDorviXmlBaseNode(const TDorviXmlBaseNode&) = delete;
  TDorviXmlBaseNode& operator=(const TDorviXmlBaseNode&) = delete;

  // Destroys this node and its subtree and removes it from its parent's children.
  void Destroy();

  // Entries "name=value" in output order; no entry has an empty value.
  const std::vector<std::string>& Attributes() const { return FAttributes; }
  const TChildren& Children() const { return FChildren; }
  TDorviXmlBaseNode* Parent() const { return FParent; }
  std::string_view DeclaredAttributes() const { return FDeclaredAttributes; }
  std::string_view ElementName() const { return FElementName; }

  // The element with its subtree as text, written at depth 0.
  virtual std::string GetXml() const;
  // Appends the element with its subtree, indented for Depth, to Out.
  void WriteXml(std::string& Out, int Depth) const;
  // Reserves room in Out for WriteXml(Out, Depth), estimated from the subtree.
  void ReserveXml(std::string& Out, int Depth) const;
  // The attribute part of the start tag: ` name="value"` per entry.
  std::string GetAttributesXml() const;
  void WriteAttributesXml(std::string& Out) const;

  // The value of the attribute Name (letter case ignored); empty when absent.
  std::string GetAttribute(std::string_view Name) const;
  // A non-empty Value replaces an existing entry in its place (now spelt as Name) or
  // appends a new one; an empty Value removes the entry.
  void SetAttribute(std::string_view Name, std::string_view Value);
  // Removes the first entry whose whole text "name=value" equals Text, case ignored.
  void RemoveAttributeEntry(std::string_view Text);

  // Pre-order searches of this subtree (this node first); none when nothing matches.
  // Values and names compare with ASCII letter case ignored.
  TDorviXmlBaseNode* FindByAttribute(std::string_view Name, std::string_view Value) const;
  TDorviXmlBaseNode* FindByElementName(std::string_view Name) const;

  // Moves this node to the end of NewParent's children.
  void MoveTo(TDorviXmlBaseNode* NewParent);

 protected:
  // Called after a child joined or left Children(), so that a node can drop what it
  // derived from its children. The children that leave a node while it is destroyed
  // reach only this empty base version.
  virtual void ChildrenChanged() {}

 private:
  // Releases the owning pointer of Child from FChildren without destroying it.
  void DetachChild(const TDorviXmlBaseNode* Child);

  std::vector<std::string> FAttributes;
  TChildren FChildren;
  TDorviXmlBaseNode* FParent = nullptr;
  std::string_view FDeclaredAttributes;
  std::string_view FElementName;
};
