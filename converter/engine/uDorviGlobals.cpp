/*
 * Holds the settings and helpers that binding page images into PDFs relies on. Construction works
 * out the converter's path and whether it exists; CreatePdfFromTiffs then makes the target folder,
 * runs the binding and swaps in a recognised variant if one was left beside the result. The option
 * getters and setters go to the options INI file on each call and keep no copy, so a change there
 * shows at the next read. The placeholder PDF and its checksum come from one constant, which keeps
 * the two in step.
 */
#include "uDorviGlobals.h"

#include <filesystem>
#include <sstream>
#include <cctype>

#include "uDorviPdf.h"
#include "uMD5.h"
#include "uIniFile.h"
#include "uDorviXmlBaseNode.h"

namespace fs = std::filesystem;

// A row's position is the index that AttachmentTypeIndex returns. Neighbouring keywords share one
// quote, so each is still enclosed on both sides; a row with empty keywords is never matched.
const TAttachmentType AttachmentTypes[AttachmentTypeCount] = {
    {"rendition", "\"pdf\""},
    {"appendix", "\"doc\"xls\"xml\""},
    {"figure", "\"jpeg\"jpg\""},
    {"photo", ""},
    {"sas-table", ""},
    {"oecd-data", ""},
    {"zip-file", "\"zip\""},
    {"other", ""},
};

namespace {

// One blank A4 page (595.2 x 841.92 points) with an empty content stream and a fixed
// identifier: no date, so every placeholder has the same bytes and checksum.
constexpr std::string_view DummyPdf =
    "%PDF-1.4\n"
    "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
    "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.2 841.92] /Resources << >> "
    "/Contents 4 0 R >>\nendobj\n"
    "4 0 obj\n<< /Length 0 >>\nstream\n\nendstream\nendobj\n"
    "xref\n0 5\n"
    "0000000000 65535 f \n"
    "0000000009 00000 n \n"
    "0000000058 00000 n \n"
    "0000000115 00000 n \n"
    "0000000224 00000 n \n"
    "trailer\n<< /Size 5 /Root 1 0 R /ID [<44554d4d595044465041474541340000> "
    "<44554d4d595044465041474541340000>] >>\n"
    "startxref\n273\n%%EOF\n";

const char* const CreateDummyPdfSection = "options";
const char* const CreateDummyPdfKey = "CreateDummyPdf";
const char* const TextRecognitionKey = "TextRecognition";
const char* const RotatePagesKey = "RotatePages";

// Strips blanks and tabs at the ends only; text of nothing else gives an empty string.
std::string Trim(const std::string& Text) {
  const size_t First = Text.find_first_not_of(" \t");
  if (First == std::string::npos) return {};
  return Text.substr(First, Text.find_last_not_of(" \t") - First + 1);
}

// A bare file name has an empty parent, which is skipped; folders that already exist are no error.
void CreateParentDirectories(const std::string& FileName) {
  const fs::path Parent = fs::path(FileName).parent_path();
  if (!Parent.empty()) fs::create_directories(Parent);
}

}  // namespace

TDorviGlobals::TDorviGlobals() : TDorviGlobals(ProgramDirectory()) {}

TDorviGlobals::TDorviGlobals(const std::string& ProgramDir)
    : ConverterPath(CompanionPath(ProgramDir, "ScanBinder", InstalledScanBinder)) {
  std::error_code Ec;
  // The error code overload makes an unreadable path count as not found instead of throwing.
  ConverterFound = fs::is_regular_file(ConverterPath, Ec);
}

// "XLS" becomes "xls" with its quotes and is found in row 1. The quotes force whole-word matches:
// "jpe" finds nothing, although "jpeg" begins with it.
int TDorviGlobals::AttachmentTypeIndex(const std::string& Text) {
  if (Text.empty()) return OtherAttachmentType;
  // Appended piece by piece: GCC 12 at -O3 misreads "\"" + std::string as an
  // overlapping copy (-Wrestrict).
  std::string Enclosed(1, '"');
  Enclosed += LowerCaseAscii(Text);
  Enclosed += '"';
  for (int I = 0; I < AttachmentTypeCount; ++I)
    if (std::string_view(AttachmentTypes[I].Keywords).find(Enclosed) != std::string_view::npos)
      return I;
  return OtherAttachmentType;
}

