#include "uSamplePages.h"

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "uFileWriter.h"
#include "uSampleRandom.h"

// Writes the tags of a one-sample image in one strip and the strip itself.
static bool WriteStrip(TIFF* Tif, int Width, int Height, double Dpi, int Bits, uint16_t Compression,
                       uint16_t Photometric, std::vector<uint8_t>& Data) {
  TIFFSetField(Tif, TIFFTAG_IMAGEWIDTH, Width);
  TIFFSetField(Tif, TIFFTAG_IMAGELENGTH, Height);
  TIFFSetField(Tif, TIFFTAG_BITSPERSAMPLE, Bits);
  TIFFSetField(Tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(Tif, TIFFTAG_COMPRESSION, Compression);
  if (Compression == COMPRESSION_JPEG) TIFFSetField(Tif, TIFFTAG_JPEGQUALITY, 75);
  TIFFSetField(Tif, TIFFTAG_PHOTOMETRIC, Photometric);
  if (Bits == 1) TIFFSetField(Tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(Tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(Tif, TIFFTAG_ROWSPERSTRIP, Height);
  TIFFSetField(Tif, TIFFTAG_XRESOLUTION, Dpi);
  TIFFSetField(Tif, TIFFTAG_YRESOLUTION, Dpi);
  TIFFSetField(Tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  const tmsize_t Size = static_cast<tmsize_t>(Data.size());
  return TIFFWriteEncodedStrip(Tif, 0, Data.data(), Size) == Size;
}

bool WriteG4Strip(TIFF* Tif, int Width, int Height, double Dpi, std::vector<uint8_t>& Bits) {
  return WriteStrip(Tif, Width, Height, Dpi, 1, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, Bits);
}

// Writes a TIFF file whose one strip WriteStrip writes; raises std::runtime_error naming
// the file and the system's reason when any of it cannot be written. libtiff reports a
// failed write of its directory only through TIFFFlush and never the close, so the file
// is flushed first and closed through a descriptor of our own.
static void WriteTiffFile(const std::string& FileName, const std::function<bool(TIFF*)>& WriteStrip) {
  const int Fd = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (Fd < 0) throw std::runtime_error(WriteErrorText(FileName, errno));
  const int Own = ::dup(Fd);
  TIFF* Tif = Own < 0 ? nullptr : TIFFFdOpen(Fd, FileName.c_str(), "w");
  if (!Tif) {
    const int Error = errno ? errno : EIO;
    ::close(Fd);
    if (Own >= 0) ::close(Own);
    throw std::runtime_error(WriteErrorText(FileName, Error));
  }
  errno = 0;
  bool Ok = WriteStrip(Tif) && TIFFFlush(Tif) == 1;
  int Error = errno ? errno : EIO;
  TIFFClose(Tif);  // closes Fd; Own is now the file's last descriptor
  if (::close(Own) != 0 && Ok) {
    Ok = false;
    Error = errno;
  }
  if (!Ok) throw std::runtime_error(WriteErrorText(FileName, Error));
}

void WritePageFile(const std::string& FileName, int Width, int Height, double Dpi, std::vector<uint8_t>& Bits) {
  WriteTiffFile(FileName, [&](TIFF* Tif) { return WriteG4Strip(Tif, Width, Height, Dpi, Bits); });
}

void WriteGrayJpegPageFile(const std::string& FileName, int Width, int Height, double Dpi,
                           std::vector<uint8_t>& Gray) {
  WriteTiffFile(FileName, [&](TIFF* Tif) {
    return WriteStrip(Tif, Width, Height, Dpi, 8, COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK, Gray);
  });
}

TSamplePageWriter::TSamplePageWriter(uint64_t Seed)
    : FSeed(Seed), FBits(static_cast<size_t>(Stride) * Height, 0) {}

void TSamplePageWriter::FillRect(int x, int y, int w, int h) {
  x = std::clamp(x, 0, Width);
  y = std::clamp(y, 0, Height);
  w = std::min(w, Width - x);
  h = std::min(h, Height - y);
  if (w <= 0 || h <= 0) return;
  // The band is noted after clipping, so ClearDirty can never reach past the buffer.
  FDirty.push_back({y, h});
  for (int r = y; r < y + h; ++r) {
    uint8_t* Row = &FBits[static_cast<size_t>(r) * Stride];
    int c = x;
    const int End = x + w;
    // Single bits up to a byte boundary, then whole bytes, then the remaining bits. The top rule
    // runs from 150 to 2330: bits 150 and 151, 272 full bytes from 152, then bits 2328 and 2329.
    for (; c < End && (c & 7); ++c) Row[c >> 3] |= static_cast<uint8_t>(0x80 >> (c & 7));
    if (End - c >= 8) {
      std::memset(Row + (c >> 3), 0xFF, static_cast<size_t>((End - c) >> 3));
      c += (End - c) & ~7;
    }
    for (; c < End; ++c) Row[c >> 3] |= static_cast<uint8_t>(0x80 >> (c & 7));
  }
}

// Seven segments: a top, b upper right, c lower right, d bottom, e lower left,
// f upper left, g middle.
void TSamplePageWriter::DrawDigit(int Digit, int x, int y, int w, int h, int t) {
  static const uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                        0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  // Digit must be 0 to 9, as it indexes the table unchecked. Bit 0 stands for segment a, and so on
  // up to bit 6 for g.
  const uint8_t S = kSegments[Digit];
  const int Half = h / 2;
  if (S & 0x01) FillRect(x, y, w, t);
  // The uprights run half a thickness past the middle so that they meet the middle bar. With h =
  // 616 and t = 58 this one ends at y + 337, just where the bar from y + 279 ends.
  if (S & 0x02) FillRect(x + w - t, y, t, Half + t / 2);
  if (S & 0x04) FillRect(x + w - t, y + Half - t / 2, t, h - Half + t / 2);
  if (S & 0x08) FillRect(x, y + h - t, w, t);
  if (S & 0x10) FillRect(x, y + Half - t / 2, t, h - Half + t / 2);
  if (S & 0x20) FillRect(x, y, t, Half + t / 2);
  if (S & 0x40) FillRect(x, y + Half - t / 2, w, t);
}

void TSamplePageWriter::ClearDirty() {
  for (const TRect& R : FDirty)
    std::memset(&FBits[static_cast<size_t>(R.y) * Stride], 0, static_cast<size_t>(R.h) * Stride);
  FDirty.clear();
}

void TSamplePageWriter::Write(const std::string& FileName, int Number) {
  // Rules at top and bottom, a header bar, lines of "text" whose lengths depend on the
  // number, and the number itself in large seven-segment digits. No vertical rules: the
  // coder passes white rows quickly, and a row crossed by a line is no longer white.
  const int Margin = 150;
  FillRect(Margin, Margin, Width - 2 * Margin, 6);
  FillRect(Margin, Height - Margin - 6, Width - 2 * Margin, 6);
  FillRect(Margin + 80, Margin + 80, 900, 40);

  TSampleRandom Random(FSeed * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(Number));
  const int TextLines = 8 + Random.Below(10);
  for (int i = 0; i < TextLines; ++i) {
    int x = Margin + 80;
    const int y = Margin + 220 + i * 60;
    while (x < Width - Margin - 200) {
      const int Word = 40 + Random.Below(160);
      FillRect(x, y, std::min(Word, Width - Margin - 80 - x), 22);
      x += Word + 25;
    }
  }

  const std::string Digits = std::to_string(Number);
  const int n = static_cast<int>(Digits.size());
  const int Cell = std::min(440, (Width - 2 * Margin - 160) / n);
  const int w = Cell * 4 / 5, h = w * 7 / 4, t = std::max(12, w / 6);
  int x = (Width - Cell * n) / 2 + (Cell - w) / 2;
  const int y = (Height - h) / 2 + 200;
  for (char c : Digits) {
    DrawDigit(c - '0', x, y, w, h, t);
    x += Cell;
  }

  try {
    WritePageFile(FileName, Width, Height, 300.0, FBits);
  } catch (...) {
    ClearDirty();
    throw;
  }
  ClearDirty();
}

void WriteTinySamplePage(const std::string& FileName, int Number) {
  constexpr int W = 64, H = 90, Stride = W / 8;
  std::vector<uint8_t> Bits(static_cast<size_t>(Stride) * H, 0);
  // A rule at the top, then the number's 32 bits as 4 x 4 blocks, eight to a row.
  std::memset(Bits.data() + Stride * 4, 0xFF, Stride);
  const auto N = static_cast<uint32_t>(Number);
  for (int b = 0; b < 32; ++b) {
    if (!((N >> b) & 1u)) continue;
    const int x = 4 + (b % 8) * 7, y = 12 + (b / 8) * 7;
    for (int r = y; r < y + 4; ++r)
      for (int c = x; c < x + 4; ++c) Bits[static_cast<size_t>(r) * Stride + c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
  }
  WritePageFile(FileName, W, H, 8.0, Bits);
}
