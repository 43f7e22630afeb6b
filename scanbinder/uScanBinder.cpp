// ScanBinder -p<pdf file> -c<list file>
// Binds the TIFF images named in the list file (one path per line) into one PDF, one
// page per TIFF page, in list order.
// ScanBinder --batch
// Does the same for many documents in one process, so that a caller binding thousands of
// documents starts the program once (protocol in uBinderProtocol.h); it ends at the end of
// its input. Either call takes --ocr=LANGS last: every page gets an invisible text layer
// of the words recognised in it (one engine per process, loaded once), and those words
// go into a text file beside the PDF (its name + ".txt", see uBinderProtocol.h). ScanBinder
// --languages lists the installed recognition languages. SIGTERM stops the program between
// two pages, leaving no PDF of the document it was on. Exit codes: 0 success, -1 bad arguments, -2 the PDF
// cannot be written, -3 an image cannot be read (also: its data does not decode, or a page
// would decode to more than 1 GiB or is wider than 262 144 pixels), -4 the list file
// cannot be read.

#include <malloc.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "uBinderProtocol.h"
#include "uClusterWorker.h"
#include "uFileWriter.h"
#include "uPageTextFile.h"
#include "uPdfBinder.h"
#include "uRecognitionPool.h"
#include "uTextRecognition.h"
#include "uTiffPages.h"

namespace {

// The image paths of the list file; lines end with CR LF (a bare LF is accepted too),
// empty lines are skipped. False when the file cannot be read.
bool ReadListFile(const std::string& FileName, std::vector<std::string>& Paths) {
  std::ifstream In(FileName, std::ios::binary);
  if (!In) return false;
  std::string Line;
  while (std::getline(In, Line)) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (!Line.empty()) Paths.push_back(Line);
  }
  return !In.bad();
}

// For a person who starts the program by hand; the exit status stays the call
// contract's.
const char* const UsageText =
    "Usage: ScanBinder -p<pdf file> -c<list file>\n"
    "       ScanBinder --batch\n"
    "       ScanBinder --languages\n"
    "Binds the TIFF images named in the list file (one path per line) into one PDF.\n"
    "With --batch, reads one request a line, <pdf file> TAB <list file>, from standard\n"
    "input and answers each with its exit code on a line of standard output (a PDF\n"
    "that cannot be written: the code, then the file and the system's reason).\n"
    "Either call may end with --ocr=LANGS (for example eng or eng+deu): each page then\n"
    "gets an invisible text layer of the words recognised in it; --ocr-slots=PIPE just\n"
    "before it shares the cores with other processes (one byte in the named pipe for\n"
    "each free one), so that several pages of a document are read at once, and\n"
    "--ocr-rotate-pages before that shows pages found turned the right way up.\n"
    "--batch --no-flush closes each PDF without flushing it to disk, for a caller that\n"
    "flushes all of them at once.\n"
    "--languages lists the installed recognition languages.\n"
    "On a cluster's machine: --cores=N first reads up to N pages at once with\n"
    "recognition; --tell-node makes --batch write the machine's name after its\n"
    "greeting; ScanBinder --probe IMAGE FOLDER checks that this machine reads the image\n"
    "and writes into the folder.\n"
    "Exit status: 0 done, 255 bad arguments, 254 the PDF cannot be written,\n"
    "253 an image cannot be read, 252 the list file cannot be read.\n";

// The marks by which the converter tells that this program takes shared slots, and
// works on a cluster's machines.
[[gnu::used]] const char* const SlotsMark = BinderSlotsGreeting;
// The mark by which the converter tells that this program leaves the flush to it.
[[gnu::used]] const char* const DeferredFlushMark = BinderDeferredFlushGreeting;
[[gnu::used]] const char* const RotateMark = BinderRotateGreeting;
[[gnu::used]] const char* const ClusterMark = BinderClusterGreeting;
// The mark by which the converter tells that this program leaves the pages' text beside
// every PDF it recognises.
[[gnu::used]] const char* const PageTextMark = BinderPageTextGreeting;

