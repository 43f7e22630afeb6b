// qpdf without its deprecated pointer holder.
#define POINTERHOLDER_TRANSITION 4
#include "uDorviPageImageCheck.h"

#include <qpdf/QPDF.hh>

#include <cstdint>
#include <map>
#include <memory>
#include <set>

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

// The directories of a classic TIFF file read from its bytes: no library is needed for
// the few tags the check looks at, and the bytes were read for the key already.
class TTiffBytes {
public:
  explicit TTiffBytes(const std::string& Bytes) : B(Bytes) {}

  // Appends what every page must give; false for a file it cannot read.
  bool Pages(std::vector<TExpectedImage>& Expected) const {
    if (B.size() < 8) return false;
    if (B.compare(0, 2, "II") == 0) Little = true;
    else if (B.compare(0, 2, "MM") == 0) Little = false;
    else return false;
    if (U16(2) != 42) return false;  // not classic TIFF (BigTIFF: bound again)
    uint64_t Ifd = U32(4);
    for (int Count = 0; Ifd != 0; ++Count) {
      if (Count > 65536 || Ifd + 2 > B.size()) return false;
      const uint32_t Entries = U16(Ifd);
      if (Ifd + 2 + uint64_t(Entries) * 12 + 4 > B.size()) return false;
      std::map<uint16_t, std::vector<uint32_t>> Tags;
      for (uint32_t E = 0; E < Entries; ++E) {
        const uint64_t At = Ifd + 2 + uint64_t(E) * 12;
        const uint16_t Tag = U16(At), Type = U16(At + 2);
        const uint32_t N = U32(At + 4);
        if ((Type != 3 && Type != 4) || N == 0 || N > (1u << 24)) continue;
        const uint64_t Size = uint64_t(N) * (Type == 3 ? 2 : 4);
        const uint64_t Values = Size <= 4 ? At + 8 : U32(At + 8);
        if (Values + Size > B.size()) return false;
        std::vector<uint32_t>& Read = Tags[Tag];
        for (uint32_t I = 0; I < N; ++I) Read.push_back(Type == 3 ? U16(Values + 2 * I) : U32(Values + 4 * I));
      }
      Ifd = U32(Ifd + 2 + uint64_t(Entries) * 12);
      const auto One = [&](uint16_t Tag, uint32_t Default) {
        const auto It = Tags.find(Tag);
        return It == Tags.end() ? Default : It->second.front();
      };
      TExpectedImage Image;
      Image.Width = One(256, 0);
      Image.Height = One(257, 0);
      if (!Image.Width || !Image.Height) return false;
      const uint32_t Compression = One(259, 1), FillOrder = One(266, 1);
      const bool CopyKind = Compression == 2 || Compression == 3 || Compression == 4 || Compression == 5 ||
                            Compression == 7;
      const auto Offsets = Tags.find(273), Counts = Tags.find(279);
      if (CopyKind && !Tags.count(322) && Offsets != Tags.end() && Counts != Tags.end() &&
          Offsets->second.size() == 1 && Counts->second.size() == 1 && Counts->second[0] > 2 &&
          uint64_t(Offsets->second[0]) + Counts->second[0] <= B.size()) {
        std::string Raw = B.substr(Offsets->second[0], Counts->second[0]);
        // Fax data stored low bit first goes into the PDF high bit first.
        if (FillOrder == 2 && Compression != 5 && Compression != 7)
          for (char& C : Raw) C = char(Reversed(static_cast<unsigned char>(C)));
        Image.Copied = true;
        Image.Data = Raw.substr(2);
      }
      Expected.push_back(std::move(Image));
    }
    return true;
  }

private:
  const std::string& B;
  mutable bool Little = true;
  unsigned Byte(uint64_t At) const { return static_cast<unsigned char>(B[size_t(At)]); }
  uint16_t U16(uint64_t At) const {
    return uint16_t(Little ? Byte(At) | Byte(At + 1) << 8 : Byte(At) << 8 | Byte(At + 1));
  }
  uint32_t U32(uint64_t At) const {
    return Little ? uint32_t(U16(At)) | uint32_t(U16(At + 2)) << 16 : uint32_t(U16(At)) << 16 | U16(At + 2);
  }
};

bool EndsWith(const std::string& Text, const std::string& End) {
  return Text.size() >= End.size() && Text.compare(Text.size() - End.size(), End.size(), End) == 0;
}

// Whether the page's one image is the expected one: the page's own resources name
// exactly one object, an image, as the converter program writes its pages.
bool PageHolds(QPDFObjectHandle Page, const TExpectedImage& Expected) {
  QPDFObjectHandle XObjects = Page.getKey("/Resources").getKey("/XObject");
  if (!XObjects.isDictionary()) return false;
  const std::set<std::string> Names = XObjects.getKeys();
  if (Names.size() != 1) return false;
  QPDFObjectHandle Image = XObjects.getKey(*Names.begin());
  if (!Image.isStream()) return false;
  QPDFObjectHandle Dict = Image.getDict();
  QPDFObjectHandle Subtype = Dict.getKey("/Subtype");
  QPDFObjectHandle Width = Dict.getKey("/Width"), Height = Dict.getKey("/Height");
  if (!Subtype.isName() || Subtype.getName() != "/Image" || !Width.isInteger() || !Height.isInteger() ||
      Width.getIntValue() != (long long)Expected.Width || Height.getIntValue() != (long long)Expected.Height)
    return false;
  if (!Expected.Copied) return true;
  const std::shared_ptr<Buffer> Data = Image.getRawStreamData();
  const std::string Stream(reinterpret_cast<const char*>(Data->getBuffer()), Data->getSize());
  return EndsWith(Stream, Expected.Data);
}

}  // namespace

bool PdfHoldsPageImages(const std::string& Pdf, const std::vector<std::string>& Tiffs, int PageCount) {
  try {
    std::vector<TExpectedImage> Expected;
    for (const std::string& Tiff : Tiffs)
      if (!TTiffBytes(Tiff).Pages(Expected)) return false;
    if (int(Expected.size()) != PageCount) return false;
    QPDF Document;
    Document.setSuppressWarnings(true);
    Document.processMemoryFile("stored document", Pdf.data(), Pdf.size());
    const std::vector<QPDFObjectHandle>& Pages = Document.getAllPages();
    if (Pages.size() != Expected.size()) return false;
    for (size_t I = 0; I < Pages.size(); ++I)
      if (!PageHolds(Pages[I], Expected[I])) return false;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
