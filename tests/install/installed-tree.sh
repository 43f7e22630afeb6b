#!/usr/bin/env bash
# Installs the build into a temporary prefix, moves the prefix elsewhere, and converts a
# generated dossier with the installed dorvi-convert: it must find ScanBinder and the
# data folder at their installed places relative to itself.
set -euo pipefail
BUILD=$1
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$BUILD" --prefix "$TMP/prefix" >/dev/null
# A prefix moved after the install still works: nothing points at a fixed place.
mv "$TMP/prefix" "$TMP/moved"
P=$TMP/moved
for f in bin/dorvi-convert bin/dorvi-verify bin/DorviConverter bin/DorviProtocolHandler bin/dorvi-sample \
         libexec/dorvi/ScanBinder share/dorvi/data/index.html share/dorvi/data/utils/dorvi-3-0.xsd \
         share/doc/dorvi/README.md; do
  [ -f "$P/$f" ] || fail "$f not installed"
done
[ ! -e "$P/bin/ScanBinder" ] || fail "ScanBinder installed beside the programs"
[ ! -e "$P/bin/data" ] || fail "data installed beside the programs"

# Every menu entry passes the desktop's own validator without an error, a warning or a
# hint (a hint such as two main categories puts the entry twice into some menus).
command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is missing (package desktop-file-utils)"
mapfile -t entries < <(find "$P/share/applications" -name '*.desktop' | sort)
[ "${#entries[@]}" -ge 2 ] || fail "expected 2 desktop entries, found ${#entries[@]}"
for entry in "${entries[@]}"; do
  report=$(desktop-file-validate "$entry" 2>&1) || fail "$(basename "$entry") does not validate: $report"
  [ -z "$report" ] || fail "$(basename "$entry"): $report"
done

export HOME=$TMP/home XDG_CONFIG_HOME=$TMP/home/config XDG_DATA_HOME=$TMP/home/data
mkdir -p "$HOME"
SOURCE=$("$P/bin/dorvi-sample" --pages 12 --documents 3 --attachments 1 "$TMP/dossier" | tail -n 1)
status=0
"$P/bin/dorvi-convert" --quiet --verify --json "$TMP/result.json" "$SOURCE" "$TMP/out" </dev/null || status=$?
[ "$status" -eq 0 ] || { cat "$TMP/result.json" >&2 || true; fail "dorvi-convert ended with status $status"; }

VERSION_DIR=$(dirname "$(find "$TMP/out" -mindepth 3 -maxdepth 3 -name index.html)")
[ -d "$VERSION_DIR" ] || fail "no index.html in the submission"
[ -f "$VERSION_DIR/utils/dorvi-3-0.xsd" ] || fail "the data folder was not copied"
"$P/bin/dorvi-verify" -q --registration "$VERSION_DIR" || fail "the installed dorvi-verify finds problems"
cmp -s "$VERSION_DIR/index.html" "$P/share/dorvi/data/index.html" || fail "index.html differs from the installed one"
# Each document's pages were bound by ScanBinder: the G4 scans go into the PDFs as fax
# data (a placeholder PDF has no image at all).
mapfile -t pdfs < <(find "$VERSION_DIR" -name '*.pdf' -path '*standard*' | sort)
[ "${#pdfs[@]}" -ge 3 ] || fail "expected 3 document PDFs, found ${#pdfs[@]}"
for pdf in "${pdfs[@]}"; do
  grep -aq CCITTFaxDecode "$pdf" || fail "$pdf holds no bound page image"
done
# The installed dorvi-verify compares the viewer with the installed data folder: a viewer
# script changed in the submission is a problem it names.
echo "// changed" >>"$VERSION_DIR/utils/dorvi-viewer.js"
status=0
found=$("$P/bin/dorvi-verify" -q "$VERSION_DIR") || status=$?
[ "$status" -eq 1 ] || fail "a changed viewer script gave status $status"
[[ $found == "problem: utils/dorvi-viewer.js: the viewer script differs from the one of this program"* ]] ||
  fail "a changed viewer script gave: $found"
echo "installed tree converted: ${#pdfs[@]} PDFs in $VERSION_DIR"
