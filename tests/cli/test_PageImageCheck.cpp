// The check that a stored document holds the pages it is taken for, on PDFs that
// ScanBinder really binds from TIFF files of every layout it copies or decodes: each
// passes for its own pages and fails for another count or another size, and, where the
// data is copied as it is, for other content or another order.

#include <gtest/gtest.h>

#include <filesystem>

#include "uDorviPageImageCheck.h"
#include "uTestProgram.h"
#include "uTestTiff.h"

namespace fs = std::filesystem;

namespace {

TEST(PageImageCheck, APdfHoldsTheImagesItWasBoundFromAndNoOthers) {
  TTestImage Fax;
  Fax.Compression = COMPRESSION_CCITTFAX4;
  TTestImage FaxLowBitFirst = Fax;
  FaxLowBitFirst.FillOrder = FILLORDER_LSB2MSB;
  TTestImage Group3 = Fax;
  Group3.Compression = COMPRESSION_CCITTFAX3;
  TTestImage Jpeg;
  Jpeg.Compression = COMPRESSION_JPEG;
  Jpeg.Photometric = PHOTOMETRIC_MINISBLACK;
  Jpeg.BitsPerSample = 8;
  TTestImage Lzw = Jpeg;
  Lzw.Compression = COMPRESSION_LZW;
  TTestImage Strips = Fax;  // several strips: decoded and coded anew
  Strips.RowsPerStrip = 16;
  TTestImage Plain;  // uncompressed: decoded and coded anew
  const struct { const char* Name; TTestImage Image; } Cases[] = {
      {"G4", Fax}, {"G4 low bit first", FaxLowBitFirst}, {"G3", Group3}, {"JPEG", Jpeg},
      {"LZW", Lzw}, {"G4 in strips", Strips}, {"uncompressed", Plain},
  };
  TTempFolder Work;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTestImage Other = C.Image;
    Other.Seed = 2;
    TTestImage Wider = C.Image;
    Wider.Width += 8;
    const std::string A = Work.Path() + "a.tif", B = Work.Path() + "b.tif", W = Work.Path() + "w.tif";
    ASSERT_TRUE(WriteTestTiff(A, {C.Image}));
    ASSERT_TRUE(WriteTestTiff(B, {Other, C.Image}));
    ASSERT_TRUE(WriteTestTiff(W, {Wider}));
    WriteFile(Work.Path() + "list.txt", A + "\r\n" + B + "\r\n");
    const TRunResult Bound = RunProgram({ProgramPath("ScanBinder"), "-p" + Work.Path() + "ab.pdf",
                                         "-c" + Work.Path() + "list.txt"},
                                        TTestHome());
    ASSERT_EQ(Bound.ExitStatus, 0) << Bound.Err;
    const std::string Pdf = ReadFile(Work.Path() + "ab.pdf");
    const std::string TiffA = ReadFile(A), TiffB = ReadFile(B), TiffW = ReadFile(W);
    // Other content of the same size is told apart where the data is copied; a decoded
    // page is checked by its size alone.
    const bool Copied = std::string(C.Name) != "G4 in strips" && std::string(C.Name) != "uncompressed";
    EXPECT_TRUE(PdfHoldsPageImages(Pdf, {TiffA, TiffB}, 3));
    EXPECT_EQ(PdfHoldsPageImages(Pdf, {TiffB, TiffA}, 3), !Copied);
    EXPECT_FALSE(PdfHoldsPageImages(Pdf, {TiffA, TiffB}, 2));
    EXPECT_FALSE(PdfHoldsPageImages(Pdf, {TiffA}, 1));
    EXPECT_FALSE(PdfHoldsPageImages(Pdf, {TiffW, TiffB}, 3));
    ASSERT_TRUE(WriteTestTiff(A, {Other}));
    EXPECT_EQ(PdfHoldsPageImages(Pdf, {ReadFile(A), TiffB}, 3), !Copied);
  }
}

}  // namespace
