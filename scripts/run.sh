#!/usr/bin/env bash
# Builds the program and runs it on $WINEPREFIX, else ~/.wine, else the sample prefix that ships with the
# sources: with no word it opens its window; `scan` is the scheduled scan.
# It builds in the tests' tree (build/release, as scripts/test.sh makes it), so running the program after the
# tests rebuilds nothing, and the tests after the program rebuild only what the program does not need.
# Only the program writes to the standard output: what the package installation and the build say goes to
# the standard error, and the build's own lines to build/release/program-build.log (shown when it fails).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh >&2
dir=build/release
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMX_BUILD_TESTS=ON >/dev/null
fi
[ -x "$dir/bin/mendrix" ] || echo "run.sh: building the program first (about 200 build steps; some minutes on a small machine)" >&2
if ! cmake --build "$dir" -j "$(nproc)" --target mendrix >"$dir/program-build.log" 2>&1; then
  cat "$dir/program-build.log" >&2
  echo "run.sh: the program could not be built (the build's output is above and in $dir/program-build.log)" >&2
  exit 1
fi
exec "$dir/bin/mendrix" "$@"
