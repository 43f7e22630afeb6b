#pragma once
// How byte texts of a dossier become UTF-8. Table texts and file names keep the bytes
// they were read with: UTF-8 or a single-byte code page. Wherever such a text is shown
// or written, it is decided the same way: well-formed UTF-8 stays as it is, anything
// else is read as ISO 8859-1 (every byte the code point of the same number).

#include <string>
#include <string_view>

// Well-formed UTF-8: no overlong forms, no encoded surrogates, nothing above U+10FFFF,
// and neither U+FFFE nor U+FFFF.
bool IsWellFormedUtf8(std::string_view Text);

// Every byte read as the ISO 8859-1 character of the same number, encoded as UTF-8.
std::string Latin1ToUtf8(std::string_view Text);

// A well-formed UTF-8 text as decoding and encoding it again leave it: without a
// leading byte-order mark, and without a leading U+FEFF after that.
std::string_view WithoutLeadingByteOrderMarks(std::string_view Utf8);

// The text as UTF-8: well-formed UTF-8 as it is (less a leading byte-order mark), any
// other text read as ISO 8859-1. For showing a dossier's texts to a person.
std::string ValueToUtf8(std::string_view Value);

// A file path as UTF-8 text without control characters, as dorvi.xml can name it: each
// part between slashes that is not well-formed UTF-8 is read as ISO 8859-1, and every
// control character (U+0000 to U+001F, U+007F to U+009F) becomes "_". A path that
// already is such text comes back with every byte unchanged.
std::string PathAsUtf8Text(std::string_view Path);

// The text in printable UTF-8 that shows its every byte: a byte that starts no
// well-formed UTF-8 character as \xHH, tab, line feed and carriage return as \t, \n
// and \r, other control characters as \xHH (below U+0080) or \uHHHH, and a backslash
// as two. For telling a person exactly which name was meant.
std::string EscapedText(std::string_view Text);
