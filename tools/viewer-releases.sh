#!/bin/bash
# Writes verify/uViewerReleases.cpp: the SHA-256 of every viewer file (index.html and
# utils/ of data/) of every earlier release of the program, read from this repository's
# history, so that dorvi-verify recognises a submission made by an earlier release.
#
# A release is a tagged commit when the repository has tags; without tags, every commit
# that changed a viewer file counts as one, named by the program's version at that
# commit, its date and its short hash. Each file's bytes are listed once, under the
# oldest release that had them. Run it from the source tree after the viewer files
# changed: tools/viewer-releases.sh [REVISION [OUTPUT]] (default HEAD, written to
# verify/uViewerReleases.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."
until_rev=${1:-HEAD}
out=${2:-verify/uViewerReleases.cpp}
viewer_paths=(data/index.html data/utils)

if [ -n "$(git tag --merged "$until_rev")" ]; then
  commits=$(git tag --merged "$until_rev" --sort=creatordate --format='%(objectname)^{commit}' | git rev-parse --stdin)
else
  commits=$(git log --reverse --format=%H "$until_rev" -- "${viewer_paths[@]}")
fi

declare -A seen
{
  echo "// Made by tools/viewer-releases.sh from the history of data/ up to $(git rev-parse --short "$until_rev"); run it"
  echo "// again after the viewer files changed, never edit by hand."
  echo '#include "uViewerReleases.h"'
  echo
  echo 'const std::vector<TViewerReleaseFile> ViewerReleaseFiles = {'
  for commit in $commits; do
    version=$(git show "$commit:CMakeLists.txt" | sed -n 's/^project(dorvi VERSION \([0-9.]*\).*/\1/p')
    tag=$(git tag --points-at "$commit" | head -n 1)
    release="$version of $(git show -s --format=%ad --date=short "$commit") (${tag:-$(git rev-parse --short "$commit")})"
    while IFS= read -r path; do
      digest=$(git show "$commit:$path" | sha256sum | cut -d' ' -f1)
      key="${path}:${digest}"
      [ -n "${seen[$key]:-}" ] && continue
      seen[$key]=1
      echo "    {\"$release\", \"${path#data/}\", \"$digest\"},"
    done < <(git ls-tree -r --name-only "$commit" -- "${viewer_paths[@]}")
  done
  echo '};'
} > "$out.tmp"
mv "$out.tmp" "$out"
echo "$out"
