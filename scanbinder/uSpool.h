#pragma once
// A scratch file for page data made while the TIFFs are read (decoded pages compressed
// again, as G4 or with Flate), so that only the page being made is held in memory. It
// lies in the PDF's folder and is removed from the folder as soon as it is created:
// nothing is left behind, whatever ends the run.

#include <cstdint>
#include <stdexcept>
#include <string>

// The scratch file cannot be created or written: the PDF cannot be written either.
class TSpoolError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TSpool {
public:
  explicit TSpool(std::string PdfFileName) : PdfFileName(std::move(PdfFileName)) {}
  ~TSpool();
  TSpool(const TSpool&) = delete;
  TSpool& operator=(const TSpool&) = delete;

  // Appends data; throws TSpoolError when it cannot be written.
  void Write(const void* Data, size_t Size);
  // Drops what was written from Size on (a page given up half-way); throws TSpoolError
  // when the file cannot be cut.
  void Truncate(uint64_t Size);
  // Bytes written so far: the offset of the next write.
  uint64_t Size() const { return Written; }
  // The file to read back from; -1 when nothing was written.
  int Fd() const { return File; }

private:
  // Raises TSpoolError naming the PDF and the system's reason.
  [[noreturn]] void Fail(const char* What, int Error) const;
  std::string PdfFileName;
  int File = -1;
  uint64_t Written = 0;
};