// A stop asked for while a document was bound: nothing of it is written.
struct TStopped {};

// Hands every page to text recognition as it is read. Pages whose pixels could not be
// decoded for it are counted in Untexted, from 1; blank pages are passed over without a
// word.
class TPageRecognizer {
public:
  TPageRecognizer(TRecognitionPool& Pool, std::vector<int>& Untexted) : Pool(Pool), Untexted(Untexted) {}
  void operator()(TPageImage&, TPageRaster& Raster) {
    ++PageNumber;
    if (RecognitionStopRequested) throw TStopped{};
    if (Raster.State == TPageRaster::TState::Ready && LooksBlank(Raster)) return;
    if (Raster.State != TPageRaster::TState::Ready) {
      Untexted.push_back(PageNumber);
      return;
    }
    Pool.Add(PageNumber, std::move(Raster));
  }

private:
  TRecognitionPool& Pool;
  std::vector<int>& Untexted;
  int PageNumber = 0;
};

// Gives the pages their text layers once recognition has read them all; the pages left
// without text, in their order, join Untexted; Texts receives what was read, by page; with
// Rotate, pages found turned are shown upright. Raises TStopped after a stop.
void AddTextLayers(TRecognitionPool& Pool, bool Rotate, std::vector<TPageImage>& Pages, std::vector<int>& Untexted,
                   std::map<int, TPageText>& Texts) {
  std::vector<int> Left;
  if (!Pool.Finish(Texts, Left)) throw TStopped{};
  for (const auto& [Number, Text] : Texts) {
    TPageImage& Page = Pages.at(size_t(Number - 1));
    Page.TextLayer = TextLayerContent(Text, Page);
    if (Rotate) Page.Rotate = 90 * Text.Turn;
  }
  Untexted.insert(Untexted.end(), Left.begin(), Left.end());
  std::sort(Untexted.begin(), Untexted.end());
}

// Writes the recognised text beside PdfFile; false with Problem naming the file and the
// reason when it cannot be written, and the PDF is then removed: a recognised document
// is whole only with its text.
bool WritePageText(const std::string& PdfFile, const std::map<int, TPageText>& Texts, int PageCount,
                   std::string& Problem) {
  try {
    TFileWriter Writer(PdfFile + BinderPageTextEnding);
    Writer.Write(PlainDocumentText(Texts, PageCount));
    Writer.Commit();
    return true;
  } catch (const EFileWriteError& Error) {
    Problem = Error.what();
    std::remove(PdfFile.c_str());
    return false;
  }
}

// Binds the images of ListFile into PdfFile, with a text layer on every page when Pool
// is given; the exit code of the call. On success, when asked for, what was written: the
// page count and the MD5 digest of the file, and the pages left without text. When the
// PDF cannot be written, Problem names the file and the system's reason; when an image
// cannot be read, it names the image.
int Bind(const std::string& PdfFile, const std::string& ListFile, TRecognitionPool* Pool, bool Rotate,
         std::string& Problem,
         int* PageCount = nullptr, std::string* Md5Hex = nullptr, std::vector<int>* Untexted = nullptr) {
  std::vector<std::string> Images;
  if (!ReadListFile(ListFile, Images) || Images.empty()) return ecListNotRead;

  // Each page's data is made, checked and set aside (copied data stays in its TIFF,
  // decoded data goes compressed into the scratch file) before the next page is read.
  try {
    TSpool Spool(PdfFile);
    std::vector<TPageImage> Pages;
    std::vector<int> Left;
    std::map<int, TPageText> Texts;
    TPageRasterUse Recognize;
    if (Pool) Recognize = TPageRecognizer(*Pool, Left);
    // Recognition of a document that ends early is given up.
    struct TAbandon {
      TRecognitionPool* Pool;
      ~TAbandon() {
        if (Pool) Pool->Abandon();
      }
    } Abandon{Pool};
    try {
      for (const std::string& Image : Images)
        if (!ReadTiffPages(Image, Pages, Spool, Recognize)) {
          // Named, so that the person knows which of many images to look at.
          Problem = "Cannot read the page image \"" + Image + "\"";
          return ecImageNotRead;
        }
      if (Pool) AddTextLayers(*Pool, Rotate, Pages, Left, Texts);
    } catch (const TSpoolError& Error) {
      Problem = Error.what();
      return ecPdfNotWritten;
    } catch (const TStopped&) {
      return ecPdfNotWritten;
    }
    if (Untexted) *Untexted = Left;
    if (!WritePdf(PdfFile, Pages, Spool.Fd(), Md5Hex, &Problem)) return ecPdfNotWritten;
    if (Pool && !WritePageText(PdfFile, Texts, int(Pages.size()), Problem)) return ecPdfNotWritten;
    if (PageCount) *PageCount = int(Pages.size());
    return ecSuccess;
  } catch (const std::bad_alloc&) {
    return ecImageNotRead;
  }
}

