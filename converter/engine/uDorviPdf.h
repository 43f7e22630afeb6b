#pragma once
// The PDF bridge: page images to one PDF through the converter program, and the page
// count of a PDF file.

#include <memory>
#include <string>
#include <vector>

#include "uProcess.h"

class TDorviDocumentCache;

// What the converter program told of a PDF it has just written, so that it need not be
// read back: its page count (-1 when not told) and the MD5 digest of its bytes (empty
// when not told).
struct TDorviBoundPdf {
  int PageCount = -1;
  std::string Checksum;
};

// The converter program (DorviGlobals().ConverterPath) as one binding thread uses it: a
// program that speaks the batch protocol is started once and kept for every document the
// thread binds; any other program is started once per document with the one-shot call.
class TDorviConverterProgram {
public:
  // With AllowBatch false every document takes the one-shot call.
  explicit TDorviConverterProgram(std::string Path, bool AllowBatch = true);
  TDorviConverterProgram(const TDorviConverterProgram&) = delete;
  TDorviConverterProgram& operator=(const TDorviConverterProgram&) = delete;

  const std::string& Path() const { return FPath; }
  // Where documents bound before are taken from and new ones are kept; none when null.
  TDorviDocumentCache* Cache = nullptr;
  // Binds the images the list file names into the PDF: the error text of the failure,
  // empty on success. Bound, when given, receives what the program told of the file.
  std::string Convert(const std::string& PdfFileName, const std::string& ListFile,
                      TDorviBoundPdf* Bound = nullptr);

private:
  std::string FPath;
  bool FAllowBatch;
  int FOffersBatch = -1;  // unknown until the first document; then 0 or 1
  TPipedProcess FBatch;
  // The exit code the batch program answered, or an error text in ErrorText when it did
  // not answer; false when the batch program cannot be used (one-shot call instead).
  bool ConvertInBatch(const std::string& PdfFileName, const std::string& ListFile, int& ExitCode,
                      std::string& ErrorText, TDorviBoundPdf& Bound);
};

// Creates PdfFileName from page image entries, each "VOLUME^/path/of/PAGE.TIF", in
// order: finds each image (asking for a missing volume), checks that it is a regular
// file inside its volume, writes the list file naming the images where they lie, and runs
// the converter program (Program, else a one-shot call of DorviGlobals().ConverterPath).
// ErrorText is empty on success and names the failure otherwise. Progress goes to the
// installed front end. An empty list returns at once and touches nothing.
void TiffToPdf(const std::string& PdfFileName, const std::vector<std::string>& Entries,
               std::string& ErrorText, TDorviConverterProgram* Program = nullptr);

// TiffToPdf for a thread other than the run's: it never asks and never notifies. False,
// with nothing changed, when the entries need the run's thread (an image missing or
// refused, an entry without volume, a path the list file cannot carry, the run stopped);
// otherwise true with the outcome in ErrorText as TiffToPdf gives it, and in Bound what
// the converter program told of the new file.
bool TiffToPdfQuietly(const std::string& PdfFileName, const std::vector<std::string>& Entries,
                      std::string& ErrorText, TDorviConverterProgram& Program,
                      TDorviBoundPdf* Bound = nullptr);

// The progress TiffToPdf sends when it gathers every entry and starts the converter: for
// the run's thread to show a document that another thread bound.
void NotifyTiffToPdfProgress(const std::string& PdfFileName, const std::vector<std::string>& Entries);

// Number of pages of the PDF file; -1 when it is missing or cannot be read as PDF.
int GetPdfPageCount(const std::string& FileName);

// Forgets what was learnt of the input's folders (their listings, their resolved paths):
// after the source changed or a volume may have been inserted.
void ForgetInputFolders();
