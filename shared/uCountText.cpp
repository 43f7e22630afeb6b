/*
 * Puts a count before its noun; -1 also takes the plural.
 */
#include "uCountText.h"

std::string CountText(long long Count, std::string_view Singular, std::string_view Plural) {
  return std::to_string(Count) + " " + std::string(Count == 1 ? Singular : Plural);
}
