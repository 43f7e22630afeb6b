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
# Texts a reader must find as printed (the page, then the text), such as the grouping of
# options in a synopsis, which the macros nest easily wrong.
while IFS='|' read -r page text; do
  mandoc -T ascii "$DIR/$page" | sed -e 's/.\x08//g' | tr -s ' \n' ' ' | grep -qF -- "$text" ||
    { echo "$page: does not print '$text'"; status=1; }
done <<'TEXTS'
dorvi-convert.1|[--ocr[=LANGS] | --no-ocr]
DorviProtocolHandler.1|DorviProtocolHandler -h | --help
DorviProtocolHandler.1|Unregister before the package is removed
dorvi-verify.1|severity ("problem", "warning" or "note")
TEXTS
[ "$(ls "$DIR"/*.1 | wc -l)" -eq 6 ] || { echo "expected 6 manual pages"; status=1; }
exit $status
