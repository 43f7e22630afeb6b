#include "uDorviDocumentCache.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

#include "uBinderProtocol.h"
#include "uErrors.h"
#include "uFileDescriptor.h"
#include "uFileWriter.h"
#include "uMD5.h"
#include "uDorviPageImageCheck.h"
#include "uPlatformFolders.h"
#include "uTextFunctions.h"

namespace fs = std::filesystem;

namespace {

// The store's format; a new format gets a new folder, so old entries are never misread.
const char* const LayoutFolder = "v1/";
// The page text of a recognised document, kept in its entry beside the PDF.
const char* const PageTextEnding = BinderPageTextEnding;
const char* const TempPrefix = ".tmp-";
constexpr size_t BlockSize = size_t(1) << 20;

// SHA-256 of what is given, as lower-case hexadecimal digits.
class TSha256 {
public:
  TSha256() : FContext(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
    if (!FContext || EVP_DigestInit_ex(FContext.get(), EVP_sha256(), nullptr) != 1)
      throw EDorviError("SHA-256 is not available");
  }
  void Update(const void* Data, size_t Size) {
    if (Size) EVP_DigestUpdate(FContext.get(), Data, Size);
  }
  void Update(const std::string& Text) { Update(Text.data(), Text.size()); }
  std::string HexDigest() {
    unsigned char Digest[EVP_MAX_MD_SIZE];
    unsigned Size = 0;
    EVP_DigestFinal_ex(FContext.get(), Digest, &Size);
    return HexOf(Digest, Size);
  }

private:
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> FContext;
};

// Each thread's block buffer: documents are hashed and copied on every binding thread.
char* Block() {
  thread_local std::unique_ptr<char[]> Buffer(new char[BlockSize]);
  return Buffer.get();
}

// Feeds the file's bytes, preceded by their count, to Hash; false when the file cannot be
// read whole. The count keeps the boundary between two files part of the key.
bool HashFile(const std::string& FileName, TSha256& Hash, std::string* Content = nullptr) {
  TFd In{open(FileName.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat Info;
  if (In.Fd < 0 || fstat(In.Fd, &Info) != 0 || !S_ISREG(Info.st_mode)) return false;
  const std::string Count = std::to_string(Info.st_size) + "\n";
  Hash.Update(Count);
  if (Content) {
    Content->clear();
    Content->reserve(size_t(Info.st_size));
  }
  off_t Total = 0;
  for (;;) {
    const ssize_t N = read(In.Fd, Block(), BlockSize);
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) return false;
    if (N == 0) break;
    Hash.Update(Block(), size_t(N));
    if (Content) Content->append(Block(), size_t(N));
    Total += N;
  }
  return Total == Info.st_size;  // a file that changed while read gives no key
}

// Copies the open file In to the open, empty file Out (a reflink when the file system
// offers one, else the bytes, every write checked), giving its MD5 digest; the error
// text of a failure, empty on success. OutName names Out in that text.
std::string CopyWithDigest(int In, int Out, const std::string& OutName, std::string& Digest) {
  const bool Cloned = ioctl(Out, FICLONE, In) == 0;
  TMD5 Md5;
  for (;;) {
    const ssize_t N = read(In, Block(), BlockSize);
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) return std::string("Cannot read a stored document: ") + std::strerror(errno);
    if (N == 0) break;
    Md5.Update(Block(), size_t(N));
    if (!Cloned)
      if (const int Error = WriteAllBytes(Out, Block(), size_t(N))) return WriteErrorText(OutName, Error);
  }
  Digest = Md5.HexDigest();
  return {};
}

// Opens a file of the store for reading: never through a symbolic link, never waiting
// (a pipe planted in a shared store would block the run), and only a regular file; -1
// otherwise. Info receives what fstat told.
int OpenStoreFile(const std::string& FileName, struct stat& Info) {
  const int Fd = open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (Fd < 0) return -1;
  if (fstat(Fd, &Info) != 0 || !S_ISREG(Info.st_mode)) {
    close(Fd);
    return -1;
  }
  // A regular file reads as usual from here on.
  fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) & ~O_NONBLOCK);
  return Fd;
}

// The first line of every meta file: the format of what follows.
const char* const MetaFormat = "dorvi document entry 2";

