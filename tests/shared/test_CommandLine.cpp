// The shared reader of the programs' command lines and the options part of --help made
// from the same table.

#include <gtest/gtest.h>

#include "uCommandLine.h"

namespace {

using TKind = TGivenArgument::TKind;

const std::vector<TCommandOption> Table = {
    {"", "", TOptionValue::None, "", "Things:"},
    {"--jobs", "-j", TOptionValue::Required, "N", "jobs at once"},
    {"--quiet", "-q", TOptionValue::None, "", "errors only"},
    {"--ocr", "", TOptionValue::Inline, "LANGS", "recognise text\nin LANGS"},
    {"--a-very-long-option-name", "", TOptionValue::Required, "X", "beyond the column"},
};

// An argument read, in a form a table of cases can hold: kind, option, value ("-" none).
std::string Shown(const TGivenArgument& A) {
  const char* Kinds[] = {"option", "operand", "unknown", "refused", "missing"};
  return std::string(Kinds[static_cast<int>(A.Kind)]) + " " + (A.Option ? A.Option->Long : A.Text) + " " +
         A.Value.value_or("-");
}

TEST(CommandLine, ArgumentsAreReadAgainstTheTable) {
  struct {
    std::vector<std::string> Args;
    std::vector<std::string> Read;
    TCommandLineRules Rules = {};
  } Cases[] = {
      {{"--jobs=3", "--jobs", "4", "-j", "5"}, {"option --jobs 3", "option --jobs 4", "option --jobs 5"}},
      // A required value is the next argument whatever it looks like; at the end it is missing.
      {{"--jobs", "--quiet", "--jobs"}, {"option --jobs --quiet", "missing --jobs -"}},
      {{"--quiet=yes", "-q"}, {"refused --quiet yes", "option --quiet -"}},
      // An inline value only: the next argument stays an operand.
      {{"--ocr", "src", "--ocr=eng+deu", "--ocr="}, {"option --ocr -", "operand src -", "option --ocr eng+deu",
                                                      "option --ocr "}},
      {{"--frob", "-x", "-j=3", "--=x"}, {"unknown --frob -", "unknown -x -", "unknown -j=3 -", "unknown --=x x"}},
      {{"a", "--", "--quiet", "-"}, {"operand a -", "operand --quiet -", "operand - -"}},
      {{"", "-"}, {"operand  -", "operand - -"}},
      {{"--", "-"}, {"unknown -- -", "unknown - -"}, {false, false}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Args.empty() ? "" : C.Args[0]);
    std::vector<std::string> Read;
    for (const TGivenArgument& A : ReadCommandLine(Table, C.Args, C.Rules)) Read.push_back(Shown(A));
    EXPECT_EQ(Read, C.Read);
  }
}

TEST(CommandLine, HelpListsEveryOptionAtItsColumn) {
  EXPECT_EQ(OptionsHelpText(Table, 16),
            "Things:\n"
            "  -j, --jobs N  jobs at once\n"
            "  -q, --quiet   errors only\n"
            // Two blanks at least before the text, else three.
            "  --ocr[=LANGS]   recognise text\n"
            "                in LANGS\n"
            "  --a-very-long-option-name X   beyond the column\n");
}

}  // namespace
