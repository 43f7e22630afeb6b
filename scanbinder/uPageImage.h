#pragma once
// One page image as it goes into the PDF: its pixel size, its size on paper and where
// its data lies: copied from the TIFF as it is (CCITT fax, JPEG, LZW), or decoded and
// compressed again into the scratch file (bilevel pages as G4 fax data, others with
// Flate).

#include <cstdint>
#include <string>

enum class TImageFilter { CCITTFax, DCT, LZW, Flate };

struct TPageImage {
  uint32_t Width = 0;
  uint32_t Height = 0;
  double WidthPt = 0;   // page size in points
  double HeightPt = 0;
  TImageFilter Filter = TImageFilter::Flate;
  int Components = 1;         // 1 gray, 3 RGB; with a palette: indexes
  int BitsPerComponent = 1;   // 1, 2, 4, 8 or 16
  std::string Palette;        // RGB triples of an indexed image, else empty
  // Fax parameters: K < 0 two-dimensional (G4), 0 one-dimensional, > 0 mixed.
  int K = -1;
  bool BlackIs1 = false;
  bool EncodedByteAlign = false;
  // Rows the copied data holds when more than Height (a JPEG strip coded with all the
  // rows of its strip): the image is drawn that much taller, the rows beyond Height below
  // the page's edge; 0 otherwise.
  uint32_t DataRows = 0;
  // JPEG of RGB samples without a colour transform.
  bool NoColorTransform = false;
  // LZW: 2 when the samples are stored as differences from their left neighbour.
  int Predictor = 1;
  // Gray samples with 0 as white, shown through an inverted decode range.
  bool Inverted = false;
  // The data: Prefix followed by Length bytes from Offset on (bit-reversed when
  // ReverseBits) of the file Source (data copied as it is) or, when Spooled, of the
  // scratch file that decoded pages are compressed into. Read while the PDF is written,
  // so that no page is held in memory.
  bool Spooled = false;
  std::string Source;
  uint64_t Offset = 0;
  uint64_t Length = 0;
  bool ReverseBits = false;
  std::string Prefix;
  // Content operators drawn over the image: the page's invisible text layer (empty when
  // recognition is off or found nothing).
  std::string TextLayer;
  // Degrees clockwise (0, 90, 180 or 270) that a viewer turns the page to show it: set
  // only when recognition found the page turned and rotation was asked for.
  int Rotate = 0;
};
