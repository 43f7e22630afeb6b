#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
source "$(dirname "$0")/scripts/common.sh"
build_all
cd "$BUILD"
ctest --output-on-failure -j "$(nproc)" --timeout 900
