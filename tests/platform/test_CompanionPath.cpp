#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "uTestTempDir.h"
#include "uPlatformFolders.h"

namespace {

namespace fs = std::filesystem;

// A tree with the programs' folder at bin/; Files are made below the tree (a name ending
// in "/" as a folder), then the companion is looked for. Expected is relative to the
// tree.
struct TCompanionCase {
  const char* Name;
  std::vector<std::string> Files;
  // A closing slash asks for a folder, no slash for a file; something of the other kind does not
  // count as found.
  const char* Beside;
  // Empty when there is no second place to try.
  const char* Installed;
  const char* Expected;
};

void Make(const TTestTempDir& Tree, const std::string& Relative) {
  // Relative must not be empty, because back() needs a last character.
  if (Relative.back() == '/')
    fs::create_directories(Tree.Path + Relative);
  else
    Tree.Write(Relative, "x");
}

TEST(CompanionPath, BesideFirstThenInstalledPlace) {
  const TCompanionCase Cases[] = {
      {"beside wins", {"bin/ScanBinder", "libexec/dorvi/ScanBinder"}, "ScanBinder",
       "../libexec/dorvi/ScanBinder", "bin/ScanBinder"},
      {"installed", {"libexec/dorvi/ScanBinder"}, "ScanBinder", "../libexec/dorvi/ScanBinder",
       "libexec/dorvi/ScanBinder"},
      {"neither: the place beside", {}, "ScanBinder", "../libexec/dorvi/ScanBinder", "bin/ScanBinder"},
      {"a folder is no program", {"bin/ScanBinder/", "libexec/dorvi/ScanBinder"}, "ScanBinder",
       "../libexec/dorvi/ScanBinder", "libexec/dorvi/ScanBinder"},
      {"data beside", {"bin/data/", "share/dorvi/data/"}, "data/", "../share/dorvi/data/", "bin/data/"},
      {"data installed", {"share/dorvi/data/"}, "data/", "../share/dorvi/data/", "share/dorvi/data/"},
      {"a file is no folder", {"bin/data", "share/dorvi/data"}, "data/", "../share/dorvi/data/", "bin/data/"},
      {"no installed place", {"libexec/dorvi/ScanBinder"}, "ScanBinder", "", "bin/ScanBinder"},
  };
  for (const auto& C : Cases) {
    TTestTempDir Tree;
    fs::create_directories(Tree.Path + "bin");
    for (const auto& F : C.Files) Make(Tree, F);
    // Canonical, so that a link in the temporary folder's own path cannot make a resolved answer
    // differ from the expected text.
    const std::string Root = fs::canonical(Tree.Path).string() + "/";
    EXPECT_EQ(CompanionPath(Root + "bin/", C.Beside, C.Installed), Root + C.Expected) << C.Name;
  }
}

TEST(CompanionPath, InstalledPlaceFollowsALinkedProgramFolder) {
  // The programs' folder reached through a link: "bin/.." is the parent of the real bin/.
  TTestTempDir Tree;
  const std::string Root = fs::canonical(Tree.Path).string() + "/";
  fs::create_directories(Root + "usr/bin");
  fs::create_directories(Root + "usr/share/dorvi/data");
  fs::create_directories(Root + "opt");
  fs::create_directory_symlink(Root + "usr/bin", Root + "opt/bin");
  // Striking out "bin/.." as text would give opt/share/dorvi/data/, which does not exist.
  EXPECT_EQ(CompanionPath(Root + "opt/bin/", "data/", "../share/dorvi/data/"), Root + "usr/share/dorvi/data/");
}

TEST(CompanionPath, NothingRelativeToTheCurrentFolder) {
  TTestTempDir Tree;
  // A relative lookup would find this file, and the two checks for an empty answer would fail.
  Tree.Write("ScanBinder", "x");
  const fs::path Previous = fs::current_path();
  fs::current_path(Tree.Path);
  EXPECT_EQ(CompanionPath("", "ScanBinder", "ScanBinder"), "");
  EXPECT_EQ(CompanionPath("./", "ScanBinder", "ScanBinder"), "");
  // The current folder belongs to the whole process; the checks above are EXPECT, so this line is
  // reached even when they fail.
  fs::current_path(Previous);
}

}  // namespace
