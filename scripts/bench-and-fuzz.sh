#!/usr/bin/env bash
# Short runs of every benchmark program and every fuzz driver of a build tree. Benchmarks only print their
# figures (no figure fails the run); a fuzz driver fails the run when it finds a crash or a broken invariant.
#   scripts/bench-and-fuzz.sh [BUILD_DIR] [FUZZ_SECONDS]
# Benchmark programs are the tree's bin/*_bench (Google Benchmark; scale_bench is a plain program that runs its
# quick mode here, 1x and 2x the sample registry, and takes the Google Benchmark option without using it; so is
# regedit_bench, the registry editor against its floors and Wine's editor at the sample's size, which skips the
# comparisons with Wine where Wine is not installed and the count of system calls where strace is not). Fuzz drivers
# are the programs of the tree's tests labelled fuzz (their short runs), as ctest lists them; each runs here
# with --seconds FUZZ_SECONDS (default 30, at most 60).
set -uo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/release}
seconds=${2:-30}
(( seconds > 60 )) && seconds=60
bin="$dir/bin"
if [ ! -d "$bin" ]; then
  echo "bench-and-fuzz: no build tree at $dir" >&2
  exit 1
fi

mapfile -t fuzzers < <(ctest --test-dir "$dir" -L fuzz --show-only=json-v1 | python3 -c '
import json, os, sys
print("\n".join(sorted({os.path.basename(t["command"][0]) for t in json.load(sys.stdin)["tests"] if t.get("command")})))')

status=0
shopt -s nullglob
for f in "$bin"/*_fuzz; do
  name=$(basename "$f")
  printf '%s\n' "${fuzzers[@]}" | grep -qx "$name" ||
    echo "bench-and-fuzz: $name has no test of the fuzz label (set_tests_properties(... LABELS fuzz)); not run"
done
for b in "$bin"/*_bench; do
  echo "== benchmark $(basename "$b")"
  # Figures only: a slow machine must not fail CI.
  "$b" --benchmark_min_time=0.2 || echo "bench-and-fuzz: $(basename "$b") did not run to its end (ignored)"
done

# The drivers run side by side, one a processor (each is a single thread): five of 30 s one after another had
# been two and a half minutes of CI. Each one's lines are printed together once it has ended.
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
slots=$(nproc)
started=()
for name in "${fuzzers[@]}"; do
  [ -n "$name" ] || continue
  while (( $(jobs -rp | wc -l) >= slots )); do wait -n || true; done
  # Failing inputs are written to the working folder; keep them out of the source tree.
  ( cd "$dir" && timeout --kill-after=10 $((seconds + 60)) "$PWD/bin/$name" --seconds "$seconds" >"$out/$name.log" 2>&1
    echo $? >"$out/$name.rc" ) &
  started+=("$name")
done
wait
for name in "${started[@]}"; do
  echo "== fuzz $name --seconds $seconds"
  cat "$out/$name.log"
  if [ "$(cat "$out/$name.rc" 2>/dev/null)" != 0 ]; then
    echo "bench-and-fuzz: $name FAILED" >&2
    status=1
  fi
done
exit $status