// A reason on one line, as an answer of the batch protocol carries it.
std::string OneLine(std::string Text) {
  for (char& C : Text)
    if (C == '\n' || C == '\r' || C == '\t') C = ' ';
  return Text;
}

// Answers requests until the input ends. The answer is flushed at once: the caller
// waits for it before it sends the next request. A PDF that cannot be written is
// answered with its code followed by the reason: "-2 Cannot write file ...".
int RunBatch(TRecognitionPool* Pool, bool Rotate, bool TellNode) {
  std::printf("%s\n", BinderBatchGreeting);
  if (TellNode) std::printf("%s\n", WorkerNodeLine().c_str());
  std::fflush(stdout);
  std::string Line;
  char Buffer[4096];
  while (!RecognitionStopRequested && std::fgets(Buffer, sizeof Buffer, stdin)) {
    Line += Buffer;
    if (Line.back() != '\n' && !std::feof(stdin)) continue;  // a longer line goes on
    if (Line.back() == '\n') Line.pop_back();
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    const size_t Tab = Line.find('\t');
    int Code = ecBadArguments, PageCount = 0;
    std::string Md5Hex, Problem;
    std::vector<int> Untexted;
    if (Tab != std::string::npos && Tab > 0 && Tab + 1 < Line.size() &&
        Line.find('\t', Tab + 1) == std::string::npos)
      Code = Bind(Line.substr(0, Tab), Line.substr(Tab + 1), Pool, Rotate, Problem, &PageCount, &Md5Hex,
                  &Untexted);
    int Written;
    if (Code == ecSuccess) {
      std::string Pages;
      for (const int Page : Untexted) Pages += (Pages.empty() ? " " : ",") + std::to_string(Page);
      Written = std::printf("%d %d %s%s\n", Code, PageCount, Md5Hex.c_str(), Pages.c_str());
    } else if (!Problem.empty())
      Written = std::printf("%d %s\n", Code, OneLine(Problem).c_str());
    else
      Written = std::printf("%d\n", Code);
    // A caller that no longer reads the answers has no use for more work.
    if (Written < 0 || std::fflush(stdout) != 0) return ecPdfNotWritten;
    Line.clear();
  }
  return ecSuccess;
}

void OnStopSignal(int) { RecognitionStopRequested = 1; }

// Writes the greeting of recognition and the installed languages.
int ListLanguages() {
  std::vector<std::string> Languages;
  std::string Error;
  if (!InstalledTextLanguages(Languages, Error)) {
    std::fprintf(stderr, "ScanBinder: %s\n", Error.c_str());
    return ecBadArguments;
  }
  std::printf("%s\n", BinderRecognitionGreeting);
  for (const std::string& Language : Languages) std::printf("%s\n", Language.c_str());
  return ecSuccess;
}

