#pragma once
// What a check of a submission found: one finding per fault, each naming the file (and
// the element id where there is one), and the lines, summary and JSON made of them.

#include <string>
#include <vector>

// A problem fails the check; a warning is odd but harmless; a note tells what is as it
// should be but not as this program would write it today (an earlier release's viewer).
enum class TVerifySeverity { Problem, Warning, Note };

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
  int FilesChecked = 0;    // files read or examined, the stray files among them
  std::vector<std::string> StrayFiles;  // files of the version folder nothing refers to
  std::string Fingerprint;  // of the submission's files, when it was asked for and could be made

  void AddProblem(std::string File, std::string Id, std::string Message);
  void AddWarning(std::string File, std::string Id, std::string Message);
  void AddNote(std::string File, std::string Id, std::string Message);
  int Problems() const;
  int Warnings() const;
  int Notes() const;
  // VerifyPassed or VerifyProblems.
  int Status() const { return Problems() ? VerifyProblems : VerifyPassed; }
};

// "FILE [ID]: MESSAGE" ("FILE: MESSAGE" without an id).
std::string FindingText(const TVerifyFinding& Finding);
// "problem: ", "warning: " or "note: " followed by FindingText.
std::string FindingLine(const TVerifyFinding& Finding);
// "N problems, M warnings in F files", with ", K notes" after the warnings when there
// are notes and " (S not referenced by dorvi.xml)" after the files when some are stray.
std::string VerifySummaryLine(const TVerifyReport& Report);
// The report as a JSON object with the keys status, submission, fingerprint (null when
// not made), problems, warnings, notes, files, stray_files and findings (each with
// severity, file, id and message), ending with a newline.
std::string VerifyReportJson(const TVerifyReport& Report);
