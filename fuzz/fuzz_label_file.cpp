// A volume's label file: every field the converter reads.
#include "uDorviV2IndexFile.h"
#include "uDorviV2LabelFile.h"
#include "uFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  try {
    TDorviV2LabelFile label(InputFile(Data, Size, "label.txt"));
    label.GetVolumeLabel();
    const std::string name = label.GetVolumeName();
    // The volume name becomes a folder name: it must never lead elsewhere.
    if (name.find('/') != std::string::npos) PropertyBroken("a volume name with a slash");
    label.GetVolumeBaseName();
    label.GetVersionLine();
    label.GetVersion();
  } catch (const EDorviError&) {
  }
  return 0;
}
