// The check of a converted submission: a sample converted once, then copies of it each
// damaged in one way, each with the finding it must give.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "uDorviPageCount.h"
#include "uDorviTextIndex.h"
#include "uDorviVerifier.h"
#include "uDorviViewerScript.h"
#include "uJson.h"
#include "uSubmissionFiles.h"
#include "uTestProgram.h"
#include "uVerifyFileChecks.h"
#include "uVerifyTestSupport.h"
#include "uViewerScriptText.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps CR LF and broken bytes exactly as given, which the checksum and script cases
// rely on. An existing file is emptied first, so a shorter text leaves no old tail behind.
void WriteFile(const std::string& Path, const std::string& Bytes) {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out << Bytes;
}

// The first element named Name that has the attribute Attribute.
TXmlElement FirstWith(const std::vector<TXmlElement>& Elements, const std::string& Name,
                      const std::string& Attribute = "id") {
  // The match is in document order and asks only that the attribute exists, whatever its value.
  for (const TXmlElement& e : Elements)
    if (e.Name == Name && e.Attributes.count(Attribute)) return e;
  // ADD_FAILURE marks the test as failed but does not stop it. The caller gets an element without
  // attributes, and a later Attributes.at() on it throws.
  ADD_FAILURE() << "no " << Name << " with " << Attribute;
  return {};
}

// A finding matches when severity and file are equal, the id is equal where one is given, and
// Message occurs somewhere in its text. Line numbers and page counts that depend on the sample can
// thus be left out of Message.
struct TExpected {
  TVerifySeverity Severity;
  std::string File;
  std::string Id;       // empty: not compared
  std::string Message;  // a part of the message
};

// The costly part, making and converting the sample, runs once for the suite. Tests that damage
// files work on copies, so the order in which they run does not matter as long as the shared
// folder and home stay as they were.
class Verify : public testing::Test {
protected:
  static void SetUpTestSuite() {
    Work = new TTempFolder;
    Home = new TTestHome;
    // The numbers must leave enough to damage: the tests below need a document, an attachment, an
    // additional file, a link that targets an attachment and at least two hyperlinks.
    TRunResult sample = RunProgram({ProgramPath("dorvi-sample"), "--pages", "30", "--documents", "4", "--links", "6",
                                    "--attachments", "2", "--files", "2", Work->Path() + "sample"},
                                   *Home);
    ASSERT_EQ(sample.ExitStatus, 0) << sample.Err;
    // The conversion's result is kept rather than asserted here, so that SetUp can report it for
    // each test and the first test can read its verification line.
    Converted = new TRunResult(
        RunProgram({ProgramPath("dorvi-convert"), "--verify", IndexVolumeOf(sample), Work->Path() + "out/"}, *Home));
    // The trailing slash is part of the value, because file names are appended to it directly.
    Version = new std::string(Work->Path() + "out/DS000001/01.00/");
  }
  // Deleting a null pointer does nothing, so this also holds when the set-up stopped at the sample
  // and never assigned Converted and Version.
  static void TearDownTestSuite() {
    delete Converted;
    delete Version;
    delete Home;
    delete Work;
  }
  // A fatal failure in SetUp keeps the test body from running, so a failed conversion shows its
  // own output instead of a row of misleading follow-up errors.
  void SetUp() override { ASSERT_EQ(Converted->ExitStatus, 0) << Converted->Out << Converted->Err; }

  // A copy of the whole dossier folder; returns the copy's version folder.
  std::string CopyOfSubmission() { return ::CopyOfSubmission(*Version, Copies.Path() + std::to_string(++CopyCount) + "/"); }

  // Reads the undamaged original, not a copy. Ids and relative paths are the same in a fresh copy,
  // so one list serves every case.
  static std::vector<TXmlElement> Elements() { return XmlElements(ReadFile(*Version + "dorvi.xml")); }
  // The path of an element's file relative to the version folder.
  static std::string Shown(const TXmlElement& E) { return E.Attributes.at("xlink:href").substr(9); }

  // Shared by all tests of the suite. A test that changes something in Home has to put it back, as
  // the registration test does.
  static inline TTempFolder* Work;
  static inline TTestHome* Home;
  static inline TRunResult* Converted;
  static inline std::string* Version;
  TTempFolder Copies;
  // Raised before use, so the copies of one test go to 1/, 2/, 3/ and never into each other.
  // GoogleTest builds a new fixture object for each test, which starts the count and the Copies
  // folder afresh.
  int CopyCount = 0;
};

