#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once in a
# normal build, and once more under AddressSanitizer
# and UndefinedBehaviorSanitizer; then the queue and hand-off tests, which cross
# threads, under ThreadSanitizer.
#
# The builds run in the caller's environment (compiler cache and all), the tests
# never do: every test pass runs with only PATH, a fresh HOME and a fresh TMPDIR
# (no display, no session bus, no runtime folder, no locale), as on a fresh machine
# or in CI, so a test that leans on the caller's desktop fails here too.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

scratch=$(mktemp -d "${TMPDIR:-/tmp}/jh-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Runs a command in a fresh scrubbed environment; NAME=value words before the
# command are added to it.
scrubbed() {
  local home
  home=$(mktemp -d "$scratch/home.XXXXXX")
  mkdir "$home/tmp"
  env -i PATH="$PATH" HOME="$home" TMPDIR="$home/tmp" "$@"
}

# Leaks at exit in third-party libraries, each named by library in one file (quoted
# for the sanitizers' option parser, which splits on spaces and colons).
lsan_options="suppressions=\"$PWD/scripts/lsan.supp\":print_suppressions=0"

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
scrubbed ctest --test-dir build --output-on-failure -j "$jobs"

if [ "${JH_SKIP_SANITIZERS:-0}" != "1" ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DJH_SANITIZE=ON -DJH_BUILD_BENCH=OFF >/dev/null
  cmake --build build-asan -j "$jobs"
  # The sanitizers run the tests several times slower: every hang guard gets longer.
  scrubbed JH_TEST_TIME_SCALE=3 ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS="$lsan_options" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"
fi

if [ "${JH_SKIP_SANITIZERS:-0}" != "1" ]; then
  # Only the binaries holding the queue contract, the timer list, the hand-off ring,
  # the wake-up and the backends' reader threads, and only those cases.
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJH_SANITIZE_THREAD=ON -DJH_BUILD_BENCH=OFF >/dev/null
  cmake --build build-tsan -j "$jobs" --target support_tests platform_tests platform_sim_tests platform_linux_tests \
    platform_qt_tests
  tsan_options="halt_on_error=1:second_deadlock_stack=1:suppressions=\"$PWD/scripts/tsan.supp\":print_suppressions=0"
  tsan() { scrubbed JH_TEST_TIME_SCALE=3 TSAN_OPTIONS="$tsan_options" "$@"; }
  tsan build-tsan/support_tests --gtest_filter='HandOffRing.*:TimerList*'
  tsan build-tsan/platform_tests --gtest_filter='Wake.*'
  tsan build-tsan/platform_sim_tests --gtest_filter='*QueueContract*'
  tsan build-tsan/platform_linux_tests --gtest_filter='*QueueContract*:ThreadSerialQueue.*:Hid*:*VirtualController*'
  tsan build-tsan/platform_qt_tests --gtest_filter='*QueueContract*'
fi
