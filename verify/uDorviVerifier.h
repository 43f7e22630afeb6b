#pragma once
// The check of a converted submission, as its receiver runs it and as the converter
// runs it on its own output: dorvi.xml well-formed and valid against the schema of this
// program (never the one the submission carries), every viewer file the same as the
// program's own (or as an earlier release's), ids unique and every reference leading to an element of the
// right kind, every file reference leading to a regular file inside the dossier folder
// whose MD5 equals its checksum, every document a PDF that opens without errors and
// whose pages the hyperlinks stay within, the viewer files present, files nothing
// refers to named, optionally the link registration of the submission, and the
// fingerprint of its files.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "uProgramData.h"
#include "uVerifyPaths.h"
#include "uVerifyReport.h"
#include "uVerifyXml.h"

struct TVerifyOptions {
  bool Registration = false;     // also check the link-registration file
  // The link-registration file to check; empty: the one in the converter's global
  // options path whose "index" names this submission.
  std::string RegistrationFile;
  // Hyperlink pages outside their documents are warnings, not problems (documents
  // written as one-page placeholders on purpose).
  bool LinkPagesAsWarnings = false;
  int Threads = 0;               // threads that read files; 0: one per processor core
  // The program's data folder to compare the viewer files with and to take the schema
  // from; empty: the one the converter copies from (beside the program, or installed).
  std::string DataFolder;
  bool Fingerprint = false;      // also make the submission's fingerprint
  // A fingerprint the submission must have (64 hexadecimal digits); empty: none asked.
  std::string ExpectedFingerprint;
};

// The files the viewer needs in every version folder besides dorvi.xml.
extern const std::vector<std::string> ViewerFiles;
inline constexpr const char* SchemaFile = "utils/dorvi-3-0.xsd";

class TDorviVerifier {
public:
  explicit TDorviVerifier(TVerifyOptions Options = {}) : Options(std::move(Options)) {}

  // The version folder that Path names: Path itself when it is a folder, its folder
  // when it is a dorvi.xml or an index.html. Empty, with the reason in Error, when Path
  // is none of these or the folder holds no dorvi.xml (then it is no submission; the
  // reason then names the version folders one or two levels below it).
  static std::string FindVersionFolder(const std::string& Path, std::string& Error);

  // Checks the submission in VersionFolder (a folder that holds dorvi.xml).
  TVerifyReport Execute(const std::string& VersionFolder);
  // After Execute (without Registration): checks the link-registration file
  // RegistrationFile of the same submission with what Execute read, adding what it
  // finds to Earlier. For a registration that is written only once the submission passed.
  TVerifyReport ExecuteRegistration(TVerifyReport Earlier, const std::string& RegistrationFile);

private:
  void CheckXml();
  // The stylesheet that dorvi.xml's prologue names is the program's own.
  void CheckStylesheetReference();
  void CheckViewerFiles();
  void CheckViewerParts();
  void CheckSchema();
  void CheckIds();
  void CheckReferences();
  void CheckFiles();
  void CheckHyperlinkPages();
  void CheckStrayFiles();
  // The full-text index, when the submission has one (uVerifyTextIndex.cpp).
  void CheckTextIndex();
  void CheckRegistration();
  void CheckFingerprint();
  // dorvi.xml.js against dorvi.xml.
  void CheckViewerScript(const std::string& Script);
  // The registration files of the global options path that may belong to this submission.
  std::vector<std::string> RegistrationCandidates(std::string& Folder) const;

  // The id of the document that the toc entry Entry is the home entry of, or empty.
  std::string DocumentOfEntry(int Entry) const;
  // The element with the id, or -1.
  int ElementById(const std::string& Id) const;
  // An item's id, or for an element without one the id of the nearest element above it.
  std::string IdOf(int Item) const;

  TVerifyOptions Options;
  TSubmissionFolders Folders;
  TProgramData Program;
  TVerifyReport Report;
  std::string XmlBytes;
  TSafeXml Xml;
  std::vector<TXmlItem> Items;
  std::map<std::string, int> Ids;            // id -> first element with it
  std::map<std::string, int> DocumentPages;  // document id -> pages of its PDF
  std::set<std::string> Referenced;          // files of the version folder in use, relative
};
