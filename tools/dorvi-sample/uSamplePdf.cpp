/*
 * Assembles a PDF in memory as one string: header, objects, cross-reference table and trailer.
 * Objects are numbered by the order in which they are added, while references to them are written
 * ahead of time, so the order of the Object calls must match the numbers worked out beforehand.
 */
#include "uSamplePdf.h"

#include <cstdio>
#include <vector>

namespace {

// Only characters that need no escaping inside a PDF string literal.
std::string PdfText(const std::string& Text) {
  std::string Out;
  // This works on bytes, so a character of two UTF-8 bytes becomes two underscores.
  for (unsigned char c : Text)
    Out += (c >= 32 && c < 127 && c != '(' && c != ')' && c != '\\') ? static_cast<char>(c) : '_';
  return Out;
}

const char* const kXmp =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
    "<pdfaid:part>1</pdfaid:part>\n"
    "<pdfaid:conformance>B</pdfaid:conformance>\n"
    "</rdf:Description>\n"
    "</rdf:RDF>\n"
    "</x:xmpmeta>\n"
    "<?xpacket end=\"w\"?>\n";

}  // namespace

std::string MakeSamplePdf(const std::string& Title, int Pages, bool PdfA1) {
  // Objects: 1 catalog, 2 page tree, 3 font, 4 metadata (when PDF/A), then a page and
  // its content stream per page.
  std::string Pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> Offsets;
  // The offset is taken before the text is appended, since the cross-reference table must point at
  // the first byte of "N 0 obj". The count after the push is the object's number.
  auto Object = [&](const std::string& Body) {
    Offsets.push_back(Pdf.size());
    Pdf += std::to_string(Offsets.size()) + " 0 obj\n" + Body + "\nendobj\n";
  };
  // Page i is object FirstPage + 2 * i and its content the next one. With metadata, two pages are
  // objects 5 and 7, with contents 6 and 8.
  const int FirstPage = PdfA1 ? 5 : 4;
  std::string Kids;
  for (int i = 0; i < Pages; ++i) Kids += std::to_string(FirstPage + 2 * i) + " 0 R ";

  Object(std::string("<< /Type /Catalog /Pages 2 0 R") + (PdfA1 ? " /Metadata 4 0 R" : "") + " >>");
  Object("<< /Type /Pages /Kids [" + Kids + "] /Count " + std::to_string(Pages) + " >>");
  Object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  if (PdfA1)
    Object("<< /Type /Metadata /Subtype /XML /Length " + std::to_string(std::string(kXmp).size()) +
           " >>\nstream\n" + kXmp + "endstream");
  for (int i = 0; i < Pages; ++i) {
    Object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
           std::to_string(FirstPage + 2 * i + 1) + " 0 R >>");
    const std::string Content = "BT /F1 24 Tf 72 760 Td (" + PdfText(Title) + ") Tj 0 -40 Td (Page " +
                                std::to_string(i + 1) + " of " + std::to_string(Pages) + ") Tj ET";
    // Length counts the content alone, without the line break before endstream.
    Object("<< /Length " + std::to_string(Content.size()) + " >>\nstream\n" + Content + "\nendstream");
  }
  const size_t XrefAt = Pdf.size();
  // The table and the trailer's Size count one more than the objects, because entry 0 heads the
  // list of free objects.
  Pdf += "xref\n0 " + std::to_string(Offsets.size() + 1) + "\n0000000000 65535 f \n";
  char Line[32];
  for (size_t Off : Offsets) {
    // Readers find entries by position, so each must be exactly 20 bytes; the blank before the
    // line feed makes up the length.
    std::snprintf(Line, sizeof Line, "%010zu 00000 n \n", Off);
    Pdf += Line;
  }
  Pdf += "trailer\n<< /Size " + std::to_string(Offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(XrefAt) + "\n%%EOF\n";
  return Pdf;
}
