#pragma once
// What the tests of the check share: a converted sample's copies and the edits made to
// them, the check's options for the programs as built, and its findings as text.

#include <functional>
#include <string>

#include "uDorviVerifier.h"
#include "uTestProgram.h"

// The options of a check against the data folder of the programs as built (the tests
// do not lie beside it).
TVerifyOptions ProgramOptions();

// The findings one per line, as dorvi-verify prints them.
std::string Describe(const TVerifyReport& Report);

// The last line dorvi-sample prints: the index volume's folder.
std::string IndexVolumeOf(const TRunResult& Sample);

// The value of the attribute Name in the start tag of the element with the id Id is
// set to Value (the attribute must be there).
void SetAttributeOf(std::string& Xml, const std::string& Id, const std::string& Name, const std::string& Value);

// Rewrites dorvi.xml and, so that only the intended fault is found, dorvi.xml.js and the
// viewer's parts with it.
void EditXml(const std::string& Version, const std::function<void(std::string&)>& Edit);

// Writes the viewer's parts of the submission's text anew from Xml.
void WriteViewerParts(const std::string& Version, const std::string& Xml);

// A copy of the dossier folder of the version folder Version into the new folder Into;
// returns the copy's version folder.
std::string CopyOfSubmission(const std::string& Version, const std::string& Into);