TEST_F(Verify, TheConvertedSampleHasNoFinding) {
  // The leading line break demands that the summary starts a line of its own, after other output
  // of the converter.
  EXPECT_NE(Converted->Out.find("\nVerified: 0 problems, 0 warnings in "), std::string::npos) << Converted->Out;
  const TVerifyReport report = TDorviVerifier(ProgramOptions()).Execute(CopyOfSubmission());
  // The status alone would not do: a report with only warnings passes too, so the list of findings
  // must be empty as well.
  EXPECT_EQ(report.Status(), VerifyPassed);
  EXPECT_TRUE(report.Findings.empty()) << Describe(report);
  // dorvi.xml, the viewer's files (index.html, dorvi.xml.js and five in utils/), the one
  // part of the viewer's text (a small dossier's fits in one) and every document,
  // attachment and additional file.
  const auto elements = Elements();
  // Counts the elements that refer to a file. Each must name a different file for the sum below to
  // hold.
  const auto files = std::count_if(elements.begin(), elements.end(),
                                   [](const TXmlElement& E) { return E.Attributes.count("xlink:href") > 0; });
  // The 9 is dorvi.xml, seven viewer files and one part. With 8 referring elements, for example,
  // the report must count 17 files. A new viewer file, or a sample large enough for a second part,
  // changes this number.
  EXPECT_EQ(report.FilesChecked, 9 + files);
}

