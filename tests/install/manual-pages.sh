#!/usr/bin/env bash
# The manual pages pass mandoc's checker without warnings or errors, and each documents
# the sections a reader looks for.
set -euo pipefail
DIR=$1
status=0
for page in "$DIR"/*.1; do
  out=$(mandoc -T lint -W warning "$page" 2>&1) || true
  if [ -n "$out" ]; then
    echo "$out"
    status=1
  fi
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    grep -qx "\.Sh $section" "$page" || { echo "$page: no section $section"; status=1; }
  done
done
[ "$(ls "$DIR"/*.1 | wc -l)" -eq 6 ] || { echo "expected 6 manual pages"; status=1; }
exit $status
