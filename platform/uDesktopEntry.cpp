/*
 * Reads desktop entries and turns their Exec values into argument lists, undoing one layer of
 * notation at a time. ReadDesktopEntry resolves the escapes of the file format, SplitExecWords
 * then the quotes, and ExecArguments last the field codes, so the Exec text passed between these
 * functions is already unescaped. ExecArguments asks ExecRefusal first and builds nothing for a
 * refused value. QuoteExecArgument applies the same layers in the opposite order, to write an
 * argument into a file.
 */
#include "uDesktopEntry.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string Trim(const std::string& Text) {
  const auto first = Text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = Text.find_last_not_of(" \t\r");
  return Text.substr(first, last - first + 1);
}

// Resolves the escapes of a desktop-entry string value.
std::string UnescapeValue(const std::string& Value) {
  std::string out;
  for (std::size_t i = 0; i < Value.size(); ++i) {
    // A backslash at the very end has nothing to escape and stays. Each pair is consumed in one
    // step, so two backslashes and an "n" become one backslash and an "n", not a line break.
    if (Value[i] != '\\' || i + 1 == Value.size()) {
      out += Value[i];
      continue;
    }
    switch (Value[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      // An unknown escape keeps its backslash, because SplitExecWords may still need it, as in \"
      // or \$ within quotes.
      default: out += '\\'; out += Value[i]; break;
    }
  }
  return out;
}

// One argument of an Exec value, with a mark for each of its characters that stood
// inside double quotes.
struct TExecWord {
  std::string Text;
  std::vector<bool> Quoted;
  // Appending through Add keeps both members the same length, so that Quoted[i] always speaks of
  // Text[i].
  void Add(char C, bool InQuotes) {
    Text += C;
    Quoted.push_back(InQuotes);
  }
};

// Splits an Exec value as SplitExec describes, keeping where the quotes were.
std::vector<TExecWord> SplitExecWords(const std::string& Exec) {
  std::vector<TExecWord> words;
  TExecWord current;
  // inArgument is kept apart from the text so that "" yields an empty argument. Quotes do not end
  // a word: a" b"c is the single word "a bc", with only the space and the b marked as quoted.
  bool inArgument = false, inQuotes = false;
  for (std::size_t i = 0; i < Exec.size(); ++i) {
    const char c = Exec[i];
    if (inQuotes) {
      if (c == '"') {
        inQuotes = false;
      } else if (c == '\\' && i + 1 < Exec.size() && std::string("\"`$\\").find(Exec[i + 1]) != std::string::npos) {
        // Inside quotes a backslash escapes only these four characters; before others it is
        // ordinary text, as it is outside quotes.
        current.Add(Exec[++i], true);
      } else {
        current.Add(c, true);
      }
    } else if (c == ' ' || c == '\t' || c == '\n') {
      if (inArgument) words.push_back(std::move(current));
      current = {};
      inArgument = false;
    } else if (c == '"') {
      inQuotes = inArgument = true;
    } else {
      current.Add(c, false);
      inArgument = true;
    }
  }
  if (inArgument) words.push_back(std::move(current));
  return words;
}

bool IsTargetCode(char Code) { return Code == 'u' || Code == 'U' || Code == 'f' || Code == 'F'; }

// Whether a field code that stands for the target lies inside quotes in the word.
bool HasQuotedTargetCode(const TExecWord& Word) {
  for (std::size_t i = 0; i + 1 < Word.Text.size(); ++i) {
    if (Word.Text[i] != '%') continue;
    // Either mark is enough, so a code whose "%" and letter lie on different sides of a quote
    // counts too.
    if (IsTargetCode(Word.Text[i + 1]) && (Word.Quoted[i] || Word.Quoted[i + 1])) return true;
    ++i;  // the code character ("%%" included) is no start of a code
  }
  return false;
}

// Whether the word names a command interpreter that runs a text given to it as a command.
bool IsCommandInterpreter(const std::string& Word) {
  static const char* const shells[] = {"sh", "bash", "dash", "ash", "zsh", "ksh", "ksh93", "mksh",
                                       "pdksh", "yash", "posh", "csh", "tcsh", "fish"};
  // Only the last path component is compared, and as a whole: /bin/bash matches, bashful does not.
  const std::string name = Word.substr(Word.find_last_of('/') == std::string::npos ? 0 : Word.find_last_of('/') + 1);
  for (const char* shell : shells)
    if (name == shell) return true;
  return false;
}

// Whether the words start a command interpreter on a command text: an interpreter
// followed, among its options, by -c (alone or with other letters, "-lc") or --command.
bool RunsCommandText(const std::vector<TExecWord>& Words) {
  // Starting at each word also finds an interpreter behind another program, as in "env sh -c".
  for (std::size_t i = 0; i < Words.size(); ++i) {
    if (!IsCommandInterpreter(Words[i].Text)) continue;
    for (std::size_t k = i + 1; k < Words.size(); ++k) {
      const std::string& option = Words[k].Text;
      if (option == "--command") return true;
      // The first word that is not an option ends the search: in "sh script.sh -c" the -c belongs
      // to the script.
      if (option.size() < 2 || option[0] != '-') break;
      // Letters are searched only after a single dash, so a long option such as --norc does not
      // count for its "c".
      if (option[1] != '-' && option.find('c') != std::string::npos) return true;
    }
  }
  return false;
}

}  // namespace

std::vector<std::string> SplitExec(const std::string& Exec) {
  std::vector<std::string> args;
  for (auto& word : SplitExecWords(Exec)) args.push_back(std::move(word.Text));
  return args;
}

