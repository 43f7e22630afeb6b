#!/usr/bin/env bash
# Sources the completion and checks what it offers: the options the programs' --help
# lists (no more, no fewer), folders for SOURCE, DESTINATION and OUTDIR, values of the
# options that have a fixed set.
set -uo pipefail
COMPLETION=$(realpath "$1") CONVERT=$(realpath "$2") SAMPLE=$(realpath "$3") VERIFY=$(realpath "$4")
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
source "$COMPLETION"
failures=0

# complete_words FUNCTION WORD...: COMPREPLY for the last word, sorted, one line.
complete_words() {
  local fn=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$fn"
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

expect() {
  local want=$1
  shift
  local got
  got=$(complete_words "$@")
  if [ "$got" != "$want" ]; then
    echo "FAIL: $*: got '$got', want '$want'"
    failures=$((failures + 1))
  fi
}

# The long options a program's --help lists on its option lines.
help_options() {
  "$1" --help 2>&1 | grep -E '^  +-' | grep -oE -- '--[a-z][a-z-]*' | sort -u | tr '\n' ' ' | sed 's/ $//'
}
offered_options() {
  complete_words "$1" "$2" -- | tr ' ' '\n' | grep -E -- '^--[a-z]' | sort -u | tr '\n' ' ' | sed 's/ $//'
}

cd "$TMP"
mkdir -p alpha alps 'al space' beta
touch alpine.txt
mkdir -p alpha/01.00 && touch alpha/01.00/dorvi.xml alpha/01.00/index.html alpha/01.00/dorvi.xml.js

for pair in "_dorvi_convert:$CONVERT" "_dorvi_sample:$SAMPLE" "_dorvi_verify:$VERIFY"; do
  fn=${pair%%:*} program=${pair#*:}
  want=$(help_options "$program")
  got=$(offered_options "$fn" "$(basename "$program")")
  [ -n "$want" ] && [ "$got" = "$want" ] || { echo "FAIL: $fn offers '$got', --help lists '$want'"; failures=$((failures + 1)); }
done

expect "--placeholder-pdf" _dorvi_convert dorvi-convert --pl
expect "--assume-no --assume-yes" _dorvi_convert dorvi-convert --assume
expect "al space alpha alps" _dorvi_convert dorvi-convert al
expect "al space alpha alps" _dorvi_convert dorvi-convert --assume-yes alpha al
expect "" _dorvi_convert dorvi-convert --files-in-folder al
expect "al space alpha alpine.txt alps" _dorvi_convert dorvi-convert --json al
expect "al space alpha alpine.txt alps" _dorvi_convert dorvi-convert --json = al
expect "" _dorvi_convert dorvi-convert --volume al
expect "alpha alps" _dorvi_convert dorvi-convert --volume DS_002 = alp
expect "DS_002=alpha DS_002=alps" _dorvi_convert dorvi-convert --volume DS_002=alp
expect "dc_lnk" _dorvi_sample dorvi-sample --omit dc_l
expect "" _dorvi_sample dorvi-sample --pages al
expect "al space alpha alps" _dorvi_sample dorvi-sample --pages 40 al
expect "--force" _dorvi_sample dorvi-sample --fo
expect "--registration" _dorvi_verify dorvi-verify --reg
expect "" _dorvi_verify dorvi-verify --jobs al
expect "" _dorvi_verify dorvi-verify --fingerprint al
expect "alpha alps" _dorvi_verify dorvi-verify --data alp
expect "alpha/01.00/dorvi.xml alpha/01.00/index.html" _dorvi_verify dorvi-verify alpha/01.00/
expect "alpha/01.00/dorvi.xml alpha/01.00/dorvi.xml.js" _dorvi_verify dorvi-verify --json alpha/01.00/do
mkdir -- --aa
expect "--aa" _dorvi_convert dorvi-convert -- --a

if [ "$failures" -ne 0 ]; then
  echo "$failures completion checks failed"
  exit 1
fi
echo "completion checks passed"
