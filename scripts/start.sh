#!/usr/bin/env bash
# The main job: set up, build every image and the tools, and run wlanhost's
# default scenario on the integrated-radio image, printed as its story
# (--brief): WLAN comes up through the firmware service, an access point
# beacons, a station joins it over the air and exchanges data with the
# host both ways, a second station joins, the access point keeps beaconing
# for RUN_SECONDS (2 by default), the stations leave, the access point goes
# down and WLAN with it; the run ends with its summary and exits 0 only
# when every step got its expected answer.  The image's binary log is left
# decoded in build/wlanhost.log.  wlanfw_pcie and aonfw build too, so that
# `build/tools/wlanhost --pcie` runs straight after, and the attached-radio
# image's two slots (wlanfw_ext_a, wlanfw_ext_b), which run the same
# scenario under `build/tools/wlanhost --ext A` (or B).  The tests and
# benchmarks build in scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja "${launcher[@]}" >/dev/null
cmake --build build --target wlanfw_int wlanfw_pcie aonfw wlanfw_ext_a wlanfw_ext_b wlanhost wlanlog wlancrash
echo "== wlanhost: the default scenario on wlanfw_int (WLAN up, an access point with two stations for ${RUN_SECONDS:-2} s, WLAN down)"
build/tools/wlanhost --brief --seconds "${RUN_SECONDS:-2}" --log build/wlanhost.log build/images/wlanfw_int/wlanfw_int
