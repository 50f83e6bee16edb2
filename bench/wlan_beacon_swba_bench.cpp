/*
 * The firmware's beacons at the software beacon alert: one beacon is the
 * alert (wlan_beacon_tx_offload_swba for the vdev), the frame built from
 * the template slot into the vdev's beacon buffer, the hand-over and the
 * beacon's completion (wlan_beacon_tx_completion_handler).  Templates of
 * 300, 1500 and 3000 bytes (the host's maximum beacon size is the
 * template's, so the whole beacon goes out); the two larger ones carry a
 * full TIM element (a 251-byte partial virtual bitmap: AIDs 1 to 2007),
 * and so does each of their beacons: the power-save state reports frames
 * queued for those AIDs;
 * the hand-over is caught in place of wlan_mgmt_local_send (the WAL's
 * transmit path has its own benchmarks).  Beside it in the same run, the
 * plain alternative: a memcpy of the template into a buffer.  A second
 * benchmark sends sixteen access points' beacons per alert (each holds its
 * beacon buffer: the first four from the beacon reserve, the others from
 * the management pool when their contexts are made) and reports the p50
 * and p99 of the alert with its sixteen completions.  Each checks that
 * every alert handed over a whole beacon per access point whose TIM
 * carries the DTIM count of that beacon (the count steps 2, 1, 0, 2, ...
 * as the beacons go), and reports the firmware allocations per beacon
 * (management buffers, the beacon offload's pools and the allocator's
 * arenas, before and after the run): the path allocates nothing.
 *
 * The device is built as the unit tests build it (wlan_dev_rig); the
 * templates go in through the image's WMI parser and the template command.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "bench/wlan_dev_rig.h"
#include "host/wmi_host_bcn_tmpl.h"
#include "hostif/wmi/wmi_tlv.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/pool_mgr_api.h"
#include "wal/wal_beacon.h"
#include "wal/wal_pdev.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/beacon/wlan_beacon_tx_offload.h"
#include "wlan/beacon/wlan_beacon_tx_offload_build.h"
#include "wlan/beacon/wlan_beacon_tx_offload_testing.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi_testing.h"
#include "wlan/powersave/wlan_powersave_ap.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_vdev_up.h"
#include "wlan/wlan_vdev_up_testing.h"

namespace {

/* The access points of the alert benchmark with many beacons. */
constexpr uint32_t kManyAps = 16;
constexpr uint32_t kMaxAps = kManyAps;
constexpr uint32_t kDtimPeriod = 3;

/* Beacons handed over since start, and those of them that were whole and
 * whose TIM carried the DTIM count of the vdev's previous beacon stepped
 * down by one. */
uint64_t g_sent = 0;
uint64_t g_good = 0;
uint32_t g_tim_at = 0;
uint32_t g_len = 0;
uint8_t g_last_dtim[kMaxAps + 1];

/* The power-save state of the full TIM: frames queued for AIDs 1 to 2007,
 * no group frames. */
uint32_t full_tim_update(wal_vdev *, uint8_t *bm, uint32_t len)
{
    for (uint32_t i = 0; i < len && i < BCN_TIM_PVB_MAX; i++)
        bm[i] = (uint8_t)(bm[i] | (i == 0 ? 0xFEu : 0xFFu));
    return 0;
}
uint32_t no_group(const wal_vdev *, uint32_t) { return 0; }
void no_delivery(wal_vdev *, uint32_t, uint32_t, uint32_t) {}
const wlan_ps_ap_ops k_full_tim = {no_group, no_delivery, full_tim_update};

int32_t caught_send(wlan_vdev *v, wlan_peer *, uint32_t, kbf *buf, int32_t, int32_t, const wlan_mgmt_local_tx_params *)
{
    const uint8_t *f = kbf_frame(buf);
    benchmark::DoNotOptimize(f);
    g_sent++;
    if (v->vdev_id <= kMaxAps && kbf_len(buf) == g_len && f[g_tim_at] == 5) {
        const uint8_t d = f[g_tim_at + 2];
        uint8_t &last = g_last_dtim[v->vdev_id];
        if (d == (last + kDtimPeriod - 1u) % kDtimPeriod)
            g_good++;
        last = d;
    }
    return 0;
}

