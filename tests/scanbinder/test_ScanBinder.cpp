// ScanBinder as a program: pixels survive the trip into the PDF unchanged (checked with
// an independent reader, poppler's pdfimages), pages keep their order and size, the
// output is deterministic and valid, and bad input gives the contract's exit codes
// without leaving files behind.

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "uTestRun.h"
#include "uTestTiff.h"

namespace fs = std::filesystem;

namespace {

// Runs the ScanBinder program from the build's binary folder as a separate process and judges it
// by its exit code, the PDF it writes and the files it leaves. The fixture gives a test its own
// temporary folder, the one piece of state its methods share: Tiff puts source images there, then
// Bind lists them and starts the program. Results are read back in two ways, through QPDF for the
// structure of the PDF and through pdfimages for its pixels, which are compared with what libtiff
// reads from the source TIFF. The qpdf and pdfimages programs are started by name, so they have to
// be installed.
const std::string ScanBinder = std::string(DORVI_BIN_DIR) + "/ScanBinder";

// Runs a program with an argument vector, output discarded; its standard error goes to
// ErrFile when given, else nowhere. The status as RunWithFiles gives it.
int RunProgram(const std::vector<std::string>& Args, const std::string& ErrFile = "/dev/null") {
  // The child gets /dev/null for its other streams, so it cannot wait for input. Expected codes in
  // the tests are negative although a process status is a single byte (-3 arrives as 253), so the
  // comparisons count on RunWithFiles giving the status back signed.
  return RunWithFiles(Args, "/dev/null", "/dev/null", ErrFile);
}

// The pixels of one TIFF page as a person sees them (photometric, palette and fill order
// applied), through libtiff's RGBA reader.
std::vector<uint32_t> VisualPixels(const fs::path& File, int Page, uint32_t& Width, uint32_t& Height) {
  // An empty result means failure, and Width and Height may then be untouched, so callers test for
  // empty before they use the sizes. Page counts from 0, as libtiff numbers directories.
  TIFF* Tif = TIFFOpen(File.c_str(), "r");
  if (!Tif || !TIFFSetDirectory(Tif, Page)) {
    if (Tif) TIFFClose(Tif);
    return {};
  }
  TIFFGetField(Tif, TIFFTAG_IMAGEWIDTH, &Width);
  TIFFGetField(Tif, TIFFTAG_IMAGELENGTH, &Height);
  // Widening before the multiplication keeps the product from wrapping at 32 bits.
  std::vector<uint32_t> Pixels(size_t(Width) * Height);
  // The top-left orientation puts the pixel at row R, column C at index R * Width + C, which the
  // comparisons rely on. The final 0 tells libtiff to carry on after a decoding error inside the
  // image, so the result is emptied just when the reader as a whole reports failure.
  if (!TIFFReadRGBAImageOriented(Tif, Width, Height, Pixels.data(), ORIENTATION_TOPLEFT, 0)) Pixels.clear();
  TIFFClose(Tif);
  return Pixels;
}

// Pixels of page Page of Tiff that differ from the image in Back (as pdfimages -tiff
// writes it); SIZE_MAX when either cannot be read or the sizes differ.
size_t PixelDifferences(const fs::path& Tiff, int Page, const fs::path& Back) {
  // The sizes start at 0, so two unreadable files would look equal in size; that is why emptiness
  // is tested before the sizes are compared.
  uint32_t W1 = 0, H1 = 0, W2 = 0, H2 = 0;
  const auto Expected = VisualPixels(Tiff, Page, W1, H1);
  const auto Actual = VisualPixels(Back, 0, W2, H2);
  // SIZE_MAX rather than 0 makes a missing or wrongly sized picture fail a test that expects 0
  // differences.
  if (Expected.empty() || Actual.empty() || W1 != W2 || H1 != H2) return SIZE_MAX;
  size_t Differences = 0;
  // libtiff packs a pixel with alpha in the top byte and the colours in the lower three. The mask
  // drops alpha, so 0xFF102030 and 0x00102030 count as the same pixel.
  for (size_t P = 0; P < Expected.size(); ++P) Differences += (Expected[P] & 0xFFFFFF) != (Actual[P] & 0xFFFFFF);
  return Differences;
}

// Fixture with a fresh folder for each test, deleted with all its contents afterwards. Tests may
// therefore reuse names such as out.pdf without meeting a file from another test.
class ScanBinderTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so this has to be a writable array and not a pointer
    // to a literal. Dir is taken from it after the call, when it holds the real name.
    char Template[] = "/tmp/scanbinder-test-XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    Dir = Template;
  }
  void TearDown() override { fs::remove_all(Dir); }

  // Writes the list file (CR LF lines) and runs ScanBinder on it.
  int Bind(const std::vector<fs::path>& Images, const fs::path& Pdf) {
    // Every call writes list.txt anew, and the file stays in Dir, so tests that look for leftovers
    // name it among the known files. Each path gets its own line, the last one included.
    std::string List;
    for (const fs::path& I : Images) List += I.string() + "\r\n";
    WriteFile(Dir / "list.txt", List);
    // The paths are joined to -p and -c without a space, so each option is a single argument.
    return RunProgram({ScanBinder, "-p" + Pdf.string(), "-c" + (Dir / "list.txt").string()});
  }

  fs::path Tiff(const std::string& Name, const std::vector<TTestImage>& Pages) {
    fs::path File = Dir / Name;
    // The googletest ASSERT macros return without a value and so cannot be used in a function that
    // returns one. A failed write is recorded here, and the test goes on with the path. An
    // existing file of the same name is meant to be replaced, as loops over cases reuse one name.
    EXPECT_TRUE(WriteTestTiff(File, Pages)) << Name;
    return File;
  }

  // Files in Dir other than the named ones.
  std::vector<std::string> Leftovers(std::initializer_list<std::string> Known) {
    // The order of a directory listing is unspecified, so callers compare the result with an empty
    // list; in a failure it shows the unexpected names. Subfolders are reported by name but not
    // entered.
    std::vector<std::string> Extra;
    for (const auto& E : fs::directory_iterator(Dir)) {
      const std::string Name = E.path().filename();
      if (std::find(Known.begin(), Known.end(), Name) == Known.end()) Extra.push_back(Name);
    }
    return Extra;
  }

  // Set by SetUp and valid until TearDown; the other methods build their paths from it.
  fs::path Dir;
};

// Fields not set here keep the defaults of TTestImage, so a case changes just what it is about.
// With 301 columns a bilevel row takes 38 bytes with 5 bits used in the last one, and a 4-bit gray
// row takes 151 bytes with half of the last one used, so mistakes in row padding show.
TTestImage Image(uint16_t Compression, uint16_t Photometric, uint16_t Bits, uint16_t Samples) {
  TTestImage I;
  I.Compression = Compression;
  I.Photometric = Photometric;
  I.BitsPerSample = Bits;
  I.SamplesPerPixel = Samples;
  I.Width = 301;  // rows that do not end on a byte
  I.Height = 157;
  return I;
}

