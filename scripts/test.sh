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
# Twice as many test processes as cores: many of them wait on a child image
# or the host link much of the time.
(cd build && ctest -j"$((jobs * 2))" --output-on-failure --timeout 300) || status=1

# The second and third builds only run tests: -O1 without debug info halves
# their compile time, which dominates CI on a small machine.
quick=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG")
bash scripts/build.sh build-asan -DFW_SANITIZE=ON -DFW_BENCH=OFF "${quick[@]}"
# Each test executable runs whole here, in one process: the sanitizers look
# for faults in the code the tests drive, and starting one emulated process
# per test would cost more than the tests themselves.  (The first run above
# keeps one process per test.)
echo "== tests under the sanitizers (each test executable whole)"
export ASAN_OPTIONS=detect_leaks=0
# A death test forks the emulated process; now and then a child forked while
# another of the emulator's threads held one of its own locks never runs on.
# An executable that outlives its time limit (several times its usual run)
# is therefore run once more, and says so; a second time-out fails.
# shellcheck disable=SC2016
if ! ls build-asan/tests/*_tests | xargs -P "$jobs" -I{} sh -c \
    'run() { timeout -k 10 "${SAN_TEST_TIMEOUT:-480}" "$1" --gtest_brief=1 >"$1.log" 2>&1; }; \
     run "$1"; rc=$?; \
     if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then \
       echo "$1: timed out, running it again"; run "$1"; rc=$?; fi; \
     if [ "$rc" -eq 0 ]; then echo "$1: $(tail -n 1 "$1.log")"; \
     else echo "$1 FAILED (exit $rc):"; grep -E "FAILED|Failure|runtime error" "$1.log" | head -n 40; exit 1; fi' _ {}; then
  status=1
fi

if command -v clang++ >/dev/null; then
  echo "== fuzz targets (5 s each; FUZZ_SECONDS=N for longer)"
  [ -f build-fuzz/build.ninja ] || CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja \
      -DFW_FUZZ=ON -DFW_TESTS=OFF -DFW_BENCH=OFF "${quick[@]}" >/dev/null
  cmake --build build-fuzz --target fuzz_targets
  for f in build-fuzz/fuzz/*_fuzz; do
    [ -x "$f" ] || continue
    if "$f" -max_total_time="${FUZZ_SECONDS:-5}" -max_len=4096 -print_final_stats=1 >"$f.log" 2>&1; then
      tail -n 3 "$f.log"
    else
      echo "$f found a fault:"; tail -n 40 "$f.log"; status=1
    fi
  done
fi

if [ -x build/bench/fw_bench ]; then
  echo "== benchmarks (brief run)"
  build/bench/fw_bench --benchmark_min_time=0.01 || status=1
fi
exit $status
