#!/usr/bin/env bash
# fuzz_seeds_run.sh [BUILD]: plays wlanhost's default scenario against the
# image of BUILD (default build) with every host-link frame printed, and
# writes seeds of the targets that read what an image sends or leaves into
# fuzz/corpus/TARGET/:
#   wmi_svc_host_fuzz, wmi_init_host_fuzz  the payloads of the service-ready
#                                          and init events the image sent
#   wmi_host_rate_fuzz                     the peer rate report of the
#                                          associated station
#   air_link_fuzz                          the host's air frames, each with
#                                          its length byte, as one sequence
#   dbglog_decode_fuzz                     the first binary log buffers
#   exit_record_fuzz                       the crash record of the image's
#                                          stop, and its exit context, each
#                                          cut to the fuzz runs' 4096 bytes
# The other targets' seeds come from fuzz_seeds (build-ci/fuzz/fuzz_seeds).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/logs"
(cd "$work" && "$build/tools/wlanhost" --raw --log-raw logs --crash-dump crash.dump \
  --exit-record exit.rec >out.txt 2>&1)

# One line per frame: "KIND N HEX", HEX the bytes the hex lines after its
# header line show, N for an HTC frame its payload's length without trailer.
frames() {
  awk '
    / \[raw\] htc image->host ep 1 / {
      flush(); kind = "wmi"
      for (i = 1; i < NF; i++) { if ($i == "len") n = $(i + 1); if ($i == "trailer") n -= $(i + 1) }
      next
    }
    / \[raw\] host->image air / { flush(); kind = "air"; n = 0; next }
    / \[raw\]   [0-9a-f][0-9a-f][0-9a-f][0-9a-f]  / { if (kind != "") for (i = 5; i <= NF; i++) hex = hex $i; next }
    { flush() }
    function flush() { if (kind != "" && hex != "") print kind, n, hex; kind = ""; hex = "" }
    END { flush() }' "$work/out.txt"
}

put() { # TARGET NAME HEX
  mkdir -p "fuzz/corpus/$1"
  printf '%b' "$(printf '%s' "$3" | sed 's/../\\x&/g')" >"fuzz/corpus/$1/$2"
}

air=""
while read -r kind n hex; do
  if [ "$kind" = air ]; then
    air+=$(printf '%02x' $((${#hex} / 2)))$hex
    continue
  fi
  # HTC header (8 bytes), then the WMI header: the event id in its low 24 bits.
  id=$((16#${hex:20:2}${hex:18:2}${hex:16:2}))
  payload=${hex:24:$(((n - 4) * 2))}
  case $id in
  1) put wmi_svc_host_fuzz service-ready "$payload" ;;
  3) put wmi_svc_host_fuzz service-available "$payload" ;;
  16393) put wmi_svc_host_fuzz service-ready-ext "$payload" ;;
  16418) put wmi_svc_host_fuzz service-ready-ext2 "$payload" ;;
  2) put wmi_init_host_fuzz ready "$payload" ;;
  118817) put wmi_init_host_fuzz soc-entries "$payload" ;;
  12292) put wmi_init_host_fuzz spectral-caps "$payload" ;;
  24584) put wmi_host_rate_fuzz station-report "$payload" ;;
  esac
done < <(frames)
put air_link_fuzz place-auth-assoc "$air"

mkdir -p fuzz/corpus/dbglog_decode_fuzz
for f in "$work"/logs/logbuf-000[12].bin; do cp "$f" "fuzz/corpus/dbglog_decode_fuzz/$(basename "$f" .bin)"; done

# The exit record: a 12-byte head and the crash record, then the context.
n=$(od -An -tu4 -j8 -N4 "$work/exit.rec" | tr -d ' ')
mkdir -p fuzz/corpus/exit_record_fuzz
head -c $((12 + n)) "$work/exit.rec" | head -c 4096 >fuzz/corpus/exit_record_fuzz/crash-record
tail -c +$((13 + n)) "$work/exit.rec" | head -c 4096 >fuzz/corpus/exit_record_fuzz/exit-context
