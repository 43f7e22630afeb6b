#!/usr/bin/env bash
# Recognition on a Slurm cluster against a local run: PAGES pages of printed prose
# (dorvi-sample --text-pages, documents of 10 pages) made searchable
#   (l) on this machine, WORKERS workers,
#   (1) through a cluster of one node, WORKERS tasks of CORES cores,
#   (2) through a cluster of two nodes, the same tasks,
# each with --no-cache. The cluster is started here (tests/cluster/slurm-cluster.sh:
# its nodes are network namespaces of this machine, so the figures show what the tasks
# and their launcher cost, not the speed of more machines). Prints wall-clock seconds,
# the processor seconds of the whole machine over the run (the tasks are not children
# of the converter), the overhead per document against the local run, and checks that
# every output is the local one byte for byte.
# Usage: bench/cluster/bench.sh [PAGES [WORKERS [CORES]]]   (root; build first)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${DORVI_BUILD_DIR:-$ROOT/build}"
PAGES="${1:-80}"
WORKERS="${2:-4}"
CORES="${3:-2}"
WORK="${BENCH_DIR:-$BUILD/bench-cluster}"
CLUSTER="$ROOT/tests/cluster/slurm-cluster.sh"

source "$ROOT/bench/common.sh"
bench_packages slurm-wlm munge
bench_programs "$BUILD" dorvi-sample dorvi-convert ScanBinder ScanBinderRecognition.so
if ! reason="$(bash "$CLUSTER" can-run 2>&1)"; then
  echo "cannot start a test cluster here: $reason" >&2
  exit 1
fi

rm -rf "$WORK"
mkdir -p "$WORK/home"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share" \
  XDG_CACHE_HOME="$WORK/home/.cache"
trap 'bash "$CLUSTER" stop "$WORK/cluster1" >/dev/null 2>&1; bash "$CLUSTER" stop "$WORK/cluster2" >/dev/null 2>&1' EXIT

DOCUMENTS=$(( (PAGES + 9) / 10 ))
INDEX_VOLUME="$("$BUILD/bin/dorvi-sample" --text-pages --pages "$PAGES" --documents "$DOCUMENTS" \
  --confidential-documents 0 --attachments 0 --links 0 --files 0 "$WORK/dossier" | tail -n 1)"
echo "Pages: $PAGES in $DOCUMENTS documents; $WORKERS workers of $CORES cores; $(nproc) cores here"

# Busy processor seconds of the whole machine, from /proc/stat.
busy_seconds() {
  awk '/^cpu / { print ($2 + $3 + $4 + $7 + $8) / 100 }' /proc/stat
}

# run LABEL DEST ARGS...: converts, sets WALL and CPU.
run() {
  local label=$1 dest=$2
  shift 2
  sync
  local cpu0 t0 t1 cpu1
  cpu0=$(busy_seconds)
  t0=$(date +%s.%N)
  "$BUILD/bin/dorvi-convert" --quiet --ocr=eng --no-cache "$@" "$INDEX_VOLUME" "$dest"
  t1=$(date +%s.%N)
  cpu1=$(busy_seconds)
  WALL=$(echo "$t1 - $t0" | bc -l)
  CPU=$(echo "$cpu1 - $cpu0" | bc -l)
  printf '%-36s %8.1f s wall %9.1f s processor\n' "$label" "$WALL" "$CPU"
}

digest() { (cd "$(find "$1" -mindepth 2 -maxdepth 2 -type d | head -n 1)" && find . -type f -print0 | sort -z | xargs -0 md5sum); }

run "(l) local, $WORKERS workers" "$WORK/local" --jobs "$WORKERS"
LOCAL_WALL=$WALL
LOCAL=$(digest "$WORK/local")

for nodes in 1 2; do
  bash "$CLUSTER" start "$WORK/cluster$nodes" "$nodes" >/dev/null
  export SLURM_CONF="$WORK/cluster$nodes/slurm.conf"
  run "($nodes) cluster of $nodes node(s)" "$WORK/out$nodes" --slurm-workers "$WORKERS" --slurm-cores "$CORES"
  per_document=$(echo "($WALL - $LOCAL_WALL) / $DOCUMENTS" | bc -l)
  printf '    overhead per document against (l): %.2f s\n' "$per_document"
  [ "$(digest "$WORK/out$nodes")" = "$LOCAL" ] && echo "    output: the local bytes" || { echo "    output DIFFERS"; exit 1; }
  bash "$CLUSTER" stop "$WORK/cluster$nodes" >/dev/null
done
