#include "uDorviBindImages.h"

#include <filesystem>

#include "uDorviDocumentCache.h"
#include "uDorviGlobals.h"
#include "uDorviListFile.h"

namespace fs = std::filesystem;

std::string BindImages(const std::string& PdfFileName, const std::vector<std::string>& Images,
                       const std::string& WorkDir, TDorviConverterProgram& Program,
                       TDorviBoundPdf* Bound) {
  TDorviBoundPdf Ignored;
  if (!Bound) Bound = &Ignored;
  std::string Key;
  if (Program.Cache) {
    Key = Program.Cache->Key(Images);
    if (Program.Cache->Fetch(Key, PdfFileName, *Bound)) return {};
  }
  const std::string ListFile = WorkDir + ListFileName;
  WriteListFile(ListFile, Images);
  std::string ErrorText = Program.Convert(PdfFileName, ListFile, Bound);
  std::error_code Ec;
  if (ErrorText.empty() && !fs::is_regular_file(PdfFileName, Ec))
    ErrorText = "PDF file \"" + PdfFileName + "\" was not created.";
  // A variant the program left beside the file replaces it later: what is kept must be
  // the final document, so a document with a variant is not kept.
  if (Program.Cache && ErrorText.empty() && !fs::exists(PdfFileName + OcrPdfEnding, Ec))
    Program.Cache->Store(Key, PdfFileName, *Bound);
  return ErrorText;
}
