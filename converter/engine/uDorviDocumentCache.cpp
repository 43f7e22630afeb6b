#include "uDorviDocumentCache.h"

#include <fcntl.h>
#include <linux/fs.h>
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
#include <memory>
#include <system_error>

#include "uBinderProtocol.h"
#include "uErrors.h"
#include "uFileDescriptor.h"
#include "uFileWriter.h"
#include "uMD5.h"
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
bool HashFile(const std::string& FileName, TSha256& Hash) {
  TFd In{open(FileName.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat Info;
  if (In.Fd < 0 || fstat(In.Fd, &Info) != 0 || !S_ISREG(Info.st_mode)) return false;
  const std::string Count = std::to_string(Info.st_size) + "\n";
  Hash.Update(Count);
  off_t Total = 0;
  for (;;) {
    const ssize_t N = read(In.Fd, Block(), BlockSize);
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) return false;
    if (N == 0) break;
    Hash.Update(Block(), size_t(N));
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

// What a meta file holds.
struct TMeta {
  int PageCount = -1;
  std::string Checksum;
  std::int64_t Size = -1;
  std::vector<int> PagesWithoutText;  // the warning a fresh binding would give
};

std::string MetaText(const TMeta& Meta) {
  std::string NoText;
  for (int Page : Meta.PagesWithoutText) NoText += (NoText.empty() ? "" : ",") + std::to_string(Page);
  return "pages " + std::to_string(Meta.PageCount) + "\nmd5 " + Meta.Checksum + "\nsize " +
         std::to_string(Meta.Size) + "\nnotext " + (NoText.empty() ? "-" : NoText) + "\n";
}

// The meta file read back; false when it is missing or not whole.
bool ReadMeta(const std::string& FileName, TMeta& Meta) {
  TFd In{open(FileName.c_str(), O_RDONLY | O_CLOEXEC)};
  if (In.Fd < 0) return false;
  char Text[512];
  ssize_t N;
  do N = read(In.Fd, Text, sizeof Text - 1);
  while (N < 0 && errno == EINTR);
  if (N <= 0) return false;
  Text[N] = '\0';
  char Digest[64] = {};
  char NoText[400] = {};
  long long Size = -1;
  if (std::sscanf(Text, "pages %d\nmd5 %40s\nsize %lld\nnotext %399s\n", &Meta.PageCount, Digest, &Size,
                  NoText) != 4)
    return false;
  Meta.Checksum = Digest;
  Meta.Size = Size;
  if (std::string(NoText) != "-")
    for (const char* P = NoText; *P;) {
      char* End = nullptr;
      Meta.PagesWithoutText.push_back(int(std::strtol(P, &End, 10)));
      if (End == P) return false;
      P = *End == ',' ? End + 1 : End;
    }
  return Meta.PageCount >= 1 && Meta.Size >= 0 && Meta.Checksum.size() == 32 &&
         MetaText(Meta) == std::string(Text, size_t(N));
}

// A name no other writer uses at the same time, on this machine or another one sharing
// the folder.
std::string TempName(const std::string& Folder) {
  static std::atomic<unsigned> Counter{0};
  char Host[64] = {};
  gethostname(Host, sizeof Host - 1);
  return Folder + TempPrefix + Host + "-" + std::to_string(getpid()) + "-" + std::to_string(Counter++);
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
        if (Now - Time > std::chrono::hours(24) && fs::remove(P, Ec3)) continue;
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

// Copies the entry's page text, when it has one, beside the fetched PDF; false when it
// cannot be written there whole.
bool FetchPageText(const std::string& Base, const std::string& PdfFileName) {
  std::string Text;
  if (!ReadWholeFile(Base + PageTextEnding, Text)) return true;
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

TDorviDocumentCache::TDorviDocumentCache(std::string Folder, std::int64_t MaxBytes,
                                         const std::string& ConverterPath, const std::string& Settings)
    : FFolder(IncludeTrailingSlash(std::move(Folder))), FMaxBytes(MaxBytes) {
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

std::string TDorviDocumentCache::Key(const std::vector<std::string>& Images) const {
  if (!FProgramRead) return {};
  TSha256 Hash;
  Hash.Update(FPrefix);
  Hash.Update(std::to_string(Images.size()) + " pages\n");
  for (const std::string& Image : Images)
    if (!HashFile(Image, Hash)) return {};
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

bool TDorviDocumentCache::Fetch(const std::string& Key, const std::string& PdfFileName, TDorviBoundPdf& Bound) {
  if (Key.empty()) return false;
  const std::string Base = EntryBase(Key);
  TMeta Meta;
  if (!ReadMeta(Base + ".meta", Meta)) return false;
  TFd In{open((Base + ".pdf").c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat Info;
  if (In.Fd < 0 || fstat(In.Fd, &Info) != 0 || !S_ISREG(Info.st_mode) || Info.st_size != Meta.Size) {
    Discard(Key);
    return false;
  }
  // Written whole and flushed to disk like a bound document, so that the checksum the
  // entry vouches for is that of the bytes on the disk.
  std::string Digest, Error;
  bool Copied = false;
  try {
    TFileWriter Out(PdfFileName);
    Error = CopyWithDigest(In.Fd, Out.Fd(), PdfFileName, Digest);
    if (Error.empty() && Digest == Meta.Checksum) {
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
  if (!FetchPageText(Base, PdfFileName)) {
    unlink(PdfFileName.c_str());
    return false;
  }
  // Used now: the size bound removes it last.
  utimensat(AT_FDCWD, (Base + ".meta").c_str(), nullptr, 0);
  Bound.PageCount = Meta.PageCount;
  Bound.Checksum = Meta.Checksum;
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
  std::string Error;
  const int Out = open((Temp + ".pdf").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (Out < 0) Error = WriteErrorText(Temp + ".pdf", errno);
  if (Out >= 0) {
    Error = CopyWithDigest(In.Fd, Out, Temp + ".pdf", Meta.Checksum);
    const int CloseError = SyncAndClose(Out);
    if (Error.empty() && CloseError) Error = WriteErrorText(Temp + ".pdf", CloseError);
  }
  if (!Error.empty()) {
    unlink((Temp + ".pdf").c_str());
    return GiveUp(Error);
  }
  Meta.Size = std::int64_t(fs::file_size(Temp + ".pdf", Ec));
  Meta.PageCount = Bound.PageCount >= 1 ? Bound.PageCount : GetPdfPageCount(PdfFileName);
  Meta.PagesWithoutText = Bound.PagesWithoutText;
  // A list too long for the meta file is bound again each time rather than kept.
  if (MetaText(Meta).size() > 400) {
    unlink((Temp + ".pdf").c_str());
    return;
  }
  // A file that changed since the converter told its digest, or that has no pages, is not
  // what the key stands for.
  if (Ec || Meta.PageCount < 1 || (!Bound.Checksum.empty() && Bound.Checksum != Meta.Checksum)) {
    unlink((Temp + ".pdf").c_str());
    return;
  }
  // The page text the converter left beside the PDF belongs to the entry.
  std::string PageText;
  const bool HasText = ReadWholeFile(PdfFileName + PageTextEnding, PageText);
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
  Added(Meta.Size + std::int64_t(MetaText(Meta).size()) + std::int64_t(PageText.size()));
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

void TDorviDocumentCache::Added(std::int64_t Bytes) {
  bool Over;
  {
    const std::lock_guard<std::mutex> Lock(FMutex);
    if (FSize >= 0) FSize += Bytes;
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
    for (const TEntryFile& Entry : Entries) {
      if (Total <= Goal) break;
      unlink((Entry.Base + ".meta").c_str());
      unlink((Entry.Base + ".pdf").c_str());
      unlink((Entry.Base + PageTextEnding).c_str());
      Total -= Entry.Bytes;
    }
  }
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
