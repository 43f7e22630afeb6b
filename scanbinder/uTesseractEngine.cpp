// The module ScanBinder loads for text recognition: one Tesseract engine, loaded once
// with its languages, reading pages as ScanBinder decoded them.

#include <dirent.h>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <leptonica/allheaders.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "uTextRecognition.h"
#include "uTextRecognitionTurn.h"

namespace {

// Where the language data lies: TESSDATA_PREFIX when set (as the engine itself takes
// it), else the folder of the installed data.
std::string DataFolder() {
  const char* Prefix = std::getenv("TESSDATA_PREFIX");
  std::string Folder = Prefix && *Prefix ? Prefix : DORVI_TESSDATA_DIR;
  if (Folder.back() != '/') Folder += '/';
  return Folder;
}

bool Cancelled(void* Stop, int) { return *static_cast<volatile std::sig_atomic_t*>(Stop) != 0; }

// A Leptonica image, freed with its owner.
struct TPixFree {
  void operator()(Pix* P) const { pixDestroy(&P); }
};
using TPix = std::unique_ptr<Pix, TPixFree>;

// The page's pixels as a Leptonica image: bilevel with 1 black, or gray; Leptonica keeps
// its rows in 32-bit words of the machine's byte order.
TPix PixOf(const TPageRaster& Raster) {
  TPix P(pixCreate(int(Raster.Width), int(Raster.Height), Raster.Bits));
  if (!P) return P;
  const size_t WordsPerLine = size_t(pixGetWpl(P.get()));
  auto* Data = reinterpret_cast<unsigned char*>(pixGetData(P.get()));
  for (uint32_t Y = 0; Y < Raster.Height; ++Y)
    std::memcpy(Data + 4 * WordsPerLine * Y, Raster.Data.data() + Raster.Stride * Y, Raster.Stride);
  pixEndianByteSwap(P.get());
  return P;
}

// What one reading of a page gave, and how much of it the engine was sure of.
struct TReading {
  TPageText Text;
  double Sure = 0;     // letters read, each weighed by the engine's confidence (0 to 1)
  double Letters = 0;  // letters read
  double Steep = 0;    // letters on lines that run more up or down than across
  double Down = 0;     // those of them on lines that run down the stored image
  double MeanConfidence() const { return Letters > 0 ? Sure / Letters : 0; }
};

// A page is taken as read the right way up when the engine is this sure of its letters
// on average and most of them lie on level lines; otherwise its orientation is detected
// and it is read again, turned (text read upside down or sideways scores far lower).
constexpr double SureEnough = 0.70;
// A page the engine read sideways is taken turned upright when that reading is at least
// this share as sure.
constexpr double SidewaysShare = 0.9;
// Orientation detection decides from this confidence on: lower than the detector's
// usual threshold, so that small pages with little text are turned too; a wrong turn
// costs nothing, because the reading the engine is surer of is kept.
constexpr float TurnConfidence = 1.5f;
// Blocks whose type is within this share of the page's typical size are taken to be set
// in it (headings and footnotes keep their own).
constexpr double BodyTypeShare = 0.15;
// Skew found with at least this confidence and of at least this angle (degrees) is
// straightened before reading, up to the largest skew the finder looks for; the engine
// reads the slight skew of a sheet's feed as well as straight lines, and straightening
// costs a copy of the page.
constexpr float SkewConfidence = 3.0f;
constexpr float SkewMinDegrees = 1.0f;

class TTesseractEngine final : public TTextEngine {
public:
  explicit TTesseractEngine(volatile std::sig_atomic_t* Stop) : Stop(Stop) {}

  bool Start(const std::string& Languages, std::string& Error) {
    // The engine's own messages (resolution guesses, empty pages) and the image
    // library's notes (how it rotated an image) would go to the caller's terminal.
    Api.SetVariable("debug_file", "/dev/null");
    setMsgSeverity(L_SEVERITY_ERROR);
    if (Api.Init(DataFolder().c_str(), Languages.c_str(), tesseract::OEM_DEFAULT) != 0) {
      Error = "the text recognition languages \"" + Languages + "\" cannot be loaded from " + DataFolder();
      return false;
    }
    Api.SetPageSegMode(tesseract::PSM_AUTO);
    return true;
  }