std::string ExecRefusal(const std::string& Exec, const std::string& Entry) {
  const auto words = SplitExecWords(Exec);
  if (RunsCommandText(words))
    return Entry + " hands its target to a command interpreter (sh -c), which could run part of it as a command.";
  for (const auto& word : words)
    if (HasQuotedTargetCode(word))
      return Entry + " places its target inside a quoted argument, which desktop entries must not do.";
  return {};
}

std::optional<TDesktopEntry> ReadDesktopEntry(const std::string& FileName) {
  std::ifstream in(FileName, std::ios::binary);
  if (!in) return std::nullopt;
  TDesktopEntry entry;
  entry.FileName = FileName;
  bool inGroup = false, seenGroup = false;
  std::string line;
  while (std::getline(in, line)) {
    // Must come before the group test, or a header in a file with CRLF line ends would not compare
    // equal.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Other groups, such as those of desktop actions, have Exec and Name keys of their own,
      // which must not mix with the main ones.
      inGroup = line == "[Desktop Entry]";
      seenGroup = seenGroup || inGroup;
      continue;
    }
    if (!inGroup) continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    // A translated key such as "Name[de]" differs from "Name" and is therefore ignored.
    const std::string key = Trim(line.substr(0, eq));
    std::string value = line.substr(eq + 1);
    value.erase(0, value.find_first_not_of(" \t") == std::string::npos ? value.size()
                                                                       : value.find_first_not_of(" \t"));
    // The first occurrence of a key counts.
    if (key == "Exec" && entry.Exec.empty()) entry.Exec = UnescapeValue(value);
    if (key == "Name" && entry.Name.empty()) entry.Name = UnescapeValue(value);
    if (key == "Type" && entry.Type.empty()) entry.Type = UnescapeValue(value);
    if (key == "MimeType" && entry.MimeType.empty()) entry.MimeType = UnescapeValue(value);
    // Unlike the keys above, a later line replaces an earlier one here; atoi gives 0 for text that
    // is no number.
    if (key == "InitialPreference") entry.InitialPreference = std::atoi(value.c_str());
    if ((key == "NoDisplay" || key == "Hidden") && Trim(value) == "true") entry.Hidden = true;
  }
  // An entry without Exec is still returned, so callers have to test Exec themselves.
  if (!seenGroup) return std::nullopt;
  return entry;
}

std::vector<std::string> ExecArguments(const std::string& Exec, const std::string& Target) {
  std::vector<std::string> out;
  // A refused Exec gives an empty list, so callers must not take the first argument unchecked.
  if (!ExecRefusal(Exec, "").empty()) return out;
  bool targetPlaced = false;
  for (const auto& raw : SplitExec(Exec)) {
    std::string text;
    bool onlyDroppedCodes = true;  // the argument held nothing but dropped field codes
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const char c = raw[i];
      if (c == '%' && i + 1 < raw.size()) {
        const char code = raw[++i];
        if (code == 'u' || code == 'U' || code == 'f' || code == 'F') {
          // The target goes in after the splitting, so its spaces and quotes cannot form further
          // arguments: "app %u" with "a b" gives two arguments.
          text += Target;
          targetPlaced = true;
          onlyDroppedCodes = false;
        } else if (code == '%') {
          text += '%';
          onlyDroppedCodes = false;
        }
        continue;
      }
      text += c;
      onlyDroppedCodes = false;
    }
    // A lone "%i" vanishes, while "--icon=%i" leaves "--icon=" and an argument written as "" is
    // kept.
    if (!onlyDroppedCodes || raw.empty()) out.push_back(std::move(text));
  }
  // Without a code for it the target becomes the last argument: "app --new" gives app, --new,
  // target.
  if (!targetPlaced && !out.empty()) out.push_back(Target);
  return out;
}

std::string FindOnPath(const std::string& Name) {
  if (Name.empty() || Name.find('/') != std::string::npos) return {};
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // Shells read an empty component as the current folder; here it is skipped.
    if (dir.empty()) continue;
    const std::string candidate = dir + (dir.back() == '/' ? "" : "/") + Name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

std::string ExecProgram(const std::string& Exec) {
  const auto args = SplitExec(Exec);
  if (args.empty()) return {};
  std::string program;  // "%%" stands for one "%"
  for (std::size_t i = 0; i < args[0].size(); ++i) {
    program += args[0][i];
    if (args[0][i] == '%' && i + 1 < args[0].size() && args[0][i + 1] == '%') ++i;
  }
  if (program.find('/') != std::string::npos) return program;
  const std::string found = FindOnPath(program);
  // The bare name is kept when the lookup fails, so that a message can still name the program.
  return found.empty() ? program : found;
}

std::string QuoteExecArgument(const std::string& Argument) {
  static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string arg;
  for (const char c : Argument) {
    arg += c;
    // Doubled first, so that ExecArguments reads a literal "%" and no field code: "50%" becomes
    // "50%%".
    if (c == '%') arg += '%';
  }
  if (arg.find_first_of(reserved) != std::string::npos) {
    std::string quoted = "\"";
    for (const char c : arg) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
      quoted += c;
    }
    arg = quoted + "\"";
  }
  // The value escapes of the file format.
  std::string value;
  // Runs last because reading undoes it first. The argument a$b is quoted as "a\$b" and stored
  // with two backslashes; UnescapeValue takes one away and SplitExecWords the other.
  for (const char c : arg) {
    if (c == '\\') value += "\\\\";
    else if (c == '\n') value += "\\n";
    else if (c == '\t') value += "\\t";
    else if (c == '\r') value += "\\r";
    else value += c;
  }
  return value;
}
