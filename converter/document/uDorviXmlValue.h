#pragma once
// The byte form of an attribute value in dorvi.xml. Values keep the bytes they were
// read with (UTF-8 or a single-byte code page); they become UTF-8 only when written,
// decided as uTextEncoding decides it for every text shown to a person.

#include <string>
#include <string_view>

#include "uTextEncoding.h"

// Appends Value as it stands between the quotes of an attribute: well-formed UTF-8 is
// kept (less a leading byte-order mark), any other value is read as ISO 8859-1 and
// re-encoded as UTF-8; control characters that XML does not allow (all below U+0020 but
// tab, line feed and carriage return) become U+FFFD; then & < > " are escaped. Line
// breaks are kept as they are.
void WriteAttributeValueXml(std::string& Out, std::string_view Value);
