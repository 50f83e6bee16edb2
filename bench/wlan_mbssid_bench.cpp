/*
 * A transmitting access point's Multiple BSSID elements per beacon: the
 * refresh (wlan_mbssid_update_ie) of a template with 1, 8 and 16 profiles,
 * each profile's vdev a started non-transmitted vdev of the set whose DTIM
 * count goes into its profile, beside the plain build's copy of the same
 * elements (a memcpy).  Each run checks that every refresh wrote the
 * template's bytes with each profile's DTIM Count set from its vdev (a
 * profile without its vdev takes a shorter path).  The operations are
 * bench_op_ functions, so bench/icount.py counts their instructions.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_util.h"
#include "wlan/offload/wlan_mbssid.h"
#include "wlan/vdev/wlan_vdev.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev_up.h"

namespace {

constexpr uint32_t kMaxProfiles = 16;
constexpr uint8_t kMaxInd = 5;
constexpr uint32_t kOut = 2048;

/* The set: transmitting vdev 0 (BSSID ...:20) and non-transmitted vdevs 1
 * to n (BSSIDs ...:21 on, profile indexes 1 to n). */
struct set_rig {
    wlan_ctx dev{};
    wlan_vdev vdevs[kMaxProfiles + 1]{};
    wlan_bss_info bss[kMaxProfiles + 1]{};
    wlan_beacon_ctx core[kMaxProfiles + 1]{};
    wlan_ctx *saved = nullptr;
    std::vector<uint8_t> tmpl; /* the template's Multiple BSSID elements */

    explicit set_rig(uint32_t n)
    {
        saved = g_pdev_p;
        dev.res_cfg.num_vdevs = WLAN_VDEV_TBL_SLOTS;
        for (uint32_t i = 0; i <= n; i++) {
            wlan_vdev &v = vdevs[i];
            v.vdev_id = (uint8_t)i;
            v.vdev_state = WLAN_VDEV_STATE_ACTIVE;
            v.vdev_flags = i == 0 ? WLAN_VDEV_FLAG_MBSSID_TX : WLAN_VDEV_FLAG_MBSSID_NON_TX;
            v.mac_id = 0;
            const uint8_t b[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, (uint8_t)(0x20 + i)};
            memcpy(bss[i].bssid, b, 6);
            v.bss_info = &bss[i];
            core[i].dtim_period = (uint16_t)(1 + i % 3);
            core[i].dtim_count = (uint16_t)(i % 3);
            core[i].mbssid_joined = 1;
            v.bcn_core = &core[i];
            dev.vdev_tbl[i] = &v;
        }
        g_pdev_p = &dev;
        /* Profiles {83 cap, SSID "bssN", 85 {index, period, 0xFF}}, as
         * many to an element as fit. */
        size_t open = 0;
        bool have = false;
        for (uint32_t i = 1; i <= n; i++) {
            std::vector<uint8_t> sub = {0, 17};
            sub.insert(sub.end(), {83, 2, 1, 0});
            sub.insert(sub.end(), {0, 4, 'b', 's', 's', (uint8_t)('a' + i)});
            sub.insert(sub.end(), {85, 3, (uint8_t)i, (uint8_t)(1 + i % 3), 0xFF});
            sub.insert(sub.end(), {221, 0});
            if (!have || tmpl.size() - open + sub.size() > 255) {
                open = tmpl.size();
                tmpl.insert(tmpl.end(), {71, 1, kMaxInd});
                have = true;
            }
            tmpl.insert(tmpl.end(), sub.begin(), sub.end());
            tmpl[open + 1] = (uint8_t)(tmpl.size() - open - 2);
        }
    }
    ~set_rig() { g_pdev_p = saved; }
};

BENCH_OP uint32_t bench_op_mbssid_refresh(set_rig *r, uint8_t *out)
{
    wlan_mbssid_refresh_ctx c;
    wlan_mbssid_refresh_init(&c, out, kOut, 1);
    uint32_t used = 0;
    return wlan_mbssid_update_ie(r->tmpl.data(), (uint32_t)r->tmpl.size(), &c, 0, &r->vdevs[0], &used);
}

BENCH_OP uint32_t bench_op_mbssid_copy(const set_rig *r, uint8_t *out)
{
    memcpy(out, r->tmpl.data(), r->tmpl.size());
    return (uint32_t)r->tmpl.size();
}

/* Every profile's DTIM Count is its vdev's. */
bool counts_set(const set_rig &r, const uint8_t *out, uint32_t n, uint32_t profiles)
{
    uint32_t seen = 0;
    for (uint32_t i = 0; i + 4 < n; i++)
        if (out[i] == 85 && out[i + 1] == 3 && out[i + 2] >= 1 && out[i + 2] <= profiles) {
            if (out[i + 4] != r.core[out[i + 2]].dtim_count)
                return false;
            seen++;
        }
    return seen == profiles;
}

/* range(0): profiles; range(1): 0 the plain copy, 1 the refresh. */
void BM_MbssidBeacon(benchmark::State &state)
{
    const uint32_t profiles = (uint32_t)state.range(0);
    const bool refresh = state.range(1) != 0;
    set_rig r(profiles);
    std::vector<uint8_t> out(kOut);
    uint64_t good = 0;
    for (auto _ : state) {
        const uint32_t n = refresh ? bench_op_mbssid_refresh(&r, out.data()) : bench_op_mbssid_copy(&r, out.data());
        if (n == r.tmpl.size() && (!refresh || counts_set(r, out.data(), n, profiles)))
            good++;
        benchmark::DoNotOptimize(out.data());
    }
    if (good != state.iterations())
        state.SkipWithError("a beacon's elements did not come out whole and refreshed");
}
BENCHMARK(BM_MbssidBeacon)->Args({1, 0})->Args({1, 1})->Args({8, 0})->Args({8, 1})->Args({16, 0})->Args({16, 1});
BENCH_RATIO("BM_MbssidBeacon/1/1", "BM_MbssidBeacon/1/0", "Multiple BSSID refresh, 1 profile, vs copy");
BENCH_RATIO("BM_MbssidBeacon/8/1", "BM_MbssidBeacon/8/0", "Multiple BSSID refresh, 8 profiles, vs copy");
BENCH_RATIO("BM_MbssidBeacon/16/1", "BM_MbssidBeacon/16/0", "Multiple BSSID refresh, 16 profiles, vs copy");

}  // namespace
