#!/usr/bin/env bash
# Verification benchmark: a generated dossier of 20 000 pages (documents of about 20
# pages over three volumes) converted once, then timed in one run
#   (a) dorvi-verify on the submission (every file read, digested, documents opened),
#   (b) md5sum over the same files, one after the other (the floor a checker of digests
#       cannot go below on one core),
# both with a warm page cache (one untimed md5sum pass first). Prints both times, the
# files per second and the ratio a/b, which must stay at most 2 (exit status 1 above).
# Then dorvi-verify on two hostile dorvi.xml files (an entity-expansion bomb and 100 000
# nested elements): time and peak memory, which must stay under 1 s and LIMIT_MB (default
# 32). The conversion is kept in build/bench-verify/ for the next run.
# Usage: bench/verify/bench.sh [PAGES]   (build first: ./test.sh or run.sh;
#        BENCH_TINY=1: pages of dorvi-sample --tiny-pages)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${DORVI_BUILD_DIR:-$ROOT/build}"
PAGES="${1:-20000}"
WORK="${BENCH_DIR:-$BUILD/bench-verify}"
LIMIT_MB="${LIMIT_MB:-32}"

source "$ROOT/bench/common.sh"
bench_packages time
bench_programs "$BUILD" dorvi-sample dorvi-convert dorvi-verify ScanBinder

mkdir -p "$WORK/home" "$WORK/config" "$WORK/data"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data"
tiny=()
[ "${BENCH_TINY:-}" = 1 ] && tiny=(--tiny-pages)
STAMP="$WORK/converted-$PAGES${tiny[*]:+-tiny}"
if [ ! -f "$STAMP" ]; then
  rm -rf "$WORK/dossier" "$WORK/out" "$WORK"/converted-*
  echo "Generating and converting $PAGES pages (kept for the next run) ..."
  INDEX_VOLUME="$("$BUILD/bin/dorvi-sample" --pages "$PAGES" --documents $((PAGES / 20)) --volumes 3 \
    "${tiny[@]}" "$WORK/dossier" | tail -n 1)"
  "$BUILD/bin/dorvi-convert" --assume-yes -q "$INDEX_VOLUME" "$WORK/out" >"$WORK/convert.log" 2>&1 || {
    cat "$WORK/convert.log" >&2
    exit 1
  }
  rm -rf "$WORK/dossier"
  touch "$STAMP"
fi
VERSION_DIR=$(dirname "$(find "$WORK/out" -mindepth 3 -maxdepth 3 -name dorvi.xml)")
mapfile -d '' FILES < <(find "$VERSION_DIR" -type f -print0)
BYTES=$(du -sb "$VERSION_DIR" | cut -f1)
echo "Submission: $VERSION_DIR (${#FILES[@]} files, $((BYTES / 1048576)) MiB)"

now() { date +%s.%N; }
printf '%s\0' "${FILES[@]}" | xargs -0 md5sum >/dev/null  # warms the page cache
sync

start=$(now)
printf '%s\0' "${FILES[@]}" | /usr/bin/time -f "%U %S" -o "$WORK/md5.time" xargs -0 md5sum >/dev/null
md5=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }')
md5_cpu=$(awk '{ printf "%.2f", $1 + $2 }' "$WORK/md5.time")

status=0
/usr/bin/time -f "%e %M %U %S" -o "$WORK/verify.time" "$BUILD/bin/dorvi-verify" -q "$VERSION_DIR" >"$WORK/verify.log" || status=$?
[ "$status" -eq 0 ] || { head -n 20 "$WORK/verify.log" >&2; echo "dorvi-verify found problems (status $status)" >&2; exit 1; }
read -r verify verify_kb verify_user verify_sys < <(tail -n 1 "$WORK/verify.time")

ratio=$(awk -v a="$verify" -v b="$md5" 'BEGIN { printf "%.2f", a / b }')
echo "(a) dorvi-verify: $verify s ($(awk -v n="${#FILES[@]}" -v s="$verify" 'BEGIN { printf "%.0f", n / s }') files/s, CPU $(awk -v u="$verify_user" -v s="$verify_sys" 'BEGIN { printf "%.2f", u + s }') s, peak $((verify_kb / 1024)) MiB, $(nproc) cores)"
echo "(b) md5sum:       $md5 s (CPU $md5_cpu s)"
echo "ratio a/b: $ratio (limit 2)"
fail=0
awk -v r="$ratio" 'BEGIN { exit !(r > 2) }' && { echo "FAIL: dorvi-verify takes more than twice md5sum's time"; fail=1; }

# Hostile dorvi.xml files in a copy of the viewer files.
HOSTILE="$WORK/hostile/DS/01.00"
rm -rf "$WORK/hostile"
mkdir -p "$HOSTILE"
cp -r "$VERSION_DIR/utils" "$VERSION_DIR/index.html" "$HOSTILE/"
bomb() {
  echo '<?xml version="1.0"?>'
  echo '<!DOCTYPE lolz [ <!ENTITY lol "lol">'
  local previous=lol i
  for i in 1 2 3 4 5 6 7 8 9; do
    printf '<!ENTITY lol%d "' "$i"
    for _ in 1 2 3 4 5 6 7 8 9 10; do printf '&%s;' "$previous"; done
    echo '">'
    previous=lol$i
  done
  echo ']><dorvi-xml>&lol9;</dorvi-xml>'
}
deep() { awk 'BEGIN { for (i = 0; i < 100000; i++) printf "<a>" }'; }
for kind in bomb deep; do
  "$kind" >"$HOSTILE/dorvi.xml"
  status=0
  /usr/bin/time -f "%e %M" -o "$WORK/$kind.time" "$BUILD/bin/dorvi-verify" -q "$HOSTILE" >"$WORK/$kind.log" || status=$?
  read -r seconds kb < <(tail -n 1 "$WORK/$kind.time")  # after "Command exited with ..."
  echo "hostile $kind: status $status, $seconds s, peak $((kb / 1024)) MiB: $(head -n 1 "$WORK/$kind.log")"
  [ "$status" -eq 1 ] || { echo "FAIL: hostile $kind not refused"; fail=1; }
  awk -v s="$seconds" 'BEGIN { exit !(s >= 1) }' && { echo "FAIL: hostile $kind took $seconds s"; fail=1; }
  [ $((kb / 1024)) -lt "$LIMIT_MB" ] || { echo "FAIL: hostile $kind needed $((kb / 1024)) MiB"; fail=1; }
done
exit $fail
