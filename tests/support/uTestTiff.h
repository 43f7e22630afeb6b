#pragma once
// Writes TIFF files of generated content in every layout ScanBinder meets: bilevel fax,
// JPEG, gray, palette and RGB images, one or several strips, one or several pages.

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

struct TTestImage {
  uint32_t Width = 64;
  uint32_t Height = 48;
  uint16_t Compression = COMPRESSION_NONE;
  uint16_t Photometric = PHOTOMETRIC_MINISWHITE;
  uint16_t BitsPerSample = 1;
  uint16_t SamplesPerPixel = 1;
  uint32_t RowsPerStrip = 0;  // 0: the whole image in one strip
  uint32_t TileSize = 0;      // > 0: tiles of this size instead of strips
  uint16_t FillOrder = FILLORDER_MSB2LSB;
  uint32_t Group3Options = 0;
  uint16_t Predictor = PREDICTOR_NONE;  // LZW and Deflate: 2 stores differences
  uint16_t Planar = PLANARCONFIG_CONTIG;  // separate: one plane per sample (8 bits and up)
  uint16_t ExtraSamples = 0;  // the last samples are this many of unassociated alpha
  float Resolution = 300;     // 0: no resolution tags
  uint16_t ResolutionUnit = RESUNIT_INCH;
  uint32_t Seed = 1;          // different seeds give different content
  bool Noise = false;         // bilevel: samples that vary like a gray image's, no text
  bool Blank = false;         // every sample 0 (white on a min-is-white page)
};

// The samples of the image as libtiff takes them: rows of packed samples, each row
// padded to a whole byte. Bilevel images look like lines of text unless Noise is set.
std::string TestSamples(const TTestImage& Image);

// Writes the pages into one TIFF file; false when it cannot be written.
bool WriteTestTiff(const std::string& FileName, const std::vector<TTestImage>& Pages);

// Writes one 8-bit gray page in one strip coded as old-style LZW (codes low bit first),
// which libtiff reads but no longer writes.
bool WriteOldStyleLzwTiff(const std::string& FileName, const TTestImage& Image);

// Changes a tag of the first directory of a classic little-endian TIFF held in File:
// SHORT and LONG tags get Value (as a LONG), RATIONAL tags Value / Denominator. False
// when the tag is not there.
bool SetTiffTag(std::string& File, uint16_t Tag, uint32_t Value, uint32_t Denominator = 1);
// Changes the count of values of a tag of the first directory (a shorter array).
bool SetTiffTagCount(std::string& File, uint16_t Tag, uint32_t Count);
