#include "uDorviBindImages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "uBinderProtocol.h"
#include "uDorviDocumentCache.h"
#include "uDorviGlobals.h"
#include "uDorviListFile.h"
#include "uFileFunctions.h"

namespace fs = std::filesystem;

namespace {

// Moves the file the program made to its place: a rename on one file system, else a
// copy written whole. The error text, empty on success.
std::string MoveIntoPlace(const std::string& Made, const std::string& Target) {
  if (::rename(Made.c_str(), Target.c_str()) == 0) return {};
  const int Error = errno;
  std::string Problem;
  if (Error == EXDEV && CopyFileTo(Made, Target, &Problem)) return {};
  return "PDF file \"" + Target + "\" could not be put in place: " +
         (Problem.empty() ? std::string(std::strerror(Error)) : Problem);
}

}  // namespace

std::string BindImages(const std::string& PdfFileName, const std::vector<std::string>& Images,
                       const std::string& WorkDir, TDorviConverterProgram& Program,
                       TDorviBoundPdf* Bound) {
  TDorviBoundPdf Ignored;
  if (!Bound) Bound = &Ignored;
  std::string Key;
  if (Program.Cache) {
    // The images' bytes, read once for the key, serve the check of a stored document.
    std::vector<std::string> Contents;
    Key = Program.Cache->Key(Images, &Contents);
    if (Program.Cache->Fetch(Key, PdfFileName, *Bound, &Contents)) return {};
  }
  const std::string ListFile = WorkDir + ListFileName;
  WriteListFile(ListFile, Images);
  const std::string Made = WorkDir + fs::path(PdfFileName).filename().string();
  std::string ErrorText = Program.Convert(Made, ListFile, Bound, Images.size());
  std::error_code Ec;
  if (ErrorText.empty() && !fs::is_regular_file(fs::symlink_status(Made, Ec)))
    ErrorText = "PDF file \"" + PdfFileName + "\" was not created.";
  if (ErrorText.empty()) ErrorText = MoveIntoPlace(Made, PdfFileName);
  // What the program left beside the file goes with it: a variant, the pages' text.
  for (const char* Ending : {OcrPdfEnding, BinderPageTextEnding})
    if (ErrorText.empty() && fs::is_regular_file(fs::symlink_status(Made + Ending, Ec)))
      ErrorText = MoveIntoPlace(Made + Ending, PdfFileName + Ending);
  // A variant the program left beside the file replaces it later: what is kept must be
  // the final document, so a document with a variant is not kept.
  if (Program.Cache && ErrorText.empty() && !fs::exists(PdfFileName + OcrPdfEnding, Ec))
    Program.Cache->Store(Key, PdfFileName, *Bound);
  return ErrorText;
}
