/*
 * Checks the dossier XML tree: the exact text of an empty document, where the factories hang new
 * nodes, lookups by id, line breaks in the file text and validity against the schema. Every test
 * builds its own TDorviXml, and the fixture swaps in one version resource around it, because the
 * expected text holds a line with program name and version. FillCompleteDocument builds a tree
 * that the schema must accept; the rejection test builds it again for each case, spoils one detail
 * and expects the same validator to refuse it.
 */
#include <gtest/gtest.h>

#include "uDorviSchemaCheck.h"
#include "uDorviXml.h"
#include "uDorviXmlId.h"
#include "uVersionResource.h"

namespace {

class DorviXmlTest : public testing::Test {
 protected:
  // The setter hands back the resource that was installed before; it is kept so that TearDown can
  // put it back.
  void SetUp() override { Previous = SetProgramVersionResource(&ConverterVersionResource); }
  // Runs after a failed assertion too, so the next test starts from the resource that was there
  // before.
  void TearDown() override { SetProgramVersionResource(Previous); }
  const TVersionResource* Previous = nullptr;
};

// Sets attributes in the given order.
void SetAll(TDorviXmlBaseNode* Node,
            std::initializer_list<std::pair<const char*, std::string>> Values) {
  // Order matters, since a node writes its attributes in the order in which they first got a
  // value.
  for (const auto& [name, value] : Values) Node->SetAttribute(name, value);
}

// A document with every element kind, filled the way the conversion steps fill it.
void FillCompleteDocument(TDorviXml& Xml) {
  SetAll(Xml.VersionNode(), {{"version", "01.00"}, {"masterDate", "2004-03-07"},
                             {"issueDate", "2004-12-31"}});
  // The title holds quotes, an ampersand and angle brackets, and the byte FC alone is not valid
  // UTF-8, so writing this node has to escape one value and re-encode another.
  SetAll(Xml.HeaderNode(), {{"id", "IDH00042"}, {"dossierTitle", "Dossier \"A\" & <B>"},
                            {"uniqueDossierID", "ABCDEFGH"}, {"rapporteur", "M\xFCller"}});
  SetAll(Xml.AddCompany(), {{"id", "IDC00001"}, {"name", "Firma"}, {"countryCode", "DE"}});
  SetAll(Xml.AddProduct(), {{"id", "IDP00001"}, {"name", "P"}, {"annex", "false"}});
  SetAll(Xml.AddActiveSubstance(), {{"id", "IDSabc-1"}, {"cas", "50-00-0"}, {"annex", "1"}});
  // Comes after the product, because the schema refuses a product that follows a concentration.
  // Both references repeat ids set just above.
  SetAll(Xml.AddConcentration(), {{"id", "IDO00001"}, {"concentration", "10 g/l"},
                                  {"productId", "IDP00001"}, {"substanceId", "IDSabc-1"}});

  auto* document = Xml.AddDocument();
  SetAll(document, {{"id", "IDD00001"}, {"title", "Study\r\nreport"},
                    {"xlink:href", "../01.00/standard/documents/000/IDD00001.pdf"},
                    {"confidential", "false"}, {"addedVersion", "03.00"},
                    {"operation", "new"}, {"checksum", "0123456789abcdef0123456789abcdef"}});
  // Report data is added before the attachment; the rejection test reverses the two to get an
  // invalid document.
  SetAll(Xml.AddReportData(document),
         {{"id", "IDR00001"}, {"date", "1999-12-31"}, {"validDay", "true"},
          {"validMonth", "false"}, {"glp", "true"}, {"protect", "false"}});
  SetAll(Xml.AddAttachment(document),
         {{"id", "IDA23456"}, {"attachmentType", "rendition"}, {"title", "Study"},
          {"xlink:href", "../01.00/standard/attachments/000/IDD00001/Study_(123456).pdf"},
          {"checksum", "fedcba9876543210fedcba9876543210"}, {"addedVersion", "0.00"}});

  // A null parent puts the entry directly under the toc node; the next two entries are nested in
  // this one.
  auto* entry = Xml.AddTocEntry(nullptr);
  SetAll(entry, {{"id", "IDT00002"}, {"number", "1"}, {"title", "Section"}});
  auto* pages = Xml.AddTocEntry(entry);
  SetAll(pages, {{"id", "IDT00002r"}, {"number", "1"}, {"title", "Pages"}});
  Xml.AddDocumentRef(pages)->SetAttribute("docId", "IDD00001");
  auto* sub = Xml.AddTocEntry(entry);
  sub->SetAttribute("id", "IDT00003");
  Xml.AddDocumentRef(sub);  // a first page that no document holds: no docId
  // The target id is that of the sub entry above, so the two have to be changed together.
  SetAll(Xml.AddHyperlink(entry),
         {{"id", "IDL00001"}, {"sourceType", "document"}, {"sourcePage", "3"},
          {"targetType", "toc-entry"}, {"targetId", "IDT00003"}, {"targetX", "1.5"}});
  // A link with no source, page or target id must still be valid.
  SetAll(Xml.AddHyperlink(entry), {{"id", "IDL00002"}, {"targetType", "document"}});

  SetAll(Xml.AddAdditionalFile(),
         {{"id", "IDF00001"}, {"comment", "File no. 1: a.txt"},
          {"xlink:href", "../01.00/additional-files/a.txt"}, {"addedVersion", "01.00"},
          {"checksum", "00000000000000000000000000000000"}});
}

}  // namespace

