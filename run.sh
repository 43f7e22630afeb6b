#!/usr/bin/env bash
# Installs what is missing, builds, generates a sample V2 dossier and converts it with
# dorvi-convert. Safe to run again: the sample is generated anew (the same bytes every
# time) and the earlier submission is replaced without asking (--overwrite; every
# other question is answered No, so no document is replaced by an attachment).
source "$(dirname "$0")/scripts/common.sh"
build_programs

SAMPLE="$BUILD/sample"
DOSSIER="$SAMPLE/dossier"
SUBMISSION="$SAMPLE/submission"

echo "Generating the sample dossier in $DOSSIER"
rm -rf "$DOSSIER"
INDEX_VOLUME="$("$BUILD/bin/dorvi-sample" --pages 400 --volumes 2 "$DOSSIER" | tail -n 1)"

echo "Converting $INDEX_VOLUME"
mkdir -p "$SUBMISSION"
status=0
"$BUILD/bin/dorvi-convert" --overwrite "$INDEX_VOLUME" "$SUBMISSION" || status=$?
if [ "$status" -ne 0 ]; then
  echo "dorvi-convert ended with status $status" >&2
  exit "$status"
fi

# The submission lands in SUBMISSION/<volume base name>/<version>/.
INDEX_HTML="$(find "$SUBMISSION" -mindepth 3 -maxdepth 3 -name index.html | sort | tail -n 1)"
echo
echo "The submission:  $(dirname "$INDEX_HTML")/"
echo "Its viewer:      $INDEX_HTML"
