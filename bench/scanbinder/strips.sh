#!/usr/bin/env bash
# Bilevel pages that are decoded rather than copied: G4 pages (A4, 300 dpi) in strips of
# 64 rows, bound in documents of 20, next to the same pages in one strip (copied as they
# are). Two kinds of content: the sample dossier's pages (rules, bars of "text", large
# digits: long runs, as in scans of typed pages) cut into strips with tiffcp, and the
# benchmark's dense random glyphs (many short runs, rows repeated three times: a worst
# case for G4 and a best case for Flate). Prints input and output bytes, the output's
# share of the input and pages per second of CPU time (user + system, the fair figure on
# a shared machine).
#   bench/scanbinder/strips.sh [BUILD_DIR [SCANBINDER]]    COUNT=400 pages of each kind
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$ROOT/scripts/common.sh"
ensure_packages time libtiff-tools
BUILD="${1:-$BUILD}"
cmake --build "$BUILD" --target ScanBinder bench_pages dorvi-sample >/dev/null
SCANBINDER="${2:-$BUILD/bin/ScanBinder}"
COUNT="${COUNT:-400}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# The sample dossier's pages, as they are and in strips, with list files of 20 pages.
"$BUILD/bin/dorvi-sample" --pages "$COUNT" "$WORK/dossier" >/dev/null
mapfile -t pages < <(find "$WORK/dossier" -name '*.TIF' | sort)
for i in "${!pages[@]}"; do
  doc=$(printf 'doc%03d' $((i / 20)))
  mkdir -p "$WORK/sample/$doc" "$WORK/sample-strips/$doc"
  cp "${pages[$i]}" "$WORK/sample/$doc/"
  tiffcp -s -r 64 "${pages[$i]}" "$WORK/sample-strips/$doc/${pages[$i]##*/}"
  printf '%s\r\n' "$WORK/sample/$doc/${pages[$i]##*/}" >>"$WORK/sample/$doc.txt"
  printf '%s\r\n' "$WORK/sample-strips/$doc/${pages[$i]##*/}" >>"$WORK/sample-strips/$doc.txt"
done
"$BUILD/bin/bench_pages" "$WORK/glyphs-strips" "$COUNT" 20 g4-strips
"$BUILD/bin/bench_pages" "$WORK/glyphs" "$COUNT" 20 g4

printf '%-14s %5s  %9s  %9s  %8s  %s\n' set pages "TIFF MB" "PDF MB" PDF/TIFF "pages/s CPU"
for set in sample-strips sample glyphs-strips glyphs; do
  mkdir -p "$WORK/out-$set"
  lists=("$WORK/$set"/doc*.txt)
  /usr/bin/time -f "%U %S" -o "$WORK/time" bash -c '
    sb=$1; out=$2; shift 2
    for list in "$@"; do
      doc=${list##*/}
      "$sb" "-p$out/${doc%.txt}.pdf" "-c$list" || exit 1
    done' bind "$SCANBINDER" "$WORK/out-$set" "${lists[@]}"
  in=$(find "$WORK/$set" -name '*.TIF' -printf '%s\n' | awk '{ s += $1 } END { print s }')
  out=$(find "$WORK/out-$set" -name '*.pdf' -printf '%s\n' | awk '{ s += $1 } END { print s }')
  awk -v k="$set" -v n="$COUNT" -v i="$in" -v o="$out" '{
    printf "%-14s %5d  %9.2f  %9.2f  %8.2f  %7.1f\n", k, n, i / 1e6, o / 1e6, o / i, n / ($1 + $2) }' "$WORK/time"
done
