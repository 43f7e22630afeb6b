#include "uDorviPdf.h"

#include <stdlib.h>
#include <unistd.h>
#include <string.h>

#include <cmath>
#include <filesystem>
#include <optional>

#include "uCaseInsensitiveLookup.h"
#include "uDorviBindImages.h"
#include "uDorviClusterTasks.h"
#include "uDorviGlobals.h"
#include "uDorviListFile.h"
#include "uDorviQuestions.h"
#include "uFileFunctions.h"
#include "uUserInterface.h"

namespace fs = std::filesystem;

namespace {

const std::string WorkDirectoryPrefix = "dorvi-pages-";

// A new private folder for one call's list file, copies and the PDF the converter
// program writes, so that two conversions never share files and no other user can plant
// files in it. Below, when given, is the folder that a cluster's machines share for the
// run: their tasks read the list file and write the PDF there. Else the run's own folder
// (on the output's file system, removed with the run), else below the temporary
// directory, named after the process so that a later run removes the folder of one that
// was killed.
//
// In the run's own folder each thread keeps one such folder for all its documents, and
// it is emptied after each (RemoveWorkDirectory): a folder made and removed for every
// document would have all the workers wait for the lock of the run's folder.
thread_local std::string ThreadWorkFolder, ThreadWorkFolderRun;

std::string CreateWorkDirectory(const std::string& Below = {}) {
  if (const std::string& RunFolder = DorviGlobals().RunFolder; Below.empty() && !RunFolder.empty()) {
    std::error_code Ec;
    if (ThreadWorkFolderRun == RunFolder && fs::is_directory(fs::symlink_status(ThreadWorkFolder, Ec)))
      return ThreadWorkFolder;
    std::string Pattern = RunFolder + "worker-XXXXXX";
    if (!mkdtemp(Pattern.data()))
      throw EInOutError("Cannot create a temporary folder below \"" + RunFolder + "\": " + strerror(errno));
    ThreadWorkFolder = Pattern + "/";
    ThreadWorkFolderRun = RunFolder;
    return ThreadWorkFolder;
  }
  // Once per process: the temporary directory may be large, and this runs per document.
  static const bool StaleRemoved =
      (RemoveStaleWorkEntries(fs::temp_directory_path().string(), WorkDirectoryPrefix), true);
  (void)StaleRemoved;
  const fs::path Parent = Below.empty() ? fs::temp_directory_path() : fs::path(Below);
  std::string Pattern = (Parent / (WorkDirectoryPrefix + std::to_string(getpid()) + "-XXXXXX")).string();
  if (!mkdtemp(Pattern.data()))
    throw EInOutError("Cannot create a temporary folder below \"" + Parent.string() + "\": " + strerror(errno));
  return Pattern + "/";
}

// The checks of the page images: their folders are resolved once for all documents.
TDossierFileChecker& PageImageChecker() {
  static TDossierFileChecker Checker;
  return Checker;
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
  // Links that lead round in a circle on the way to the image: the volume is there, and
  // the check of the image says what is wrong with it.
  if (Ec == std::errc::too_many_symbolic_link_levels) return ImagePath;
  std::optional<std::string> Found = FindPathIgnoringCase(ImagePath);
  if (Found && fs::exists(fs::symlink_status(*Found, Ec))) return Found;
  return std::nullopt;
}

// The image's path when its own folder is there (so its volume is, and the image alone
// is missing), else empty: a front end that cannot ask then names the image instead of
// the volume.
std::string ImageMissingFromItsFolder(const std::string& ImagePath) {
  const std::string Folder = fs::path(ImagePath).parent_path().string();
  std::error_code Ec;
  if (fs::is_directory(Folder, Ec)) return ImagePath;
  const std::optional<std::string> Found = FindPathIgnoringCase(Folder);
  return Found && fs::is_directory(*Found, Ec) ? ImagePath : std::string();
}

// What gathering one entry found.
struct TGatheredImage {
  std::string Name;       // the volume name before the "^"
  std::string ImagePath;  // the path after it
  std::string RealPath;   // the checked image with every link resolved
};

// Splits the entry; false for an entry without volume name.
bool SplitEntry(const std::string& Entry, TGatheredImage& Image) {
  const size_t Caret = Entry.find('^');
  if (Caret == std::string::npos || Caret == 0) return false;
  Image.Name = Entry.substr(0, Caret);
  Image.ImagePath = Entry.substr(Caret + 1);
  return true;
}

void PrepareOutput(const std::string& PdfFileName) {
  const fs::path PdfFolder = fs::path(PdfFileName).parent_path();
  if (!PdfFolder.empty()) fs::create_directories(PdfFolder);
  // Looked up first: a removal locks the folder even when there is nothing to remove,
  // and the workers share the documents' folders.
  std::error_code Ec;
  if (fs::exists(fs::symlink_status(PdfFileName, Ec))) fs::remove(PdfFileName, Ec);
}

void RemoveWorkDirectory(const std::string& WorkDir) {
  if (WorkDir.empty()) return;
  std::error_code Ec;
  if (WorkDir != ThreadWorkFolder) {
    fs::remove_all(WorkDir, Ec);
    return;
  }
  // The thread's own folder stays for its next document, empty.
  for (fs::directory_iterator It(WorkDir, Ec), End; !Ec && It != End; It.increment(Ec)) {
    std::error_code RemoveEc;
    fs::remove_all(It->path(), RemoveEc);
  }
}

// The progress line of entry I of Count.
void NotifyEntry(size_t I, size_t Count, const std::string& Entry) {
  // Rounded to the nearest integer, halves to even (the default rounding mode).
  UserInterface().Notify(int(std::nearbyint((I + 1) * 100.0 / Count)), 0, Entry);
}

void NotifyCreating(const std::string& PdfFileName) {
  UserInterface().Notify(100, 0, "Creating PDF file \"" + PdfFileName + "\"");
}

}  // namespace

