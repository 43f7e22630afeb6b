#pragma once
// The checks that need a file's bytes: its MD5 digest and, for a document, whether it is
// a PDF that opens without errors and how many pages it has. Each file is read once,
// the PDF check working on the same bytes as the digest, and the files are shared out
// over several threads.

#include <cstdint>
#include <string>
#include <vector>

struct TFileCheck {
  std::string Path;   // an absolute path, opened as it is (links already resolved)
  bool Pdf = false;   // also open it as a PDF and count its pages
  // Results.
  std::string Md5;    // 32 lower-case hexadecimal digits; empty when unreadable
  std::string ReadError;
  int Pages = -1;     // -1 when not checked or not a PDF that opens without errors
  std::string PdfError;
};

// Runs every check, on Threads threads (0: one per processor core).
void RunFileChecks(std::vector<TFileCheck>& Checks, int Threads = 0);

// The pages of the PDF held in Data, or -1 with the reason in Error. A PDF "opens
// without errors" when qpdf reads its cross-reference table, page tree and the content
// of every page without warning and without having to reconstruct anything.
int PdfPagesOf(const char* Data, size_t Size, const std::string& Name, std::string& Error);
