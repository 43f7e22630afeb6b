#!/usr/bin/env bash
# Runs the fuzz targets with libFuzzer (clang, with address and undefined-behaviour
# checks): tools/fuzz.sh [MINUTES] [TARGET...]. Each target runs MINUTES of CPU time
# (default 10) on one core (an input may take FUZZ_TIMEOUT seconds, default 10), counted as the fuzzer's own user and system time so that a
# loaded machine does not shorten the run, starting from its seeds in fuzz/corpus/TARGET/; new inputs
# go to build-fuzz/corpus/TARGET/, crashes to build-fuzz/crashes/TARGET/. A crash found
# becomes a seed: copy it into fuzz/corpus/TARGET/ once it is fixed.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$ROOT/scripts/common.sh"
MINUTES="${1:-10}"
shift || true
TARGETS=("$@")
if ((${#TARGETS[@]} == 0)); then
  TARGETS=(fuzz_index_table fuzz_label_file fuzz_ini_file fuzz_xml_value fuzz_dorvi_link fuzz_tiff_pages)
fi

ensure_packages "${DORVI_PACKAGES[@]}" clang libclang-rt-14-dev
FUZZ_BUILD="${DORVI_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
SANITIZE="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -g -O1"
cmake -S "$ROOT" -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDORVI_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$SANITIZE" -DCMAKE_CXX_FLAGS="$SANITIZE" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$FUZZ_BUILD" -j "$(nproc)" --target "${TARGETS[@]}"

# libFuzzer's -max_total_time counts wall time; the target runs in slices until the
# slices' CPU time (user + system, read from /proc of this shell's children) reaches it.
children_cpu_seconds() {
  local ticks
  ticks=$(awk '{print $16 + $17}' /proc/$$/stat)
  echo $((ticks / $(getconf CLK_TCK)))
}

for target in "${TARGETS[@]}"; do
  corpus="$FUZZ_BUILD/corpus/$target"
  crashes="$FUZZ_BUILD/crashes/$target"
  mkdir -p "$corpus" "$crashes"
  echo "== $target: $MINUTES CPU minutes"
  start=$(children_cpu_seconds)
  executions=0
  while (( $(children_cpu_seconds) - start < MINUTES * 60 )); do
    slice=$((MINUTES * 60 - ($(children_cpu_seconds) - start)))
    ((slice > 120)) && slice=120
    log="$FUZZ_BUILD/$target.log"
    "$FUZZ_BUILD/fuzz/$target" -max_total_time=$slice -max_len=65536 -timeout="${FUZZ_TIMEOUT:-10}" \
      -rss_limit_mb=2048 -artifact_prefix="$crashes/" -print_final_stats=1 \
      "$corpus" "$ROOT/fuzz/corpus/$target" >"$log" 2>&1 || true
    executions=$((executions + $(awk '/^stat::number_of_executed_units/ {print $2}' "$log")))
    if grep -E '^(==[0-9]+==ERROR|SUMMARY|property broken)' "$log"; then
      break
    fi
  done
  echo "   executions: $executions in $(( $(children_cpu_seconds) - start )) CPU seconds; corpus: $(find "$corpus" -type f | wc -l) inputs"
  # Slow units are written beside the findings but are none: on a loaded machine any
  # input can take a second.
  echo "   findings (crash, leak, out-of-memory, timeout): $(find "$crashes" -type f ! -name 'slow-unit-*' | wc -l)," \
    "slow units: $(find "$crashes" -type f -name 'slow-unit-*' | wc -l), in $crashes"
done
