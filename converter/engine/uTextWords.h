#pragma once
// The words of a text as the full-text index and the viewer's text search see them: a
// word is a run of letters, digits and combining marks; it is compared in its folded
// form, decomposed (NFD), without its combining accents and in lower case, so that
// "Hématologie", "HEMATOLOGIE" and "hematologie" are one word. The viewer folds what is
// typed the same way (String.normalize("NFD"), no \p{Mn}, toLowerCase).

#include <functional>
#include <string>
#include <string_view>

// Calls Word with the folded form (UTF-8) of every word of Text (UTF-8), in order. Bytes
// that are no valid UTF-8 end a word.
void ForEachFoldedWord(std::string_view Text, const std::function<void(const std::string&)>& Word);

// The folded form of one word (UTF-8).
std::string FoldedWord(std::string_view Word);

// The shard a folded word belongs to: its first two characters, each a-z or 0-9 as it is
// and any other as its code point in lower-case hexadecimal between two "_" ("жар"
// gives "_436__430_"). A one-character word is its own shard.
std::string WordShardKey(std::string_view Folded);
