/*
 * Sorts a program's arguments into entries by its option table, and lays out the same table as
 * help text. Reading does not stop at a mistake: the entry's Kind records it and the caller
 * judges. Entries point into the caller's table, which must outlive them and stay unmoved.
 */
#include "uCommandLine.h"

namespace {

// Heading rows, whose Long is empty, are skipped, and an empty Short is not compared. Of two rows
// with the same name the first wins.
const TCommandOption* FindOption(const std::vector<TCommandOption>& Options, const std::string& Name) {
  for (const TCommandOption& Option : Options)
    if (!Option.Long.empty() && (Name == Option.Long || (!Option.Short.empty() && Name == Option.Short)))
      return &Option;
  return nullptr;
}

}  // namespace

std::vector<TGivenArgument> ReadCommandLine(const std::vector<TCommandOption>& Options,
                                            const std::vector<std::string>& Args,
                                            const TCommandLineRules& Rules) {
  using TKind = TGivenArgument::TKind;
  std::vector<TGivenArgument> Given;
  bool OptionsEnded = false;
  for (size_t I = 0; I < Args.size(); ++I) {
    TGivenArgument Argument;
    Argument.Text = Args[I];
    const std::string& Arg = Args[I];
    const bool LooksLikeOption = !Arg.empty() && Arg[0] == '-' && (Arg.size() > 1 || !Rules.LoneDashIsOperand);
    if (OptionsEnded || !LooksLikeOption) {
      Given.push_back(std::move(Argument));
      continue;
    }
    // "--name=value" is "--name" with its value; a short option never has one inline.
    const size_t Eq = Arg.rfind("--", 0) == 0 ? Arg.find('=') : std::string::npos;
    // Without "=" Eq is npos and substr takes the whole argument; "--a=b=c" splits at the first
    // "=" into "--a" and "b=c".
    Argument.Name = Arg.substr(0, Eq);
    if (Eq != std::string::npos) Argument.Value = Arg.substr(Eq + 1);
    if (Argument.Name == "--" && !Argument.Value && Rules.DoubleDashEndsOptions) {
      OptionsEnded = true;
      continue;
    }
    Argument.Option = FindOption(Options, Argument.Name);
    if (!Argument.Option) {
      Argument.Kind = TKind::Unknown;
    } else if (Argument.Option->Value == TOptionValue::None) {
      Argument.Kind = Argument.Value ? TKind::ValueRefused : TKind::Option;
    } else if (Argument.Option->Value == TOptionValue::Required && !Argument.Value) {
      if (I + 1 < Args.size())
        Argument.Value = Args[++I];
      else
        Argument.Kind = TKind::ValueMissing;
      if (Argument.Value) Argument.Kind = TKind::Option;
    } else {
      Argument.Kind = TKind::Option;
    }
    Given.push_back(std::move(Argument));
  }
  return Given;
}

std::string OptionsHelpText(const std::vector<TCommandOption>& Options, size_t Column) {
  std::string Text;
  for (const TCommandOption& Option : Options) {
    if (Option.Long.empty()) {
      Text += Option.Help + "\n";
      continue;
    }
    std::string Line = "  " + (Option.Short.empty() ? std::string() : Option.Short + ", ") + Option.Long;
    if (!Option.ValueName.empty())
      Line += Option.Value == TOptionValue::Inline ? "[=" + Option.ValueName + "]" : " " + Option.ValueName;
    // With Column 20, a Line of 18 characters gets two blanks and one of 19 gets three; the test
    // also keeps the unsigned subtraction from wrapping.
    Line += Line.size() + 1 < Column ? std::string(Column - Line.size(), ' ') : std::string(3, ' ');
    size_t Start = 0;
    for (size_t End; (End = Option.Help.find('\n', Start)) != std::string::npos; Start = End + 1) {
      Text += Line + Option.Help.substr(Start, End - Start) + "\n";
      Line = std::string(Column, ' ');
    }
    Text += Line + Option.Help.substr(Start) + "\n";
  }
  return Text;
}
