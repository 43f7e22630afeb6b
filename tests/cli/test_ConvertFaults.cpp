// dorvi-convert on small dossiers with faults, stopped runs and options: exit statuses,
// messages, and what is left on disk.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <functional>

#include "uSubmissionFiles.h"
#include "uTestProgram.h"

namespace fs = std::filesystem;

namespace {

class ConvertFaults : public testing::Test {
protected:
  // Generates a dossier of 40 pages over two volumes with the extra options; returns the
  // index volume's folder.
  std::string Sample(std::vector<std::string> Options) {
    std::vector<std::string> args = {ProgramPath("dorvi-sample"), "--pages", "40", "--volumes", "2"};
    args.insert(args.end(), Options.begin(), Options.end());
    args.push_back(Work.Path() + "sample");
    TRunResult r = RunProgram(args, Home);
    EXPECT_EQ(r.ExitStatus, 0) << r.Err;
    std::string last = r.Out.substr(r.Out.rfind('\n', r.Out.size() - 2) + 1);
    last.pop_back();
    return last;
  }
  TRunResult Convert(std::vector<std::string> Args, const std::string& Program = ProgramPath("dorvi-convert")) {
    Args.insert(Args.begin(), Program);
    return RunProgram(Args, Home);
  }

  std::string SlowConverterBin() { return ::SlowConverterBin(Work.Path()); }