/* A beacon template of exactly len bytes; with full_tim its TIM element
 * carries AIDs 1 to 2007. */
host::wmi_bcn_frame beacon_of(uint32_t len, bool full_tim)
{
    host::wmi_bcn_frame_params p;
    host::wmi_bcn_frame f = host::wmi_bcn_frame_build(p);
    if (full_tim) {
        std::vector<uint8_t> &b = f.bytes;
        const uint32_t at = f.tim_offset;
        const uint32_t old = 2u + b[at + 1];
        std::vector<uint8_t> tim = {5, 254, 0, 1, 0};
        tim.insert(tim.end(), 251, 0xFF);
        tim[5] = 0xFE; /* AID 0 is the group bit's */
        b.erase(b.begin() + at, b.begin() + at + old);
        b.insert(b.begin() + at, tim.begin(), tim.end());
    }
    while (f.bytes.size() < len) {
        const uint32_t left = len - (uint32_t)f.bytes.size();
        const uint32_t body = left - 2 > 255 ? (left - 257 == 1 ? 254 : 255) : left - 2;
        host::wmi_bcn_frame_add_ie(f.bytes, 221, std::vector<uint8_t>(body, 0x11));
    }
    return f;
}

struct allocs {
    uint32_t mgmt = 0, mgmt_small = 0, pools = 0;
    uint32_t arena_allocs[CMNOS_ALLOCRAM_ARENAS] = {}; /* allocations made since the rig started */

    static allocs now()
    {
        allocs a;
        a.mgmt = wlan_mgmt_buf_free_count(0);
        a.mgmt_small = wlan_mgmt_buf_free_count(1);
        const bcn_offld_pools *p = wlan_bcn_offld_pools();
        for (const pool_mgr_pool *q : {p->ctxt, p->slot1, p->cb_rec, p->tmpl, p->prb})
            a.pools += q != nullptr ? q->free_count : 0;
        for (uint32_t i = 0; i < CMNOS_ALLOCRAM_ARENAS; i++)
            a.arena_allocs[i] = cmnos_allocram_arena_get(i)->num_allocs;
        return a;
    }
    /* Allocations from before to after: buffers and pool records taken,
     * arena allocations made. */
    static uint32_t between(const allocs &b, const allocs &a)
    {
        uint32_t n = 0;
        n += b.mgmt > a.mgmt ? b.mgmt - a.mgmt : 0;
        n += b.mgmt_small > a.mgmt_small ? b.mgmt_small - a.mgmt_small : 0;
        n += b.pools > a.pools ? b.pools - a.pools : 0;
        for (uint32_t i = 0; i < CMNOS_ALLOCRAM_ARENAS; i++)
            n += a.arena_allocs[i] - b.arena_allocs[i];
        return n;
    }
};

/* Aps access points (vdevs 0 to Aps - 1) and one vdev more. */
template <uint32_t Aps>
struct rig : bench::wlan_dev_rig<1, Aps + 1> {
    static constexpr uint32_t kVdevs = Aps + 1;
    using base = bench::wlan_dev_rig<1, Aps + 1>;
    using base::dev;
    using base::wal_vdevs;
    bench::state_guard guard;
    wlan_bss_info bss[kVdevs]{};
    wlan_beacon_ctx core[kVdevs]{};

