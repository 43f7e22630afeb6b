#!/usr/bin/env bash
# Text recognition benchmark: PAGES pages of printed prose (dorvi-sample --text-pages, A4
# at 300 dpi, G4, documents of 20 pages), made searchable once each by
#   (a) dorvi-convert --ocr on every core (the whole conversion, one Tesseract engine
#       per ScanBinder worker),
#   (b) ocrmypdf --output-type pdf --jobs N on the same pages made into one PDF with
#       img2pdf, and (b2) ocrmypdf with its default output (PDF/A),
#   (c) the floor: tesseract's own PDF output, one page per process, N at a time, one
#       thread each.
# Prints for each: seconds, pages per second, processor seconds (user and system, of
# every process; the fair measure on a machine shared with other work), word recall
# against the printed words, output size, peak memory of the largest process; and the
# ratios a/c and b/a, by wall-clock and by processor time.
# Usage: bench/ocr/bench.sh [PAGES]   (build first: ./test.sh or run.sh)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${DORVI_BUILD_DIR:-$ROOT/build}"
PAGES="${1:-200}"
WORK="${BENCH_DIR:-$BUILD/bench-ocr}"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

source "$ROOT/bench/common.sh"
bench_packages ocrmypdf img2pdf tesseract-ocr tesseract-ocr-eng poppler-utils time python3
bench_programs "$BUILD" dorvi-sample dorvi-convert ScanBinder ScanBinderRecognition.so

rm -rf "$WORK"
mkdir -p "$WORK/home" "$WORK/config" "$WORK/data" "$WORK/tesseract"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data"
CORES=$(nproc)

echo "Generating $PAGES text pages in documents of 20 ..."
INDEX_VOLUME="$("$BUILD/bin/dorvi-sample" --text-pages --pages "$PAGES" --documents $(( (PAGES + 19) / 20 )) \
  --confidential-documents 0 --attachments 0 --links 0 --files 0 "$WORK/dossier" | tail -n 1)"
TRUTH="$WORK/dossier/text-pages.tsv"
find "$WORK/dossier" -name '*.TIF' | sort > "$WORK/pages.txt"
IMAGE_BYTES=$(xargs -a "$WORK/pages.txt" -d '\n' cat | wc -c)
echo "Pages: $(wc -l < "$WORK/pages.txt"), $((IMAGE_BYTES / 1024)) KiB of page images, $CORES cores"

# Runs a command timed; sets SECONDS_TAKEN, CPU_TAKEN and PEAK_KB (the largest process).
timed() {
  sync
  /usr/bin/time -f "%e %M %U %S" -o "$WORK/time.txt" "$@" > "$WORK/last.log" 2>&1 || { cat "$WORK/last.log" >&2; return 1; }
  read -r SECONDS_TAKEN PEAK_KB USER_S SYSTEM_S < "$WORK/time.txt"
  CPU_TAKEN=$(awk -v u="$USER_S" -v s="$SYSTEM_S" 'BEGIN { print u + s }')
}
row() {  # name seconds cpu-seconds recall bytes peak-kb
  awk -v n="$1" -v s="$2" -v c="$3" -v r="$4" -v b="$5" -v m="$6" -v p="$PAGES" \
    'BEGIN { printf "%-32s %7.1f s %6.2f pages/s %7.1f cpu-s  recall %6s %%  %7.2f MiB  peak %5.0f MiB\n", n, s, p / s, c, r, b / 1048576, m / 1024 }'
}

echo "(a) dorvi-convert --ocr --jobs $CORES ..."
timed "$BUILD/bin/dorvi-convert" --ocr=eng --jobs "$CORES" --assume-yes "$INDEX_VOLUME" "$WORK/out"
A_S=$SECONDS_TAKEN; A_C=$CPU_TAKEN; A_M=$PEAK_KB
mapfile -t A_PDFS < <(find "$WORK/out" -name 'IDD*.pdf' | sort)
A_B=$(cat "${A_PDFS[@]}" | wc -c)
A_R=$("$HERE/recall.py" "$TRUTH" "${A_PDFS[@]}")

echo "(b) ocrmypdf --output-type pdf --jobs $CORES ..."
xargs -a "$WORK/pages.txt" -d '\n' img2pdf -o "$WORK/pages.pdf"
timed ocrmypdf --output-type pdf --jobs "$CORES" -l eng "$WORK/pages.pdf" "$WORK/ocrmypdf.pdf"
B_S=$SECONDS_TAKEN; B_C=$CPU_TAKEN; B_M=$PEAK_KB; B_B=$(wc -c < "$WORK/ocrmypdf.pdf")
B_R=$("$HERE/recall.py" "$TRUTH" "$WORK/ocrmypdf.pdf")
echo "(b2) ocrmypdf --jobs $CORES (default output) ..."
timed ocrmypdf --jobs "$CORES" -l eng "$WORK/pages.pdf" "$WORK/ocrmypdf-pdfa.pdf"
B2_S=$SECONDS_TAKEN; B2_C=$CPU_TAKEN; B2_M=$PEAK_KB; B2_B=$(wc -c < "$WORK/ocrmypdf-pdfa.pdf")
B2_R=$("$HERE/recall.py" "$TRUTH" "$WORK/ocrmypdf-pdfa.pdf")

echo "(c) tesseract, one page per process, $CORES at a time ..."
nl -nrz -w6 -s' ' "$WORK/pages.txt" > "$WORK/numbered.txt"
timed env OMP_THREAD_LIMIT=1 xargs -a "$WORK/numbered.txt" -P "$CORES" -L 1 \
  sh -c 'tesseract "$2" "$0/$1" -l eng pdf 2>/dev/null' "$WORK/tesseract"
C_S=$SECONDS_TAKEN; C_C=$CPU_TAKEN; C_M=$PEAK_KB
mapfile -t C_PDFS < <(find "$WORK/tesseract" -name '*.pdf' | sort)
C_B=$(cat "${C_PDFS[@]}" | wc -c)
C_R=$("$HERE/recall.py" "$TRUTH" "${C_PDFS[@]}")

echo
row "(a) dorvi-convert --ocr" "$A_S" "$A_C" "$A_R" "$A_B" "$A_M"
row "(b) ocrmypdf --output-type pdf" "$B_S" "$B_C" "$B_R" "$B_B" "$B_M"
row "(b2) ocrmypdf (default, PDF/A)" "$B2_S" "$B2_C" "$B2_R" "$B2_B" "$B2_M"
row "(c) tesseract per page (floor)" "$C_S" "$C_C" "$C_R" "$C_B" "$C_M"
awk -v a="$A_S" -v b="$B_S" -v c="$C_S" -v ac="$A_C" -v bc="$B_C" -v cc="$C_C" -v i="$IMAGE_BYTES" \
  'BEGIN { printf "wall-clock: a/c %.2f (goal <= 1.1), b/a %.2f (goal >= 1.2); processor time: a/c %.2f, b/a %.2f; page images %.2f MiB\n", a / c, b / a, ac / cc, bc / ac, i / 1048576 }'