// Each case damages its own fresh copy, runs the verifier in this process and looks for one
// expected finding. The cases capture the elements chosen here by reference, so these must outlive
// the loop.
TEST_F(Verify, EachDamagedCopyGivesItsFinding) {
  const auto elements = Elements();
  const TXmlElement document = FirstWith(elements, "document");
  const TXmlElement attachment = FirstWith(elements, "attachment");
  const TXmlElement additional = FirstWith(elements, "additional-file");
  // Chosen by sourcePage instead of id, because one case overwrites that attribute.
  const TXmlElement link = FirstWith(elements, "hyperlink", "sourcePage");
  const TXmlElement reference = FirstWith(elements, "document-ref", "docId");
  std::vector<TXmlElement> links;
  for (const TXmlElement& e : elements)
    if (e.Name == "hyperlink") links.push_back(e);
  // The duplicate-id case gives the second link the id of the first and indexes both.
  ASSERT_GE(links.size(), 2u);
  const std::string documentId = document.Attributes.at("id");
  // Lies beside the numbered copies, hence in the test's own temporary folder but in none of the
  // submissions.
  const std::string outside = Copies.Path() + "outside";
  ASSERT_EQ(mkfifo(outside.c_str(), 0600), 0);  // a reader that opened it would wait forever

  using P = TVerifySeverity;
  // Damage receives the version folder of the copy, with its trailing slash. Expected is built
  // before any damage is done, so it holds the original checksum and ids.
  struct TCase {
    const char* Name;
    std::function<void(const std::string& Version)> Damage;
    TExpected Expected;
  } cases[] = {
      {"one changed byte in a document",
       [&](const std::string& V) {
         // Flipping the lowest bit of the middle byte, say 0x41 to 0x40, keeps the file's length,
         // so a comparison of sizes could not notice it.
         std::string pdf = ReadFile(V + Shown(document));
         pdf[pdf.size() / 2] ^= 0x01;
         WriteFile(V + Shown(document), pdf);
       },
       {P::Problem, Shown(document), documentId, "differs from the checksum " + document.Attributes.at("checksum")}},
      {"a missing attachment", [&](const std::string& V) { fs::remove(V + Shown(attachment)); },
       {P::Problem, Shown(attachment), attachment.Attributes.at("id"), "is missing"}},
      {"a missing additional file", [&](const std::string& V) { fs::remove(V + Shown(additional)); },
       {P::Problem, Shown(additional), additional.Attributes.at("id"), "is missing"}},
      {"dorvi.xml cut in half", [&](const std::string& V) { EditXml(V, [](std::string& X) { X.resize(X.size() / 2); }); },
       {P::Problem, "dorvi.xml", "", "is not well-formed XML: line "}},
      {"a value the schema refuses",
       [&](const std::string& V) { EditXml(V, [&](std::string& X) { SetAttributeOf(X, documentId, "confidential", "maybe"); }); },
       {P::Problem, "dorvi.xml", "", "is not valid against the program's schema utils/dorvi-3-0.xsd: line "}},
      {"a truncated PDF whose checksum was updated",
       [&](const std::string& V) {
         // A PDF keeps its cross-reference position and end marker in its last bytes, so losing
         // 200 of them breaks the structure.
         std::string pdf = ReadFile(V + Shown(document));
         pdf.resize(pdf.size() - 200);
         WriteFile(V + Shown(document), pdf);
         // The checksum is taken from the file on disk and so must follow the write. With the old
         // checksum the file would be blamed for that instead, and the case would not show that
         // the PDF itself is opened.
         EditXml(V, [&](std::string& X) { SetAttributeOf(X, documentId, "checksum", Md5OfFile(V + Shown(document))); });
       },
       {P::Problem, Shown(document), documentId, "is not a PDF that opens without errors"}},
      {"a hyperlink from a page its document does not have",
       [&](const std::string& V) { EditXml(V, [&](std::string& X) { SetAttributeOf(X, link.Attributes.at("id"), "sourcePage", "999"); }); },
       {P::Problem, "dorvi.xml", link.Attributes.at("id"), "sourcePage 999 lies outside the "}},
      {"a reference to an id that does not exist",
       [&](const std::string& V) {
         // Changes only the first occurrence, which is enough for one finding. The replacement id
         // must be one that the sample does not give to a document.
         EditXml(V, [&](std::string& X) {
           const std::string from = "docId=\"" + reference.Attributes.at("docId") + "\"";
           X.replace(X.find(from), from.size(), "docId=\"IDD09999\"");
         });
       },
       {P::Problem, "dorvi.xml", "", "docId IDD09999 names no document"}},
      {"a duplicate id",
       [&](const std::string& V) {
         // The two links still differ in other ways, so this is a true clash of ids and a problem.
         // An element repeated unchanged, tested further down, is only a warning.
         EditXml(V, [&](std::string& X) { SetAttributeOf(X, links[1].Attributes.at("id"), "id", links[0].Attributes.at("id")); });
       },
       {P::Problem, "dorvi.xml", links[0].Attributes.at("id"), "id is used again on line "}},
      {"a file reference that leads out by ..",
       [&](const std::string& V) {
         // The finding's file is the reference as written, since it has no path inside the
         // submission. The real additional file stays in the copy without a reference, which the
         // loop below allows for.
         EditXml(V, [&](std::string& X) {
           SetAttributeOf(X, additional.Attributes.at("id"), "xlink:href", "../../../outside");
         });
       },
       {P::Problem, "../../../outside", additional.Attributes.at("id"), "leads out of the submission's dossier folder"}},
      {"a link inside the submission that leads out",
       [&](const std::string& V) {
         // The file has to go first, because create_symlink fails on a name that exists. The link
         // points at the pipe, so the case would hang, not merely fail, if the verifier opened the
         // target before judging where it leads.
         fs::remove(V + Shown(additional));
         fs::create_symlink(outside, V + Shown(additional));
       },
       {P::Problem, Shown(additional), additional.Attributes.at("id"), "leads out of the submission through a symbolic link"}},
      {"an entity-expansion dorvi.xml",
       [&](const std::string& V) {
         // Entity lol is three characters and each further level holds ten references to the level
         // before. lol9 would therefore expand to 10^9 copies, or three billion characters, from a
         // file of very modest size.
         std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
         for (int i = 1; i <= 9; ++i) {
           bomb += "<!ENTITY lol" + std::to_string(i) + " \"";
           // Level 1 refers to the plain lol, which has no number; level 2 refers to lol1, and so
           // on up to lol9.
           for (int k = 0; k < 10; ++k) bomb += "&lol" + (i > 1 ? std::to_string(i - 1) : std::string()) + ";";
           bomb += "\">\n";
         }
         bomb += "]>\n<dorvi-xml>&lol9;</dorvi-xml>\n";
         EditXml(V, [&](std::string& X) { X = bomb; });
       },
       {P::Problem, "dorvi.xml", "", "line 2: a document type declaration is refused unread"}},
      {"a dorvi.xml nested 100 000 levels deep",
       [&](const std::string& V) {
         // The elements are never closed, yet the expected finding is the depth limit of 256: the
         // parser must give up long before it reaches the end of the text.
         std::string deep;
         for (int i = 0; i < 100000; ++i) deep += "<a>";
         EditXml(V, [&](std::string& X) { X = deep; });
       },
       {P::Problem, "dorvi.xml", "", "Excessive depth in document: 256"}},
      {"a missing viewer file", [&](const std::string& V) { fs::remove(V + "utils/dorvi-viewer.css"); },
       {P::Problem, "utils/dorvi-viewer.css", "", "is missing (a file of the viewer)"}},
      {"a dorvi.xml.js of another dorvi.xml",
       [&](const std::string& V) {
         // The script is read before the edit and put back after it. It is then well formed and
         // complete, but belongs to the text with the former title.
         const std::string script = ReadFile(V + "dorvi.xml.js");
         EditXml(V, [&](std::string& X) { SetAttributeOf(X, documentId, "title", "Edited by hand"); });
         WriteFile(V + "dorvi.xml.js", script);
       },
       {P::Problem, "dorvi.xml.js", "", "does not hold the text of dorvi.xml"}},
      {"viewer's parts of another dorvi.xml",
       [&](const std::string& V) {
         // The same order as for dorvi.xml.js: keep the old part, edit, put the old part back. The
         // finding names the folder, because only the joined text of the parts can be compared
         // with dorvi.xml.
         const std::string part = ReadFile(V + ViewerPartsFolder + ViewerPartFileName(0));
         EditXml(V, [&](std::string& X) { SetAttributeOf(X, documentId, "title", "Edited by hand"); });
         WriteFile(V + ViewerPartsFolder + ViewerPartFileName(0), part);
       },
       {P::Problem, "dorvi.xml.parts/", "", "the parts do not hold the text of dorvi.xml"}},
      {"a part that says it is another part",
       [&](const std::string& V) {
         // Both prefixes have the same length, so only the index digit changes. Indexes count from
         // 0 and the message from 1, which is why the file part-0000.js is said not to be part 1.
         std::string part = ReadFile(V + ViewerPartsFolder + ViewerPartFileName(0));
         part.replace(0, std::string("var DORVI_XML_PART = [0,").size(), "var DORVI_XML_PART = [1,");
         WriteFile(V + ViewerPartsFolder + ViewerPartFileName(0), part);
       },
       {P::Problem, "dorvi.xml.parts/part-0000.js", "", "is not part 1 of the viewer's script of dorvi.xml"}},
      {"a link to an attachment that names a toc entry",
       [&](const std::string& V) {
         // Takes the first hyperlink whose targetType is attachment; targetType may be absent, so
         // it is looked up before it is read. An empty element means that the sample has no such
         // link.
         const TXmlElement toAttachment = [&] {
           for (const TXmlElement& e : links)
             if (e.Attributes.count("targetType") && e.Attributes.at("targetType") == "attachment") return e;
           return TXmlElement{};
         }();
         // Inside a lambda a fatal assertion leaves only the lambda, so the case then goes on with
         // an undamaged copy and fails on its expected finding too.
         ASSERT_FALSE(toAttachment.Name.empty());
         // The new targetId exists in dorvi.xml, so the reference resolves. Only a check of the
         // kind of element it leads to can find the fault.
         EditXml(V, [&](std::string& X) {
           SetAttributeOf(X, toAttachment.Attributes.at("id"), "targetId", FirstWith(elements, "toc-entry").Attributes.at("id"));
         });
       },
       {P::Problem, "dorvi.xml", "", "names a toc-entry, not an attachment"}},
      {"an element repeated unchanged (a warning only)",
       [&](const std::string& V) {
         EditXml(V, [&](std::string& X) {
           // Steps back from the first hyperlink to the line break before it and takes the text
           // after that break, up to and including the next one. The whole line is then inserted
           // right behind itself, so the copy has the same id and attributes.
           const size_t start = X.rfind('\n', X.find("<hyperlink ")) + 1;
           const size_t end = X.find('\n', start) + 1;
           X.insert(end, X.substr(start, end - start));
         });
       },
       {P::Warning, "dorvi.xml", "", "the element is repeated unchanged on line "}},
      {"a stray file (a warning only)", [&](const std::string& V) { WriteFile(V + "standard/notes.txt", "x"); },
       {P::Warning, "standard/notes.txt", "", "is not referenced by dorvi.xml"}},
  };
  // The damage must come between copying and verifying. The trace adds the name of the case to any
  // failure inside the loop.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string version = CopyOfSubmission();
    c.Damage(version);
    const TVerifyReport report = TDorviVerifier(ProgramOptions()).Execute(version);
    const TExpected& e = c.Expected;
    // Warnings alone leave the status at passed; one problem is enough to change it.
    EXPECT_EQ(report.Status(), e.Severity == P::Problem ? VerifyProblems : VerifyPassed) << Describe(report);
    bool found = false;
    for (const TVerifyFinding& f : report.Findings) {
      // Further findings on the expected file are accepted without a look at their text, since one
      // fault can have several consequences there.
      if (f.Severity == e.Severity && f.File == e.File && (e.Id.empty() || f.Id == e.Id) &&
          f.Message.find(e.Message) != std::string::npos)
        found = true;
      // Nothing else is blamed, but a file that the damage left without a reference.
      else if (f.File != e.File) {
        // When the reference is turned to ../../../outside, for example, the additional file that
        // it named before is still in the copy and may be reported as unreferenced.
        EXPECT_EQ(f.Message, "is not referenced by dorvi.xml") << Describe(report);
      }
    }
    EXPECT_TRUE(found) << Describe(report);
  }
}

