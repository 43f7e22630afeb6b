#include "uDorviBindDocument.h"

#include "uDorviGlobals.h"
#include "uDorviPdf.h"

TDorviBoundDocument BindDocument(const std::string& PdfFileName, const std::vector<std::string>& Entries,
                                 TDorviConverterProgram& Program, bool Quiet) {
  TDorviBoundDocument Result;
  TDorviBoundPdf Told;
  if (Quiet) {
    Result.Bound = TiffToPdfQuietly(PdfFileName, Entries, Result.ErrorText, Program, &Told);
    if (!Result.Bound) return Result;
    // What the program told holds for its file, not for a variant taken over.
    if (Result.ErrorText.empty() && TDorviGlobals::TakeOverOcrVariant(PdfFileName)) Told = TDorviBoundPdf{};
  } else {
    Result.ErrorText = DorviGlobals().CreatePdfFromTiffs(PdfFileName, Entries, &Program, &Told);
    Result.Bound = true;
  }
  if (!Result.ErrorText.empty()) return Result;
  Result.PageCount = Told.PageCount;
  Result.PagesWithoutText = Told.PagesWithoutText;
  Result.Checksum = Told.Checksum.empty() ? TGlobalConfig::FileChecksum(PdfFileName) : Told.Checksum;
  return Result;
}
