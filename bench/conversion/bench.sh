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
#       5 % of the documents have new page images,
#   (r) the same three runs with text recognition (--ocr=eng) on a smaller dossier of
#       printed pages (BENCH_OCR_PAGES, default 200; 0 leaves it out), beside a run that
#       binds and recognises every document without the cache.
# (a) and (a1) bind every document (--no-cache), so that they measure binding.
# Prints pages per second for each, the speed ratios a/b and a/c, the scaling from one
# worker to all, and the peak memory of (a) and (a1). Usage: bench/conversion/bench.sh [PAGES]   (build first: ./test.sh or run.sh)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${DORVI_BUILD_DIR:-$ROOT/build}"
PAGES="${1:-20000}"
WORK="${BENCH_DIR:-$BUILD/bench-conversion}"

# The tools of the baseline and the timer.
source "$ROOT/bench/common.sh"
bench_packages img2pdf coreutils time
bench_programs "$BUILD" dorvi-sample dorvi-convert ScanBinder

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
SOURCE="$INDEX_VOLUME"  # the dossier that convert converts
convert() {  # convert NAME JOBS [OPTION...]
  sync
  /usr/bin/time -f "%e %M %U %S" -o "$WORK/$1.time" \
    "$BUILD/bin/dorvi-convert" --overwrite --jobs "$2" "${@:3}" "$SOURCE" "$WORK/out-$1" >"$WORK/$1.log" 2>&1 || {
    cat "$WORK/$1.log" >&2
    exit 1
  }
}
echo "(a1) dorvi-convert --jobs 1 ..."
convert a1 1 --no-cache
read -r SECONDS_A1 PEAK_KB_A1 _ <"$WORK/a1.time"
rm -rf "$WORK/out-a1"
echo "(a) dorvi-convert --jobs $CORES ..."
convert a "$CORES" --no-cache
read -r SECONDS_A PEAK_KB_A _ <"$WORK/a.time"

# (b) the standard tools, on the documents that (a) formed: their page ranges come from
# the link-registration file, the page images from the volumes. BENCH_SKIP_B=1 leaves
# out the timing of (b), which takes minutes.
echo "(b) img2pdf + md5sum + cp ..."
# page_table DOSSIER REGISTRATION PREFIX: PREFIX-pages.txt (page number, image file) and
# PREFIX-documents.txt (document id, first page, last page) of a converted dossier.
page_table() {
  find "$1" -path '*/PAGES/*' -iname '*.tif' | awk -F/ '{ n = $NF; sub(/\.[Tt][Ii][Ff]$/, "", n); print n + 0, $0 }' |
    sort -n >"$3-pages.txt"
  sed -n '/^\[documents\]/I,/^\[/p' "$2" | tr -d '\r' | grep '=' |
    awk -F'[=,]' '{ print $1, $2, $3 }' >"$3-documents.txt"
}
page_table "$WORK/dossier" "$(ls "$XDG_DATA_HOME"/DORVI/DS*.ini | head -n 1)" "$WORK/main"
cp "$WORK/main-pages.txt" "$WORK/pages.txt"
cp "$WORK/main-documents.txt" "$WORK/documents.txt"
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

