/*
 * Checks how the program's version and title texts are built from the installed version resource.
 * That resource is a process-wide pointer, so each test installs its own through a scope object,
 * and nested scopes must end in reverse order to bring the earlier one back.
 */
#include <gtest/gtest.h>

#include "uVersionResource.h"

namespace {
// Installs a resource for one test and restores the previous one.
struct ResourceScope {
  const TVersionResource* Previous;
  // The setter returns the resource that was installed before, so replacing it and remembering the
  // old one is a single step.
  explicit ResourceScope(const TVersionResource* r) : Previous(SetProgramVersionResource(r)) {}
  ~ResourceScope() { SetProgramVersionResource(Previous); }
};
}  // namespace

TEST(VersionResource, ConverterTitleAndVersion) {
  ResourceScope scope(&ConverterVersionResource);
  EXPECT_EQ(VersionText(true), "3.0.4.0");
  EXPECT_EQ(VersionText(false), "3.0.4");
  EXPECT_EQ(TitleText(false), "DORVI V2 to DORVI.xml (v3) Converter - Version 3.0.4");
  // Positions 0 and 12 lie just outside the range 1 to 11 and give an empty text, not an error.
  EXPECT_EQ(VersionInfoValue(0), "");
  EXPECT_EQ(VersionInfoValue(12), "");
}

TEST(VersionResource, VersionForms) {
  struct Case { const char* version; const char* cut; } cases[] = {
      {"3.0.4.0", "3.0.4"}, {"3", "3"}, {"", ""}, {" \t7.1 ", "7"}};
  for (const auto& c : cases) {
    TVersionResource r{{"", "Desc", c.version, "", "", "", "", "", "", "", ""}};
    // The scope holds a pointer to r, so r is declared first and destroyed last.
    ResourceScope scope(&r);
    EXPECT_EQ(VersionText(false), c.cut) << c.version;
  }
}

TEST(VersionResource, TitleWithoutDescriptionStartsWithProgramName) {
  TVersionResource r{{"", "", "3.0.4.0", "", "", "", "", "", "", "", ""}};
  ResourceScope scope(&r);
  // The name comes from the running program, so this expectation depends on the test binary being
  // called test_shared.
  EXPECT_EQ(TitleText(false), "test_shared - Version 3.0.4");
  ResourceScope none(nullptr);
  EXPECT_EQ(TitleText(false), "test_shared");
}
