#include "uPdfBinder.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using QH = QPDFObjectHandle;

// Sizes in points with up to four decimals (595.2, 841.92), trailing zeros trimmed.
QH Real(double Value) { return QH::newReal(Value, 4, true); }

QH DecodeParms(const TPageImage& Page) {
  if (Page.Filter == TImageFilter::CCITTFax) {
    QH Parms = QH::newDictionary();
    Parms.replaceKey("/K", QH::newInteger(Page.K));
    Parms.replaceKey("/Columns", QH::newInteger(Page.Width));
    Parms.replaceKey("/Rows", QH::newInteger(Page.Height));
    if (Page.BlackIs1) Parms.replaceKey("/BlackIs1", QH::newBool(true));
    if (Page.EncodedByteAlign) Parms.replaceKey("/EncodedByteAlign", QH::newBool(true));
    return Parms;
  }
  if (Page.Filter == TImageFilter::DCT && Page.NoColorTransform) {
    QH Parms = QH::newDictionary();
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
    default: return "/FlateDecode";
  }
}

QH ImageXObject(QPDF& Pdf, const TPageImage& Page) {
  QH Image = Pdf.newStream();
  QH Dict = Image.getDict();
  Dict.replaceKey("/Type", QH::newName("/XObject"));
  Dict.replaceKey("/Subtype", QH::newName("/Image"));
  Dict.replaceKey("/Width", QH::newInteger(Page.Width));
  Dict.replaceKey("/Height", QH::newInteger(Page.Height));
  Dict.replaceKey("/ColorSpace", ColorSpace(Page));
  Dict.replaceKey("/BitsPerComponent", QH::newInteger(Page.BitsPerComponent));
  auto Data = std::make_shared<Buffer>(Page.Data.size());
  std::memcpy(Data->getBuffer(), Page.Data.data(), Page.Data.size());
  Image.replaceStreamData(Data, QH::newName(FilterName(Page.Filter)), DecodeParms(Page));
  return Image;
}

void AddPage(QPDF& Pdf, QPDFPageDocumentHelper& Pages, const TPageImage& Page) {
  QH Resources = QH::newDictionary();
  QH XObjects = QH::newDictionary();
  XObjects.replaceKey("/Im0", ImageXObject(Pdf, Page));
  Resources.replaceKey("/XObject", XObjects);

  const std::string W = Real(Page.WidthPt).unparse(), H = Real(Page.HeightPt).unparse();
  QH Content = Pdf.newStream("q " + W + " 0 0 " + H + " 0 0 cm /Im0 Do Q\n");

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
  Pages.addPage(QPDFPageObjectHelper(Pdf.makeIndirectObject(PageDict)), false);
}

// A new file gets the usual permissions (0666 less the umask), not mkstemp's 0600.
void SetDefaultMode(int Fd) {
  mode_t Mask = umask(0);
  umask(Mask);
  fchmod(Fd, 0666 & ~Mask);
}

}  // namespace

bool WritePdf(const std::string& PdfFileName, const std::vector<TPageImage>& Pages) {
  std::string TempName = PdfFileName + ".XXXXXX";
  int Fd = mkstemp(TempName.data());
  if (Fd < 0) return false;
  SetDefaultMode(Fd);
  FILE* File = fdopen(Fd, "wb");
  if (!File) {
    close(Fd);
    unlink(TempName.c_str());
    return false;
  }
  bool Ok = false;
  try {
    QPDF Pdf;
    Pdf.emptyPDF();
    QPDFPageDocumentHelper PageHelper(Pdf);
    for (const TPageImage& Page : Pages) AddPage(Pdf, PageHelper, Page);
    QPDFWriter Writer(Pdf);
    Writer.setOutputFile(TempName.c_str(), File, false);
    // Image data is written exactly as given; the identifier is a digest of the content.
    Writer.setDecodeLevel(qpdf_dl_none);
    Writer.setDeterministicID(true);
    Writer.setMinimumPDFVersion("1.4");
    Writer.write();
    Ok = true;
  } catch (const std::exception&) {
    Ok = false;
  }
  if (fclose(File) != 0) Ok = false;
  if (Ok && std::rename(TempName.c_str(), PdfFileName.c_str()) != 0) Ok = false;
  if (!Ok) unlink(TempName.c_str());
  return Ok;
}