// How the image of a page is stored: "ccitt", "jpeg", "flate", "lzw", or "lzw predictor 2"
// with the predictor's colours and columns checked against the image.
std::string ImageKind(QPDFObjectHandle Page) {
  // Looks for the image under the fixed name /Im0. Anything that does not fit a known kind is
  // returned as text with the details found, so a failed comparison shows what the PDF holds
  // instead.
  QPDFObjectHandle Image = Page.getKey("/Resources").getKey("/XObject").getKey("/Im0");
  if (!Image.isStream()) return "no image";
  QPDFObjectHandle Dict = Image.getDict(), Filter = Dict.getKey("/Filter"), Parms = Dict.getKey("/DecodeParms");
  // An array of filters is not accepted as equal to a single filter; it comes back as "filter
  // [...]" and matches none of the expected kinds.
  if (!Filter.isName()) return "filter " + Filter.unparse();
  const std::string Name = Filter.getName();
  if (Name == "/CCITTFaxDecode") return "ccitt";
  if (Name == "/DCTDecode") return "jpeg";
  // Flate data with decode parameters gets a longer answer than "flate", so a predictor there
  // would fail the cases that expect plain Flate.
  if (Name == "/FlateDecode") return Parms.isNull() ? "flate" : "flate " + Parms.unparse();
  if (Name != "/LZWDecode") return Name;
  if (Parms.isNull()) return "lzw";
  // The predictor works per pixel, so /Colors has to agree with the colour space: 1 for gray, 3
  // for RGB. A wrong /Colors or /Columns would add the wrong neighbour and spoil the pixels.
  // /EarlyChange has to be absent because its default, 1, is the code width rule that TIFF's LZW
  // follows.
  const bool Gray = Dict.getKey("/ColorSpace").unparse() == "/DeviceGray";
  if (Parms.getKey("/Predictor").unparse() == "2" && Parms.getKey("/BitsPerComponent").unparse() == "8" &&
      Parms.getKey("/Colors").unparse() == (Gray ? "1" : "3") &&
      Parms.getKey("/Columns").unparse() == Dict.getKey("/Width").unparse() && !Parms.hasKey("/EarlyChange"))
    return "lzw predictor 2";
  return "lzw " + Parms.unparse();
}

// One image and the way it is expected to be stored. "lzw" means the compressed data was taken
// over and "flate" that it was decoded; "ccitt" fits both a copy and a new G4 coding, so it does
// not tell these two apart.
struct TLosslessCase {
  const char* Name;
  TTestImage Image;
  const char* Encoding;  // as ImageKind gives it
};

// The expected kinds show when LZW data can be copied: 8-bit gray in one strip stays "lzw", but
// the same image in strips of 40 rows (157 rows make 4 strips), with fill order 2, with 16 bits or
// in tiles becomes "flate". A predictor does not stand in the way of a copy. The order matters, as
// the test below picks cases by index.
std::vector<TLosslessCase> LosslessCases() {
  // Takes the image by value and returns the changed copy, so G4 and G3 stay as they are for the
  // cases that follow.
  auto With = [](TTestImage I, auto Change) { Change(I); return I; };
  const TTestImage G4 = Image(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1, 1);
  const TTestImage G3 = Image(COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, 1, 1);
  return {
      {"G4", G4, "ccitt"},
      {"G4 black is zero", With(G4, [](auto& I) { I.Photometric = PHOTOMETRIC_MINISBLACK; }), "ccitt"},
      {"G4 fill order 2", With(G4, [](auto& I) { I.FillOrder = FILLORDER_LSB2MSB; }), "ccitt"},
      {"G4 in strips", With(G4, [](auto& I) { I.RowsPerStrip = 20; }), "ccitt"},
      {"G4 in strips, fill order 2",
       With(G4, [](auto& I) { I.RowsPerStrip = 33; I.FillOrder = FILLORDER_LSB2MSB; }), "ccitt"},
      {"G3 1D", G3, "ccitt"},
      {"G3 1D fill bits", With(G3, [](auto& I) { I.Group3Options = GROUP3OPT_FILLBITS; }), "ccitt"},
      {"G3 2D", With(G3, [](auto& I) { I.Group3Options = GROUP3OPT_2DENCODING; }), "ccitt"},
      {"G3 2D fill bits",
       With(G3, [](auto& I) { I.Group3Options = GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS; }), "ccitt"},
      {"G3 fill order 2", With(G3, [](auto& I) { I.FillOrder = FILLORDER_LSB2MSB; }), "ccitt"},
      {"modified Huffman", Image(COMPRESSION_CCITTRLE, PHOTOMETRIC_MINISWHITE, 1, 1), "ccitt"},
      {"bilevel uncompressed", Image(COMPRESSION_NONE, PHOTOMETRIC_MINISWHITE, 1, 1), "ccitt"},
      {"bilevel PackBits black is zero", Image(COMPRESSION_PACKBITS, PHOTOMETRIC_MINISBLACK, 1, 1), "ccitt"},
      {"gray 8 LZW", Image(COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 8, 1), "lzw"},
      {"gray 8 LZW predictor 2", With(Image(COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 8, 1),
                                      [](auto& I) { I.Predictor = PREDICTOR_HORIZONTAL; }), "lzw predictor 2"},
      {"gray 8 LZW white is zero", Image(COMPRESSION_LZW, PHOTOMETRIC_MINISWHITE, 8, 1), "lzw"},
      {"gray 8 LZW white is zero, predictor 2",
       With(Image(COMPRESSION_LZW, PHOTOMETRIC_MINISWHITE, 8, 1), [](auto& I) { I.Predictor = PREDICTOR_HORIZONTAL; }),
       "lzw predictor 2"},
      {"gray 8 LZW in strips",
       With(Image(COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 8, 1), [](auto& I) { I.RowsPerStrip = 40; }), "flate"},
      {"gray 8 LZW fill order 2",
       With(Image(COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 8, 1), [](auto& I) { I.FillOrder = FILLORDER_LSB2MSB; }),
       "flate"},
      {"gray 16 LZW", Image(COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 16, 1), "flate"},
      {"RGB LZW", Image(COMPRESSION_LZW, PHOTOMETRIC_RGB, 8, 3), "lzw"},
      {"RGB LZW predictor 2",
       With(Image(COMPRESSION_LZW, PHOTOMETRIC_RGB, 8, 3), [](auto& I) { I.Predictor = PREDICTOR_HORIZONTAL; }), "lzw predictor 2"},
      {"gray 4 white is zero", Image(COMPRESSION_NONE, PHOTOMETRIC_MINISWHITE, 4, 1), "flate"},
      {"gray 2 Deflate", Image(COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_MINISBLACK, 2, 1), "flate"},
      {"palette 8 PackBits", Image(COMPRESSION_PACKBITS, PHOTOMETRIC_PALETTE, 8, 1), "flate"},
      {"palette 4 LZW in strips",
       With(Image(COMPRESSION_LZW, PHOTOMETRIC_PALETTE, 4, 1), [](auto& I) { I.RowsPerStrip = 10; }), "flate"},
      {"RGB Deflate", Image(COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_RGB, 8, 3), "flate"},
      {"RGB uncompressed", Image(COMPRESSION_NONE, PHOTOMETRIC_RGB, 8, 3), "flate"},
      {"RGB LZW tiled", With(Image(COMPRESSION_LZW, PHOTOMETRIC_RGB, 8, 3), [](auto& I) { I.TileSize = 64; }), "flate"},
      {"palette 8 tiled", With(Image(COMPRESSION_NONE, PHOTOMETRIC_PALETTE, 8, 1), [](auto& I) { I.TileSize = 48; }),
       "flate"},
      {"RGB in planes", With(Image(COMPRESSION_LZW, PHOTOMETRIC_RGB, 8, 3), [](auto& I) { I.Planar = PLANARCONFIG_SEPARATE; }),
       "flate"},
      // Through the RGBA reader:
      {"CMYK", Image(COMPRESSION_LZW, PHOTOMETRIC_SEPARATED, 8, 4), "flate"},
      {"CMYK in planes", With(Image(COMPRESSION_NONE, PHOTOMETRIC_SEPARATED, 8, 4),
                              [](auto& I) { I.Planar = PLANARCONFIG_SEPARATE; }), "flate"},
      {"gray with alpha", With(Image(COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, 8, 2), [](auto& I) { I.ExtraSamples = 1; }),
       "flate"},
      {"RGB with alpha, tiled", With(Image(COMPRESSION_LZW, PHOTOMETRIC_RGB, 8, 4),
                                     [](auto& I) { I.ExtraSamples = 1; I.TileSize = 64; }), "flate"},
      {"JPEG in strips", With(Image(COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK, 8, 1), [](auto& I) { I.RowsPerStrip = 32; }),
       "flate"},
      // Bilevel pages that are decoded are coded again as G4, unless G4 needs more room
      // than the samples.
      {"G4 in strips, black is zero",
       With(G4, [](auto& I) { I.RowsPerStrip = 16; I.Photometric = PHOTOMETRIC_MINISBLACK; }), "ccitt"},
      {"bilevel LZW tiled", With(Image(COMPRESSION_LZW, PHOTOMETRIC_MINISWHITE, 1, 1), [](auto& I) { I.TileSize = 64; }),
       "ccitt"},
      {"bilevel noise", With(Image(COMPRESSION_NONE, PHOTOMETRIC_MINISWHITE, 1, 1), [](auto& I) { I.Noise = true; }),
       "flate"},
      // Large enough that some G4 data is written before it is given up and cut off.
      {"bilevel noise in strips, black is zero", With(G4, [](auto& I) {
         // Noise gives G4 almost no runs to shorten, so its codes grow beyond the samples
         // themselves. That is what makes the expected kind "flate" although the source is G4.
         I.Noise = true;
         // The samples take 128 bytes a row, 131072 bytes in all, against 38 * 157 = 5966 bytes
         // for a page of the usual test size. In strips of 40 rows this is 26 strips.
         I.Width = I.Height = 1024;
         I.RowsPerStrip = 40;
         I.Photometric = PHOTOMETRIC_MINISBLACK;
       }), "flate"},
  };
}

