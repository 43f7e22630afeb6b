#!/usr/bin/env bash
# Peak memory of dorvi-convert on dossiers made to exhaust it: a page number near 2^31
# in the page table, a table of contents nested 200 levels deep (the deepest accepted),
# a table line of a million bars (accepted) and one of three million (refused). Each peak must stay below LIMIT_MB
# (default 64); the run fails otherwise.
#   bench/conversion/hostile-memory.sh [BUILD_DIR]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$ROOT/scripts/common.sh"
ensure_packages time
BUILD="${1:-$BUILD}"
cmake --build "$BUILD" --target dorvi-convert dorvi-sample ScanBinder dorvi_data >/dev/null
LIMIT_MB="${LIMIT_MB:-64}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data"

sample() {
  rm -rf "$WORK/dossier" "$WORK/out"
  "$BUILD/bin/dorvi-sample" --pages 40 "$WORK/dossier" | tail -n 1
}

status=0
measure() {
  local name="$1" index="$2"
  local result=0
  /usr/bin/time -f "%M %e" -o "$WORK/time" "$BUILD/bin/dorvi-convert" --assume-yes "$index" "$WORK/out" \
    >/dev/null 2>&1 || result=$?
  # time writes a line about a non-zero exit status before its own.
  read -r kb seconds < <(tail -n 1 "$WORK/time")
  local verdict=ok
  if ((kb > LIMIT_MB * 1024)); then verdict="over $LIMIT_MB MB"; status=1; fi
  printf '%-34s exit %d, peak %4d MB, %5.2f s  %s\n' "$name" "$result" $((kb / 1024)) "$seconds" "$verdict"
}

index="$(sample)"
printf '2147483000|1|1|0||1\r\n' >>"$index/INDEX/DC_PAG"
measure "page number 2147483000" "$index"

index="$(sample)"
{
  printf '1|0|0|0|0||Dossier\r\n'
  for n in $(seq 2 201); do printf '%d|0|%d|%d|0|%d|Level %d\r\n' "$n" $((n - 1)) $((n - 1)) "$n" "$n"; done
} >"$index/INDEX/DC_TOC"
measure "table of contents 200 levels deep" "$index"

for bars in 1000000 3000000; do
  index="$(sample)"
  head -c "$bars" /dev/zero | tr '\0' '|' >>"$index/INDEX/DC_LNK"
  measure "a line of $bars bars" "$index"
done
exit $status
