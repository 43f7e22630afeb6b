// The module ScanBinder loads for text recognition: one Tesseract engine, loaded once
// with its languages, reading pages as ScanBinder decoded them.

#include <dirent.h>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "uTextRecognition.h"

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

class TTesseractEngine final : public TTextEngine {
public:
  explicit TTesseractEngine(volatile std::sig_atomic_t* Stop) : Stop(Stop) {}

  bool Start(const std::string& Languages, std::string& Error) {
    // The engine's own messages (resolution guesses, empty pages) would go to the
    // caller's terminal.
    Api.SetVariable("debug_file", "/dev/null");
    if (Api.Init(DataFolder().c_str(), Languages.c_str(), tesseract::OEM_DEFAULT) != 0) {
      Error = "the text recognition languages \"" + Languages + "\" cannot be loaded from " + DataFolder();
      return false;
    }
    Api.SetPageSegMode(tesseract::PSM_AUTO);
    return true;
  }

  bool Recognize(const TPageRaster& Raster, TPageText& Text) override {
    Text.clear();
    if (Raster.State != TPageRaster::TState::Ready || Raster.Width < 3 || Raster.Height < 3) return false;
    // The engine takes bilevel rows with 1 as white.
    const unsigned char* Data = Raster.Data.data();
    if (Raster.Bits == 1) {
      Inverted.resize(Raster.Data.size());
      for (size_t I = 0; I < Inverted.size(); ++I) Inverted[I] = uint8_t(~Raster.Data[I]);
      Data = Inverted.data();
    }
    Api.SetImage(Data, int(Raster.Width), int(Raster.Height), Raster.Bits == 1 ? 0 : 1, int(Raster.Stride));
    const double Dpi = Raster.DpiY > 0 ? Raster.DpiY : Raster.DpiX;
    if (Dpi > 0) Api.SetSourceResolution(int(std::lround(Dpi)));
    tesseract::ETEXT_DESC Monitor;
    Monitor.cancel = Cancelled;
    Monitor.cancel_this = const_cast<std::sig_atomic_t*>(Stop);
    Monitor.set_deadline_msecs(RecognitionSecondsPerPage * 1000);
    const bool Done = Api.Recognize(&Monitor) == 0 && !Monitor.deadline_exceeded() && !*Stop;
    if (Done) Collect(Text);
    Api.Clear();
    return Done;
  }

private:
  tesseract::TessBaseAPI Api;
  volatile std::sig_atomic_t* Stop;
  std::vector<unsigned char> Inverted;

  // The words in reading order, line by line, with each line's baseline.
  void Collect(TPageText& Text) {
    std::unique_ptr<tesseract::ResultIterator> It(Api.GetIterator());
    if (!It) return;
    It->Begin();
    do {
      if (It->Empty(tesseract::RIL_WORD)) continue;
      if (Text.empty() || It->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
        TRecognisedLine Line;
        int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
        if (It->Baseline(tesseract::RIL_TEXTLINE, &X1, &Y1, &X2, &Y2)) {
          Line.BaseX1 = X1;
          Line.BaseY1 = Y1;
          Line.BaseX2 = X2;
          Line.BaseY2 = Y2;
        }
        Text.push_back(std::move(Line));
      }
      const std::unique_ptr<char[]> Word(It->GetUTF8Text(tesseract::RIL_WORD));
      TRecognisedWord W;
      if (!Word || !It->BoundingBox(tesseract::RIL_WORD, &W.Left, &W.Top, &W.Right, &W.Bottom)) continue;
      W.Text = Word.get();
      // Blanks inside a word would split it when the text is read back.
      W.Text.erase(std::remove_if(W.Text.begin(), W.Text.end(), [](char C) { return C == ' ' || C == '\n'; }),
                   W.Text.end());
      if (!W.Text.empty()) Text.back().Words.push_back(std::move(W));
    } while (It->Next(tesseract::RIL_WORD));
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
