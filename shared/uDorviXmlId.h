#pragma once
// Element ids: a three-letter prefix per element kind followed by a padded number.

#include <cstdint>
#include <string>
#include <string_view>

enum TDorviIdKind : int {
  idkHeader = 0,          // IDH
  idkCompany = 1,         // IDC
  idkProduct = 2,         // IDP
  idkActiveSubstance = 3, // IDS
  idkConcentration = 4,   // IDO
  idkTocEntry = 5,        // IDT
  idkHyperlink = 6,       // IDL
  idkDocument = 7,        // IDD
  idkReportData = 8,      // IDR
  idkAttachment = 9,      // IDA
  idkAdditionalFile = 10, // IDF
};

std::string_view IdPrefix(TDorviIdKind Kind);
int IdWidth(TDorviIdKind Kind);

// The last Width bytes of Width zeros followed by Text: short texts get leading zeros,
// long texts lose their leading bytes; the bytes are taken as they are.
std::string PadNumber(std::string_view Text, int Width);
// PadNumber of the decimal form of Value (-5 at width 5 gives 000-5).
std::string FormatNumber(int64_t Value, int Width);
// The kind's prefix followed by PadNumber(NumberText, the kind's width).
std::string MakeId(std::string_view NumberText, TDorviIdKind Kind);
std::string MakeIdFromNumber(int64_t Number, TDorviIdKind Kind);
