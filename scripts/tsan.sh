#!/usr/bin/env bash
# Thread checks: builds a small ThreadSanitizer tree holding only the test programs whose tests start
# threads (the thread label, mx_test_program(... LABELS thread)), and runs each of them whole.
#   scripts/tsan.sh [DIR]      (default build/tsan)
#   MX_TSAN_STEPS=build scripts/tsan.sh [DIR]   builds the tree and runs nothing (CI builds it beside other work)
# The configure writes the thread label's programs into the tree (thread-test-programs.txt); the helper programs
# a test starts are built with them as their dependencies.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/tsan}

# Line tables are all a report's stack needs, as in the other trees; full debug information only lengthens the build.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMX_TSAN=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  -DMX_BUILD_BENCHMARKS=OFF -DMX_BUILD_FUZZERS=OFF >/dev/null
mapfile -t programs < <(grep -v '^$' "$dir/thread-test-programs.txt" 2>/dev/null)
if [ ${#programs[@]} -eq 0 ]; then
  echo "tsan: the tree at $dir names no test program of the thread label" >&2
  exit 1
fi
echo "tsan: ${programs[*]}"
cmake --build "$dir" -j "$(nproc)" --target "${programs[@]}"
if [ "${MX_TSAN_STEPS:-all}" = build ]; then
  echo "tsan: $dir built"
  exit 0
fi

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
# The thread checker needs the classic address layout on kernels with high mmap randomisation.
run=()
if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then run=(setarch "$(uname -m)" -R); fi
for p in "${programs[@]}"; do
  echo "tsan: $p"
  "${run[@]}" "$dir/bin/$p" --gtest_brief=1
done
echo "tsan: all passed"
