#pragma once
// One small reader of the programs' command lines: each program lists its options in a
// table, read the same way by every program ("--name=value" or "--name value", a short
// name beside the long one, "--" ending the options), and the options part of its
// --help is written from the same table, so that the two never drift apart.

#include <optional>
#include <string>
#include <vector>

// Whether an option takes a value.
enum class TOptionValue {
  None,      // a switch; a value given after "=" is refused
  Required,  // after "=", else the next argument (whatever it looks like)
  Inline,    // only after "=", and may be left out ("--ocr" or "--ocr=eng")
};

// One option of a program, or with an empty Long a heading line of its --help.
struct TCommandOption {
  std::string Long;   // "--jobs"
  std::string Short;  // "-j"; empty: none
  TOptionValue Value = TOptionValue::None;
  std::string ValueName;  // the value in --help: "N", "NAME=DIR"
  // Its text in --help; "\n" starts a further line, indented as the first.
  std::string Help;
};

// One argument of the command line as read against the table.
struct TGivenArgument {
  enum class TKind {
    Option,        // a known option, with its value when it takes one
    Operand,       // not an option (a path), or any argument after "--"
    Unknown,       // looks like an option but is none of the table
    ValueRefused,  // a switch given a value after "="
    ValueMissing,  // an option that needs a value, at the end of the line
  };
  TKind Kind = TKind::Operand;
  const TCommandOption* Option = nullptr;  // for Option, ValueRefused, ValueMissing
  std::string Name;                        // the option as given, without "=value"
  std::optional<std::string> Value;
  std::string Text;  // the argument as given
};

// How a program reads the arguments that are not plainly options or operands.
struct TCommandLineRules {
  bool DoubleDashEndsOptions = true;  // "--" alone: every later argument is an operand
  bool LoneDashIsOperand = true;      // "-" alone is an operand (else an unknown option)
};

// Reads the arguments after the program's name, in order; the program decides what each
// means and which mistake it tells first.
std::vector<TGivenArgument> ReadCommandLine(const std::vector<TCommandOption>& Options,
                                            const std::vector<std::string>& Args,
                                            const TCommandLineRules& Rules = {});

// The options part of --help: each option on a line of its own, indented by two, its
// text starting at Column where that leaves two blanks or more after the name (else
// three blanks after it), further lines of its text at Column; a heading line as it is.
std::string OptionsHelpText(const std::vector<TCommandOption>& Options, size_t Column);
