// The full-text index of a recognised submission, made in step 14 from the text that the
// converter program left beside every PDF it recognised (or the document cache kept).

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "uBinderProtocol.h"
#include "uDorviConverter.h"
#include "uDorviTextIndex.h"
#include "uDorviXml.h"
#include "uErrors.h"

namespace fs = std::filesystem;

namespace {

// The pages of a page-text file (separated by form feeds); false when there is none.
bool ReadPageText(const std::string& FileName, std::vector<std::string>& Pages) {
  std::ifstream In(FileName, std::ios::binary);
  if (!In) return false;
  const std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  if (In.bad()) throw EInOutError("Cannot read file \"" + FileName + "\"");
  Pages.clear();
  std::size_t Start = 0;
  for (std::size_t Feed; (Feed = Text.find('\f', Start)) != std::string::npos; Start = Feed + 1)
    Pages.push_back(Text.substr(Start, Feed - Start));
  Pages.push_back(Text.substr(Start));
  return true;
}

}  // namespace

void TDorviConverter::WriteTextIndex() {
  const std::string IndexFolder = GetVersionPath() + TextIndexFolder;
  std::error_code Ec;
  fs::remove_all(IndexFolder, Ec);
  if (TextRecognition.empty()) return;

  std::unique_ptr<TTextIndexWriter> Writer;
  std::vector<std::string> Pages;
  for (const auto& Child : Xml->DocumentListNode()->Children()) {
    const auto* Document = dynamic_cast<const TDorviXmlDocumentNode*>(Child.get());
    if (!Document) continue;
    const std::string Href = Document->GetAttribute("xlink:href");
    if (Href.size() <= 3) continue;
    if (!ReadPageText(DestinationPath + Href.substr(3) + BinderPageTextEnding, Pages)) continue;
    if (!Writer) Writer = std::make_unique<TTextIndexWriter>(IndexFolder);
    Writer->AddDocument(Document->GetAttribute("id"), Pages);
  }
  if (Writer) Writer->Finish();
  // The page text lives on in the index; beside the PDFs it is no part of the submission.
  for (const TPlannedDocument& Planned : FPlannedDocuments)
    if (!Planned.FileName.empty()) fs::remove(Planned.FileName + BinderPageTextEnding, Ec);
}
