/*
 * Beacons heard and probe requests sent during a scan.
 *
 * Probe round: wlan_scan_send_probes on an active 5180 MHz channel of a
 * request of 16 SSIDs and 4 BSSIDs: 64 probe requests asked for, each SSID
 * to each BSSID; those the management buffer pool holds are built by the
 * frame generator, handed to the local-frame path and sent to the air
 * model, the rest are refused at the buffer and the round arms the
 * local-probe timer (the counter probes_out gives the frames sent per
 * round).  With the binary log on and off, beside the plain alternative in
 * the same run: 64 probe requests of the same SSIDs and addresses laid by
 * hand into one buffer.  Each reports rounds per second.  The station vdev
 * and its pdev are those of the local-frame tests
 * (tests/support/wlan_mgmt_local_rig.h), the calling thread plays "WLAN
 * RT0" with a timer list of its own (tests/support/virtual_rt0.h); after
 * each round the local-probe timer is disarmed and the completions are
 * served.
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
#include "platform/cmnos/cmnos_intrinf_internal.h"
#include "platform/log/wlan_log.h"
#include "tests/support/virtual_rt0.h"
#include "tests/support/wlan_mgmt_local_rig.h"
#include "tests/support/wlan_scan_rig.h"
#include "wlan/scan/wlan_scan_eng.h"
#include "wlan/scan/wlan_scan_mgr.h"
#include "wlan/scan/wlan_scan_sch.h"

namespace {

test_support::wlan_scan_rig g_rig;

uint32_t fixed_ms() { return 0; }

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
    bench::log_set(state.range(0) != 0);
    const std::vector<uint8_t> f = beacon300();
    uint32_t bad = 0;
    for (auto _ : state)
        bad |= wlan_scan_mgr_bcn_recv(&g_rig.mgr, 2437, f.data(), (uint32_t)f.size());
    if (bad != 0 || !(g_rig.sch.chans[1].flags & WLAN_SCAN_CHAN_BCN_HEARD))
        state.SkipWithError("the beacon was not taken");
    state.SetItemsProcessed(state.iterations());
    bench::log_set(false);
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

/* ---- probe rounds ------------------------------------------------------------------------ */

constexpr uint32_t kSsids = test_support::probe_round_rig::kSsids, kBssids = test_support::probe_round_rig::kBssids;

test_support::probe_round_rig g_probe;

void BM_ScanProbeRound_16Ssids4Bssids(benchmark::State &state)
{
    bench::state_guard keep;
    DalDeviceHandle *const saved_ctrl = cmnos_intr_st.ctrl;
    cmnos_intr_st.ctrl = nullptr; /* the rig serves the air's completions itself */
    wlan_test::mgmt_local_rig rig;
    if (!rig.up()) {
        state.SkipWithError("the air model is not available");
        cmnos_intr_st.ctrl = saved_ctrl;
        return;
    }
    virtual_rt0::Thread rt0;
    if (!rt0.enter()) {
        state.SkipWithError("no thread slot");
        rig.down();
        cmnos_intr_st.ctrl = saved_ctrl;
        return;
    }
    g_probe.up(&rig.vdev_);
    const uint32_t bufs = wlan_mgmt_buf_free_count(0);
    const uint32_t out = bufs < kSsids * kBssids ? bufs : kSsids * kBssids;
    bench::log_set(state.range(0) != 0);
    uint32_t odd_rounds = 0;
    for (auto _ : state) {
        g_probe.h.probes_sent = 0;
        (void)wlan_scan_send_probes(&g_probe.h, 0);
        odd_rounds += g_probe.h.probes_sent != out ? 1u : 0u;
        cmnos_timer_disarm(&g_probe.h.timers[WLAN_SCAN_T_LOCAL_PROBE]);
        wal_tx_air_status_dsr(&rig.wal_);
    }
    bench::log_set(false);
    g_probe.down();
    rt0.leave();
    if (odd_rounds != 0 || out == 0)
        state.SkipWithError("a round did not send what the buffers hold");
    state.counters["probes_out"] = out;
    state.SetItemsProcessed(state.iterations());
    rig.down();
    cmnos_intr_st.ctrl = saved_ctrl;
}
BENCHMARK(BM_ScanProbeRound_16Ssids4Bssids)->Arg(0)->Arg(1)->ArgName("log");

/* 64 probe requests laid by hand: header, SSID, the 11a rates. */
void BM_ScanProbeRound_PlainFrames(benchmark::State &state)
{
    wlan_scan_ssid ssids[kSsids];
    for (uint32_t i = 0; i < kSsids; i++)
        test_support::probe_round_rig::ssid_of(i, &ssids[i]);
    static const uint8_t rates[] = {1, 8, 0x8C, 0x12, 0x98, 0x24, 0xB0, 0x48, 0x60, 0x6C};
    std::vector<uint8_t> out(kSsids * kBssids * 80);
    uint16_t seq = 0;
    for (auto _ : state) {
        uint8_t *o = out.data();
        for (uint32_t s = 0; s < kSsids; s++)
            for (uint32_t b = 0; b < kBssids; b++) {
                uint8_t *f = o;
                memset(f, 0, 24);
                f[0] = 0x40;
                memset(f + 4, 0xFF, 6);
                memcpy(f + 10, wlan_test::kOwn, 6);
                test_support::probe_round_rig::bssid_of(b, f + 16);
                f[22] = (uint8_t)(seq << 4);
                f[23] = (uint8_t)(seq >> 4);
                seq++;
                f[24] = 0;
                f[25] = ssids[s].len;
                memcpy(f + 26, ssids[s].ssid, ssids[s].len);
                memcpy(f + 26 + ssids[s].len, rates, sizeof rates);
                o += 80;
            }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScanProbeRound_PlainFrames);

}  // namespace
