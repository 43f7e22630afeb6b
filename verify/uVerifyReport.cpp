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

int TVerifyReport::Problems() const {
  return static_cast<int>(std::count_if(Findings.begin(), Findings.end(), [](const TVerifyFinding& F) {
    return F.Severity == TVerifySeverity::Problem;
  }));
}

int TVerifyReport::Warnings() const { return static_cast<int>(Findings.size()) - Problems(); }

std::string FindingText(const TVerifyFinding& F) {
  std::string text = F.File;
  if (!F.Id.empty()) text += " [" + F.Id + "]";
  return text + ": " + F.Message;
}

std::string FindingLine(const TVerifyFinding& F) {
  return (F.Severity == TVerifySeverity::Problem ? "problem: " : "warning: ") + FindingText(F);
}

std::string VerifySummaryLine(const TVerifyReport& R) {
  return CountText(R.Problems(), "problem", "problems") + ", " + CountText(R.Warnings(), "warning", "warnings") +
         " in " + CountText(R.FilesChecked, "file", "files");
}

std::string VerifyReportJson(const TVerifyReport& R) {
  std::string json = "{\n";
  json += "  \"status\": " + std::to_string(R.Status()) + ",\n";
  json += "  \"submission\": " + JsonString(R.Submission) + ",\n";
  json += "  \"problems\": " + std::to_string(R.Problems()) + ",\n";
  json += "  \"warnings\": " + std::to_string(R.Warnings()) + ",\n";
  json += "  \"files\": " + std::to_string(R.FilesChecked) + ",\n";
  json += "  \"findings\": [";
  for (size_t i = 0; i < R.Findings.size(); ++i) {
    const TVerifyFinding& f = R.Findings[i];
    json += i ? ",\n    " : "\n    ";
    json += std::string("{\"severity\": ") + (f.Severity == TVerifySeverity::Problem ? "\"problem\"" : "\"warning\"") +
            ", \"file\": " + JsonString(f.File) + ", \"id\": " + (f.Id.empty() ? "null" : JsonString(f.Id)) +
            ", \"message\": " + JsonString(f.Message) + "}";
  }
  json += R.Findings.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return json;
}
