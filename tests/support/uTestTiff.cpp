/*
 * Builds image samples from a seed, writes them as TIFF pages through libtiff, and patches the
 * bytes of finished files held in memory. WriteTestTiff sets a page's tags, takes the samples from
 * TestSamples and cuts them into tiles, planes or strips before it closes the page. RowBytes gives
 * the row length that the generators and the writers share, so both must keep using it. The
 * old-style LZW writer codes its strip by hand and hands libtiff the raw bytes. The tag setters
 * work without libtiff: FindEntry locates the directory entry, and Get and Put read and write
 * little-endian numbers there.
 */
#include "uTestTiff.h"

#include <algorithm>
#include <cstring>

namespace {

// A linear congruential generator that wraps modulo 2^32, so a given start state yields the same
// content on every run. The low 8 bits are dropped because they repeat after short periods; the
// result has 24 bits.
uint32_t NextRandom(uint32_t& State) {
  State = State * 1664525u + 1013904223u;
  return State >> 8;
}

// Bits are rounded up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes. The cast
// comes first so that the product is not cut to 32 bits.
size_t RowBytes(const TTestImage& I) {
  return (size_t(I.Width) * I.BitsPerSample * I.SamplesPerPixel + 7) / 8;
}

// Lines of 5 x 7 "glyphs" scaled three times, each glyph a random bit pattern.
void TextLike(const TTestImage& I, std::string& Data) {
  const size_t Stride = RowBytes(I);
  uint32_t State = I.Seed * 2654435761u + 7;
  const uint32_t Cell = 18, Band = 40, Margin = 24;
  // A glyph is 7 * 3 = 21 rows high and 5 * 3 = 15 pixels wide, and the loops stop before one
  // would cross the edge. An image of 45 rows or fewer gets no text at all, since 24 + 21 < 45
  // fails.
  for (uint32_t Top = Margin; Top + 21 < I.Height; Top += Band)
    for (uint32_t Left = Margin; Left + 15 < I.Width - Margin / 2; Left += Cell) {
      const uint32_t Glyph = NextRandom(State);
      if (Glyph % 9 == 0) continue;  // a blank between words
      // The 35 cells of a glyph draw on bits 0 to 22 of the 24 random ones, so cell 23 repeats bit
      // 0. Pixels are set from the top bit of each byte down.
      for (uint32_t Gy = 0; Gy < 7; ++Gy)
        for (uint32_t Gx = 0; Gx < 5; ++Gx)
          if ((Glyph >> ((Gy * 5 + Gx) % 23)) & 1)
            for (uint32_t Y = Top + 3 * Gy; Y < Top + 3 * Gy + 3; ++Y)
              for (uint32_t X = Left + 3 * Gx; X < Left + 3 * Gx + 3; ++X)
                Data[Y * Stride + X / 8] |= char(0x80 >> (X % 8));
    }
}

// Gradients with noise: every sample value occurs, neighbours differ.
void Continuous(const TTestImage& I, std::string& Data) {
  uint32_t State = I.Seed * 40503u + 3;
  const uint32_t Max = (1u << I.BitsPerSample) - 1;
  const size_t Stride = RowBytes(I);
  for (uint32_t Y = 0; Y < I.Height; ++Y)
    for (uint32_t X = 0; X < I.Width; ++X)
      for (uint32_t S = 0; S < I.SamplesPerPixel; ++S) {
        // The mask makes the gradient wrap within the sample's range: at 8 bits, X = 40 in row 0
        // gives 280 plus noise of 0 to 4, stored as 24 to 28.
        const uint32_t Value = (X * 7 + Y * 3 + S * 50 + NextRandom(State) % 5) & Max;
        const size_t Bit = (size_t(X) * I.SamplesPerPixel + S) * I.BitsPerSample;
        char* Row = Data.data() + Y * Stride;
        if (I.BitsPerSample == 16) {
          const uint16_t V = uint16_t(Value);
          std::memcpy(Row + Bit / 8, &V, 2);  // host order, as libtiff takes it
        } else if (I.BitsPerSample == 8) {
          Row[Bit / 8] = char(Value);
        } else {
          // Samples below 8 bits are packed from the high end: at 4 bits, X = 3 of a gray row
          // starts at bit 12, which is byte 1 with shift 8 - 4 - 4 = 0. The OR relies on the
          // buffer starting as zeros.
          Row[Bit / 8] |= char(Value << (8 - I.BitsPerSample - Bit % 8));
        }
      }
}

}  // namespace

