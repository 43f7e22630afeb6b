// The shared functions that run once per page or per file of a large dossier:
// the case-insensitive page lookup, the checksum and the escaping of attribute texts.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "uGlobalConfig.h"

namespace fs = std::filesystem;

namespace {

// A page tree as on a V2 volume: PAGES/00/00/NN/000NNNNN.tif, lower case on disk.
struct TPageTree {
  std::string Root;
  int Pages;
  explicit TPageTree(int PageCount) : Pages(PageCount) {
    std::string pattern = (fs::temp_directory_path() / "dorvi-bench-XXXXXX").string();
    Root = std::string(mkdtemp(pattern.data())) + "/";
    for (int p = 0; p < Pages; ++p) {
      char rel[64];
      std::snprintf(rel, sizeof rel, "pages/00/00/%02d/%08d.tif", p / 1000, p);
      fs::path file = Root + rel;
      if (p % 1000 == 0) fs::create_directories(file.parent_path());
      std::ofstream{file};
    }
  }
  ~TPageTree() { fs::remove_all(Root); }
};

void BM_PageLookupIgnoringCase(benchmark::State& State) {
  static TPageTree tree(100000);  // built before the timed loop
  for (auto _ : State) {
    TCaseInsensitiveLookup lookup;
    for (int p = 0; p < tree.Pages; ++p) {
      char rel[64];
      std::snprintf(rel, sizeof rel, "PAGES/00/00/%02d/%08d.TIF", p / 1000, p);
      benchmark::DoNotOptimize(lookup.Find(tree.Root + rel));
    }
  }
  State.SetItemsProcessed(State.iterations() * tree.Pages);
}
BENCHMARK(BM_PageLookupIgnoringCase)->Unit(benchmark::kMillisecond);

void BM_FileChecksum(benchmark::State& State) {
  std::string file = (fs::temp_directory_path() / "dorvi-bench-md5").string();
  std::ofstream(file, std::ios::binary) << std::string(size_t(State.range(0)), 'x');
  for (auto _ : State) benchmark::DoNotOptimize(TGlobalConfig::FileChecksum(file));
  State.SetBytesProcessed(State.iterations() * State.range(0));
  fs::remove(file);
}
BENCHMARK(BM_FileChecksum)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

void BM_HtmlEscapeTo(benchmark::State& State) {
  const std::string text = "Clinical overview & summary <part 2> of \"study\" 12/2004, plain words";
  std::string out;
  for (auto _ : State) {
    out.clear();
    for (int i = 0; i < 1000; ++i) HtmlEscapeTo(out, text);
    benchmark::DoNotOptimize(out.data());
  }
  State.SetBytesProcessed(State.iterations() * 1000 * int64_t(text.size()));
}
BENCHMARK(BM_HtmlEscapeTo);

}  // namespace