// One file of an entry: the ending it has beside the key, its size and MD5 digest.
struct TMetaFile {
  std::string Ending;
  std::int64_t Size = -1;
  std::string Md5;
};

// What a meta file holds. It names its own key, so that an entry renamed or swapped with
// another is not taken for it, and every file of the entry with its size and digest (the
// PDF first); its last line is a SHA-256 digest over all the lines before it, so that no
// bit of it can change unnoticed.
struct TMeta {
  std::string Key;
  int PageCount = -1;
  std::vector<int> PagesWithoutText;  // the warning a fresh binding would give
  std::vector<TMetaFile> Files;
  const TMetaFile* Pdf() const { return Files.empty() || Files[0].Ending != ".pdf" ? nullptr : &Files[0]; }
};

std::string MetaBody(const TMeta& Meta) {
  std::string NoText;
  for (int Page : Meta.PagesWithoutText) NoText += (NoText.empty() ? "" : ",") + std::to_string(Page);
  std::string Text = std::string(MetaFormat) + "\nkey " + Meta.Key + "\npages " + std::to_string(Meta.PageCount) +
                     "\nnotext " + (NoText.empty() ? "-" : NoText) + "\n";
  for (const TMetaFile& File : Meta.Files)
    Text += "file " + File.Ending + " " + std::to_string(File.Size) + " " + File.Md5 + "\n";
  return Text;
}

std::string MetaDigest(const std::string& Body) {
  TSha256 Hash;
  Hash.Update(Body);
  return Hash.HexDigest();
}

std::string MetaText(const TMeta& Meta) {
  const std::string Body = MetaBody(Meta);
  return Body + "digest " + MetaDigest(Body) + "\n";
}

// The largest meta file read: a longer one is no entry of this store.
constexpr size_t MaxMetaBytes = 4096;

// The meta file of Key read back; false when it is missing, not a regular file, not
// whole, of another key, or its digest does not match its lines.
bool ReadMeta(const std::string& FileName, const std::string& Key, TMeta& Meta) {
  struct stat Info;
  TFd In{OpenStoreFile(FileName, Info)};
  if (In.Fd < 0 || Info.st_size <= 0 || size_t(Info.st_size) > MaxMetaBytes) return false;
  std::string Text(size_t(Info.st_size), '\0');
  size_t Got = 0;
  while (Got < Text.size()) {
    const ssize_t N = read(In.Fd, Text.data() + Got, Text.size() - Got);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return false;
    Got += size_t(N);
  }
  const size_t DigestLine = Text.rfind("digest ");
  if (DigestLine == std::string::npos || Text.back() != '\n') return false;
  const std::string Body = Text.substr(0, DigestLine);
  if (Text.substr(DigestLine) != "digest " + MetaDigest(Body) + "\n") return false;
  // The lines, in their order.
  std::vector<std::string> Lines;
  for (size_t Start = 0; Start < Body.size();) {
    const size_t End = Body.find('\n', Start);
    if (End == std::string::npos) return false;
    Lines.push_back(Body.substr(Start, End - Start));
    Start = End + 1;
  }
  if (Lines.size() < 5 || Lines[0] != MetaFormat || Lines[1] != "key " + Key) return false;
  Meta.Key = Key;
  char* End = nullptr;
  if (Lines[2].rfind("pages ", 0) != 0) return false;
  Meta.PageCount = int(std::strtol(Lines[2].c_str() + 6, &End, 10));
  if (Lines[3].rfind("notext ", 0) != 0) return false;
  const std::string NoText = Lines[3].substr(7);
  if (NoText != "-")
    for (const char* P = NoText.c_str(); *P;) {
      Meta.PagesWithoutText.push_back(int(std::strtol(P, &End, 10)));
      if (End == P) return false;
      P = *End == ',' ? End + 1 : End;
    }
  for (size_t I = 4; I < Lines.size(); ++I) {
    char Ending[32] = {}, Md5[64] = {};
    long long Size = -1;
    if (std::sscanf(Lines[I].c_str(), "file %31s %lld %40s", Ending, &Size, Md5) != 3) return false;
    Meta.Files.push_back({Ending, Size, Md5});
  }
  const TMetaFile* Pdf = Meta.Pdf();
  // Read back exactly as it would be written: nothing else may stand in the file.
  return Meta.PageCount >= 1 && Pdf && Pdf->Size >= 0 && Pdf->Md5.size() == 32 && MetaText(Meta) == Text;
}