std::string TestSamples(const TTestImage& I) {
  // The zero fill is both the blank page and the ground on which the generators only set bits.
  std::string Data(RowBytes(I) * I.Height, '\0');
  if (I.Blank) return Data;
  if (I.BitsPerSample == 1 && I.SamplesPerPixel == 1 && I.Photometric != PHOTOMETRIC_PALETTE && !I.Noise)
    TextLike(I, Data);
  else
    Continuous(I, Data);
  return Data;
}

bool WriteTestTiff(const std::string& FileName, const std::vector<TTestImage>& Pages) {
  TIFF* Tif = TIFFOpen(FileName.c_str(), "w");
  if (!Tif) return false;
  // After a failed write the && skips the later ones, yet the loop runs on and the file is still
  // closed.
  bool Ok = true;
  for (const TTestImage& I : Pages) {
    TIFFSetField(Tif, TIFFTAG_IMAGEWIDTH, I.Width);
    TIFFSetField(Tif, TIFFTAG_IMAGELENGTH, I.Height);
    TIFFSetField(Tif, TIFFTAG_BITSPERSAMPLE, I.BitsPerSample);
    TIFFSetField(Tif, TIFFTAG_SAMPLESPERPIXEL, I.SamplesPerPixel);
    TIFFSetField(Tif, TIFFTAG_PLANARCONFIG, I.Planar);
    if (I.ExtraSamples > 0) {
      const std::vector<uint16_t> Types(I.ExtraSamples, EXTRASAMPLE_UNASSALPHA);
      TIFFSetField(Tif, TIFFTAG_EXTRASAMPLES, I.ExtraSamples, Types.data());
    }
    // Compression goes before the predictor, fax and JPEG tags, because libtiff knows those only
    // once their codec is chosen.
    TIFFSetField(Tif, TIFFTAG_COMPRESSION, I.Compression);
    TIFFSetField(Tif, TIFFTAG_PHOTOMETRIC, I.Photometric);
    TIFFSetField(Tif, TIFFTAG_FILLORDER, I.FillOrder);
    if (I.Predictor != PREDICTOR_NONE) TIFFSetField(Tif, TIFFTAG_PREDICTOR, I.Predictor);
    if (I.Compression == COMPRESSION_CCITTFAX3) TIFFSetField(Tif, TIFFTAG_GROUP3OPTIONS, I.Group3Options);
    if (I.Compression == COMPRESSION_JPEG) {
      TIFFSetField(Tif, TIFFTAG_JPEGQUALITY, 85);
      // The samples are generated as RGB; this mode has libtiff convert them to YCbCr while it
      // encodes.
      if (I.Photometric == PHOTOMETRIC_YCBCR) TIFFSetField(Tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (I.Resolution > 0) {
      TIFFSetField(Tif, TIFFTAG_XRESOLUTION, I.Resolution);
      TIFFSetField(Tif, TIFFTAG_YRESOLUTION, I.Resolution);
      TIFFSetField(Tif, TIFFTAG_RESOLUTIONUNIT, I.ResolutionUnit);
    }
    if (I.Photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(Tif, TIFFTAG_INKSET, INKSET_CMYK);
    if (I.Photometric == PHOTOMETRIC_PALETTE) {
      const size_t N = size_t(1) << I.BitsPerSample;
      std::vector<uint16_t> R(N), G(N), B(N);
      for (size_t K = 0; K < N; ++K) {
        // Red rises and green falls over the full 16-bit range, while blue jumps about. With 16
        // entries, entry 5 gets 21845, 43690 and (485 % 16) * 257 = 1285.
        R[K] = uint16_t(K * 65535 / (N - 1));
        G[K] = uint16_t((N - 1 - K) * 257 * 255 / (N - 1));
        B[K] = uint16_t((K * 97 % N) * 257);
      }
      TIFFSetField(Tif, TIFFTAG_COLORMAP, R.data(), G.data(), B.data());
    }
    const std::string Data = TestSamples(I);
    const size_t Stride = RowBytes(I);
    if (I.TileSize > 0) {
      TIFFSetField(Tif, TIFFTAG_TILEWIDTH, I.TileSize);
      TIFFSetField(Tif, TIFFTAG_TILELENGTH, I.TileSize);
      const size_t TileRow = (size_t(I.TileSize) * I.BitsPerSample * I.SamplesPerPixel + 7) / 8;
      std::string Tile(TileRow * I.TileSize, '\0');
      // Tiles are a multiple of 16 pixels wide, so each one starts on a whole byte.
      const size_t PixelBits = size_t(I.BitsPerSample) * I.SamplesPerPixel;
      for (uint32_t Ty = 0; Ty < I.Height; Ty += I.TileSize)
        for (uint32_t Tx = 0; Tx < I.Width; Tx += I.TileSize) {
          // Cleared for each tile, so that an edge tile is padded with zeros and not with the
          // remains of the one before.
          std::fill(Tile.begin(), Tile.end(), '\0');
          for (uint32_t Y = Ty; Y < std::min(I.Height, Ty + I.TileSize); ++Y) {
            // At the right edge only the pixels that exist are copied: width 70 with tiles of 32
            // leaves 6 for the third tile, at 1 bit one byte.
            const uint32_t W = std::min(I.Width - Tx, I.TileSize);
            std::memcpy(&Tile[(Y - Ty) * TileRow], &Data[Y * Stride + Tx * PixelBits / 8], (W * PixelBits + 7) / 8);
          }
          Ok = Ok && TIFFWriteTile(Tif, Tile.data(), Tx, Ty, 0, 0) >= 0;
        }
    } else if (I.Planar == PLANARCONFIG_SEPARATE) {
      // One strip per plane: the samples of each plane gathered from the interleaved rows.
      TIFFSetField(Tif, TIFFTAG_ROWSPERSTRIP, I.Height);
      const size_t SampleBytes = I.BitsPerSample / 8;
      std::string Plane(size_t(I.Width) * I.Height * SampleBytes, '\0');
      for (uint16_t S = 0; S < I.SamplesPerPixel; ++S) {
        // Whole-byte samples leave no row padding, so P can run across the rows. In RGB, green of
        // pixel 2 is sample 2 * 3 + 1 = 7.
        for (size_t P = 0; P < size_t(I.Width) * I.Height; ++P)
          std::memcpy(&Plane[P * SampleBytes], &Data[(P * I.SamplesPerPixel + S) * SampleBytes], SampleBytes);
        Ok = Ok && TIFFWriteEncodedStrip(Tif, S, Plane.data(), tmsize_t(Plane.size())) >= 0;
      }
    } else {
      const uint32_t Rows = I.RowsPerStrip ? I.RowsPerStrip : I.Height;
      TIFFSetField(Tif, TIFFTAG_ROWSPERSTRIP, Rows);
      // The last strip may be short: 48 rows in strips of 20 give 20, 20 and 8.
      for (uint32_t Y = 0, S = 0; Y < I.Height; Y += Rows, ++S) {
        const uint32_t N = std::min(Rows, I.Height - Y);
        Ok = Ok && TIFFWriteEncodedStrip(Tif, S, const_cast<char*>(Data.data()) + Y * Stride,
                                         tmsize_t(N * Stride)) >= 0;
      }
    }
    // Ends the page and starts an empty directory, which is why each page sets its tags anew.
    Ok = Ok && TIFFWriteDirectory(Tif);
  }
  TIFFClose(Tif);
  return Ok;
}

bool WriteOldStyleLzwTiff(const std::string& FileName, const TTestImage& I) {
  // Literal codes only, 9 bits each, low bit first; a clear code every 250 samples keeps
  // the table below 512 entries, so the code width never grows.
  const std::string Samples = TestSamples(I);
  std::string Coded;
  uint32_t Bits = 0, Count = 0;
  // Fewer than 8 bits wait between calls, so a code never overflows Bits. The first code, 256,
  // leaves byte 0 and a pending 1 bit; libtiff recognises the old style by these two.
  auto Put = [&](uint32_t Code) {
    Bits |= Code << Count;
    for (Count += 9; Count >= 8; Count -= 8, Bits >>= 8) Coded += char(Bits & 0xFF);
  };
  for (size_t P = 0; P < Samples.size(); ++P) {
    // 256 clears the table, also ahead of the first sample; 257 below ends the data.
    if (P % 250 == 0) Put(256);
    Put(uint8_t(Samples[P]));
  }
  Put(257);
  if (Count > 0) Coded += char(Bits & 0xFF);

  TIFF* Tif = TIFFOpen(FileName.c_str(), "w");
  if (!Tif) return false;
  TIFFSetField(Tif, TIFFTAG_IMAGEWIDTH, I.Width);
  TIFFSetField(Tif, TIFFTAG_IMAGELENGTH, I.Height);
  TIFFSetField(Tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(Tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(Tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(Tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(Tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(Tif, TIFFTAG_ROWSPERSTRIP, I.Height);
  const bool Ok = TIFFWriteRawStrip(Tif, 0, Coded.data(), tmsize_t(Coded.size())) >= 0 &&
                  TIFFWriteDirectory(Tif);
  TIFFClose(Tif);
  return Ok;
}

namespace {

uint32_t Get(const std::string& F, size_t At, int Bytes) {
  uint32_t V = 0;
  // Starts at the highest byte: 2C 01 reads as 0x012C = 300. The cast keeps bytes from 0x80 up
  // from being sign-extended.
  for (int B = Bytes - 1; B >= 0; --B) V = (V << 8) | uint8_t(F[At + B]);
  return V;
}

void Put(std::string& F, size_t At, uint32_t V, int Bytes) {
  for (int B = 0; B < Bytes; ++B) F[At + B] = char((V >> (8 * B)) & 0xFF);
}

// The offset of the tag's 12-byte entry in the first directory, or 0.
size_t FindEntry(const std::string& F, uint16_t Tag) {
  // The length 4 is given because the signature ends in a zero byte. Offset 0 can mean "not
  // found", as the header lies there.
  if (F.size() < 8 || F.compare(0, 4, std::string("II*\0", 4)) != 0) return 0;
  const size_t Ifd = Get(F, 4, 4);
  if (Ifd + 2 > F.size()) return 0;
  const uint32_t N = Get(F, Ifd, 2);
  // Entries follow the 2-byte count, so with the directory at 8 the third one is at 8 + 2 + 24 =
  // 34. An entry cut off by the end of the file is not examined.
  for (uint32_t E = 0; E < N && Ifd + 2 + 12 * (E + 1) <= F.size(); ++E)
    if (Get(F, Ifd + 2 + 12 * E, 2) == Tag) return Ifd + 2 + 12 * E;
  return 0;
}

}  // namespace

bool SetTiffTag(std::string& F, uint16_t Tag, uint32_t Value, uint32_t Denominator) {
  const size_t E = FindEntry(F, Tag);
  if (E == 0) return false;
  const uint32_t Type = Get(F, E + 2, 2);
  if (Type == TIFF_RATIONAL) {
    // A rational does not fit the entry's 4-byte value field, which holds the offset of its two
    // numbers instead.
    const size_t At = Get(F, E + 8, 4);
    if (At + 8 > F.size()) return false;
    Put(F, At, Value, 4);
    Put(F, At + 4, Denominator, 4);
    return true;
  }
  if (Type != TIFF_SHORT && Type != TIFF_LONG) return false;
  // The type becomes LONG so that all 32 bits of Value count even where a SHORT stood; the entry's
  // count stays as it was.
  Put(F, E + 2, TIFF_LONG, 2);
  Put(F, E + 8, Value, 4);
  return true;
}

bool SetTiffTagCount(std::string& F, uint16_t Tag, uint32_t Count) {
  const size_t E = FindEntry(F, Tag);
  if (E == 0) return false;
  // Only the count changes; type and value or offset stay, so a reader takes the first Count
  // values of the same array.
  Put(F, E + 4, Count, 4);
  return true;
}
