#!/usr/bin/env bash
# The test-seam check against a small tree made here: it passes on modules
# that include their own seams (a module's header and its sources in a
# concern sub-folder, a module whose implementation an image holds, a
# folder whose one seam has no production header), on tests and on seams
# that include each other; it fails, naming the file, the line and the
# seam's module, on a source of another concern folder including a
# module's seam, on an image source that is not the module's
# implementation, on a source outside a seam's folder, and on a seam that
# does not exist.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$here/../..
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p scripts/checks cmake
cp "$src/scripts/checks/testing-seams.sh" scripts/checks/
printf 'set(FW_CONCERN_DIRS\n    wal/vdev wal/channel\n    phy/hca)\n' > cmake/layer_directions.cmake
# put FILE TEXT: writes one source file.
put() { mkdir -p "$(dirname "$1")"; printf '%s\n' "$2" > "$1"; }
good() {
  put wal/vdev/wal_beacon.h 'void wal_beacon_start(void);'
  put wal/testing/wal_beacon_testing.h '#include "wal/wal_beacon.h"
void wal_beacon_reset(void);'
  put wal/vdev/wal_beacon.cpp '#include "wal/wal_beacon.h"
#include "wal/wal_beacon_testing.h"
void wal_beacon_reset(void) {}'
  put wal/vdev/wal_swba.cpp '#include "wal/wal_beacon_testing.h"'
  put wal/channel/wal_chain.h 'void wal_chain_set(void);'
  put wal/testing/wal_chain_testing.h '#include "wal/wal_beacon_testing.h"
#include "wal/wal_chain.h"'
  put wal/channel/wal_chain.cpp '#include "wal/wal_chain_testing.h"'
  put pcie/startup/rcinit.h 'void rcinit_run(void);'
  put pcie/startup/testing/rcinit_testing.h 'extern int rcinit_hook;'
  put images/img/rcinit.cpp '#include "pcie/startup/rcinit.h"
#include "pcie/startup/rcinit_testing.h"'
  put phy/testing/hca_testing.h 'void hca_reset(void);'
  put phy/hca/hca_component.cpp '#include "phy/hca_testing.h"'
  put tests/wal/wal_chain_test.cpp '#include "wal/wal_beacon_testing.h"
#include "phy/hca_testing.h"'
  put bench/wal_bench.cpp '#include "wal/wal_beacon_testing.h"'
}
fail=0
run() {
  set +e; bash scripts/checks/testing-seams.sh > out 2>&1; rc=$?; set -e
}
expect() {  # expect STATUS TEXT...: the last run's status and lines of its output
  local status=$1; shift
  if [ "$rc" != "$status" ]; then echo "FAIL: exit $rc, expected $status"; cat out; fail=1; fi
  for t in "$@"; do
    grep -qF -- "$t" out || { echo "FAIL: no line with: $t"; cat out; fail=1; }
  done
}
refuses() {  # refuses TEXT: no line of the last run's output has TEXT
  if grep -qF -- "$1" out; then echo "FAIL: a line with: $1"; cat out; fail=1; fi
}

good; run
expect 0 "5 includes of a *_testing.h header in 5 production files checked, 0 of another module's seam"

# Another concern folder of the same top folder reaches a module's seam.
good
put wal/channel/wal_chain.cpp '#include "wal/wal_chain.h"
#include "wal/wal_beacon_testing.h"'
run
expect 1 'wal/channel/wal_chain.cpp:2: includes "wal/wal_beacon_testing.h", the test seam of the module of wal/vdev/wal_beacon.h (wal/vdev/)' \
  "1 of another module's seam"
rm wal/channel/wal_chain.cpp

# A production header carries a seam into whatever includes it.
good
put wal/channel/wal_chain.h '#include "wal/wal_beacon_testing.h"'
run
expect 1 'wal/channel/wal_chain.h:1: includes "wal/wal_beacon_testing.h"'

# An image source that is not the module's implementation.
good
put images/img/main.cpp '#include "pcie/startup/rcinit_testing.h"'
run
expect 1 'images/img/main.cpp:1: includes "pcie/startup/rcinit_testing.h", the test seam of the module of pcie/startup/rcinit.h (images/img/rcinit.cpp pcie/startup/)'
rm images/img/main.cpp

# A source named after the module that does not include its header is not
# its implementation.
good
put other/rcinit.cpp '#include "pcie/startup/rcinit_testing.h"'
run
expect 1 'other/rcinit.cpp:1: includes "pcie/startup/rcinit_testing.h"'
rm -r other

# A folder's seam without a production header, from outside the folder.
good
put wal/vdev/wal_vdev.cpp '#include "phy/hca_testing.h"'
run
expect 1 'wal/vdev/wal_vdev.cpp:1: includes "phy/hca_testing.h", the test seam of the folder phy/ (phy/)'
rm wal/vdev/wal_vdev.cpp

# A seam that is not there.
good
put wal/vdev/wal_vdev.cpp '#include "wal/wal_gone_testing.h"'
run
expect 1 'wal/vdev/wal_vdev.cpp:1: includes "wal/wal_gone_testing.h": no such test seam'
rm wal/vdev/wal_vdev.cpp

# The module's own sources pass again, and the tests and benchmarks never count.
good; run
expect 0 "0 of another module's seam"
refuses "tests/wal"
refuses "bench/"

[ "$fail" = 0 ] && echo "testing-seams check test: all cases passed"
exit $fail
