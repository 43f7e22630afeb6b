// Word splitting and folding with ICU's character properties and normalisation.

#include "uTextWords.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdio>
#include <stdexcept>

namespace {

bool IsWordCharacter(UChar32 C) {
  // U8_NEXT gives a negative value for ill-formed bytes, which must be turned away before the
  // category lookup.
  return C >= 0 && (U_GET_GC_MASK(C) & (U_GC_L_MASK | U_GC_N_MASK | U_GC_M_MASK)) != 0;
}

// ICU owns the shared instance, so it is never deleted here.
const icu::Normalizer2& Decomposition() {
  UErrorCode Status = U_ZERO_ERROR;
  const icu::Normalizer2* N = icu::Normalizer2::getNFDInstance(Status);
  if (U_FAILURE(Status) || !N) throw std::runtime_error("Unicode decomposition is not available");
  return *N;
}

}  // namespace

std::string FoldedWord(std::string_view Word) {
  // Looked up once, on the first call; if that throws, the next call tries again.
  static const icu::Normalizer2& Nfd = Decomposition();
  UErrorCode Status = U_ZERO_ERROR;
  const icu::UnicodeString Decomposed =
      Nfd.normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(Word.data(), int32_t(Word.size()))), Status);
  if (U_FAILURE(Status)) return {};
  icu::UnicodeString Bare;
  for (int32_t I = 0; I < Decomposed.length();) {
    const UChar32 C = Decomposed.char32At(I);
    // Steps by one or two UTF-16 units, so that a surrogate pair is read as one character.
    I += U16_LENGTH(C);
    // Only non-spacing marks go; spacing and enclosing marks count as word characters and stay in
    // the folded form.
    if (u_charType(C) != U_NON_SPACING_MARK) Bare.append(C);
  }
  // The root locale keeps folding the same on every machine; under Turkish rules "I" would become
  // a dotless i and no longer match.
  Bare.toLower(icu::Locale::getRoot());
  std::string Out;
  Bare.toUTF8String(Out);
  return Out;
}

void ForEachFoldedWord(std::string_view Text, const std::function<void(const std::string&)>& Word) {
  const auto* Bytes = reinterpret_cast<const uint8_t*>(Text.data());
  const int32_t Length = int32_t(Text.size());
  int32_t Start = -1;
  bool Ascii = true;  // the word so far is lower-case ASCII letters and digits: already folded
  std::string Folded;
  // Closes the open word, At being the byte just past it. Without an open word it does nothing, so
  // a run of separators is harmless.
  const auto End = [&](int32_t At) {
    if (Start < 0) return;
    const std::string_view Raw = Text.substr(size_t(Start), size_t(At - Start));
    if (Ascii) {
      Word(std::string(Raw));
    } else {
      Folded = FoldedWord(Raw);
      // A word made of non-spacing marks alone folds to nothing and is not reported.
      if (!Folded.empty()) Word(Folded);
    }
    Start = -1;
  };
  for (int32_t I = 0; I < Length;) {
    const int32_t At = I;
    UChar32 C;
    U8_NEXT(Bytes, I, Length, C);
    if (IsWordCharacter(C)) {
      if (Start < 0) Start = At, Ascii = true;
      // Upper-case ASCII clears the flag as well, since it still has to be lowered by FoldedWord.
      if (!((C >= 'a' && C <= 'z') || (C >= '0' && C <= '9'))) Ascii = false;
    } else {
      End(At);
    }
  }
  // A word that runs to the end of the text has no separator after it to close it.
  End(Length);
}

std::string WordShardKey(std::string_view Folded) {
  const auto* Bytes = reinterpret_cast<const uint8_t*>(Folded.data());
  const int32_t Length = int32_t(Folded.size());
  std::string Key;
  // Count goes by characters, not bytes, so a multi-byte letter is never cut.
  for (int32_t I = 0, Count = 0; I < Length && Count < 2; ++Count) {
    UChar32 C;
    U8_NEXT(Bytes, I, Length, C);
    if ((C >= 'a' && C <= 'z') || (C >= '0' && C <= '9')) {
      Key += char(C);
    } else {
      char Buffer[16];
      // "ß1" gives "_df_1"; ill-formed bytes are written as "_fffd_".
      std::snprintf(Buffer, sizeof Buffer, "_%x_", unsigned(C < 0 ? 0xFFFD : C));
      Key += Buffer;
    }
  }
  return Key;
}
