// A dorvi.xml as a submission from elsewhere brings it: checked with the submission's
// schema and viewer files beside it. Whatever the bytes, the check ends, blames only
// files of the submission, and never reads a file that a reference leads out to.
#include <filesystem>
#include <fstream>

#include "uDorviVerifier.h"
#include "uFuzzSupport.h"
#include "uViewerScriptText.h"

namespace fs = std::filesystem;

namespace {

// DOSSIER/01.00/ with the viewer files of the data folder, and a file beside the
// dossier folder that no reference may reach.
const std::string& VersionFolder() {
  static const std::string folder = [] {
    const std::string root = FuzzFolder();
    const std::string version = root + "DS000001/01.00/";
    fs::create_directories(version);
    fs::copy(fs::path(DORVI_SOURCE_DIR) / "data" / "utils", version + "utils",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(DORVI_SOURCE_DIR) / "data" / "index.html", version + "index.html",
                  fs::copy_options::overwrite_existing);
    std::ofstream(root + "outside.pdf") << "outside";
    return version;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string xml(reinterpret_cast<const char*>(Data), Size);
  const std::string& version = VersionFolder();
  std::ofstream(version + "dorvi.xml", std::ios::binary | std::ios::trunc) << xml;
  TVerifyOptions options;
  options.Threads = 1;
  const TVerifyReport report = TDorviVerifier(options).Execute(version);
  // The viewer script is missing, so there is always at least that problem.
  if (report.Problems() == 0) PropertyBroken("no problem found in a submission without dorvi.xml.js");
  for (const TVerifyFinding& finding : report.Findings) {
    if (finding.File.empty() || finding.Message.empty()) PropertyBroken("a finding without file or message");
    if (finding.File.find("outside.pdf") != std::string::npos && finding.Message.find("leads out") == std::string::npos)
      PropertyBroken("a reference out of the submission was followed");
  }
  ViewerScriptText(xml);
  return 0;
}
