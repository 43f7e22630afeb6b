#pragma once
// What the converter program offers of text recognition: whether it offers it at all,
// the languages installed for it, and why a run's languages cannot be used.

#include <string>
#include <vector>

// Whether the converter program's file holds the greeting of text recognition.
bool OffersTextRecognition(const std::string& Program);

// Why text recognition in Languages ("eng+deu") cannot run with the converter program:
// a language that is not installed (naming the Debian package that installs it), or
// recognition that is not available at all; empty when it can run, and for a program
// that does not offer recognition (it is then the program's own matter).
std::string TextRecognitionProblem(const std::string& Program, const std::string& Languages);

// The recognition languages installed for the converter program, one a line as it lists
// them; false when it offers no recognition or cannot list them.
bool InstalledTextRecognitionLanguages(const std::string& Program, std::vector<std::string>& Languages);

// The Debian package that installs a recognition language ("chi_sim" ->
// "tesseract-ocr-chi-sim").
std::string TextRecognitionPackage(const std::string& Language);
