/*
 * Feeds small label files to TDorviV2LabelFile and compares the volume label, version line,
 * version and derived names it reads from them. A test writes its bytes through the scratch
 * directory fixture, builds a label object from the resulting path and reads the getters, which
 * work on the lines loaded at construction or by a later LoadFromFile. The cases cover three
 * styles of line end, the optional marker line, how a path leads to the label file, and files that
 * are missing or too short.
 */
#include "uDorviV2LabelFile.h"

#include <gmock/gmock.h>
#include <unistd.h>

#include "uV2TestFiles.h"

using ::testing::HasSubstr;

namespace {

class LabelFileTest : public TV2TempDir {};

TEST_F(LabelFileTest, VersionLineFollowsTheMarker) {
  struct Case {
    const char* Bytes;
    int Offset;
    const char* VersionLine;
    const char* Version;
  } Cases[] = {
      {"ABCDEFGH_001\r\nDORVI 2.0\r\nanything\r\n3,rest\r\n", 1, "3,rest", "3"},
      {"ABCDEFGH_001\r\ndorvi 2.0\r\nanything\r\n12,a,b\r\n", 1, "12,a,b", "12"},
      {"ABCDEFGH_001\nanything\n3,rest\n", 0, "3,rest", "3"},
      {"ABCDEFGH_001\rDORVI 2.0 \r3,x\r4,y\r", 0, "3,x", "3"},  // marker must match whole
      {"ABCDEFGH_001\nx\n3 rest\n", 0, "3 rest", ""},           // no comma: no version
      {"ABCDEFGH_001\nx\n,rest\n", 0, ",rest", ""},
  };
  for (const auto& C : Cases) {
    TDorviV2LabelFile Label(Write("label.txt", C.Bytes));
    EXPECT_EQ(Label.VersionLineOffset, C.Offset) << C.Bytes;
    EXPECT_EQ(Label.GetVersionLine(), C.VersionLine) << C.Bytes;
    EXPECT_EQ(Label.GetVersion(), C.Version) << C.Bytes;
    EXPECT_EQ(Label.GetVolumeLabel(), "ABCDEFGH_001");
  }
}

// The base name is the converted name without its last four characters: "A_B-X=1" has seven, which
// leaves "A_B". Names of four characters or fewer give an empty text.
TEST_F(LabelFileTest, VolumeNameAndBaseName) {
  struct Case {
    const char* Label;
    const char* Name;
    const char* BaseName;
  } Cases[] = {
      {"A B/X#1", "A_B-X=1", "A_B"},
      {"ABCDEFGH_001", "ABCDEFGH_001", "ABCDEFGH"},
      {"ABC", "ABC", ""},
      {"ABCD", "ABCD", ""},
      {"ABCDE", "ABCDE", "A"},
      {"", "", ""},
  };
  for (const auto& C : Cases) {
    TDorviV2LabelFile Label(Write("label.txt", std::string(C.Label) + "\nx\n1,y\n"));
    EXPECT_EQ(Label.GetVolumeName(), C.Name) << C.Label;
    EXPECT_EQ(Label.GetVolumeBaseName(), C.BaseName) << C.Label;
  }
}

TEST_F(LabelFileTest, CreateResolvesThePathToLabelTxt) {
  Write("VOL_001/label.txt", "INNER\nx\n1,y\n");
  Write("label.txt", "OUTER\nx\n1,y\n");
  Write("VOL_001/OTHER.TXT", "OTHER\nx\n1,y\n");
  struct Case {
    std::string Path;
    const char* Label;
  } Cases[] = {
      {DirText() + "VOL_001/", "INNER"},            // a directory with its slash
      {DirText() + "VOL_001", "OUTER"},             // without it: the parent's label
      {DirText() + "VOL_001/LABEL.TXT", "INNER"},   // the file itself, any letter case
      {DirText() + "VOL_001/OTHER.TXT", "INNER"},   // another file: label.txt beside it
  };
  for (const auto& C : Cases) {
    TDorviV2LabelFile Label(C.Path);
    EXPECT_EQ(Label.GetVolumeLabel(), C.Label) << C.Path;
  }
  // Works on the text alone: the last part is replaced unless it already is label.txt in some
  // letter case, and then its spelling is kept.
  EXPECT_EQ(LabelFilePath("vol/sub"), "vol/label.txt");
  EXPECT_EQ(LabelFilePath("vol/Label.Txt"), "vol/Label.Txt");
  EXPECT_EQ(LabelFilePath("name"), "label.txt");
}

TEST_F(LabelFileTest, UpperCaseFileOnDiskIsFound) {
  Write("CD/LABEL.TXT", "CDVOLUME\nDORVI 2.0\nx\n5,z\n");
  TDorviV2LabelFile Label(DirText() + "CD/");
  EXPECT_EQ(Label.GetVolumeLabel(), "CDVOLUME");
  EXPECT_EQ(Label.GetVersion(), "5");
  EXPECT_THAT(Label.FileName, HasSubstr("LABEL.TXT"));
}

TEST_F(LabelFileTest, MissingFileGivesEmptyTextsAndKeepsEarlierLines) {
  TDorviV2LabelFile Missing(DirText() + "nowhere/");
  EXPECT_EQ(Missing.FileName, "");
  EXPECT_EQ(Missing.Lines, nullptr);
  EXPECT_EQ(Missing.GetVolumeLabel(), "");
  EXPECT_EQ(Missing.GetVolumeName(), "");
  EXPECT_EQ(Missing.GetVersion(), "");

  TDorviV2LabelFile Label(Write("label.txt", "KEEP\nx\n1,y\n"));
  // A load that finds no file clears FileName but leaves the lines of the earlier one.
  Label.LoadFromFile(DirText() + "nowhere/label.txt");
  EXPECT_EQ(Label.FileName, "");
  EXPECT_EQ(Label.GetVolumeLabel(), "KEEP");
}

TEST_F(LabelFileTest, ShortFilesRaiseTheOutOfRangeError) {
  // One line: line 2 cannot be read, so the object cannot be created.
  for (const char* Bytes : {"ONLY\r\n", "ONLY", ""})
    EXPECT_THROW(TDorviV2LabelFile(Write("label.txt", Bytes)), EDorviV2RangeError) << Bytes;
  // Two lines: created, but the version line is missing.
  TDorviV2LabelFile Label(Write("label.txt", "NAME\nDORVI 2.0\nx\n"));
  EXPECT_EQ(Label.GetVolumeLabel(), "NAME");
  EXPECT_THROW((void)Label.GetVersion(), EDorviV2RangeError);
}

}  // namespace
