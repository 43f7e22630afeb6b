/*
 * Collects the findings of a check and turns them into text lines, a one-line summary and JSON.
 * The three Add methods append to one shared list, told apart by severity alone, and the totals
 * are counted from that list at each call, so they cannot drift from it. The text and JSON
 * functions only read the report, so they show its state at the moment of the call and belong
 * after the last finding is added.
 */
#include "uVerifyReport.h"

#include <algorithm>

#include "uCountText.h"
#include "uTextFunctions.h"

void TVerifyReport::AddProblem(std::string File, std::string Id, std::string Message) {
  Findings.push_back({TVerifySeverity::Problem, std::move(File), std::move(Id), std::move(Message)});
}

void TVerifyReport::AddWarning(std::string File, std::string Id, std::string Message) {
  Findings.push_back({TVerifySeverity::Warning, std::move(File), std::move(Id), std::move(Message)});
}

void TVerifyReport::AddNote(std::string File, std::string Id, std::string Message) {
  Findings.push_back({TVerifySeverity::Note, std::move(File), std::move(Id), std::move(Message)});
}

namespace {

// Walks the whole list at each call; the JSON and the summary call it several times, which is
// cheap only while the list stays short.
int CountOf(const std::vector<TVerifyFinding>& Findings, TVerifySeverity Severity) {
  return static_cast<int>(std::count_if(Findings.begin(), Findings.end(),
                                        [Severity](const TVerifyFinding& F) { return F.Severity == Severity; }));
}

const char* SeverityName(TVerifySeverity Severity) {
  switch (Severity) {
    case TVerifySeverity::Problem: return "problem";
    // Leaves the switch for the shared return below, so a value is returned on every path.
    case TVerifySeverity::Warning: return "warning";
    case TVerifySeverity::Note: break;
  }
  return "note";
}

}  // namespace

int TVerifyReport::Problems() const { return CountOf(Findings, TVerifySeverity::Problem); }
int TVerifyReport::Warnings() const { return CountOf(Findings, TVerifySeverity::Warning); }
int TVerifyReport::Notes() const { return CountOf(Findings, TVerifySeverity::Note); }

std::string FindingText(const TVerifyFinding& F) {
  std::string text = F.File;
  if (!F.Id.empty()) text += " [" + F.Id + "]";
  return text + ": " + F.Message;
}

std::string FindingLine(const TVerifyFinding& F) {
  // The parentheses make the right-hand side a std::string first; without them two plain character
  // pointers would be added, which does not compile.
  return SeverityName(F.Severity) + (": " + FindingText(F));
}

std::string VerifySummaryLine(const TVerifyReport& R) {
  std::string line = CountText(R.Problems(), "problem", "problems") + ", " +
                     CountText(R.Warnings(), "warning", "warnings");
  // Problems and warnings are named even at zero, notes only when present: 2 problems, 3 warnings,
  // no notes and 5 files give "2 problems, 3 warnings in 5 files".
  if (R.Notes()) line += ", " + CountText(R.Notes(), "note", "notes");
  line += " in " + CountText(R.FilesChecked, "file", "files");
  if (!R.StrayFiles.empty()) line += " (" + std::to_string(R.StrayFiles.size()) + " not referenced by dorvi.xml)";
  return line;
}

std::string VerifyReportJson(const TVerifyReport& R) {
  std::string json = "{\n";
  json += "  \"status\": " + std::to_string(R.Status()) + ",\n";
  json += "  \"submission\": " + JsonString(R.Submission) + ",\n";
  json += "  \"fingerprint\": " + (R.Fingerprint.empty() ? std::string("null") : JsonString(R.Fingerprint)) + ",\n";
  json += "  \"problems\": " + std::to_string(R.Problems()) + ",\n";
  json += "  \"warnings\": " + std::to_string(R.Warnings()) + ",\n";
  json += "  \"notes\": " + std::to_string(R.Notes()) + ",\n";
  json += "  \"files\": " + std::to_string(R.FilesChecked) + ",\n";
  json += "  \"stray_files\": [";
  for (size_t i = 0; i < R.StrayFiles.size(); ++i) json += (i ? ", " : "") + JsonString(R.StrayFiles[i]);
  json += "],\n";
  json += "  \"findings\": [";
  for (size_t i = 0; i < R.Findings.size(); ++i) {
    const TVerifyFinding& f = R.Findings[i];
    // The comma goes before each finding but the first, so none trails the last one, which JSON
    // forbids.
    json += i ? ",\n    " : "\n    ";
    json += std::string("{\"severity\": \"") + SeverityName(f.Severity) + "\"" +
            ", \"file\": " + JsonString(f.File) + ", \"id\": " + (f.Id.empty() ? "null" : JsonString(f.Id)) +
            ", \"message\": " + JsonString(f.Message) + "}";
  }
  // With no findings the bracket closes at once, giving "[]"; otherwise it goes on a line of its
  // own.
  json += R.Findings.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return json;
}
