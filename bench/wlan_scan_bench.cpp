/*
 * Beacons heard during a scan.
 *
 * wlan_scan_mgr_bcn_recv on a 300-byte beacon whose DS-parameter element
 * comes last (the element walk with its bounds checks, the channel check
 * against the reception frequency, the heard mark on the device list's
 * passive channel), with the binary log on and off, beside the plain
 * alternative in the same run: an unchecked walk of the same elements to
 * the DS-parameter byte.  Each reports frames per second.
 *
 * The manager runs over one engine handle marked as scanning, with the
 * six-channel list of the end-to-end scan; nothing is sent.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_state.h"
#include "platform/log/wlan_log.h"
#include "tests/support/wlan_scan_rig.h"
#include "wlan/scan/wlan_scan_eng.h"
#include "wlan/scan/wlan_scan_mgr.h"
#include "wlan/scan/wlan_scan_sch.h"

namespace {

test_support::wlan_scan_rig g_rig;

uint32_t fixed_ms() { return 0; }

void log_set(bool on)
{
    if (on)
        wlan_log_init();
    else
        memset((void *)&wlan_log_state, 0, sizeof wlan_log_state);
}

/* A 300-byte beacon of channel 6: SSID, rates, vendor elements, then the
 * DS parameter as its last element. */
std::vector<uint8_t> beacon300()
{
    std::vector<uint8_t> f(36, 0);
    f[0] = 0x80;
    f.insert(f.end(),
             {0, 8, 'a', 'i', 'r', '-', 'a', 'p', '-', '1', 1, 8, 0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18, 0x24});
    while (f.size() + 2 + 40 <= 300 - 3)
        f.insert(f.end(), {221, 38}), f.insert(f.end(), 38, 0x11);
    const size_t pad = 300 - 3 - f.size() - 2;
    f.push_back(221);
    f.push_back((uint8_t)pad);
    f.insert(f.end(), pad, 0x22);
    f.insert(f.end(), {3, 1, 6});
    return f;
}

void BM_ScanBcnRecv_Beacon300(benchmark::State &state)
{
    bench::state_guard keep;
    const wlan_scan_time_fn saved = wlan_scan_time_ms;
    wlan_scan_time_ms = fixed_ms;
    g_rig.up(1u << 1);
    log_set(state.range(0) != 0);
    const std::vector<uint8_t> f = beacon300();
    uint32_t bad = 0;
    for (auto _ : state)
        bad |= wlan_scan_mgr_bcn_recv(&g_rig.mgr, 2437, f.data(), (uint32_t)f.size());
    if (bad != 0 || !(g_rig.sch.chans[1].flags & WLAN_SCAN_CHAN_BCN_HEARD))
        state.SkipWithError("the beacon was not taken");
    state.SetItemsProcessed(state.iterations());
    log_set(false);
    wlan_scan_time_ms = saved;
}
BENCHMARK(BM_ScanBcnRecv_Beacon300)->Arg(0)->Arg(1)->ArgName("log");

void BM_ScanBcnRecv_PlainElementWalk(benchmark::State &state)
{
    const std::vector<uint8_t> f = beacon300();
    for (auto _ : state) {
        const uint8_t *p = f.data();
        size_t off = 36;
        while (p[off] != 3)
            off += 2u + p[off + 1];
        uint32_t ch = p[off + 2];
        benchmark::DoNotOptimize(ch);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScanBcnRecv_PlainElementWalk);

}  // namespace