    bool up(uint32_t tmpl_len, bool full_tim)
    {
        if (!this->dev_up(WLAN_IC_OPMODE_AP, WLAN_IC_OPMODE_AP))
            return false;
        wmi_tlv_parsed_tbl_setup();
        wlan_vdev_up_reset();
        wlan_bcn_offload_reset();
        wlan_beacon_tx_offload_wmi_reset();
        wlan_buf_forget();
        wal_pdev *wp = dev->pdevs[0]->wal_dev;
        memset(wp->pdev_tsf_id_map, 0xFF, sizeof(wp->pdev_tsf_id_map));
        memset(wp->pdev_bss_id_map, 0xFF, sizeof(wp->pdev_bss_id_map));
        wp->cur_chan.mhz = 5180;
        /* The host's maximum beacon size: the whole template goes out. */
        wlan_vdev_up_cfg_get()->max_bcn_size = tmpl_len;
        (void)wlan_beacon_offload_init(dev, kVdevs);
        wlan_bcn_send_fn_set(caught_send);
        wlan_ps_ap_ops_set(full_tim ? &k_full_tim : nullptr);
        const host::wmi_bcn_frame f = beacon_of(tmpl_len, full_tim);
        g_tim_at = f.tim_offset;
        g_len = tmpl_len;
        for (uint32_t i = 0; i < Aps; i++) {
            wlan_vdev *v = dev->vdev_tbl[i];
            v->vdev_state |= WLAN_VDEV_STATE_ACTIVE;
            v->mac_id = 0;
            v->dev = dev;
            bss[i].chan_mhz = 5180;
            bss[i].bcn_intval = 100;
            v->bss_info = &bss[i];
            core[i].bcn_intval = 100;
            core[i].dtim_period = kDtimPeriod;
            v->bcn_core = &core[i];
            wal_vdevs[i].pdev = wp;
            wal_vdevs[i].vdev_type = WAL_VDEV_TYPE_AP;
            wal_vdevs[i].tsf_id = WAL_VDEV_SLOT_NONE;
            wal_vdevs[i].flags |= WAL_VDEV_FLAG_UP | WAL_VDEV_FLAG_BIT21;
            for (uint32_t &b : wal_vdevs[i].bss_id)
                b = WAL_VDEV_SLOT_NONE;
            host::wmi_bcn_tmpl_params t;
            t.vdev_id = i;
            t.tim_offset = f.tim_offset;
            t.frame = f.bytes;
            std::vector<uint8_t> msg = host::wmi_bcn_tmpl_tlvs(t);
            const uint32_t len = (uint32_t)msg.size();
            msg.resize(msg.size() + 512, 0);
            wmi_parsed_ent *ents = nullptr;
            if (wmi_tlv_parse_cmd(msg.data(), len, (uint32_t)msg.size(), WMI_BCN_TMPL_CMDID, &ents) != 0)
                return false;
            wlan_beacon_tx_offload_wmi_handler(nullptr, WMI_BCN_TMPL_CMDID, ents, len);
            /* Each access point holds its beacon buffer. */
            if (wlan_bcn_ctxt(v) == nullptr || wlan_bcn_ctxt(v)->slots[0].len != tmpl_len ||
                wlan_bcn_ctxt(v)->bcn_buf == nullptr)
                return false;
        }
        return true;
    }
    /* One alert of the vdevs in map, and each beacon's completion. */
    void beacon(uint32_t map)
    {
        const uint32_t m[WLAN_BCN_MAP_WORDS_MAX] = {map};
        wlan_beacon_tx_offload_swba(dev, 0, m, 0);
        for (uint32_t i = 0; i < Aps; i++)
            if (map >> i & 1u) {
                bcn_ctxt *c = wlan_bcn_ctxt(dev->vdev_tbl[i]);
                wlan_beacon_tx_completion_handler(dev->vdev_tbl[i], c->bcn_buf, 0, nullptr);
            }
    }
    ~rig()
    {
        for (uint32_t i = 0; i < Aps; i++)
            if (bcn_ctxt *c = wlan_bcn_ctxt(dev->vdev_tbl[i])) {
                c->bcn_pending_count = 0;
                wlan_bcn_ctxt_free(dev->vdev_tbl[i]);
            }
        wlan_bcn_offload_reset();
        wlan_beacon_tx_offload_wmi_reset();
        wlan_vdev_up_reset();
        wlan_mgmt_buf_bcn_reserve_set(0, 0);
        wlan_ps_ap_ops_set(nullptr);
    }
};

BENCH_OP void bench_op_beacon_alert(rig<1> *r) { r->beacon(0x1); }
BENCH_OP void bench_op_beacon_tmpl_memcpy(uint8_t *out, const uint8_t *in, size_t n)
{
    memcpy(out, in, n);
    benchmark::ClobberMemory();
}

