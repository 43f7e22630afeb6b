#pragma once
// The plain text of a bound document beside its PDF, for the caller's full-text index:
// what recognition read on each page, in reading order (format in uBinderProtocol.h).

#include <map>
#include <string>

#include "uTextLayer.h"

// One page's words as lines: words joined by one blank, every line ended by a line feed.
// Control characters inside a word become blanks, so that no word can end a line or a
// page of the file.
std::string PlainPageText(const TPageText& Text);

// The text of PageCount pages (Texts by page number from 1; a page that is not in it has
// no text) as the file holds it: pages separated by a form feed.
std::string PlainDocumentText(const std::map<int, TPageText>& Texts, int PageCount);
