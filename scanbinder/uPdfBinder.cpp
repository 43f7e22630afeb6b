#include "uPdfBinder.h"
#include "uFileWriter.h"

#include "uTextLayer.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFCryptoProvider.hh>
#include <qpdf/QPDFWriter.hh>

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>
#include <algorithm>

namespace {

using QH = QPDFObjectHandle;

// Sizes in points with up to four decimals (595.2, 841.92), trailing zeros trimmed.
QH Real(double Value) { return QH::newReal(Value, 4, true); }

// A null result means the filter's defaults fit the data, as for Flate, LZW without differences
// and ordinary JPEG.
QH DecodeParms(const TPageImage& Page) {
  if (Page.Filter == TImageFilter::CCITTFax) {
    QH Parms = QH::newDictionary();
    Parms.replaceKey("/K", QH::newInteger(Page.K));
    // PDF assumes 1728 columns when none are given, so rows of another width would decode wrongly
    // without this entry.
    Parms.replaceKey("/Columns", QH::newInteger(Page.Width));
    Parms.replaceKey("/Rows", QH::newInteger(Page.Height));
    // Both flags default to false in PDF, so they are written only when set.
    if (Page.BlackIs1) Parms.replaceKey("/BlackIs1", QH::newBool(true));
    if (Page.EncodedByteAlign) Parms.replaceKey("/EncodedByteAlign", QH::newBool(true));
    return Parms;
  }
  if (Page.Filter == TImageFilter::LZW && Page.Predictor == 2) {
    QH Parms = QH::newDictionary();
    Parms.replaceKey("/Predictor", QH::newInteger(2));
    // The decoder needs the sample layout to find the left neighbour: with 3 components of 8 bits
    // it lies three bytes back.
    Parms.replaceKey("/Colors", QH::newInteger(Page.Components));
    Parms.replaceKey("/BitsPerComponent", QH::newInteger(Page.BitsPerComponent));
    Parms.replaceKey("/Columns", QH::newInteger(Page.Width));
    return Parms;
  }
  if (Page.Filter == TImageFilter::DCT && Page.NoColorTransform) {
    QH Parms = QH::newDictionary();
    // Three-component JPEG data is by default taken as YCbCr and converted; 0 keeps the stored RGB
    // samples.
    Parms.replaceKey("/ColorTransform", QH::newInteger(0));
    return Parms;
  }
  return QH::newNull();
}

QH ColorSpace(const TPageImage& Page) {
  if (!Page.Palette.empty()) {
    QH Indexed = QH::newArray();
    Indexed.appendItem(QH::newName("/Indexed"));
    Indexed.appendItem(QH::newName("/DeviceRGB"));
    // The array wants the highest index, not the number of colours: a palette of 768 bytes holds
    // 256 triples and gives 255.
    Indexed.appendItem(QH::newInteger(static_cast<long long>(Page.Palette.size() / 3) - 1));
    Indexed.appendItem(QH::newString(Page.Palette));
    return Indexed;
  }
  return QH::newName(Page.Components == 3 ? "/DeviceRGB" : "/DeviceGray");
}

const char* FilterName(TImageFilter Filter) {
  switch (Filter) {
    case TImageFilter::CCITTFax: return "/CCITTFaxDecode";
    case TImageFilter::DCT: return "/DCTDecode";
    case TImageFilter::LZW: return "/LZWDecode";
    default: return "/FlateDecode";
  }
}

// Streams image data from its file (the TIFF for data copied as it is, the scratch file
// for decoded pages) into the PDF, through one small buffer, when the writer asks for it.
class TFileSlice final : public QPDFObjectHandle::StreamDataProvider {
public:
  TFileSlice(const TPageImage& Page, int SpoolFd) : Page(Page), SpoolFd(SpoolFd) {}

