// qpdf without its deprecated pointer holder.
#define POINTERHOLDER_TRANSITION 4
#include "uDorviPdfInfo.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "uAtomicWrite.h"
#include "uMD5.h"

std::string SetPdfDocumentInformation(const std::string& FileName, const std::string& Title,
                                      const std::string& Subject) {
  std::string Content;
  {
    std::ifstream In(FileName, std::ios::binary);
    std::ostringstream Bytes;
    Bytes << In.rdbuf();
    if (!In || In.bad()) throw std::runtime_error("Cannot read file \"" + FileName + "\"");
    Content = Bytes.str();
  }
  std::string Written;
  try {
    QPDF Pdf;
    Pdf.setSuppressWarnings(true);
    Pdf.processMemoryFile(FileName.c_str(), Content.data(), Content.size());
    // An encrypted file (from a program put in the binder's place) is left as it is: it
    // cannot be written again the same way without its keys.
    if (Pdf.isEncrypted()) return MD5Hex(Content);
    QPDFObjectHandle Trailer = Pdf.getTrailer();
    QPDFObjectHandle Info = Trailer.getKey("/Info");
    if (!Info.isDictionary()) {
      Info = Pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
      Trailer.replaceKey("/Info", Info);
    }
    Info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(Title));
    Info.replaceKey("/Subject", QPDFObjectHandle::newUnicodeString(Subject));
    QPDFWriter Writer(Pdf);
    Writer.setOutputMemory();
    // The page images and text layers as they are; the identifier from the content, so
    // that the bytes depend on nothing but the document.
    Writer.setStreamDataMode(qpdf_s_preserve);
    Writer.setObjectStreamMode(qpdf_o_preserve);
    Writer.setDeterministicID(true);
    Writer.write();
    const auto Buffer = Writer.getBufferSharedPointer();
    Written.assign(reinterpret_cast<const char*>(Buffer->getBuffer()), Buffer->getSize());
  } catch (const std::exception& E) {
    throw std::runtime_error("Cannot set the document information of \"" + FileName + "\": " + E.what());
  }
  WriteFileAtomically(FileName, Written);
  return MD5Hex(Written);
}
