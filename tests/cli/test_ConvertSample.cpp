// The sample dossier converted end to end by dorvi-convert with the real ScanBinder, and
// what the submission must then hold.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "uSubmissionFiles.h"
#include "uTestProgram.h"

namespace fs = std::filesystem;

namespace {

// Passed to dorvi-sample as the page count and used again to size the page coverage check, so both
// follow a change made here.
constexpr int SamplePages = 300;

// The position of a label is the step number in the output: the first belongs to "step 00", the
// last to "step 14". A step added or moved needs the same change here and in the loop bound 15 of
// the test that reads them.
const char* const Labels[] = {"Read label.txt and index files",
                              "Fill header information",
                              "Fill company information",
                              "Fill product information",
                              "Fill active substance information",
                              "Fill concentration information",
                              "Create documents",
                              "Fill table of content",
                              "Create hyperlinks",
                              "Copy attachments",
                              "Copy additional files",
                              "Check for duplicate documents",
                              "Replace document by equivalent attachment",
                              "Save dorvi.xml",
                              "Copy content of utils directory"};

// The last line that starts with Prefix, without the prefix; empty when there is none.
std::string LineAfter(const std::string& Text, const std::string& Prefix) {
  // Searching for the line break together with the prefix matches only at the start of a line. The
  // very first line has no break before it, so it is tried separately below.
  size_t p = Text.rfind("\n" + Prefix);
  if (p == std::string::npos) {
    if (Text.rfind(Prefix, 0) != 0) return {};
    p = 0;
  } else {
    // Steps over the line break, so that in both cases p stands on the first character of the
    // prefix.
    ++p;
  }
  p += Prefix.size();
  // With "A\nSubmission: /x/\n" the break is found at 1, p becomes 2 and then 14, and the next
  // break at 17 gives the 3 characters "/x/". Without a closing break the length is huge and
  // substr stops at the end of the text.
  return Text.substr(p, Text.find('\n', p) - p);
}

// One conversion serves the whole suite, because it is costly to repeat. A test that runs the
// converter on the shared Destination must leave a complete submission there, since the others
// read it from disk and may run in another order.
class ConvertSample : public testing::Test {
protected:
  static void SetUpTestSuite() {
    Work = new TTempFolder;
    Home = new TTestHome;
    TRunResult sample = RunProgram({ProgramPath("dorvi-sample"), "--pages", std::to_string(SamplePages),
                                    "--volumes", "2", Work->Path() + "sample"},
                                   *Home);
    ASSERT_EQ(sample.ExitStatus, 0) << sample.Err;
    // The index volume is the last line printed. Starting the search at size - 2 skips the closing
    // line break: in "a\nb/\n" it finds position 1 and takes "b/\n". For a single line rfind gives
    // npos, and npos + 1 wraps to 0, the start of the text.
    IndexVolume = new std::string(sample.Out.substr(sample.Out.rfind('\n', sample.Out.size() - 2) + 1));
    IndexVolume->pop_back();
    // The closing slash matters: a later test compares this string with a path to which it adds a
    // slash itself.
    Destination = new std::string(Work->Path() + "out/");
    // The exit status is not checked here but in SetUp, so that each test reports a failed
    // conversion with its output.
    First = new TRunResult(RunProgram({ProgramPath("dorvi-convert"), *IndexVolume, *Destination}, *Home));
    // Tests append file names to this path directly, so they rely on the printed folder ending in
    // a slash.
    VersionPath = new std::string(LineAfter(First->Out, "Submission: "));
  }
  // Deleting a null pointer does nothing, so this also works when the set-up stopped at its
  // assertion and left later pointers unset.
  static void TearDownTestSuite() {
    delete First;
    delete VersionPath;
    delete Destination;
    delete IndexVolume;
    delete Home;
    delete Work;
  }
  // A fatal failure here keeps the test body from running, so the bodies may use VersionPath
  // without checking it.
  void SetUp() override {
    ASSERT_EQ(First->ExitStatus, 0) << First->Out << First->Err;
    ASSERT_FALSE(VersionPath->empty()) << First->Out;
  }

  // Reads the file anew on each call, so a test sees the submission as it is on disk at that
  // moment.
  std::vector<TXmlElement> Elements() const { return XmlElements(ReadFile(*VersionPath + "dorvi.xml")); }

  // The link-registration file of the submission: the one INI in the global options path.
  std::string RegistrationFile() const {
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(Home->GlobalOptionPath()))
      if (e.path().extension() == ".ini") files.push_back(e.path().string());
    // An ASSERT cannot be used in a function that returns a value, so the failure is only recorded
    // and an empty path is returned when no file was found.
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? std::string() : files.front();
  }

