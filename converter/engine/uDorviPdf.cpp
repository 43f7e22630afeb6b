// qpdf without its deprecated pointer holder.
#define POINTERHOLDER_TRANSITION 4
#include "uDorviPdf.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include "uBinderProtocol.h"
#include "uDorviDocumentCache.h"
#include "uDorviDocumentRanges.h"
#include "uCaseInsensitiveLookup.h"
#include "uDorviGlobals.h"
#include "uFileFunctions.h"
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
  std::optional<std::string> Found = FindPathIgnoringCase(ImagePath);
  if (Found && fs::exists(fs::symlink_status(*Found, Ec))) return Found;
  return std::nullopt;
}

void WriteListFile(const std::string& FileName, const std::vector<std::string>& Images) {
  std::ofstream Out(FileName, std::ios::binary | std::ios::trunc);
  for (const std::string& Image : Images) Out << Image << "\r\n";
  Out.close();
  if (!Out) throw EFCreateError("Cannot create file \"" + FileName + "\".");
}

// The error text of a converter program's end: its exit code, or the signal that ended it.
std::string EndText(const std::string& Program, const TProcessResult& Result) {
  if (!Result.Started) return ExitCodeText(-1);
  if (Result.Signaled)
    return "PDF converter \"" + Program + "\" was ended by signal " + std::to_string(Result.Signal) +
           " (" + strsignal(Result.Signal) + ").";
  return ExitCodeText(Result.ExitCode);
}

// Whether the program file holds the batch protocol's greeting: only such a program is
// ever started with the batch option.
bool OffersBatch(const std::string& Program) {
  std::ifstream In(Program, std::ios::binary);
  const std::string_view Greeting = BinderBatchGreeting;
  std::string Window;
  char Buffer[1 << 16];
  while (In.read(Buffer, sizeof Buffer) || In.gcount() > 0) {
    // The last bytes of the previous block go first, for a greeting across the border.
    const size_t Keep = std::min(Window.size(), Greeting.size() - 1);
    Window.erase(0, Window.size() - Keep);
    Window.append(Buffer, size_t(In.gcount()));
    if (Window.find(Greeting) != std::string::npos) return true;
  }
  return false;
}

// A path the list file can carry: one line, without the line-end characters.
bool FitsListFile(const std::string& Path) { return Path.find_first_of("\r\n") == std::string::npos; }

// A path a batch request can carry: a request is one line, its two paths split by a tab.
bool FitsBatchRequest(const std::string& Path) { return Path.find_first_of("\r\n\t") == std::string::npos; }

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

// Writes the list file into WorkDir and runs the program; the error text. A document the
// program's cache holds is copied from there instead, and a new one is kept there.
std::string BindImages(const std::string& PdfFileName, const std::vector<std::string>& Images,
                       const std::string& WorkDir, TDorviConverterProgram& Program,
                       TDorviBoundPdf* Bound = nullptr) {
  std::string Key;
  if (Program.Cache) {
    Key = Program.Cache->Key(Images);
    TDorviBoundPdf Stored;
    if (Program.Cache->Fetch(Key, PdfFileName, Stored)) {
      if (Bound) *Bound = Stored;
      return {};
    }
  }
  const std::string ListFile = WorkDir + ListFileName;
  WriteListFile(ListFile, Images);
  TDorviBoundPdf Told;
  std::string ErrorText = Program.Convert(PdfFileName, ListFile, &Told);
  if (Bound) *Bound = Told;
  std::error_code Ec;
  if (ErrorText.empty() && !fs::is_regular_file(PdfFileName, Ec))
    ErrorText = "PDF file \"" + PdfFileName + "\" was not created.";
  // A variant the program left beside the file replaces it later: what is kept must be
  // the final document, so a document with a variant is not kept.
  if (Program.Cache && ErrorText.empty() && !fs::exists(PdfFileName + OcrPdfEnding, Ec))
    Program.Cache->Store(Key, PdfFileName, Told);
  return ErrorText;
}

void PrepareOutput(const std::string& PdfFileName) {
  const fs::path PdfFolder = fs::path(PdfFileName).parent_path();
  if (!PdfFolder.empty()) fs::create_directories(PdfFolder);
  std::error_code Ec;
  fs::remove(PdfFileName, Ec);
}

