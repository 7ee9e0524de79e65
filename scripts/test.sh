#!/usr/bin/env bash
# Builds the tree in DIR (default build/release) and runs every test in parallel: first every test that
# presents no window, then those of the display label (windows on a private X server).
#   scripts/test.sh [DIR] [extra cmake arguments]
#   MX_TEST_STEPS=build scripts/test.sh ...   builds the tree and runs no test (CI builds a tree beside other work)
#   MX_TEST_PHASE_FILE=FILE                   the phase under way is written there: "tests", then "display"
#                                             (CI pauses the work beside while the tests without a display run)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/release}
shift || true
bash scripts/install-deps.sh
args=("$@")
[ ${#args[@]} -eq 0 ] && args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
args+=(-DMX_BUILD_TESTS=ON)
cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
echo "test.sh: $dir built, $SECONDS s after the start"
[ "${MX_TEST_STEPS:-all}" = build ] && exit 0
cd "$dir"
# MX_CTEST_JOBS and MX_CTEST_ARGS let CI run the slow sanitizer tree with fewer tests at once;
# MX_CTEST_DISPLAY_ARGS are for the display tests alone (CI gives them a second run there, and no other test).
run=(ctest -j "${MX_CTEST_JOBS:-$(( $(nproc) * 2 ))}" --output-on-failure --timeout 600)
# A whole run needs tests in both groups; a run narrowed by MX_CTEST_ARGS needs at least one test in all.
if [ -z "${MX_CTEST_ARGS:-}" ]; then
  run+=(--no-tests=error)
else
  run+=(--no-tests=ignore)
  # shellcheck disable=SC2086
  if ctest -N ${MX_CTEST_ARGS} | grep -q '^Total Tests: 0$'; then
    echo "test.sh: no test matches MX_CTEST_ARGS=${MX_CTEST_ARGS}" >&2
    exit 1
  fi
fi
phase() { if [ -n "${MX_TEST_PHASE_FILE:-}" ]; then echo "$1" >"$MX_TEST_PHASE_FILE"; fi; }
# The tests leave the machine as they found it: no user or group of theirs in its databases, and the kernel's
# protections of links and files as they were (a test that needs another user acts as an id nobody has).
machine_state() {
  local f
  for f in /etc/passwd /etc/group /etc/shadow /etc/gshadow; do
    [ -r "$f" ] && echo "$f $(sha256sum <"$f")"
  done
  for f in /proc/sys/fs/protected_symlinks /proc/sys/fs/protected_hardlinks /proc/sys/fs/protected_regular \
           /proc/sys/fs/protected_fifos; do
    [ -r "$f" ] && echo "$f $(cat "$f")"
  done
  return 0
}
machine_before=$(machine_state)
status=0
phase tests
# shellcheck disable=SC2086
"${run[@]}" -LE display ${MX_CTEST_ARGS:-} || status=1
phase display
# A display test runs the program, a window manager and browser processes of several threads each: at two such
# tests a core, CI saw several of them miss their waits in the first pass and one in both. One a core at most.
display=("${run[@]}")
cores=$(nproc)
jobs=${MX_CTEST_JOBS:-$cores}
display[2]=${MX_CTEST_DISPLAY_JOBS:-$(( jobs < cores ? jobs : cores ))}
# shellcheck disable=SC2086
"${display[@]}" -L display ${MX_CTEST_ARGS:-} ${MX_CTEST_DISPLAY_ARGS:-} || status=1
if [ "$(machine_state)" != "$machine_before" ]; then
  echo "test.sh: the tests changed the machine's users, groups or kernel settings:" >&2
  diff <(echo "$machine_before") <(machine_state) >&2 || true
  status=1
fi
exit $status
