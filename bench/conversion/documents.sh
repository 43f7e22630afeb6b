#!/usr/bin/env bash
# Conversion benchmark along the number of documents: dossiers of COUNT one-page documents
# (a tenth of them with an attachment, tiny page images from dorvi-sample --tiny-pages),
# each converted twice, with placeholder PDFs (no page binding: only the converter's own
# work counts) and binding the tiny pages (--no-cache), against the floor: cp -r of the
# converted submission followed by sync. Prints the time of each, the floor, their ratio
# and the time per document, so that the cost can be seen to grow with the documents and
# no faster. Usage: bench/conversion/documents.sh [COUNT...]   (default 1000 10000 50000;
# build first: ./test.sh or run.sh). BENCH_DIR: work folder (default
# build/bench-documents); CONVERT: the dorvi-convert to time (default the build's), for
# a comparison with another build; BENCH_MODES: which of "placeholder tiny" to run.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${DORVI_BUILD_DIR:-$ROOT/build}"
WORK="${BENCH_DIR:-$BUILD/bench-documents}"
CONVERT="${CONVERT:-$BUILD/bin/dorvi-convert}"
COUNTS=("$@")
[ ${#COUNTS[@]} -gt 0 ] || COUNTS=(1000 10000 50000)
for count in "${COUNTS[@]}"; do
  [[ "$count" =~ ^[0-9]+$ && "$count" -ge 10 ]] || { echo "usage: $0 [COUNT...] (each at least 10)" >&2; exit 2; }
done

source "$ROOT/bench/common.sh"
bench_packages coreutils
bench_programs "$BUILD" dorvi-sample dorvi-convert ScanBinder

rm -rf "$WORK"
mkdir -p "$WORK/home" "$WORK/config" "$WORK/data"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data"

# seconds COMMAND...: runs it after a sync (nothing of the steps before is written back
# while it runs) and prints its wall-clock seconds.
seconds() {
  sync
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }'
}
# The floor of a converted submission: copied whole, then written to disk.
floor() { cp -r "$1" "$2" && sync; }

RESULTS=()
# The outputs stay until the end: on a file system without a journal, files created just
# after many were deleted take longer, which would be counted against the next run.
for count in "${COUNTS[@]}"; do
  echo "Generating $count documents of one tiny page, $((count / 10)) attachments ..."
  index="$("$BUILD/bin/dorvi-sample" --tiny-pages --pages "$count" --documents "$count" \
    --attachments $((count / 10)) "$WORK/dossier-$count" | tail -n 1)"
  for mode in ${BENCH_MODES:-placeholder tiny}; do
    args=(--assume-yes -q)
    [ "$mode" = placeholder ] && args+=(--placeholder-pdf) || args+=(--no-cache)
    echo "  dorvi-convert, $mode pages ..."
    t=$(seconds "$CONVERT" "${args[@]}" "$index" "$WORK/out-$count-$mode")
    echo "  cp -r and sync of its submission ..."
    f=$(seconds floor "$WORK/out-$count-$mode" "$WORK/floor-$count-$mode")
    RESULTS+=("$count $mode $t $f")
  done
done
rm -rf "$WORK"

echo
printf "%10s  %-12s %10s %10s %7s %14s\n" documents pages conversion floor ratio "per document"
for line in "${RESULTS[@]}"; do
  read -r count mode t f <<<"$line"
  awk -v n="$count" -v m="$mode" -v t="$t" -v f="$f" 'BEGIN {
    printf "%10d  %-12s %8.2f s %8.2f s %7.2f %11.1f us\n", n, m, t, f, t / f, 1e6 * t / n }'
done
