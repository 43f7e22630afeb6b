/*
 * Gives tests altered copies of a converted submission and readable check results. A test takes
 * the index folder from a run's output, copies its dossier with CopyOfSubmission and changes it
 * through EditXml, whose callback can use SetAttributeOf. Folder arguments are joined by plain
 * concatenation, so they must end in a slash.
 */
#include "uVerifyTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "uDorviViewerScript.h"

namespace fs = std::filesystem;

TVerifyOptions ProgramOptions() {
  TVerifyOptions options;
  options.DataFolder = ProgramPath("data") + "/";
  return options;
}

std::string Describe(const TVerifyReport& Report) {
  std::string text;
  for (const TVerifyFinding& f : Report.Findings) text += FindingLine(f) + "\n";
  return text;
}

std::string IndexVolumeOf(const TRunResult& Sample) {
  // The search starts before the final newline, which the output must have; with a single line
  // rfind gives npos, and npos + 1 wraps to 0.
  std::string index = Sample.Out.substr(Sample.Out.rfind('\n', Sample.Out.size() - 2) + 1);
  index.pop_back();
  return index;
}

void SetAttributeOf(std::string& Xml, const std::string& Id, const std::string& Name, const std::string& Value) {
  const size_t at = Xml.find(" id=\"" + Id + "\"");
  ASSERT_NE(at, std::string::npos) << Id;
  const size_t start = Xml.rfind('<', at), end = Xml.find('>', at);
  const size_t attr = Xml.find(" " + Name + "=\"", start);
  ASSERT_TRUE(attr != std::string::npos && attr < end) << Id << " " << Name;
  // Skips the space, the equals sign and the opening quote. Value goes in unescaped.
  const size_t value = attr + Name.size() + 3;
  Xml.replace(value, Xml.find('"', value) - value, Value);
}

void EditXml(const std::string& Version, const std::function<void(std::string&)>& Edit) {
  std::string xml = ReadFile(Version + "dorvi.xml");
  Edit(xml);
  WriteFile(Version + "dorvi.xml", xml);
  WriteFile(Version + "dorvi.xml.js", DorviViewerScript(xml));
  WriteViewerParts(Version, xml);
}

void WriteViewerParts(const std::string& Version, const std::string& Xml) {
  // Parts left from a longer text would otherwise survive beside the new ones.
  fs::remove_all(Version + ViewerPartsFolder);
  fs::create_directories(Version + ViewerPartsFolder);
  const std::vector<std::string> Parts = DorviViewerScriptParts(Xml);
  for (std::size_t I = 0; I < Parts.size(); ++I) WriteFile(Version + ViewerPartsFolder + ViewerPartFileName(I), Parts[I]);
}

std::string CopyOfSubmission(const std::string& Version, const std::string& Into) {
  // With its trailing slash, parent_path of Version is the version folder itself.
  const fs::path version = fs::path(Version).parent_path();
  const std::string dossier = Into + version.parent_path().filename().string();
  fs::create_directories(dossier);
  fs::copy(version, dossier + "/" + version.filename().string(), fs::copy_options::recursive);
  return dossier + "/" + version.filename().string() + "/";
}
