#!/usr/bin/env bash
# The main job: set up, build, and start the integrated-radio image with the
# stand-ins' trace on, so that you see it enter main, create its threads and
# run its init groups to the end; after a few seconds it is stopped the way
# the root domain stops it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
echo "== starting wlanfw_int (stopped after ${RUN_SECONDS:-5} s)"
KORA_TRACE=1 timeout -s TERM "${RUN_SECONDS:-5}" build/images/wlanfw_int/wlanfw_int || true