void RemoveWorkDirectory(const std::string& WorkDir) {
  if (WorkDir.empty()) return;
  std::error_code Ec;
  fs::remove_all(WorkDir, Ec);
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

TDorviConverterProgram::TDorviConverterProgram(std::string Path, bool AllowBatch)
    : FPath(std::move(Path)), FAllowBatch(AllowBatch) {}

// What a batch answer tells of a bound file after its exit code: "<pages> <md5 hex>".
// Anything else tells nothing, and the file is read instead.
static TDorviBoundPdf BoundPdfOf(const std::string& Facts) {
  TDorviBoundPdf Bound;
  const size_t Blank = Facts.find(' ');
  if (Blank == std::string::npos) return Bound;
  const int Pages = DecimalOf(Facts.substr(0, Blank), -1);
  const std::string Digest = Facts.substr(Blank + 1);
  if (Pages < 1 || Digest.size() != 32 || Digest.find_first_not_of("0123456789abcdef") != std::string::npos)
    return Bound;
  Bound.PageCount = Pages;
  Bound.Checksum = Digest;
  return Bound;
}

bool TDorviConverterProgram::ConvertInBatch(const std::string& PdfFileName, const std::string& ListFile,
                                            int& ExitCode, std::string& ErrorText, TDorviBoundPdf& Bound) {
  if (!FAllowBatch || !FitsBatchRequest(PdfFileName) || !FitsBatchRequest(ListFile)) return false;
  if (FOffersBatch < 0) FOffersBatch = OffersBatch(FPath);
  if (!FOffersBatch) return false;
  if (!FBatch.Running()) {
    std::string Greeting;
    if (!FBatch.Start({FPath, BinderBatchOption}) || !FBatch.ReadLine(Greeting) ||
        Greeting != BinderBatchGreeting) {
      FBatch.Finish();
      FOffersBatch = 0;
      return false;
    }
  }
  std::string Answer;
  if (!FBatch.WriteText(PdfFileName + "\t" + ListFile + "\n") || !FBatch.ReadLine(Answer)) {
    // Ended while binding this document: told as a one-shot call's end would be. The
    // next document starts the program anew.
    const TProcessResult Result = FBatch.Finish();
    ErrorText = EndText(FPath, Result);
    if (ErrorText.empty())
      ErrorText = "PDF converter \"" + FPath + "\" ended without binding \"" + PdfFileName + "\".";
    return true;
  }
  const size_t Blank = Answer.find(' ');
  ExitCode = DecimalOf(Answer.substr(0, Blank), -1);
  if (ExitCode == 0 && Blank != std::string::npos) Bound = BoundPdfOf(Answer.substr(Blank + 1));
  return true;
}

std::string TDorviConverterProgram::Convert(const std::string& PdfFileName, const std::string& ListFile,
                                            TDorviBoundPdf* Bound) {
  int ExitCode = 0;
  std::string ErrorText;
  TDorviBoundPdf Told;
  if (Bound) *Bound = Told;
  if (ConvertInBatch(PdfFileName, ListFile, ExitCode, ErrorText, Told)) {
    if (Bound && ErrorText.empty() && ExitCodeText(ExitCode).empty()) *Bound = Told;
    if (!ErrorText.empty()) return ErrorText;
    return ExitCodeText(ExitCode);
  }
  return EndText(FPath, RunProcess({FPath, "-p" + PdfFileName, "-c" + ListFile}));
}

void TiffToPdf(const std::string& PdfFileName, const std::vector<std::string>& Entries,
               std::string& ErrorText, TDorviConverterProgram* Program) {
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
        const TMsgButton Answer =
            UserInterface().Confirm(TMsgKind::Information, "Wrong volume",
                                    "Please insert the volume " + Gathered.Name + " into drive " +
                                        VolumeDirectory(Gathered.ImagePath),
                                    {TMsgButton::OK, TMsgButton::Cancel});
        if (Answer != TMsgButton::OK) break;
        ForgetInputFolders();  // the volume may have been mounted meanwhile
        Image = FindImage(Gathered.ImagePath);
      }
      if (!Image) {
        ErrorText = AbortedText;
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
      if (DorviGlobals().Aborted()) ErrorText = AbortedText;
    }
    if (ErrorText.empty()) {
      NotifyCreating(PdfFileName);
      TDorviConverterProgram OneShot(DorviGlobals().ConverterPath, false);
      ErrorText = BindImages(PdfFileName, Images, WorkDir, Program ? *Program : OneShot);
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
    WorkDir = CreateWorkDirectory();
    ErrorText = BindImages(PdfFileName, Images, WorkDir, Program, Bound);
  } catch (const std::exception&) {
    Done = false;  // the run's thread meets the same error and tells it with its entry
  }
  RemoveWorkDirectory(WorkDir);
  return Done;
}

void NotifyTiffToPdfProgress(const std::string& PdfFileName, const std::vector<std::string>& Entries) {
  for (size_t I = 0; I < Entries.size(); ++I) NotifyEntry(I, Entries.size(), Entries[I]);
  NotifyCreating(PdfFileName);
}

// The whole of a regular file of at most MaxBytes; false when it is larger or cannot be
// read, and the caller reads it its own way.
static bool ReadSmallFile(const std::string& FileName, std::string& Content, off_t MaxBytes) {
  const int Fd = open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return false;
  struct stat Info;
  bool Whole = fstat(Fd, &Info) == 0 && S_ISREG(Info.st_mode) && Info.st_size <= MaxBytes;
  if (Whole) {
    Content.resize(size_t(Info.st_size));
    size_t Got = 0;
    for (ssize_t N; Got < Content.size(); Got += size_t(N))
      if ((N = read(Fd, Content.data() + Got, Content.size() - Got)) <= 0) break;
    Whole = Got == Content.size();
  }
  close(Fd);
  return Whole;
}

void ForgetInputFolders() {
  ClearPathLookupCache();
  PageImageChecker().Clear();
}

int GetPdfPageCount(const std::string& FileName) {
  try {
    QPDF Pdf;
    Pdf.setSuppressWarnings(true);
    // qpdf reads a file through stdio and seeks before every read, a system call each
    // time; a file of moderate size is read once and parsed in memory instead.
    std::string Content;
    if (ReadSmallFile(FileName, Content, off_t(64) << 20))
      Pdf.processMemoryFile(FileName.c_str(), Content.data(), Content.size());
    else
      Pdf.processFile(FileName.c_str());
    return int(QPDFPageDocumentHelper(Pdf).getAllPages().size());
  } catch (const std::exception&) {
    return -1;
  }
}
