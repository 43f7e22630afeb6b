/*
 * Finds out from the converter program itself which recognition languages it can use, and words
 * what is lacking as advice on what to install. The program is started only when its file holds
 * the greeting; it then has to print that greeting, one language a line, and exit with 0. Nothing
 * is remembered between calls, so each listing starts the program again.
 */
#include "uDorviRecognitionLanguages.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "uBinderProtocol.h"
#include "uDorviConverterProgram.h"
#include "uProcess.h"

bool OffersTextRecognition(const std::string& Program) {
  return ProgramHolds(Program, BinderRecognitionGreeting);
}

bool InstalledTextRecognitionLanguages(const std::string& Program, std::vector<std::string>& Languages) {
  Languages.clear();
  if (!OffersTextRecognition(Program)) return false;
  TPipedProcess Lister;
  std::string Line;
  // Without the greeting as first line, the lines after it cannot be taken for languages.
  if (!Lister.Start({Program, BinderLanguagesOption}) || !Lister.ReadLine(Line) || Line != BinderRecognitionGreeting)
    return false;
  while (Lister.ReadLine(Line))
    if (!Line.empty()) Languages.push_back(Line);
  const TProcessResult End = Lister.Finish();
  // A program that fails midway has already filled part of Languages, so the list counts only when
  // the result is true.
  return End.Started && !End.Signaled && End.ExitCode == 0;
}

std::string TextRecognitionPackage(const std::string& Language) {
  std::string Package = "tesseract-ocr-";
  // Debian package names allow neither underscores nor capitals. The cast is needed because
  // tolower is undefined for negative char values.
  for (const char C : Language) Package += C == '_' ? '-' : char(std::tolower(static_cast<unsigned char>(C)));
  return Package;
}

std::string TextRecognitionProblem(const std::string& Program, const std::string& Languages) {
  if (Languages.empty() || !OffersTextRecognition(Program)) return {};
  std::vector<std::string> Installed;
  if (!InstalledTextRecognitionLanguages(Program, Installed))
    return "Text recognition is not available: \"" + Program + "\" cannot list its languages. Install the Debian "
           "packages libtesseract5 and " + TextRecognitionPackage("eng") + ".";
  std::string Problem;
  std::istringstream List(Languages);
  std::string Language;
  // Each missing language gets a line of its own: "eng+deu+fra" with only eng installed gives two
  // lines, for deu and fra.
  while (std::getline(List, Language, '+')) {
    if (std::find(Installed.begin(), Installed.end(), Language) != Installed.end()) continue;
    if (!Problem.empty()) Problem += "\r\n";
    Problem += "The text recognition language \"" + Language + "\" is not installed. Install the Debian package " +
               TextRecognitionPackage(Language) + ".";
  }
  return Problem;
}
