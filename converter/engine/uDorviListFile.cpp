/*
 * Joins the image paths in memory and writes them at once, unchecked: callers test each with
 * FitsListFile first.
 */
#include "uDorviListFile.h"

#include <fcntl.h>

#include "uFileFunctions.h"
#include "uFileWriter.h"

void WriteListFile(const std::string& FileName, const std::vector<std::string>& Images) {
  std::string Text;
  for (const std::string& Image : Images) Text.append(Image).append("\r\n");
  // Without O_TRUNC, the tail of a longer earlier list would remain and name extra images.
  if (const int Error = WriteFileDirectly(FileName, Text, O_CREAT | O_TRUNC))
    throw EFCreateError(WriteErrorText(FileName, Error));
}

bool FitsListFile(const std::string& Path) { return Path.find_first_of("\r\n") == std::string::npos; }