// A name no other writer uses at the same time, on this machine or another one sharing
// the folder.
std::string TempName(const std::string& Folder) {
  static std::atomic<unsigned> Counter{0};
  char Host[64] = {};
  gethostname(Host, sizeof Host - 1);
  return Folder + TempPrefix + Host + "-" + std::to_string(getpid()) + "-" + std::to_string(Counter++);
}

// Whether a temporary file's name (TempName, then an ending) is that of a run of this
// host whose process is gone: a run killed while it wrote the entry.
bool LeftByAGoneRun(const std::string& Name) {
  std::string Rest = Name.substr(std::string(TempPrefix).size());
  Rest = Rest.substr(0, Rest.rfind('.'));
  const size_t CounterDash = Rest.rfind('-');
  if (CounterDash == std::string::npos || CounterDash == 0) return false;
  const size_t PidDash = Rest.rfind('-', CounterDash - 1);
  if (PidDash == std::string::npos) return false;
  const std::string PidText = Rest.substr(PidDash + 1, CounterDash - PidDash - 1);
  char Host[64] = {};
  gethostname(Host, sizeof Host - 1);
  if (Rest.substr(0, PidDash) != Host || PidText.empty() || PidText.size() > 9 ||
      PidText.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const long Pid = std::strtol(PidText.c_str(), nullptr, 10);
  return Pid > 0 && kill(pid_t(Pid), 0) != 0 && errno == ESRCH;
}

struct TEntryFile {
  std::string Base;  // without ending
  fs::file_time_type Used;
  std::int64_t Bytes;
};

// Every whole entry below the layout folder, and the bytes it and any leftovers hold.
// Temporary files older than a day are left by killed runs and removed.
std::vector<TEntryFile> ListEntries(const std::string& Root, std::int64_t& Total) {
  std::vector<TEntryFile> Entries;
  Total = 0;
  std::error_code Ec;
  const auto Now = fs::file_time_type::clock::now();
  for (fs::directory_iterator Fan(Root + LayoutFolder, Ec), End; !Ec && Fan != End; Fan.increment(Ec)) {
    std::error_code Ec2;
    for (fs::directory_iterator It(Fan->path(), Ec2), End2; !Ec2 && It != End2; It.increment(Ec2)) {
      std::error_code Ec3;
      const fs::path& P = It->path();
      const std::string Name = P.filename().string();
      const auto Size = std::int64_t(fs::file_size(P, Ec3));
      if (Ec3) continue;
      const auto Time = fs::last_write_time(P, Ec3);
      if (Name.rfind(TempPrefix, 0) == 0) {
        if ((LeftByAGoneRun(Name) || Now - Time > std::chrono::hours(24)) && fs::remove(P, Ec3)) continue;
        Total += Size;
      } else if (P.extension() == ".meta") {
        Total += Size;
        const std::string Base = (P.parent_path() / P.stem()).string();
        const auto Pdf = std::int64_t(fs::file_size(Base + ".pdf", Ec3));
        std::error_code Ec4;
        const auto Text = std::int64_t(fs::file_size(Base + PageTextEnding, Ec4));
        Entries.push_back({Base, Time, Size + (Ec3 ? 0 : Pdf) + (Ec4 ? 0 : Text)});
      } else if (P.extension() == ".pdf" || P.extension() == PageTextEnding) {
        Total += Size;
      }
    }
  }
  return Entries;
}

// The whole content of a file; false when there is none or it cannot be read.
bool ReadWholeFile(const std::string& FileName, std::string& Bytes) {
  TFd In{open(FileName.c_str(), O_RDONLY | O_CLOEXEC)};
  if (In.Fd < 0) return false;
  Bytes.clear();
  for (;;) {
    const ssize_t N = read(In.Fd, Block(), BlockSize);
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) return false;
    if (N == 0) return true;
    Bytes.append(Block(), size_t(N));
  }
}

