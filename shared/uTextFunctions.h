#pragma once
// Text conversions shared by both programs. Texts are byte strings; nothing here
// interprets a character set beyond single bytes.

#include <string>
#include <string_view>

// The program-wide boolean words: "true" and "false".
std::string BoolToStr(bool Value);
// "true"/"false" in any letter case, or a number (zero is false, any other true);
// other text raises EConvertError "'%s' is not a valid boolean value".
bool StrToBool(std::string_view Text);

// "true" when the text starts with the digit 1, otherwise "false".
std::string FlagToBoolText(std::string_view Text);

// "m/d/yyyy" to "yyyy-mm-dd"; anything else raises EConvertError "'%s' is not a valid date".
std::string UsDateToIsoDate(std::string_view Text);

// Blank, " * / : < > ? \ | and every byte of 128 or more become "_"; the length stays.
std::string SafeFileName(std::string_view Text);

// Blank -> "_", "#" -> "=", "%" -> "$", "&" -> "+", "/" and "\" -> "-", "?" -> "~".
std::string LabelToFileName(std::string_view Text);

// Every "\" becomes "/".
std::string ToSlashes(std::string_view Text);
// Every "/" becomes "\".
std::string ToBackslashes(std::string_view Text);

// & < > " become &amp; &lt; &gt; &quot;; the text ends at its first zero byte.
std::string HtmlEscape(std::string_view Text);
// The same escaping, appended to Out (so a writer can escape into its one buffer).
void HtmlEscapeTo(std::string& Out, std::string_view Text);

// Text as a double-quoted JSON string: quotes, backslashes and control characters
// escaped, every other byte as it is (the caller hands in UTF-8).
std::string JsonString(std::string_view Text);

// Equal when the texts differ at most in the letter case of ASCII letters.
bool SameText(std::string_view A, std::string_view B);
// The text with ASCII letters in lower case (a key for case-insensitive maps).
std::string LowerCaseAscii(std::string_view Text);
// The text with its first character in upper case when that is an ASCII letter (a
// phrase made into a sentence of its own).
std::string UpperFirst(std::string_view Text);

// The text with "/" appended unless it already ends with one (or is empty).
std::string IncludeTrailingSlash(std::string_view Path);