int Run(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) == "--help") {
    std::fputs(UsageText, stderr);
    return ecBadArguments;
  }
  TClusterArguments Cluster;
  if (!TakeClusterArguments(argc, argv, Cluster) || argc < 2) return ecBadArguments;
  if (argc == 4 && std::string(argv[1]) == BinderProbeOption) return RunClusterProbe(argv[2], argv[3]);
  if (argc == 2 && std::string(argv[1]) == BinderLanguagesOption) return ListLanguages();
  // The languages of recognition come last, in either call.
  std::string Languages;
  const std::string Last = argv[argc - 1];
  const std::string_view OcrOption = BinderRecognitionOption;
  if (argc > 2 && Last.rfind(OcrOption, 0) == 0) {
    Languages = Last.substr(OcrOption.size());
    if (Languages.empty()) return ecBadArguments;
    --argc;
  }
  // The run's shared slots of recognition, before the languages.
  std::unique_ptr<TWorkSlots> Slots;
  const std::string Previous = argc > 2 ? argv[argc - 1] : "";
  const std::string_view SlotsOption = BinderSlotsOption;
  if (!Languages.empty() && argc > 2 && Previous.rfind(SlotsOption, 0) == 0) {
    // Slots that cannot be opened leave the process its own engine, as without them.
    Slots = TWorkSlots::Open(Previous.substr(SlotsOption.size()));
    --argc;
  }
  // Display rotation of turned pages, before the slots.
  const bool Rotate = !Languages.empty() && argc > 2 && std::string(argv[argc - 1]) == BinderRotateOption;
  if (Rotate) --argc;
  // On a cluster's machine the cores given are this process's own: slots of its own for
  // all but the engine it always has.
  int MaxEngines = int(std::max(1u, std::thread::hardware_concurrency()));
  if (Cluster.Cores > 0 && !Languages.empty() && !Slots) {
    MaxEngines = Cluster.Cores;
    if (Cluster.Cores > 1) Slots = TWorkSlots::Create(Cluster.Cores - 1);
  }
  std::unique_ptr<TRecognitionPool> Pool;
  if (!Languages.empty()) {
    std::string Error;
    std::unique_ptr<TTextEngine> Engine = StartTextEngine(Languages, Error);
    if (!Engine) {
      std::fprintf(stderr, "ScanBinder: %s\n", Error.c_str());
      return ecBadArguments;
    }
    Pool = std::make_unique<TRecognitionPool>(std::move(Engine), Languages, std::move(Slots), MaxEngines);
    struct sigaction Action {};
    Action.sa_handler = OnStopSignal;
    sigaction(SIGTERM, &Action, nullptr);
    // A caller that blocked the signal for itself may have handed the block on.
    sigset_t Stop;
    sigemptyset(&Stop);
    sigaddset(&Stop, SIGTERM);
    sigprocmask(SIG_UNBLOCK, &Stop, nullptr);
  }
  if (argc == 2 && std::string(argv[1]) == BinderBatchOption) return RunBatch(Pool.get(), Rotate, Cluster.TellNode);
  // The caller flushes the finished PDFs itself, all at once.
  if (argc == 3 && std::string(argv[1]) == BinderBatchOption && std::string(argv[2]) == BinderDeferredFlushOption) {
    DeferFlushBelow("/");
    return RunBatch(Pool.get(), Rotate, Cluster.TellNode);
  }
  std::string PdfFile, ListFile;
  bool HavePdf = false, HaveList = false;
  for (int I = 1; I < argc; ++I) {
    const std::string Arg = argv[I];
    if (Arg.rfind("-p", 0) == 0 && !HavePdf && Arg.size() > 2) {
      PdfFile = Arg.substr(2);
      HavePdf = true;
    } else if (Arg.rfind("-c", 0) == 0 && !HaveList && Arg.size() > 2) {
      ListFile = Arg.substr(2);
      HaveList = true;
    } else {
      return ecBadArguments;
    }
  }
  if (!HavePdf || !HaveList) return ecBadArguments;
  std::string Problem;
  const int Code = Bind(PdfFile, ListFile, Pool.get(), Rotate, Problem);
  if (!Problem.empty()) std::fprintf(stderr, "ScanBinder: %s\n", Problem.c_str());
  return Code;
}

}  // namespace

int main(int argc, char** argv) {
  // Page data passes through buffers of a few hundred kilobytes to a few megabytes, one
  // page after the other: keep freed memory for reuse instead of mapping fresh pages for
  // every buffer.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    return ecImageNotRead;
  }
}
