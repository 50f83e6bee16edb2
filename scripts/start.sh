#!/usr/bin/env bash
# The main job: set up, build the image and the tools, and run wlanhost's
# default scenario on the integrated-radio image.  wlanhost starts
# wlanfw_int, plays the host's WLAN driver through the firmware service
# (register, host capability, host memory, capabilities, board data, M3,
# configuration, mode request), connects WMI over HTC and completes set-up
# (the image answers with its service-ready events, printed decoded with the
# list of services it offers), runs an access point with one station
# through its life (vdev, own peer, the station joining over the air, its
# peer and association, deauthentication, teardown), leaves the image's
# binary log decoded in build/wlanhost.log, keeps WLAN up for a moment,
# takes it down with mode "off" and stops the image the way the root domain
# does.  Each message prints as one time-stamped line, the image's own
# output among them; the run ends with a summary line and exits 0 only when
# every step got its expected answer.  The tests and benchmarks build in
# scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja "${launcher[@]}" >/dev/null
cmake --build build --target wlanfw_int wlanhost wlanlog wlancrash
echo "== wlanhost: WLAN up on wlanfw_int for ${RUN_SECONDS:-2} s, then down"
build/tools/wlanhost --seconds "${RUN_SECONDS:-2}" --log build/wlanhost.log build/images/wlanfw_int/wlanfw_int
