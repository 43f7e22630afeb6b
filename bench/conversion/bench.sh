#!/usr/bin/env bash
# Conversion benchmark: a generated dossier of 20 000 pages in documents of about 20
# pages over three volumes, timed once each as
#   (a) dorvi-convert binding on every core (--jobs = the number of cores),
#   (a1) dorvi-convert binding on one worker (--jobs 1),
#   (b) the same work with standard tools: img2pdf on each document's pages, md5sum on
#       each PDF, cp of the attachments,
#   (c) the floor: cp -r of the volumes (every input byte read once and written once),
#   (w) the document cache on every core: a cold run that fills an empty cache, a warm
#       run of the same dossier, and a run of a second version of the dossier in which
#       5 % of the documents have new page images.
# (a) and (a1) bind every document (--no-cache), so that they measure binding.
# Prints pages per second for each, the speed ratios a/b and a/c, the scaling from one
# worker to all, and the peak memory of (a) and (a1). Usage: bench/conversion/bench.sh [PAGES]   (build first: ./test.sh or run.sh)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${DORVI_BUILD_DIR:-$ROOT/build}"
PAGES="${1:-20000}"
WORK="${BENCH_DIR:-$BUILD/bench-conversion}"

# The tools of the baseline and the timer.
missing=()
for p in img2pdf coreutils time; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
for program in dorvi-sample dorvi-convert ScanBinder; do
  [ -x "$BUILD/bin/$program" ] || { echo "missing $BUILD/bin/$program: build first" >&2; exit 1; }
done

rm -rf "$WORK"
mkdir -p "$WORK/home" "$WORK/config" "$WORK/data"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data"

echo "Generating $PAGES pages in documents of about 20 pages over three volumes ..."
INDEX_VOLUME="$("$BUILD/bin/dorvi-sample" --pages "$PAGES" --documents $((PAGES / 20)) --volumes 3 \
  "$WORK/dossier" | tail -n 1)"
INPUT_BYTES=$(du -sb "$WORK/dossier" | cut -f1)
echo "Dossier: $INDEX_VOLUME ($((INPUT_BYTES / 1048576)) MiB)"

now() { date +%s.%N; }
rate() { awk -v p="$PAGES" -v s="$1" 'BEGIN { printf "%.1f", p / s }'; }

# (a) the converter on every core, (a1) on one worker; the page cache is warm for both
# (the dossier was just written), as it is for (b) and (c).
CORES=$(nproc)
# Each timed run starts with nothing left to write back from the steps before it (the
# generated dossier, an earlier run's output and its removal), which would otherwise be
# flushed while it runs and be counted against it.
convert() {  # convert NAME JOBS [OPTION...]
  sync
  /usr/bin/time -f "%e %M" -o "$WORK/$1.time" \
    "$BUILD/bin/dorvi-convert" --overwrite --jobs "$2" "${@:3}" "$INDEX_VOLUME" "$WORK/out-$1" >"$WORK/$1.log" 2>&1 || {
    cat "$WORK/$1.log" >&2
    exit 1
  }
}
echo "(a1) dorvi-convert --jobs 1 ..."
convert a1 1 --no-cache
read -r SECONDS_A1 PEAK_KB_A1 <"$WORK/a1.time"
rm -rf "$WORK/out-a1"
echo "(a) dorvi-convert --jobs $CORES ..."
convert a "$CORES" --no-cache
read -r SECONDS_A PEAK_KB_A <"$WORK/a.time"

# (b) the standard tools, on the documents that (a) formed: their page ranges come from
# the link-registration file, the page images from the volumes. BENCH_SKIP_B=1 leaves
# out the timing of (b), which takes minutes.
echo "(b) img2pdf + md5sum + cp ..."
REGISTRATION="$(ls "$XDG_DATA_HOME"/DORVI/*.ini | head -n 1)"
find "$WORK/dossier" -path '*/PAGES/*' -iname '*.tif' | awk -F/ '{ n = $NF; sub(/\.[Tt][Ii][Ff]$/, "", n); print n + 0, $0 }' |
  sort -n >"$WORK/pages.txt"
sed -n '/^\[documents\]/I,/^\[/p' "$REGISTRATION" | tr -d '\r' | grep '=' |
  awk -F'[=,]' '{ print $1, $2, $3 }' >"$WORK/documents.txt"
mkdir -p "$WORK/out-b/documents" "$WORK/out-b/attachments"
sync
START=$(now)
if [ "${BENCH_SKIP_B:-}" != 1 ]; then
awk 'NR == FNR { path[$1] = $2; next }
     { line = $1; for (p = $2; p <= $3; p++) if (p in path) line = line " " path[p]; print line }' \
  "$WORK/pages.txt" "$WORK/documents.txt" |
  while read -r id files; do
    # shellcheck disable=SC2086
    img2pdf -o "$WORK/out-b/documents/$id.pdf" $files
    md5sum "$WORK/out-b/documents/$id.pdf" >>"$WORK/out-b/checksums.txt"
  done