  TTempFolder Work;
  TTestHome Home;
};

TEST_F(ConvertFaults, StatusesForUsageAndRejectedPaths) {
  struct {
    std::vector<std::string> Args;
    int Status;
    std::string Err;
  } cases[] = {
      {{}, 2, "SOURCE and DESTINATION are required"},
      {{"--bogus", "a", "b"}, 2, "unknown option --bogus"},
      {{"--files-in-folder", "many", "a", "b"}, 2, "--files-in-folder"},
      {{"--files-in-folder", "0", "a", "b"}, 2, "--files-in-folder needs a number from 1 to 500, not 0\n"},
      {{"--files-in-folder=900", "a", "b"}, 2, "--files-in-folder needs a number from 1 to 500, not 900\n"},
  };
  for (const auto& c : cases) {
    TRunResult r = Convert(c.Args);
    EXPECT_EQ(r.ExitStatus, c.Status) << r.Err;
    EXPECT_NE(r.Err.find(c.Err), std::string::npos) << r.Err;
  }
  TRunResult help = Convert({"--help"});
  EXPECT_EQ(help.ExitStatus, 0);
  EXPECT_NE(help.Out.find("Exit status"), std::string::npos);
  TRunResult version = Convert({"--version"});
  EXPECT_EQ(version.Out, "dorvi-convert: DORVI V2 to DORVI.xml (v3) Converter - Version 3.0.4.0\n");
}

// A wrong SOURCE or DESTINATION is told in one line before the run, with status 2, and
// nothing is created.
TEST_F(ConvertFaults, WrongPathsAreToldInOneLine) {
  std::string index = Sample({});
  std::string sample = Work.Path() + "sample";
  std::string file = Work.Path() + "a-file";
  std::ofstream(file) << "x";
  fs::create_directories(Work.Path() + "empty");
  fs::create_directories(Work.Path() + "labelonly/index");
  fs::create_directories(Work.Path() + "labelfolder/INDEX");
  fs::create_directories(Work.Path() + "labelfolder/LABEL.TXT");
  std::string out = Work.Path() + "out";
  struct {
    std::string Source, Destination, Err;
  } cases[] = {
      {Work.Path() + "missing", out, "dorvi-convert: SOURCE '" + Work.Path() + "missing': no such directory\n"},
      {file, out, "dorvi-convert: SOURCE '" + file + "': not a directory\n"},
      {Work.Path() + "empty", out,
       "dorvi-convert: SOURCE '" + Work.Path() + "empty': not a V2 index volume (no index/ folder and label.txt)\n"},
      {Work.Path() + "labelonly", out,
       "dorvi-convert: SOURCE '" + Work.Path() + "labelonly': not a V2 index volume (no label.txt)\n"},
      {Work.Path() + "labelfolder", out,
       "dorvi-convert: SOURCE '" + Work.Path() + "labelfolder': not a V2 index volume (its LABEL.TXT is not a file)\n"},
      {sample, out,
       "dorvi-convert: SOURCE '" + sample + "': not a V2 index volume (no index/ folder and label.txt); did you mean '" +
           index.substr(0, index.size() - 1) + "'?\n"},
      {index, file, "dorvi-convert: cannot write to '" + file + "': Not a directory\n"},
      {index, file + "/sub", "dorvi-convert: cannot write to '" + file + "/sub': Not a directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Source + " -> " + c.Destination);
    TRunResult r = Convert({c.Source, c.Destination});
    EXPECT_EQ(r.ExitStatus, 2);
    EXPECT_EQ(r.Err, c.Err);
    EXPECT_EQ(r.Out, "");
  }
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(Home.OptionsIni()));
}

TEST_F(ConvertFaults, MissingMandatoryTableFailsAtStepOne) {
  std::string index = Sample({"--omit", "dh_has"});
  TRunResult r = Convert({index, Work.Path() + "out"});
  EXPECT_EQ(r.ExitStatus, 1);
  EXPECT_NE(r.Err.find("Conversion failed with the following errors:\nMandatory index file \"dh_has\" not found!\n"),
            std::string::npos)
      << r.Err;
  EXPECT_NE(r.Out.find("step 01 failed: Fill header information\n"), std::string::npos) << r.Out;
  EXPECT_EQ(r.Out.find("step 02"), std::string::npos) << r.Out;
  EXPECT_FALSE(fs::exists(Home.GlobalOptionPath()) && !fs::is_empty(Home.GlobalOptionPath()));
}

// A volume that is not found while nobody can be asked: the way out is told, and nobody
// is blamed for a cancel, with --quiet too (it leaves out steps, not errors). A page image
// missing from a volume that is there is named instead of the volume.
TEST_F(ConvertFaults, MissingVolumeWithoutATerminalNamesTheWayOut) {
  const std::string WayOut = "volume DS000001_002 not found; give its folder with --volume DS000001_002=DIR\n";
  std::string MissingImage;
  struct TCase {
    const char* Name;
    std::vector<std::string> Options;  // of the sample
    std::function<void(const std::string& Sample)> Change;
    std::function<std::string()> Said;  // the first line on standard error
    std::string Error;  // in the error list ("" : the first line again)
  } cases[] = {
      {"no folder for the volume", {"--missing-volume", "2"}, [](const std::string&) {}, [&] { return WayOut; },
       "\nCreation of PDF from TIFFs failed. Volume path not specified\n"},
      {"the volume's folder without its pages", {}, [](const std::string& Sample) {
         fs::remove_all(Sample + "DS000001_002/PAGES");
       },
       [&] { return WayOut; }, ""},
      {"a page image missing from its volume", {}, [&](const std::string& Sample) {
         std::vector<std::string> Images;
         for (const auto& Entry : fs::recursive_directory_iterator(Sample + "DS000001_002/PAGES"))
           if (Entry.is_regular_file()) Images.push_back(Entry.path().string());
         std::sort(Images.begin(), Images.end());
         MissingImage = Images.at(0);
         fs::remove(MissingImage);
       },
       [&] { return "page image \"" + MissingImage + "\" not found in volume DS000001_002\n"; }, ""},
  };
  for (const auto& c : cases) {
    for (const bool quiet : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (quiet ? ", --quiet" : ""));
      fs::remove_all(Work.Path() + "sample");
      std::string index = Sample(c.Options);
      c.Change(Work.Path() + "sample/");
      std::vector<std::string> args = {index, Work.Path() + "out"};
      if (quiet) args.insert(args.begin(), "--quiet");
      TRunResult r = Convert(args);
      EXPECT_EQ(r.ExitStatus, 1);
      EXPECT_EQ(r.Err.rfind(c.Said(), 0), 0u) << r.Err;
      EXPECT_NE(r.Err.find(c.Error.empty() ? "\n" + c.Said() : c.Error), std::string::npos) << r.Err;
      EXPECT_EQ(r.Err.find("Please insert"), std::string::npos) << r.Err;
      EXPECT_EQ(r.Err.find("Aborted by user"), std::string::npos) << r.Err;
      if (!quiet) {
        EXPECT_NE(r.Out.find("step 06 failed: Create documents\n"), std::string::npos) << r.Out;
      }
    }
  }
}

// A --volume folder that does not exist is refused before the run, naming the option.
TEST_F(ConvertFaults, VolumeOptionNamingNoFolderIsRefused) {
  std::string index = Sample({});
  const std::string gone = Work.Path() + "gone";
  TRunResult r = Convert({"--volume", "DS000001_002=" + gone, index, Work.Path() + "out"});
  EXPECT_EQ(r.ExitStatus, 2);
  EXPECT_EQ(r.Err, "dorvi-convert: option --volume DS000001_002=" + gone + ": no such directory\n");
  EXPECT_FALSE(fs::exists(Work.Path() + "out"));
}

