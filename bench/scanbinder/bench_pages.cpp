// Writes benchmark page images: COUNT single-page TIFFs of distinct content in documents
// of PAGES pages, as OUT/docNNN/NNNNNNNN.TIF, with one list file OUT/docNNN.txt per
// document (CR LF lines) as the converter hands them to ScanBinder.
//   bench_pages OUT COUNT PAGES g4|g4-strips|lzw-gray|jpeg
// g4-strips: the G4 pages in strips of 64 rows, as many scanners and tiffcp write them.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "uTestTiff.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: bench_pages OUT COUNT PAGES g4|g4-strips|lzw-gray|jpeg\n");
    return 2;
  }
  const std::filesystem::path Out = argv[1];
  const int Count = std::stoi(argv[2]), PerDoc = std::stoi(argv[3]);
  const std::string Kind = argv[4];
  TTestImage Image;
  if (Kind == "g4" || Kind == "g4-strips") {
    Image.Compression = COMPRESSION_CCITTFAX4;  // A4 at 300 dpi
    Image.Width = 2480;
    Image.Height = 3508;
    if (Kind == "g4-strips") Image.RowsPerStrip = 64;
  } else if (Kind == "lzw-gray" || Kind == "jpeg") {
    Image.Width = 1240;  // A4 at 150 dpi
    Image.Height = 1754;
    Image.Resolution = 150;
    Image.BitsPerSample = 8;
    if (Kind == "lzw-gray") {
      Image.Compression = COMPRESSION_LZW;
      Image.Photometric = PHOTOMETRIC_MINISBLACK;
    } else {
      Image.Compression = COMPRESSION_JPEG;
      Image.Photometric = PHOTOMETRIC_YCBCR;
      Image.SamplesPerPixel = 3;
    }
  } else {
    std::fprintf(stderr, "unknown kind %s\n", Kind.c_str());
    return 2;
  }
  for (int Doc = 0; Doc * PerDoc < Count; ++Doc) {
    char Name[32];
    std::snprintf(Name, sizeof Name, "doc%03d", Doc);
    const std::filesystem::path Dir = Out / Name;
    std::filesystem::create_directories(Dir);
    std::ofstream List(Out / (std::string(Name) + ".txt"), std::ios::binary);
    for (int P = Doc * PerDoc; P < std::min(Count, (Doc + 1) * PerDoc); ++P) {
      char File[32];
      std::snprintf(File, sizeof File, "%08d.TIF", P + 1);
      Image.Seed = uint32_t(P + 1);
      if (!WriteTestTiff((Dir / File).string(), {Image})) return 1;
      List << (Dir / File).string() << "\r\n";
    }
  }
  return 0;
}
