#!/usr/bin/env bash
# Runs every test once, in a shuffled order, then every check of
# scripts/checks/, the fuzz targets and a brief benchmark run, all from one
# clang build with the sanitizers of FW_SANITIZERS (AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-ci (docs/ci.md says what each build
# is for).  Prints how long each phase took and the total, one line each
# ("== phase: NAME: N s"), after one line with the tests' counts summed over
# every executable and part ("N passed, N failed").  Exits non-zero on any
# failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)
status=0
# What failed is also written to this file and printed again at the end, so
# that the last lines of a long run say what went wrong.
failures=$(mktemp)
export FW_TEST_FAILURES=$failures
counts=$(mktemp)
export FW_TEST_COUNTS=$counts
trap 'rm -f "$failures" "$counts"' EXIT
# .ci/run passes the time it started, so that its set-up counts as a phase.
start=${FW_CI_START:-$(date +%s)}
if [ -n "${FW_CI_START:-}" ]; then
  echo "== phase: set-up: $(($(date +%s) - FW_CI_START)) s"
fi

# phase NAME COMMAND...: runs the command and prints how long it took; its
# status is the command's.
phase() {
  local name=$1 t0 rc=0
  shift
  t0=$(date +%s)
  "$@" || rc=$?
  echo "== phase: $name: $(($(date +%s) - t0)) s"
  return $rc
}

# The compiler cache: every path below this clone's root counts relative to
# it and the working folder is not part of the key, so a second clone of the
# same commit in another folder finds every object the first one compiled.
# Objects compiled with GoogleTest's precompiled header are cached only with
# the sloppiness below.  One run of this script fills about 0.5 GB (the test
# build and the fuzz build); a limit under 5 GB is raised to 5 GB.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=pch_defines,time_macros
  max=$(ccache -k max_size 2>/dev/null || echo 0)
  if [ "$(awk -v s="$max" 'BEGIN { n = s + 0; u = substr(s, length(s));
        if (u == "T") n *= 1024; else if (u == "M") n /= 1024; else if (u == "K") n /= 1048576;
        print (n > 0 && n < 5) ? "small" : "ok" }')" = small ]; then
    export CCACHE_MAXSIZE=5G
  fi
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# The one build: clang, the firmware at -O1 with the debug information's
# line tables (the crash decoder's and gdb's tests read functions, files and
# lines from it; nothing here reads types or variables), the test code
# unoptimised (see fw_test), every executable instrumented, the firmware's
# libraries also with the fuzzer's coverage (FW_FUZZ).  It serves every
# test, the end-to-end tests included (they start wlanfw_int, wlanhost and
# the other tools of this build), the fuzz targets (which link the same
# libraries) and the benchmarks' brief run.
dir=build-ci
build_ci() {
  [ -f "$dir/build.ninja" ] || CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja "${launcher[@]}" \
    -DFW_FUZZ=ON -DFW_BENCH=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" >/dev/null
  cmake --build "$dir"
}
phase "build" build_ci