// Copies the entry's page text, when its meta file names one, beside the fetched PDF:
// opened as every file of the store is, and only when its size and digest are the ones
// named. Ok is false when the text is not what the meta file names (the entry is then no
// entry); the result is false also when the copy cannot be written whole.
bool FetchPageText(const std::string& Base, const std::string& PdfFileName, const TMeta& Meta, bool& Ok) {
  Ok = true;
  const TMetaFile* Named = nullptr;
  for (const TMetaFile& File : Meta.Files)
    if (File.Ending == PageTextEnding) Named = &File;
  if (!Named) return true;
  struct stat Info;
  TFd In{OpenStoreFile(Base + PageTextEnding, Info)};
  std::string Text;
  if (In.Fd >= 0 && Info.st_size == Named->Size) {
    Text.reserve(size_t(Info.st_size));
    for (;;) {
      const ssize_t N = read(In.Fd, Block(), BlockSize);
      if (N < 0 && errno == EINTR) continue;
      if (N <= 0) break;
      Text.append(Block(), size_t(N));
    }
  }
  if (In.Fd < 0 || std::int64_t(Text.size()) != Named->Size || MD5Hex(Text) != Named->Md5) {
    Ok = false;
    return false;
  }
  try {
    TFileWriter Out(PdfFileName + PageTextEnding);
    Out.Write(Text);
    Out.Commit();
    return true;
  } catch (const EFileWriteError&) {
    return false;
  }
}

}  // namespace

