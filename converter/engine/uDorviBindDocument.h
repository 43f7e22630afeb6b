#pragma once
// The one routine that binds a document of a run, whichever thread runs it: the run's own
// thread, which may ask for a missing volume, or a worker, which never asks.

#include <string>
#include <vector>

#include "uDorviConverterProgram.h"

// What binding one document gave.
struct TDorviBoundDocument {
  bool Bound = false;       // false: the document needs the run's thread (quiet binding only)
  std::string ErrorText;    // the failure when bound; empty on success
  std::string Checksum;     // of the new PDF file, when bound without failure
  int PageCount = -1;       // of the new PDF file, when the converter program reported it
  std::vector<int> PagesWithoutText;  // pages text recognition had to leave without text
  bool VolumeDeclined = false;  // failed: the request to insert a missing volume was declined
};

// Gathers the document's page images from their entries ("VOLUME^/path/PAGE.TIF") and
// binds them with Program, which carries the run's cache and settings; then takes over
// a text-recognised variant the program left and finds the new file's checksum. Quiet
// (a worker): without questions or progress, and unbound when the document needs the
// run's thread (see TiffToPdfQuietly). Errors of the platform are raised.
TDorviBoundDocument BindDocument(const std::string& PdfFileName, const std::vector<std::string>& Entries,
                                 TDorviConverterProgram& Program, bool Quiet);
