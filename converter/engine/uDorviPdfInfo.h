#pragma once
// A document's PDF names what it is: its document information gets the document's
// title and the dossier's name as subject, so that a PDF reader or a browser tab shows
// them. The PDF is written anew with qpdf, every stream kept byte for byte and the file
// identifier derived from the content, so that the same document gives the same bytes.

#include <string>

// Sets /Title and /Subject (UTF-8 texts) in the PDF's document information, keeping its
// other entries, and writes the file whole; the MD5 digest of the bytes written. An
// encrypted PDF is left as it is (the digest of its bytes). Raises an error naming the
// file when it cannot be read or written.
std::string SetPdfDocumentInformation(const std::string& FileName, const std::string& Title,
                                      const std::string& Subject);