// All cases go into one PDF, each as its own TIFF, plus one two-page TIFF, so the test
// also shows that pages keep list order and that every page of a file is taken.
TEST_F(ScanBinderTest, PagesComeBackPixelForPixelInListOrder) {
  // A copy that can be changed, since each case gets its seed in the loop below.
  std::vector<TLosslessCase> Cases = LosslessCases();
  std::vector<fs::path> Files;
  // SourcePages, Names and Encodings run in parallel, one entry per expected PDF page. Files has
  // one entry per TIFF and is shorter by one, because the two-page file adds two pages; an
  // addition has to keep the three page lists in step.
  std::vector<std::pair<fs::path, int>> SourcePages;  // file and page within it
  std::vector<std::string> Names, Encodings;
  for (size_t N = 0; N < Cases.size(); ++N) {
    // Seeds start at 1 and differ from case to case, so cases of the same kind and size do not
    // share one seed and a swapped pair of pages can show in the pixels.
    Cases[N].Image.Seed = uint32_t(N + 1);
    Files.push_back(Tiff("case" + std::to_string(N) + ".tif", {Cases[N].Image}));
    SourcePages.push_back({Files.back(), 0});
    Names.push_back(Cases[N].Name);
    Encodings.push_back(Cases[N].Encoding);
  }
  // Index 13 is "gray 8 LZW", counting from 0, which is why the second page is expected as "lzw"
  // below. A case inserted before it shifts the index and may make that expectation wrong.
  TTestImage First = Cases[0].Image, Second = Cases[13].Image;
  First.Seed = 101;
  Second.Seed = 102;
  Files.push_back(Tiff("two-pages.tif", {First, Second}));
  SourcePages.push_back({Files.back(), 0});
  SourcePages.push_back({Files.back(), 1});
  Names.insert(Names.end(), {"two pages, first", "two pages, second"});
  Encodings.insert(Encodings.end(), {"ccitt", "lzw"});
  // Old-style LZW has no PDF filter: it must be decoded.
  TTestImage Old = Image(COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 8, 1);
  Old.Seed = 103;
  Files.push_back(Dir / "old-style-lzw.tif");
  ASSERT_TRUE(WriteOldStyleLzwTiff(Files.back(), Old));
  SourcePages.push_back({Files.back(), 0});
  Names.push_back("old-style LZW");
  Encodings.push_back("flate");

  const fs::path Pdf = Dir / "out.pdf";
  // Fatal on failure, since the rest of the test reads this PDF.
  ASSERT_EQ(Bind(Files, Pdf), 0);
  EXPECT_EQ(RunProgram({"qpdf", "--check", Pdf}), 0);

  // One image per page, in list order.
  std::istringstream List(Capture({"pdfimages", "-list", Pdf}));
  std::string Line;
  // The first two lines are the column titles and a rule of dashes.
  std::getline(List, Line);
  std::getline(List, Line);
  for (size_t N = 0; N < SourcePages.size(); ++N) {
    SCOPED_TRACE(Names[N]);
    ASSERT_TRUE(std::getline(List, Line));
    std::istringstream Fields(Line);
    std::string Page;
    // The first column is the page number, counted from 1. Page N + 1 on line N means that no page
    // lacks an image or has two.
    Fields >> Page;
    EXPECT_EQ(Page, std::to_string(N + 1));
  }
  // A further line would mean an extra image, for example a soft mask made for one of the pages
  // with alpha.
  EXPECT_FALSE(std::getline(List, Line));

  // The filter of each page's image shows whether its data was copied or decoded.
  QPDF Doc;
  Doc.processFile(Pdf.c_str());
  const auto Pages = QPDFPageDocumentHelper(Doc).getAllPages();
  ASSERT_EQ(Pages.size(), SourcePages.size());
  for (size_t N = 0; N < SourcePages.size(); ++N) {
    SCOPED_TRACE(Names[N]);
    // Page N of the PDF belongs to entry N of the parallel lists, whose equal length was asserted
    // just before.
    EXPECT_EQ(ImageKind(Pages[N].getObjectHandle()), Encodings[N]);
  }

  // Writes the images as back-000.tif, back-001.tif and so on, in the order they were listed.
  ASSERT_EQ(RunProgram({"pdfimages", "-tiff", Pdf, (Dir / "back").string()}), 0);
  for (size_t N = 0; N < SourcePages.size(); ++N) {
    SCOPED_TRACE(Names[N]);
    char Back[32];
    // pdfimages counts images from 0 while pages count from 1. One image per page was checked
    // above, so image N belongs to SourcePages[N]: 40 cases plus 3 pages give back-000 to
    // back-042.
    std::snprintf(Back, sizeof Back, "back-%03zu.tif", N);
    EXPECT_EQ(PixelDifferences(SourcePages[N].first, SourcePages[N].second, Dir / Back), 0u);
  }
}

