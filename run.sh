#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job on a sample dossier.
source "$(dirname "$0")/scripts/common.sh"
build_all
echo "Built: $BUILD/bin"
