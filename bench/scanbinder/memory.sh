#!/usr/bin/env bash
# Peak memory of ScanBinder on many-page TIFFs whose pages decode to far more than the
# file holds: 200 A4 gray pages at 300 dpi (8.7 MB each when decoded) sharing one strip,
# and 50 such pages each with its own strip. Each page is set aside as soon as it is
# made, so the peak stays near one page whatever the page count; the run fails when a
# peak exceeds LIMIT_MB (default 64).
#   bench/scanbinder/memory.sh [BUILD_DIR [SCANBINDER]]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$ROOT/scripts/common.sh"
ensure_packages time
BUILD="${1:-$BUILD}"
cmake --build "$BUILD" --target ScanBinder many_pages >/dev/null
SCANBINDER="${2:-$BUILD/bin/ScanBinder}"
LIMIT_MB="${LIMIT_MB:-64}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

status=0
for set in "200 shared" "50 copies"; do
  read -r count kind <<<"$set"
  "$BUILD/bin/many_pages" "$WORK/pages.tif" "$count" "$kind"
  printf '%s\r\n' "$WORK/pages.tif" >"$WORK/list.txt"
  /usr/bin/time -f "%M %e" -o "$WORK/time" "$SCANBINDER" "-p$WORK/out.pdf" "-c$WORK/list.txt" || {
    echo "ScanBinder failed with status $?"; status=1; continue; }
  read -r kb seconds <"$WORK/time"
  verdict=ok
  if ((kb > LIMIT_MB * 1024)); then verdict="over $LIMIT_MB MB"; status=1; fi
  printf '%3d pages (%-6s %6d KB TIFF): peak %4d MB, %5.1f s, PDF %d KB  %s\n' "$count" "$kind)" \
    $(($(stat -c %s "$WORK/pages.tif") / 1024)) $((kb / 1024)) "$seconds" $(($(stat -c %s "$WORK/out.pdf") / 1024)) "$verdict"
  rm -f "$WORK/out.pdf"
done
exit $status