// JPEG data is embedded as it is: the stream in the PDF is the strip's data with the
// file's shared tables put in front.
TEST_F(ScanBinderTest, JpegDataIsCopiedUnchanged) {
  // Height: the rows written, one strip; ImageLength and RowsPerStrip, when not 0, the
  // tags changed afterwards as scanners write them: more rows per strip than the image
  // has still means one strip, and a scanner may code the strip's JPEG data with all the
  // rows its strip could hold, more than the image has.
  const struct {
    const char* Name;
    TTestImage Image;
    uint32_t Height = 240, ImageLength = 0, RowsPerStrip = 0;
  } Cases[] = {
      {"YCbCr", Image(COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, 8, 3)},
      {"RGB", Image(COMPRESSION_JPEG, PHOTOMETRIC_RGB, 8, 3)},
      {"gray", Image(COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK, 8, 1)},
      {"YCbCr, more rows per strip than the height", Image(COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, 8, 3), 240, 0, 256},
      {"YCbCr, rows per strip unbounded", Image(COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, 8, 3), 240, 0, 0xFFFFFFFFu},
      {"YCbCr, a height of no whole blocks", Image(COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, 8, 3), 243},
      {"YCbCr, strip data of more rows than the image", Image(COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, 8, 3), 256, 243},
      {"gray, strip data of more rows than the image", Image(COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK, 8, 1), 256,
       250},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTestImage I = C.Image;
    I.Width = 320;
    I.Height = C.Height;
    fs::path File = Tiff("jpeg.tif", {I});
    std::string Bytes = ReadFile(File);
    if (C.ImageLength) {
      ASSERT_TRUE(SetTiffTag(Bytes, TIFFTAG_IMAGELENGTH, C.ImageLength));
    }
    if (C.RowsPerStrip) {
      ASSERT_TRUE(SetTiffTag(Bytes, TIFFTAG_ROWSPERSTRIP, C.RowsPerStrip));
    }
    WriteFile(File, Bytes);
    TIFF* Tif = TIFFOpen(File.c_str(), "r");
    ASSERT_NE(Tif, nullptr);
    uint64_t* Counts = nullptr;
    TIFFGetField(Tif, TIFFTAG_STRIPBYTECOUNTS, &Counts);
    std::string Strip(Counts[0], '\0');
    TIFFReadRawStrip(Tif, 0, Strip.data(), tmsize_t(Strip.size()));
    TIFFClose(Tif);

    const fs::path Pdf = Dir / "jpeg.pdf";
    ASSERT_EQ(Bind({File}, Pdf), 0);
    fs::remove(Dir / "jpeg-000.jpg");
    ASSERT_EQ(RunProgram({"pdfimages", "-j", Pdf, (Dir / "jpeg").string()}), 0);
    const std::string Stream = ReadFile(Dir / "jpeg-000.jpg");
    ASSERT_GT(Stream.size(), Strip.size());
    EXPECT_EQ(Stream.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(Stream.substr(Stream.size() - (Strip.size() - 2)), Strip.substr(2));
    EXPECT_EQ(RunProgram({"qpdf", "--check", Pdf}), 0);
    if (!C.ImageLength) continue;
    // The page shows the image's rows, where they are and no more: rendered, it is the
    // top of the page that the same data makes with all its rows.
    TTestImage Whole = I;
    const fs::path WholeFile = Tiff("whole.tif", {Whole});
    ASSERT_EQ(Bind({WholeFile}, Dir / "whole.pdf"), 0);
    for (const char* Name : {"jpeg", "whole"}) {
      fs::remove(Dir / (std::string(Name) + "-shown.tif"));
      ASSERT_EQ(RunProgram({"pdftoppm", "-r", "300", "-tiff", "-singlefile", Dir / (std::string(Name) + ".pdf"),
                            (Dir / (std::string(Name) + "-shown")).string()}),
                0);
    }
    uint32_t W1 = 0, H1 = 0, W2 = 0, H2 = 0;
    const auto Shown = VisualPixels(Dir / "jpeg-shown.tif", 0, W1, H1);
    const auto All = VisualPixels(Dir / "whole-shown.tif", 0, W2, H2);
    ASSERT_EQ(W1, I.Width);
    ASSERT_EQ(H1, C.ImageLength);
    ASSERT_EQ(W2, I.Width);
    ASSERT_EQ(H2, C.Height);
    size_t Differ = 0;
    for (size_t P = 0; P < Shown.size(); ++P) Differ += (Shown[P] & 0xFFFFFF) != (All[P] & 0xFFFFFF);
    // At most the last row, where the page's edge cuts the image.
    EXPECT_LE(Differ, size_t(I.Width));
  }
}

// Takes integers and reals alike, as a page size may be written as 200 or as 595.2.
double Number(QPDFObjectHandle O) { return O.getNumericValue(); }

// The page is the image at its resolution; without one, 72 dpi.
TEST_F(ScanBinderTest, PageSizeFollowsResolution) {
  // Points are pixels * 72 / dpi: 2480 * 72 / 300 = 595.2. At 100 pixels per centimetre, 1000
  // pixels are 10 cm, or 1000 * 72 / 254 points. The 40000-pixel page would be 28800 points wide,
  // so both sides are halved to 14400 and 36, which keeps the shape. One pixel at 20000 dpi would
  // be 0.0036 points and is raised to 1.
  const struct { const char* Name; uint32_t W, H; float Res; uint16_t Unit; double WPt, HPt; } Cases[] = {
      {"A4 at 300 dpi", 2480, 3508, 300, RESUNIT_INCH, 595.2, 841.92},
      {"no resolution", 200, 100, 0, RESUNIT_INCH, 200, 100},
      {"resolution without unit", 200, 100, 300, RESUNIT_NONE, 200, 100},
      {"per centimetre", 1000, 500, 100, RESUNIT_CENTIMETER, 1000 * 72 / 254.0, 500 * 72 / 254.0},
      // Resolutions that no scan has are taken as missing; pages stay within 200 inches.
      {"0.001 dpi", 200, 100, 0.001f, RESUNIT_INCH, 200, 100},
      {"10^9 dpi", 200, 100, 1e9f, RESUNIT_INCH, 200, 100},
      {"5 dpi", 200, 100, 5, RESUNIT_INCH, 200, 100},
      {"fax 204 dpi", 1728, 1100, 204, RESUNIT_INCH, 1728 * 72 / 204.0, 1100 * 72 / 204.0},
      {"wider than 200 inches", 40000, 100, 100, RESUNIT_INCH, 14400, 36},
      {"one pixel at 20000 dpi", 1, 1, 20000, RESUNIT_INCH, 1, 1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTestImage I = Image(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1, 1);
    I.Width = C.W;
    I.Height = C.H;
    I.Resolution = C.Res;
    I.ResolutionUnit = C.Unit;
    // The same two names serve every case, so each run also has to replace the PDF of the case
    // before.
    const fs::path Pdf = Dir / "size.pdf";
    ASSERT_EQ(Bind({Tiff("size.tif", {I})}, Pdf), 0);
    QPDF Doc;
    Doc.processFile(Pdf.c_str());
    auto Pages = QPDFPageDocumentHelper(Doc).getAllPages();
    ASSERT_EQ(Pages.size(), 1u);
    QPDFObjectHandle Box = Pages[0].getObjectHandle().getKey("/MediaBox");
    // Items 2 and 3 are the upper right corner, which is the width and height for a box that
    // starts at 0 0. The tolerance leaves room for sizes written with few decimals.
    EXPECT_NEAR(Number(Box.getArrayItem(2)), C.WPt, 1e-3);
    EXPECT_NEAR(Number(Box.getArrayItem(3)), C.HPt, 1e-3);
  }
}

// Runs 1 and 2 take the same list but write different file names, so neither the name of the
// output nor the time of the run may enter the bytes.
TEST_F(ScanBinderTest, SameImagesGiveSameBytesAndOthersAnotherIdentifier) {
  TTestImage I = Image(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1, 1);
  const fs::path A = Tiff("a.tif", {I});
  // The second image differs from the first in its seed alone; format and size stay the same.
  I.Seed = 2;
  const fs::path B = Tiff("b.tif", {I});
  // Decoded pages too (compressed into the scratch file, through the RGBA reader).
  const fs::path C = Tiff("c.tif", {Image(COMPRESSION_NONE, PHOTOMETRIC_RGB, 8, 3),
                                    Image(COMPRESSION_LZW, PHOTOMETRIC_SEPARATED, 8, 4)});
  ASSERT_EQ(Bind({A, B, C}, Dir / "1.pdf"), 0);
  ASSERT_EQ(Bind({A, B, C}, Dir / "2.pdf"), 0);
  ASSERT_EQ(Bind({B, A}, Dir / "3.pdf"), 0);
  const std::string One = ReadFile(Dir / "1.pdf"), Three = ReadFile(Dir / "3.pdf");
  EXPECT_EQ(One, ReadFile(Dir / "2.pdf"));
  // Looks for leftovers after successful runs, including those that had to decode pages.
  EXPECT_EQ(Leftovers({"a.tif", "b.tif", "c.tif", "list.txt", "1.pdf", "2.pdf", "3.pdf"}), std::vector<std::string>{});
  auto Id = [](const std::string& Pdf) { return Pdf.substr(Pdf.rfind("/ID")); };
  EXPECT_NE(Id(One), Id(Three));
  // A creation date would change the bytes from one run to the next, so the key must not occur at
  // all.
  EXPECT_EQ(One.find("CreationDate"), std::string::npos);
}

// Each failure gives its exit code, and no PDF or temporary file is left behind.
TEST_F(ScanBinderTest, StartedByHandItSaysHowToCallIt) {
  // The message is expected on standard error, which the other tests discard.
  const std::string Err = (Dir / "err.txt").string();
  for (const std::vector<std::string>& Args : {std::vector<std::string>{ScanBinder}, {ScanBinder, "--help"}}) {
    EXPECT_EQ(RunProgram(Args, Err), -1);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the usage line; more text may follow it.
    EXPECT_EQ(ReadFile(Err).rfind("Usage: ScanBinder -p<pdf file> -c<list file>\n", 0), 0u) << ReadFile(Err);
  }
}

TEST_F(ScanBinderTest, FailuresGiveTheirExitCodeAndLeaveNothing) {
  const fs::path Good = Tiff("good.tif", {Image(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1, 1)});
  // A 400 x 400 RGB image, large enough that half of the file and its last 200 bytes are both real
  // cuts into it.
  TTestImage Big = Image(COMPRESSION_LZW, PHOTOMETRIC_RGB, 8, 3);
  Big.Width = Big.Height = 400;
  const std::string Whole = ReadFile(Tiff("big.tif", {Big}));
  WriteFile(Dir / "truncated.tif", Whole.substr(0, Whole.size() / 2));
  std::string Corrupt = Whole;
  // Overwrites the last 200 bytes with a fixed pattern, the same in every run. The file has to be
  // longer than 200 bytes, or the start index would wrap below 0.
  for (size_t P = Corrupt.size() - 200; P < Corrupt.size(); ++P) Corrupt[P] = char(P * 31);
  WriteFile(Dir / "corrupt.tif", Corrupt);
  WriteFile(Dir / "text.tif", "not an image\r\n");
  WriteFile(Dir / "empty.tif", "");
  // Eight bytes are a whole TIFF header: byte order, version and the offset of the first
  // directory. The header itself is well formed, but the offset leads past the end of the file.
  WriteFile(Dir / "header-only.tif", Whole.substr(0, 8));
  // One blank line and nothing else; a blank line does not count as an image, so this list is
  // empty to the program.
  WriteFile(Dir / "empty-list.txt", "\r\n");
  WriteFile(Dir / "good-list.txt", Good.string() + "\r\n");
  const std::string Pdf = (Dir / "out.pdf").string(), GoodList = (Dir / "good-list.txt").string();

  // The codes tell the stages apart: -1 for a wrong call, -2 when the PDF cannot be created, -3
  // for a bad image and -4 for a list that is missing or names no image.
  const struct { const char* Name; std::vector<std::string> Args; int Code; } Cases[] = {
      {"no arguments", {}, -1},
      {"asked for help", {"--help"}, -1},
      {"no list", {"-p" + Pdf}, -1},
      {"no PDF", {"-c" + GoodList}, -1},
      {"unknown argument", {"-p" + Pdf, "-c" + GoodList, "-x"}, -1},
      {"empty PDF name", {"-p", "-c" + GoodList}, -1},
      {"missing list", {"-p" + Pdf, "-c" + (Dir / "none.txt").string()}, -4},
      {"list without images", {"-p" + Pdf, "-c" + (Dir / "empty-list.txt").string()}, -4},
      {"PDF in a missing folder", {"-p" + (Dir / "no/such/out.pdf").string(), "-c" + GoodList}, -2},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<std::string> Args{ScanBinder};
    Args.insert(Args.end(), C.Args.begin(), C.Args.end());
    EXPECT_EQ(RunProgram(Args), C.Code);
    EXPECT_FALSE(fs::exists(Pdf));
  }
  for (const char* Bad : {"missing.tif", "truncated.tif", "corrupt.tif", "text.tif", "empty.tif", "header-only.tif"}) {
    SCOPED_TRACE(Bad);
    // The good image comes first, so the program has already accepted a page when it meets the bad
    // one. The failure has to undo that work too, not just refuse to begin.
    EXPECT_EQ(Bind({Good, Dir / Bad}, Pdf), -3);
    EXPECT_FALSE(fs::exists(Pdf));
  }
  EXPECT_EQ(Leftovers({"good.tif", "big.tif", "truncated.tif", "corrupt.tif", "text.tif", "empty.tif",
                       "header-only.tif", "empty-list.txt", "good-list.txt", "list.txt"}),
            std::vector<std::string>{});
}

// Where the first strip's data lies in a TIFF file.
std::pair<uint64_t, uint64_t> FirstStrip(const fs::path& File) {
  // Yields offset 0 and length 0 when the file cannot be read or has no strips. The two arrays
  // belong to the open file, so their first values are copied before it is closed.
  TIFF* Tif = TIFFOpen(File.c_str(), "r");
  uint64_t *Offsets = nullptr, *Counts = nullptr;
  std::pair<uint64_t, uint64_t> Strip{0, 0};
  if (Tif && TIFFGetField(Tif, TIFFTAG_STRIPOFFSETS, &Offsets) && TIFFGetField(Tif, TIFFTAG_STRIPBYTECOUNTS, &Counts))
    Strip = {Offsets[0], Counts[0]};
  if (Tif) TIFFClose(Tif);
  return Strip;
}

// Damaged and hostile TIFFs, each made from a valid one by one change: those that cannot
// be decoded give -3 and no PDF; the others give a PDF that qpdf finds valid.
TEST_F(ScanBinderTest, HostileTiffsAreRefusedOrGiveValidPdfs) {
  using TDamage = std::function<bool(std::string& File, std::pair<uint64_t, uint64_t> Strip)>;
  // Makes a damage that overwrites the first strip except for Skip bytes at its start and Keep
  // bytes at its end. The inner function captures both by value because it runs after this call
  // has returned. Garbage(2, 0) leaves the JPEG start marker in place, so the data still looks
  // like a JPEG.
  auto Garbage = [](uint64_t Skip, uint64_t Keep) -> TDamage {
    return [=](std::string& F, std::pair<uint64_t, uint64_t> S) {
      uint32_t State = 12345;
      for (uint64_t P = S.first + Skip; P < S.first + S.second - Keep; ++P) {
        // A linear congruential generator, wrapping at 32 bits, gives the same bytes in every run.
        // The top byte is used because the low bits of such a generator repeat quickly; the first
        // byte written is 5.
        State = State * 1664525u + 1013904223u;
        F[P] = char(State >> 24);
      }
      // False for a strip with no bytes between Skip and Keep, so a case that damaged nothing
      // fails instead of passing unnoticed.
      return S.second > Skip + Keep;
    };
  };
  // D is the denominator for tags that hold a fraction: a resolution of V = 1 and D = 1000 is
  // 0.001. The result tells whether the tag could be set. Cases that change several tags call
  // these functions directly and join the results with &&.
  auto Tag = [](uint16_t T, uint32_t V, uint32_t D = 1) -> TDamage {
    return [=](std::string& F, auto) { return SetTiffTag(F, T, V, D); };
  };
  auto With = [](TTestImage I, auto Change) { Change(I); return I; };
  const TTestImage G4 = Image(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1, 1);
  const TTestImage Jpeg = Image(COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, 8, 3);
  const TTestImage Lzw = Image(COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 8, 1);
  const TTestImage Gray = Image(COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, 8, 1);
  const struct { const char* Name; TTestImage Image; TDamage Damage; int Code; } Cases[] = {
      {"garbage G4 data", G4, Garbage(0, 0), -3},
      {"garbage G4 data in strips", With(G4, [](auto& I) { I.RowsPerStrip = 100; }), Garbage(0, 0), -3},
      {"G4 of 4294967295 x 4294967295 pixels",
       G4, [&](std::string& F, auto S) { return Tag(TIFFTAG_IMAGEWIDTH, 0xFFFFFFFF)(F, S) &&
                                                Tag(TIFFTAG_IMAGELENGTH, 0xFFFFFFFF)(F, S); }, -3},
      {"G4 of 4294967295 columns", G4, Tag(TIFFTAG_IMAGEWIDTH, 0xFFFFFFFF), -3},
      {"G4 of 262145 columns", G4, Tag(TIFFTAG_IMAGEWIDTH, 262145), -3},
      {"G4 of fewer rows than its data", G4, Tag(TIFFTAG_IMAGELENGTH, 20), 0},
      // Rows longer than the width: decoded as libtiff reads it, not copied.
      {"G4 of fewer columns than its data", G4, Tag(TIFFTAG_IMAGEWIDTH, 290), 0},
      {"garbage JPEG data", Jpeg, Garbage(2, 0), -3},
      {"JPEG without its end", Jpeg, [](std::string& F, auto S) { F.resize(S.first + 40); return true; }, -3},
      {"short JPEG tables", Jpeg, [](std::string& F, auto) { return SetTiffTagCount(F, TIFFTAG_JPEGTABLES, 12); }, -3},
      {"garbage LZW data", Lzw, Garbage(0, 0), -3},
      {"gray of 4294967295 x 4294967295 pixels",
       Gray, [&](std::string& F, auto S) { return Tag(TIFFTAG_IMAGEWIDTH, 0xFFFFFFFF)(F, S) &&
                                                  Tag(TIFFTAG_IMAGELENGTH, 0xFFFFFFFF)(F, S); }, -3},
      // libtiff drops the colour map and reads the indexes as gray.
      {"palette with a short colour map", Image(COMPRESSION_NONE, PHOTOMETRIC_PALETTE, 8, 1),
       [](std::string& F, auto) { return SetTiffTagCount(F, TIFFTAG_COLORMAP, 3); }, 0},
      {"palette of 4 bits with a short colour map", Image(COMPRESSION_NONE, PHOTOMETRIC_PALETTE, 4, 1),
       [](std::string& F, auto) { return SetTiffTagCount(F, TIFFTAG_COLORMAP, 3); }, -3},
      {"resolution 0.001 dpi", G4, [&](std::string& F, auto S) { return Tag(TIFFTAG_XRESOLUTION, 1, 1000)(F, S) &&
                                                                       Tag(TIFFTAG_YRESOLUTION, 1, 1000)(F, S); }, 0},
      {"resolution 10^9 dpi", Jpeg, [&](std::string& F, auto S) { return Tag(TIFFTAG_XRESOLUTION, 1000000000)(F, S) &&
                                                                         Tag(TIFFTAG_YRESOLUTION, 1000000000)(F, S); }, 0},
      {"resolution 0/0", Lzw, Tag(TIFFTAG_XRESOLUTION, 0, 0), 0},
      // 1.15 GB of samples in 16 rows: refused, never decoded.
      {"1100 samples per pixel", Lzw, [&](std::string& F, auto S) {
         // The three values multiply to 1100 * 65535 * 16 = 1153416000 bytes at 8 bits a sample,
         // while the file itself stays small.
         return Tag(TIFFTAG_SAMPLESPERPIXEL, 1100)(F, S) && Tag(TIFFTAG_IMAGEWIDTH, 65535)(F, S) &&
                Tag(TIFFTAG_IMAGELENGTH, 16)(F, S); }, -3},
  };
  const fs::path Pdf = Dir / "out.pdf";
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const fs::path File = Tiff("hostile.tif", {C.Image});
    std::string Bytes = ReadFile(File);
    // The strip is located in the file on disk, which is still valid at this point; the damage is
    // done to the copy in memory and written afterwards. A damage that returns false stops the
    // test, as the case would otherwise check an intact file.
    ASSERT_TRUE(C.Damage(Bytes, FirstStrip(File)));
    WriteFile(File, Bytes);
    EXPECT_EQ(Bind({File}, Pdf), C.Code);
    if (C.Code == 0) {
      EXPECT_EQ(RunProgram({"qpdf", "--check", Pdf}), 0);
      QPDF Doc;
      Doc.processFile(Pdf.c_str());
      for (auto& Page : QPDFPageDocumentHelper(Doc).getAllPages()) {
        QPDFObjectHandle Box = Page.getObjectHandle().getKey("/MediaBox");
        // Whatever resolution the damaged file claims, both sides of the page have to lie between
        // 1 point and 14400, which is 200 inches of 72 points.
        EXPECT_GE(Number(Box.getArrayItem(2)), 1);
        EXPECT_LE(Number(Box.getArrayItem(2)), 14400);
        EXPECT_GE(Number(Box.getArrayItem(3)), 1);
        EXPECT_LE(Number(Box.getArrayItem(3)), 14400);
      }
    } else {
      EXPECT_FALSE(fs::exists(Pdf));
    }
    // Removed after each case, so that a PDF from a successful case is not taken for the output of
    // a later one that has to fail. Removing a file that does not exist is no error.
    fs::remove(Pdf);
  }
  EXPECT_EQ(Leftovers({"hostile.tif", "list.txt"}), std::vector<std::string>{});
}

// Fax data that ends (EOFB) before the page's last row is decoded, not copied as it is:
// the rows it holds keep their pixels and the rows it lacks come out white.
TEST_F(ScanBinderTest, FaxDataEndingBeforeTheLastRowIsDecodedNotCopied) {
  const fs::path Whole = Tiff("whole.tif", {Image(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1, 1)});
  uint32_t W = 0, H = 0, BackW = 0, BackH = 0;
  const std::vector<uint32_t> Expected = VisualPixels(Whole, 0, W, H);
  ASSERT_FALSE(Expected.empty());
  std::string Bytes = ReadFile(Whole);
  // Doubles the declared height from 157 to 314 rows while the data still holds 157. The rows per
  // strip are doubled too; otherwise the page would count as two strips with data for just one.
  ASSERT_TRUE(SetTiffTag(Bytes, TIFFTAG_IMAGELENGTH, 2 * H) && SetTiffTag(Bytes, TIFFTAG_ROWSPERSTRIP, 2 * H));
  const fs::path Short = Dir / "short.tif", Pdf = Dir / "short.pdf";
  WriteFile(Short, Bytes);
  const auto [Offset, Length] = FirstStrip(Short);

  ASSERT_EQ(Bind({Short}, Pdf), 0);

  EXPECT_EQ(RunProgram({"qpdf", "--check", Pdf}), 0);
  QPDF Doc;
  Doc.processFile(Pdf.c_str());
  QPDFObjectHandle Im = QPDFPageDocumentHelper(Doc).getAllPages().at(0).getObjectHandle().getKey("/Resources")
                            .getKey("/XObject").getKey("/Im0");
  // The raw data is the stream before any filter is undone, so a plain copy of the strip would be
  // equal to it.
  const auto Raw = Im.getRawStreamData();
  EXPECT_NE(std::string(reinterpret_cast<const char*>(Raw->getBuffer()), Raw->getSize()),
            Bytes.substr(Offset, Length));
  ASSERT_EQ(RunProgram({"pdfimages", "-tiff", Pdf, (Dir / "back").string()}), 0);
  const std::vector<uint32_t> Back = VisualPixels(Dir / "back-000.tif", 0, BackW, BackH);
  // Equal widths are needed for the loop below, where one running index has to mean the same row
  // and column in both pictures.
  ASSERT_EQ(BackW, W);
  ASSERT_EQ(BackH, 2 * H);
  size_t Differences = 0;
  // The first 301 * 157 = 47257 pixels are compared with the original and the remaining 47257 with
  // white. PixelDifferences cannot serve here, as it refuses pictures of different height.
  for (size_t P = 0; P < Back.size(); ++P)
    Differences += (Back[P] & 0xFFFFFF) != (P < Expected.size() ? Expected[P] & 0xFFFFFF : 0xFFFFFF);
  EXPECT_EQ(Differences, 0u);
}

// Pages that libtiff's RGBA reader takes only with loss (16 bits cut to 8) or not at all
// (RGB of less than 8 bits, a 16-bit palette) come out with every sample as stored:
// unchanged (16-bit ones big-endian), palette indexes replaced by their 16-bit colours.
TEST_F(ScanBinderTest, SamplesBeyondTheRgbaReaderAreKeptExactly) {
  auto With = [](TTestImage I, auto Change) { Change(I); return I; };
  const struct { const char* Name; TTestImage Image; const char* ColorSpace; } Cases[] = {
      {"RGB 4", Image(COMPRESSION_LZW, PHOTOMETRIC_RGB, 4, 3), "/DeviceRGB"},
      {"RGB 1", Image(COMPRESSION_NONE, PHOTOMETRIC_RGB, 1, 3), "/DeviceRGB"},
      {"palette 16", Image(COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_PALETTE, 16, 1), "/DeviceRGB"},
      {"gray 16 tiled", With(Image(COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 16, 1), [](auto& I) { I.TileSize = 32; }),
       "/DeviceGray"},
      {"RGB 16 in planes", With(Image(COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_RGB, 16, 3),
                                [](auto& I) { I.Planar = PLANARCONFIG_SEPARATE; }), "/DeviceRGB"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const fs::path File = Tiff("kind.tif", {C.Image}), Pdf = Dir / "kind.pdf";
    ASSERT_EQ(Bind({File}, Pdf), 0);
    EXPECT_EQ(RunProgram({"qpdf", "--check", Pdf}), 0);
    // The expected bytes start as the samples the image was written from. The two branches below
    // turn them into what the PDF should hold; RGB of 4 or 1 bits stays as it is.
    std::string Expected = TestSamples(C.Image);
    if (C.Image.Photometric == PHOTOMETRIC_PALETTE) {
      TIFF* Tif = TIFFOpen(File.c_str(), "r");
      ASSERT_NE(Tif, nullptr);
      // The three colour tables belong to the open file, so it is closed after the loop that reads
      // them.
      uint16_t *R = nullptr, *G = nullptr, *B = nullptr;
      ASSERT_TRUE(TIFFGetField(Tif, TIFFTAG_COLORMAP, &R, &G, &B));
      std::string Rgb;
      // Reads two bytes per index, so this branch holds for 16-bit palettes, the one palette depth
      // among the cases. A 16-bit palette has 65536 entries per colour, so every index is in
      // range.
      for (size_t P = 0; P + 1 < Expected.size(); P += 2) {
        uint16_t Index;
        // Copies the two bytes because they need not be aligned for a 16-bit read; the index is in
        // the byte order of the machine.
        std::memcpy(&Index, &Expected[P], 2);
        // Each index of 2 bytes becomes 6 bytes: red, green and blue, high byte first. A red value
        // of 0x1234 is written as 12 34.
        for (uint16_t V : {R[Index], G[Index], B[Index]}) Rgb += {char(V >> 8), char(V & 0xFF)};
      }
      TIFFClose(Tif);
      Expected = Rgb;
    } else if (C.Image.BitsPerSample == 16) {
      // Swaps the bytes of each sample from the little-endian order of the machine to the
      // big-endian order that PDF uses for 16-bit samples.
      for (size_t P = 0; P + 1 < Expected.size(); P += 2) std::swap(Expected[P], Expected[P + 1]);
    }
    QPDF Doc;
    Doc.processFile(Pdf.c_str());
    auto Pages = QPDFPageDocumentHelper(Doc).getAllPages();
    ASSERT_EQ(Pages.size(), 1u);
    QPDFObjectHandle Image = Pages[0].getObjectHandle().getKey("/Resources").getKey("/XObject").getKey("/Im0");
    EXPECT_EQ(Image.getDict().getKey("/ColorSpace").unparse(), C.ColorSpace);
    // Undoes general filters such as Flate and LZW, so the comparison is about the samples and not
    // about how they were compressed.
    const auto Data = Image.getStreamData(qpdf_dl_generalized);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both binary strings in full.
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(Data->getBuffer()), Data->getSize()) == Expected);
  }
}

