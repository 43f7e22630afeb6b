// Writes one TIFF of many A4 gray pages (2480 x 3508, 8 bits, 300 dpi, Deflate) whose
// decoded size is far larger than the file: with "shared" every page's directory points
// at the same strip, with "copies" each page has its own copy of it.
//   many_pages FILE COUNT shared|copies

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

void Put(std::string& F, uint32_t V, int Bytes) {
  for (int B = 0; B < Bytes; ++B) F += char((V >> (8 * B)) & 0xFF);
}

void Entry(std::string& F, uint16_t Tag, uint16_t Type, uint32_t Value) {
  Put(F, Tag, 2);
  Put(F, Type, 2);
  Put(F, 1, 4);
  Put(F, Value, 4);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: many_pages FILE COUNT shared|copies\n");
    return 2;
  }
  const uint32_t Count = uint32_t(std::stoul(argv[2])), W = 2480, H = 3508;
  const bool Shared = std::string(argv[3]) == "shared";
  // Diagonal gradients: every row differs, and the whole compresses well.
  std::string Raw(size_t(W) * H, '\0');
  for (uint32_t Y = 0; Y < H; ++Y)
    for (uint32_t X = 0; X < W; ++X) Raw[size_t(Y) * W + X] = char((X / 4 + Y / 4) & 0xFF);
  uLongf Size = compressBound(uLong(Raw.size()));
  std::string Strip(Size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(Strip.data()), &Size, reinterpret_cast<const Bytef*>(Raw.data()),
                uLong(Raw.size()), 9) != Z_OK)
    return 1;
  Strip.resize(Size);

  std::string F = "II";
  Put(F, 42, 2);
  Put(F, 0, 4);  // first directory, set below
  std::vector<uint32_t> StripAt;
  for (uint32_t P = 0; P < (Shared ? 1 : Count); ++P) {
    StripAt.push_back(uint32_t(F.size()));
    F += Strip;
    if (F.size() % 2) F += '\0';
  }
  const uint32_t Resolution = uint32_t(F.size());
  Put(F, 300, 4);
  Put(F, 1, 4);
  for (uint32_t P = 0; P < Count; ++P) {
    const uint32_t Here = uint32_t(F.size());
    if (P == 0)
      F.replace(4, 4, std::string{char(Here), char(Here >> 8), char(Here >> 16), char(Here >> 24)});
    Put(F, 12, 2);
    Entry(F, 256, 4, W);
    Entry(F, 257, 4, H);
    Entry(F, 258, 3, 8);
    Entry(F, 259, 3, 8);  // Deflate
    Entry(F, 262, 3, 1);  // black is zero
    Entry(F, 273, 4, StripAt[Shared ? 0 : P]);
    Entry(F, 277, 3, 1);
    Entry(F, 278, 4, H);
    Entry(F, 279, 4, uint32_t(Strip.size()));
    Entry(F, 282, 5, Resolution);
    Entry(F, 283, 5, Resolution);
    Entry(F, 296, 3, 2);
    Put(F, P + 1 < Count ? uint32_t(F.size()) + 4 : 0, 4);
  }
  std::ofstream(argv[1], std::ios::binary) << F;
  return 0;
}
