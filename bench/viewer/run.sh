#!/usr/bin/env bash
# Viewer benchmark: generates a dossier of DOCUMENTS documents and PAGES pages with tiny
# page images (dorvi-sample --tiny-pages), converts it with dorvi-convert, and opens its
# index.html in headless Chromium: the time to the first paint of the contents, to a
# usable page and to the last of the data read, from the start of the navigation, median
# of three warm runs; then the longest of five searches typed into the box, and the wait
# of a first click on the last entry of the contents right after the page became usable. The same for the viewer of OLD_REF (default
# main, taken with git show) on the same dorvi.xml.js, and two floors: a blank page, and a
# page that only loads dorvi.xml.js. Then the same pages in headless Firefox (Debian's
# firefox-esr through puppeteer-core from build/node, installed by ./test.sh), when both
# are there.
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
# The other floor: a blank page.
printf '%s\n' '<!DOCTYPE html><html><head><meta charset="utf-8"><title>blank</title></head><body><p>blank</p></body></html>' \
  >"$VERSION_DIR/bench-blank.html"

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
echo "A blank page ..."
blank="$(node "$MEASURE" "$VERSION_DIR/bench-blank.html" 3)"
echo "Loading dorvi.xml.js alone ..."
floor="$(node "$MEASURE" "$VERSION_DIR/bench-floor.html" 3)"
echo "Current viewer ..."
new="$(node "$MEASURE" "$INDEX" 3)"
old=""
if [ -f "$OLD_DIR/index.html" ]; then
  echo "Viewer of $OLD_REF (one warm run) ..."
  old="$(node "$MEASURE" "$OLD_DIR/index.html" 1)"
fi
# summary BROWSER BLANK FLOOR CURRENT OLD: the table of one browser.
summary() {
  node -e '
const [name, blank, floor, cur, old] = [process.argv[1]].concat(process.argv.slice(2).map((s) => (s ? JSON.parse(s) : null)));
const f = (v) => (v === null || v === undefined ? "-" : String(v));
console.log("");
// Every read: when the last of the data was read (the usable page of a viewer that reads it
// all first); late entry, late document: the wait of a first click right after "usable"
// on the last entry of the contents and on the entry of the last document.
const all = (v) => (v.read !== undefined && v.read !== null ? v.read : v.usable);
const late = (v) => (v.lateentry !== undefined ? v.lateentry + "  " + String(v.latedocument).padStart(13) : "-  " + "-".padStart(13));
console.log(name + ": ms from navigation start  first paint  contents painted  usable  load event  search (max)  every read  late entry  late document");
console.log("blank page (floor)             " + f(blank.fcp).padStart(11));
if (floor) console.log("dorvi.xml.js alone (floor)     " + f(floor.fcp).padStart(11) + "  " + "-".padStart(16) + "  " + "-".padStart(6) + "  " + f(floor.load).padStart(10));
console.log("current viewer                 " + f(cur.fcp).padStart(11) + "  " + f(cur.painted).padStart(16) + "  " + f(cur.usable).padStart(6) + "  " + f(cur.load).padStart(10) + "  " + f(cur.searchMax).padStart(12) + "  " + f(all(cur)).padStart(10) + "  " + f(late(cur)).padStart(10));
if (old) console.log("old viewer                     " + f(old.fcp).padStart(11) + "  " + f(old.painted !== null ? old.painted : old.domContentLoaded).padStart(16) + "  " + f(old.usable !== null ? old.usable : old.domContentLoaded).padStart(6) + "  " + f(old.load).padStart(10) + "  " + f(old.searchMax).padStart(12) + "  " + f(all(old)).padStart(10) + "  " + f(late(old)).padStart(10));
console.log("");
console.log("current viewer beyond the blank page: contents painted +" + (cur.painted - blank.fcp) + " ms (goal: at most 1000), usable +" + (cur.usable - blank.fcp) + " ms");
if (old) console.log("old viewer beyond the blank page: contents painted +" + ((old.painted !== null ? old.painted : old.domContentLoaded) - blank.fcp) + " ms, usable +" + ((old.usable !== null ? old.usable : old.domContentLoaded) - blank.fcp) + " ms");
' "$@"
}
summary Chromium "$blank" "$floor" "$new" "$old"

# Firefox, through puppeteer-core from the build folder.
FIREFOX="${DORVI_FIREFOX:-/usr/bin/firefox-esr}"
if [ -x "$FIREFOX" ] && [ -d "$BUILD/node/node_modules/puppeteer-core" ]; then
  FF_MEASURE="$ROOT/bench/viewer/measure-firefox.js"
  export NODE_PATH="$BUILD/node/node_modules"
  echo ""
  echo "Firefox: a blank page, the current viewer, the viewer of $OLD_REF ..."
  ff_blank="$(HOME="$WORK/firefox-home" node "$FF_MEASURE" "$VERSION_DIR/bench-blank.html" 3)"
  ff_new="$(HOME="$WORK/firefox-home" node "$FF_MEASURE" "$INDEX" 3)"
  ff_old=""
  [ -f "$OLD_DIR/index.html" ] && ff_old="$(HOME="$WORK/firefox-home" node "$FF_MEASURE" "$OLD_DIR/index.html" 1)"
  summary Firefox "$ff_blank" "" "$ff_new" "$ff_old"
else
  echo "Firefox left out: $FIREFOX or $BUILD/node/node_modules/puppeteer-core is missing (./test.sh installs them)"
fi
