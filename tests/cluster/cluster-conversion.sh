#!/usr/bin/env bash
# Recognition on a Slurm cluster end to end, on a cluster this script starts on this
# machine (slurm-cluster.sh): a conversion through the cluster gives the bytes of a local
# one; a node lost during the binding does not change them; a stopped run leaves no task
# behind and keeps the previous submission; a work folder that a node cannot reach is
# refused before any page is bound.
#
#   cluster-conversion.sh BUILD_DIR [NODES]
#
# Status 77 (skipped) where this machine cannot host the cluster (not root, no network
# namespaces, no Slurm).
set -uo pipefail
BUILD="$1"
NODES="${2:-2}"
HERE="$(cd "$(dirname "$0")" && pwd)"
CLUSTER="$HERE/slurm-cluster.sh"
BIN="$BUILD/bin"

if ! reason="$(bash "$CLUSTER" can-run 2>&1)"; then
  echo "SKIPPED: $reason"
  exit 77
fi

WORK="$(mktemp -d /tmp/dorvi-cluster-test.XXXXXX)"
STATE="$WORK/cluster"
failures=0
pids_started=()

cleanup() {
  for pid in "${pids_started[@]}"; do kill "$pid" 2>/dev/null; done
  bash "$CLUSTER" stop "$STATE" >/dev/null 2>&1
  # A second cluster, started with a hidden folder, has a state folder of its own.
  bash "$CLUSTER" stop "$STATE-hidden" >/dev/null 2>&1
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# Settings of their own, so that nothing stored by a person or another test counts.
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_CACHE_HOME="$WORK/home/.cache"
mkdir -p "$HOME"

echo "Starting a cluster of $NODES nodes"
if ! out="$(bash "$CLUSTER" start "$STATE" "$NODES" 2>&1)"; then
  echo "$out"
  echo "FAILED: the test cluster did not start"
  exit 1
fi
export SLURM_CONF="$STATE/slurm.conf"
export PATH="$PATH:/usr/sbin"

# Twelve text pages in six documents: enough for every worker to have work.
"$BIN/dorvi-sample" --text-pages --text-lines 6 --pages 12 --documents 6 --attachments 0 --links 0 --files 0 \
  "$WORK/dossier" >"$WORK/sample.out" || { echo "FAILED: dorvi-sample"; exit 1; }
INDEX_VOLUME="$(tail -n 1 "$WORK/sample.out")"

tree_digest() {
  (cd "$1" && find . -type f -print0 | sort -z | xargs -0 md5sum)
}

# The first submission folder below a destination.
version_folder() { find "$1" -mindepth 2 -maxdepth 2 -type d | sort | head -n 1; }

echo "Local conversion"
"$BIN/dorvi-convert" --quiet --ocr=eng --no-cache "$INDEX_VOLUME" "$WORK/local" || fail "local conversion"
LOCAL="$(tree_digest "$(version_folder "$WORK/local")")"

echo "Conversion through the cluster"
"$BIN/dorvi-convert" --ocr=eng --no-cache --slurm-workers 3 --slurm-cores 2 \
  "$INDEX_VOLUME" "$WORK/cluster-out" >"$WORK/cluster.log" 2>&1 || { cat "$WORK/cluster.log"; fail "cluster conversion"; }
[ "$(tree_digest "$(version_folder "$WORK/cluster-out")")" = "$LOCAL" ] || fail "the cluster's submission differs from the local one"
grep -q "on $NODES nodes\|on 1 node" "$WORK/cluster.log" || { cat "$WORK/cluster.log"; fail "the summary does not count the nodes"; }
# Waits until the scheduler lists no task (at most 30 s: a loaded machine ends them slowly).
wait_for_no_tasks() {
  for _ in $(seq 1 300); do
    [ -z "$(squeue -h)" ] && return 0
    sleep 0.1
  done
  return 1
}
wait_for_no_tasks || fail "tasks left after a finished run: $(squeue -h)"

# Waits until Count tasks of the cluster run (at most 30 s).
wait_for_tasks() {
  for _ in $(seq 1 300); do
    [ "$(squeue -h -t R | wc -l)" -ge "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

echo "A node lost during the binding"
"$BIN/dorvi-convert" --ocr=eng --no-cache --slurm-workers 3 --slurm-cores 1 \
  "$INDEX_VOLUME" "$WORK/lost-node" >"$WORK/lost.log" 2>&1 &
convert=$!
pids_started+=("$convert")
if wait_for_tasks 2; then
  # The machine of a running task, so that the loss meets work under way.
  busy="$(squeue -h -t R -o '%N' | head -n 1)"
  bash "$CLUSTER" kill-node "$STATE" "${busy#node}"
else
  fail "no tasks ran on the cluster"
fi
wait "$convert" || { cat "$WORK/lost.log"; fail "the run with a lost node failed"; }
[ "$(tree_digest "$(version_folder "$WORK/lost-node")")" = "$LOCAL" ] || fail "a lost node changed the submission"
# The piped progress tells the workers and their machines as soon as the cluster takes up the work.
grep -q "^step 06 progress: .* workers on [0-9]* node" "$WORK/lost.log" ||
  { cat "$WORK/lost.log"; fail "the progress does not count the workers and nodes"; }

echo "A stopped run"
"$BIN/dorvi-convert" --quiet --overwrite --ocr=eng --no-cache --slurm-workers 2 --slurm-cores 1 \
  "$INDEX_VOLUME" "$WORK/local" >"$WORK/stopped.log" 2>&1 &
convert=$!
pids_started+=("$convert")
wait_for_tasks 1 || fail "no tasks ran for the run to stop"
kill -TERM "$convert"
wait "$convert"
wait_for_no_tasks || fail "tasks left after a stop: $(squeue -h)"
[ "$(tree_digest "$(version_folder "$WORK/local")")" = "$LOCAL" ] || fail "a stopped run changed the previous submission"

echo "A destination the nodes cannot reach"
bash "$CLUSTER" stop "$STATE" >/dev/null 2>&1
mkdir -p "$WORK/hidden"
if out="$(bash "$CLUSTER" start "$STATE-hidden" 1 "$WORK/hidden" 2>&1)"; then
  export SLURM_CONF="$STATE-hidden/slurm.conf"
  "$BIN/dorvi-convert" --ocr=eng --no-cache --slurm-workers 1 "$INDEX_VOLUME" "$WORK/hidden/out" \
    >"$WORK/hidden.log" 2>&1
  status=$?
  [ "$status" -ne 0 ] || fail "a destination the nodes cannot reach was accepted"
  grep -q "$WORK/hidden/out" "$WORK/hidden.log" || { cat "$WORK/hidden.log"; fail "the refusal does not name the folder"; }
  [ -z "$(find "$WORK/hidden/out" -name '*.pdf' 2>/dev/null)" ] || fail "pages were bound before the refusal"
  wait_for_no_tasks || fail "tasks left after the refusal: $(squeue -h)"
else
  echo "$out"
  fail "the cluster with a hidden folder did not start"
fi

if [ "$failures" -eq 0 ]; then
  echo "cluster conversion: every check passed"
  exit 0
fi
exit 1
