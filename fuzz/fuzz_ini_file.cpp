// An INI file (the options or a link registration, which other programs may write):
// read, changed, written; what we write reads back the same.
#include "uFuzzSupport.h"
#include "uIniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TIniFile ini(InputFile(Data, Size, "options.ini"));
  std::vector<std::string> lines;
  ini.ReadSection("general", lines);
  ini.ReadString("general", "index", "");
  ini.WriteString("general", "index", "/new/index.html");
  ini.WriteLine("documents", "IDD00001=1,2,x");
  const std::string text = ini.Text();
  // Our own text is stable: read again, it writes the same bytes.
  const std::string again = InputFile(reinterpret_cast<const uint8_t*>(text.data()), text.size(), "again.ini");
  if (TIniFile(again).Text() != text) PropertyBroken("the written INI reads back differently");
  if (TIniFile(again).ReadString("general", "index", "") != "/new/index.html")
    PropertyBroken("a written entry is not found again");
  return 0;
}
