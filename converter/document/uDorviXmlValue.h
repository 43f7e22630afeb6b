#pragma once
// The byte form of an attribute value in dorvi.xml. Values keep the bytes they were
// read with (UTF-8 or a single-byte code page); they become UTF-8 only when written.

#include <string>
#include <string_view>

// Well-formed UTF-8: no overlong forms, no encoded surrogates, nothing above U+10FFFF,
// and neither U+FFFE nor U+FFFF.
bool IsWellFormedUtf8(std::string_view Text);

// Appends Value as it stands between the quotes of an attribute: well-formed UTF-8 is
// kept (less a leading byte-order mark), any other value is read as ISO 8859-1 and
// re-encoded as UTF-8; control characters that XML does not allow (all below U+0020 but
// tab, line feed and carriage return) become U+FFFD; then & < > " are escaped. Line
// breaks are kept as they are.
void WriteAttributeValueXml(std::string& Out, std::string_view Value);

// The value as UTF-8 text, decided as for the file: well-formed UTF-8 as it is (less a
// leading byte-order mark), anything else read as ISO 8859-1. For showing table texts
// to a person outside the document.
std::string ValueToUtf8(std::string_view Value);
