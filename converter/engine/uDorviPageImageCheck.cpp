// qpdf without its deprecated pointer holder.
#define POINTERHOLDER_TRANSITION 4
#include "uDorviPageImageCheck.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <tiffio.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>

namespace {

// What a PDF page's image must be for one TIFF page.
struct TExpectedImage {
  uint32_t Width = 0, Height = 0;
  bool Copied = false;  // its compressed data goes into the PDF as it lies in the file
  std::string Data;     // then the end of the image stream: the strip after its first two bytes
};

unsigned char Reversed(unsigned char Byte) {
  Byte = static_cast<unsigned char>((Byte & 0xF0) >> 4 | (Byte & 0x0F) << 4);
  Byte = static_cast<unsigned char>((Byte & 0xCC) >> 2 | (Byte & 0x33) << 2);
  return static_cast<unsigned char>((Byte & 0xAA) >> 1 | (Byte & 0x55) << 1);
}

// Appends what every page of the TIFF file must give; false when it cannot be read.
bool ExpectedImages(const std::string& FileName, std::vector<TExpectedImage>& Expected) {
  TIFFSetWarningHandler(nullptr);
  TIFFSetErrorHandler(nullptr);
  std::unique_ptr<TIFF, void (*)(TIFF*)> Tif(TIFFOpen(FileName.c_str(), "rm"), TIFFClose);
  if (!Tif) return false;
  do {
    TExpectedImage Image;
    uint16_t Compression = COMPRESSION_NONE, FillOrder = FILLORDER_MSB2LSB;
    if (!TIFFGetField(Tif.get(), TIFFTAG_IMAGEWIDTH, &Image.Width) ||
        !TIFFGetField(Tif.get(), TIFFTAG_IMAGELENGTH, &Image.Height))
      return false;
    TIFFGetFieldDefaulted(Tif.get(), TIFFTAG_COMPRESSION, &Compression);
    TIFFGetFieldDefaulted(Tif.get(), TIFFTAG_FILLORDER, &FillOrder);
    const bool CopyKind = Compression == COMPRESSION_CCITTFAX4 || Compression == COMPRESSION_CCITTFAX3 ||
                          Compression == COMPRESSION_CCITTRLE || Compression == COMPRESSION_JPEG ||
                          Compression == COMPRESSION_LZW;
    if (CopyKind && !TIFFIsTiled(Tif.get()) && TIFFNumberOfStrips(Tif.get()) == 1) {
      uint64_t* Counts = nullptr;
      if (TIFFGetField(Tif.get(), TIFFTAG_STRIPBYTECOUNTS, &Counts) && Counts && Counts[0] > 2 &&
          Counts[0] < (uint64_t(1) << 31)) {
        std::string Raw(size_t(Counts[0]), '\0');
        const tmsize_t Got = TIFFReadRawStrip(Tif.get(), 0, Raw.data(), tmsize_t(Raw.size()));
        if (Got == tmsize_t(Raw.size())) {
          if (FillOrder == FILLORDER_LSB2MSB && Compression != COMPRESSION_JPEG && Compression != COMPRESSION_LZW)
            for (char& C : Raw) C = char(Reversed(static_cast<unsigned char>(C)));
          Image.Copied = true;
          Image.Data = Raw.substr(2);
        }
      }
    }
    Expected.push_back(std::move(Image));
  } while (TIFFReadDirectory(Tif.get()));
  return true;
}

bool EndsWith(const std::string& Text, const std::string& End) {
  return Text.size() >= End.size() && Text.compare(Text.size() - End.size(), End.size(), End) == 0;
}

// Whether the page's one image is the expected one.
bool PageHolds(QPDFPageObjectHelper& Page, const TExpectedImage& Expected) {
  std::map<std::string, QPDFObjectHandle> Images = Page.getImages();
  if (Images.size() != 1) return false;
  QPDFObjectHandle Image = Images.begin()->second;
  QPDFObjectHandle Dict = Image.getDict();
  QPDFObjectHandle Width = Dict.getKey("/Width"), Height = Dict.getKey("/Height");
  if (!Width.isInteger() || !Height.isInteger() || Width.getIntValue() != (long long)Expected.Width ||
      Height.getIntValue() != (long long)Expected.Height)
    return false;
  if (!Expected.Copied) return true;
  const std::shared_ptr<Buffer> Data = Image.getRawStreamData();
  const std::string Stream(reinterpret_cast<const char*>(Data->getBuffer()), Data->getSize());
  return EndsWith(Stream, Expected.Data);
}

}  // namespace

bool PdfHoldsPageImages(const std::string& PdfFileName, const std::vector<std::string>& Images, int PageCount) {
  try {
    std::vector<TExpectedImage> Expected;
    for (const std::string& Image : Images)
      if (!ExpectedImages(Image, Expected)) return false;
    if (int(Expected.size()) != PageCount) return false;
    // Read whole and parsed in memory: qpdf reading a file seeks before every read.
    std::string Content;
    {
      std::ifstream In(PdfFileName, std::ios::binary | std::ios::ate);
      if (!In) return false;
      Content.resize(size_t(In.tellg()));
      In.seekg(0);
      if (!In.read(Content.data(), std::streamsize(Content.size()))) return false;
    }
    QPDF Pdf;
    Pdf.setSuppressWarnings(true);
    Pdf.processMemoryFile(PdfFileName.c_str(), Content.data(), Content.size());
    std::vector<QPDFPageObjectHelper> Pages = QPDFPageDocumentHelper(Pdf).getAllPages();
    if (Pages.size() != Expected.size()) return false;
    for (size_t I = 0; I < Pages.size(); ++I)
      if (!PageHolds(Pages[I], Expected[I])) return false;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
