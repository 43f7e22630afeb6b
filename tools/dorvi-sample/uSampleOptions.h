// The command line of dorvi-sample: sizes of the dossier to generate and its quirks.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "uCommandLine.h"
#include "uSampleTextPages.h"

struct TSampleOptions {
  std::string OutDir;
  uint64_t Seed = 1;
  int Pages = 200;
  int Documents = -1;              // default: pages / 20, at least 1
  int Volumes = -1;                // default: 1 + (pages - 1) / 5000
  int TocDepth = 3;                // levels of headings above the document entries
  int Reports = -1;                // documents with report data; default 3/4 of them
  int Links = -1;                  // default: one per document
  int Attachments = -1;            // default: one per three documents
  int ConfidentialAttachments = -1;  // among Attachments; default a quarter
  int Renditions = -1;             // PDF attachments among Attachments; default a third
  int ConfidentialDocuments = -1;  // default: one in ten documents
  int Duplicates = 0;              // documents whose pages repeat the previous document's
  int Files = 4;                   // files below FILES/
  int Version = 1;                 // the dossier's version (versions 1..Version in dh_ver)
  std::string VolumeBase;          // volume names are VolumeBase + "_001" ...; default from seed
  std::set<std::string> Omit;      // tables (lower case) not written
  int MissingVolume = 0;           // volume number whose directory is not written
  int MovedVolume = 0;             // volume number written below OUTDIR/MOVED/
  bool NoMarker = false;           // label files without the "DORVI 2.0" line
  bool BadLink = false;            // one link with an unknown target kind
  bool Force = false;              // write into a non-empty OutDir
  bool TinyPages = false;          // 64 x 90 pixel pages instead of A4 at 300 dpi
  bool TextPages = false;          // pages of printed sentences, with their words listed
  int TextLines = 0;               // lines per text page (per column); 0: a full page
  TTextPageStyle TextStyle;        // how text pages are printed and scanned
  bool ShowVersion = false;        // --version: print the version, nothing else
};

// Parses argv; throws std::invalid_argument with a message on bad input. Sets Help when
// --help was given (then nothing else is checked).
TSampleOptions ParseSampleOptions(const std::vector<std::string>& Args, bool& Help);
// Fills the defaults that derive from the page count, keeping them within what fits;
// throws std::invalid_argument for a given size that cannot be honoured.
void ResolveSampleDefaults(TSampleOptions& Options);
// The options of dorvi-sample, as ParseSampleOptions reads them and --help lists them.
const std::vector<TCommandOption>& SampleOptionTable();

const char* SampleUsage();