  void provideStreamData(QPDFObjGen const&, Pipeline* Out) override {
    if (!Page.Prefix.empty())
      Out->write(reinterpret_cast<const unsigned char*>(Page.Prefix.data()), Page.Prefix.size());
    // The scratch descriptor is borrowed and stays open for the other pages; a TIFF is opened for
    // this slice alone, which is why the close calls below depend on Spooled.
    const int Fd = Page.Spooled ? SpoolFd : open(Page.Source.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) throw std::runtime_error("cannot open " + Page.Source);
    // Sized to the slice (at most 256 KiB) and left uninitialised: zeroing a large buffer
    // for every page cost more than copying the page data itself.
    const size_t BufferSize = size_t(std::clamp<uint64_t>(Page.Length, 1, uint64_t(1) << 18));
    const std::unique_ptr<unsigned char[]> Buffer(new unsigned char[BufferSize]);
    uint64_t Done = 0;
    // A slice of 600,000 bytes goes out as 262,144, 262,144 and 75,712 when reads are full. Short
    // reads are fine, since Done advances by what was really read, and a Length of 0 skips the
    // loop.
    while (Done < Page.Length) {
      const size_t Want = size_t(std::min<uint64_t>(BufferSize, Page.Length - Done));
      // The explicit offset leaves the shared position of the scratch descriptor alone, so slices
      // don't depend on the order in which they are read.
      const ssize_t Got = pread(Fd, Buffer.get(), Want, off_t(Page.Offset + Done));
      // Zero means the file ended before Length bytes were delivered; that counts as a failure
      // too, so WritePdf returns false instead of producing a short image.
      if (Got <= 0) {
        if (!Page.Spooled) close(Fd);
        throw std::runtime_error("cannot read " + Page.Source);
      }
      // Only bytes from the file are reversed; Prefix has already gone out as it stands.
      if (Page.ReverseBits) TIFFReverseBits(Buffer.get(), tmsize_t(Got));
      Out->write(Buffer.get(), size_t(Got));
      Done += uint64_t(Got);
    }
    if (!Page.Spooled) close(Fd);
    Out->finish();
  }

private:
  // A reference into the vector given to WritePdf, so that vector must not change or go away
  // before the writer is done.
  const TPageImage& Page;
  const int SpoolFd;
};

QH ImageXObject(QPDF& Pdf, const TPageImage& Page, int SpoolFd) {
  QH Image = Pdf.newStream();
  QH Dict = Image.getDict();
  Dict.replaceKey("/Type", QH::newName("/XObject"));
  Dict.replaceKey("/Subtype", QH::newName("/Image"));
  Dict.replaceKey("/Width", QH::newInteger(Page.Width));
  Dict.replaceKey("/Height", QH::newInteger(Page.DataRows ? Page.DataRows : Page.Height));
  Dict.replaceKey("/ColorSpace", ColorSpace(Page));
  Dict.replaceKey("/BitsPerComponent", QH::newInteger(Page.BitsPerComponent));
  if (Page.Inverted) Dict.replaceKey("/Decode", QH::parse("[1 0]"));
  const QH Filter = QH::newName(FilterName(Page.Filter));
  Image.replaceStreamData(std::make_shared<TFileSlice>(Page, SpoolFd), Filter, DecodeParms(Page));
  return Image;
}

// A stream whose data is given already compressed with Flate.
QH FlateStream(QPDF& Pdf, const std::string& Data) {
  QH Stream = Pdf.newStream();
  // Compression has to happen here because WritePdf turns off the writer's own.
  Stream.replaceStreamData(DeflateBytes(Data), QH::newName("/FlateDecode"), QH::newNull());
  return Stream;
}

// The glyphless font of the text layers, made once per document when a page needs it.
QH GlyphlessFont(QPDF& Pdf) {
  // The font is a chain built from the inside out: descriptor with the font program, then the CID
  // font, then the Type0 font that pages refer to.
  QH Descriptor = QH::newDictionary();
  Descriptor.replaceKey("/Type", QH::newName("/FontDescriptor"));
  Descriptor.replaceKey("/FontName", QH::newName("/GlyphLessFont"));
  Descriptor.replaceKey("/Flags", QH::newInteger(5));
  Descriptor.replaceKey("/FontBBox", QH::parse("[0 " + std::to_string(GlyphlessDescent) + " " +
                                               std::to_string(GlyphlessWidth) + " " +
                                               std::to_string(GlyphlessAscent) + "]"));
  Descriptor.replaceKey("/ItalicAngle", QH::newInteger(0));
  Descriptor.replaceKey("/Ascent", QH::newInteger(GlyphlessAscent));
  Descriptor.replaceKey("/Descent", QH::newInteger(GlyphlessDescent));
  Descriptor.replaceKey("/CapHeight", QH::newInteger(GlyphlessAscent));
  Descriptor.replaceKey("/StemV", QH::newInteger(80));
  const std::string Program = GlyphlessFontProgram();
  QH FontFile = FlateStream(Pdf, Program);
  // /Length1 is the size of the font program before compression, so it is taken from Program and
  // not from the stream.
  FontFile.getDict().replaceKey("/Length1", QH::newInteger(static_cast<long long>(Program.size())));
  Descriptor.replaceKey("/FontFile2", FontFile);

  QH CidFont = QH::newDictionary();
  CidFont.replaceKey("/Type", QH::newName("/Font"));
  CidFont.replaceKey("/Subtype", QH::newName("/CIDFontType2"));
  CidFont.replaceKey("/BaseFont", QH::newName("/GlyphLessFont"));
  CidFont.replaceKey("/CIDSystemInfo", QH::parse("<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"));
  CidFont.replaceKey("/FontDescriptor", Pdf.makeIndirectObject(Descriptor));
  // No /W array is written, so this default width applies to every character.
  CidFont.replaceKey("/DW", QH::newInteger(GlyphlessWidth));
  CidFont.replaceKey("/CIDToGIDMap", FlateStream(Pdf, GlyphlessCidToGidMap()));

  QH Font = QH::newDictionary();
  Font.replaceKey("/Type", QH::newName("/Font"));
  Font.replaceKey("/Subtype", QH::newName("/Type0"));
  Font.replaceKey("/BaseFont", QH::newName("/GlyphLessFont"));
  // Identity-H reads the text as two-byte codes and uses them directly as CIDs; /CIDToGIDMap then
  // picks the glyph, and /ToUnicode gives the characters for search and copy.
  Font.replaceKey("/Encoding", QH::newName("/Identity-H"));
  QH Descendants = QH::newArray();
  Descendants.appendItem(Pdf.makeIndirectObject(CidFont));
  Font.replaceKey("/DescendantFonts", Descendants);
  Font.replaceKey("/ToUnicode", FlateStream(Pdf, GlyphlessToUnicode()));
  // Being indirect, the font is stored once however many pages refer to it.
  return Pdf.makeIndirectObject(Font);
}

void AddPage(QPDF& Pdf, QPDFPageDocumentHelper& Pages, const TPageImage& Page, int SpoolFd, QH& Font) {
  QH Resources = QH::newDictionary();
  QH XObjects = QH::newDictionary();
  XObjects.replaceKey("/Im0", ImageXObject(Pdf, Page, SpoolFd));
  Resources.replaceKey("/XObject", XObjects);

  const std::string W = Real(Page.WidthPt).unparse(), H = Real(Page.HeightPt).unparse();
  std::string Draw = "q " + W + " 0 0 " + H + " 0 0 cm /Im0 Do Q\n";
  if (Page.DataRows > Page.Height) {
    // The image's own rows fill the page; those the data holds beyond them lie below it.
    const double Taller = Page.HeightPt * Page.DataRows / Page.Height;
    Draw = "q " + W + " 0 0 " + Real(Taller).unparse() + " 0 " + Real(Page.HeightPt - Taller).unparse() +
           " cm /Im0 Do Q\n";
  }
  QH Content = Pdf.newStream(Draw);
  if (!Page.TextLayer.empty()) {
    // The image's own content stays as it is; the text layer follows it in a stream of
    // its own.
    if (Font.isNull()) Font = GlyphlessFont(Pdf);
    QH Fonts = QH::newDictionary();
    Fonts.replaceKey(TextLayerFontName, Font);
    Resources.replaceKey("/Font", Fonts);
    QH Contents = QH::newArray();
    Contents.appendItem(Content);
    Contents.appendItem(FlateStream(Pdf, Page.TextLayer));
    Content = Contents;
  }

  QH MediaBox = QH::newArray();
  MediaBox.appendItem(QH::newInteger(0));
  MediaBox.appendItem(QH::newInteger(0));
  MediaBox.appendItem(Real(Page.WidthPt));
  MediaBox.appendItem(Real(Page.HeightPt));

  QH PageDict = QH::newDictionary();
  PageDict.replaceKey("/Type", QH::newName("/Page"));
  PageDict.replaceKey("/MediaBox", MediaBox);
  PageDict.replaceKey("/Resources", Resources);
  PageDict.replaceKey("/Contents", Content);
  if (Page.Rotate) PageDict.replaceKey("/Rotate", QH::newInteger(Page.Rotate));
  Pages.addPage(QPDFPageObjectHelper(Pdf.makeIndirectObject(PageDict)), false);
}

// Passes the bytes on to the file through one buffer, every write checked, and takes
// their MD5 digest on the way: the digest then describes exactly what the file was
// given, and the file is only renamed into place once all of it reached the disk.
// A failed write is kept in the file writer and raised by its Commit: the writer calls
// the pipeline also from destructors, where nothing may be raised, so the pipeline
// itself raises nothing and drops what comes after a failure.
class TFilePipeline : public Pipeline {
public:
  explicit TFilePipeline(TFileWriter& Out)
      : Pipeline("pdf file", nullptr), Out(Out), Md5(QPDFCryptoProvider::getImpl()) {
    Md5->MD5_init();
    Buffer.reserve(BufferSize);
  }
  void write(unsigned char const* Data, size_t Length) override {
    if (Out.Failed()) return;
    Md5->MD5_update(Data, Length);
    if (Buffer.size() + Length > BufferSize) Flush();
    if (Length >= BufferSize)
      Pass(Data, Length);
    else
      Buffer.insert(Buffer.end(), Data, Data + Length);
  }
  void finish() override { Flush(); }
  std::string HexDigest() {
    Md5->MD5_finalize();
    QPDFCryptoImpl::MD5_Digest Digest;
    Md5->MD5_digest(Digest);
    static const char Hex[] = "0123456789abcdef";
    std::string Text;
    for (unsigned char Byte : Digest) {
      Text += Hex[Byte >> 4];
      Text += Hex[Byte & 15];
    }
    return Text;
  }

private:
  // The writer hands over many small pieces (a token, a line); the system sees blocks.
  static constexpr size_t BufferSize = size_t(1) << 18;
  void Flush() {
    if (Buffer.empty() || Out.Failed()) return;
    Pass(Buffer.data(), Buffer.size());
    Buffer.clear();
  }
  void Pass(const unsigned char* Data, size_t Length) {
    try {
      Out.Write(Data, Length);
    } catch (const EFileWriteError&) {
      // Out keeps the error; its Commit raises it.
    }
  }
  TFileWriter& Out;
  std::shared_ptr<QPDFCryptoImpl> Md5;
  std::vector<unsigned char> Buffer;
};

}  // namespace

