#!/usr/bin/env bash
# ScanBinder against img2pdf and tiffcp + tiff2pdf, in one run on the same pages:
# 2 000 G4 pages (A4, 300 dpi) in documents of 20, and 200 pages each of LZW gray and
# JPEG (A4, 150 dpi). One document per call, as the converter calls ScanBinder.
# Ends with the start-up cost of ScanBinder (startup.py).
#   bench/scanbinder/run.sh [BUILD_DIR]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$ROOT/scripts/common.sh"
ensure_packages img2pdf libtiff-tools
BUILD="${1:-$BUILD}"
cmake --build "$BUILD" --target ScanBinder bench_pages >/dev/null
SCANBINDER="$BUILD/bin/ScanBinder"
PAGES="$BUILD/bin/bench_pages"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# Converts every document of a set with one tool, one call per document.
convert_set() {
  local name=$1 set=$2 out=$3
  for list in "$WORK/$set"/doc*.txt; do
    # Without subprocesses, so that the harness costs next to nothing.
    doc=${list##*/}
    doc=${doc%.txt}
    # ScanBinder reads the list itself; the others need the paths as arguments.
    [ "$name" = ScanBinder ] || mapfile -t files < <(tr -d '\r' < "$list")
    case $name in
      ScanBinder) "$SCANBINDER" "-p$out/$doc.pdf" "-c$list" ;;
      img2pdf) img2pdf -o "$out/$doc.pdf" "${files[@]}" ;;
      tiff2pdf) tiffcp "${files[@]}" "$out/$doc.tif" 2>/dev/null &&
                tiff2pdf -o "$out/$doc.pdf" "$out/$doc.tif" 2>/dev/null ;;
    esac
  done
}

# Pages per second of one tool on one set: by CPU time (user + system, the fair figure
# on a shared machine) and by wall-clock time.
time_tool() {
  local name=$1 set=$2 count=$3
  mkdir -p "$WORK/out-$name"
  /usr/bin/time -f "%U %S %e" -o "$WORK/time" bash -c "$(declare -p WORK SCANBINDER); $(declare -f convert_set); convert_set $name $set $WORK/out-$name"
  rm -rf "$WORK/out-$name"
  awk -v n="$count" '{ printf "%.1f %.1f", n / ($1 + $2), n / $3 }' "$WORK/time"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }

echo "pages per second, CPU time (wall clock in brackets); ratio = ScanBinder / other, by CPU"
for set in "g4 2000" "lzw-gray 200" "jpeg 200"; do
  read -r kind count <<<"$set"
  "$PAGES" "$WORK/$kind" "$count" 20 "$kind"
  read -r sb sbw <<<"$(time_tool ScanBinder "$kind" "$count")"
  read -r i2p i2pw <<<"$(time_tool img2pdf "$kind" "$count")"
  read -r t2p t2pw <<<"$(time_tool tiff2pdf "$kind" "$count")"
  printf '%-9s %5d pages  ScanBinder %7s (%s)  img2pdf %6s (%s) x%s  tiffcp+tiff2pdf %6s (%s) x%s\n' \
    "$kind" "$count" "$sb" "$sbw" "$i2p" "$i2pw" "$(ratio "$sb" "$i2p")" "$t2p" "$t2pw" "$(ratio "$sb" "$t2p")"
done

echo "start-up: one start without arguments and one 20-page G4 document, mean of 50"
python3 "$ROOT/bench/scanbinder/startup.py" "$SCANBINDER" "$WORK/g4"
