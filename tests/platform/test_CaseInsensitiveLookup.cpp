#include <gtest/gtest.h>

#include <filesystem>

#include "uTestTempDir.h"
#include "uCaseInsensitiveLookup.h"

namespace {

TEST(CaseInsensitiveLookup, FindsComponentsIgnoringCase) {
  TTestTempDir dir;
  dir.Write("vol/index/dh_ver", "x");
  dir.Write("vol/label.txt", "x");
  dir.Write("vol/PAGES/00/00/01/00000123.tif", "x");
  TCaseInsensitiveLookup lookup;
  struct Case { std::string request; std::optional<std::string> found; } cases[] = {
      {"vol/INDEX/DH_VER", "vol/index/dh_ver"},
      {"vol/LABEL.TXT", "vol/label.txt"},
      {"vol/pages/00/00/01/00000123.TIF", "vol/PAGES/00/00/01/00000123.tif"},
      {"VOL/index/", "vol/index/"},
      {"vol/index/dh_ver", "vol/index/dh_ver"},  // exact
      {"vol/index/dh_toc", std::nullopt},
      {"vol/nothing/dh_ver", std::nullopt},
      {"vol/LABEL.TXT/", std::nullopt},           // a file is no directory
  };
  for (const auto& c : cases) {
    std::optional<std::string> expected;
    // Found is relative to the temporary folder; a nullopt stays empty instead of becoming the
    // bare folder path.
    if (c.found) expected = dir.Path + *c.found;
    EXPECT_EQ(lookup.Find(dir.Path + c.request), expected) << c.request;
  }
}

TEST(CaseInsensitiveLookup, ListingsAreCachedUntilCleared) {
  TTestTempDir dir;
  dir.Write("PAGES/a.tif", "x");
  TCaseInsensitiveLookup lookup;
  EXPECT_EQ(lookup.Find(dir.Path + "pages/A.TIF"), dir.Path + "PAGES/a.tif");
  // A file added after its directory was listed is found only after Clear, unless
  // its exact name is asked for.
  dir.Write("PAGES/b.tif", "x");
  EXPECT_EQ(lookup.Find(dir.Path + "PAGES/B.TIF"), std::nullopt);
  EXPECT_EQ(lookup.Find(dir.Path + "PAGES/b.tif"), dir.Path + "PAGES/b.tif");
  lookup.Clear();
  EXPECT_EQ(lookup.Find(dir.Path + "PAGES/B.TIF"), dir.Path + "PAGES/b.tif");
  // The free function has its own clearing call, so lookup.Clear() above does not stand in for
  // this one.
  ClearPathLookupCache();
  EXPECT_EQ(FindPathIgnoringCase(dir.Path + "pages/B.tif"), dir.Path + "PAGES/b.tif");
  EXPECT_EQ(FindPathIgnoringCase(""), std::nullopt);
}

}  // namespace
