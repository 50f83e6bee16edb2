#!/usr/bin/env bash
# crash-paths.sh [BUILD_DIR]: the crash decode of a build resolves to files
# of the tree.  Runs wlanhost on the build's integrated-radio image with an
# assertion the host asks for (wmi assert), keeps the exit record, decodes
# it with the build's wlancrash against the same image, and checks that the
# headline names the recorded place and the one in the tree, and that every
# file of each call chain (wlanhost's print and wlancrash's) exists.
# BUILD_DIR is scripts/start.sh's build (build) by default; exit 1 names
# every path that does not exist.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
image=$build/images/wlanfw_int/wlanfw_int
for f in "$image" "$build/tools/wlanhost" "$build/tools/wlancrash"; do
    [ -x "$f" ] || { echo "crash-paths: $f is not built (scripts/start.sh builds it)" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'wlan up\nwmi init\nwmi assert\n' >"$work/assert.wlh"
"$build/tools/wlanhost" --quiet --script "$work/assert.wlh" --exit-record "$work/assert.rec" "$image" >"$work/wlanhost.out" 2>&1 || {
    echo "crash-paths: wlanhost failed:" >&2
    tail -5 "$work/wlanhost.out" >&2
    exit 1
}
"$build/tools/wlancrash" --image "$image" "$work/assert.rec" >"$work/wlancrash.out"
status=0
for out in wlanhost wlancrash; do
    if ! grep -q 'assertion failed: .* at wlan_wmi:[0-9]* (hostif/wmi/wmi_svc.cpp:[0-9]*)' "$work/$out.out"; then
        echo "crash-paths: $out's headline lacks the recorded place or the tree's" >&2
        status=1
    fi
    paths=$(grep -E ' #[0-9]+ |called from ' "$work/$out.out" | grep -o ' at [^ :]*:[0-9]*' | sed 's/^ at //; s/:[0-9]*$//')
    n=0
    for p in $paths; do
        n=$((n + 1))
        [ -e "$p" ] || { echo "crash-paths: $out names $p, which is no file of the tree" >&2; status=1; }
    done
    [ "$n" -gt 0 ] || { echo "crash-paths: $out printed no call chain" >&2; status=1; }
    echo "crash-paths: $out: $n call-chain files in the tree's names ($build)"
done
exit $status
