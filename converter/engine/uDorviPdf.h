#pragma once
// The PDF bridge: page images to one PDF through the converter program, gathered with the
// prompts to insert a missing volume. The converter program, its text recognition
// languages and the page count of a PDF have units of their own, included here for the
// callers of the bridge.

#include <string>
#include <vector>

#include "uDorviConverterProgram.h"
#include "uDorviPageCount.h"
#include "uDorviRecognitionLanguages.h"

// The error text of a conversion that stopped on a request: the abort flag, or Cancel
// on the prompt to insert a missing volume.
inline constexpr const char* AbortedByUserText = "Aborted by user.";

// Creates PdfFileName from page image entries, each "VOLUME^/path/of/PAGE.TIF", in
// order: finds each image (asking for a missing volume), checks that it is a regular
// file inside its volume, writes the list file naming the images where they lie, and runs
// the converter program (Program, else a one-shot call of DorviGlobals().ConverterPath).
// ErrorText is empty on success and names the failure otherwise. Progress goes to the
// installed front end. An empty list returns at once and touches nothing. Bound, when
// given, receives what the program reported of the new file; VolumeDeclined, when given,
// is set when the request to insert a missing volume was declined (the error text is then
// AbortedByUserText).
void TiffToPdf(const std::string& PdfFileName, const std::vector<std::string>& Entries,
               std::string& ErrorText, TDorviConverterProgram* Program = nullptr,
               TDorviBoundPdf* Bound = nullptr, bool* VolumeDeclined = nullptr);

// TiffToPdf for a thread other than the run's: it never asks and never notifies. False,
// with nothing changed, when the entries need the run's thread (an image missing or
// refused, an entry without volume, a path the list file cannot carry, the run stopped);
// otherwise true with the outcome in ErrorText as TiffToPdf gives it, and in Bound what
// the converter program reported of the new file.
bool TiffToPdfQuietly(const std::string& PdfFileName, const std::vector<std::string>& Entries,
                      std::string& ErrorText, TDorviConverterProgram& Program,
                      TDorviBoundPdf* Bound = nullptr);

// The progress TiffToPdf sends when it gathers every entry and starts the converter: for
// the run's thread to show a document that another thread bound.
void NotifyTiffToPdfProgress(const std::string& PdfFileName, const std::vector<std::string>& Entries);

// The page image an entry "VOLUME^/path/of/PAGE.TIF" names, as it lies on disk (its
// letter case may differ from the index); the entry's path when nothing lies there.
std::string PageImageOfEntry(const std::string& Entry);

// Forgets what was learnt of the input's folders (their listings, their resolved paths):
// after the source changed or a volume may have been inserted.
void ForgetInputFolders();
