# Shared by the benchmark scripts.

# bench_packages PACKAGE...: installs with apt-get those of the Debian packages that
# are missing.
bench_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
}

# bench_programs BUILD PROGRAM...: ends the script when one of the built programs is
# missing.
bench_programs() {
  local build=$1 program
  for program in "${@:2}"; do
    [ -e "$build/bin/$program" ] || { echo "missing $build/bin/$program: build first" >&2; exit 1; }
  done
}