/* range(0): template bytes; range(1): 1 with the full TIM. */
void BM_BeaconAlertBuildCompletion(benchmark::State &state)
{
    rig<1> r;
    if (!r.up((uint32_t)state.range(0), state.range(1) != 0)) {
        state.SkipWithError("rig");
        return;
    }
    r.beacon(0x1);
    const allocs before = allocs::now();
    const uint64_t sent0 = g_sent, good0 = g_good;
    for (auto _ : state)
        bench_op_beacon_alert(&r);
    const allocs after = allocs::now();
    if (g_sent - sent0 != (uint64_t)state.iterations() || g_good - good0 != (uint64_t)state.iterations())
        state.SkipWithError("an alert handed over no whole beacon with its TIM's DTIM count stepped");
    state.counters["allocs_per_beacon"] =
        benchmark::Counter((double)allocs::between(before, after) / (double)state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BeaconAlertBuildCompletion)->Args({300, 0})->Args({1500, 1})->Args({3000, 1});

/* The plain alternative: the template copied into a buffer. */
void BM_BeaconTemplateMemcpy(benchmark::State &state)
{
    const host::wmi_bcn_frame f = beacon_of((uint32_t)state.range(0), state.range(1) != 0);
    std::vector<uint8_t> out(f.bytes.size());
    for (auto _ : state) {
        bench_op_beacon_tmpl_memcpy(out.data(), f.bytes.data(), f.bytes.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BeaconTemplateMemcpy)->Args({300, 0})->Args({1500, 1})->Args({3000, 1});

/* Sixteen access points per alert: p50 and p99 of one alert with its
 * sixteen completions. */
void BM_BeaconAlert16Vdevs(benchmark::State &state)
{
    rig<kManyAps> r;
    /* A 300-byte template has no room for the full TIM. */
    if (!r.up((uint32_t)state.range(0), state.range(0) >= 1500)) {
        state.SkipWithError("rig");
        return;
    }
    const uint32_t all = (1u << kManyAps) - 1u;
    r.beacon(all);
    std::vector<double> ns;
    ns.reserve(1u << 16);
    const allocs before = allocs::now();
    const uint64_t sent0 = g_sent, good0 = g_good;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        r.beacon(all);
        const auto t1 = std::chrono::steady_clock::now();
        if (ns.size() < ns.capacity())
            ns.push_back((double)std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
    }
    const allocs after = allocs::now();
    state.counters["beacons_per_alert"] = (double)(g_sent - sent0) / (double)state.iterations();
    if (g_sent - sent0 != (uint64_t)state.iterations() * kManyAps ||
        g_good - good0 != (uint64_t)state.iterations() * kManyAps)
        state.SkipWithError("an alert handed over fewer whole beacons with their DTIM counts stepped than its access "
                            "points");
    std::sort(ns.begin(), ns.end());
    if (!ns.empty()) {
        state.counters["p50_ns"] = ns[ns.size() / 2];
        state.counters["p99_ns"] = ns[ns.size() * 99 / 100];
    }
    state.counters["allocs_per_beacon"] =
        benchmark::Counter((double)allocs::between(before, after) / (double)(state.iterations() * kManyAps));
    state.SetItemsProcessed(state.iterations() * kManyAps);
}
BENCHMARK(BM_BeaconAlert16Vdevs)->Arg(300)->Arg(1500)->Arg(3000);

/* The plain alternative of one alert: the sixteen templates copied. */
void BM_BeaconTemplateMemcpy16(benchmark::State &state)
{
    const host::wmi_bcn_frame f = beacon_of((uint32_t)state.range(0), state.range(0) >= 1500);
    std::vector<uint8_t> out(f.bytes.size() * kManyAps);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kManyAps; i++)
            memcpy(out.data() + i * f.bytes.size(), f.bytes.data(), f.bytes.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kManyAps);
}
BENCHMARK(BM_BeaconTemplateMemcpy16)->Arg(300)->Arg(1500)->Arg(3000);

}  // namespace
