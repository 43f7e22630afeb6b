#pragma once
// The converter's settings object: everything of TGlobalConfig plus where the page-image
// converter lies, the placeholder-PDF option, and the small services several conversion
// steps share (attachment types, attribute comparison, placeholder PDF, PDF from page
// images, PDF/A-1 marker, page count). Also the fixed folder formats of the output tree.

#include <string>
#include <vector>

#include "uGlobalConfig.h"

class TDorviXmlBaseNode;
class TDorviConverterProgram;
struct TDorviBoundPdf;

// Output folders, relative to the version folder, filled with a printf-style format.
inline constexpr const char* StandardDocumentsFolder = "standard/documents/%.3d/";
inline constexpr const char* ConfidentialDocumentsFolder = "confidential/documents/%.3d/";
// Folder number, then the text the attachment step supplies.
inline constexpr const char* StandardAttachmentsFolder = "standard/attachments/%.3d/%s/";
inline constexpr const char* ConfidentialAttachmentsFolder = "confidential/attachments/%.3d/%s/";
inline constexpr const char* AdditionalFilesFolder = "additional-files/";

// Marker of a PDF/A-1 file, searched in the raw bytes.
inline constexpr const char* PdfA1Marker = "<pdfaid:part>1</pdfaid:part>";
// The languages of text recognition when it is turned on without naming any.
inline constexpr const char* DefaultTextRecognition = "eng";
// Name ending of the text-recognised variant the page-image converter may leave.
inline constexpr const char* OcrPdfEnding = ".ocr.pdf";

// One attachment type: the "attachmentType" value and its keyword list, every keyword
// enclosed in double quotes, neighbours sharing the quote between them ("" for none).
struct TAttachmentType {
  const char* Name;
  const char* Keywords;
};
inline constexpr int AttachmentTypeCount = 8;
inline constexpr int OtherAttachmentType = 7;  // the fallback
extern const TAttachmentType AttachmentTypes[AttachmentTypeCount];

class TDorviGlobals : public TGlobalConfig {
public:
  // Sets ConverterPath to ScanBinder beside ProgramDir, else at its installed place
  // relative to it (CompanionPath), and ConverterFound to whether that file exists now.
  // ProgramDir ends with "/"; by default the running program's folder.
  TDorviGlobals();
  explicit TDorviGlobals(const std::string& ProgramDir);

  // Full path of the page-image converter program (assignable, e.g. by tests).
  std::string ConverterPath;
  // Whether the converter program existed when the object was created.
  bool ConverterFound = false;
  // The folder of the running conversion's work files, on the file system of its output
  // (ends with "/"; empty outside a run): the converter program writes each PDF there,
  // and the run itself moves it into place.
  std::string RunFolder;

  // Index 0 to 7 in AttachmentTypes of the type the text (a file ending) names; 7 when
  // none matches or the text is empty.
  int AttachmentTypeIndex(const std::string& Text);

  // Whether A and B have equal values (exact, absent reads as empty) for every attribute
  // in the comma-separated list of names; true for an empty list.
  bool SameAttributes(const TDorviXmlBaseNode& A, const TDorviXmlBaseNode& B,
                      const std::string& Names);

  // Writes the fixed one-page blank A4 placeholder PDF, creating missing folders;
  // raises std::runtime_error when the file cannot be written.
  void WriteDummyPdf(const std::string& FileName);
  // The checksum of every placeholder PDF WriteDummyPdf writes (the same bytes each time).
  static const std::string& DummyPdfChecksum();

  // Builds the PDF from page image entries ("VOLUME^/path/PAGE.TIF") through the
  // converter program (Program, else a one-shot call); takes over a ".ocr.pdf" variant on
  // success. Empty text on success, else the error text. Bound, when given, receives what
  // the program reported of the file it wrote (nothing when a variant was taken over).
  // VolumeDeclined: see TiffToPdf.
  std::string CreatePdfFromTiffs(const std::string& PdfFileName,
                                 const std::vector<std::string>& Entries,
                                 TDorviConverterProgram* Program = nullptr, TDorviBoundPdf* Bound = nullptr,
                                 bool* VolumeDeclined = nullptr);
  // Replaces the PDF by the text-recognised variant the converter may have left beside it;
  // true when there was one.
  static bool TakeOverOcrVariant(const std::string& PdfFileName);

  // Whether the file's bytes contain PdfA1Marker; raises when the file cannot be opened.
  bool IsPdfA1(const std::string& FileName);

  // Number of pages of a PDF file; -1 when it is missing or not a readable PDF.
  int PageCount(const std::string& FileName);

  // The option "CreateDummyPdf" of section "options" of the options INI, read and
  // written at every call; stored as "-1" (true) or "0" (false), default false.
  bool GetCreateDummyPdf();
  void SetCreateDummyPdf(bool Value);

  // The option "TextRecognition" of section "options": the languages of text recognition
  // joined by "+" ("eng", "eng+deu"), empty for none (the default). Read at every call;
  // a stored text that is not such a list reads as given, and the run refuses it.
  std::string GetTextRecognition();
  // Stores the languages (empty: recognition off).
  void SetTextRecognition(const std::string& Languages);

  // The option "RotatePages" of section "options": whether text recognition shows pages
  // it found turned sideways or upside down the right way up (their display rotation;
  // the images stay as scanned). Stored as "-1" or "0", default true.
  bool GetRotatePages();
  void SetRotatePages(bool Value);
};

// Whether Text is a list of recognition languages: names of letters, digits and "_",
// joined by "+" (the empty text is none and passes).
bool IsTextRecognitionList(const std::string& Text);

// The program's one settings object, created on first use.
TDorviGlobals& DorviGlobals();
