#!/usr/bin/env bash
# Text recognition on scans as they really come: PAGES pages of printed prose
# (dorvi-sample --text-pages) scanned upright, sideways and upside down, skewed by up to
# 3 degrees, in one, two or three columns, in English, French and German, at 200 to 400
# dpi, bilevel G4 and gray JPEG; by default 24 pages, every combination in turn.
#   (a) dorvi-convert --ocr=fra+deu+eng on every core (turned pages shown upright, the
#       default), and
#   (b) ocrmypdf --rotate-pages --deskew --output-type pdf with the same languages on the
#       same pages made into one PDF with img2pdf.
# Prints, for each of the four readers users have (poppler's pdftotext, mupdf, pdf.js,
# Ghostscript), the share of the printed words that it finds in order in each output
# (bench/ocr/readers.py), wall-clock and processor seconds and peak memory of each run.
# Then (k) times ScanBinder alone on one engine per kind of page (upright, turned,
# skewed, columns): processor seconds per page and peak memory of the process.
# Usage: bench/ocr/scans.sh [PAGES]   (build first: ./test.sh, which also installs pdf.js)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${DORVI_BUILD_DIR:-$ROOT/build}"
PAGES="${1:-24}"
WORK="${BENCH_DIR:-$BUILD/bench-scans}"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
MODULES="$BUILD/node/node_modules"
LANGS=fra+deu+eng

source "$ROOT/bench/common.sh"
bench_packages ocrmypdf img2pdf tesseract-ocr tesseract-ocr-eng tesseract-ocr-fra tesseract-ocr-deu \
  tesseract-ocr-osd poppler-utils mupdf-tools ghostscript nodejs time python3
bench_programs "$BUILD" dorvi-sample dorvi-convert ScanBinder ScanBinderRecognition.so
[ -e "$MODULES/pdfjs-dist/package.json" ] || { echo "pdf.js missing in $MODULES: run ./test.sh first" >&2; exit 1; }

rm -rf "$WORK"
mkdir -p "$WORK/home" "$WORK/config" "$WORK/data"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data"
CORES=$(nproc)

# Runs a command timed; sets SECONDS_TAKEN, CPU_TAKEN and PEAK_KB (the largest process).
timed() {
  sync
  /usr/bin/time -f "%e %M %U %S" -o "$WORK/time.txt" "$@" > "$WORK/last.log" 2>&1 || { cat "$WORK/last.log" >&2; return 1; }
  read -r SECONDS_TAKEN PEAK_KB USER_S SYSTEM_S < "$WORK/time.txt"
  CPU_TAKEN=$(awk -v u="$USER_S" -v s="$SYSTEM_S" 'BEGIN { print u + s }')
}

# The lists cycle with lengths 4, 5, 3, 3, 3 and 2, so that the cases combine.
echo "Generating $PAGES scanned pages ..."
INDEX_VOLUME="$("$BUILD/bin/dorvi-sample" --text-pages --pages "$PAGES" --documents $(( (PAGES + 11) / 12 )) \
  --confidential-documents 0 --attachments 0 --links 0 --files 0 --seed 34 --text-lines 30 \
  --text-turn 0,90,180,270 --text-skew 0.4,2.5,-3,-1.5,0.8 --text-columns 1,2,3 \
  --text-language eng,fra,deu --text-dpi 300,200,400 --text-format g4,jpeg "$WORK/dossier" | tail -n 1)"
TRUTH="$WORK/dossier/text-pages.tsv"
find "$WORK/dossier" -name '*.TIF' | sort > "$WORK/pages.txt"
echo "Pages: $(wc -l < "$WORK/pages.txt"), $CORES cores"