find "$WORK/dossier" -path '*/CCF/*' -type f -exec cp {} "$WORK/out-b/attachments/" \;
fi
SECONDS_B=$(awk -v s="$START" -v e="$(now)" 'BEGIN { print e - s }')

# (c) the floor.
echo "(c) cp -r of the volumes ..."
sync
START=$(now)
cp -r "$WORK/dossier" "$WORK/out-c"
sync
SECONDS_C=$(awk -v s="$START" -v e="$(now)" 'BEGIN { print e - s }')

# (w) the document cache.
CACHE="$WORK/cache"
echo "(w) dorvi-convert --jobs $CORES with the document cache: cold, warm, 5 % changed ..."
convert cold "$CORES" --cache-dir "$CACHE"
read -r SECONDS_COLD _ <"$WORK/cold.time"
rm -rf "$WORK/out-cold"
convert warm "$CORES" --cache-dir "$CACHE"
read -r SECONDS_WARM PEAK_KB_WARM <"$WORK/warm.time"
# The warm run's submission is the one that binding every document gave.
diff -r "$WORK/out-a" "$WORK/out-warm" >/dev/null || { echo "the warm run's output differs from (a)'s" >&2; exit 1; }
rm -rf "$WORK/out-warm"
# The second version: every twentieth document gets new page images (a byte appended
# to each of its TIFF files, which readers ignore).
awk 'NR == FNR { path[$1] = $2; next }
     FNR % 20 == 1 { for (p = $2; p <= $3; p++) if (p in path) print path[p] }' \
  "$WORK/pages.txt" "$WORK/documents.txt" | while read -r page; do printf '\0' >>"$page"; done
CHANGED=$(awk 'FNR % 20 == 1' "$WORK/documents.txt" | wc -l)
convert changed "$CORES" --cache-dir "$CACHE"
read -r SECONDS_CHANGED _ <"$WORK/changed.time"

DOCUMENTS=$(wc -l <"$WORK/documents.txt")
echo
echo "Pages: $PAGES in $DOCUMENTS documents, $((INPUT_BYTES / 1048576)) MiB of input"
printf "(a) dorvi-convert    %8.1f s  %8s pages/s  (--jobs %d)\n" "$SECONDS_A" "$(rate "$SECONDS_A")" "$CORES"
printf "(a1) dorvi-convert   %8.1f s  %8s pages/s  (--jobs 1)\n" "$SECONDS_A1" "$(rate "$SECONDS_A1")"
printf "(b) standard tools   %8.1f s  %8s pages/s\n" "$SECONDS_B" "$(rate "$SECONDS_B")"
printf "(c) floor (cp -r)    %8.1f s  %8s pages/s\n" "$SECONDS_C" "$(rate "$SECONDS_C")"
printf "(w) cache cold       %8.1f s  %8s pages/s\n" "$SECONDS_COLD" "$(rate "$SECONDS_COLD")"
printf "(w) cache warm       %8.1f s  %8s pages/s\n" "$SECONDS_WARM" "$(rate "$SECONDS_WARM")"
printf "(w) 5 %% changed      %8.1f s  %8s pages/s  (%d of %d documents new)\n" "$SECONDS_CHANGED" \
  "$(rate "$SECONDS_CHANGED")" "$CHANGED" "$(wc -l <"$WORK/documents.txt")"
awk -v a="$SECONDS_A" -v a1="$SECONDS_A1" -v b="$SECONDS_B" -v c="$SECONDS_C" -v n="$CORES" 'BEGIN {
  printf "a/b speed ratio: %.2f (a is %.2f times as fast as b)\n", b / a, b / a
  printf "a/c speed ratio: %.2f (a takes %.2f times the floor time)\n", c / a, a / c
  printf "scaling from 1 to %d workers: %.2f times as fast\n", n, a1 / a }'
awk -v w="$SECONDS_WARM" -v v="$SECONDS_CHANGED" -v k="$SECONDS_COLD" -v c="$SECONDS_C" 'BEGIN {
  printf "warm run: %.2f times the floor, %.1f %% of the cold run\n", w / c, 100 * w / k
  printf "5 %% changed: %.2f times the floor, %.1f %% of the cold run\n", v / c, 100 * v / k }'
echo "Peak memory of (a): $((PEAK_KB_A / 1024)) MiB, of (a1): $((PEAK_KB_A1 / 1024)) MiB, of the warm run: $((PEAK_KB_WARM / 1024)) MiB (largest process)"
