#pragma once
// A count with its noun, for every text that states a number of things.

#include <string>
#include <string_view>

// "1 document", "0 documents", "2 documents": the singular only for exactly one.
std::string CountText(long long Count, std::string_view Singular, std::string_view Plural);
