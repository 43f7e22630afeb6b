#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
source "$(dirname "$0")/scripts/common.sh"
build_all
# CI also keeps a Release build with the other compiler free of warnings.
if [ "${CI:-}" = true ]; then
  build_release_check
fi
cd "$BUILD"
ctest --output-on-failure -j "$(nproc)" --timeout 900
