// qpdf without its deprecated pointer holder.
#define POINTERHOLDER_TRANSITION 4
#include "uDorviPdf.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <stdlib.h>
#include <unistd.h>
#include <string.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "uDorviGlobals.h"
#include "uUserInterface.h"

namespace fs = std::filesystem;

namespace {

const char* const ListFileName = "tiff-filelist.txt";
const std::string WorkDirectoryPrefix = "dorvi-pages-";
const char* const AbortedText = "Aborted by user.";

// The converter program's failures by exit code; a program that cannot be started
// counts as -1.
std::string ExitCodeText(int ExitCode) {
  switch (ExitCode) {
    case -1: return "One of the parameters was not used correctly. (Ririzaze-Lib)";
    case -2: return "PDF could not be created. File might be locked. (Ririzaze-Lib)";
    case -3: return "Tiff image could not be read. (Ririzaze-Lib)";
    case -4: return "Config file could not be read. (Ririzaze-Lib)";
    default: return {};
  }
}

// A new private folder below the temporary directory for one call's copies, so that two
// conversions never share images and no other user can plant files in it.
// Named after the process, so that a later run removes the folder of one that was killed.
std::string CreateWorkDirectory() {
  // Once per process: the temporary directory may be large, and this runs per document.
  static const bool StaleRemoved =
      (RemoveStaleWorkEntries(fs::temp_directory_path().string(), WorkDirectoryPrefix), true);
  (void)StaleRemoved;
  std::string Pattern =
      (fs::temp_directory_path() / (WorkDirectoryPrefix + std::to_string(getpid()) + "-XXXXXX")).string();
  if (!mkdtemp(Pattern.data()))
    throw EInOutError("Cannot create a temporary folder below \"" +
                      fs::temp_directory_path().string() + "\": " + strerror(errno));
  return Pattern + "/";
}

// The folder of the volume an image lies on: the part of the path before its "PAGES/"
// folder, else the image's folder. Named in the prompt to insert the volume.
std::string VolumeDirectory(const std::string& ImagePath) {
  const std::string Lower = LowerCaseAscii(ImagePath);
  const size_t Pages = Lower.rfind("/pages/");
  if (Pages != std::string::npos) return ImagePath.substr(0, Pages + 1);
  return fs::path(ImagePath).parent_path().string() + "/";
}

// The image's name as it lies on disk (its letter case may differ from the index), or
// nothing. Whatever lies there is named, a link or a folder too, so that it is refused
// with a reason rather than taken for a missing volume.
std::optional<std::string> FindImage(const std::string& ImagePath) {
  std::error_code Ec;
  if (fs::exists(fs::symlink_status(ImagePath, Ec))) return ImagePath;
  std::optional<std::string> Found = FindPathIgnoringCase(ImagePath);
  if (Found && fs::exists(fs::symlink_status(*Found, Ec))) return Found;
  return std::nullopt;
}

void WriteListFile(const std::string& FileName, const std::vector<std::string>& Copies) {
  std::ofstream Out(FileName, std::ios::binary | std::ios::trunc);
  for (const std::string& Copy : Copies) Out << Copy << "\r\n";
  Out.close();
  if (!Out) throw EFCreateError("Cannot create file \"" + FileName + "\".");
}

// Runs the converter program; the error text of its failure, empty on success.
std::string RunConverter(const std::string& PdfFileName, const std::string& ListFile) {
  const std::string& Program = DorviGlobals().ConverterPath;
  const TProcessResult Result = RunProcess({Program, "-p" + PdfFileName, "-c" + ListFile});
  if (!Result.Started) return ExitCodeText(-1);
  if (Result.Signaled)
    return "PDF converter \"" + Program + "\" was ended by signal " + std::to_string(Result.Signal) +
           " (" + strsignal(Result.Signal) + ").";
  const std::string Text = ExitCodeText(Result.ExitCode);
  if (!Text.empty()) return Text;
  std::error_code Ec;
  if (!fs::is_regular_file(PdfFileName, Ec)) return "PDF file \"" + PdfFileName + "\" was not created.";
  return {};
}

}  // namespace

