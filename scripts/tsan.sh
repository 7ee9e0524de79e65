#!/usr/bin/env bash
# Thread checks: builds a small ThreadSanitizer tree holding only the test programs whose tests start
# threads (the thread label, mx_test(... LABELS thread)), and runs each of them whole.
#   scripts/tsan.sh [DIR] [TEST_TREE]      (default build/tsan; TEST_TREE: a built test tree, default build/release)
# The tests' labels are known once their programs are built, so ctest names the programs in the built test tree
# (scripts/test.sh builds it); the helper programs a test starts are built with it as its dependencies.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/tsan}
tests_tree=${2:-build/release}

if [ ! -f "$tests_tree/CTestTestfile.cmake" ]; then
  echo "tsan: no built test tree at $tests_tree (bash scripts/test.sh $tests_tree builds one)" >&2
  exit 1
fi
mapfile -t programs < <(ctest --test-dir "$tests_tree" -L thread --show-only=json-v1 | python3 -c '
import json, os, sys
print("\n".join(sorted({os.path.basename(t["command"][0]) for t in json.load(sys.stdin)["tests"] if t.get("command")})))')
if [ ${#programs[@]} -eq 0 ] || [ -z "${programs[0]}" ]; then
  echo "tsan: no test of $tests_tree carries the thread label" >&2
  exit 1
fi
echo "tsan: ${programs[*]}"

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMX_TSAN=ON \
  -DMX_BUILD_BENCHMARKS=OFF -DMX_BUILD_FUZZERS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target "${programs[@]}"

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
# The thread checker needs the classic address layout on kernels with high mmap randomisation.
run=()
if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then run=(setarch "$(uname -m)" -R); fi
for p in "${programs[@]}"; do
  echo "tsan: $p"
  "${run[@]}" "$dir/bin/$p" --gtest_brief=1
done
echo "tsan: all passed"
