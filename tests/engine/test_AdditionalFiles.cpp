// Step 10: the files below the dossier's FILES folder copied into additional-files/.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/uTestDossier.h"
#include "uDorviXml.h"
#include "uMD5.h"

using namespace dorvi_test;

namespace {

// Runs step 10 by itself on a small dossier and compares the copied files, the elements added to
// the additional files list, the recorded errors and the step notifications. Prepare brings the
// converter to the state the step starts from, and Elements reads back what the step added. Source
// files must be on disk before CopyAdditionalFiles is called, and a file meant to block a copy
// must already lie in the version folder by then.
class AdditionalFilesTest : public ::testing::Test {
protected:
  TConverterRun Run;

  TDorviConverter& Prepare() {
    Run.WriteSource(SmallDossierTables());
    TDorviConverter& C = Run.NewConverter();
    // These calls do the work of step 00 in its order but send no notifications, so the traces
    // below hold nothing but code 210.
    C.ReadLabelFile();
    C.LoadIndexFiles();
    C.EnterVolumeFolder();
    C.SetVersionAttributes();
    return C;
  }

  std::vector<std::vector<std::string>> Elements(const TDorviConverter& C) const {
    std::vector<std::vector<std::string>> Result;
    for (const auto& Child : C.Xml->AdditionalFilesListNode()->Children())
      Result.push_back(Child->Attributes());
    return Result;
  }
};

TEST_F(AdditionalFilesTest, NoFilesFolderGivesAnEmptyListAndSucceeds) {
  TDorviConverter& C = Prepare();
  EXPECT_TRUE(C.CopyAdditionalFiles());
  EXPECT_TRUE(Elements(C).empty());
  // A trace entry is "code:state", where state 3 marks the start of a step, 1 its success and 0
  // its failure.
  EXPECT_EQ(Run.Ui.StepTrace(), (std::vector<std::string>{"210:3", "210:1"}));
}

TEST_F(AdditionalFilesTest, AFailedCopyUsesUpItsNumberAndFailsTheStep) {
  // The folder's own files come first, then its sub-folders; the folder name's letter
  // case does not matter.
  const std::string Files = Run.Source + "files/";
  WriteFile(Files + "a.txt", "A");
  WriteFile(Files + "b.txt", "B");
  WriteFile(Files + "c.txt", "C");
  WriteFile(Files + "sub/d.txt", "D");
  TDorviConverter& C = Prepare();
  // A read-only file in the place of b.txt is never overwritten.
  const std::string Blocked = Run.VersionFolder() + "additional-files/b.txt";
  WriteFile(Blocked, "old");
  ASSERT_EQ(chmod(Blocked.c_str(), 0444), 0);

  EXPECT_FALSE(C.CopyAdditionalFiles());

  EXPECT_EQ(C.Errors, (std::vector<std::string>{"Could not copy additional file " + Files + "b.txt: " +
                                                "Cannot write file \"" + Blocked + "\": Permission denied"}));
  const auto Element = [](const std::string& Id, const std::string& Comment,
                          const std::string& Path, const std::string& Content) {
    return std::vector<std::string>{"id=" + Id, "comment=" + Comment,
                                    "xlink:href=../07.00/additional-files/" + Path,
                                    "addedVersion=07.00", "checksum=" + MD5Hex(Content)};
  };
  EXPECT_EQ(Elements(C), (std::vector<std::vector<std::string>>{
                             Element("IDF00001", "File no. 1: a.txt", "a.txt", "A"),
                             Element("IDF00003", "File no. 3: c.txt", "c.txt", "C"),
                             Element("IDF00004", "File no. 4: d.txt", "sub/d.txt", "D"),
                         }));
  EXPECT_EQ(ReadFile(Run.VersionFolder() + "additional-files/sub/d.txt"), "D");
  EXPECT_EQ(ReadFile(Blocked), "old");
  EXPECT_EQ(Run.Ui.StepTrace(), (std::vector<std::string>{"210:3", "210:0"}));
}

TEST_F(AdditionalFilesTest, NamesThatAreNotUtf8TextAreCopiedUnderTheNameTheXmlShows) {
  const std::string Files = Run.Source + "FILES/";
  WriteFile(Files + "a\tb.txt", "tab");          // a control character: "_"
  WriteFile(Files + "a_b.txt", "plain");          // keeps its name; the tab's file steps aside
  WriteFile(Files + "caf\xE9.txt", "latin");      // a single-byte code page
  WriteFile(Files + "ok\xC3\xA9.txt", "utf8");    // UTF-8 keeps every byte
  WriteFile(Files + "D\xC4T/x\ny.txt", "deep");   // every part of the path
  TDorviConverter& C = Prepare();

  EXPECT_TRUE(C.CopyAdditionalFiles()) << C.GetErrorText();

  EXPECT_TRUE(C.Errors.empty());
  // The step succeeds with the warning state: it changed names on its own.
  EXPECT_EQ(Run.Ui.StepTrace(), (std::vector<std::string>{"210:3", "210:2"}));
  const std::string Why = "\": its name is not UTF-8 text without control characters.";
  EXPECT_EQ(C.Warnings, (std::vector<std::string>{
                            "The additional file \"FILES/a\\tb.txt\" was copied as \"additional-files/a_b (2).txt" + Why,
                            "The additional file \"FILES/caf\\xE9.txt\" was copied as \"additional-files/caf\xC3\xA9.txt" + Why,
                            "The additional file \"FILES/D\\xC4T/x\\ny.txt\" was copied as \"additional-files/D\xC3\x84T/x_y.txt" + Why,
                        }));
  struct TCopy {
    std::string Comment, Name, Content;
  };
  const TCopy Copies[] = {
      {"File no. 1: a_b (2).txt", "a_b (2).txt", "tab"},
      {"File no. 2: a_b.txt", "a_b.txt", "plain"},
      {"File no. 3: caf\xC3\xA9.txt", "caf\xC3\xA9.txt", "latin"},
      {"File no. 4: ok\xC3\xA9.txt", "ok\xC3\xA9.txt", "utf8"},
      {"File no. 5: x_y.txt", "D\xC3\x84T/x_y.txt", "deep"},
  };
  const auto Shown = Elements(C);
  ASSERT_EQ(Shown.size(), std::size(Copies));
  for (std::size_t k = 0; k < Shown.size(); ++k) {
    const TCopy& Copy = Copies[k];
    SCOPED_TRACE(Copy.Name);
    EXPECT_EQ(Shown[k], (std::vector<std::string>{"id=IDF0000" + std::to_string(k + 1), "comment=" + Copy.Comment,
                                                  "xlink:href=../07.00/additional-files/" + Copy.Name,
                                                  "addedVersion=07.00", "checksum=" + MD5Hex(Copy.Content)}));
    // The reference and the file agree.
    EXPECT_EQ(ReadFile(Run.VersionFolder() + "additional-files/" + Copy.Name), Copy.Content);
  }
}

}  // namespace