  bool Recognize(const TPageRaster& Raster, TPageText& Text) override {
    Text = TPageText{};
    if (Raster.State != TPageRaster::TState::Ready || Raster.Width < 3 || Raster.Height < 3) return false;
    TPix Page = PixOf(Raster);
    if (!Page) return false;
    // The resolution of the pixels read: a page read at a reduced size has fewer.
    const double Dpi = (Raster.DpiY > 0 ? Raster.DpiY : Raster.DpiX) / Raster.Reduce;
    Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(RecognitionSecondsPerPage);
    TReading Best;
    if (!Read(Page.get(), Raster, Dpi, 0, Best)) return false;
    const bool Sideways = Best.Steep * 2 > Best.Letters;
    if (Best.MeanConfidence() < SureEnough || Sideways) {
      const int Quarters = UprightQuarters(Page.get(), Dpi);
      TReading Turned;
      if (Quarters != 0) {
        if (!Read(Page.get(), Raster, Dpi, Quarters, Turned)) return false;
        // The engine reads sideways lines nearly as well as level ones; the page read
        // upright is then kept unless it reads clearly worse, so that it is shown upright.
        if (Turned.Sure > Best.Sure * (Sideways ? SidewaysShare : 1)) Best = std::move(Turned);
      }
    }
    // Sideways lines kept as read: the page stands upright when turned against them.
    if (Best.Text.Turn == 0 && Best.Steep * 2 > Best.Letters) Best.Text.Turn = Best.Down > Best.Steep / 2 ? 3 : 1;
    Text = std::move(Best.Text);
    return true;
  }

private:
  tesseract::TessBaseAPI Api;
  std::unique_ptr<tesseract::TessBaseAPI> Detector;
  bool DetectorTried = false;
  volatile std::sig_atomic_t* Stop;
  std::chrono::steady_clock::time_point Deadline;

  // Quarter turns clockwise that stand the page upright, by orientation detection; 0
  // when it is not sure or cannot tell.
  int UprightQuarters(Pix* Page, double Dpi) {
    // Orientation detection has data of its own, loaded with the first page that needs
    // it (most engines read upright pages only); without it pages are read as stored.
    if (!DetectorTried) {
      DetectorTried = true;
      const std::string Osd = DataFolder() + "osd.traineddata";
      if (access(Osd.c_str(), R_OK) == 0) {
        Detector = std::make_unique<tesseract::TessBaseAPI>();
        Detector->SetVariable("debug_file", "/dev/null");
        if (Detector->Init(DataFolder().c_str(), "osd", tesseract::OEM_TESSERACT_ONLY) != 0) Detector.reset();
      }
    }
    if (!Detector) return 0;
    Detector->SetImage(Page);
    if (Dpi > 0) Detector->SetSourceResolution(int(std::lround(Dpi)));
    int Degrees = 0;
    float Confidence = 0, ScriptConfidence = 0;
    const char* Script = nullptr;
    const bool Found = Detector->DetectOrientationScript(&Degrees, &Confidence, &Script, &ScriptConfidence);
    Detector->Clear();
    if (!Found || Confidence < TurnConfidence) return 0;
    // The detector names the page's turn clockwise; standing it upright takes the rest.
    return (4 - (Degrees / 90) % 4) % 4;
  }

