#!/usr/bin/env bash
# Builds the Debian package with CPack into a temporary folder and checks what it holds:
# the files at their places, the dependencies found by dpkg-shlibdeps, and no claim on
# the dorvi: scheme.
set -euo pipefail
BUILD=$1
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$BUILD" && cpack -G DEB -B "$TMP" >"$TMP/cpack.log" 2>&1) || { cat "$TMP/cpack.log" >&2; fail "cpack failed"; }
VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
DEB=$TMP/dorvi_${VERSION}_$(dpkg --print-architecture).deb
[ -f "$DEB" ] || fail "no $(basename "$DEB"): $(ls "$TMP")"

dpkg-deb -c "$DEB" | awk '{print $6}' | sed 's|^\./|/|' > "$TMP/files"
for f in /usr/bin/dorvi-convert /usr/bin/dorvi-verify /usr/bin/DorviConverter /usr/bin/DorviProtocolHandler /usr/bin/dorvi-sample \
         /usr/libexec/dorvi/ScanBinder /usr/share/dorvi/data/index.html /usr/share/dorvi/data/utils/dorvi-3-0.xsd \
         /usr/share/dorvi/data/utils/dorvi-3-0.xsl /usr/share/doc/dorvi/README.md \
         /usr/share/applications/dorvi-converter.desktop \
         /usr/share/applications/dorvi-protocol-handler-options.desktop \
         /usr/share/icons/hicolor/256x256/apps/dorvi-converter.png \
         /usr/share/icons/hicolor/32x32/apps/dorvi-protocol-handler.png \
         /usr/share/man/man1/dorvi-convert.1.gz /usr/share/man/man1/dorvi-sample.1.gz \
         /usr/share/man/man1/DorviConverter.1.gz /usr/share/man/man1/DorviProtocolHandler.1.gz \
         /usr/share/man/man1/ScanBinder.1.gz /usr/share/man/man1/dorvi-verify.1.gz \
         /usr/share/bash-completion/completions/dorvi-convert \
         /usr/share/bash-completion/completions/dorvi-verify \
         /usr/share/bash-completion/completions/dorvi-sample; do
  grep -qx "$f" "$TMP/files" || fail "$f missing from the package"
done
# Nothing from the build tree or the tests.
if grep -E '/(tests?|fuzz|bench)/|/usr/bin/(ScanBinder|data)' "$TMP/files"; then fail "unexpected files"; fi

[ "$(dpkg-deb -f "$DEB" Package)" = dorvi ] || fail "package name"
[ "$(dpkg-deb -f "$DEB" Version)" = "$VERSION" ] || fail "package version"
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
# The shared libraries, and what the documented defaults need at run time (English text
# recognition with its orientation data).
for d in libc6 libqt6widgets6 libqt6multimedia6 libqpdf29 libtiff6 libxml2 xdg-utils qt6-qpa-plugins \
         tesseract-ocr-eng tesseract-ocr-osd; do
  [[ ", $DEPENDS," == *", $d"[\ ,]* ]] || fail "Depends lacks $d: $DEPENDS"
done

dpkg-deb -x "$DEB" "$TMP/root"
if grep -rl 'x-scheme-handler' "$TMP/root/usr/share/applications"; then fail "a desktop entry claims a scheme"; fi
[ ! -e "$TMP/root/etc" ] || fail "the package writes below /etc"
echo "package $(basename "$DEB") holds $(wc -l < "$TMP/files") entries; Depends: $DEPENDS"
