#!/usr/bin/env bash
# Text-search benchmark: a submission of PAGES pages (default 20 000, in documents of
# about 20 pages, tiny page images converted without recognition) gets a text index
# written from dorvi-sample --text-pages prose (the text of 200 printed pages, each page
# of the submission taking one of them with its lines turned, so no two are alike; the
# text is not recognised, to keep the run short). Measures the index's writing against
# the processor time recognition takes for as many pages (RECOGNITION_CPU_PER_PAGE
# seconds, default 1.78: 356.8 s for 200 pages in bench/ocr), its size against the plain
# text, the viewer's first paint with and without the index folder (median of three warm
# runs each), and in headless Chromium the first text search, following ones, and the
# drawing of a word on about 5 000 pages part after part (its longest task).
# Usage: bench/viewer/text-search.sh [PAGES]   (build first: ./test.sh)
# BENCH_DIR: work folder (default build/bench-text-search; its conversion is used again).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${DORVI_BUILD_DIR:-$ROOT/build}"
PAGES="${1:-20000}"
WORK="${BENCH_DIR:-$BUILD/bench-text-search}"
CPU_PER_PAGE="${RECOGNITION_CPU_PER_PAGE:-1.78}"
[[ "$PAGES" =~ ^[0-9]+$ ]] || { echo "usage: $0 [PAGES]" >&2; exit 2; }
for program in bin/dorvi-sample bin/dorvi-convert bench/bench_text_index; do
  [ -x "$BUILD/$program" ] || { echo "missing $BUILD/$program: build first" >&2; exit 1; }
done
command -v node >/dev/null || { echo "node is missing (apt-get install nodejs)" >&2; exit 1; }

export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" XDG_CACHE_HOME="$WORK/cache"
if [ "$(cat "$WORK/sizes" 2>/dev/null)" != "$PAGES" ]; then
  rm -rf "$WORK"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
  echo "Generating and converting $PAGES tiny pages ..."
  volume="$("$BUILD/bin/dorvi-sample" --tiny-pages --pages "$PAGES" --documents $((PAGES / 20)) "$WORK/dossier" | tail -n 1)"
  "$BUILD/bin/dorvi-convert" --assume-yes -q --no-cache "$volume" "$WORK/out"
  echo "Printing 200 pages of prose for their text ..."
  "$BUILD/bin/dorvi-sample" --text-pages --pages 200 --documents 10 "$WORK/prose" >/dev/null
  echo "$PAGES" >"$WORK/sizes"
fi
INDEX="$(find "$WORK/out" -name index.html | head -n 1)"
VERSION_DIR="$(dirname "$INDEX")"
cp "$BUILD/bin/data/index.html" "$VERSION_DIR/index.html"
cp "$BUILD/bin/data/utils/"*.js "$BUILD/bin/data/utils/"*.css "$VERSION_DIR/utils/"
# The documents with their page counts, from the link registration (first,last,path).
registration="$(grep -rl "^index=$VERSION_DIR/index.html" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" 2>/dev/null | head -n 1)"
documents="$(tr -d '\r' <"$registration" | awk -F'[=,]' '/^\[/{s=$0} s=="[documents]" && /^IDD/{print $1, $3-$2+1}')"

rm -rf "$VERSION_DIR/textindex"
echo "First paint without a text index ..."
without="$(node "$ROOT/bench/viewer/measure.js" "$INDEX" 3)"
echo "Writing the text index ..."
written="$(printf '%s\n' "$documents" | "$BUILD/bench/bench_text_index" "$WORK/prose/text-pages.tsv" "$PAGES" "$VERSION_DIR")"
echo "First paint with the text index ..."
with="$(node "$ROOT/bench/viewer/measure.js" "$INDEX" 3)"
words() { node -e 'const w = JSON.parse(process.argv[1]); console.log([w.common, w.rare, w.rare.slice(0, 4) + "*", "\"" + w.phrase + "\"", "xylophonic", w.common].join("\n"))' "$written"; }
mapfile -t queries < <(words)
echo "Text searches: ${queries[*]} ..."
searched="$(node "$ROOT/bench/viewer/measure-text.js" "$INDEX" "${queries[@]}")"
node -e '
const [w, without, withIndex, searched, cpuPerPage] = process.argv.slice(1);
const W = JSON.parse(w), A = JSON.parse(without), B = JSON.parse(withIndex), S = JSON.parse(searched);
const recognition = W.pages * +cpuPerPage;
console.log("");
console.log(W.pages + " pages in " + W.documents + " documents, " + (W.textBytes / 1048576).toFixed(1) + " MiB of plain text");
console.log("index written in " + W.cpuSeconds.toFixed(2) + " s of processor time (" + W.wallSeconds.toFixed(2) + " s wall-clock): " +
  (100 * W.cpuSeconds / recognition).toFixed(3) + " % of recognition (" + Math.round(recognition) + " s; goal: at most 2 %)");
console.log("index files: " + (W.indexBytes / 1048576).toFixed(1) + " MiB, " + (W.indexBytes / W.textBytes).toFixed(2) + " times the plain text (goal: at most 1.5)");
console.log("first paint of the contents: " + A.painted + " ms without the index, " + B.painted + " ms with it (" +
  (100 * (B.painted - A.painted) / A.painted).toFixed(1) + " %; goal: within 5 %)");
for (const s of S) console.log(("\"" + s.query + "\"").padEnd(28) + " first hits " + String(s.firstHitsMs).padStart(5) + " ms   " + s.hits.padEnd(28) +
  " all " + s.drawn + " drawn in " + s.allDrawnMs + " ms, longest task " + s.longestTaskMs + " ms");
console.log("(goals: the first search at most 300 ms, a following one at most 50 ms; the first line is the cold search of a word on " + W.commonPages + " pages)");
' "$written" "$without" "$with" "$searched" "$CPU_PER_PAGE"