echo "(a) dorvi-convert --ocr=$LANGS --jobs $CORES ..."
timed "$BUILD/bin/dorvi-convert" --ocr="$LANGS" --jobs "$CORES" --no-cache --assume-yes "$INDEX_VOLUME" "$WORK/out"
A_S=$SECONDS_TAKEN; A_C=$CPU_TAKEN; A_M=$PEAK_KB
mapfile -t A_PDFS < <(find "$WORK/out" -name 'IDD*.pdf' | sort)
"$HERE/readers.py" "$TRUTH" "$MODULES" "${A_PDFS[@]}" > "$WORK/a.txt"

echo "(b) ocrmypdf --rotate-pages --deskew --output-type pdf -l $LANGS --jobs $CORES ..."
xargs -a "$WORK/pages.txt" -d '\n' img2pdf -o "$WORK/pages.pdf"
timed ocrmypdf --rotate-pages --deskew --output-type pdf -l "$LANGS" --jobs "$CORES" "$WORK/pages.pdf" \
  "$WORK/ocrmypdf.pdf"
B_S=$SECONDS_TAKEN; B_C=$CPU_TAKEN; B_M=$PEAK_KB
"$HERE/readers.py" "$TRUTH" "$MODULES" "$WORK/ocrmypdf.pdf" > "$WORK/b.txt"

echo
echo "Share of the printed words found in order (line breaks kept / words of a line kept together):"
printf "%-12s %-24s %-24s\n" reader "dorvi-convert" "ocrmypdf"
join -t $'\t' "$WORK/a.txt" "$WORK/b.txt" |
  awk -F'\t' '{ printf "%-12s %6.1f %% (%5.1f / %5.1f)   %6.1f %% (%5.1f / %5.1f)\n", $1, $2, $3, $4, $5, $6, $7 }'
awk -v as="$A_S" -v ac="$A_C" -v am="$A_M" -v bs="$B_S" -v bc="$B_C" -v bm="$B_M" 'BEGIN {
  printf "(a) dorvi-convert  %6.1f s  %7.1f cpu-s  peak %4.0f MiB\n", as, ac, am / 1024
  printf "(b) ocrmypdf       %6.1f s  %7.1f cpu-s  peak %4.0f MiB\n", bs, bc, bm / 1024 }'

# (k): one kind of page at a time, one engine, one page after the other.
echo
echo "(k) ScanBinder on one engine, by kind of page (6 pages each, English, 300 dpi, G4):"
kind() {  # name, then dorvi-sample options
  local name=$1 dir="$WORK/kind-$1"
  shift
  "$BUILD/bin/dorvi-sample" --text-pages --pages 6 --documents 1 --attachments 0 --links 0 --files 0 \
    --seed 7 "$@" "$dir" > /dev/null
  find "$dir" -name '*.TIF' | sort > "$dir/list.txt"
  timed "$BUILD/bin/ScanBinder" -p"$dir/out.pdf" -c"$dir/list.txt" --ocr-rotate-pages --ocr=eng
  local found
  found=$("$HERE/readers.py" "$dir/text-pages.tsv" "$MODULES" "$dir/out.pdf" | awk -F'\t' '$1 == "poppler" { print $2 }')
  awk -v n="$name" -v c="$CPU_TAKEN" -v m="$PEAK_KB" -v f="$found" \
    'BEGIN { printf "%-22s %5.2f cpu-s a page  peak %4.0f MiB  poppler finds %5.1f %%\n", n, c / 6, m / 1024, f }'
}
kind "upright" --text-turn 0
kind "turned 90/180/270" --text-turn 90,180,270
kind "skewed 2.5 to 3 degrees" --text-skew 2.5,-3
kind "three columns" --text-columns 3
# Tesseract alone on the upright pages, one process a page, one thread: the floor.
timed env OMP_THREAD_LIMIT=1 xargs -a "$WORK/kind-upright/list.txt" -d '\n' -I{} \
  tesseract {} "$WORK/kind-upright/tesseract" -l eng pdf
awk -v c="$CPU_TAKEN" -v m="$PEAK_KB" \
  'BEGIN { printf "%-22s %5.2f cpu-s a page  peak %4.0f MiB\n", "tesseract, upright", c / 6, m / 1024 }'
