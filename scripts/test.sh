#!/usr/bin/env bash
# Builds Vintrel and runs every test: a normal build (with the Qt smoke test),
# an AddressSanitizer + UndefinedBehaviorSanitizer build, and a ThreadSanitizer
# build of the threaded parts.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

echo "== build and test: release"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== build and test: address + undefined behaviour sanitizers"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVINTREL_GUI=OFF \
  -DVINTREL_BENCH=OFF -DVINTREL_SANITIZE=address,undefined >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== build and test: thread sanitizer (threaded parts)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVINTREL_GUI=OFF \
  -DVINTREL_BENCH=OFF -DVINTREL_SANITIZE=thread >/dev/null
threaded=(test_app test_display test_planning test_voronoi test_runs vintrel-cli)
cmake --build build-tsan -j "$jobs" --target "${threaded[@]}"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L '^(app|display|planning|voronoi|runs)$'