  static inline TTempFolder* Work;
  static inline TTestHome* Home;
  static inline std::string* IndexVolume;
  static inline std::string* Destination;
  static inline std::string* VersionPath;
  static inline TRunResult* First;
};

TEST_F(ConvertSample, EveryStepSucceedsAndIsReportedOnceEachWay) {
  // Built as one text and compared with the start of the output, so the steps must come in order,
  // each "running" line directly followed by its "succeeded" line, with nothing printed between
  // them.
  std::string expected;
  for (int i = 0; i < 15; ++i) {
    char number[4];
    std::snprintf(number, sizeof number, "%02d", i);
    expected += std::string("step ") + number + " running: " + Labels[i] + "\n";
    expected += std::string("step ") + number + " succeeded: " + Labels[i] + "\n";
  }
  EXPECT_EQ(First->Out.substr(0, expected.size()), expected);
  // Standard error holds only the questions answered No for want of a terminal.
  for (size_t p = 0, e; (e = First->Err.find('\n', p)) != std::string::npos; p = e + 1) {
    std::string line = First->Err.substr(p, e - p);
    EXPECT_TRUE(line.ends_with("? No")) << line;
  }
  EXPECT_EQ(LineAfter(First->Out, "Viewer: "), *VersionPath + "index.html");
  EXPECT_TRUE(fs::exists(*VersionPath + "index.html"));
  // The first parent_path only drops the closing slash, the next two drop the version and the
  // dossier folder: "out/DS000001/01.00/" becomes "out/DS000001/01.00", "out/DS000001" and then
  // "out".
  EXPECT_EQ(fs::path(*VersionPath).parent_path().parent_path().parent_path().string() + "/", *Destination);
}

TEST_F(ConvertSample, DorviXmlValidatesAgainstTheSchema) {
  TRunResult lint = RunProgram({"/usr/bin/xmllint", "--noout", "--schema", *VersionPath + "utils/dorvi-3-0.xsd",
                                *VersionPath + "dorvi.xml"},
                               *Home);
  EXPECT_EQ(lint.ExitStatus, 0) << lint.Err;
}

// Every document is a sound PDF with one page per dossier page of its range, and the
// ranges cover the dossier's pages once each.
TEST_F(ConvertSample, DocumentsAreSoundPdfsWithTheirPages) {
  auto sections = IniSections(ReadFile(RegistrationFile()));
  const auto& documents = sections["documents"];
  ASSERT_FALSE(documents.empty());
  // One element more than there are pages, so that page numbers starting at 1 can be used as the
  // index; element 0 stays unused.
  std::vector<int> covered(SamplePages + 1, 0);
  for (const auto& [id, value] : documents) {
    int first = 0, last = 0;
    char path[4096] = {};
    // The value "1,12,/x/a b.pdf" gives 1, 12 and the rest of the line, so a path may hold blanks
    // and commas. The width 4095 leaves room for the closing zero in path.
    ASSERT_EQ(std::sscanf(value.c_str(), "%d,%d,%4095[^\n]", &first, &last, path), 3) << value;
    TRunResult check = RunProgram({"/usr/bin/qpdf", "--check", path}, *Home);
    EXPECT_EQ(check.ExitStatus, 0) << id << ": " << check.Out << check.Err;
    TRunResult pages = RunProgram({"/usr/bin/qpdf", "--show-npages", path}, *Home);
    // Both ends of the range count: pages 1 to 12 must give 12 - 1 + 1 = 12 pages.
    EXPECT_EQ(pages.Out, std::to_string(last - first + 1) + "\n") << id;
    for (int p = first; p <= last && p <= SamplePages; ++p) ++covered[p];
  }
  // A count of 0 shows a page left out, 2 a page that stands in two documents.
  for (int p = 1; p <= SamplePages; ++p) EXPECT_EQ(covered[p], 1) << "page " << p;
}

TEST_F(ConvertSample, EveryChecksumIsTheMd5OfItsFile) {
  int checked = 0;
  std::set<std::string> kinds;
  for (const TXmlElement& e : Elements()) {
    auto checksum = e.Attributes.find("checksum");
    if (checksum == e.Attributes.end()) continue;
    std::string file = *VersionPath + e.Attributes.at("xlink:href");
    ASSERT_TRUE(fs::is_regular_file(file)) << e.Name << " " << file;
    EXPECT_EQ(checksum->second, Md5OfFile(file)) << file;
    kinds.insert(e.Name);
    ++checked;
  }
  // Without this the test would pass when no element carried a checksum at all.
  EXPECT_TRUE(kinds.count("document") && kinds.count("attachment")) << checked;
}

