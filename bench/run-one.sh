#!/usr/bin/env bash
# Runs a benchmark program's first listed benchmark for the shortest time and fails
# unless the program exits with 0. Listing alone makes no application, so a crash
# while a benchmark runs or at exit (a static torn down after Qt's) shows only here.
#   bench/run-one.sh build/bench/bench_Layers
set -u
program=${1:?usage: run-one.sh BENCHMARK_PROGRAM}

listed=$("$program" --benchmark_list_tests 2>&1)
status=$?
if [ "$status" -ne 0 ]; then
  printf '%s\n' "$listed"
  echo "$program --benchmark_list_tests exited with $status"
  exit 1
fi
first=$(printf '%s\n' "$listed" | head -n 1)
if [ -z "$first" ]; then
  echo "$program lists no benchmark"
  exit 1
fi

# The name as a regular expression that matches only itself.
pattern=$(printf '%s' "$first" | sed 's/[][\\.*^$+?(){}|]/\\&/g')
# The idle benchmark watches the program for a tenth of a second instead of ten.
JH_IDLE_SECONDS=${JH_IDLE_SECONDS:-0.1} "$program" --benchmark_filter="^${pattern}\$" --benchmark_min_time=0.001
status=$?
if [ "$status" -ne 0 ]; then
  echo "$program ran $first and exited with $status"
  exit 1
fi
echo "$program ran $first and exited cleanly"
