#pragma once
// A strict reader of JSON text for checking machine-readable results in tests.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TJson {
  enum class TKind { Null, Bool, Number, String, Array, Object } Kind = TKind::Null;
  bool Bool = false;
  double Number = 0;
  std::string String;
  std::vector<TJson> Array;
  std::map<std::string, TJson> Object;

  // The member Key of an object; a null value when there is none.
  const TJson& operator[](const std::string& Key) const;
};

// The value of Text (one value, white space around it allowed); nothing when Text is
// not valid JSON or an object repeats a key.
std::optional<TJson> ParseJson(const std::string& Text);