// Names is split at commas without trimming, so a blank after a comma becomes part of the
// attribute name.
bool TDorviGlobals::SameAttributes(const TDorviXmlBaseNode& A, const TDorviXmlBaseNode& B,
                                   const std::string& Names) {
  if (Names.empty()) return true;
  std::istringstream List(Names);
  std::string Name;
  while (std::getline(List, Name, ','))
    if (A.GetAttribute(Name) != B.GetAttribute(Name)) return false;
  return true;
}

void TDorviGlobals::WriteDummyPdf(const std::string& FileName) {
  // Whole or not at all: its checksum is taken from the file afterwards.
  WriteFileAtomically(FileName, DummyPdf);
}

const std::string& TDorviGlobals::DummyPdfChecksum() {
  static const std::string Checksum = MD5Hex(DummyPdf);
  return Checksum;
}

std::string TDorviGlobals::CreatePdfFromTiffs(const std::string& PdfFileName,
                                              const std::vector<std::string>& Entries,
                                              TDorviConverterProgram* Program, TDorviBoundPdf* Bound,
                                              bool* VolumeDeclined) {
  CreateParentDirectories(PdfFileName);
  std::string ErrorText;
  TiffToPdf(PdfFileName, Entries, ErrorText, Program, Bound, VolumeDeclined);
  // Bound describes the file that the variant has just replaced, so it is reset. The takeover is
  // tested before Bound, and so happens even when the caller passes none.
  if (ErrorText.empty() && TakeOverOcrVariant(PdfFileName) && Bound) *Bound = TDorviBoundPdf{};
  return ErrorText;
}

bool TDorviGlobals::TakeOverOcrVariant(const std::string& PdfFileName) {
  const std::string Ocr = PdfFileName + OcrPdfEnding;
  std::error_code Ec;
  if (!fs::is_regular_file(Ocr, Ec)) return false;
  // A failed removal is ignored, but a failed rename throws.
  fs::remove(PdfFileName, Ec);
  fs::rename(Ocr, PdfFileName);
  return true;
}

bool TDorviGlobals::IsPdfA1(const std::string& FileName) {
  return FileContainsText(PdfA1Marker, FileName);
}

int TDorviGlobals::PageCount(const std::string& FileName) { return GetPdfPageCount(FileName); }

bool TDorviGlobals::GetCreateDummyPdf() {
  return StrToBool(ReadIniString(CreateDummyPdfSection, OptionsFileName(), CreateDummyPdfKey, "false"));
}

void TDorviGlobals::SetCreateDummyPdf(bool Value) {
  // True is stored as -1 while the getter's default is a word, so StrToBool must understand both
  // forms.
  WriteIniString(CreateDummyPdfSection, OptionsFileName(), CreateDummyPdfKey, Value ? "-1" : "0");
}

std::string TDorviGlobals::GetTextRecognition() {
  return Trim(ReadIniString(CreateDummyPdfSection, OptionsFileName(), TextRecognitionKey, ""));
}

void TDorviGlobals::SetTextRecognition(const std::string& Languages) {
  WriteIniString(CreateDummyPdfSection, OptionsFileName(), TextRecognitionKey, Trim(Languages));
}

bool TDorviGlobals::GetRotatePages() {
  // A missing key means true here, unlike CreateDummyPdf.
  return StrToBool(ReadIniString(CreateDummyPdfSection, OptionsFileName(), RotatePagesKey, "true"));
}

void TDorviGlobals::SetRotatePages(bool Value) {
  WriteIniString(CreateDummyPdfSection, OptionsFileName(), RotatePagesKey, Value ? "-1" : "0");
}

bool IsTextRecognitionList(const std::string& Text) {
  if (Text.empty()) return true;
  // The added plus makes getline deliver an empty last name: "deu+" becomes "deu++", read as "deu"
  // and "", and is refused. For "deu+eng" the lengths sum to 4 + 4 = 8, the text's 7 plus one.
  std::istringstream List(Text + "+");
  std::string Name;
  size_t Names = 0, Length = 0;
  while (std::getline(List, Name, '+')) {
    if (Name.empty()) return false;
    for (const char C : Name)
      if (!std::isalnum(static_cast<unsigned char>(C)) && C != '_') return false;
    ++Names;
    Length += Name.size() + 1;
  }
  return Names > 0 && Length == Text.size() + 1;
}

TDorviGlobals& DorviGlobals() {
  // Built at the first call, so the converter is looked up once, then.
  static TDorviGlobals Instance;
  return Instance;
}
