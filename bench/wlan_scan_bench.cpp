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
#include "wlan/scan/wlan_scan_eng.h"
#include "wlan/scan/wlan_scan_mgr.h"
#include "wlan/scan/wlan_scan_sch.h"

namespace {

wlan_scan_sch g_sch;
wlan_scan_handle g_h;
wlan_scan_mgr g_mgr;
wlan_scan_req g_req;
wlan_scan_params g_params;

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

void scan_up()
{
    memset(&g_sch, 0, sizeof g_sch);
    memset(&g_h, 0, sizeof g_h);
    memset(&g_mgr, 0, sizeof g_mgr);
    const uint16_t mhz[] = {2412, 2437, 2462, 5180, 5200, 5240};
    for (uint32_t i = 0; i < 6; i++) {
        g_sch.chans[i].mhz = mhz[i];
        g_sch.chans[i].flags = i == 1 ? WLAN_SCAN_CHAN_PASSIVE : 0;
    }
    g_sch.num_chans = 6;
    g_h.sch = &g_sch;
    g_h.mgr = &g_mgr;
    g_h.flags = WLAN_SCAN_H_IN_PROGRESS;
    g_h.cur_mhz = 2437;
    g_mgr.sch = &g_sch;
    g_mgr.handles[0] = &g_h;
    g_mgr.num_engines = 1;
    g_req.params = &g_params;
    g_mgr.cur = &g_req;
}

void BM_ScanBcnRecv_Beacon300(benchmark::State &state)
{
    bench::state_guard keep;
    const wlan_scan_time_fn saved = wlan_scan_time_ms;
    wlan_scan_time_ms = fixed_ms;
    scan_up();
    log_set(state.range(0) != 0);
    const std::vector<uint8_t> f = beacon300();
    uint32_t bad = 0;
    for (auto _ : state)
        bad |= wlan_scan_mgr_bcn_recv(&g_mgr, 2437, f.data(), (uint32_t)f.size());
    if (bad != 0 || !(g_sch.chans[1].flags & WLAN_SCAN_CHAN_BCN_HEARD))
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
