/*
 * Binds one document by one of two routes, quietly for a worker or with questions allowed on the
 * run's own thread, and brings both to the same kind of result.
 */
#include "uDorviBindDocument.h"

#include "uDorviGlobals.h"
#include "uDorviPdf.h"

TDorviBoundDocument BindDocument(const std::string& PdfFileName, const std::vector<std::string>& Entries,
                                 TDorviConverterProgram& Program, bool Quiet) {
  TDorviBoundDocument Result;
  TDorviBoundPdf Reported;
  if (Quiet) {
    Result.Bound = TiffToPdfQuietly(PdfFileName, Entries, Result.ErrorText, Program, &Reported);
    if (!Result.Bound) return Result;
    // What the program reported holds for its file, not for a variant taken over.
    if (Result.ErrorText.empty() && TDorviGlobals::TakeOverOcrVariant(PdfFileName)) Reported = TDorviBoundPdf{};
  } else {
    Result.ErrorText =
        DorviGlobals().CreatePdfFromTiffs(PdfFileName, Entries, &Program, &Reported, &Result.VolumeDeclined);
    Result.Bound = true;
  }
  // A failure leaves PageCount at -1 and Checksum empty.
  if (!Result.ErrorText.empty()) return Result;
  Result.PageCount = Reported.PageCount;
  Result.PagesWithoutText = Reported.PagesWithoutText;
  // The reported checksum is empty when the program gave none or a variant replaced its file; the
  // file now in place is read instead.
  Result.Checksum = Reported.Checksum.empty() ? TGlobalConfig::FileChecksum(PdfFileName) : Reported.Checksum;
  return Result;
}
