#include <gtest/gtest.h>

#include "uDorviXml.h"

namespace {

// A document list with documents of the given page ranges, entered as the document
// step enters them: the node's range, then the page table.
struct Documents {
  TDorviXml Xml;
  TDorviXmlDocumentListNode* List = Xml.DocumentListNode();

  TDorviXmlDocumentNode* Add(const char* Id, int First, int Last) {
    auto* document = Xml.AddDocument();
    document->SetAttribute("id", Id);
    document->FirstPage = First;
    document->LastPage = Last;
    List->SetPageRange(First, Last, Id);
    return document;
  }
};

}  // namespace

TEST(PageTable, RangeOnEmptyTable) {
  Documents d;
  d.List->SetPageRange(3, 5, "IDD00001");
  EXPECT_EQ(d.List->PageDocumentsCount(), 6u);
  for (int page : {0, 1, 2, 6, -1}) EXPECT_EQ(d.List->DocumentIdOfPage(page), "") << page;
  for (int page : {3, 4, 5}) EXPECT_EQ(d.List->DocumentIdOfPage(page), "IDD00001") << page;
}

TEST(PageTable, RangeEdges) {
  Documents d;
  d.List->SetPageRange(5, 4, "IDD00001");  // last below first: grows, sets nothing
  EXPECT_EQ(d.List->PageDocumentsCount(), 5u);
  EXPECT_EQ(d.List->DocumentIdOfPage(4), "");
  d.List->SetPageRange(1, 2, "IDD00002");  // never shrinks
  EXPECT_EQ(d.List->PageDocumentsCount(), 5u);
  d.List->SetPageRange(-3, 0, "IDD00003");  // pages below 0 have no entry
  EXPECT_EQ(d.List->DocumentIdOfPage(0), "IDD00003");
  EXPECT_EQ(d.List->DocumentIdOfPage(1), "IDD00002");
}

// The table holds the last writer of a page, the search the first document.
TEST(PageTable, OverlappingRangesTableAndSearchDiffer) {
  Documents d;
  auto* a = d.Add("IDD00001", 1, 4);
  auto* b = d.Add("IDD00002", 3, 6);
  EXPECT_EQ(d.List->DocumentIdOfPage(3), "IDD00002");
  EXPECT_EQ(d.List->DocumentOfPage(3), a);
  EXPECT_EQ(d.List->DocumentOfPage(6), b);
  EXPECT_EQ(d.List->DocumentOfPage(7), nullptr);
}

TEST(PageTable, PageTexts) {
  Documents d;
  d.Add("IDD00001", 0, 2);
  d.Add("IDD00002", 10, 20);
  struct Case {
    const char* text;
    const char* id;
    const char* inDocument;
  } cases[] = {
      {"12", "IDD00002", "3"}, {"10", "IDD00002", "1"}, {"20", "IDD00002", "11"},
      {"+1", "IDD00001", "2"}, {"21", "", ""},          {"-1", "", ""},
      // Not a number: the id lookup reads -1 (nothing), the page lookup reads 0.
      {"x", "", "1"},          {"", "", "1"},            {"12a", "", "1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(d.List->DocumentIdOfPageText(c.text), c.id) << c.text;
    EXPECT_EQ(d.List->PageInDocument(c.text), c.inDocument) << c.text;
  }
}

TEST(PageTable, NonNumericPageInDocumentFindsNothingWhenPageZeroIsUncovered) {
  Documents d;
  d.Add("IDD00001", 1, 5);
  EXPECT_EQ(d.List->PageInDocument("abc"), "");
}

TEST(PageTable, DestroyedDocumentLeavesTheSearch) {
  Documents d;
  auto* a = d.Add("IDD00001", 1, 4);
  auto* b = d.Add("IDD00002", 1, 4);
  a->Destroy();
  EXPECT_EQ(d.List->DocumentOfPage(2), b);
  EXPECT_EQ(d.List->DocumentById("IDD00001"), nullptr);
}

// Documents are made volume by volume, so the list is not in page order; the page search
// must still find the document that holds a page, and follow documents that are added
// or removed between searches.
TEST(PageTable, DocumentOfPageInListOrderNotPageOrder) {
  Documents d;
  auto* first = d.Add("IDD00001", 20, 29);
  d.Add("IDD00002", 1, 4);
  auto* third = d.Add("IDD00003", 5, 9);
  auto* fourth = d.Add("IDD00004", 30, 30);
  struct Case {
    int page;
    const char* id;
    const char* inDocument;
  } cases[] = {
      {0, "", ""},          {1, "IDD00002", "1"},  {4, "IDD00002", "4"},
      {5, "IDD00003", "1"}, {9, "IDD00003", "5"},  {10, "", ""},
      {19, "", ""},         {20, "IDD00001", "1"}, {29, "IDD00001", "10"},
      {30, "IDD00004", "1"}, {31, "", ""},
  };
  for (const auto& c : cases) {
    const auto* found = d.List->DocumentOfPage(c.page);
    EXPECT_EQ(found ? found->GetAttribute("id") : "", c.id) << c.page;
    EXPECT_EQ(d.List->PageInDocument(std::to_string(c.page)), c.inDocument) << c.page;
  }

  third->Destroy();
  EXPECT_EQ(d.List->DocumentOfPage(7), nullptr);
  auto* fifth = d.Add("IDD00005", 5, 9);
  EXPECT_EQ(d.List->DocumentOfPage(7), fifth);
  EXPECT_EQ(d.List->PageInDocument("7"), "3");

  fourth->LastPage = 40;
  EXPECT_EQ(d.List->DocumentOfPage(35), fourth);
  EXPECT_EQ(d.List->PageInDocument("35"), "6");
  EXPECT_EQ(d.List->DocumentOfPage(20), first);
}

// The table keeps runs of pages; every mix of overlapping writes, empty ids included,
// must read back as a plain page-by-page table would.
TEST(PageTable, RunsReadLikeAPageByPageTable) {
  TDorviXml xml;
  TDorviXmlDocumentListNode* list = xml.DocumentListNode();
  std::vector<std::string> model;
  unsigned seed = 12345;
  auto next = [&seed](unsigned n) { return (seed = seed * 1103515245u + 12345u) / 65536u % n; };
  for (int write = 0; write < 400; ++write) {
    const int first = int(next(60)) - 5, last = first + int(next(15)) - 2;
    const std::string id = next(5) == 0 ? "" : "IDD" + std::to_string(write);
    list->SetPageRange(first, last, id);
    if (last >= 0) {
      if (model.size() < size_t(last) + 1) model.resize(size_t(last) + 1);
      for (int page = std::max(first, 0); page <= last; ++page) model[size_t(page)] = id;
    }
    ASSERT_EQ(list->PageDocumentsCount(), model.size());
    for (int page = -1; page <= int(model.size()); ++page) {
      const std::string want = page >= 0 && size_t(page) < model.size() ? model[size_t(page)] : "";
      ASSERT_EQ(list->DocumentIdOfPage(page), want) << "write " << write << ", page " << page;
    }
  }
}

TEST(PageTable, PageNumbersNearTheLimitCostOneRun) {
  Documents d;
  d.Add("IDD00001", 1, 3);
  d.Add("IDD00002", 2147483000, 2147483647);
  EXPECT_EQ(d.List->PageDocumentsCount(), 2147483648u);
  EXPECT_EQ(d.List->DocumentIdOfPage(2147483647), "IDD00002");
  EXPECT_EQ(d.List->DocumentIdOfPage(2147482999), "");
  EXPECT_EQ(d.List->DocumentIdOfPage(3), "IDD00001");
}
