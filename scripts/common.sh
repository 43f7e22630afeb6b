# Shared by run.sh and test.sh: install what is missing, then configure and build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${DORVI_BUILD_DIR:-$ROOT/build}"

# Debian packages that building and running the programs need.
DORVI_PACKAGES=(cmake ninja-build g++ pkg-config libssl-dev libqpdf-dev libtiff-dev zlib1g-dev libxml2-dev
  libjpeg-dev libgnutls28-dev libunistring-dev libicu-dev qt6-base-dev qt6-multimedia-dev qt6-qpa-plugins
  xdg-utils libtesseract-dev libleptonica-dev tesseract-ocr-eng tesseract-ocr-osd libfreetype-dev
  fonts-dejavu-core)
# What the tests need on top: test libraries, the tools that check submissions, a browser
# and a display for the viewer and window tests (with x11-utils to stand a foreign
# window in front of ours, and xprop from it, which reads window titles there), the
# manual-page checker, the desktop-entry validator, and the Debian packaging tools
# (dpkg-shlibdeps, file) for the package test.
DORVI_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev libxml2-utils qpdf poppler-utils
  nodejs chromium firefox-esr xsltproc xvfb xauth x11-utils mandoc desktop-file-utils dpkg-dev file
  mupdf-tools ghostscript tesseract-ocr-fra slurm-wlm munge)
# The link handler's desktop test: a window manager and a tool that finds and types into
# windows.
DORVI_TEST_PACKAGES+=(openbox xdotool)
# The cluster test's network namespaces (ip) and the registration test's look-up of the
# dorvi link's handler through GLib (gio): present on most machines, but the tests
# skip without them, so a fresh machine gets them too.
DORVI_TEST_PACKAGES+=(iproute2 libglib2.0-bin)

# Installs the packages that are missing; apt's output goes to $BUILD/apt.log.
ensure_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  mkdir -p "$BUILD"
  local log="$BUILD/apt.log"
  echo "Installing ${missing[*]} (log: $log)"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  if ! { "${sudo[@]}" apt-get update -qq &&
         DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"; } >>"$log" 2>&1; then
    tail -n 20 "$log" >&2
    echo "Installing the packages failed; see $log" >&2
    return 1
  fi
}

# configure [CMAKE OPTION...]: configures $BUILD. CI (CI=true) builds with warnings as
# errors; people and packagers never do.
configure() {
  local werror=OFF
  [ "${CI:-}" = true ] && werror=ON
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORVI_WERROR="$werror" "$@" >/dev/null
}

# The programs, their data and their manual pages, without the tests.
build_programs() {
  ensure_packages "${DORVI_PACKAGES[@]}"
  configure
  cmake --build "$BUILD" --target dorvi_programs -j "$(nproc)"
}

# npm packages of the tests (PDF reading with pdf.js, driving Firefox and Chromium),
# pinned, installed into $BUILD/node only when missing; the browsers are Debian's.
DORVI_NPM_PACKAGES=(pdfjs-dist@4.10.38 puppeteer-core@24.43.1)

ensure_npm_packages() {
  local dir="$BUILD/node" missing=()
  for p in "$@"; do
    local name="${p%@*}" version="${p##*@}"
    local manifest="$dir/node_modules/$name/package.json"
    grep -q "\"version\": \"$version\"" "$manifest" 2>/dev/null || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  # Debian's nodejs comes without npm; a Node.js from elsewhere brings its own.
  command -v npm >/dev/null || ensure_packages npm
  mkdir -p "$dir"
  echo "Installing ${missing[*]} with npm (log: $BUILD/npm.log)"
  if ! PUPPETEER_SKIP_DOWNLOAD=1 npm install --prefix "$dir" --no-audit --no-fund --save=false \
       "${missing[@]}" >>"$BUILD/npm.log" 2>&1; then
    tail -n 20 "$BUILD/npm.log" >&2
    echo "Installing the npm packages failed; see $BUILD/npm.log" >&2
    return 1
  fi
}

# Everything, tests included.
build_all() {
  ensure_packages "${DORVI_PACKAGES[@]}" "${DORVI_TEST_PACKAGES[@]}"
  ensure_npm_packages "${DORVI_NPM_PACKAGES[@]}"
  configure -DDORVI_TESTS=ON
  cmake --build "$BUILD" -j "$(nproc)"
}

# CI only: one more build, in Release with clang and warnings as errors, of the programs
# and their libraries, so that this configuration stays warning-free as well.
build_release_check() {
  ensure_packages clang
  local dir="$ROOT/build-release-clang"
  echo "Release build with clang, warnings as errors: $dir"
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DDORVI_WERROR=ON -DDORVI_TESTS=OFF >/dev/null
  cmake --build "$dir" --target dorvi_programs -j "$(nproc)"
}