bool WritePdf(const std::string& PdfFileName, const std::vector<TPageImage>& Pages, int SpoolFd,
              std::string* Md5Hex, std::string* Problem) {
  try {
    TFileWriter Out(PdfFileName);
    QPDF Pdf;
    Pdf.emptyPDF();
    QPDFPageDocumentHelper PageHelper(Pdf);
    QH Font = QH::newNull();
    for (const TPageImage& Page : Pages) AddPage(Pdf, PageHelper, Page, SpoolFd, Font);
    QPDFWriter Writer(Pdf);
    // The bytes go to the file through a digest, so that nobody has to read them back.
    TFilePipeline ToFile(Out);
    Writer.setOutputPipeline(&ToFile);
    // Image data is written exactly as given; the identifier is a digest of the content.
    // Without turning off compression the writer would decode LZW data and compress it
    // again with Flate.
    Writer.setDecodeLevel(qpdf_dl_none);
    Writer.setCompressStreams(false);
    Writer.setDeterministicID(true);
    Writer.setMinimumPDFVersion("1.4");
    Writer.write();
    ToFile.finish();  // what is still buffered, whether or not the writer finished it
    Out.Commit();
    if (Md5Hex) *Md5Hex = ToFile.HexDigest();
    return true;
  } catch (const std::exception& Error) {
    // The writer removed its temporary file: nothing is left under the PDF's name.
    if (Problem) *Problem = Error.what();
    return false;
  }
}
