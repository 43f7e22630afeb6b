// Each document's PDF names what it is: pdfinfo reads the document's title and the
// dossier's name as subject, in bound and cached documents alike and with the same
// bytes in every run; a document replaced by its attachment keeps the attachment's bytes.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "uSubmissionFiles.h"
#include "uTestProgram.h"

namespace fs = std::filesystem;

namespace {

// The value of one line "Key: value" of pdfinfo's answer.
std::string InfoLine(const std::string& Info, const std::string& Key) {
  const auto at = Info.find(Key + ":");
  if (at == std::string::npos) return "(none)";
  const auto start = Info.find_first_not_of(' ', at + Key.size() + 1);
  return Info.substr(start, Info.find('\n', start) - start);
}

TEST(DocumentInformation, EachDocumentNamesItsTitleAndTheDossier) {
  if (!fs::exists("/usr/bin/pdfinfo")) GTEST_SKIP() << "poppler-utils is not installed";
  TTempFolder work;
  TTestHome home;
  // 6 documents, one repeating the pages of the one before it, and 6 renditions, 3 of
  // them with their document's page count (replaced by them).
  TRunResult sample = RunProgram({ProgramPath("dorvi-sample"), "--pages", "60", "--documents", "6", "--duplicates",
                                  "1", "--attachments", "6", "--renditions", "6", work.Path() + "sample"},
                                 home);
  ASSERT_EQ(sample.ExitStatus, 0) << sample.Err;
  const std::string source = work.Path() + "sample/DS000001_001";
  // Bound and kept in the cache, then taken from the cache, then bound without it.
  const char* runs[][2] = {{"bound", nullptr}, {"cached", nullptr}, {"uncached", "--no-cache"}};
  std::map<std::string, std::string> first;
  for (const auto& [name, option] : runs) {
    SCOPED_TRACE(name);
    std::vector<std::string> args{ProgramPath("dorvi-convert"), "--assume-yes"};
    if (option) args.push_back(option);
    args.insert(args.end(), {source, work.Path() + name});
    const TRunResult run = RunProgram(args, home);
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    const std::string version = work.Path() + name + "/DS000001/01.00/";
    const auto elements = XmlElements(ReadFile(version + "dorvi.xml"));
    std::string dossier;
    int titled = 0, replaced = 0;
    for (std::size_t i = 0; i < elements.size(); ++i) {
      const TXmlElement& e = elements[i];
      if (e.Name == "header") dossier = e.Attributes.at("dossierTitle");
      if (e.Name != "document") continue;
      const std::string file = version + e.Attributes.at("xlink:href");
      SCOPED_TRACE(file);
      EXPECT_EQ(Md5OfFile(file), e.Attributes.at("checksum"));
      bool isReplaced = false;
      for (std::size_t k = i + 1; k < elements.size() && elements[k].Depth > e.Depth; ++k)
        isReplaced = isReplaced || (elements[k].Name == "attachment" &&
                                    elements[k].Attributes.at("checksum") == e.Attributes.at("checksum"));
      const TRunResult info = RunProgram({"/usr/bin/pdfinfo", file}, home);
      ASSERT_EQ(info.ExitStatus, 0) << info.Err;
      if (isReplaced) {
        ++replaced;
        EXPECT_NE(InfoLine(info.Out, "Title"), e.Attributes.at("title"));
      } else {
        ++titled;
        EXPECT_EQ(InfoLine(info.Out, "Title"), e.Attributes.at("title"));
        EXPECT_EQ(InfoLine(info.Out, "Subject"), dossier);
      }
    }
    EXPECT_EQ(dossier.empty(), false);
    // Of the 5 documents left after the merge, 2 hold their rendition's bytes.
    EXPECT_EQ(titled, 3);
    EXPECT_EQ(replaced, 2);
    // The same bytes in every run, however the document was made.
    const auto contents = TreeContents(version + "standard/");
    if (first.empty()) first = contents;
    EXPECT_EQ(contents, first);
  }
}

// Placeholder PDFs stay the one blank placeholder: the same bytes for every document.
TEST(DocumentInformation, PlaceholdersStayTheBlankPlaceholder) {
  TTempFolder work;
  TTestHome home;
  TRunResult sample =
      RunProgram({ProgramPath("dorvi-sample"), "--pages", "12", "--documents", "3", work.Path() + "sample"}, home);
  ASSERT_EQ(sample.ExitStatus, 0) << sample.Err;
  const TRunResult run = RunProgram({ProgramPath("dorvi-convert"), "--assume-yes", "--placeholder-pdf",
                                     work.Path() + "sample/DS000001_001", work.Path() + "out"},
                                    home);
  ASSERT_LE(run.ExitStatus, 1) << run.Err;
  const std::string version = work.Path() + "out/DS000001/01.00/";
  std::set<std::string> checksums;
  for (const TXmlElement& e : XmlElements(ReadFile(version + "dorvi.xml"))) {
    if (e.Name != "document") continue;
    EXPECT_EQ(Md5OfFile(version + e.Attributes.at("xlink:href")), e.Attributes.at("checksum"));
    checksums.insert(e.Attributes.at("checksum"));
    EXPECT_EQ(ReadFile(version + e.Attributes.at("xlink:href")).find("/Title"), std::string::npos);
  }
  EXPECT_EQ(checksums.size(), 1u);
}

}  // namespace
