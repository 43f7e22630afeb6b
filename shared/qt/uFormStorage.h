#pragma once
// Keeps a window's placement and chosen texts in one section of the program's options
// INI: Left, Top, Width, Height and Maximized ("1" or "0"), and one key per text.

#include <QString>
#include <functional>
#include <string>
#include <vector>

class QWidget;

class TFormStorage {
public:
  TFormStorage(QWidget& Form, std::string IniFileName, std::string Section);

  // A text kept under Key, read through Get when saving and handed to Set when restoring.
  void AddText(std::string Key, std::function<QString()> Get, std::function<void(const QString&)> Set);

  // Applies what is stored; a placement that lies on no screen is ignored, and so is
  // a value that is not a number.
  void Restore();
  // Writes the placement and the texts (the file is written only when something changed).
  void Save();

  bool StorePosition = true;
  bool StoreSize = true;

private:
  struct TText {
    std::string Key;
    std::function<QString()> Get;
    std::function<void(const QString&)> Set;
  };
  QWidget& FForm;
  std::string FIniFileName;
  std::string FSection;
  std::vector<TText> FTexts;
};