// A text index for every document of the copy, as a recognised conversion writes it.
void WriteTextIndexOf(const std::string& Version, const std::vector<TXmlElement>& Elements) {
  // The writer is given the index folder inside the copy, so the original submission stays without
  // an index.
  TTextIndexWriter Writer(Version + TextIndexFolder);
  for (const TXmlElement& E : Elements) {
    if (E.Name != "document") continue;
    // Drops the same nine leading characters of the reference as Shown does. The page count comes
    // from the PDF itself, because the verifier compares the index with the document's pages.
    const int Pages = GetPdfPageCount(Version + E.Attributes.at("xlink:href").substr(9));
    ASSERT_GT(Pages, 0);
    // One text for each page. The word liver matters: it creates the shard w-li.js, which the
    // changed-shard case edits.
    std::vector<std::string> Texts(size_t(Pages), "Liver weights increased\n");
    Writer.AddDocument(E.Attributes.at("id"), Texts);
  }
  // Comes after the last document, when the index can be completed.
  Writer.Finish();
}

TEST_F(Verify, EachDamagedTextIndexGivesItsFinding) {
  const auto elements = Elements();
  const std::string documentId = FirstWith(elements, "document").Attributes.at("id");
  // Replaces the first occurrence and fails when there is none, so a change of the index format
  // shows up as such and not as a damage that did nothing.
  const auto Edit = [](const std::string& File, const std::string& From, const std::string& To) {
    std::string text = ReadFile(File);
    ASSERT_NE(text.find(From), std::string::npos) << From;
    text.replace(text.find(From), From.size(), To);
    WriteFile(File, text);
  };
  const std::string manifest = "textindex/index.js";
  using P = TVerifySeverity;
  // Expected is a list, since removing the manifest gives two findings: the manifest is missing,
  // and the page texts that it listed are now unlisted. The page-count case puts a 9 in front of
  // the number, so 12 would read as 912.
  struct TCase {
    const char* Name;
    std::function<void(const std::string& Version)> Damage;
    std::vector<TExpected> Expected;  // empty: no finding at all
  } cases[] = {
      {"the index as written", [](const std::string&) {}, {}},
      {"a changed shard", [&](const std::string& V) { Edit(V + "textindex/w-li.js", "\"liver\"", "\"lever\""); },
       {{P::Problem, "textindex/w-li.js", "", "is damaged"}}},
      {"a stray shard", [&](const std::string& V) { WriteFile(V + "textindex/w-zz.js", "DORVI_TEXT_WORDS(\"zz\", {});\n"); },
       {{P::Problem, "textindex/w-zz.js", "", "is not listed in textindex/index.js"}}},
      {"a missing page text", [&](const std::string& V) { fs::remove(V + "textindex/t0.js"); },
       {{P::Problem, "textindex/t0.js", "", "is missing"}}},
      {"a document dorvi.xml does not hold",
       [&](const std::string& V) { Edit(V + manifest, "[\"" + documentId + "\",", "[\"IDD09999\","); },
       {{P::Problem, manifest, "IDD09999", "names a document that dorvi.xml does not hold"}}},
      {"a page count that is not the document's",
       [&](const std::string& V) { Edit(V + manifest, "[\"" + documentId + "\",", "[\"" + documentId + "\",9"); },
       {{P::Problem, manifest, documentId, "pages of text for a document of"}}},
      {"a manifest cut short",
       [&](const std::string& V) {
         std::string text = ReadFile(V + manifest);
         WriteFile(V + manifest, text.substr(0, text.size() / 2));
       },
       {{P::Problem, manifest, "", "is damaged"}}},
      {"no manifest", [&](const std::string& V) { fs::remove(V + manifest); },
       {{P::Problem, manifest, "", "is missing"}, {P::Problem, "textindex/t0.js", "", "is not listed"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string version = CopyOfSubmission();
    // The index must be written before the damage, which edits or removes its files. The elements
    // come from the original, whose ids and paths the copy shares.
    WriteTextIndexOf(version, elements);
    c.Damage(version);
    const TVerifyReport report = TDorviVerifier(ProgramOptions()).Execute(version);
    EXPECT_EQ(report.Status(), c.Expected.empty() ? VerifyPassed : VerifyProblems) << Describe(report);
    // The undamaged index must add nothing at all, not even a warning that its files are not
    // referenced by dorvi.xml.
    if (c.Expected.empty()) {
      EXPECT_TRUE(report.Findings.empty()) << Describe(report);
    }
    // Each expected finding is searched for on its own, so their order in the report does not
    // matter.
    for (const TExpected& e : c.Expected) {
      bool found = false;
      for (const TVerifyFinding& f : report.Findings)
        found |= f.Severity == e.Severity && f.File == e.File && (e.Id.empty() || f.Id == e.Id) &&
                 f.Message.find(e.Message) != std::string::npos;
      EXPECT_TRUE(found) << e.File << ": " << e.Message << "\n" << Describe(report);
    }
    // Only the index is blamed.
    for (const TVerifyFinding& f : report.Findings) EXPECT_EQ(f.File.rfind("textindex/", 0), 0u) << Describe(report);
  }
}

// The program: its statuses, its lines, its JSON, and the link registration.
TEST_F(Verify, ProgramStatusesLinesAndJson) {
  const std::string good = CopyOfSubmission();
  // A submission may be named by its version folder, its index.html or its dorvi.xml; this test
  // uses all three forms.
  TRunResult r = RunProgram({ProgramPath("dorvi-verify"), good + "index.html"}, *Home);
  EXPECT_EQ(r.ExitStatus, 0) << r.Out << r.Err;
  EXPECT_EQ(r.Out.rfind("0 problems, 0 warnings in ", 0), 0u) << r.Out;

  // One warning and one problem in the same copy show the order of the lines and the singular
  // forms in the summary.
  const std::string bad = CopyOfSubmission();
  WriteFile(bad + "stray.txt", "x");
  fs::remove(bad + "utils/dorvi-3-0.xsl");
  r = RunProgram({ProgramPath("dorvi-verify"), bad + "dorvi.xml"}, *Home);
  EXPECT_EQ(r.ExitStatus, 1);
  // The problem is printed before the warning, and the summary follows directly. The search stops
  // before the varying rest of the summary line.
  EXPECT_NE(r.Out.find("problem: utils/dorvi-3-0.xsl: is missing (a file of the viewer)\n"
                       "warning: stray.txt: is not referenced by dorvi.xml\n"
                       "1 problem, 1 warning in "),
            std::string::npos)
      << r.Out;
  // The comparison is exact: with -q neither the warning nor the summary may appear.
  r = RunProgram({ProgramPath("dorvi-verify"), "-q", bad}, *Home);
  EXPECT_EQ(r.Out, "problem: utils/dorvi-3-0.xsl: is missing (a file of the viewer)\n");
  // With - the JSON goes to standard output. All of that output is parsed, so an ordinary report
  // line mixed into it would fail the test.
  r = RunProgram({ProgramPath("dorvi-verify"), "--json", "-", bad}, *Home);
  const std::optional<TJson> json = ParseJson(r.Out);
  ASSERT_TRUE(json) << r.Out;
  EXPECT_EQ((*json)["status"].Number, 1);
  EXPECT_EQ((*json)["problems"].Number, 1);
  EXPECT_EQ((*json)["warnings"].Number, 1);
  // The path is compared in normalised form, without redundant separators or dot parts.
  EXPECT_EQ((*json)["submission"].String, fs::path(bad).lexically_normal().string());
  ASSERT_EQ((*json)["findings"].Array.size(), 2u);
  // Index 1 is the warning, because the problem comes first here as well. The reference points
  // into json, which must stay alive while it is used.
  const TJson& finding = (*json)["findings"].Array[1];
  EXPECT_EQ(finding["severity"].String, "warning");
  EXPECT_EQ(finding["file"].String, "stray.txt");
  // A finding about a file that belongs to no element has a null id, not an empty string, and the
  // key is still present.
  EXPECT_EQ(finding["id"].Kind, TJson::TKind::Null);
  EXPECT_EQ(finding["message"].String, "is not referenced by dorvi.xml");
  // The help names every key of the result and of a finding, since scripts read them.
  const std::string help = RunProgram({ProgramPath("dorvi-verify"), "--help"}, *Home).Out;
  for (const TJson* object : {&*json, &finding})
    for (const auto& [key, value] : object->Object) EXPECT_NE(help.find(key), std::string::npos) << key;

  // No submission, or no way to read the command line: status 2.
  TTempFolder empty;
  const std::string program = ProgramPath("dorvi-verify");
  // Err is the complete expected text of standard error. The two lines that point to --help belong
  // to errors in the command line itself, not to paths that turn out to be no submission.
  struct {
    std::vector<std::string> Args;
    std::string Err;
  } usage[] = {
      {{program, empty.Path()}, "dorvi-verify: '" + empty.Path() + "' is not a submission: it holds no dorvi.xml\n"},
      {{program, empty.Path() + "none"}, "dorvi-verify: '" + empty.Path() + "none' does not exist\n"},
      {{program, good + "utils/dorvi-3-0.xsd"},
       "dorvi-verify: '" + good + "utils/dorvi-3-0.xsd' is neither a version folder nor its dorvi.xml or index.html\n"},
      {{program}, "dorvi-verify: SUBMISSION is required\nTry 'dorvi-verify --help'.\n"},
      {{program, "--jobs", "0", good}, "dorvi-verify: option --jobs needs a number from 1 to 256\nTry 'dorvi-verify --help'.\n"},
      {{program, "--frobnicate", good}, "dorvi-verify: unknown option --frobnicate\nTry 'dorvi-verify --help'.\n"},
  };
  // Status 2 keeps these cases apart from status 1, a submission with problems. Standard output
  // must stay empty, so that a script reading it never takes an error for a result.
  for (const auto& u : usage) {
    r = RunProgram(u.Args, *Home);
    EXPECT_EQ(r.ExitStatus, 2) << u.Err;
    EXPECT_EQ(r.Err, u.Err);
    EXPECT_EQ(r.Out, "");
  }
}

// A conversion whose output fails the check fails with --verify: here the data folder
// beside the converter lacks a viewer file, so the submission does too. The check comes
// before the new submission replaces the previous one, which therefore stays whole, with
// the link registration that names it.
TEST_F(Verify, ConversionWithVerifyFailsOnAFaultyOutputAndKeepsThePreviousSubmission) {
  const std::string bin = Copies.Path() + "bin/";
  fs::create_directories(bin);
  // The programs are copied so that a viewer file can be removed from the data folder beside them
  // without touching the one the other tests use.
  for (const char* program : {"dorvi-convert", "ScanBinder"}) fs::copy_file(ProgramPath(program), bin + program);
  fs::copy(ProgramPath("data"), bin + "data", fs::copy_options::recursive);
  fs::remove(bin + "data/utils/dorvi-viewer.css");
  const std::string index = Work->Path() + "sample/DS000001_001";
  const TTestHome home;  // the suite's link registration stays as it is
  const std::string out = Copies.Path() + "out";
  // The intact converter makes the submission that the second run must leave alone.
  TRunResult r = RunProgram({ProgramPath("dorvi-convert"), "--verify", index, out}, home);
  ASSERT_EQ(r.ExitStatus, 0) << r.Err;
  std::string version;
  // Finds the version folder by its dorvi.xml, so the names of the folders between need not be
  // known here.
  for (const auto& e : fs::recursive_directory_iterator(out))
    if (e.path().filename() == "dorvi.xml") version = e.path().parent_path().string() + "/";
  ASSERT_FALSE(version.empty());
  std::string registration;
  for (const auto& e : fs::directory_iterator(home.GlobalOptionPath())) registration = e.path().string();
  // Both texts are taken before the second run, as the state that must still be there after it.
  const std::string xml = ReadFile(version + "dorvi.xml"), registered = ReadFile(registration);
  // Same index and same output folder, now with the incomplete copy of the program. Without a
  // failing check, --overwrite would let it replace the submission.
  r = RunProgram({bin + "dorvi-convert", "--verify", "--overwrite", "--json", "-", index, out}, home);
  EXPECT_EQ(r.ExitStatus, 1);
  // The faulty output lacks this very file, so finding it shows that the folder is still the
  // previous one.
  EXPECT_TRUE(fs::exists(version + "utils/dorvi-viewer.css"));
  EXPECT_EQ(ReadFile(version + "dorvi.xml"), xml);
  EXPECT_EQ(ReadFile(registration), registered);
  // Asks the verifier program too, since equal bytes alone would not show that the registration
  // still matches the submission.
  EXPECT_EQ(RunProgram({ProgramPath("dorvi-verify"), "--registration", version}, home).ExitStatus, 0);
  EXPECT_NE(r.Err.find("utils/dorvi-viewer.css: is missing (a file of the viewer)\n"), std::string::npos) << r.Err;
  const std::optional<TJson> json = ParseJson(r.Out);
  ASSERT_TRUE(json) << r.Out;
  EXPECT_EQ((*json)["status"].Number, 1);
  EXPECT_EQ((*json)["verification"]["problems"].Number, 1);
  // The failed check is also listed among the conversion's errors, in the wording of the report
  // line and with its severity in front.
  ASSERT_EQ((*json)["errors"].Array.size(), 1u);
  EXPECT_EQ((*json)["errors"].Array[0].String, "problem: utils/dorvi-viewer.css: is missing (a file of the viewer)");
}

TEST_F(Verify, RegistrationNamesThisSubmissionAndItsFiles) {
  const std::string program = ProgramPath("dorvi-verify");
  // The original folder has to be used here, because the registration was written for that
  // location.
  TRunResult r = RunProgram({program, "--registration", *Version}, *Home);
  EXPECT_EQ(r.ExitStatus, 0) << r.Out;
  // A copy elsewhere is not the submission the registration names.
  const std::string copy = CopyOfSubmission();
  r = RunProgram({program, "--registration", copy}, *Home);
  EXPECT_EQ(r.ExitStatus, 1);
  EXPECT_NE(r.Out.find("problem: " + Home->GlobalOptionPath() +
                       ": holds no link-registration file whose index names this submission's index.html (1 of its name)"),
            std::string::npos)
      << r.Out;

  std::string ini;
  for (const auto& e : fs::directory_iterator(Home->GlobalOptionPath())) ini = e.path().string();
  const std::string original = ReadFile(ini);
  const std::string documentId = FirstWith(Elements(), "document").Attributes.at("id");
  std::string edited = original;
  // The line break in front ties the match to the start of a line, so an id that is only the end
  // of a longer key is not taken.
  const size_t entry = edited.find("\r\n" + documentId + "=");
  ASSERT_NE(entry, std::string::npos) << edited;
  // Removes the line break before the entry and the entry itself, up to the next line break. The
  // search starts at entry + 2 to pass the first break; otherwise it would find that one and erase
  // nothing. From "a CRLF ID=x CRLF b" remains "a CRLF b".
  edited.erase(entry, edited.find("\r\n", entry + 2) - entry);
  WriteFile(ini, edited);
  r = RunProgram({program, "--registration", *Version}, *Home);
  // Restored right after the run and before the checks, because the home is shared with the other
  // tests.
  WriteFile(ini, original);
  EXPECT_EQ(r.ExitStatus, 1);
  EXPECT_NE(r.Out.find("problem: " + ini + " [" + documentId + "]: has no entry for this document\n"), std::string::npos)
      << r.Out;
}

// The viewer files the check asks for are the files of the data folder the converter
// copies into every submission.
TEST(VerifyViewerFiles, AreTheDataFolderFiles) {
  // Sets make the comparison independent of order and report a difference in either direction: a
  // file that the check forgets, or one that it asks for and the folder lacks.
  std::set<std::string> data;
  const fs::path root = fs::path(DORVI_SOURCE_DIR) / "data";
  for (const auto& entry : fs::recursive_directory_iterator(root / "utils"))
    if (entry.is_regular_file()) data.insert(entry.path().lexically_relative(root).string());
  data.insert("index.html");
  std::set<std::string> asked(ViewerFiles.begin(), ViewerFiles.end());
  asked.erase("dorvi.xml.js");  // written by the save, not copied
  EXPECT_EQ(asked, data);
}

// The viewer's parts read back in order give the text they were cut from; every cut lies
// after a line end, no part is larger than asked unless one line is, and malformed or
// misnumbered parts are refused.
TEST(VerifyViewerScript, PartsReadBackAndCutAfterLineEnds) {
  // Three lines of 11, 23 and 6 bytes, 40 in all. The middle one holds characters of two, three
  // and four bytes in UTF-8; the three-byte one is the line separator U+2028, which must not count
  // as a line end for cutting.
  const std::string lines = "<a x=\"1\">\r\n  <b y=\"\xC3\xA4\xE2\x80\xA8\xF0\x9F\x98\x80\" />\r\n</a>\r\n";
  // first limits part 0 and size the later ones, in bytes of text. With 12 and 12 the lines of 11,
  // 23 and 6 bytes give three parts, the second over the limit because a line is never split.
  // Empty text still gives one part.
  struct {
    const char* name;
    std::string text;
    size_t first, size;
    size_t count;  // how many parts
  } cases[] = {
      {"empty", "", 4, 4, 1},
      {"fits in the first", lines, 1000, 1000, 1},
      {"one line a part", lines, 12, 12, 3},
      {"a line longer than a part", std::string(50, 'x') + "\n" + lines, 8, 8, 4},
      {"no line end at all", std::string(30, 'y'), 8, 8, 1},
      {"first small, the rest large", lines + lines + lines, 12, 1000, 2},
      {"a broken character before a line end", "<a>\xE2\x80\n<b>\xC3\n</b></a>", 6, 6, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> parts = DorviViewerScriptParts(c.text, c.first, c.size);
    ASSERT_EQ(parts.size(), c.count);
    std::string back;
    for (size_t i = 0; i < parts.size(); ++i) {
      // Reads the part back from its script form, so index, count and text are checked as a viewer
      // would receive them.
      const std::optional<TViewerScriptPart> part = ViewerScriptPart(parts[i]);
      ASSERT_TRUE(part) << parts[i];
      EXPECT_EQ(part->Index, i);
      EXPECT_EQ(part->Count, parts.size());
      if (i + 1 < parts.size()) {
        EXPECT_TRUE(part->Text.ends_with("\n")) << part->Text;
      }
      // Larger than asked only when it is one line.
      const size_t lineEnd = part->Text.find('\n');
      // A line break before the last byte means that the part holds more than one line, and then
      // the limit applies. A single long line is exempt.
      if (lineEnd != std::string::npos && lineEnd + 1 < part->Text.size()) {
        EXPECT_LE(part->Text.size(), i ? c.size : c.first);
      }
      back += part->Text;
    }
    // What the whole script gives (the text itself where it is UTF-8 throughout).
    EXPECT_EQ(back, ViewerScriptText(DorviViewerScript(c.text)).value_or("?"));
    // Encoded once for both, dorvi.xml.js is the same as encoded whole.
    const TDorviViewerScripts scripts = DorviViewerScripts(c.text, c.first, c.size);
    EXPECT_EQ(scripts.Whole, DorviViewerScript(c.text));
    EXPECT_EQ(scripts.Parts, parts);
  }
  // In turn: an index equal to the count, a number with a leading zero, code after the array, an
  // unclosed string, the form of the whole script, and a negative index.
  for (const char* script : {"var DORVI_XML_PART = [1, 1, \"a\"];\n", "var DORVI_XML_PART = [0, 01, \"a\"];\n",
                             "var DORVI_XML_PART = [0, 1, \"a\"]; alert(1);\n", "var DORVI_XML_PART = [0, 1, \"a];\n",
                             "var DORVI_XML = \"a\";\n", "var DORVI_XML_PART = [-1, 1, \"a\"];\n"})
    EXPECT_FALSE(ViewerScriptPart(script)) << script;
}

// dorvi.xml.js read back gives exactly the text it was written from.
TEST(VerifyViewerScript, ReadsBackWhatTheSaveWrites) {
  // The texts cover what a string literal has to escape or carry through: nothing at all, quotes,
  // a backslash, CR LF and a tab, then multi-byte characters and a closing script tag.
  for (const std::string& text :
       {std::string(""), std::string("<a b=\"c\\d\">\r\n\t</a>"), std::string("\xC3\xA4\xE2\x80\xA8\xF0\x9F\x98\x80</script>")}) {
    const std::optional<std::string> back = ViewerScriptText(DorviViewerScript(text));
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, text);
  }
  // In turn: no closing semicolon, another variable name, half of a surrogate pair, an unknown
  // escape, and code after the statement. The reader accepts the exact written form and nothing
  // near it.
  for (const char* script : {"var DORVI_XML = \"abc\"", "var OTHER = \"abc\";\n", "var DORVI_XML = \"\\uD800\";\n",
                             "var DORVI_XML = \"a\\q\";\n", "var DORVI_XML = \"abc\"; alert(1);\n"})
    EXPECT_FALSE(ViewerScriptText(script)) << script;
}

}  // namespace