TEST_F(DorviXmlTest, EmptyDocumentLineByLine) {
  TDorviXml xml;
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<?xml-stylesheet type=\"text/xsl\" href=\"utils/dorvi-3-0.xsl\"?>\r\n"
      "<!-- Converted by DCV Version 3.0.4 -->\r\n"
      "<dorvi-xml xmlVersion=\"03.00.00\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xsi:noNamespaceSchemaLocation=\"utils/dorvi-3-0.xsd\" "
      "xmlns:xlink=\"http://www.w3.org/1999/xlink\">\r\n"
      "  <version>\r\n"
      "    <header />\r\n"
      "    <toc />\r\n"
      "    <document-list />\r\n"
      "    <additional-files-list />\r\n"
      "  </version>\r\n"
      "</dorvi-xml>\r\n";
  EXPECT_EQ(xml.GetXml(), expected);
  // Both texts are equal here because each line already ends in CR LF, which leaves the file form
  // nothing to convert.
  EXPECT_EQ(xml.GetFileText(), expected);
  EXPECT_TRUE(ValidatesAgainstDorviSchema(expected));
}

TEST_F(DorviXmlTest, SkeletonAccessorsAndFactoriesPlaceNodes) {
  TDorviXml xml;
  EXPECT_EQ(xml.VersionNode()->Parent(), xml.Root());
  EXPECT_EQ(xml.Root()->FindByElementName("header"), xml.HeaderNode());
  EXPECT_EQ(xml.Root()->FindByElementName("toc"), xml.TocNode());
  EXPECT_EQ(xml.Root()->FindByElementName("document-list"), xml.DocumentListNode());
  EXPECT_EQ(xml.Root()->FindByElementName("additional-files-list"),
            xml.AdditionalFilesListNode());

  auto* company = xml.AddCompany();
  auto* product = xml.AddProduct();
  EXPECT_EQ(company->Parent(), xml.HeaderNode());
  // The product was added after the company, so it has to be the header's last child.
  EXPECT_EQ(xml.HeaderNode()->Children().back().get(), product);
  EXPECT_TRUE(company->Attributes().empty());
  auto* top = xml.AddTocEntry(nullptr);
  EXPECT_EQ(top->Parent(), xml.TocNode());
  EXPECT_EQ(xml.AddTocEntry(top)->Parent(), top);
  EXPECT_EQ(xml.AddDocument()->Parent(), xml.DocumentListNode());
  EXPECT_EQ(xml.AddAdditionalFile()->Parent(), xml.AdditionalFilesListNode());
  // A reference needs a real parent; null does not fall back to the toc node as it does for
  // AddTocEntry.
  EXPECT_THROW(xml.AddDocumentRef(nullptr), std::invalid_argument);
}

