/*
 * The 6 GHz discovery's per-beacon work over full caches.
 *
 * RNR handler: one TBTT Information record {BSSID} of a Reduced Neighbor
 * Report for 5995 MHz handed to wlan_scan_rnr_handler while the scan's
 * hint cache holds all of its 72 entries (16 BSSIDs of 5995 MHz, the rest
 * of other channels): the walk of every entry (frequency, then the BSSID
 * of each entry of the channel), the per-channel counts, and the refusal
 * of the full cache.  With the binary log on and off, beside the plain
 * alternative in the same run: a linear 6-byte compare of the record's
 * BSSID with the same 72 entries.
 *
 * Multi-link handler: a 120-byte beacon with a Basic Multi-Link element
 * whose MLD address is the last of the scan's 128 cached addresses,
 * through wlan_scan_bcn_mlo_hdlr (the element walk, the element's parse
 * with its bounds, the compare with every cached address, the profile
 * merge and its log).  With the binary log on and off, beside the plain
 * alternative in the same run: a linear 6-byte compare of the address
 * with the same 128 entries.
 *
 * Each reports records or beacons per second; bench/icount.py counts the
 * instructions of each bench_op_ call.  The engine handle is the scan rig
 * of tests/support/wlan_scan_rig.h with 5995 MHz added; nothing is sent.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "tests/support/wlan_6g_frames.h"
#include "tests/support/wlan_scan_rig.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/scan/wlan_scan_6g.h"
#include "wlan/scan/wlan_scan_eng.h"

namespace {

test_support::wlan_scan_rig g_rig6;

uint32_t fixed_ms6() { return 0; }

constexpr uint32_t kHints = WLAN_SCAN_MAX_HINTS;
constexpr uint32_t kOwnChan = 16;

void rig6_up()
{
    g_rig6.up(0);
    wlan_scan_sch &s = g_rig6.sch;
    s.chans[s.num_chans++].mhz = 5995;
    wlan_scan_handle &h = g_rig6.h;
    h.recs = s.chans;
    h.num_recs = s.num_chans;
    h.params.num_chan = 1;
    h.params.chan_list[0] = 5995;
    h.params.dtime_act_6g = 120;
    wlan_scan_params &p = h.params;
    for (uint32_t i = 0; i < kHints; i++) {
        wlan_scan_hint &e = p.hints[i];
        e.freq = (uint16_t)(i < kOwnChan ? 5995 : 6015 + 20 * (i % 8));
        e.flags = WLAN_SCAN_HINT_BSSID;
        const uint8_t b[6] = {0x02, 0x66, 0, 0, (uint8_t)(i >> 8), (uint8_t)i};
        memcpy(e.bssid, b, 6);
    }
    p.num_hints = kHints;
}

BENCH_OP uint32_t bench_op_rnr_handler_full(wlan_scan_handle *h, const wlan_rnr_record *r)
{
    return wlan_scan_rnr_handler(h, r, nullptr, 0);
}

BENCH_OP uint32_t bench_op_plain_bssid_scan_72(const wlan_scan_hint *hints, const uint8_t *bssid)
{
    for (uint32_t i = 0; i < kHints; i++)
        if (memcmp(hints[i].bssid, bssid, 6) == 0)
            return i;
    return kHints;
}

void BM_ScanRnrHandler_FullCache(benchmark::State &state)
{
    bench::state_guard keep;
    const wlan_scan_time_fn saved = wlan_scan_time_ms;
    wlan_scan_time_ms = fixed_ms6;
    rig6_up();
    bench::log_set(state.range(0) != 0);
    wlan_rnr_record r{};
    r.present = WLAN_RNR_HAS_BSSID;
    r.freq = 5995;
    const uint8_t b[6] = {0x02, 0x66, 0, 0, 0x7F, 0x7F};
    memcpy(r.bssid, b, 6);
    uint32_t code = 0;
    for (auto _ : state)
        code |= bench_op_rnr_handler_full(&g_rig6.h, &r);
    bench::log_set(false);
    wlan_scan_time_ms = saved;
    if (code != WLAN_SCAN_RNR_CACHE_FULL || g_rig6.h.params.num_hints != kHints)
        state.SkipWithError("the record did not walk the full cache to its refusal");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScanRnrHandler_FullCache)->Arg(0)->Arg(1)->ArgName("log");

void BM_ScanRnrPlainBssidScan72(benchmark::State &state)
{
    rig6_up();
    const uint8_t b[6] = {0x02, 0x66, 0, 0, 0x7F, 0x7F};
    uint32_t at = 0;
    for (auto _ : state)
        at |= bench_op_plain_bssid_scan_72(g_rig6.h.params.hints, b);
    if (at != kHints)
        state.SkipWithError("the compare did not reach the end");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScanRnrPlainBssidScan72);
BENCH_RATIO("BM_ScanRnrHandler_FullCache/log:0", "BM_ScanRnrPlainBssidScan72", "vs_plain");

/* ---- multi-link ------------------------------------------------------------------------ */