// The bytes of all strips of a TIFF's first page.
uint64_t StripBytes(const fs::path& File) {
  // Gives 0 when the file cannot be opened or has no strip counts. In the test below that makes
  // the upper limit fail, as no image stream fits into 0 bytes.
  TIFF* Tif = TIFFOpen(File.c_str(), "r");
  uint64_t* Counts = nullptr;
  uint64_t Sum = 0;
  if (Tif && TIFFGetField(Tif, TIFFTAG_STRIPBYTECOUNTS, &Counts))
    for (uint32_t S = 0; S < TIFFNumberOfStrips(Tif); ++S) Sum += Counts[S];
  if (Tif) TIFFClose(Tif);
  return Sum;
}

// A G4 page in strips of 64 rows cannot be copied, but coded again as one G4 stream it
// takes no more room than its strips, decodes to the same pixels and gives the same
// bytes every time.
TEST_F(ScanBinderTest, G4PagesInStripsStayG4AndKeepTheirSize) {
  // G4 codes runs of 0 and 1 samples, and PDF shows the 0 runs as white unless /BlackIs1 is true.
  // Where 0 means black the entry turns this round. "null" is what QPDF gives for a key that is
  // absent, so the default has to be left unwritten.
  const struct { const char* Name; uint16_t Photometric; const char* BlackIs1; } Cases[] = {
      {"white is zero", PHOTOMETRIC_MINISWHITE, "null"},
      {"black is zero", PHOTOMETRIC_MINISBLACK, "true"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTestImage I = Image(COMPRESSION_CCITTFAX4, C.Photometric, 1, 1);
    I.Width = 1728;
    I.Height = 1100;
    // 1100 rows in strips of 64 make 18 strips, the last one with 12 rows.
    I.RowsPerStrip = 64;
    const fs::path File = Tiff("strips.tif", {I}), Pdf = Dir / "strips.pdf";
    ASSERT_EQ(Bind({File}, Pdf), 0);
    ASSERT_EQ(Bind({File}, Dir / "again.pdf"), 0);
    EXPECT_EQ(ReadFile(Pdf), ReadFile(Dir / "again.pdf"));
    EXPECT_EQ(RunProgram({"qpdf", "--check", Pdf}), 0);

    QPDF Doc;
    Doc.processFile(Pdf.c_str());
    auto Pages = QPDFPageDocumentHelper(Doc).getAllPages();
    ASSERT_EQ(Pages.size(), 1u);
    QPDFObjectHandle Image = Pages[0].getObjectHandle().getKey("/Resources").getKey("/XObject").getKey("/Im0");
    QPDFObjectHandle Dict = Image.getDict(), Parms = Dict.getKey("/DecodeParms");
    EXPECT_EQ(Dict.getKey("/Filter").unparse(), "/CCITTFaxDecode");
    EXPECT_EQ(Dict.getKey("/ColorSpace").unparse(), "/DeviceGray");
    EXPECT_EQ(Dict.getKey("/BitsPerComponent").unparse(), "1");
    // A /Decode array could invert the picture as well; together with /BlackIs1 it would turn the
    // colours twice.
    EXPECT_FALSE(Dict.hasKey("/Decode"));
    EXPECT_EQ(Parms.getKey("/K").unparse(), "-1");
    EXPECT_EQ(Parms.getKey("/Columns").unparse(), "1728");
    EXPECT_EQ(Parms.getKey("/Rows").unparse(), "1100");
    EXPECT_EQ(Parms.getKey("/BlackIs1").unparse(), C.BlackIs1);
    const uint64_t Input = StripBytes(File), Output = Image.getRawStreamData()->getSize();
    // The lower limit catches a stream that lost a large part of the page; the upper one is the
    // promise that coding again costs no room. One stream also saves the separate ends of the 18
    // strips.
    EXPECT_GT(Output, Input / 2);
    EXPECT_LE(Output, Input);

    ASSERT_EQ(RunProgram({"pdfimages", "-tiff", Pdf, (Dir / "back").string()}), 0);
    EXPECT_EQ(PixelDifferences(File, 0, Dir / "back-000.tif"), 0u);
  }
}

TEST_F(ScanBinderTest, ListLinesMayEndWithLineFeedOnly) {
  const fs::path A = Tiff("a.tif", {Image(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1, 1)});
  // Written by hand because Bind ends its lines with CR LF. The last line has no line end at all
  // and still has to count, and the same file named twice has to give two pages.
  WriteFile(Dir / "lf.txt", A.string() + "\n" + A.string());
  ASSERT_EQ(RunProgram({ScanBinder, "-p" + (Dir / "out.pdf").string(), "-c" + (Dir / "lf.txt").string()}), 0);
  QPDF Doc;
  Doc.processFile((Dir / "out.pdf").c_str());
  EXPECT_EQ(QPDFPageDocumentHelper(Doc).getAllPages().size(), 2u);
}

}  // namespace
