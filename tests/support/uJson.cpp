/*
 * Parses JSON by recursive descent over one shared position in the text. ParseJson asks for a
 * single value; the value reader calls itself for the items of arrays and objects and fills the
 * result in place. A mismatch returns false through all the levels above it, so the half-filled
 * result is dropped and the caller gets nothing.
 */
#include "uJson.h"

#include <cstdlib>

namespace {

struct TReader {
  const std::string& Text;
  size_t Pos = 0;

  void Space() {
    while (Pos < Text.size() && (Text[Pos] == ' ' || Text[Pos] == '\n' || Text[Pos] == '\r' || Text[Pos] == '\t'))
      ++Pos;
  }
  bool Take(char C) {
    Space();
    if (Pos < Text.size() && Text[Pos] == C) {
      ++Pos;
      return true;
    }
    return false;
  }
  bool Word(const char* W, TJson& Out, TJson::TKind Kind, bool Value) {
    const std::string w(W);
    if (Text.compare(Pos, w.size(), w) != 0) return false;
    Pos += w.size();
    Out.Kind = Kind;
    Out.Bool = Value;
    return true;
  }
  bool String(std::string& Out) {
    if (!Take('"')) return false;
    while (Pos < Text.size()) {
      const unsigned char c = Text[Pos++];
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') {
        Out += static_cast<char>(c);
        continue;
      }
      if (Pos >= Text.size()) return false;
      const char e = Text[Pos++];
      switch (e) {
        case '"': case '\\': case '/': Out += e; break;
        case 'n': Out += '\n'; break;
        case 'r': Out += '\r'; break;
        case 't': Out += '\t'; break;
        case 'b': Out += '\b'; break;
        case 'f': Out += '\f'; break;
        case 'u': {
          if (Pos + 4 > Text.size()) return false;
          const std::string hex = Text.substr(Pos, 4);
          char* end = nullptr;
          const long code = std::strtol(hex.c_str(), &end, 16);
          if (end != hex.c_str() + 4 || code >= 0x80) return false;  // ASCII escapes only here
          Out += static_cast<char>(code);
          Pos += 4;
          break;
        }
        default: return false;
      }
    }
    return false;
  }
  bool Value(TJson& Out, int Depth) {
    // Bounds the recursion: the outermost value has depth 0, so 50 levels below it pass and a 51st
    // fails.
    if (Depth > 50) return false;
    Space();
    if (Pos >= Text.size()) return false;
    const char c = Text[Pos];
    if (c == 'n') return Word("null", Out, TJson::TKind::Null, false);
    if (c == 't') return Word("true", Out, TJson::TKind::Bool, true);
    if (c == 'f') return Word("false", Out, TJson::TKind::Bool, false);
    if (c == '"') {
      Out.Kind = TJson::TKind::String;
      return String(Out.String);
    }
    if (c == '[') {
      ++Pos;
      Out.Kind = TJson::TKind::Array;
      if (Take(']')) return true;
      do {
        // The item is appended first and parsed in place. A comma demands another one, so "[1,]"
        // fails at the bracket.
        Out.Array.emplace_back();
        if (!Value(Out.Array.back(), Depth + 1)) return false;
      } while (Take(','));
      return Take(']');
    }
    if (c == '{') {
      ++Pos;
      Out.Kind = TJson::TKind::Object;
      if (Take('}')) return true;
      do {
        std::string key;
        // The repeat check must come before Object[key] below, which creates the member.
        if (!String(key) || !Take(':') || Out.Object.count(key)) return false;
        if (!Value(Out.Object[key], Depth + 1)) return false;
      } while (Take(','));
      return Take('}');
    }
    const char* start = Text.c_str() + Pos;
    if (c != '-' && (c < '0' || c > '9')) return false;
    char* end = nullptr;
    Out.Kind = TJson::TKind::Number;
    Out.Number = std::strtod(start, &end);
    Pos += end - start;
    return end != start;
  }
};

}  // namespace

// A missing key gives a shared null value and inserts nothing, so lookups can be chained:
// ["a"]["b"] is null when "a" is absent.
const TJson& TJson::operator[](const std::string& Key) const {
  static const TJson None;
  auto it = Object.find(Key);
  return it == Object.end() ? None : it->second;
}

std::optional<TJson> ParseJson(const std::string& Text) {
  TReader reader{Text};
  TJson value;
  if (!reader.Value(value, 0)) return std::nullopt;
  reader.Space();
  // Text left over after the value, as in "1 2", makes the whole input invalid.
  if (reader.Pos != Text.size()) return std::nullopt;
  return value;
}