namespace {

// Whether another user owns the folder or can write into it (a folder that does not
// exist yet is made by this user).
bool OthersCanWrite(const std::string& Folder) {
  struct stat Info;
  if (lstat(Folder.c_str(), &Info) != 0) return false;
  return Info.st_uid != geteuid() || (Info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace

TDorviDocumentCache::TDorviDocumentCache(std::string Folder, std::int64_t MaxBytes,
                                         const std::string& ConverterPath, const std::string& Settings, bool Shared)
    : FFolder(IncludeTrailingSlash(std::move(Folder))), FMaxBytes(MaxBytes) {
  if (!Shared && (OthersCanWrite(FFolder) || OthersCanWrite(FFolder + LayoutFolder))) {
    // Anyone who can write it could put documents there for others to take.
    FBroken = true;
    FWarning = "The document cache \"" + FFolder + "\" can be written by other users and is not used; set " +
               CacheSharedKey + "=1 in the options file when it is shared on purpose.";
    return;
  }
  // The program's own bytes stand for its version and its rules: another build binds
  // differently and never meets the entries of this one.
  TSha256 Program;
  FProgramRead = HashFile(ConverterPath, Program);
  FPrefix = "dorvi document store 1\nconverter " + Program.HexDigest() + "\nsettings " + Settings + "\n";
}

std::string TDorviDocumentCache::DefaultFolder() {
  const std::string Home = XdgCacheHome();
  return Home.empty() ? std::string() : Home + "dorvi/";
}

std::string TDorviDocumentCache::Key(const std::vector<std::string>& Images,
                                     std::vector<std::string>* Contents) const {
  if (!FProgramRead) return {};  // also for a store that is not used
  TSha256 Hash;
  Hash.Update(FPrefix);
  Hash.Update(std::to_string(Images.size()) + " pages\n");
  for (const std::string& Image : Images)
    if (!HashFile(Image, Hash, Contents ? &Contents->emplace_back() : nullptr)) return {};
  return Hash.HexDigest();
}

std::string TDorviDocumentCache::EntryBase(const std::string& Key) const {
  return FFolder + LayoutFolder + Key.substr(0, 2) + "/" + Key;
}

void TDorviDocumentCache::Discard(const std::string& Key) const {
  const std::string Base = EntryBase(Key);
  // The meta file first: without it the entry no longer counts for anyone.
  unlink((Base + ".meta").c_str());
  unlink((Base + ".pdf").c_str());
  unlink((Base + PageTextEnding).c_str());
}

bool TDorviDocumentCache::Fetch(const std::string& Key, const std::string& PdfFileName, TDorviBoundPdf& Bound,
                                const std::vector<std::string>* Images) {
  if (Key.empty()) return false;
  const std::string Base = EntryBase(Key);
  TMeta Meta;
  if (!ReadMeta(Base + ".meta", Key, Meta)) {
    // Whatever stands under the name (another format, a damaged or a planted file) is no
    // entry: it goes, and the document is bound again and stored anew.
    struct stat Info;
    if (lstat((Base + ".meta").c_str(), &Info) == 0) Discard(Key);
    return false;
  }
  const TMetaFile& PdfFile = *Meta.Pdf();
  struct stat Info;
  TFd In{OpenStoreFile(Base + ".pdf", Info)};
  if (In.Fd < 0 || Info.st_size != PdfFile.Size) {
    Discard(Key);
    return false;
  }
  // Written whole and flushed to disk like a bound document, so that the checksum the
  // entry vouches for is that of the bytes on the disk.
  std::string Digest, Error;
  bool Copied = false;
  // With the page images, the stored document is read and checked first, and only the
  // bytes checked are written: the document must be one of these pages, its page images
  // what binding them gives, whoever wrote the entry. Nothing is written for a document
  // that is not.
  std::string Content;
  if (Images) {
    Content.resize(size_t(Info.st_size));
    size_t Got = 0;
    while (Got < Content.size()) {
      const ssize_t N = read(In.Fd, Content.data() + Got, Content.size() - Got);
      if (N < 0 && errno == EINTR) continue;
      if (N <= 0) break;
      Got += size_t(N);
    }
    if (Got != Content.size() || MD5Hex(Content) != PdfFile.Md5 ||
        !PdfHoldsPageImages(Content, *Images, Meta.PageCount)) {
      Discard(Key);
      return false;
    }
  }
  try {
    TFileWriter Out(PdfFileName);
    if (Images) {
      Out.Write(Content);
      Digest = PdfFile.Md5;
    } else {
      Error = CopyWithDigest(In.Fd, Out.Fd(), PdfFileName, Digest);
    }
    if (Error.empty() && Digest == PdfFile.Md5) {
      Out.Commit();
      Copied = true;
    }
  } catch (const EFileWriteError& E) {
    Error = E.what();
  }
  if (!Copied) {
    // A copy that could not be written is no fault of the entry; one that differs is.
    if (Error.empty()) Discard(Key);
    return false;
  }
  bool TextOk = true;
  if (!FetchPageText(Base, PdfFileName, Meta, TextOk)) {
    unlink(PdfFileName.c_str());
    if (!TextOk) Discard(Key);
    return false;
  }
  // Used now: the size bound removes it last.
  utimensat(AT_FDCWD, (Base + ".meta").c_str(), nullptr, 0);
  Bound.PageCount = Meta.PageCount;
  Bound.Checksum = PdfFile.Md5;
  Bound.PagesWithoutText = Meta.PagesWithoutText;
  return true;
}

void TDorviDocumentCache::Store(const std::string& Key, const std::string& PdfFileName,
                                const TDorviBoundPdf& Bound) {
  if (Key.empty()) return;
  {
    const std::lock_guard<std::mutex> Lock(FMutex);
    if (FBroken) return;
  }
  const std::string Base = EntryBase(Key);
  const std::string Folder = fs::path(Base).parent_path().string() + "/";
  std::error_code Ec;
  fs::create_directories(Folder, Ec);
  if (Ec) return GiveUp("Cannot create the folder \"" + Folder + "\": " + Ec.message());

  TFd In{open(PdfFileName.c_str(), O_RDONLY | O_CLOEXEC)};
  if (In.Fd < 0) return;  // nothing to store; binding reported whatever happened
  const std::string Temp = TempName(Folder);
  TMeta Meta;
  std::string Error, Checksum;
  const int Out = open((Temp + ".pdf").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (Out < 0) Error = WriteErrorText(Temp + ".pdf", errno);
  if (Out >= 0) {
    Error = CopyWithDigest(In.Fd, Out, Temp + ".pdf", Checksum);
    const int CloseError = SyncAndClose(Out);
    if (Error.empty() && CloseError) Error = WriteErrorText(Temp + ".pdf", CloseError);
  }
  if (!Error.empty()) {
    unlink((Temp + ".pdf").c_str());
    return GiveUp(Error);
  }
  Meta.Key = Key;
  Meta.Files.push_back({".pdf", std::int64_t(fs::file_size(Temp + ".pdf", Ec)), Checksum});
  Meta.PageCount = Bound.PageCount >= 1 ? Bound.PageCount : GetPdfPageCount(PdfFileName);
  Meta.PagesWithoutText = Bound.PagesWithoutText;
  // A list too long for the meta file is bound again each time rather than kept.
  if (MetaText(Meta).size() > MaxMetaBytes) {
    unlink((Temp + ".pdf").c_str());
    return;
  }
  // A file that changed since the converter told its digest, or that has no pages, is not
  // what the key stands for.
  if (Ec || Meta.PageCount < 1 || (!Bound.Checksum.empty() && Bound.Checksum != Checksum)) {
    unlink((Temp + ".pdf").c_str());
    return;
  }
  // The page text the converter left beside the PDF belongs to the entry.
  std::string PageText;
  const bool HasText = ReadWholeFile(PdfFileName + PageTextEnding, PageText);
  // The meta file names it with its size and digest, as it names the PDF.
  if (HasText) Meta.Files.push_back({PageTextEnding, std::int64_t(PageText.size()), MD5Hex(PageText)});
  if (HasText && MetaText(Meta).size() > MaxMetaBytes) {
    unlink((Temp + ".pdf").c_str());
    return;
  }
  if (HasText) {
    if (const int TextError = WriteFileDirectly(Temp + PageTextEnding, PageText, O_CREAT | O_EXCL, true))
      Error = WriteErrorText(Temp + PageTextEnding, TextError);
    if (Error.empty() && rename((Temp + PageTextEnding).c_str(), (Base + PageTextEnding).c_str()) != 0)
      Error = "Cannot rename a file in \"" + Folder + "\": " + std::strerror(errno);
  } else {
    unlink((Base + PageTextEnding).c_str());
  }
  if (Error.empty())
    if (const int MetaError = WriteFileDirectly(Temp + ".meta", MetaText(Meta), O_CREAT | O_EXCL, true))
      Error = WriteErrorText(Temp + ".meta", MetaError);
  if (Error.empty() && rename((Temp + ".pdf").c_str(), (Base + ".pdf").c_str()) != 0)
    Error = "Cannot rename a file in \"" + Folder + "\": " + std::strerror(errno);
  if (Error.empty() && rename((Temp + ".meta").c_str(), (Base + ".meta").c_str()) != 0)
    Error = "Cannot rename a file in \"" + Folder + "\": " + std::strerror(errno);
  if (!Error.empty()) {
    unlink((Temp + ".pdf").c_str());
    unlink((Temp + ".meta").c_str());
    unlink((Temp + PageTextEnding).c_str());
    return GiveUp(Error);
  }
  Added(Folder, Meta.Files[0].Size + std::int64_t(MetaText(Meta).size()) + std::int64_t(PageText.size()));
}

void TDorviDocumentCache::GiveUp(const std::string& Reason) {
  const std::lock_guard<std::mutex> Lock(FMutex);
  if (FBroken) return;
  FBroken = true;
  FWarning = "The document cache \"" + FFolder + "\" cannot be written (" + Reason +
             "); the documents are bound without it.";
}

std::string TDorviDocumentCache::Warning() const {
  const std::lock_guard<std::mutex> Lock(FMutex);
  return FWarning;
}

namespace {

// Each fan-out folder keeps the bytes its entries hold in a small file, so that a run
// learns the size of the whole store from these few files instead of listing every
// entry. The counts may run ahead of the truth (an entry removed by hand, or a damaged
// one deleted); every eviction counts the store anew and writes them exact.
const char* const CountFile = ".size";

// Adds Bytes to the count of Folder (ending in "/"), under a lock of the count file
// that other runs take too.
void AddToCount(const std::string& Folder, std::int64_t Bytes) {
  TFd Count{open((Folder + CountFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666)};
  struct stat Info;
  if (Count.Fd < 0 || fstat(Count.Fd, &Info) != 0 || !S_ISREG(Info.st_mode) || flock(Count.Fd, LOCK_EX) != 0) return;
  char Text[32] = {};
  const ssize_t Got = pread(Count.Fd, Text, sizeof Text - 1, 0);
  const long long Held = Got > 0 ? std::strtoll(Text, nullptr, 10) : 0;
  const std::string New = std::to_string(std::max<long long>(0, Held + Bytes));
  if (pwrite(Count.Fd, New.data(), New.size(), 0) == ssize_t(New.size()))
    [[maybe_unused]] const int Cut = ftruncate(Count.Fd, off_t(New.size()));
}

// The sum of the counts below Root's layout folder; -1 when a fan-out folder has none
// (a store of an earlier version), and the store must be listed.
std::int64_t CountedSize(const std::string& Root) {
  std::int64_t Total = 0;
  std::error_code Ec;
  for (fs::directory_iterator Fan(Root + LayoutFolder, Ec), End; !Ec && Fan != End; Fan.increment(Ec)) {
    struct stat Info;
    TFd Count{OpenStoreFile((Fan->path() / CountFile).string(), Info)};
    if (Count.Fd < 0) return -1;
    char Text[32] = {};
    if (pread(Count.Fd, Text, sizeof Text - 1, 0) <= 0) return -1;
    Total += std::strtoll(Text, nullptr, 10);
  }
  return Total;
}

// Writes every fan-out folder's count as Entries give it.
void WriteCounts(const std::string& Root, const std::vector<TEntryFile>& Entries) {
  std::map<std::string, std::int64_t> Counts;
  std::error_code Ec;
  for (fs::directory_iterator Fan(Root + LayoutFolder, Ec), End; !Ec && Fan != End; Fan.increment(Ec))
    if (Fan->is_directory(Ec)) Counts[Fan->path().string() + "/"] = 0;
  for (const TEntryFile& Entry : Entries) Counts[fs::path(Entry.Base).parent_path().string() + "/"] += Entry.Bytes;
  for (const auto& [Folder, Bytes] : Counts) {
    TFd Count{open((Folder + CountFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666)};
    struct stat Info;
    if (Count.Fd < 0 || fstat(Count.Fd, &Info) != 0 || !S_ISREG(Info.st_mode) || flock(Count.Fd, LOCK_EX) != 0)
      continue;
    const std::string Text = std::to_string(Bytes);
    if (pwrite(Count.Fd, Text.data(), Text.size(), 0) == ssize_t(Text.size()))
      [[maybe_unused]] const int Cut = ftruncate(Count.Fd, off_t(Text.size()));
  }
}

}  // namespace

void TDorviDocumentCache::Added(const std::string& Folder, std::int64_t Bytes) {
  AddToCount(Folder, Bytes);
  bool Over;
  {
    const std::lock_guard<std::mutex> Lock(FMutex);
    // The first store of a run learns the store's size from the counts.
    if (FSize < 0) FSize = CountedSize(FFolder);
    else FSize += Bytes;
    Over = FSize < 0 || FSize > FMaxBytes;
  }
  if (Over) Evict();
}

void TDorviDocumentCache::Evict() {
  // One thread at a time counts and removes; the others go on binding.
  static std::mutex Evicting;
  const std::unique_lock<std::mutex> Turn(Evicting, std::try_to_lock);
  if (!Turn.owns_lock()) return;
  std::int64_t Total = 0;
  std::vector<TEntryFile> Entries = ListEntries(FFolder, Total);
  if (Total > FMaxBytes) {
    // The least recently used first; down to nine tenths, so that the next few stores
    // do not each count the whole store again.
    std::sort(Entries.begin(), Entries.end(), [](const TEntryFile& A, const TEntryFile& B) {
      return A.Used != B.Used ? A.Used < B.Used : A.Base < B.Base;
    });
    const std::int64_t Goal = FMaxBytes / 10 * 9;
    size_t Removed = 0;
    for (const TEntryFile& Entry : Entries) {
      if (Total <= Goal) break;
      unlink((Entry.Base + ".meta").c_str());
      unlink((Entry.Base + ".pdf").c_str());
      unlink((Entry.Base + PageTextEnding).c_str());
      Total -= Entry.Bytes;
      ++Removed;
    }
    Entries.erase(Entries.begin(), Entries.begin() + std::ptrdiff_t(Removed));
  }
  WriteCounts(FFolder, Entries);
  const std::lock_guard<std::mutex> Lock(FMutex);
  FSize = Total;
}

std::int64_t TDorviDocumentCache::FolderSize(const std::string& Folder) {
  std::int64_t Total = 0;
  ListEntries(IncludeTrailingSlash(Folder), Total);
  return Total;
}

void TDorviDocumentCache::Empty(const std::string& Folder) {
  // Only the store's own layout folder: the folder itself may be anything a person chose.
  std::error_code Ec;
  fs::remove_all(IncludeTrailingSlash(Folder) + LayoutFolder, Ec);
}