TEST_F(ConvertSample, LinkRegistrationListsEveryDocumentAndAttachment) {
  std::vector<std::string> documentIds, attachmentIds;
  // Holds the depth of the latest document, so that an attachment counts when it lies exactly one
  // level deeper: after a document at depth 5, those at depth 6.
  int documentDepth = -1;
  for (const TXmlElement& e : Elements()) {
    if (e.Name == "document") {
      documentIds.push_back(e.Attributes.at("id"));
      documentDepth = e.Depth;
    } else if (e.Name == "attachment" && e.Depth == documentDepth + 1) {
      attachmentIds.push_back(e.Attributes.at("id"));
    }
  }
  ASSERT_FALSE(documentIds.empty());
  ASSERT_FALSE(attachmentIds.empty());

  std::string file = RegistrationFile();
  std::string text = ReadFile(file);
  // Compares the first line feed with the one of the first CR LF: after "[general]" they are 10
  // and 9 + 1. If there is no CR LF, npos + 1 wraps to 0 and the comparison fails.
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "lines end with CR LF";
  auto sections = IniSections(text);
  ASSERT_EQ(sections["general"].size(), 1u);
  EXPECT_EQ(sections["general"][0], (std::pair<std::string, std::string>{"index", *VersionPath + "index.html"}));

  std::vector<std::string> registered;
  for (const auto& [id, value] : sections["documents"]) {
    registered.push_back(id);
    // Takes what follows the second comma: in "1,12,/x/a.pdf" the commas are at 1 and 4, so the
    // path starts at 5.
    std::string path = value.substr(value.find(',', value.find(',') + 1) + 1);
    EXPECT_TRUE(fs::is_regular_file(path)) << id << " " << path;
  }
  // Comparing the vectors also checks the order and finds an id registered twice.
  EXPECT_EQ(registered, documentIds);
  registered.clear();
  for (const auto& [id, path] : sections["attachments"]) {
    registered.push_back(id);
    EXPECT_TRUE(fs::is_regular_file(path)) << id << " " << path;
  }
  EXPECT_EQ(registered, attachmentIds);
}

// Ctrl-C before the run began to replace the existing submission (overwrite refused):
// the stopped run must not delete the submission it did not write.
TEST_F(ConvertSample, InterruptBeforeReplacingKeepsTheSubmission) {
  auto before = TreeSnapshot(*VersionPath);
  TRunResult r =
      RunProgram({ProgramPath("dorvi-convert"), "--assume-no", *IndexVolume, *Destination}, *Home, {}, true);
  EXPECT_EQ(r.ExitStatus, 3) << r.Err;
  EXPECT_NE(r.Err.find("Conversion aborted by user"), std::string::npos) << r.Err;
  EXPECT_EQ(TreeSnapshot(*VersionPath), before);
}

// Converting into the same destination again: refused, nothing is written; accepted, the
// old version folder is replaced by the same content.
TEST_F(ConvertSample, SecondRunKeepsOrReplacesTheSubmissionAsAnswered) {
  auto before = TreeSnapshot(*VersionPath);
  TRunResult kept = RunProgram({ProgramPath("dorvi-convert"), "--assume-no", *IndexVolume, *Destination}, *Home);
  // Nothing was converted: its own status, and the summary says so.
  EXPECT_EQ(kept.ExitStatus, 6) << kept.Err;
  EXPECT_NE(kept.Out.find("Summary: nothing converted; the existing submission in " + *VersionPath + " was kept"),
            std::string::npos)
      << kept.Out;
  EXPECT_NE(kept.Err.find("Do you want to overwrite the current xml submission in \"" + *VersionPath + "\"? No"),
            std::string::npos)
      << kept.Err;
  EXPECT_EQ(LineAfter(kept.Out, "Existing submission kept: "), *VersionPath);
  EXPECT_EQ(TreeSnapshot(*VersionPath), before);

  // Made after the snapshot, so it is missing there: the replaced folder can match only if the old
  // one was cleared and not just written over.
  std::string stray = *VersionPath + "stray.txt";
  { std::ofstream(stray) << "left from an earlier run"; }
  // The new dorvi.xml may hold the same text as the old one, so the write time is what shows that
  // it was written again.
  auto xmlTime = fs::last_write_time(*VersionPath + "dorvi.xml");

  TRunResult replaced =
      RunProgram({ProgramPath("dorvi-convert"), "--assume-yes", *IndexVolume, *Destination}, *Home);
  EXPECT_EQ(replaced.ExitStatus, 0) << replaced.Err;
  EXPECT_FALSE(fs::exists(stray));
  EXPECT_NE(fs::last_write_time(*VersionPath + "dorvi.xml"), xmlTime);
  auto after = TreeSnapshot(*VersionPath);
  // Only the paths are compared, as the stamps of rewritten files may differ.
  std::vector<std::string> beforeFiles, afterFiles;
  for (const auto& [path, stamp] : before) beforeFiles.push_back(path);
  for (const auto& [path, stamp] : after) afterFiles.push_back(path);
  EXPECT_EQ(afterFiles, beforeFiles);
}