// A destination inside a volume of the dossier is refused with status 2, naming both
// folders, before anything is written; so is a source inside the submission it would
// receive.
TEST_F(ConvertFaults, DestinationInsideTheDossierIsRefused) {
  std::string index = Sample({});
  if (index.back() != '/') index += '/';
  const std::string second = Work.Path() + "sample/DS000001_002/";
  const std::string copy = Work.Path() + "out/DS000001/01.00/copy/DS000001_001/";
  fs::create_directories(copy);
  fs::copy(index, copy, fs::copy_options::recursive);
  struct {
    std::string Source, Destination, Err, NotMade;
  } cases[] = {
      {index, index + "FILES/out",
       "dorvi-convert: the destination '" + index + "FILES/out' lies inside the folder '" + index +
           "' of volume DS000001_001 of the dossier",
       index + "FILES/out"},
      {index, second + "out",
       "dorvi-convert: the destination '" + second + "out' lies inside the folder '" + second +
           "' of volume DS000001_002 of the dossier",
       second + "out"},
      {copy, Work.Path() + "out",
       "dorvi-convert: the source '" + copy + "' lies inside the submission folder '" + Work.Path() +
           "out/DS000001/01.00/' that converting into '" + Work.Path() + "out' would replace",
       Work.Path() + "out/DS000001/01.00/dorvi.xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Destination);
    TRunResult r = Convert({c.Source, c.Destination});
    EXPECT_EQ(r.ExitStatus, 2) << r.Err;
    EXPECT_EQ(r.Err.rfind(c.Err, 0), 0u) << r.Err;
    EXPECT_EQ(r.Out, "");
    EXPECT_FALSE(fs::exists(c.NotMade));
  }
  EXPECT_TRUE(fs::exists(copy + "label.txt") || fs::exists(copy + "LABEL.TXT"));
}

// A settings or global options folder that cannot be made (its parent a link to
// nowhere): the whole submission is written, so the run ends converted with status 5, a
// warning with the real reason, and the JSON names the submission.
TEST_F(ConvertFaults, SettingsThatCannotBeWrittenWarnWithTheirReason) {
  std::string index = Sample({});
  struct {
    std::string Folder;  // replaced by a link to nowhere
    std::string Warning;
  } cases[] = {
      {Home.ConfigHome(), "Warning: the volume folders could not be stored in the settings: Cannot write file \"" +
                               Home.ConfigHome() + "DORVI/DorviConverter.ini\": File exists\n"},
      {Home.DataHome(), "Warning: the link registration could not be written to '" + Home.GlobalOptionPath() +
                            "': Cannot write file \""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Folder);
    const fs::path folder = fs::path(c.Folder).parent_path();
    fs::remove_all(folder);
    fs::create_symlink(Work.Path() + "nowhere/" + folder.filename().string(), folder);
    const std::string json = Work.Path() + "result.json";
    TRunResult r = Convert({"--json", json, "--overwrite", index, Work.Path() + "out"});
    EXPECT_EQ(r.ExitStatus, 5) << r.Err;
    EXPECT_NE(r.Err.find(c.Warning), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find(": File exists"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find("No such file or directory"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find("Unexpected error"), std::string::npos) << r.Err;
    EXPECT_NE(ReadFile(json).find("\"submission\": \"" + Work.Path() + "out/DS000001/01.00/\""), std::string::npos)
        << ReadFile(json);
    fs::remove(folder);
    fs::create_directories(folder);
  }
}

// An error that ends the run unexpectedly (a table-of-contents row without its fields)
// is reported with status 4, and the volume folders are not stored.
TEST_F(ConvertFaults, UnexpectedErrorExitsWithFourAndStoresNothing) {
  std::string index = Sample({});
  std::ofstream(index + "INDEX/DC_TOC", std::ios::app) << "999\r\n";
  TRunResult r = Convert({index, Work.Path() + "out"});
  EXPECT_EQ(r.ExitStatus, 4) << r.Err;
  EXPECT_EQ(r.Err.rfind("Unexpected error:\n", 0), 0u) << r.Err;
  EXPECT_GT(r.Err.size(), std::string("Unexpected error:\n").size() + 1);
  EXPECT_FALSE(fs::exists(Home.OptionsIni()));
}

// A volume stored apart from the index volume: named with --volume, it wins over the
// sibling folder that the converter guesses from the index volume's folder name.
TEST_F(ConvertFaults, VolumeOptionWinsOverTheGuessedSibling) {
  std::string index = Sample({"--moved-volume", "2"});
  std::string moved = Work.Path() + "sample/MOVED/DS000001_002";
  TRunResult r = Convert({"--volume", "DS000001_002=" + moved, index, Work.Path() + "out"});
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
}

// An index volume copied under another folder name: nothing is guessed, so the other
// volume is found only from --volume, which is stored and serves the next run.
TEST_F(ConvertFaults, VolumeGivenOnceIsRemembered) {
  std::string index = Sample({"--moved-volume", "2"});
  std::string copy = Work.Path() + "copy-of-index";
  fs::rename(index, copy);
  std::string moved = Work.Path() + "sample/MOVED/DS000001_002";

  TRunResult without = Convert({copy, Work.Path() + "out1"});
  EXPECT_EQ(without.ExitStatus, 1) << without.Err;

  TRunResult with = Convert({"--volume", "DS000001_002=" + moved, copy, Work.Path() + "out2"});
  ASSERT_EQ(with.ExitStatus, 0) << with.Err;
  auto stored = IniSections(ReadFile(Home.OptionsIni()))["dorviv2volumepaths"];
  EXPECT_NE(std::find(stored.begin(), stored.end(), std::pair<std::string, std::string>{"DS000001_002", moved + "/"}),
            stored.end());

  TRunResult remembered = Convert({copy, Work.Path() + "out3"});
  EXPECT_EQ(remembered.ExitStatus, 0) << remembered.Err;
  EXPECT_EQ(remembered.Err, "");
}

// A complete submission whose link registration cannot be written (the global options
// path is a file): a warning naming the folder and the consequence, the submission lines,
// and status 5.
TEST_F(ConvertFaults, UnwritableLinkRegistrationWarnsAndExitsWithFive) {
  std::string index = Sample({});
  fs::create_directories(Home.DataHome());
  std::string blocked = Home.GlobalOptionPath();
  blocked.pop_back();
  std::ofstream(blocked) << "not a folder";
  TRunResult r = Convert({index, Work.Path() + "out"});
  EXPECT_EQ(r.ExitStatus, 5) << r.Err;
  std::string version = Work.Path() + "out/DS000001/01.00/";
  EXPECT_NE(r.Err.find("Warning: the link registration could not be written to '" + Home.GlobalOptionPath() + "': "),
            std::string::npos)
      << r.Err;
  EXPECT_NE(r.Err.find("; links to this submission will ask for its index.html\n"), std::string::npos) << r.Err;
  EXPECT_EQ(r.Err.find("Unexpected error"), std::string::npos) << r.Err;
  EXPECT_NE(r.Out.find("Submission: " + version + "\nViewer: " + version + "index.html\n"), std::string::npos) << r.Out;
  EXPECT_TRUE(fs::exists(version + "dorvi.xml"));
  EXPECT_TRUE(fs::exists(Home.OptionsIni()));
}

// --overwrite answers only the question whether to replace the existing submission:
// the step-12 questions stay answered No without a terminal, and with --assume-no too.
TEST_F(ConvertFaults, OverwriteAnswersOnlyTheReplaceQuestion) {
  std::string index = Sample({"--attachments", "6", "--renditions", "6"});
  std::string out = Work.Path() + "out";
  std::string version = out + "/DS000001/01.00/";
  ASSERT_EQ(Convert({index, out}).ExitStatus, 0);
  for (std::vector<std::string> extra : {std::vector<std::string>{}, {"--assume-no"}}) {
    SCOPED_TRACE(extra.empty() ? "without answers" : extra[0]);
    std::ofstream(version + "stray.txt") << "left from the earlier run";
    std::vector<std::string> args = {"--overwrite", index, out};
    args.insert(args.begin(), extra.begin(), extra.end());
    TRunResult r = Convert(args);
    EXPECT_EQ(r.ExitStatus, 0) << r.Err;
    EXPECT_NE(r.Err.find("Do you want to overwrite the current xml submission in \"" + version + "\"? Yes\n"),
              std::string::npos)
        << r.Err;
    EXPECT_NE(r.Err.find(extra.empty() ? "original attachment? No\n" : "original attachment? No to all\n"),
              std::string::npos)
        << r.Err;
    EXPECT_EQ(r.Err.find("? Yes to all"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find("attachment? Yes"), std::string::npos) << r.Err;
    EXPECT_NE(r.Out.find("Submission: " + version + "\n"), std::string::npos) << r.Out;
    EXPECT_FALSE(fs::exists(version + "stray.txt"));
  }
}

// Placeholder PDFs come from the option or from the stored setting; the steps that use
// them end with the warning state.
TEST_F(ConvertFaults, PlaceholderPdfsWarnFromOptionOrStoredSetting) {
  std::string index = Sample({});
  for (bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "stored setting" : "option");
    std::vector<std::string> args = {index, Work.Path() + (stored ? "stored" : "option")};
    if (stored) {
      fs::create_directories(Home.ConfigHome() + "DORVI");
      std::ofstream(Home.OptionsIni()) << "[options]\r\nCreateDummyPdf=-1\r\n";
    } else {
      args.insert(args.begin(), "--placeholder-pdf");
    }
    TRunResult r = Convert(args);
    EXPECT_EQ(r.ExitStatus, 0) << r.Err;
    for (const char* step : {"06", "09", "11", "12"})
      EXPECT_NE(r.Out.find(std::string("step ") + step + " warning:"), std::string::npos) << step << r.Out;
    EXPECT_NE(r.Out.find("step 07 succeeded:"), std::string::npos);
  }
}

// Ctrl-C during step 06: the run stops, its version folder is deleted, and the exit
// status says so. The page-image converter is slowed down so that the run is still in
// step 06 when the signal arrives.
TEST_F(ConvertFaults, InterruptDuringDocumentsLeavesNoVersionFolder) {
  std::string index = Sample({});
  std::string bin = SlowConverterBin();
  bool sent = false;
  TRunResult r = RunProgram({bin + "dorvi-convert", index, Work.Path() + "out"}, Home,
                            [&](const std::string& Line, int Pid) {
                              if (!sent && Line == "step 06 running: Create documents") {
                                kill(Pid, SIGINT);
                                sent = true;
                              }
                            });
  ASSERT_TRUE(sent) << r.Out;
  EXPECT_EQ(r.ExitStatus, 3) << r.Out << r.Err;
  EXPECT_NE(r.Out.find("step 06 failed: Create documents\n"), std::string::npos) << r.Out;
  EXPECT_EQ(r.Out.find("step 13"), std::string::npos) << r.Out;
  EXPECT_NE(r.Err.find("Conversion aborted by user"), std::string::npos) << r.Err;
  // A first run leaves no empty folder of the dossier behind; the chosen one stays.
  EXPECT_FALSE(fs::exists(Work.Path() + "out/DS000001"));
  EXPECT_TRUE(fs::is_directory(Work.Path() + "out"));
}

// SIGTERM and SIGHUP during step 06 stop the run as Ctrl-C does without a terminal: its
// version folder is deleted, the submission of an earlier version beside it is kept,
// and the status is the stop status.
TEST_F(ConvertFaults, TerminationDuringDocumentsStopsAndKeepsEarlierSubmission) {
  std::string first = Sample({});
  TRunResult earlier = Convert({first, Work.Path() + "out"});
  ASSERT_EQ(earlier.ExitStatus, 0) << earlier.Err;
  std::string kept = Work.Path() + "out/DS000001/01.00/";
  std::string keptXml = ReadFile(kept + "dorvi.xml");
  ASSERT_FALSE(keptXml.empty());

  TRunResult second = RunProgram({ProgramPath("dorvi-sample"), "--pages", "40", "--dossier-version", "2",
                                  Work.Path() + "second"},
                                 Home);
  ASSERT_EQ(second.ExitStatus, 0) << second.Err;
  std::string bin = SlowConverterBin();
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    bool sent = false;
    TRunResult r = RunProgram({bin + "dorvi-convert", Work.Path() + "second/DS000001_001", Work.Path() + "out"}, Home,
                              [&](const std::string& Line, int Pid) {
                                if (!sent && Line == "step 06 running: Create documents") {
                                  kill(Pid, signal);
                                  sent = true;
                                }
                              });
    ASSERT_TRUE(sent) << r.Out;
    EXPECT_EQ(r.ExitStatus, 3) << r.Out << r.Err;
    EXPECT_NE(r.Out.find("step 06 failed: Create documents\n"), std::string::npos) << r.Out;
    EXPECT_EQ(r.Out.find("step 07"), std::string::npos) << r.Out;
    EXPECT_NE(r.Err.find(std::string("dorvi-convert: ") + (signal == SIGTERM ? "SIGTERM" : "SIGHUP") +
                         " received, stopping\n"),
              std::string::npos)
        << r.Err;
    EXPECT_NE(r.Err.find("Conversion aborted by user"), std::string::npos) << r.Err;
    EXPECT_FALSE(fs::exists(Work.Path() + "out/DS000001/02.00"));
    EXPECT_EQ(ReadFile(kept + "dorvi.xml"), keptXml);
    EXPECT_TRUE(fs::exists(kept + "index.html"));
  }
}

}  // namespace
