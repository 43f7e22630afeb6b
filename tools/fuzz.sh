#!/usr/bin/env bash
# Runs the fuzz targets with libFuzzer (clang, with address and undefined-behaviour
# checks): tools/fuzz.sh [MINUTES] [TARGET...]. Each target runs MINUTES of CPU time
# (default 10) on one core, starting from its seeds in fuzz/corpus/TARGET/; new inputs
# go to build-fuzz/corpus/TARGET/, crashes to build-fuzz/crashes/TARGET/. A crash found
# becomes a seed: copy it into fuzz/corpus/TARGET/ once it is fixed.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$ROOT/scripts/common.sh"
MINUTES="${1:-10}"
shift || true
TARGETS=("$@")
if ((${#TARGETS[@]} == 0)); then
  TARGETS=(fuzz_index_table fuzz_label_file fuzz_ini_file fuzz_xml_value fuzz_dorvi_link)
fi

ensure_packages "${DORVI_PACKAGES[@]}" clang libclang-rt-14-dev
FUZZ_BUILD="${DORVI_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
SANITIZE="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -g -O1"
cmake -S "$ROOT" -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDORVI_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$SANITIZE" -DCMAKE_CXX_FLAGS="$SANITIZE" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$FUZZ_BUILD" -j "$(nproc)" --target "${TARGETS[@]}"

for target in "${TARGETS[@]}"; do
  corpus="$FUZZ_BUILD/corpus/$target"
  crashes="$FUZZ_BUILD/crashes/$target"
  mkdir -p "$corpus" "$crashes"
  echo "== $target: $MINUTES CPU minutes"
  "$FUZZ_BUILD/fuzz/$target" -max_total_time=$((MINUTES * 60)) -max_len=65536 -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="$crashes/" -print_final_stats=1 \
    "$corpus" "$ROOT/fuzz/corpus/$target" 2>&1 | grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY|property broken)' || true
  echo "   crashes: $(find "$crashes" -type f | wc -l) in $crashes"
done
