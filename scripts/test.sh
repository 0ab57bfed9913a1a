#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once in a
# normal build, and once more under AddressSanitizer
# and UndefinedBehaviorSanitizer; then the queue and hand-off tests, which cross
# threads, under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

if [ "${JH_SKIP_SANITIZERS:-0}" != "1" ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DJH_SANITIZE=ON -DJH_BUILD_BENCH=OFF >/dev/null
  cmake --build build-asan -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"
fi

if [ "${JH_SKIP_SANITIZERS:-0}" != "1" ]; then
  # Only the binaries holding the queue contract, the timer list, the hand-off ring,
  # the wake-up and the backends' reader threads, and only those cases.
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJH_SANITIZE_THREAD=ON -DJH_BUILD_BENCH=OFF >/dev/null
  cmake --build build-tsan -j "$jobs" --target support_tests platform_tests platform_sim_tests platform_linux_tests \
    platform_qt_tests
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  build-tsan/support_tests --gtest_filter='HandOffRing.*:TimerList*'
  build-tsan/platform_tests --gtest_filter='Wake.*'
  build-tsan/platform_sim_tests --gtest_filter='*QueueContract*'
  build-tsan/platform_linux_tests --gtest_filter='*QueueContract*:ThreadSerialQueue.*:Hid*:*VirtualController*'
  build-tsan/platform_qt_tests --gtest_filter='*QueueContract*'
fi
