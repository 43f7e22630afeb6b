#pragma once
// What a check of a submission found: one finding per fault, each naming the file (and
// the element id where there is one), and the lines, summary and JSON made of them.

#include <string>
#include <vector>

enum class TVerifySeverity { Problem, Warning };

struct TVerifyFinding {
  TVerifySeverity Severity = TVerifySeverity::Problem;
  std::string File;     // relative to the version folder ("dorvi.xml", "standard/...")
  std::string Id;       // the element id, or empty
  std::string Message;  // what is wrong
};

// The exit statuses of dorvi-verify, stable for scripts.
enum TVerifyStatus : int {
  VerifyPassed = 0,        // no problem (warnings allowed)
  VerifyProblems = 1,      // problems found
  VerifyNotSubmission = 2  // usage error, or the path is no submission
};

struct TVerifyReport {
  std::string Submission;  // the version folder checked, ending with "/"
  std::vector<TVerifyFinding> Findings;
  int FilesChecked = 0;    // files read or examined

  void AddProblem(std::string File, std::string Id, std::string Message);
  void AddWarning(std::string File, std::string Id, std::string Message);
  int Problems() const;
  int Warnings() const;
  // VerifyPassed or VerifyProblems.
  int Status() const { return Problems() ? VerifyProblems : VerifyPassed; }
};

// "FILE [ID]: MESSAGE" ("FILE: MESSAGE" without an id).
std::string FindingText(const TVerifyFinding& Finding);
// "problem: " or "warning: " followed by FindingText.
std::string FindingLine(const TVerifyFinding& Finding);
// "N problems, M warnings in F files".
std::string VerifySummaryLine(const TVerifyReport& Report);
// The report as a JSON object with the keys status, submission, problems, warnings,
// files and findings (each with severity, file, id and message), ending with a newline.
std::string VerifyReportJson(const TVerifyReport& Report);