void TiffToPdf(const std::string& PdfFileName, const std::vector<std::string>& Entries,
               std::string& ErrorText, TDorviConverterProgram* Program, TDorviBoundPdf* Bound,
               bool* VolumeDeclined) {
  if (Bound) *Bound = TDorviBoundPdf{};
  ErrorText.clear();
  if (Entries.empty()) return;
  std::string WorkDir;
  const std::string* Current = nullptr;
  try {
    PrepareOutput(PdfFileName);
    WorkDir = CreateWorkDirectory();

    std::vector<std::string> Images;
    const size_t Count = Entries.size();
    for (size_t I = 0; I < Count && ErrorText.empty(); ++I) {
      Current = &Entries[I];
      NotifyEntry(I, Count, *Current);
      TGatheredImage Gathered;
      if (!SplitEntry(*Current, Gathered)) {
        ErrorText = "Unknown volume name";
        break;
      }
      std::optional<std::string> Image = FindImage(Gathered.ImagePath);
      while (!Image) {
        const TMsgButton Answer = UserInterface().Ask(InsertVolumeQuestion(
            Gathered.Name, VolumeDirectory(Gathered.ImagePath), ImageMissingFromItsFolder(Gathered.ImagePath)));
        if (Answer != TMsgButton::OK) break;
        ForgetInputFolders();  // the volume may have been mounted meanwhile
        Image = FindImage(Gathered.ImagePath);
      }
      if (!Image) {
        ErrorText = AbortedByUserText;
        if (VolumeDeclined) *VolumeDeclined = true;
        break;
      }
      const std::string Problem = PageImageChecker().Problem(*Image, VolumeDirectory(*Image), &Gathered.RealPath);
      if (!Problem.empty()) {
        ErrorText = "Page image \"" + *Image + "\": " + Problem;
        break;
      }
      if (FitsListFile(Gathered.RealPath)) {
        // The converter reads the image where it lies.
        Images.push_back(Gathered.RealPath);
      } else {
        // A path with a line end cannot stand in the list file: the image is copied into
        // the work folder, named after the entry's position so that names never meet.
        const std::string Copy = WorkDir + std::to_string(I) + ".tif";
        if (!CopyFileTo(Gathered.RealPath, Copy)) {
          ErrorText = "Copying file \"" + Gathered.ImagePath + "\" to a temporary location failed.";
          break;
        }
        Images.push_back(Copy);
      }
      if (DorviGlobals().Aborted()) ErrorText = AbortedByUserText;
    }
    if (ErrorText.empty()) {
      NotifyCreating(PdfFileName);
      TDorviConverterProgram OneShot(DorviGlobals().ConverterPath, false);
      ErrorText = BindImages(PdfFileName, Images, WorkDir, Program ? *Program : OneShot, Bound);
    }
  } catch (const std::exception& Error) {
    ErrorText = Error.what();
    if (Current) ErrorText += "\r\nCurrent file: " + *Current;
  }
  // The work folder is ours alone: remove it with the list file and any copies.
  RemoveWorkDirectory(WorkDir);
}

bool TiffToPdfQuietly(const std::string& PdfFileName, const std::vector<std::string>& Entries,
                      std::string& ErrorText, TDorviConverterProgram& Program, TDorviBoundPdf* Bound) {
  ErrorText.clear();
  if (Entries.empty()) return false;
  std::vector<std::string> Images;
  Images.reserve(Entries.size());
  for (const std::string& Entry : Entries) {
    TGatheredImage Gathered;
    if (!SplitEntry(Entry, Gathered)) return false;
    const std::optional<std::string> Image = FindImage(Gathered.ImagePath);
    if (!Image || !PageImageChecker().Problem(*Image, VolumeDirectory(*Image), &Gathered.RealPath).empty() ||
        !FitsListFile(Gathered.RealPath) || DorviGlobals().Aborted())
      return false;
    Images.push_back(std::move(Gathered.RealPath));
  }
  std::string WorkDir;
  bool Done = true;
  try {
    PrepareOutput(PdfFileName);
    WorkDir = CreateWorkDirectory(Program.Cluster ? Program.Cluster->WorkFolder() : std::string());
    ErrorText = BindImages(PdfFileName, Images, WorkDir, Program, Bound);
  } catch (const std::exception&) {
    Done = false;  // the run's thread meets the same error and reports it with its entry
  }
  RemoveWorkDirectory(WorkDir);
  return Done;
}

void NotifyTiffToPdfProgress(const std::string& PdfFileName, const std::vector<std::string>& Entries) {
  for (size_t I = 0; I < Entries.size(); ++I) NotifyEntry(I, Entries.size(), Entries[I]);
  NotifyCreating(PdfFileName);
}

std::string PageImageOfEntry(const std::string& Entry) {
  TGatheredImage Gathered;
  if (!SplitEntry(Entry, Gathered)) return Entry;
  return FindImage(Gathered.ImagePath).value_or(Gathered.ImagePath);
}

void ForgetInputFolders() {
  ClearPathLookupCache();
  PageImageChecker().Clear();
}