// Header and toc lookups ignore letter case; the document list's does not.
TEST_F(DorviXmlTest, IdLookups) {
  TDorviXml xml;
  xml.AddCompany()->SetAttribute("id", "IDC00001");
  auto* product = xml.AddProduct();
  product->SetAttribute("id", "IDP00001");
  // The inner call makes a top entry without an id, the outer one nests a second entry in it, so
  // the lookup has to go below the first level.
  auto* entry = xml.AddTocEntry(xml.AddTocEntry(nullptr));
  entry->SetAttribute("id", "IDT00001");
  auto* document = xml.AddDocument();
  document->SetAttribute("id", "IDD00001");

  EXPECT_EQ(xml.FindInHeader("idp00001"), product);
  EXPECT_EQ(xml.FindInHeader("IDP00002"), nullptr);
  EXPECT_EQ(xml.FindTocEntry("idt00001"), entry);
  EXPECT_EQ(xml.DocumentListNode()->DocumentById("IDD00001"), document);
  EXPECT_EQ(xml.DocumentListNode()->DocumentById("idd00001"), nullptr);
}

TEST_F(DorviXmlTest, FileTextWritesEveryLineBreakAsCrLf) {
  TDorviXml xml;
  xml.HeaderNode()->SetAttribute("dossierTitle", "a\nb\rc\r\nd");
  const std::string text = xml.GetXml();
  EXPECT_NE(text.find("dossierTitle=\"a\nb\rc\r\nd\""), std::string::npos);
  const std::string file = xml.GetFileText();
  EXPECT_NE(file.find("dossierTitle=\"a\r\nb\r\nc\r\nd\""), std::string::npos);
  // The lone LF and the lone CR each grow by one byte, while the existing CR LF pair and the line
  // ends of the markup stay as they are: 1 + 1 = 2.
  EXPECT_EQ(file.size(), text.size() + 2);
  EXPECT_TRUE(file.ends_with("</dorvi-xml>\r\n"));
}

TEST_F(DorviXmlTest, CompleteDocumentValidatesAgainstSchema) {
  TDorviXml xml;
  FillCompleteDocument(xml);
  const std::string file = xml.GetFileText();
  // The single byte FC is read as Latin-1 and comes out as the UTF-8 pair C3 BC.
  EXPECT_NE(file.find("rapporteur=\"M\xC3\xBCller\""), std::string::npos);
  EXPECT_NE(file.find("dossierTitle=\"Dossier &quot;A&quot; &amp; &lt;B&gt;\""),
            std::string::npos);
  EXPECT_TRUE(ValidatesAgainstDorviSchema(file)) << file;
}

// The schema has to reject what the converter never writes, else it proves nothing.
TEST_F(DorviXmlTest, SchemaRejectsMisplacedElementsAndValues) {
  struct Case {
    const char* name;
    std::function<void(TDorviXml&)> spoil;
  } cases[] = {
      {"company under toc", [](TDorviXml& x) { new TDorviXmlCompanyNode(x.TocNode()); }},
      {"attachment before report data",
       [](TDorviXml& x) {
         auto* d = x.DocumentListNode()->DocumentById("IDD00001");
         // MoveTo appends even when the new parent is the present one, so report data, attachment
         // becomes attachment, report data.
         d->Children().front()->MoveTo(d);
       }},
      {"product after concentration",
       [](TDorviXml& x) { x.AddProduct()->SetAttribute("id", "IDP00009"); }},
      {"toc entry without id", [](TDorviXml& x) { x.AddTocEntry(nullptr); }},
      {"wrong id prefix",
       [](TDorviXml& x) { x.FindTocEntry("IDT00003")->SetAttribute("id", "IDD00003"); }},
      {"checksum in upper case",
       [](TDorviXml& x) {
         x.DocumentListNode()->DocumentById("IDD00001")->SetAttribute(
             "checksum", "0123456789ABCDEF0123456789ABCDEF");
       }},
      {"undeclared attribute", [](TDorviXml& x) { x.HeaderNode()->SetAttribute("x", "1"); }},
      {"unknown attachment type",
       [](TDorviXml& x) {
         // Searching from the root reaches the attachment inside its document without naming the
         // levels between.
         x.Root()->FindByAttribute("id", "IDA23456")->SetAttribute("attachmentType", "pdf");
       }},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh complete document, so a refusal can come only from its own change and
    // not from an earlier one.
    TDorviXml xml;
    FillCompleteDocument(xml);
    c.spoil(xml);
    // The validator also returns false when xmllint cannot be started, so these results count only
    // together with the tests above that expect true.
    EXPECT_FALSE(ValidatesAgainstDorviSchema(xml.GetFileText())) << c.name;
  }
}
