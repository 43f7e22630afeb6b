/*
 * Checks where settings and data live, how options are stored, and how cancel questions, message
 * titles and file checksums behave. The fixture points the XDG variables into a temporary
 * directory and selects the converter's identity, so the tests based on it leave the user's own
 * settings alone. The environment, the program identity and the user interface are process-wide
 * state, and scope objects replace them for a test and put them back in reverse order. Paths and
 * titles are worked out at each call, so opening a handler scope changes the answers of an
 * existing settings object.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "uGlobalConfig.h"
#include "uScriptedUserInterface.h"
#include "uTestTempDir.h"

namespace {

// Sets an environment variable for one test and restores it.
class TEnvScope {
public:
  // A null Value removes the variable for the duration of the scope, which is different from
  // setting it to an empty text.
  TEnvScope(const char* Name, const char* Value) : Name(Name) {
    // The old value is copied into a string, because the pointer from getenv may no longer be
    // valid once the variable is changed.
    if (const char* old = std::getenv(Name)) Old = old;
    Value ? setenv(Name, Value, 1) : unsetenv(Name);
  }
  // A variable that was not set before is removed again, not left behind empty.
  ~TEnvScope() { Old ? setenv(Name, Old->c_str(), 1) : unsetenv(Name); }

private:
  // Only the pointer is kept and the destructor uses it again, so the name must outlive the scope.
  // String literals do.
  const char* Name;
  // No value means that the variable was unset, while an empty string means that it was set to
  // nothing.
  std::optional<std::string> Old;
};

// Member order matters here: Dir has to exist before the variables are built from its path, and
// since destruction runs backwards, the environment is restored before the directory is deleted.
class GlobalConfig : public ::testing::Test {
protected:
  TTestTempDir Dir;
  // The temporary string lives until the constructor returns, which is enough because setenv
  // copies the value.
  TEnvScope Config{"XDG_CONFIG_HOME", (Dir.Path + "config").c_str()};
  TEnvScope Data{"XDG_DATA_HOME", (Dir.Path + "data").c_str()};
  TProgramIdentityScope Identity{ConverterIdentity};
  TGlobalConfig Settings;
};

TEST_F(GlobalConfig, FoldersFollowXdgAndProgram) {
  EXPECT_EQ(Settings.UserDataFolder(), Dir.Path + "config/");
  EXPECT_EQ(Settings.CommonDataFolder(), Dir.Path + "data/");
  EXPECT_EQ(Settings.OptionsFileName(), Dir.Path + "config/DORVI/DorviConverter.ini");
  // The same Settings object now names the handler's file, so the file name is not fixed when the
  // object is created.
  TProgramIdentityScope handler(HandlerIdentity);
  EXPECT_EQ(Settings.OptionsFileName(), Dir.Path + "config/DORVI/DorviProtocolHandler.ini");
  EXPECT_EQ(TGlobalConfig::TitleText(false), "DORVI.xml (v3) Protocol Handler - Version 3.0.4");
}

// This test does without the fixture because it needs HOME and unusual XDG values of its own. A
// relative XDG path is ignored just like a missing one, and both fall back to folders below HOME.
TEST(GlobalConfigFolders, HomeFallbackAndRelativeXdgIgnored) {
  TEnvScope home("HOME", "/home/someone");
  TEnvScope config("XDG_CONFIG_HOME", "relative/config");
  TEnvScope data("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(XdgConfigHome(), "/home/someone/.config/");
  EXPECT_EQ(XdgDataHome(), "/home/someone/.local/share/");
  // The second scope on HOME remembers "/home/someone" and ends first, so the outer one can still
  // restore the real value. Without HOME the result is empty, not a path starting at the root.
  TEnvScope noHome("HOME", nullptr);
  EXPECT_EQ(XdgDataHome(), "");
}

TEST_F(GlobalConfig, GlobalOptionPathDefaultIsCreated) {
  std::string expected = Dir.Path + "data/DORVI/";
  // Reading the path also creates the folder, but it does not store the default in the options
  // file.
  EXPECT_EQ(Settings.GetGlobalOptionPath(), expected);
  EXPECT_TRUE(std::filesystem::is_directory(expected));
  EXPECT_FALSE(std::filesystem::exists(Settings.OptionsFileName()));  // reading writes nothing
}

// Setting the path stores it with a closing slash and creates nothing. The folder appears only
// when the path is read, which is why its absence is checked before the getter runs.
TEST_F(GlobalConfig, SetGlobalOptionPath) {
  std::string stored = Dir.Path + "shared/links";
  Settings.SetGlobalOptionPath(stored);
  EXPECT_EQ(TGlobalConfig::ReadIniString("options", Settings.OptionsFileName(), "GlobalOptionPath", ""),
            stored + "/");
  Settings.SetGlobalOptionPath("");  // cannot clear the stored value
  EXPECT_FALSE(std::filesystem::exists(stored));
  EXPECT_EQ(Settings.GetGlobalOptionPath(), stored + "/");
  EXPECT_TRUE(std::filesystem::is_directory(stored));
  // The other program keeps its own value.
  TProgramIdentityScope handler(HandlerIdentity);
  // The handler has an options file of its own, so it still gets the default folder below data.
  EXPECT_EQ(Settings.GetGlobalOptionPath(), Dir.Path + "data/DORVI/");
}

// Only an explicit Yes sets the state. The case without a scripted answer counts as No, so a
// question that gets no reply does not cancel the work.
TEST_F(GlobalConfig, SetAbortedAsksYesOrNo) {
  struct Case { std::optional<TMsgButton> answer; bool aborted; } cases[] = {
      {TMsgButton::Yes, true}, {TMsgButton::No, false}, {std::nullopt, false}};
  for (const auto& c : cases) {
    // A new interface for each case starts with an empty Shown list, so exactly one question can
    // be expected every time.
    TScriptedUserInterface ui;
    TUserInterfaceScope scope(ui);
    if (c.answer) ui.Answers.push_back(*c.answer);
    EXPECT_EQ(Settings.SetAborted(true), c.aborted);
    EXPECT_EQ(Settings.Aborted(), c.aborted);
    ASSERT_EQ(ui.Shown.size(), 1u);
    EXPECT_EQ(ui.Shown[0], (TScriptedUserInterface::TShown{"confirm", "DORVI Conversion Program",
                                                           "Do you really want to cancel?"}));
    EXPECT_FALSE(Settings.SetAborted(false));
    EXPECT_EQ(ui.Shown.size(), 1u);  // resetting asks nothing
  }
}

TEST_F(GlobalConfig, MessageBoxesCarryTheApplicationTitle) {
  TScriptedUserInterface ui;
  TUserInterfaceScope scope(ui);
  ShowInfo("i");
  ShowError("e");
  // The title follows the identity in force when the message is shown, so only the last of the
  // three carries the handler's name.
  TProgramIdentityScope handler(HandlerIdentity);
  ShowWarning("w");
  EXPECT_EQ(ui.Shown, (std::vector<TScriptedUserInterface::TShown>{
                          {"info", "DORVI Conversion Program", "i"},
                          {"error", "DORVI Conversion Program", "e"},
                          {"warning", "DORVI Protocol Handler", "w"}}));
}

// The digests are the well-known MD5 values of these texts. The empty file covers the case without
// data, and the million letters cover content that is much larger than a single MD5 block.
TEST_F(GlobalConfig, FileChecksumKnownDigests) {
  struct Case { std::string content; const char* md5; } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TGlobalConfig::FileChecksum(Dir.Write("f", c.content)), c.md5) << c.content.size();
  // Not a regular file: read in blocks.
  EXPECT_EQ(TGlobalConfig::FileChecksum("/dev/null"), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(GlobalConfig, FileChecksumOfMissingFileNamesIt) {
  // The second name is a directory. POSIX can open one for reading and fails only at the read, yet
  // callers must get the same exception as for a missing file.
  for (std::string name : {Dir.Path + "missing.pdf", Dir.Path}) {
    try {
      TGlobalConfig::FileChecksum(name);
      // Reaching this line means that nothing was thrown, which a catch block alone would not
      // notice.
      ADD_FAILURE() << name;
    } catch (const EFOpenError& e) {
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
  }
}

}  // namespace
