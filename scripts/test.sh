#!/usr/bin/env bash
# Runs every test: the normal build, then the same tests built with
# AddressSanitizer and UndefinedBehaviorSanitizer.  Exits non-zero on any
# failure.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
status=0

bash scripts/build.sh build
echo "== tests"
(cd build && ctest -j"$jobs" --output-on-failure --timeout 300) || status=1

bash scripts/build.sh build-asan -DFW_SANITIZE=ON -DFW_BENCH=OFF
echo "== tests under the sanitizers"
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest -j"$jobs" --output-on-failure --timeout 300) || status=1

if [ -x build/bench/fw_bench ]; then
  echo "== benchmarks (brief run)"
  build/bench/fw_bench --benchmark_min_time=0.01 || status=1
fi
exit $status
