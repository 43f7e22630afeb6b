#pragma once
// What decides the text that recognition gives besides the page images and the
// languages: the language data files and the recognition module of the converter
// program. Part of the key of every recognised document in the document cache.

#include <string>

// One line per file: the language data of each language in Languages ("eng+deu") and
// of the orientation data, and the recognition module beside ConverterPath, each with
// its size, modification time, device and inode (cheap to read, and changed by every
// new copy of the file), or "missing". Empty without languages.
std::string TextRecognitionIdentity(const std::string& ConverterPath, const std::string& Languages);
