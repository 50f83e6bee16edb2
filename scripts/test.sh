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
# The slowest executables run in parts, GoogleTest's shards, each a process
# of its own, so that none of them holds the phase up on its own: under
# AddressSanitizer core_tests and platform_tests each take several times as
# long as any other.  They go first.  Each part says how long it took.
san_parts() { case "${1##*/}" in core_tests | platform_tests) echo 4 ;; *) echo 1 ;; esac; }
san_units() {
  for t in build-asan/tests/*_tests; do
    n=$(san_parts "$t")
    for ((i = 0; i < n; i++)); do echo "$n $t $i"; done
  done | sort -s -k1,1nr
}
# A death test forks the emulated process; now and then a child forked while
# another of the emulator's threads held one of its own locks never runs on.
# A part that outlives its time limit (several times its usual run) is
# therefore run once more, and says so; a second time-out fails.
# shellcheck disable=SC2016
if ! san_units | xargs -P "$jobs" -L 1 sh -c \
    'n=$1 exe=$2 i=$3 log="$2.$3.log" name="$2"; [ "$n" -gt 1 ] && name="$2 (part $((i + 1)) of $n)"; \
     run() { GTEST_TOTAL_SHARDS=$n GTEST_SHARD_INDEX=$i \
               timeout -k 10 "${SAN_TEST_TIMEOUT:-480}" "$exe" --gtest_brief=1 >"$log" 2>&1; }; \
     t0=$(date +%s); run; rc=$?; \
     if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then \
       echo "$name: timed out, running it again"; run; rc=$?; fi; \
     if [ "$rc" -eq 0 ]; then echo "$name: $(tail -n 1 "$log") ($(( $(date +%s) - t0 )) s)"; \
     else echo "$name FAILED (exit $rc):"; \
       grep -E "FAILED|Failure|runtime error|ERROR: AddressSanitizer|SUMMARY: " "$log" | head -n 40; exit 1; fi' _; then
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
