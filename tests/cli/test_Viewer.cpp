// The viewer of a converted submission, opened in a headless browser with the fragments
// that links point to, and the stylesheet that dorvi.xml names, applied by xsltproc.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "uHeadlessViewer.h"
#include "uSubmissionFiles.h"
#include "uTestProgram.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// A file that cannot be opened gives an empty string, which XmlElements turns into an empty list,
// so the size checks in the tests report it.
std::string ReadText(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// The ids of the elements named Name in dorvi.xml, in document order.
std::vector<std::string> IdsOf(const std::vector<TXmlElement>& Elements, const std::string& Name) {
  // An element of that name without an id makes at() throw, which fails the test instead of
  // leaving a gap in the list.
  std::vector<std::string> Ids;
  for (const auto& E : Elements)
    if (E.Name == Name) Ids.push_back(E.Attributes.at("id"));
  return Ids;
}

class Viewer : public testing::Test {
protected:
  static void SetUpTestSuite() {
    Work = new TTempFolder;
    Home = new TTestHome;
    const TRunResult Sample =
        RunProgram({ProgramPath("dorvi-sample"), "--pages", "60", "--documents", "4", "--attachments", "2",
                    Work->Path() + "sample"},
                   *Home);
    ASSERT_EQ(Sample.ExitStatus, 0) << Sample.Err;
    // The path of the index volume is the last line printed. The search starts at size - 2 to step
    // over the final newline: for "a\nb\n" it starts at 2, finds the newline at 1 and takes "b\n",
    // and pop_back leaves "b". With a single line rfind gives npos, and npos + 1 is 0, so the
    // whole text is taken.
    std::string IndexVolume = Sample.Out.substr(Sample.Out.rfind('\n', Sample.Out.size() - 2) + 1);
    IndexVolume.pop_back();
    const TRunResult Run = RunProgram(
        {ProgramPath("dorvi-convert"), "--assume-yes", IndexVolume, Work->Path() + "out/"}, *Home);
    ASSERT_EQ(Run.ExitStatus, 0) << Run.Out << Run.Err;
    // The folder is recognised by its index.html, so the test need not know how the converter
    // names the levels below out/.
    for (const auto& Entry : fs::recursive_directory_iterator(Work->Path() + "out/"))
      if (Entry.path().filename() == "index.html") Folder = new std::string(Entry.path().parent_path().string() + "/");
    ASSERT_NE(Folder, nullptr);
  }
  static void TearDownTestSuite() {
    delete Folder;
    delete Home;
    delete Work;
    Folder = nullptr;
  }
  void SetUp() override {
    // Folder stays null when the suite's set-up stopped at a failed assertion; without this check
    // the next line would dereference it.
    ASSERT_NE(Folder, nullptr);
    Elements = XmlElements(ReadText(*Folder + "dorvi.xml"));
  }

  // The page's DOM after its scripts ran, opened at Fragment.
  static std::string DumpDom(const std::string& Fragment) {
    TTempFolder Profiles;
    const TViewerDom Result =
        DumpViewerDom("file://" + *Folder + "index.html" + Fragment, Profiles.Path(),
                      [](const std::vector<std::string>& Args) {
                        const TRunResult Run = RunProgram(Args, *Home);
                        return std::make_pair(Run.ExitStatus, Run.Out);
                      });
    EXPECT_EQ(Result.Status, 0) << Result.Dom;
    EXPECT_TRUE(ViewerIsReady(Result.Dom)) << "after " << Result.Attempts << " attempts:\n" << ViewerStateOf(Result.Dom);
    return Result.Dom;
  }

  static TTempFolder* Work;
  static TTestHome* Home;
  static std::string* Folder;  // the version folder, ending with "/"
  std::vector<TXmlElement> Elements;
};

TTempFolder* Viewer::Work = nullptr;
TTestHome* Viewer::Home = nullptr;
std::string* Viewer::Folder = nullptr;

TEST_F(Viewer, ShowsTheSubmissionAndHighlightsTheTargetOfTheFragment) {
  if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "chromium is not installed";
  const auto TocIds = IdsOf(Elements, "toc-entry");
  const auto DocIds = IdsOf(Elements, "document");
  const auto AttIds = IdsOf(Elements, "attachment");
  // The table below indexes DocIds[1], TocIds[2] and AttIds[0], so these sizes have to be
  // established first.
  ASSERT_GE(DocIds.size(), 2u);
  ASSERT_GE(TocIds.size(), 3u);
  ASSERT_FALSE(AttIds.empty());

  struct TCase {
    std::string Fragment;
    std::string Highlighted;  // the id every highlighted item shows
    std::string FrameSource;  // ending of the document frame's source; empty: no document shown
  };
  // For a document id IDD00002 the first case opens "#doc-id=IDD00002&page=2" and wants a frame
  // source ending in "IDD00002.pdf#page=2". The other two fragments select an entry without
  // loading a document.
  const TCase Cases[] = {
      {"#doc-id=" + DocIds[1] + "&page=2", DocIds[1], DocIds[1] + ".pdf#page=2"},
      {"#toc-id=" + TocIds[2], TocIds[2], ""},
      {"#att-id=" + AttIds[0], AttIds[0], ""},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Fragment);
    const std::string Dom = DumpDom(Case.Fragment);
    for (const auto& Id : TocIds) EXPECT_THAT(Dom, HasSubstr("href=\"#toc-id=" + Id + "\""));
    for (const auto& Id : DocIds) EXPECT_THAT(Dom, HasSubstr("<span class=\"id\">" + Id + "</span>"));
    for (const auto& Id : AttIds) EXPECT_THAT(Dom, HasSubstr("<span class=\"id\">" + Id + "</span>"));

    std::size_t Marked = 0;
    // The id has to appear within 300 characters from the class attribute, which ties it to the
    // marked item rather than to the page as a whole. Searching on from p + 1 moves past the
    // current match.
    for (auto p = Dom.find("class=\"current\""); p != std::string::npos; p = Dom.find("class=\"current\"", p + 1)) {
      ++Marked;
      EXPECT_THAT(Dom.substr(p, 300), HasSubstr(Case.Highlighted));
    }
    // Without this a page that highlights nothing would pass, because the loop above would have
    // nothing to check.
    EXPECT_GE(Marked, 1u);
    const auto Frame = Dom.find("<iframe");
    ASSERT_NE(Frame, std::string::npos);
    // The text is cut off at the end of the opening tag, so that a src attribute elsewhere in the
    // page cannot affect the checks.
    const std::string FrameTag = Dom.substr(Frame, Dom.find('>', Frame) - Frame);
    if (Case.FrameSource.empty()) {
      EXPECT_THAT(FrameTag, testing::Not(HasSubstr("src=")));
    } else {
      // The closing quote pins the end of the source: "page=2" must not be satisfied by "page=20".
      EXPECT_THAT(FrameTag, HasSubstr(Case.FrameSource + "\""));
    }
  }
}

TEST_F(Viewer, StylesheetNamedByDorviXmlRendersTocAndDocuments) {
  if (!fs::exists("/usr/bin/xsltproc")) GTEST_SKIP() << "xsltproc is not installed";
  const TRunResult Result =
      RunProgram({"/usr/bin/xsltproc", *Folder + "utils/dorvi-3-0.xsl", *Folder + "dorvi.xml"}, *Home);
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Err;
  for (const auto& E : Elements) {
    if (E.Name == "toc-entry") {
      EXPECT_THAT(Result.Out, HasSubstr("<li id=\"" + E.Attributes.at("id") + "\""));
    }
    if (E.Name == "document" || E.Name == "attachment" || E.Name == "additional-file") {
      // XmlElements has decoded the value, so each ampersand must be escaped again before the
      // search: a&b.pdf is looked for with the ampersand written as an entity.
      std::string Href;  // as HTML writes it in an attribute
      for (const char C : E.Attributes.at("xlink:href")) Href += C == '&' ? std::string("&amp;") : std::string(1, C);
      EXPECT_THAT(Result.Out, HasSubstr("<a href=\"" + Href + "\""));
    }
  }
}

}  // namespace
