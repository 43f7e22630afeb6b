/*
 * Exercises the general XML node on small hand-made trees: attribute order and lookup, written
 * text, searches, removal and moving. A node made with new and a parent pointer enters that
 * parent's child list at once, at the end, so the order of the new expressions is the document
 * order that the tests rely on. Roots are local variables made with a null parent. The attribute
 * cases are lists of small edit functions, run one after another on a fresh node.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "uDorviXmlBaseNode.h"

namespace {

using TEdit = std::function<void(TDorviXmlBaseNode&)>;

// The function keeps the two pointers and not the text behind them, which works because the
// callers pass string literals.
TEdit Set(const char* Name, const char* Value) {
  return [=](TDorviXmlBaseNode& n) { n.SetAttribute(Name, Value); };
}
// Entry is the whole stored text, name=value, and not just a name.
TEdit Remove(const char* Entry) {
  return [=](TDorviXmlBaseNode& n) { n.RemoveAttributeEntry(Entry); };
}

// The element names of a node's children, in order.
std::string ChildNames(const TDorviXmlBaseNode& Node) {
  std::string names;
  for (const auto& child : Node.Children()) {
    // A child whose link back is broken changes the returned text, so one string comparison checks
    // both order and parent links. Each name is followed by a space, also the last: "a c ".
    if (child->Parent() != &Node) return "wrong parent";
    names += std::string(child->ElementName()) + " ";
  }
  return names;
}

}  // namespace

// The attribute part of the start tag after a series of set, reset and remove calls.
TEST(XmlBaseNode, AttributeOrderFollowsFirstNonEmptyValue) {
  struct Case {
    const char* name;
    std::vector<TEdit> edits;
    const char* xml;
  } cases[] = {
      {"set again keeps place", {Set("title", "a"), Set("id", "1"), Set("title", "b")},
       R"( title="b" id="1")"},
      {"reset after removal goes last",
       {Set("title", "a"), Set("id", "1"), Set("title", ""), Set("title", "c")},
       R"( id="1" title="c")"},
      {"other case replaces in place with new name",
       {Set("id", "x"), Set("title", "t"), Set("ID", "y")}, R"( ID="y" title="t")"},
      {"empty value on absent name does nothing", {Set("id", "1"), Set("title", "")},
       R"( id="1")"},
      {"undeclared names are kept", {Set("anything", "v")}, R"( anything="v")"},
      {"value may hold equals signs", {Set("href", "a=b=c")}, R"( href="a=b=c")"},
      {"remove entry ignores case", {Set("title", "Ab"), Set("id", "1"), Remove("TITLE=aB")},
       R"( id="1")"},
      {"remove entry needs the whole text", {Set("title", "ab"), Remove("title=a")},
       R"( title="ab")"},
      {"no attributes", {}, ""},
  };
  // In the second case, title=a and id=1 are stored, the empty value removes title, and title=c is
  // then appended behind id. The result starts with a space, so it can directly follow the element
  // name, and is empty without attributes.
  for (const auto& c : cases) {
    TDorviXmlBaseNode node("toc-entry", "id,number,title", nullptr);
    for (const auto& edit : c.edits) edit(node);
    EXPECT_EQ(node.GetAttributesXml(), c.xml) << c.name;
  }
}

TEST(XmlBaseNode, GetAttributeIgnoresNameCase) {
  TDorviXmlBaseNode node("document", "", nullptr);
  node.SetAttribute("xlink:href", "../a=b.pdf");
  EXPECT_EQ(node.GetAttribute("XLINK:HREF"), "../a=b.pdf");
  // A name must match as a whole; the part before the colon is not enough.
  EXPECT_EQ(node.GetAttribute("xlink"), "");
  // Name and value share one string, so the first equals sign separates them and later ones belong
  // to the value.
  EXPECT_EQ(node.Attributes(), std::vector<std::string>{"xlink:href=../a=b.pdf"});
}

TEST(XmlBaseNode, WritesEmptyAndNestedElementsWithIndentation) {
  TDorviXmlBaseNode root("a", "", nullptr);
  auto* b = new TDorviXmlBaseNode("b", "", &root);
  new TDorviXmlBaseNode("c", "", b);
  b->SetAttribute("id", "1");
  new TDorviXmlBaseNode("d", "", &root);
  EXPECT_EQ(root.GetXml(),
            "<a>\r\n"
            "  <b id=\"1\">\r\n"
            "    <c />\r\n"
            "  </b>\r\n"
            "  <d />\r\n"
            "</a>\r\n");
  // WriteXml appends to what is there. Level 2 means four spaces for the node itself and six for
  // its child.
  std::string out = "x";
  b->WriteXml(out, 2);
  EXPECT_EQ(out, "x    <b id=\"1\">\r\n      <c />\r\n    </b>\r\n");
}

// Pre-order: the node itself, then each child's whole subtree before the next child.
TEST(XmlBaseNode, SearchesReturnFirstMatchInDocumentOrder) {
  TDorviXmlBaseNode toc("toc", "", nullptr);
  auto* first = new TDorviXmlBaseNode("toc-entry", "", &toc);
  auto* nested = new TDorviXmlBaseNode("toc-entry", "", first);
  auto* deepRef = new TDorviXmlBaseNode("document-ref", "", nested);
  deepRef->SetAttribute("docId", "IDD00002");
  auto* second = new TDorviXmlBaseNode("toc-entry", "", &toc);
  auto* laterRef = new TDorviXmlBaseNode("document-ref", "", second);
  laterRef->SetAttribute("docId", "IDD00002");
  second->SetAttribute("title", "\xC4rger");

  // The reference in the first entry's subtree wins, although it lies deeper than the one under
  // the second entry.
  EXPECT_EQ(toc.FindByAttribute("docId", "IDD00002"), deepRef);
  EXPECT_EQ(toc.FindByAttribute("DOCID", "idd00002"), deepRef);
  EXPECT_EQ(second->FindByAttribute("docId", "IDD00002"), laterRef);
  EXPECT_EQ(toc.FindByAttribute("docId", "IDD00003"), nullptr);
  // Only ASCII letters fold; other bytes compare exactly.
  EXPECT_EQ(toc.FindByAttribute("title", "\xE4rger"), nullptr);
  // The byte C4 is the same on both sides, and only RGER has to fold to match.
  EXPECT_EQ(toc.FindByAttribute("title", "\xC4RGER"), second);
  // An absent attribute reads as empty: the search starts with the node itself.
  EXPECT_EQ(toc.FindByAttribute("docId", ""), &toc);
  EXPECT_EQ(toc.FindByElementName("toc-entry"), first);
  EXPECT_EQ(toc.FindByElementName("DOCUMENT-REF"), deepRef);
  EXPECT_EQ(toc.FindByElementName("toc"), &toc);
}

TEST(XmlBaseNode, DestroyingAMiddleChildKeepsTheOthersInOrder) {
  TDorviXmlBaseNode parent("p", "", nullptr);
  new TDorviXmlBaseNode("a", "", &parent);
  auto* middle = new TDorviXmlBaseNode("b", "", &parent);
  new TDorviXmlBaseNode("inner", "", middle);
  new TDorviXmlBaseNode("c", "", &parent);
  // Takes the inner node along with it, as the written text below shows.
  middle->Destroy();
  EXPECT_EQ(ChildNames(parent), "a c ");
  EXPECT_EQ(parent.GetXml(), "<p>\r\n  <a />\r\n  <c />\r\n</p>\r\n");
  // Plain delete takes the child out of the parent's list as well, just as Destroy does.
  delete parent.Children().back().get();
  EXPECT_EQ(ChildNames(parent), "a ");
}

TEST(XmlBaseNode, MoveToAppendsUnderNewParent) {
  TDorviXmlBaseNode toc("toc", "", nullptr);
  auto* entry = new TDorviXmlBaseNode("toc-entry", "", &toc);
  auto* ref = new TDorviXmlBaseNode("document-ref", "", entry);
  auto* pages = new TDorviXmlBaseNode("toc-entry", "", entry);
  ref->MoveTo(pages);
  EXPECT_EQ(ref->Parent(), pages);
  EXPECT_EQ(ChildNames(*entry), "toc-entry ");
  EXPECT_EQ(ChildNames(*pages), "document-ref ");
  // The target lies inside the entry, so the move would close a ring. It is refused before
  // anything changes, and the old parent link still holds.
  EXPECT_THROW(entry->MoveTo(pages), std::invalid_argument);
  EXPECT_EQ(pages->Parent(), entry);
}
