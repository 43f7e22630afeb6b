#pragma once
// Fixtures of the document, table-of-contents and hyperlink tests: a dossier written by
// the test (tables and tiny page images), a converter that has run step 00, and the
// page-image converter of the build (or the fake one) for the scope of a test.

#include <string>
#include <vector>

#include "support/uTestDossier.h"
#include "uDorviXml.h"
#include "uTestTiff.h"

namespace dorvi_test {

// One small page image per page First..Last below Volume (PAGES/00/00/01/00000123.TIF).
inline void WritePageImages(const std::string& Volume, int First, int Last) {
  for (int Page = First; Page <= Last; ++Page) {
    char Digits[16];
    std::snprintf(Digits, sizeof Digits, "%8.8d", Page);
    const std::string Text = Digits;
    const std::string File = Volume + "PAGES/" + Text.substr(0, 2) + "/" + Text.substr(2, 2) +
                             "/" + Text.substr(4, 2) + "/" + Text + ".TIF";
    fs::create_directories(fs::path(File).parent_path());
    TTestImage Image;
    Image.Width = 16;
    Image.Height = 16;
    Image.Seed = static_cast<uint32_t>(Page);
    if (!WriteTestTiff(File, {Image})) throw std::runtime_error("cannot write " + File);
  }
}

// dc_pag rows for the pages First..Last on a volume: "page|volume|x|confidential|x|05".
inline void AddPageRows(TRows& Rows, int First, int Last, const std::string& Volume,
                        const std::string& Confidential = "0") {
  for (int Page = First; Page <= Last; ++Page)
    Rows.push_back(std::to_string(Page) + "|" + Volume + "|x|" + Confidential + "|x|5");
}

// A run with the real page-image converter whose converter has loaded the tables.
class TDocumentsRun : public TConverterRun {
public:
  TScanBinderScope ScanBinder{RealScanBinder};
  TEnvScope TmpDir{"TMPDIR", (fs::create_directories(Temp.Path + "tmp"), Temp.Path + "tmp/")};
  std::vector<std::string> Progress;  // texts of the element progress

  // Step 00 on a new converter; the abort flag is cleared as a run clears it.
  TDorviConverter& Load(bool Placeholders = false, int FilesPerFolder = 500) {
    DorviGlobals().SetAborted(false);
    auto& C = NewConverter();
    C.CreateDummyPdf = Placeholders;
    C.SetFilesPerFolder(FilesPerFolder);
    C.OnProgress = [this](TDorviXmlBaseNode*, const std::string& Text, int) {
      Progress.push_back(Text);
    };
    C.ReadLabelFile();
    C.LoadIndexFiles();
    C.EnterVolumeFolder();
    C.SetVersionAttributes();
    return C;
  }

  std::vector<TDorviXmlDocumentNode*> Documents() const {
    std::vector<TDorviXmlDocumentNode*> List;
    for (const auto& Child : Converter->Xml->DocumentListNode()->Children())
      List.push_back(static_cast<TDorviXmlDocumentNode*>(Child.get()));
    return List;
  }
  // The file a document's href names.
  std::string DocumentFile(const TDorviXmlBaseNode* Document) const {
    return Destination + "ABCDEFGH/" + Document->GetAttribute("xlink:href").substr(3);
  }
};

// The attribute names of a node in their written order.
inline std::vector<std::string> AttributeNames(const TDorviXmlBaseNode& Node) {
  std::vector<std::string> Names;
  for (const auto& Entry : Node.Attributes()) Names.push_back(Entry.substr(0, Entry.find('=')));
  return Names;
}

}  // namespace dorvi_test