// The quick start (run.sh) converts the sample again and again: it replaces the earlier
// submission, and nothing else it was not asked to replace.
TEST_F(ConvertSample, TheQuickStartReplacesTheSubmissionAndNoDocument) {
  const std::string Script = ReadFile(std::string(DORVI_SOURCE_DIR) + "/run.sh");
  const std::string Program = "\"$BUILD/bin/dorvi-convert\" ";
  const size_t Start = Script.find(Program);
  ASSERT_NE(Start, std::string::npos);
  const size_t End = Script.find(" \"$INDEX_VOLUME\"", Start);
  ASSERT_NE(End, std::string::npos);
  std::vector<std::string> Args{ProgramPath("dorvi-convert")};
  // Takes the options from the script itself, so the test follows changes to run.sh. They are
  // split at blanks with no shell expansion, so they must be plain words without quotes or
  // variables.
  std::istringstream Options(Script.substr(Start + Program.size(), End - Start - Program.size()));
  for (std::string Word; Options >> Word;) Args.push_back(Word);
  Args.insert(Args.end(), {"--json", Work->Path() + "quick.json", *IndexVolume, *Destination});

  TRunResult r = RunProgram(Args, *Home);
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  EXPECT_NE(r.Err.find("Do you want to overwrite the current xml submission in \"" + *VersionPath + "\"? Yes"),
            std::string::npos)
      << r.Err;
  const std::string Json = ReadFile(Work->Path() + "quick.json");
  EXPECT_NE(Json.find("\"documents_replaced\": 0,"), std::string::npos) << Json;
}

}  // namespace

namespace {

// The submission, the link registration and the lines on standard output (without the
// timed ones) of a run binding Jobs documents at a time, each run in a home of its own.
struct TJobsRun {
  std::map<std::string, std::string> Files;
  std::string Registration;
  std::string Out;
};

TEST_F(ConvertSample, OneWorkerAndManyGiveTheSameBytes) {
  // Both runs use the same folder, because the output and the registration contain its path and
  // would differ otherwise.
  const std::string Dest = Work->Path() + "jobs/";
  const auto RunWith = [&](const std::string& Jobs) {
    TTestHome JobsHome;
    const TRunResult r =
        RunProgram({ProgramPath("dorvi-convert"), "--jobs", Jobs, *IndexVolume, Dest}, JobsHome);
    EXPECT_EQ(r.ExitStatus, 0) << r.Out << r.Err;
    TJobsRun Run;
    // Folders are recorded too, so an empty folder present in one run alone is noticed.
    for (const auto& e : fs::recursive_directory_iterator(Dest))
      Run.Files[fs::relative(e.path(), Dest).string()] = e.is_regular_file() ? ReadFile(e.path().string()) : "folder";
    for (const auto& e : fs::directory_iterator(JobsHome.GlobalOptionPath()))
      Run.Registration += ReadFile(e.path().string());
    std::istringstream Lines(r.Out);
    for (std::string Line; std::getline(Lines, Line);)
      if (Line.find(" progress: ") == std::string::npos && !Line.starts_with("Summary: ")) Run.Out += Line + "\n";
    // Must happen before the next run, which would otherwise meet an existing submission.
    fs::remove_all(Dest);
    return Run;
  };
  const TJobsRun One = RunWith("1"), Four = RunWith("4");
  EXPECT_GT(One.Files.size(), 20u);
  EXPECT_FALSE(One.Registration.empty());
  // A plain comparison keeps the bytes of whole files out of the failure message.
  EXPECT_TRUE(One.Files == Four.Files);
  EXPECT_EQ(One.Registration, Four.Registration);
  EXPECT_EQ(One.Out, Four.Out);
}

}  // namespace
