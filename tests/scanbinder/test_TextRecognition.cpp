// ScanBinder with text recognition: a searchable text layer over unchanged page images.
// The pages are printed prose from dorvi-sample --text-pages, whose list of printed words
// and their boxes is the truth that poppler's pdftotext (an independent reader) must find.
// Recognition costs seconds per page: the pages are short, and bound once for all tests.

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <tiffio.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <thread>
#include <set>
#include <cmath>
#include <sstream>

#include "uBinderProtocol.h"
#include "uWorkSlots.h"
#include "uTestRun.h"
#include "uTestTiff.h"

namespace fs = std::filesystem;

namespace {

const std::string ScanBinder = std::string(DORVI_BIN_DIR) + "/ScanBinder";
const std::string Sample = std::string(DORVI_BIN_DIR) + "/dorvi-sample";
const std::string Ocr = std::string(BinderRecognitionOption) + "eng";

struct TWord {
  std::string Text;
  double Left = 0, Top = 0, Right = 0, Bottom = 0;  // points, origin top left
  int Line = 0;  // of a printed word: its line on the page
};

// A word as compared: letters and digits only, so that punctuation read as part of a
// word or not does not count.
std::string Plain(const std::string& Word) {
  std::string Out;
  for (const char C : Word)
    if (std::isalnum(static_cast<unsigned char>(C))) Out += C;
  return Out;
}

// The printed words of every page in dorvi-sample's list of them, with their boxes in
// points: DpiOf gives each page's resolution.
std::map<int, std::vector<TWord>> PrintedWords(const fs::path& Tsv, const std::function<double(int)>& DpiOf) {
  std::map<int, std::vector<TWord>> Out;
  std::istringstream Truth(ReadFile(Tsv));
  std::string Line;
  std::getline(Truth, Line);  // the header
  while (std::getline(Truth, Line)) {
    std::istringstream Fields(Line);
    int Page = 0;
    TWord W;
    Fields >> Page >> W.Text >> W.Left >> W.Top >> W.Right >> W.Bottom >> W.Line;
    const double Pt = 72.0 / DpiOf(Page);
    W.Left *= Pt, W.Top *= Pt, W.Right *= Pt, W.Bottom *= Pt;
    if (!Plain(W.Text).empty()) Out[Page].push_back(W);
  }
  return Out;
}

// The words pdftotext reads on one page, in its reading order, with their boxes.
std::vector<TWord> ExtractedWords(const fs::path& Pdf, int Page) {
  const std::string Html = Capture({"pdftotext", "-f", std::to_string(Page), "-l", std::to_string(Page), "-bbox",
                                    Pdf.string(), "-"});
  static const std::regex Word(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  // The word as printed: pdftotext writes it with HTML's entities.
  auto Unescaped = [](std::string Text) {
    static const std::pair<const char*, const char*> Entities[] = {
        {"&#39;", "'"}, {"&apos;", "'"}, {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
    for (const auto& [Entity, Plain] : Entities)
      for (size_t At; (At = Text.find(Entity)) != std::string::npos;) Text.replace(At, std::strlen(Entity), Plain);
    return Text;
  };
  std::vector<TWord> Words;
  for (std::sregex_iterator It(Html.begin(), Html.end(), Word), End; It != End; ++It)
    Words.push_back({Unescaped((*It)[5]), std::stod((*It)[1]), std::stod((*It)[2]), std::stod((*It)[3]),
                     std::stod((*It)[4])});
  return Words;
}

// The words of pdftotext's plain text of one page, in order.
std::vector<std::string> TextWords(const fs::path& Pdf, int Page) {
  std::istringstream Text(
      Capture({"pdftotext", "-f", std::to_string(Page), "-l", std::to_string(Page), Pdf.string(), "-"}));
  std::vector<std::string> Words;
  for (std::string W; Text >> W;) Words.push_back(W);
  return Words;
}

// The printed words matched in order against the words read: a longest common
// subsequence, as pairs (printed, read).
template <class TRead, class TTextOf>
std::vector<std::pair<size_t, size_t>> InOrder(const std::vector<TWord>& Printed, const std::vector<TRead>& Read,
                                               TTextOf TextOf) {
  const size_t N = Printed.size(), M = Read.size();
  std::vector<std::vector<int>> Longest(N + 1, std::vector<int>(M + 1, 0));
  for (size_t P = N; P-- > 0;)
    for (size_t R = M; R-- > 0;)
      Longest[P][R] = Plain(Printed[P].Text) == Plain(TextOf(Read[R])) ? Longest[P + 1][R + 1] + 1
                                                                      : std::max(Longest[P + 1][R], Longest[P][R + 1]);
  std::vector<std::pair<size_t, size_t>> Matched;
  for (size_t P = 0, R = 0; P < N && R < M;) {
    if (Plain(Printed[P].Text) == Plain(TextOf(Read[R]))) Matched.emplace_back(P++, R++);
    else if (Longest[P + 1][R] >= Longest[P][R + 1]) ++P;
    else ++R;
  }
  return Matched;
}

// Whether the middle of box A lies in box B grown by Slack points on every side.
bool MiddleInside(const TWord& A, const TWord& B, double Slack) {
  const double X = (A.Left + A.Right) / 2, Y = (A.Top + A.Bottom) / 2;
  return X >= B.Left - Slack && X <= B.Right + Slack && Y >= B.Top - Slack && Y <= B.Bottom + Slack;
}

// The raw (still encoded) image stream and the content streams of every page.
struct TPageStreams {
  std::string Image;
  std::vector<std::string> Contents;
  bool HasFont = false;
};
std::string Bytes(QPDFObjectHandle Stream) {
  const auto Data = Stream.getRawStreamData();
  return std::string(reinterpret_cast<const char*>(Data->getBuffer()), Data->getSize());
}
std::vector<TPageStreams> PageStreams(const fs::path& Pdf) {
  QPDF Doc;
  Doc.processFile(Pdf.c_str());
  std::vector<TPageStreams> Pages;
  for (QPDFPageObjectHelper& Page : QPDFPageDocumentHelper(Doc).getAllPages()) {
    TPageStreams S;
    QPDFObjectHandle Resources = Page.getObjectHandle().getKey("/Resources");
    S.Image = Bytes(Resources.getKey("/XObject").getKey("/Im0"));
    S.HasFont = Resources.hasKey("/Font");
    for (QPDFObjectHandle& Content : Page.getPageContents()) S.Contents.push_back(Bytes(Content));
    Pages.push_back(std::move(S));
  }
  return Pages;
}

// A white bilevel G4 page of the given size at 300 dpi.
bool WriteBlankPage(const fs::path& File, uint32_t Width, uint32_t Height) {
  TTestImage Page;
  Page.Width = Width;
  Page.Height = Height;
  Page.Compression = COMPRESSION_CCITTFAX4;
  Page.Blank = true;
  return WriteTestTiff(File, {Page});
}

int RunQuiet(const std::vector<std::string>& Args) { return RunWithFiles(Args, "/dev/null", "/dev/null"); }

class TextRecognition : public ::testing::Test {
protected:
  // Two text pages of ten lines, bound once without and once with recognition.
  static void SetUpTestSuite() {
    char Template[] = "/tmp/scanbinder-ocr-XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    Dir = new fs::path(Template);
    ASSERT_EQ(RunQuiet({Sample, "--text-pages", "--text-lines", "10", "--pages", "2", "--documents", "1", "--attachments",
                   "0", "--links", "0", "--files", "0", "--seed", "11", (*Dir / "d").string()}),
              0);
    Printed = new std::map<int, std::vector<TWord>>(PrintedWords(*Dir / "d" / "text-pages.tsv", [](int) { return 300; }));
    std::string List;
    for (const fs::directory_entry& E : fs::recursive_directory_iterator(*Dir / "d"))
      if (E.path().extension() == ".TIF") Images.push_back(E.path().string());
    std::sort(Images.begin(), Images.end());
    ASSERT_EQ(Images.size(), 2u);
    for (const std::string& I : Images) List += I + "\r\n";
    WriteFile(*Dir / "list.txt", List);
    ASSERT_EQ(Bind("plain.pdf"), 0);
    ASSERT_EQ(Bind("ocr.pdf", {Ocr}), 0);
  }
  static void TearDownTestSuite() {
    fs::remove_all(*Dir);
    delete Dir;
    delete Printed;
  }
  static int Bind(const std::string& Pdf, const std::vector<std::string>& More = {}) {
    std::vector<std::string> Args{ScanBinder, "-p" + (*Dir / Pdf).string(), "-c" + (*Dir / "list.txt").string()};
    Args.insert(Args.end(), More.begin(), More.end());
    return RunQuiet(Args);
  }

  static fs::path* Dir;
  static std::map<int, std::vector<TWord>>* Printed;
  static std::vector<std::string> Images;
};
fs::path* TextRecognition::Dir = nullptr;
std::map<int, std::vector<TWord>>* TextRecognition::Printed = nullptr;
std::vector<std::string> TextRecognition::Images;

TEST_F(TextRecognition, TextIsReadInReadingOrderWhereItIsPrinted) {
  for (const auto& [Page, Words] : *Printed) {
    SCOPED_TRACE("page " + std::to_string(Page));
    ASSERT_GT(Words.size(), 50u);
    // The plain text holds the printed words in their order.
    const auto InText = InOrder(Words, TextWords(*Dir / "ocr.pdf", Page), [](const std::string& W) { return W; });
    EXPECT_GE(double(InText.size()), 0.95 * double(Words.size()));
    // Each word read lies on the ink of its printed word, as a viewer highlights it.
    const std::vector<TWord> Read = ExtractedWords(*Dir / "ocr.pdf", Page);
    const auto Found = InOrder(Words, Read, [](const TWord& W) { return W.Text; });
    EXPECT_GE(double(Found.size()), 0.95 * double(Words.size()));
    size_t OnInk = 0;
    for (const auto& [P, R] : Found) OnInk += MiddleInside(Read[R], Words[P], 1.5) && MiddleInside(Words[P], Read[R], 1.5);
    EXPECT_GE(double(OnInk), 0.95 * double(Found.size()));
  }
  // Without recognition there is no text at all.
  EXPECT_TRUE(ExtractedWords(*Dir / "plain.pdf", 1).empty());
}

TEST_F(TextRecognition, ThePagesTextLiesBesideThePdfInReadingOrderOnlyWithRecognition) {
  const std::string Text = ReadFile(*Dir / ("ocr.pdf" + std::string(BinderPageTextEnding)));
  std::vector<std::string> Pages{""};
  for (const char C : Text) C == '\f' ? Pages.push_back("") : void(Pages.back() += C);
  ASSERT_EQ(Pages.size(), Printed->size());
  for (const auto& [Page, Words] : *Printed) {
    SCOPED_TRACE("page " + std::to_string(Page));
    const std::string& Lines = Pages[size_t(Page - 1)];
    ASSERT_FALSE(Lines.empty());
    EXPECT_EQ(Lines.back(), '\n');
    std::vector<std::string> Read;
    std::istringstream In(Lines);
    for (std::string W; In >> W;) Read.push_back(W);
    const auto Found = InOrder(Words, Read, [](const std::string& W) { return W; });
    EXPECT_GE(double(Found.size()), 0.95 * double(Words.size()));
  }
  EXPECT_FALSE(fs::exists(*Dir / ("plain.pdf" + std::string(BinderPageTextEnding))));
}

TEST_F(TextRecognition, PageImagesAreTheBytesWrittenWithoutRecognition) {
  const std::vector<TPageStreams> Plain = PageStreams(*Dir / "plain.pdf"), Searchable = PageStreams(*Dir / "ocr.pdf");
  ASSERT_EQ(Plain.size(), Searchable.size());
  for (size_t P = 0; P < Plain.size(); ++P) {
    EXPECT_EQ(Searchable[P].Image, Plain[P].Image);
    // The image is drawn as before; the text layer follows in a stream of its own.
    ASSERT_EQ(Plain[P].Contents.size(), 1u);
    ASSERT_EQ(Searchable[P].Contents.size(), 2u);
    EXPECT_EQ(Searchable[P].Contents[0], Plain[P].Contents[0]);
    EXPECT_TRUE(Searchable[P].HasFont);
  }
}

TEST_F(TextRecognition, OutputIsValidAndTheSameInEveryRunAndMode) {
  EXPECT_EQ(RunQuiet({"qpdf", "--check", (*Dir / "ocr.pdf").string()}), 0);
  ASSERT_EQ(Bind("again.pdf", {Ocr}), 0);
  EXPECT_EQ(ReadFile(*Dir / "again.pdf"), ReadFile(*Dir / "ocr.pdf"));
  // A batch process binds the same bytes, document after document with one engine.
  WriteFile(*Dir / "requests.txt", (*Dir / "b1.pdf").string() + "\t" + (*Dir / "list.txt").string() + "\n" +
                                       (*Dir / "b2.pdf").string() + "\t" + (*Dir / "list.txt").string() + "\n");
  ASSERT_EQ(RunWithFiles({ScanBinder, BinderBatchOption, Ocr}, *Dir / "requests.txt", *Dir / "answers.txt"), 0);
  EXPECT_EQ(ReadFile(*Dir / "b1.pdf"), ReadFile(*Dir / "ocr.pdf"));
  EXPECT_EQ(ReadFile(*Dir / "b2.pdf"), ReadFile(*Dir / "ocr.pdf"));
  // With shared slots the pages of a document are read on several engines at once where
  // slots are free, and on the process's own engine alone where none is: the same bytes
  // either way, and every slot taken is given back.
  for (const int Free : {4, 0}) {
    SCOPED_TRACE(std::to_string(Free) + " free slots");
    const std::unique_ptr<TWorkSlots> Slots = TWorkSlots::Create(4);
    ASSERT_TRUE(Slots);
    // Named after the process, so that a later run clears the folder of a killed one.
    EXPECT_EQ(fs::path(Slots->Path()).parent_path().filename().string().rfind(
                  std::string(TWorkSlots::FolderPrefix) + std::to_string(getpid()) + "-", 0),
              0u)
        << Slots->Path();
    for (int Taken = Free; Taken < 4; ++Taken) ASSERT_TRUE(Slots->TryTake());
    fs::remove(*Dir / "b1.pdf");
    fs::remove(*Dir / "b2.pdf");
    ASSERT_EQ(RunWithFiles({ScanBinder, BinderBatchOption, BinderSlotsOption + Slots->Path(), Ocr},
                           *Dir / "requests.txt", *Dir / "answers.txt"),
              0);
    EXPECT_EQ(ReadFile(*Dir / "b1.pdf"), ReadFile(*Dir / "ocr.pdf"));
    EXPECT_EQ(ReadFile(*Dir / "b2.pdf"), ReadFile(*Dir / "ocr.pdf"));
    for (int Given = 0; Given < Free; ++Given) EXPECT_TRUE(Slots->TryTake());
    EXPECT_FALSE(Slots->TryTake());
  }
}

// The free slots in the pipe at Path, counted without taking any; -1 when it cannot be
// read.
int FreeSlots(const std::string& Path) {
  const int Fd = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) return -1;
  int Bytes = -1;
  if (ioctl(Fd, FIONREAD, &Bytes) != 0) Bytes = -1;
  close(Fd);
  return Bytes;
}

// A stop (SIGTERM) while several engines read the pages of a document ends the document
// unwritten, and every slot the engines held is back in the pipe.
TEST_F(TextRecognition, AStopWhilePagesAreReadAtOnceLeavesNoPdfAndGivesTheSlotsBack) {
  std::string Long;
  for (int Copy = 0; Copy < 12; ++Copy) Long += ReadFile(*Dir / "list.txt");
  WriteFile(*Dir / "long.txt", Long);
  const std::unique_ptr<TWorkSlots> Slots = TWorkSlots::Create(4);
  ASSERT_TRUE(Slots);
  int In[2], Out[2];
  ASSERT_EQ(pipe(In), 0);
  ASSERT_EQ(pipe(Out), 0);
  const std::vector<std::string> Args{ScanBinder, BinderBatchOption, BinderSlotsOption + Slots->Path(), Ocr};
  const pid_t Pid = fork();
  if (Pid == 0) {
    dup2(In[0], STDIN_FILENO);
    dup2(Out[1], STDOUT_FILENO);
    for (const int Fd : {In[0], In[1], Out[0], Out[1]}) close(Fd);
    std::vector<char*> Argv;
    for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    execv(Argv[0], Argv.data());
    _exit(127);
  }
  close(In[0]);
  close(Out[1]);
  // The greeting comes once the engine is loaded and the stop is handled.
  FILE* Answers = fdopen(Out[0], "r");
  char Line[512] = {};
  ASSERT_TRUE(std::fgets(Line, sizeof Line, Answers));
  EXPECT_EQ(std::string(Line), std::string(BinderBatchGreeting) + "\n");
  ASSERT_EQ(FreeSlots(Slots->Path()), 4);
  const std::string Request = (*Dir / "stopped.pdf").string() + "\t" + (*Dir / "long.txt").string() + "\n";
  ASSERT_EQ(write(In[1], Request.data(), Request.size()), ssize_t(Request.size()));
  // The stop comes once an engine beside the program's own has taken a slot, that is
  // while pages are read at once (the document is long enough to be far from its end).
  bool ReadingAtOnce = false;
  for (int Round = 0; Round < 120000 && !ReadingAtOnce; ++Round) {
    const int Free = FreeSlots(Slots->Path());
    ReadingAtOnce = Free >= 0 && Free < 4;
    if (!ReadingAtOnce) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(ReadingAtOnce);
  kill(Pid, SIGTERM);
  ASSERT_TRUE(std::fgets(Line, sizeof Line, Answers));
  EXPECT_EQ(std::string(Line), "-2\n");
  close(In[1]);
  fclose(Answers);
  int Status = 0;
  waitpid(Pid, &Status, 0);
  EXPECT_TRUE(WIFEXITED(Status)) << Status;
  EXPECT_FALSE(fs::exists(*Dir / "stopped.pdf"));
  for (int Given = 0; Given < 4; ++Given) EXPECT_TRUE(Slots->TryTake());
  EXPECT_FALSE(Slots->TryTake());
}

TEST_F(TextRecognition, BlankPagesStayWithoutTextAndOnlyAPageTheEngineRefusesIsNamed) {
  // A blank A4 page, a blank page beyond the bound of recognition (read at a reduced
  // size), a black page of two by two pixels (too small for the engine to read), and a
  // text page after them.
  ASSERT_TRUE(WriteBlankPage(*Dir / "blank.tif", 2480, 3508));
  ASSERT_TRUE(WriteBlankPage(*Dir / "huge.tif", 6200, 6200));
  TTestImage Speck;
  Speck.Width = Speck.Height = 2;
  Speck.Compression = COMPRESSION_CCITTFAX4;
  Speck.Photometric = PHOTOMETRIC_MINISBLACK;
  Speck.Blank = true;
  ASSERT_TRUE(WriteTestTiff(*Dir / "speck.tif", {Speck}));
  WriteFile(*Dir / "mixed.txt", (*Dir / "blank.tif").string() + "\n" + (*Dir / "huge.tif").string() + "\n" +
                                    (*Dir / "speck.tif").string() + "\n" + Images[0] + "\n");
  WriteFile(*Dir / "mixed-request.txt", (*Dir / "mixed.pdf").string() + "\t" + (*Dir / "mixed.txt").string() + "\n");
  ASSERT_EQ(RunWithFiles({ScanBinder, BinderBatchOption, Ocr}, *Dir / "mixed-request.txt", *Dir / "mixed-answer.txt"),
            0);
  const std::string Answer = ReadFile(*Dir / "mixed-answer.txt");
  EXPECT_TRUE(std::regex_search(Answer, std::regex("\n0 4 [0-9a-f]{32} 3\n$"))) << Answer;
  const std::vector<TPageStreams> Pages = PageStreams(*Dir / "mixed.pdf");
  ASSERT_EQ(Pages.size(), 4u);
  for (const size_t Empty : {0, 1, 2}) {
    EXPECT_FALSE(Pages[Empty].HasFont) << Empty;
    EXPECT_EQ(Pages[Empty].Contents.size(), 1u) << Empty;
    EXPECT_FALSE(Pages[Empty].Image.empty()) << Empty;
  }
  EXPECT_TRUE(Pages[3].HasFont);
}

// A page with more pixels than recognition reads at once (A4 at 800 dpi) is read at a
// reduced size, its words drawn where they are printed on the full-size image.
TEST_F(TextRecognition, ALargePageIsReadAtAReducedSizeWithItsWordsOnThePrintedOnes) {
  ASSERT_EQ(RunQuiet({Sample, "--text-pages", "--text-lines", "5", "--pages", "1", "--documents", "1",
                      "--attachments", "0", "--links", "0", "--files", "0", "--seed", "3", "--text-dpi", "800",
                      (*Dir / "large").string()}),
            0);
  const std::vector<TWord> Printed = PrintedWords(*Dir / "large" / "text-pages.tsv", [](int) { return 800; })[1];
  ASSERT_GT(Printed.size(), 30u);
  std::string Image;
  for (const fs::directory_entry& E : fs::recursive_directory_iterator(*Dir / "large"))
    if (E.path().extension() == ".TIF") Image = E.path().string();
  ASSERT_GT(fs::file_size(Image), 0u);
  WriteFile(*Dir / "large.txt", Image + "\n");
  ASSERT_EQ(RunQuiet({ScanBinder, "-p" + (*Dir / "large.pdf").string(), "-c" + (*Dir / "large.txt").string(), Ocr}),
            0);
  const std::vector<TWord> Read = ExtractedWords(*Dir / "large.pdf", 1);
  const auto Found = InOrder(Printed, Read, [](const TWord& W) { return W.Text; });
  EXPECT_GE(double(Found.size()), 0.95 * double(Printed.size()));
  size_t OnInk = 0;
  for (const auto& [P, R] : Found) OnInk += MiddleInside(Read[R], Printed[P], 1.5) && MiddleInside(Printed[P], Read[R], 1.5);
  EXPECT_GE(double(OnInk), 0.95 * double(Found.size()));
}

TEST_F(TextRecognition, LanguagesAreListedAndAMissingOneIsRefused) {
  const std::string Listed = Capture({ScanBinder, BinderLanguagesOption});
  EXPECT_EQ(Listed.rfind(std::string(BinderRecognitionGreeting) + "\n", 0), 0u) << Listed;
  EXPECT_NE(Listed.find("\neng\n"), std::string::npos) << Listed;
  EXPECT_EQ(Listed.find("\nosd\n"), std::string::npos) << Listed;
  EXPECT_EQ(Bind("none.pdf", {std::string(BinderRecognitionOption) + "xx"}), -1);
  EXPECT_FALSE(fs::exists(*Dir / "none.pdf"));
}

// One page of every kind that real scans bring, bound once with recognition and read
// back by the four readers that users have: poppler (pdftotext; Evince, Okular), mupdf,
// pdf.js (Firefox's viewer) and Ghostscript.
struct TScanCase {
  const char* Name;
  int Page;
  double Skew;  // degrees; the boxes of a skewed line are drawn level on its middle
};
const TScanCase CaseTable[] = {
    {"upright", 1, 0.4},          {"turned 90 degrees", 2, 0.4},  {"turned 180 degrees", 3, 0.4},
    {"turned 270 degrees", 4, 0.4}, {"skewed 2.5 degrees", 5, 2.5}, {"skewed -3 degrees", 6, -3},
    {"two columns", 7, 0.3},      {"three columns", 8, 0.3},
    {"French, gray JPEG at 200 dpi", 9, -0.6}, {"German at 400 dpi", 10, 0.5},
};
// The display rotation that shows each page upright.
const int UprightRotation[] = {0, 270, 180, 90, 0, 0, 0, 0, 0, 0};

// The text of every page, as each reader gives it.
using TReaderText = std::vector<std::string>;
TReaderText SplitPages(const std::string& Text) {
  TReaderText Pages;
  size_t From = 0;
  for (size_t Feed; (Feed = Text.find('\f', From)) != std::string::npos; From = Feed + 1)
    Pages.push_back(Text.substr(From, Feed - From));
  return Pages;
}
TReaderText Poppler(const fs::path& Pdf, const fs::path&, int Pages) {
  TReaderText Out;
  for (int P = 1; P <= Pages; ++P)
    Out.push_back(Capture({"pdftotext", "-f", std::to_string(P), "-l", std::to_string(P), Pdf.string(), "-"}));
  return Out;
}
TReaderText Mupdf(const fs::path& Pdf, const fs::path& Work, int Pages) {
  // The structured text of each page, as mupdf's viewer searches it.
  TReaderText Out;
  for (int P = 1; P <= Pages; ++P) {
    const fs::path Txt = Work / ("mupdf-" + std::to_string(P) + ".txt");
    RunQuiet({"mutool", "convert", "-F", "text", "-o", Txt.string(), Pdf.string(), std::to_string(P)});
    Out.push_back(ReadFile(Txt));
  }
  return Out;
}
TReaderText PdfJs(const fs::path& Pdf, const fs::path&, int) {
  const fs::path Modules = fs::path(DORVI_BIN_DIR).parent_path() / "node" / "node_modules";
  return SplitPages(Capture({"node", std::string(DORVI_TEST_SOURCE_DIR) + "/pdfjs-text.mjs", Modules.string(),
                             Pdf.string()}));
}
TReaderText Ghostscript(const fs::path& Pdf, const fs::path& Work, int Pages) {
  RunQuiet({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=txtwrite",
            "-sOutputFile=" + (Work / "gs-%d.txt").string(), Pdf.string()});
  TReaderText Out;
  for (int P = 1; P <= Pages; ++P) Out.push_back(ReadFile(Work / ("gs-" + std::to_string(P) + ".txt")));
  return Out;
}
struct TReader {
  const char* Name;
  TReaderText (*Read)(const fs::path& Pdf, const fs::path& Work, int Pages);
  // Ghostscript lays a page out line by line across its whole width: columns side by
  // side come out interleaved, so there only the words themselves are counted.
  bool KeepsColumns;
};
const TReader Readers[] = {
    {"poppler", Poppler, true}, {"mupdf", Mupdf, true}, {"pdf.js", PdfJs, true}, {"Ghostscript", Ghostscript, false}};

// The words a reader gave of one page, each with the number of the line it read it on.
std::vector<std::pair<std::string, int>> ReadWords(const std::string& Page) {
  std::vector<std::pair<std::string, int>> Out;
  std::istringstream Lines(Page);
  int Number = 0;
  for (std::string Line; std::getline(Lines, Line); ++Number) {
    std::istringstream Words(Line);
    for (std::string W; Words >> W;)
      if (!Plain(W).empty()) Out.emplace_back(W, Number);
  }
  return Out;
}

class ScanCases : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    char Template[] = "/tmp/scanbinder-cases-XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    Dir = new fs::path(Template);
    ASSERT_EQ(RunQuiet({Sample, "--text-pages", "--text-lines", "6", "--pages", "10", "--documents", "1",
                        "--attachments", "0", "--links", "0", "--files", "0", "--seed", "5",
                        "--text-turn", "0,90,180,270,0,0,0,0,0,0",
                        "--text-skew", "0.4,0.4,0.4,0.4,2.5,-3,0.3,0.3,-0.6,0.5",
                        "--text-columns", "1,1,1,1,1,1,2,3,1,1",
                        "--text-language", "eng,eng,eng,eng,eng,eng,eng,eng,fra,deu",
                        "--text-dpi", "300,300,300,300,300,300,300,300,200,400",
                        "--text-format", "g4,g4,g4,g4,g4,g4,g4,g4,jpeg,g4", (*Dir / "d").string()}),
              0);
    Printed = new std::map<int, std::vector<TWord>>(
        PrintedWords(*Dir / "d" / "text-pages.tsv", [](int Page) { return Page == 9 ? 200 : Page == 10 ? 400 : 300; }));
    std::vector<std::string> Images;
    for (const fs::directory_entry& E : fs::recursive_directory_iterator(*Dir / "d"))
      if (E.path().extension() == ".TIF") Images.push_back(E.path().string());
    std::sort(Images.begin(), Images.end());
    ASSERT_EQ(Images.size(), 10u);
    std::string List;
    for (const std::string& I : Images) List += I + "\r\n";
    WriteFile(*Dir / "list.txt", List);
    ASSERT_EQ(RunQuiet({ScanBinder, "-p" + (*Dir / "plain.pdf").string(), "-c" + (*Dir / "list.txt").string()}), 0);
    // Shown upright, and as stored; several pages read at once.
    ASSERT_EQ(Bind("upright.pdf", 4, true), 0);
    ASSERT_EQ(Bind("stored.pdf", 4, false), 0);
  }
  static void TearDownTestSuite() {
    fs::remove_all(*Dir);
    delete Dir;
    delete Printed;
  }
  // Binds the pages with recognition in French, German and English (the letters of the
  // first languages win where the engine hesitates, so the accented ones come first),
  // with Free of four shared slots free.
  static int Bind(const std::string& Pdf, int Free, bool Upright) {
    const std::unique_ptr<TWorkSlots> Slots = TWorkSlots::Create(4);
    if (!Slots) return -100;
    for (int Taken = Free; Taken < 4; ++Taken)
      if (!Slots->TryTake()) return -100;
    std::vector<std::string> Args{ScanBinder, "-p" + (*Dir / Pdf).string(), "-c" + (*Dir / "list.txt").string()};
    if (Upright) Args.push_back(BinderRotateOption);
    Args.push_back(BinderSlotsOption + Slots->Path());
    Args.push_back(std::string(BinderRecognitionOption) + "fra+deu+eng");
    return RunQuiet(Args);
  }
  static fs::path* Dir;
  static std::map<int, std::vector<TWord>>* Printed;
};
fs::path* ScanCases::Dir = nullptr;
std::map<int, std::vector<TWord>>* ScanCases::Printed = nullptr;

TEST_F(ScanCases, EveryReaderFindsTheWordsInOrderSeparatedAndBrokenIntoThePrintedLines) {
  for (const TReader& Reader : Readers) {
    const TReaderText Pages = Reader.Read(*Dir / "upright.pdf", *Dir, 10);
    ASSERT_EQ(Pages.size(), 10u) << Reader.Name;
    for (const TScanCase& Case : CaseTable) {
      SCOPED_TRACE(std::string(Reader.Name) + ", " + Case.Name);
      const std::vector<TWord>& Words = Printed->at(Case.Page);
      ASSERT_GT(Words.size(), 30u);
      const auto Read = ReadWords(Pages[size_t(Case.Page - 1)]);
      const bool Columns = Case.Page == 7 || Case.Page == 8;
      if (Columns && !Reader.KeepsColumns) {
        std::multiset<std::string> Left;
        for (const auto& [W, Line] : Read) Left.insert(Plain(W));
        size_t Found = 0;
        for (const TWord& W : Words)
          if (const auto It = Left.find(Plain(W.Text)); It != Left.end()) ++Found, Left.erase(It);
        EXPECT_GE(double(Found), 0.95 * double(Words.size()));
        continue;
      }
      // Words run together or split apart would not match a printed word.
      const auto Matched = InOrder(Words, Read, [](const auto& R) { return R.first; });
      EXPECT_GE(double(Matched.size()), 0.95 * double(Words.size()));
      // Two words next to each other on a printed line are read on one line; the last
      // word of a line and the first of the next are read on two.
      size_t SameLine = 0, KeptTogether = 0, Breaks = 0, Broken = 0;
      for (size_t I = 1; I < Matched.size(); ++I) {
        const auto [P1, R1] = Matched[I - 1];
        const auto [P2, R2] = Matched[I];
        if (P2 != P1 + 1) continue;
        const bool Together = Read[R1].second == Read[R2].second;
        if (Words[P1].Line == Words[P2].Line) ++SameLine, KeptTogether += Together;
        else ++Breaks, Broken += !Together;
      }
      EXPECT_GE(double(KeptTogether), 0.95 * double(SameLine));
      EXPECT_GE(double(Broken), 0.95 * double(Breaks));
      EXPECT_GT(Breaks, 3u);
    }
  }
}

TEST_F(ScanCases, SearchBoxesLieOnThePrintedWordsAlsoOnTurnedPages) {
  // Boxes as poppler finds them, on the pages as stored (the printed boxes are those of
  // the scans).
  for (const TScanCase& Case : CaseTable) {
    SCOPED_TRACE(Case.Name);
    const std::vector<TWord>& Words = Printed->at(Case.Page);
    const std::vector<TWord> Read = ExtractedWords(*Dir / "stored.pdf", Case.Page);
    const auto Found = InOrder(Words, Read, [](const TWord& W) { return W.Text; });
    EXPECT_GE(double(Found.size()), 0.95 * double(Words.size()));
    // A skewed line is drawn level through its middle: its ends lie off the printed
    // words by up to half the line's rise (a column of text is 450 points wide).
    const double Rise = 225 * std::sin(std::fabs(Case.Skew) * M_PI / 180);
    size_t OnInk = 0;
    for (const auto& [P, R] : Found) {
      const TWord& A = Read[R];
      const TWord& B = Words[P];
      const bool Turned = Case.Page >= 2 && Case.Page <= 4;
      // Across the line the box may lie off by the rise; along it, on the word.
      const double SlackX = Turned && Case.Page != 3 ? 1.5 + Rise : 1.5, SlackY = Turned && Case.Page != 3 ? 1.5 : 1.5 + Rise;
      auto Inside = [](const TWord& In, const TWord& Box, double Sx, double Sy) {
        const double X = (In.Left + In.Right) / 2, Y = (In.Top + In.Bottom) / 2;
        return X >= Box.Left - Sx && X <= Box.Right + Sx && Y >= Box.Top - Sy && Y <= Box.Bottom + Sy;
      };
      OnInk += Inside(A, B, SlackX, SlackY) && Inside(B, A, SlackX, SlackY);
    }
    EXPECT_GE(double(OnInk), 0.95 * double(Found.size()));
  }
}

TEST_F(ScanCases, ImagesStayAsBoundWithoutRecognitionAndOnlyTurnedPagesAreRotatedWhenAsked) {
  const std::vector<TPageStreams> Plain = PageStreams(*Dir / "plain.pdf"),
                                  Upright = PageStreams(*Dir / "upright.pdf"),
                                  Stored = PageStreams(*Dir / "stored.pdf");
  ASSERT_EQ(Plain.size(), 10u);
  ASSERT_EQ(Upright.size(), 10u);
  ASSERT_EQ(Stored.size(), 10u);
  QPDF Shown, AsStored;
  Shown.processFile((*Dir / "upright.pdf").c_str());
  AsStored.processFile((*Dir / "stored.pdf").c_str());
  std::vector<QPDFPageObjectHelper> ShownPages = QPDFPageDocumentHelper(Shown).getAllPages();
  std::vector<QPDFPageObjectHelper> StoredPages = QPDFPageDocumentHelper(AsStored).getAllPages();
  for (size_t P = 0; P < 10; ++P) {
    SCOPED_TRACE("page " + std::to_string(P + 1));
    EXPECT_EQ(Upright[P].Image, Plain[P].Image);
    EXPECT_EQ(Stored[P].Image, Plain[P].Image);
    // The same text layer either way; only the display rotation differs.
    EXPECT_EQ(Upright[P].Contents, Stored[P].Contents);
    QPDFObjectHandle Rotate = ShownPages[P].getObjectHandle().getKey("/Rotate");
    EXPECT_EQ(Rotate.isInteger() ? Rotate.getIntValueAsInt() : 0, UprightRotation[P]);
    EXPECT_FALSE(StoredPages[P].getObjectHandle().hasKey("/Rotate"));
  }
  for (const char* Pdf : {"upright.pdf", "stored.pdf"}) EXPECT_EQ(RunQuiet({"qpdf", "--check", (*Dir / Pdf).string()}), 0);
  // The same bytes again, with the pages read one after the other on one engine.
  ASSERT_EQ(Bind("again.pdf", 0, true), 0);
  EXPECT_EQ(ReadFile(*Dir / "again.pdf"), ReadFile(*Dir / "upright.pdf"));
}

// Without recognition the program writes the bytes it wrote before recognition existed
// (digest taken from the program of that time) for pages of every kind of data: fax
// copied and coded again, LZW copied, gray compressed with Flate, JPEG copied.
TEST(TextRecognitionOff, PdfBytesAreUnchanged) {
  char Template[] = "/tmp/scanbinder-off-XXXXXX";
  ASSERT_NE(mkdtemp(Template), nullptr);
  const fs::path D = Template;
  TTestImage A;
  A.Compression = COMPRESSION_CCITTFAX4;
  A.Width = 200;
  A.Height = 120;
  TTestImage B = A;
  B.RowsPerStrip = 16;
  B.Seed = 2;
  TTestImage C;
  C.Compression = COMPRESSION_LZW;
  C.Photometric = PHOTOMETRIC_MINISBLACK;
  C.BitsPerSample = 8;
  C.Seed = 3;
  TTestImage Gray = C;
  Gray.Compression = COMPRESSION_NONE;
  Gray.Seed = 4;
  TTestImage E;
  E.Compression = COMPRESSION_JPEG;
  E.Photometric = PHOTOMETRIC_YCBCR;
  E.BitsPerSample = 8;
  E.SamplesPerPixel = 3;
  E.Seed = 5;
  ASSERT_TRUE(WriteTestTiff(D / "a.tif", {A, B}) && WriteTestTiff(D / "c.tif", {C}) &&
              WriteTestTiff(D / "d.tif", {Gray}) && WriteTestTiff(D / "e.tif", {E}));
  WriteFile(D / "list.txt", (D / "a.tif").string() + "\r\n" + (D / "c.tif").string() + "\r\n" +
                                (D / "d.tif").string() + "\r\n" + (D / "e.tif").string() + "\r\n");
  ASSERT_EQ(RunQuiet({ScanBinder, "-p" + (D / "out.pdf").string(), "-c" + (D / "list.txt").string()}), 0);
  const std::string Md5 = Capture({"md5sum", (D / "out.pdf").string()});
  EXPECT_EQ(Md5.substr(0, 32), "00c8792dfb2f4b3bed45e22338c16bb5");
  fs::remove_all(D);
}

}  // namespace