# (w) the document cache: a cold run into an empty cache, a warm run of the same
# dossier (its output must equal REFERENCE's), and a second version of the dossier in
# which every twentieth document has new page images (a byte appended to each of its
# TIFF files, which readers ignore).
# cache_runs PREFIX REFERENCE [OPTION...]: sets SECONDS_COLD, SECONDS_WARM, PEAK_KB_WARM,
# SECONDS_CHANGED and CHANGED; REFERENCE empty: the warm run is compared with the cold one.
cache_runs() {
  local prefix=$1 reference=$2
  local cache="$WORK/$prefix-cache"
  rm -rf "$cache"
  convert "$prefix-cold" "$CORES" --cache-dir "$cache" "${@:3}"
  read -r SECONDS_COLD _ CPU_U CPU_S <"$WORK/$prefix-cold.time"
  CPU_COLD=$(awk -v u="$CPU_U" -v s="$CPU_S" 'BEGIN { print u + s }')
  [ -n "$reference" ] || reference="$WORK/$prefix-reference"
  [ -d "$reference" ] || mv "$WORK/out-$prefix-cold" "$reference"
  rm -rf "$WORK/out-$prefix-cold"
  convert "$prefix-warm" "$CORES" --cache-dir "$cache" "${@:3}"
  read -r SECONDS_WARM PEAK_KB_WARM CPU_U CPU_S <"$WORK/$prefix-warm.time"
  CPU_WARM=$(awk -v u="$CPU_U" -v s="$CPU_S" 'BEGIN { print u + s }')
  diff -r "$reference" "$WORK/out-$prefix-warm" >/dev/null ||
    { echo "the warm run's output differs from that of binding every document" >&2; exit 1; }
  rm -rf "$WORK/out-$prefix-warm"
  awk 'NR == FNR { path[$1] = $2; next }
       FNR % 20 == 1 { for (p = $2; p <= $3; p++) if (p in path) print path[p] }' \
    "$WORK/$prefix-pages.txt" "$WORK/$prefix-documents.txt" | while read -r page; do printf '\0' >>"$page"; done
  CHANGED=$(awk 'FNR % 20 == 1' "$WORK/$prefix-documents.txt" | wc -l)
  convert "$prefix-changed" "$CORES" --cache-dir "$cache" "${@:3}"
  read -r SECONDS_CHANGED _ CPU_U CPU_S <"$WORK/$prefix-changed.time"
  CPU_CHANGED=$(awk -v u="$CPU_U" -v s="$CPU_S" 'BEGIN { print u + s }')
}
echo "(w) dorvi-convert --jobs $CORES with the document cache: cold, warm, 5 % changed ..."
cache_runs main "$WORK/out-a"

# (r) the same with text recognition, on a smaller dossier of printed pages
# (BENCH_OCR_PAGES, default 200; 0 leaves it out): recognition is the cost that the
# cache saves.
OCR_PAGES="${BENCH_OCR_PAGES:-200}"
if [ "$OCR_PAGES" -gt 0 ]; then
  echo "(r) dorvi-convert --ocr --jobs $CORES with the document cache on $OCR_PAGES text pages: cold, warm, 5 % changed ..."
  SOURCE="$("$BUILD/bin/dorvi-sample" --text-pages --pages "$OCR_PAGES" --documents $(((OCR_PAGES + 9) / 10)) \
    --volume-base TX000001 "$WORK/ocr-dossier" | tail -n 1)"
  convert ocr-a "$CORES" --no-cache --ocr=eng
  read -r R_SECONDS_A _ CPU_U CPU_S <"$WORK/ocr-a.time"
  R_CPU_A=$(awk -v u="$CPU_U" -v s="$CPU_S" 'BEGIN { print u + s }')
  page_table "$WORK/ocr-dossier" "$XDG_DATA_HOME/DORVI/TX000001_01.00.ini" "$WORK/ocr"
  W=("$SECONDS_COLD" "$SECONDS_WARM" "$PEAK_KB_WARM" "$SECONDS_CHANGED" "$CHANGED")
  cache_runs ocr "$WORK/out-ocr-a" --ocr=eng
  R=("$SECONDS_COLD" "$SECONDS_WARM" "$SECONDS_CHANGED" "$CHANGED" "$(wc -l <"$WORK/ocr-documents.txt")"
     "$CPU_COLD" "$CPU_WARM" "$CPU_CHANGED")
  SECONDS_COLD=${W[0]} SECONDS_WARM=${W[1]} PEAK_KB_WARM=${W[2]} SECONDS_CHANGED=${W[3]} CHANGED=${W[4]}
fi