constexpr uint32_t kMld = WLAN_SCAN_MLO_CACHE;

void mld_of(uint32_t i, uint8_t out[6])
{
    const uint8_t m[6] = {0x02, 0x4D, 0x4C, 0x44, (uint8_t)(i >> 8), (uint8_t)i};
    memcpy(out, m, 6);
}

void rig_mlo_up()
{
    g_rig6.up(0);
    wlan_scan_params &p = g_rig6.h.params;
    p.mlo_probe_word = 1;
    for (uint32_t i = 0; i < kMld; i++) {
        mld_of(i, p.mlo_cache[i].ml_addr);
        p.mlo_cache[i].prof_bmap = 0x1;
    }
    p.num_mlo_cache = kMld;
}

std::vector<uint8_t> mlo_beacon()
{
    uint8_t last[6];
    mld_of(kMld - 1, last);
    static const uint8_t ap[6] = {0x02, 0x55, 0, 0, 0, 1};
    std::vector<uint8_t> f = test_support::bss_frame(
        0x80, ap, "ml-bench", 6, {test_support::ml_basic_element(last, 0, 0), std::vector<uint8_t>{221, 40}});
    f.resize(120, 0x11);
    return f;
}

BENCH_OP uint32_t bench_op_mlo_hdlr_full(wlan_scan_handle *h, const uint8_t *f, uint32_t n)
{
    return wlan_scan_bcn_mlo_hdlr(h, f, n);
}

BENCH_OP uint32_t bench_op_plain_mld_scan_128(const wlan_scan_mlo_ent *c, const uint8_t *addr)
{
    for (uint32_t i = 0; i < kMld; i++)
        if (memcmp(c[i].ml_addr, addr, 6) == 0)
            return i;
    return kMld;
}

void BM_ScanMloHdlr_FullCache(benchmark::State &state)
{
    bench::state_guard keep;
    rig_mlo_up();
    bench::log_set(state.range(0) != 0);
    const std::vector<uint8_t> f = mlo_beacon();
    uint32_t probes = 0;
    for (auto _ : state)
        probes |= bench_op_mlo_hdlr_full(&g_rig6.h, f.data(), (uint32_t)f.size());
    bench::log_set(false);
    if (probes != 0 || g_rig6.h.params.num_mlo_cache != kMld || g_rig6.h.params.mlo_cache[kMld - 1].prof_bmap != 0x1)
        state.SkipWithError("the beacon did not match the last cached address");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScanMloHdlr_FullCache)->Arg(0)->Arg(1)->ArgName("log");

void BM_ScanMloPlainAddrScan128(benchmark::State &state)
{
    rig_mlo_up();
    uint8_t last[6];
    mld_of(kMld - 1, last);
    uint32_t at = 0;
    for (auto _ : state)
        at |= bench_op_plain_mld_scan_128(g_rig6.h.params.mlo_cache, last);
    if (at != kMld - 1)
        state.SkipWithError("the compare did not find the last address");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScanMloPlainAddrScan128);
BENCH_RATIO("BM_ScanMloHdlr_FullCache/log:0", "BM_ScanMloPlainAddrScan128", "vs_plain");

}  // namespace
