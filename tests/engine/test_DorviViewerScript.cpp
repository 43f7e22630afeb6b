// dorvi.xml.js: the document text as a JavaScript string literal, read back by node.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/uTestDossier.h"
#include "uDorviViewerScript.h"
#include "uProcess.h"

using namespace dorvi_test;

namespace {

// Runs Script in node and gives the UTF-8 bytes of its variable DORVI_XML, or nothing
// when node is missing or failed.
std::optional<std::string> EvaluateWithNode(const std::string& Script) {
  TTempDir Dir;
  WriteFile(Dir.Path + "dorvi.xml.js", Script);
  const TProcessResult Result = RunProcess(
      {"node", "-e",
       "const fs = require('fs'), vm = require('vm'); const context = {};"
       "vm.runInNewContext(fs.readFileSync(process.argv[1], 'latin1'), context);"
       "fs.writeFileSync(process.argv[2], Buffer.from(context.DORVI_XML, 'utf8'));",
       Dir.Path + "dorvi.xml.js", Dir.Path + "decoded"});
  if (!Result.Started || Result.Signaled || Result.ExitCode != 0) return std::nullopt;
  return ReadFile(Dir.Path + "decoded");
}

bool HasNode() { return fs::exists("/usr/bin/node") || fs::exists("/usr/local/bin/node"); }

}  // namespace

TEST(DorviViewerScript, LiteralDecodesToTheSameTextAndIsPlainAscii) {
  if (!HasNode()) GTEST_SKIP() << "node is not installed";
  struct TCase {
    std::string Input;
    std::string Decoded;  // the text the script gives back
  };
  const std::string Replacement = "\xEF\xBF\xBD";
  const TCase Cases[] = {
      {"", ""},
      {"plain <tag attr=\"v\">x</tag>\r\n", "plain <tag attr=\"v\">x</tag>\r\n"},
      {"back\\slash \\n 'single' \"double\" `tick` ${x}", "back\\slash \\n 'single' \"double\" `tick` ${x}"},
      {"</script><script>alert(1)</script><!-- -->", "</script><script>alert(1)</script><!-- -->"},
      {"lone\rCR lone\nLF tab\t", "lone\rCR lone\nLF tab\t"},
      {std::string("nul\0bell\x07" "del\x7F", 12), std::string("nul\0bell\x07" "del\x7F", 12)},
      // Line and paragraph separators end a line in older JavaScript string literals.
      {"a\xE2\x80\xA8" "b\xE2\x80\xA9" "c", "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c"},
      {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\xEF\xBB\xBF" "bom", "\xEF\xBB\xBF" "bom"},
      // Bytes that are no UTF-8 become U+FFFD each, and do not swallow what follows.
      {"latin1 \xE9t\xE9", "latin1 " + Replacement + "t" + Replacement},
      {"cut \xE2\x82", "cut " + Replacement + Replacement},
      {"\xE2\x82" "\"", Replacement + Replacement + "\""},
      {"overlong \xC0\xAF surrogate \xED\xA0\x80", "overlong " + Replacement + Replacement +
                                                       " surrogate " + Replacement + Replacement +
                                                       Replacement},
  };
  for (const auto& Case : Cases) {
    const std::string Script = DorviViewerScript(Case.Input);
    for (const char C : Script) {
      EXPECT_TRUE((C >= 0x20 && C < 0x7F) || C == '\n') << "byte " << int(C) << " in " << Script;
    }
    EXPECT_EQ(Script.find("</"), std::string::npos) << Script;
    EXPECT_EQ(EvaluateWithNode(Script), Case.Decoded) << Script;
  }
}

TEST(DorviViewerScript, EveryByteValueSurvivesInsideValidText) {
  if (!HasNode()) GTEST_SKIP() << "node is not installed";
  // All ASCII values, then every code point of the two-byte range, as one text.
  std::string Text;
  for (int C = 0; C < 0x80; ++C) Text += static_cast<char>(C);
  for (int C = 0x80; C < 0x800; ++C) {
    Text += static_cast<char>(0xC0 | (C >> 6));
    Text += static_cast<char>(0x80 | (C & 0x3F));
  }
  EXPECT_EQ(EvaluateWithNode(DorviViewerScript(Text)), Text);
}

TEST(DorviViewerScript, SaveWritesTheScriptBesideDorviXml) {
  if (!HasNode()) GTEST_SKIP() << "node is not installed";
  TConverterRun Run;
  Run.WriteSource(SmallDossierTables());
  ASSERT_TRUE(Run.Execute()) << Run.Converter->GetErrorText();
  const std::string Xml = ReadFile(Run.VersionFolder() + "dorvi.xml");
  ASSERT_THAT(Xml, testing::HasSubstr("M\xC3\xBCller"));  // some text beyond ASCII
  EXPECT_EQ(EvaluateWithNode(ReadFile(Run.VersionFolder() + "dorvi.xml.js")), Xml);
}
