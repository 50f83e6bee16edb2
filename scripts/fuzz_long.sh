#!/usr/bin/env bash
# fuzz_long.sh [TARGET...]: runs fuzz targets of build-ci for
# FUZZ_SECONDS each (default 600), FUZZ_JOBS at a time (default 3), every
# one from its seed corpus (fuzz/corpus/TARGET), and prints one
# line per target: executions, coverage (edges, features), peak memory and
# the result.  Without arguments it runs every target.  The output and the
# grown corpora go to FUZZ_OUT (default build-ci/fuzz-long).  An input
# slower than FUZZ_TIMEOUT seconds (default 5) and memory above FUZZ_RSS_MB
# (default 1024) count as findings.  FUZZ_BIN names another
# folder of target executables (a copy, for a run while the build
# changes).  Exits non-zero on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=${FUZZ_OUT:-$root/build-ci/fuzz-long}
mkdir -p "$out"
export FUZZ_SECONDS=${FUZZ_SECONDS:-600} FUZZ_TIMEOUT=${FUZZ_TIMEOUT:-5} FUZZ_RSS_MB=${FUZZ_RSS_MB:-1024}
bindir=${FUZZ_BIN:-$root/build-ci/fuzz}
export root out bindir
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$bindir"/*_fuzz; do [ -x "$f" ] && targets+=("$(basename "$f")"); done
fi

one() {
  local t=$1 bin="$bindir/$1" rc=0
  rm -rf "$out/corpus/$t" && mkdir -p "$out/corpus/$t"
  # Seeds are named file by file (see the fuzz phase of scripts/test.sh).
  local seeds=()
  [ -d "$root/fuzz/corpus/$t" ] && seeds=("-seed_inputs=$(find "$root/fuzz/corpus/$t" -type f | sort | paste -sd, -)")
  # No per-input alarm and a small quarantine (see the fuzz phase of
  # scripts/test.sh): a slow input is found after it ends, and one that
  # never ends is stopped with the run a minute late.
  ASAN_OPTIONS="quarantine_size_mb=16${ASAN_OPTIONS:+:$ASAN_OPTIONS}" timeout $((FUZZ_SECONDS + 60)) \
    "$bin" -max_total_time="$FUZZ_SECONDS" -timeout=0 \
    -report_slow_units="$FUZZ_TIMEOUT" -rss_limit_mb="$FUZZ_RSS_MB" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$out/$t-" "${seeds[@]}" "$out/corpus/$t" >"$out/$t.log" 2>&1 || rc=$?
  local execs rss cov slow result
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$t.log" | tail -n 1)
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$out/$t.log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$out/$t.log" | tail -n 1 | awk '{print $2 " edges, " $4 " features"}')
  slow=$(sed -n 's/^stat::slowest_unit_time_sec: *//p' "$out/$t.log" | tail -n 1)
  result=ok
  if [ "$rc" -ne 0 ]; then
    result="FINDING (exit $rc; $out/$t.log)"
  elif [ -n "$slow" ] && [ "$slow" -ge "$FUZZ_TIMEOUT" ]; then
    result="FINDING (an input took $slow s; $out/$t.log)"
  fi
  printf '%-28s %12s execs  %-28s %6s MB  %s\n' "$t" "${execs:-?}" "${cov:-?}" "${rss:-?}" "$result"
  [ "$result" = ok ]
}
export -f one
printf '%s\n' "${targets[@]}" | xargs -P "${FUZZ_JOBS:-3}" -I{} bash -c 'one "$1"' _ {} | tee "$out/summary.txt"
! grep -q FINDING "$out/summary.txt"