  // Reads the page turned by Quarters: straightened when it is skewed, the words mapped
  // back onto the stored image. False when the engine refuses the data, the page's time
  // ran out or a stop was asked for.
  bool Read(Pix* Page, const TPageRaster& Raster, double Dpi, int Quarters, TReading& Out) {
    Out = TReading{};
    TPageTurn Turn;
    Turn.Width = Raster.Width;
    Turn.Height = Raster.Height;
    Turn.ScaleX = double(Raster.PageWidth) / Raster.Width;
    Turn.ScaleY = double(Raster.PageHeight) / Raster.Height;
    Turn.Quarters = Quarters;
    TPix Upright(Quarters ? pixRotateOrth(Page, Quarters) : pixClone(Page));
    if (!Upright) return false;
    // The skew of the upright copy, found on a bilevel image.
    TPix Bilevel(pixGetDepth(Upright.get()) == 1 ? pixClone(Upright.get()) : pixConvertTo1(Upright.get(), 128));
    float Degrees = 0, Confidence = 0;
    if (Bilevel && pixFindSkew(Bilevel.get(), &Degrees, &Confidence) == 0 && Confidence >= SkewConfidence &&
        std::fabs(Degrees) >= SkewMinDegrees)
      Turn.Angle = double(Degrees) * M_PI / 180;
    Bilevel.reset();
    TPix Straight(Turn.Angle != 0 ? pixRotate(Upright.get(), float(Turn.Angle),
                                               pixGetDepth(Upright.get()) == 1 ? L_ROTATE_SAMPLING : L_ROTATE_AREA_MAP,
                                               L_BRING_IN_WHITE, 0, 0)
                                  : pixClone(Upright.get()));
    Upright.reset();
    if (!Straight) return false;
    Api.SetImage(Straight.get());
    if (Dpi > 0) Api.SetSourceResolution(int(std::lround(Dpi)));
    tesseract::ETEXT_DESC Monitor;
    Monitor.cancel = Cancelled;
    Monitor.cancel_this = const_cast<std::sig_atomic_t*>(Stop);
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
    if (Left.count() <= 0) {
      Api.Clear();
      return false;
    }
    Monitor.set_deadline_msecs(int(Left.count()));
    const bool Done = Api.Recognize(&Monitor) == 0 && !Monitor.deadline_exceeded() && !*Stop;
    if (Done) Collect(Turn, Out);
    Out.Text.Turn = Quarters;
    Api.Clear();
    return Done;
  }

