// Encoding of the document text as a JavaScript string literal.

#include "uDorviViewerScript.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <utility>

namespace {

// The code point of the UTF-8 sequence at Text[Pos] and its length in bytes; an invalid
// or overlong sequence, a surrogate or a value above U+10FFFF gives U+FFFD for one byte.
std::pair<char32_t, std::size_t> DecodeUtf8(std::string_view Text, std::size_t Pos) {
  constexpr std::pair<char32_t, std::size_t> Invalid{0xFFFD, 1};
  const auto Byte = [&](std::size_t I) { return static_cast<std::uint8_t>(Text[I]); };
  const std::uint8_t Lead = Byte(Pos);
  if (Lead < 0x80) return {Lead, 1};
  std::size_t Length;
  char32_t Code;
  char32_t Minimum;
  if ((Lead & 0xE0) == 0xC0) {
    // The payload bits of the lead byte start the code; Minimum is the smallest value that needs
    // this length, kept for the overlong check below.
    Length = 2, Code = Lead & 0x1F, Minimum = 0x80;
  } else if ((Lead & 0xF0) == 0xE0) {
    Length = 3, Code = Lead & 0x0F, Minimum = 0x800;
  } else if ((Lead & 0xF8) == 0xF0) {
    Length = 4, Code = Lead & 0x07, Minimum = 0x10000;
  } else {
    return Invalid;
  }
  // Checked before the continuation bytes are read, so a sequence cut off at the end of the text
  // never reads past it.
  if (Pos + Length > Text.size()) return Invalid;
  for (std::size_t I = 1; I < Length; ++I) {
    if ((Byte(Pos + I) & 0xC0) != 0x80) return Invalid;
    Code = (Code << 6) | (Byte(Pos + I) & 0x3F);
  }
  // C0 80 would decode to 0, below 0x80, and is refused; its second byte is then decoded on its
  // own and gives another U+FFFD.
  if (Code < Minimum || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) return Invalid;
  return {Code, Length};
}

// Unit must not exceed 0xFFFF: four hex digits make six characters and the final null, which fit
// the buffer.
void AppendUnit(std::string& Out, char32_t Unit) {
  char Buffer[8];
  std::snprintf(Buffer, sizeof Buffer, "\\u%04X", static_cast<unsigned>(Unit));
  Out += Buffer;
}

}  // namespace

std::string JavaScriptStringLiteral(std::string_view Text) {
  std::string Out;
  Out.reserve(Text.size() + Text.size() / 8 + 2);
  Out += '"';
  for (std::size_t Pos = 0; Pos < Text.size();) {
    const auto [Code, Length] = DecodeUtf8(Text, Pos);
    // Advanced before the switch, whose cases continue with the next character; Length is at least
    // 1, so the loop ends.
    Pos += Length;
    switch (Code) {
      case '"': Out += "\\\""; continue;
      case '\\': Out += "\\\\"; continue;
      case '\r': Out += "\\r"; continue;
      case '\n': Out += "\\n"; continue;
      case '\t': Out += "\\t"; continue;
      case '<': Out += "\\u003C"; continue;
      default: break;
    }
    if (Code >= 0x20 && Code < 0x7F) {
      Out += static_cast<char>(Code);
    } else if (Code <= 0xFFFF) {
      AppendUnit(Out, Code);
    } else {
      // U+1F600 gives the offset 0xF600: its upper ten bits 0x3D make D83D, its lower ten bits
      // 0x200 make DE00.
      const char32_t Offset = Code - 0x10000;
      AppendUnit(Out, 0xD800 + (Offset >> 10));
      AppendUnit(Out, 0xDC00 + (Offset & 0x3FF));
    }
  }
  Out += '"';
  return Out;
}

std::string DorviViewerScript(std::string_view XmlText) {
  return std::string("var ") + ViewerScriptVariable + " = " + JavaScriptStringLiteral(XmlText) +
         ";\n";
}

std::string ViewerPartFileName(std::size_t Index) {
  char Name[32];
  std::snprintf(Name, sizeof Name, "part-%04zu.js", Index);
  return Name;
}

namespace {

// The text cut after line ends, as DorviViewerScriptParts says.
std::vector<std::string_view> PartPieces(std::string_view XmlText, std::size_t FirstSize, std::size_t PartSize) {
  std::vector<std::string_view> Pieces;
  std::size_t Start = 0;
  do {
    const std::size_t Size = Pieces.empty() ? FirstSize : PartSize;
    std::size_t End = XmlText.size();
    if (XmlText.size() - Start > Size) {
      // After the last line end within the size, or else after the first one beyond it.
      std::size_t Cut = XmlText.rfind('\n', Start + Size - 1);
      if (Cut == std::string_view::npos || Cut < Start) Cut = XmlText.find('\n', Start + Size);
      End = Cut == std::string_view::npos ? XmlText.size() : Cut + 1;
    }
    Pieces.push_back(XmlText.substr(Start, End - Start));
    Start = End;
  } while (Start < XmlText.size());
  return Pieces;
}

std::string PartScript(std::size_t Index, std::size_t Count, const std::string& Literal) {
  return "var DORVI_XML_PART = [" + std::to_string(Index) + ", " + std::to_string(Count) + ", " + Literal + "];\n";
}

}  // namespace

std::vector<std::string> DorviViewerScriptParts(std::string_view XmlText, std::size_t FirstSize,
                                                std::size_t PartSize) {
  return DorviViewerScripts(XmlText, FirstSize, PartSize).Parts;
}

TDorviViewerScripts DorviViewerScripts(std::string_view XmlText, std::size_t FirstSize, std::size_t PartSize) {
  // Every character is escaped on its own and the cuts lie after line ends, so the whole
  // literal is the pieces' literals joined (without their quotes): the text is encoded
  // once for both.
  const std::vector<std::string_view> Pieces = PartPieces(XmlText, FirstSize, PartSize);
  // The pieces are encoded on a few threads at once: a large submission has tens of them.
  std::vector<std::string> Literals(Pieces.size());
  std::atomic<std::size_t> Next{0};
  const auto Encode = [&] {
    for (std::size_t I; (I = Next++) < Pieces.size();) Literals[I] = JavaScriptStringLiteral(Pieces[I]);
  };
  const std::size_t Threads =
      std::min<std::size_t>({Pieces.size(), std::max(1u, std::thread::hardware_concurrency()), 8});
  std::vector<std::thread> Helpers;
  for (std::size_t T = 1; T < Threads; ++T) Helpers.emplace_back(Encode);
  Encode();
  for (std::thread& Helper : Helpers) Helper.join();

  TDorviViewerScripts Scripts;
  std::size_t WholeSize = 32;
  for (const std::string& Literal : Literals) WholeSize += Literal.size();
  Scripts.Whole.reserve(WholeSize);
  Scripts.Whole = std::string("var ") + ViewerScriptVariable + " = \"";
  Scripts.Parts.reserve(Pieces.size());
  for (std::size_t I = 0; I < Pieces.size(); ++I) {
    Scripts.Whole.append(Literals[I], 1, Literals[I].size() - 2);
    Scripts.Parts.push_back(PartScript(I, Pieces.size(), Literals[I]));
  }
  Scripts.Whole += "\";\n";
  return Scripts;
}