void TiffToPdf(const std::string& PdfFileName, const std::vector<std::string>& Entries,
               std::string& ErrorText) {
  ErrorText.clear();
  if (Entries.empty()) return;
  std::string WorkDir;
  const std::string* Current = nullptr;
  try {
    const fs::path PdfFolder = fs::path(PdfFileName).parent_path();
    if (!PdfFolder.empty()) fs::create_directories(PdfFolder);
    WorkDir = CreateWorkDirectory();
    std::error_code Ec;
    fs::remove(PdfFileName, Ec);

    std::vector<std::string> Copies;
    std::set<std::string> CopyNames;
    const size_t Count = Entries.size();
    for (size_t I = 0; I < Count && ErrorText.empty(); ++I) {
      Current = &Entries[I];
      // Rounded to the nearest integer, halves to even (the default rounding mode).
      UserInterface().Notify(int(std::nearbyint((I + 1) * 100.0 / Count)), 0, *Current);
      const size_t Caret = Current->find('^');
      if (Caret == std::string::npos || Caret == 0) {
        ErrorText = "Unknown volume name";
        break;
      }
      const std::string Name = Current->substr(0, Caret);
      const std::string ImagePath = Current->substr(Caret + 1);
      std::optional<std::string> Image = FindImage(ImagePath);
      while (!Image) {
        const TMsgButton Answer =
            UserInterface().Confirm(TMsgKind::Information, "Wrong volume",
                                    "Please insert the volume " + Name + " into drive " +
                                        VolumeDirectory(ImagePath),
                                    {TMsgButton::OK, TMsgButton::Cancel});
        if (Answer != TMsgButton::OK) break;
        ClearPathLookupCache();  // the volume may have been mounted meanwhile
        Image = FindImage(ImagePath);
      }
      if (!Image) {
        ErrorText = AbortedText;
        break;
      }
      const std::string Problem = DossierFileProblem(*Image, VolumeDirectory(*Image));
      if (!Problem.empty()) {
        ErrorText = "Page image \"" + *Image + "\": " + Problem;
        break;
      }
      // Each copy keeps the image's file name; a name met twice in one document gets
      // the entry's number in front, so that one image does not replace another.
      std::string CopyName = fs::path(*Image).filename().string();
      if (!CopyNames.insert(CopyName).second) CopyName = std::to_string(I) + "-" + CopyName;
      const std::string Copy = WorkDir + CopyName;
      if (!CopyFileTo(*Image, Copy)) {
        ErrorText = "Copying file \"" + ImagePath + "\" to a temporary location failed.";
        break;
      }
      Copies.push_back(Copy);
      if (DorviGlobals().Aborted()) ErrorText = AbortedText;
    }
    if (ErrorText.empty()) {
      UserInterface().Notify(100, 0, "Creating PDF file \"" + PdfFileName + "\"");
      const std::string ListFile = WorkDir + ListFileName;
      WriteListFile(ListFile, Copies);
      ErrorText = RunConverter(PdfFileName, ListFile);
    }
  } catch (const std::exception& Error) {
    ErrorText = Error.what();
    if (Current) ErrorText += "\r\nCurrent file: " + *Current;
  }
  // The work folder is ours alone: remove it with every copy and the list file.
  if (!WorkDir.empty()) {
    std::error_code Ec;
    fs::remove_all(WorkDir, Ec);
  }
}

int GetPdfPageCount(const std::string& FileName) {
  try {
    QPDF Pdf;
    Pdf.setSuppressWarnings(true);
    Pdf.processFile(FileName.c_str());
    return int(QPDFPageDocumentHelper(Pdf).getAllPages().size());
  } catch (const std::exception&) {
    return -1;
  }
}
