#!/usr/bin/env bash
# Builds the program and runs it on $WINEPREFIX, else ~/.wine, else the sample prefix that ships with the
# sources: with no word it opens its window; `scan` is the scheduled scan.
# It builds in the tests' tree (build/release, as scripts/test.sh makes it), so running the program after the
# tests rebuilds nothing, and the tests after the program rebuild only what the program does not need.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
dir=build/release
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMX_BUILD_TESTS=ON >/dev/null
fi
cmake --build "$dir" -j "$(nproc)" --target mendrix
exec "$dir/bin/mendrix" "$@"
