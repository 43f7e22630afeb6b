#pragma once
// Binds the checked page images of one document into its PDF: from the document cache
// when it holds them, else through the converter program, keeping what it bound.

#include <string>
#include <vector>

#include "uDorviConverterProgram.h"

// Writes the list file into WorkDir and runs the program, which writes the PDF into
// WorkDir too; only then is it moved to PdfFileName, by this process: a program that
// outlives its run can only ever write into that run's folder. The error text. A
// document the program's cache holds is copied from there instead, and a new one is
// kept there.
std::string BindImages(const std::string& PdfFileName, const std::vector<std::string>& Images,
                       const std::string& WorkDir, TDorviConverterProgram& Program,
                       TDorviBoundPdf* Bound = nullptr);