# The source checks (scripts/checks/*.sh), each given the build's folder;
# a failing check fails the run but keeps the tests running.
for check in scripts/checks/*.sh; do
  phase "check $(basename "$check" .sh)" bash "$check" "$dir" ||
    { status=1; echo "check $check failed" >>"$failures"; }
done

# Each test executable runs whole, in one process: the emulator pays a start
# of its own for every process, which costs more than most tests themselves,
# and no test needs a process of its own (death tests and the end-to-end
# tests start their own children).  The slowest executables run in parts,
# GoogleTest's shards, each a process of its own, so that none of them holds
# the phase up on its own: under AddressSanitizer core_tests and
# platform_tests each take several times as long as any other, and
# e2e_tests, whose tests mostly wait on the images they start, takes longer
# than all the others together (some 1,300 s of waiting in all) and runs in
# six parts of 200 to 250 s each, well inside the time limit below even on a
# loaded machine.  They go first.  Each part says how long it took.
# Every executable runs its tests in a shuffled order, so that a test that
# leaves a stand-in changed shows as a fault of its own; the seed is printed
# and FW_TEST_SEED=N repeats an order.  The executables named in
# FW_TEST_IN_ORDER (none by default) run in their declared order, to tell
# whether a failure depends on the order (docs/ci.md lists the order faults
# mended so far).
seed=${FW_TEST_SEED:-$(( $(od -An -N2 -tu2 /dev/urandom) + 1 ))}
export FW_TEST_SEED=$seed
export FW_TEST_IN_ORDER=${FW_TEST_IN_ORDER-}
# Tests that compare two seeded runs of an image on the virtual clock byte
# for byte (FW_TEST_ALONE, a GoogleTest filter of e2e_tests) need processor
# time to spare: on a machine kept busy by the other parts a run may settle
# a step later than its twin.  They leave the parts and run afterwards, on
# their own.
export FW_TEST_ALONE=${FW_TEST_ALONE-WlanhostSeed.*}
san_parts() { case "${1##*/}" in core_tests | platform_tests) echo 4 ;; e2e_tests) echo 6 ;; *) echo 1 ;; esac; }
san_units() {
  for t in "$dir"/tests/*_tests; do
    n=$(san_parts "$t")
    for ((i = 0; i < n; i++)); do echo "$n $t $i"; done
  done | sort -s -k1,1nr
}
# A death test forks the emulated process; now and then a child forked while
# another of the emulator's threads held one of its own locks never runs on.
# A part that outlives its time limit (several times its usual run) is
# therefore run once more, and says so; a second time-out fails.  Each part
# adds its counts (passed, failed: those that ran and neither passed nor
# were skipped, skipped) to FW_TEST_COUNTS; a part that fails without a
# failed test (a stop, a sanitizer report) counts as one failed test.
run_tests() {
  export ASAN_OPTIONS=detect_leaks=0
  # shellcheck disable=SC2016
  san_units | xargs -P "$jobs" -L 1 sh -c \
    'n=$1 exe=$2 i=$3 log="$2.$3.log" name="$2"; [ "$n" -gt 1 ] && name="$2 (part $((i + 1)) of $n)"; \
     order="--gtest_shuffle"; case " $FW_TEST_IN_ORDER " in *" ${exe##*/} "*) order="--gtest_shuffle=0" ;; esac; \
     filt="--gtest_filter=*"; [ "${exe##*/}" = e2e_tests ] && [ -n "$FW_TEST_ALONE" ] && filt="--gtest_filter=-$FW_TEST_ALONE"; \
     run() { GTEST_TOTAL_SHARDS=$n GTEST_SHARD_INDEX=$i \
               timeout -k 10 "${SAN_TEST_TIMEOUT:-480}" "$exe" --gtest_brief=1 "$order" "$filt" \
               --gtest_random_seed="$FW_TEST_SEED" >"$log" 2>&1; }; \
     t0=$(date +%s); run; rc=$?; \
     if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then \
       echo "$name: timed out, running it again"; run; rc=$?; fi; \
     p=$(sed -n "s/^\[  PASSED  \] \([0-9]*\) test.*/\1/p" "$log" | tail -n 1); \
     r=$(sed -n "s/^\[==========\] \([0-9]*\) tests* from .* ran\..*/\1/p" "$log" | tail -n 1); \
     s=$(sed -n "s/^\[  SKIPPED \] \([0-9]*\) test.*/\1/p" "$log" | tail -n 1); \
     f=""; [ -n "$r" ] && f=$((r - ${p:-0} - ${s:-0})); \
     if [ "$rc" -ne 0 ] && [ "${f:-0}" -eq 0 ]; then f=1; fi; \
     echo "${p:-0} ${f:-0} ${s:-0}" >>"$FW_TEST_COUNTS"; \
     if [ "$rc" -eq 0 ]; then echo "$name: $(tail -n 1 "$log") ($(( $(date +%s) - t0 )) s)"; \
     else echo "$name FAILED (exit $rc):"; \
       grep -E "FAILED|Failure|runtime error|ERROR: AddressSanitizer|SUMMARY: " "$log" | head -n 40; \
       { echo "$name FAILED (exit $rc, seed $FW_TEST_SEED):"; grep -E "^\[  FAILED  \]|SUMMARY: " "$log" | head -n 20; } >>"$FW_TEST_FAILURES"; \
       exit 1; fi' _
}
echo "== tests (each test executable whole, under the sanitizers, shuffled with seed $seed (FW_TEST_SEED=$seed repeats it); in order: ${FW_TEST_IN_ORDER:-none})"
phase "tests" run_tests || status=1
run_alone() {
  local log="$dir/tests/e2e_tests.alone.log" rc p r s f
  [ -n "$FW_TEST_ALONE" ] && [ -x "$dir/tests/e2e_tests" ] || return 0
  ASAN_OPTIONS=detect_leaks=0 timeout -k 10 "${SAN_TEST_TIMEOUT:-480}" "$dir/tests/e2e_tests" --gtest_brief=1 \
    --gtest_filter="$FW_TEST_ALONE" >"$log" 2>&1
  rc=$?
  p=$(sed -n "s/^\[  PASSED  \] \([0-9]*\) test.*/\1/p" "$log" | tail -n 1)
  r=$(sed -n "s/^\[==========\] \([0-9]*\) tests* from .* ran\..*/\1/p" "$log" | tail -n 1)
  s=$(sed -n "s/^\[  SKIPPED \] \([0-9]*\) test.*/\1/p" "$log" | tail -n 1)
  f=""; [ -n "$r" ] && f=$((r - ${p:-0} - ${s:-0}))
  if [ "$rc" -ne 0 ] && [ "${f:-0}" -eq 0 ]; then f=1; fi
  echo "${p:-0} ${f:-0} ${s:-0}" >>"$FW_TEST_COUNTS"
  if [ "$rc" -eq 0 ]; then echo "build-ci/tests/e2e_tests ($FW_TEST_ALONE, alone): $(tail -n 1 "$log")"; return 0; fi
  echo "build-ci/tests/e2e_tests ($FW_TEST_ALONE, alone) FAILED (exit $rc):"
  grep -E "FAILED|Failure" "$log" | head -n 40
  { echo "e2e_tests ($FW_TEST_ALONE, alone) FAILED (exit $rc):"; grep -E "^\[  FAILED  \]" "$log" | head -n 20; } >>"$FW_TEST_FAILURES"
  return 1
}
echo "== tests that run alone (e2e_tests $FW_TEST_ALONE)"
phase "tests alone" run_alone || status=1