DOCUMENTS=$(wc -l <"$WORK/documents.txt")
echo
echo "Pages: $PAGES in $DOCUMENTS documents, $((INPUT_BYTES / 1048576)) MiB of input"
printf "(a) dorvi-convert    %8.1f s  %8s pages/s  (--jobs %d)\n" "$SECONDS_A" "$(rate "$SECONDS_A")" "$CORES"
printf "(a1) dorvi-convert   %8.1f s  %8s pages/s  (--jobs 1)\n" "$SECONDS_A1" "$(rate "$SECONDS_A1")"
if [ "${BENCH_SKIP_B:-}" != 1 ]; then
  printf "(b) standard tools   %8.1f s  %8s pages/s\n" "$SECONDS_B" "$(rate "$SECONDS_B")"
fi
printf "(c) floor (cp -r)    %8.1f s  %8s pages/s\n" "$SECONDS_C" "$(rate "$SECONDS_C")"
printf "(w) cache cold       %8.1f s  %8s pages/s\n" "$SECONDS_COLD" "$(rate "$SECONDS_COLD")"
printf "(w) cache warm       %8.1f s  %8s pages/s\n" "$SECONDS_WARM" "$(rate "$SECONDS_WARM")"
printf "(w) 5 %% changed      %8.1f s  %8s pages/s  (%d of %d documents new)\n" "$SECONDS_CHANGED" \
  "$(rate "$SECONDS_CHANGED")" "$CHANGED" "$(wc -l <"$WORK/documents.txt")"
awk -v a="$SECONDS_A" -v a1="$SECONDS_A1" -v b="$SECONDS_B" -v c="$SECONDS_C" -v n="$CORES" -v skip="${BENCH_SKIP_B:-}" 'BEGIN {
  if (skip != 1) printf "a/b speed ratio: %.2f (a is %.2f times as fast as b)\n", b / a, b / a
  printf "a/c speed ratio: %.2f (a takes %.2f times the floor time)\n", c / a, a / c
  printf "scaling from 1 to %d workers: %.2f times as fast\n", n, a1 / a }'
awk -v w="$SECONDS_WARM" -v v="$SECONDS_CHANGED" -v k="$SECONDS_COLD" -v c="$SECONDS_C" 'BEGIN {
  printf "warm run: %.2f times the floor, %.1f %% of the cold run\n", w / c, 100 * w / k
  printf "5 %% changed: %.2f times the floor, %.1f %% of the cold run\n", v / c, 100 * v / k }'
echo "Peak memory of (a): $((PEAK_KB_A / 1024)) MiB, of (a1): $((PEAK_KB_A1 / 1024)) MiB, of the warm run: $((PEAK_KB_WARM / 1024)) MiB (largest process)"
if [ "$OCR_PAGES" -gt 0 ]; then
  echo
  echo "Text recognition (--ocr=eng): $OCR_PAGES pages of printed prose in ${R[4]} documents"
  printf "(r) without the cache %7.1f s  processor %8.1f s\n" "$R_SECONDS_A" "$R_CPU_A"
  printf "(r) cache cold        %7.1f s  processor %8.1f s\n" "${R[0]}" "${R[5]}"
  printf "(r) cache warm        %7.1f s  processor %8.1f s\n" "${R[1]}" "${R[6]}"
  printf "(r) 5 %% changed       %7.1f s  processor %8.1f s  (%d of %d documents new)\n" "${R[2]}" "${R[7]}" \
    "${R[3]}" "${R[4]}"
  # A changed document is recognised on one core, so the wall-clock time of the changed
  # run is at least that of its largest document; processor time counts the work.
  awk -v k="${R[0]}" -v w="${R[1]}" -v v="${R[2]}" -v kc="${R[5]}" -v wc="${R[6]}" -v vc="${R[7]}" 'BEGIN {
    printf "with recognition: warm run %.1f %% of the cold run (processor %.1f %%), 5 %% changed %.1f %% (processor %.1f %%)\n",
      100 * w / k, 100 * wc / kc, 100 * v / k, 100 * vc / kc }'
fi