  // The words in reading order, line by line, mapped from the copy that was read back
  // onto the stored image.
  void Collect(const TPageTurn& Turn, TReading& Out) {
    std::unique_ptr<tesseract::ResultIterator> It(Api.GetIterator());
    if (!It) return;
    It->Begin();
    // The line being filled: its baseline on the copy (a point and a unit direction).
    double Bx = 0, By = 0, Dx = 1, Dy = 0;
    TRecognisedLine* Line = nullptr;
    bool LineLevel = true;
    // The first line of each block.
    std::vector<size_t> Blocks;
    do {
      if (It->Empty(tesseract::RIL_WORD)) continue;
      if (!Line || It->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
        if (!Line || It->IsAtBeginningOf(tesseract::RIL_BLOCK)) Blocks.push_back(Out.Text.Lines.size());
        Out.Text.Lines.emplace_back();
        Line = &Out.Text.Lines.back();
        int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
        Bx = By = 0, Dx = 1, Dy = 0;
        LineLevel = true;
        if (It->Baseline(tesseract::RIL_TEXTLINE, &X1, &Y1, &X2, &Y2) && (X1 != X2 || Y1 != Y2)) {
          const double L = std::hypot(X2 - X1, Y2 - Y1);
          Bx = X1, By = Y1, Dx = (X2 - X1) / L, Dy = (Y2 - Y1) / L;
          LineLevel = std::fabs(Dy) <= std::fabs(Dx);
        } else {
          int L = 0, T = 0, R = 0, B = 0;
          if (It->BoundingBox(tesseract::RIL_TEXTLINE, &L, &T, &R, &B)) Bx = L, By = B;
        }
        // The line's direction on the stored image.
        double X0, Y0, X1b, Y1b;
        Turn.Back(Bx, By, X0, Y0);
        Turn.Back(Bx + 1000 * Dx, By + 1000 * Dy, X1b, Y1b);
        const double L = std::hypot(X1b - X0, Y1b - Y0);
        Line->DirX = (X1b - X0) / L;
        Line->DirY = (Y1b - Y0) / L;
      }
      int Left = 0, Top = 0, Right = 0, Bottom = 0;
      if (!It->BoundingBox(tesseract::RIL_WORD, &Left, &Top, &Right, &Bottom)) continue;
      const std::unique_ptr<char[]> Word(It->GetUTF8Text(tesseract::RIL_WORD));
      if (!Word) continue;
      TRecognisedWord W;
      W.Text = Word.get();
      // Blanks inside a word would split it when the text is read back.
      W.Text.erase(std::remove_if(W.Text.begin(), W.Text.end(), [](char C) { return C == ' ' || C == '\n'; }),
                   W.Text.end());
      if (W.Text.empty()) continue;
      // The word's box on the copy projected onto the baseline (along it: where the word
      // starts and ends; across it: how high it stands).
      double Start = 1e30, End = -1e30, Above = 0, Below = 0;
      for (const double Px : {double(Left), double(Right)})
        for (const double Py : {double(Top), double(Bottom)}) {
          const double Along = (Px - Bx) * Dx + (Py - By) * Dy, Across = (Px - Bx) * Dy - (Py - By) * Dx;
          Start = std::min(Start, Along);
          End = std::max(End, Along);
          Above = std::max(Above, Across);
          Below = std::min(Below, Across);
        }
      double X0, Y0, X1, Y1;
      Turn.Back(Bx + Start * Dx, By + Start * Dy, X0, Y0);
      Turn.Back(Bx + End * Dx, By + End * Dy, X1, Y1);
      W.X = X0;
      W.Y = Y0;
      W.Length = std::hypot(X1 - X0, Y1 - Y0);
      // Across the line, in the stored image's pixels (a reduced page is reduced alike
      // both ways).
      Line->Height = std::max(Line->Height, (Above - Below) * Turn.ScaleY);
      // How sure the engine is, by letters (UTF-8 lead bytes).
      const double Letters = double(std::count_if(W.Text.begin(), W.Text.end(),
                                                  [](char C) { return (static_cast<unsigned char>(C) & 0xC0) != 0x80; }));
      Out.Letters += Letters;
      Out.Sure += Letters * std::clamp(double(It->Confidence(tesseract::RIL_WORD)) / 100, 0.0, 1.0);
      if (!LineLevel) Out.Steep += Letters;
      if (!LineLevel && Line->DirY > 0) Out.Down += Letters;
      Line->Words.push_back(std::move(W));
    } while (It->Next(tesseract::RIL_WORD));
    // One text height for every line of a block, the middle of their heights, and for
    // every block whose type is about as large as the page's: readers join lines into a
    // column, and keep columns apart, only where their type is of one size, and a line's
    // height varies with its letters (ascenders, descenders).
    Blocks.push_back(Out.Text.Lines.size());
    auto Middle = [](std::vector<double> Heights) {
      std::nth_element(Heights.begin(), Heights.begin() + long(Heights.size() / 2), Heights.end());
      return Heights[Heights.size() / 2];
    };
    std::vector<double> All;
    for (const TRecognisedLine& L : Out.Text.Lines)
      if (!L.Words.empty()) All.push_back(L.Height);
    const double Page = All.empty() ? 0 : Middle(All);
    for (size_t B = 0; B + 1 < Blocks.size(); ++B) {
      std::vector<double> Heights;
      for (size_t L = Blocks[B]; L < Blocks[B + 1]; ++L)
        if (!Out.Text.Lines[L].Words.empty()) Heights.push_back(Out.Text.Lines[L].Height);
      if (Heights.empty()) continue;
      double Height = Middle(Heights);
      if (std::fabs(Height - Page) <= BodyTypeShare * Page) Height = Page;
      for (size_t L = Blocks[B]; L < Blocks[B + 1]; ++L) Out.Text.Lines[L].Height = Height;
    }
    // Lines whose every word was blank.
    Out.Text.Lines.erase(std::remove_if(Out.Text.Lines.begin(), Out.Text.Lines.end(),
                                        [](const TRecognisedLine& L) { return L.Words.empty(); }),
                         Out.Text.Lines.end());
  }
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) TTextEngine* ScanBinderCreateTextEngine(
    const std::string& Languages, volatile std::sig_atomic_t* Stop, std::string& Error) {
  auto Engine = std::make_unique<TTesseractEngine>(Stop);
  if (!Engine->Start(Languages, Error)) return nullptr;
  return Engine.release();
}

__attribute__((visibility("default"))) bool ScanBinderListTextLanguages(std::vector<std::string>& Languages,
                                                                        std::string& Error) {
  const std::string Folder = DataFolder();
  DIR* Dir = opendir(Folder.c_str());
  if (!Dir) {
    Error = "no text recognition languages are installed (" + Folder + " is missing)";
    return false;
  }
  const std::string Ending = ".traineddata";
  while (const dirent* Entry = readdir(Dir)) {
    const std::string Name = Entry->d_name;
    // osd detects orientation and script; it reads no text.
    if (Name.size() > Ending.size() && Name.compare(Name.size() - Ending.size(), Ending.size(), Ending) == 0 &&
        Name != "osd" + Ending)
      Languages.push_back(Name.substr(0, Name.size() - Ending.size()));
  }
  closedir(Dir);
  std::sort(Languages.begin(), Languages.end());
  return true;
}
}