# Each fuzz target starts from its seed corpus (fuzz/corpus/NAME, read
# only; what it finds new goes to build-ci/fuzz-corpus/NAME, emptied first).
# The seeds are named file by file: libFuzzer's folder listing fails under
# the i386 emulator (the host's 64-bit directory offsets do not fit).
# libFuzzer's per-input alarm is off (-timeout=0): under the i386 emulator
# its signal, every few seconds, stops runs with arithmetic faults inside
# libFuzzer itself.  An input slower than FUZZ_TIMEOUT seconds is found
# after it ends instead (written as a slow-unit file and a finding here),
# and one that never ends is stopped with the run a minute late.  Memory
# above FUZZ_RSS_MB stops the run.  AddressSanitizer's quarantine of freed
# blocks is held to 16 MB: at its default size it alone fills the emulated
# process's address space in a few minutes of fuzzing.
# The targets run side by side, nproc at a time, each for its FUZZ_SECONDS;
# every line a target prints here starts with its name.  Without
# FUZZ_SECONDS each target gets its share of a phase of about
# FUZZ_PHASE_SECONDS (180) at nproc targets at a time, at least 2 s and at
# most 5 s: a machine of a few cores fuzzes each target briefly rather than
# spending a quarter of CI's budget here.
fuzz_targets=()
for f in "$dir"/fuzz/*_fuzz; do [ -x "$f" ] && fuzz_targets+=("$f"); done
if [ -z "${FUZZ_SECONDS:-}" ] && [ "${#fuzz_targets[@]}" -gt 0 ]; then
  FUZZ_SECONDS=$(( ${FUZZ_PHASE_SECONDS:-180} * jobs / ${#fuzz_targets[@]} ))
  [ "$FUZZ_SECONDS" -lt 2 ] && FUZZ_SECONDS=2
  [ "$FUZZ_SECONDS" -gt 5 ] && FUZZ_SECONDS=5
fi
export FUZZ_SECONDS
fuzz_one() {
  local f=$1 t secs=${FUZZ_SECONDS:-5} limit=${FUZZ_TIMEOUT:-5} slow seeds=()
  t=$(basename "$f")
  rm -rf "$dir/fuzz-corpus/$t" && mkdir -p "$dir/fuzz-corpus/$t"
  [ -d "fuzz/corpus/$t" ] && seeds=("-seed_inputs=$(find "fuzz/corpus/$t" -type f | sort | paste -sd, -)")
  if ASAN_OPTIONS="quarantine_size_mb=16${ASAN_OPTIONS:+:$ASAN_OPTIONS}" timeout $((secs + 60)) \
      "$f" -max_total_time="$secs" -timeout=0 -report_slow_units="$limit" \
      -rss_limit_mb="${FUZZ_RSS_MB:-2048}" -max_len=4096 -print_final_stats=1 \
      -artifact_prefix="$dir/fuzz/$t-" "${seeds[@]}" "$dir/fuzz-corpus/$t" >"$f.log" 2>&1; then
    tail -n 3 "$f.log" | sed "s|^|$t: |"
    slow=$(sed -n 's/^stat::slowest_unit_time_sec: *//p' "$f.log" | tail -n 1)
    if [ -n "$slow" ] && [ "$slow" -ge "$limit" ]; then
      echo "$t: an input took $slow s:"; grep -A 2 "Slowest unit" "$f.log" | tail -n 3 | sed "s|^|$t: |"
      echo "$t: an input took $slow s" >>"$FW_TEST_FAILURES"
      return 1
    fi
  else
    echo "$t found a fault:"; tail -n 40 "$f.log" | sed "s|^|$t: |"
    { echo "$t found a fault:"; grep -E "^==[0-9]+==ERROR|SUMMARY: |^artifact_prefix|Test unit written" "$f.log" | head -n 5; } >>"$FW_TEST_FAILURES"
    return 1
  fi
}
export -f fuzz_one
export dir
run_fuzz() {
  printf '%s\n' "${fuzz_targets[@]}" |
    xargs -P "$jobs" -I{} bash -c 'fuzz_one "$1" >"$1.out" 2>&1; rc=$?; cat "$1.out"; exit $rc' _ {}
}
if [ "${#fuzz_targets[@]}" -gt 0 ]; then
  echo "== fuzz targets (${#fuzz_targets[@]}, $FUZZ_SECONDS s each from their seeds, $jobs at a time; FUZZ_SECONDS=N for longer)"
  phase "fuzz targets" run_fuzz || status=1
else
  echo "== no fuzz targets (they need clang)"
fi

# The benchmarks' brief run proves that each benchmark builds and runs its
# path, under the sanitizers of this build; their exact instruction figures
# come from the plain Release build of docs/ci.md.
if [ -x "$dir/bench/fw_bench" ]; then
  echo "== benchmarks (brief run)"
  phase "benchmarks" "$dir/bench/fw_bench" --benchmark_min_time=0.01 || { status=1; echo "fw_bench failed" >>"$failures"; }
fi
if [ -x "$dir/bench/fw_bench_pcie" ]; then
  phase "benchmarks (PCIe-radio image)" "$dir/bench/fw_bench_pcie" --benchmark_min_time=0.01 || { status=1; echo "fw_bench_pcie failed" >>"$failures"; }
fi
if [ -s "$counts" ]; then
  awk '{ p += $1; f += $2; s += $3 } END { printf "%d passed, %d failed", p, f; if (s) printf ", %d skipped", s; print "" }' "$counts"
fi
echo "== phase: total: $(($(date +%s) - start)) s"
if [ -s "$failures" ]; then
  echo "== what failed:"
  cat "$failures"
fi
exit $status
