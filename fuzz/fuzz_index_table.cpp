// An index table from a dossier: read whole, every row split, every key looked up.
#include "uDorviV2IndexFile.h"
#include "uFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  try {
    TDorviV2IndexFile table(InputFile(Data, Size));
    std::vector<std::string> keys;
    for (int i = 0; i < table.RowCount(); ++i) {
      const TDorviV2Row& row = table.RowByIndex(i);
      if (row.Count() < 1) PropertyBroken("a row without fields");
      keys.push_back(row.Fields(0));
      if (row.Count() > 1) row.Fields(row.Count() - 1);
    }
    // A key always finds a row whose first field matches it without regard to case.
    for (const std::string& key : keys) {
      const TDorviV2Row& found = table.RowByKey(key);
      if (found.Count() < 1) PropertyBroken("a key found no row");
    }
    table.RowByKey("no such key");
  } catch (const EDorviError&) {
    // Expected for broken input: the reader says so with an error that names the file.
  }
  return 0;
}
