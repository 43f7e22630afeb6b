#!/usr/bin/env bash
# Viewer benchmark: generates a dossier of DOCUMENTS documents and PAGES pages with tiny
# page images (dorvi-sample --tiny-pages), converts it with dorvi-convert, and opens its
# index.html in headless Chromium: the time to the first paint of the contents and to a
# usable page, from the start of the navigation, median of three warm runs; then the
# longest of five searches typed into the box. The same for the viewer of OLD_REF (default
# main, taken with git show) on the same dorvi.xml.js, and the floor: a page that only
# loads dorvi.xml.js.
# Usage: bench/viewer/run.sh [DOCUMENTS [PAGES]]   (build first: ./test.sh or run.sh)
# BENCH_DIR: work folder (default build/bench-viewer; a conversion of the same sizes found
# there is used again); BENCH_PLACEHOLDER=1: placeholder PDFs instead of converted pages.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${DORVI_BUILD_DIR:-$ROOT/build}"
DOCUMENTS="${1:-10000}"
PAGES="${2:-200000}"
WORK="${BENCH_DIR:-$BUILD/bench-viewer}"
OLD_REF="${OLD_REF:-main}"
[[ "$DOCUMENTS" =~ ^[0-9]+$ && "$PAGES" =~ ^[0-9]+$ ]] || { echo "usage: $0 [DOCUMENTS [PAGES]]" >&2; exit 2; }

for program in dorvi-sample dorvi-convert ScanBinder; do
  [ -x "$BUILD/bin/$program" ] || { echo "missing $BUILD/bin/$program: build first" >&2; exit 1; }
done
command -v node >/dev/null || { echo "node is missing (apt-get install nodejs)" >&2; exit 1; }
[ -x "${DORVI_CHROMIUM:-/usr/bin/chromium}" ] || { echo "chromium is missing (apt-get install chromium)" >&2; exit 1; }

STAMP="$WORK/sizes"
if [ "$(cat "$STAMP" 2>/dev/null)" != "$DOCUMENTS $PAGES ${BENCH_PLACEHOLDER:-0}" ]; then
  rm -rf "$WORK"
  mkdir -p "$WORK/home" "$WORK/config" "$WORK/data"
  export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data"
  echo "Generating $DOCUMENTS documents, $PAGES tiny pages ..."
  start=$(date +%s)
  INDEX_VOLUME="$("$BUILD/bin/dorvi-sample" --tiny-pages --pages "$PAGES" --documents "$DOCUMENTS" "$WORK/dossier" | tail -n 1)"
  echo "  $(($(date +%s) - start)) s"
  echo "Converting ..."
  start=$(date +%s)
  convert_args=(--assume-yes -q)
  [ "${BENCH_PLACEHOLDER:-0}" = 1 ] && convert_args+=(--placeholder-pdf)
  "$BUILD/bin/dorvi-convert" "${convert_args[@]}" "$INDEX_VOLUME" "$WORK/out"
  echo "  $(($(date +%s) - start)) s"
  echo "$DOCUMENTS $PAGES ${BENCH_PLACEHOLDER:-0}" >"$STAMP"
fi
INDEX="$(find "$WORK/out" -name index.html -not -path '*/old-viewer/*' | head -n 1)"
VERSION_DIR="$(dirname "$INDEX")"
# The current viewer, in case the build changed since the conversion.
cp "$BUILD/bin/data/index.html" "$VERSION_DIR/index.html"
cp "$BUILD/bin/data/utils/dorvi-viewer.js" "$BUILD/bin/data/utils/dorvi-viewer.css" "$VERSION_DIR/utils/"
echo "dorvi.xml.js: $(($(stat -c %s "$VERSION_DIR/dorvi.xml.js") / 1048576)) MiB"

# The floor: loading dorvi.xml.js and nothing else.
printf '%s\n' '<!DOCTYPE html><html><head><meta charset="utf-8"><title>floor</title></head><body><p>dorvi.xml.js loaded</p>' \
  '<script src="dorvi.xml.js"></script></body></html>' >"$VERSION_DIR/bench-floor.html"

# The old viewer beside the same dorvi.xml.js.
OLD_DIR="$VERSION_DIR/old-viewer"
rm -rf "$OLD_DIR"
if git -C "$ROOT" rev-parse --verify -q "$OLD_REF" >/dev/null; then
  mkdir -p "$OLD_DIR/utils"
  git -C "$ROOT" show "$OLD_REF:data/index.html" >"$OLD_DIR/index.html"
  git -C "$ROOT" show "$OLD_REF:data/utils/dorvi-viewer.js" >"$OLD_DIR/utils/dorvi-viewer.js"
  git -C "$ROOT" show "$OLD_REF:data/utils/dorvi-viewer.css" >"$OLD_DIR/utils/dorvi-viewer.css"
  ln -sf ../dorvi.xml.js "$OLD_DIR/dorvi.xml.js"
fi

MEASURE="$ROOT/bench/viewer/measure.js"
echo "Loading dorvi.xml.js alone ..."
floor="$(node "$MEASURE" "$VERSION_DIR/bench-floor.html" 3)"
echo "Current viewer ..."
new="$(node "$MEASURE" "$INDEX" 3)"
old=""
if [ -f "$OLD_DIR/index.html" ]; then
  echo "Viewer of $OLD_REF (one warm run) ..."
  old="$(node "$MEASURE" "$OLD_DIR/index.html" 1)"
fi
node -e '
const [floor, cur, old] = process.argv.slice(1).map((s) => (s ? JSON.parse(s) : null));
const f = (v) => (v === null || v === undefined ? "-" : String(v));
console.log("");
console.log("ms from navigation start       first paint  contents painted  usable  load event  search (max)");
console.log("dorvi.xml.js alone (floor)     " + f(floor.fcp).padStart(11) + "  " + "-".padStart(16) + "  " + "-".padStart(6) + "  " + f(floor.load).padStart(10));
console.log("current viewer                 " + f(cur.fcp).padStart(11) + "  " + f(cur.painted).padStart(16) + "  " + f(cur.usable).padStart(6) + "  " + f(cur.load).padStart(10) + "  " + f(cur.searchMax).padStart(12));
if (old) console.log("old viewer                     " + f(old.fcp).padStart(11) + "  " + f(old.domContentLoaded).padStart(16) + "  " + f(old.domContentLoaded).padStart(6) + "  " + f(old.load).padStart(10) + "  " + "-".padStart(12));
console.log("");
console.log("current viewer beyond the floor: contents painted +" + (cur.painted - floor.load) + " ms, usable +" + (cur.usable - floor.load) + " ms");
if (old) console.log("old viewer beyond the floor: usable +" + (old.domContentLoaded - floor.load) + " ms");
' "$floor" "$new" "$old"
