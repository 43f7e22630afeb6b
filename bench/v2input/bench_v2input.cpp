// Index tables at dossier scale: loading a 500 000-row table (read, split, sort) and
// answering 500 000 key lookups on it, the pattern of the page and report look-ups.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "uDorviV2IndexFile.h"

namespace {

constexpr int kRows = 500000;

// A dc_pag-like table written in a shuffled order, so the load has real sorting to do.
const std::string& TableFile() {
  static const std::string Name = [] {
    const std::string Path =
        (std::filesystem::temp_directory_path() / ("bench_v2input_" + std::to_string(kRows))).string();
    std::ofstream Out(Path, std::ios::binary);
    std::string Line;
    for (int i = 0; i < kRows; ++i) {
      const long long Page = 1 + (static_cast<long long>(i) * 7919) % kRows;  // a permutation
      Out << Page << '|' << (1 + Page / 5000) << '|' << (Page % 37) << '|' << (Page % 11 == 0) << "||"
          << (1 + Page % 3) << "\r\n";
    }
    return Path;
  }();
  return Name;
}

void BM_Load(benchmark::State& State) {
  const std::string& Name = TableFile();
  for (auto _ : State) {
    TDorviV2IndexFile Table(Name);
    benchmark::DoNotOptimize(Table.RowCount());
  }
  State.SetItemsProcessed(State.iterations() * kRows);
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

// Every page looked up once by key, after a fresh load (the key index is built on the
// first lookup and counted here).
void BM_LoadAndLookupAllKeys(benchmark::State& State) {
  const std::string& Name = TableFile();
  std::vector<std::string> Keys;
  for (int i = 1; i <= kRows; ++i) Keys.push_back(std::to_string(i));
  for (auto _ : State) {
    TDorviV2IndexFile Table(Name);
    size_t Fields = 0;
    for (const std::string& Key : Keys) Fields += static_cast<size_t>(Table.RowByKey(Key).Count());
    benchmark::DoNotOptimize(Fields);
  }
  State.SetItemsProcessed(State.iterations() * kRows);
}
BENCHMARK(BM_LoadAndLookupAllKeys)->Unit(benchmark::kMillisecond);

void BM_RowByIndex(benchmark::State& State) {
  TDorviV2IndexFile Table(TableFile());
  int i = 0;
  for (auto _ : State) {
    benchmark::DoNotOptimize(Table.RowByIndex(i).Count());
    if (++i == kRows) i = 0;
  }
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_RowByIndex);

}  // namespace
