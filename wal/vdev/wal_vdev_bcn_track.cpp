/*
 * Station beacon tracking and the vdev's TSF (see wal_vdev_bcn_track.h).
 *
 * Each vdev id has, here, two scalar histories (primary and secondary) and
 * two per-chain histories, each a ring of 10 entries per source with its
 * write index, and two smoothed-average blocks.  The trimmed average walks
 * back from the last entry written over the vdev's rssi_depth entries.
 *
 * The chain preference lives in the transmit configuration's flags: bit 3
 * enables it, bits 4 and 5 hold the choice (0 undecided, 1 chain 0, 2
 * chain 1) and bits 6 to 8 the margin in dB that the other chain must pass
 * before the choice switches.
 *
 * The hardware beacon miss of a BSS slot delays the wake-up of the slot's
 * started stations (wal_vdev_sta_hwbmiss_delay, bound to the slot's
 * interrupt); the expiry of the delay-wake timer sends vdev event 0x20 to
 * every started station of that slot.
 */
#include "wal/wal_vdev_bcn_track.h"
#include "wal/wal_vdev_bcn_track_testing.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_beacon.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_vdev.h"
#include "whal/whal_tsf.h"

#define WAL_BT_LOG_MODULE 5u
#define WAL_BT_LOG_INFO 3u

namespace {

struct rssi_entry {
    uint8_t valid;
    int8_t rssi;
};
struct scalar_hist {
    uint8_t idx[WAL_RSSI_SOURCES];
    rssi_entry e[WAL_RSSI_SOURCES][WAL_RSSI_RING];
};
struct chain_entry {
    uint8_t valid[WAL_BCN_RSSI_CHAINS];
    int8_t rssi[WAL_BCN_RSSI_CHAINS];
};
struct chain_hist {
    uint8_t idx[WAL_RSSI_SOURCES];
    chain_entry e[WAL_RSSI_SOURCES][WAL_RSSI_RING];
};
struct track {
    scalar_hist scalar[2];
    chain_hist chain[2];
    wal_rssi_smooth smooth[2];
};

track g_track[WAL_VDEV_ID_LIMIT];

track *track_of(const wal_vdev *v)
{
    return v != nullptr && v->vdev_id < WAL_VDEV_ID_LIMIT ? &g_track[v->vdev_id] : nullptr;
}

uint32_t depth(const wal_vdev *v) { return v->rssi_depth < WAL_RSSI_RING ? v->rssi_depth : WAL_RSSI_RING; }

/* Sum, count and extremes of the valid values walking back from the last
 * entry written; the mean as the module block says. */
struct acc {
    int32_t sum = 0, lo = 0, hi = 0;
    uint32_t n = 0;
    void add(int32_t x)
    {
        sum += x;
        lo = n == 0 || x < lo ? x : lo;
        hi = n == 0 || x > hi ? x : hi;
        n++;
    }
    int32_t mean() const
    {
        if (n == 0)
            return -1;
        if (n < 3)
            return sum / (int32_t)n;
        return (sum - lo - hi) / (int32_t)(n - 2);
    }
};

uint32_t back(uint32_t idx, uint32_t k) { return (idx + WAL_RSSI_RING - 1u - k % WAL_RSSI_RING) % WAL_RSSI_RING; }

bool started_sta(const wal_vdev *v)
{
    return v->vdev_type == WAL_VDEV_TYPE_STA && (v->flags & WAL_VDEV_FLAG_STARTED) != 0;
}

int8_t smooth_step(int8_t old, int32_t x) { return (int8_t)((3 * (int32_t)old + 2 + x) / 4); }

}  // namespace

/* ---- TSF ---------------------------------------------------------------------------- */

uint64_t wal_vdev_get_tsf64(wal_vdev *vdev)
{
    if (vdev == nullptr || vdev->pdev == nullptr)
        return 0;
    whal_dev *h = vdev->pdev->whal;
    if (vdev->vdev_type == WAL_VDEV_TYPE_MONITOR)
        return 0;
    if (vdev->vdev_type == WAL_VDEV_TYPE_AP && (vdev->flags & WAL_VDEV_FLAG_UP) == 0)
        return whal_get_tsf64(h, 1);
    if (vdev->tsf_id <= 1)
        return whal_get_tsf64(h, vdev->tsf_id);
    if (vdev->vdev_type == WAL_VDEV_TYPE_STA && vdev->sta_time != nullptr)
        return vdev->sta_time->sta_bss_tstamp +
               (wal_pdev_get_global_tsf64(vdev->pdev) - vdev->sta_time->time_at_sta_bss_tstamp);
    cmnos_error_trace_record();
    return 0;
}

uint32_t wal_vdev_get_tsf32(wal_vdev *vdev) { return (uint32_t)wal_vdev_get_tsf64(vdev); }

/* ---- histories ---------------------------------------------------------------------- */

void wal_vdev_record_beacon_rssi(wal_vdev *vdev, uint32_t source, int32_t rssi, uint32_t secondary)
{
    track *t = track_of(vdev);
    if (t == nullptr || vdev->vdev_type != WAL_VDEV_TYPE_STA || source >= WAL_RSSI_SOURCES || rssi == WAL_RSSI_NONE ||
        rssi < -128 || rssi > 127)
        return;
    scalar_hist &h = t->scalar[secondary != 0];
    uint8_t &i = h.idx[source];
    h.e[source][i] = {1, (int8_t)rssi};
    i = (uint8_t)((i + 1u) % WAL_RSSI_RING);
    wal_vdev_rssi_smooth(vdev, source, 0, rssi, nullptr, secondary);
}

void wal_vdev_record_chain_rssi(wal_vdev *vdev, uint32_t source, const int8_t rssi[WAL_BCN_RSSI_CHAINS])
{
    track *t = track_of(vdev);
    if (t == nullptr || rssi == nullptr || source >= WAL_RSSI_SOURCES ||
        (vdev->vdev_type != WAL_VDEV_TYPE_AP && vdev->vdev_type != WAL_VDEV_TYPE_STA))
        return;
    wal_vdev_rssi_smooth(vdev, source, 1, WAL_RSSI_NONE, rssi, 0);
    if (source == 1 && vdev->vdev_type == WAL_VDEV_TYPE_AP && vdev->peer_bk != nullptr &&
        vdev->peer_bk->peer_count == 1 && vdev->txcfg != nullptr) {
        if ((vdev->txcfg->txcfg_flags & 1u << 3) != 0 && rssi[0] != WAL_RSSI_NONE && rssi[1] != WAL_RSSI_NONE)
            wal_vdev_chain_pref_update(vdev, &t->smooth[0]);
        else
            vdev->txcfg->txcfg_flags &= ~(3u << 4);
    }
    chain_hist &h = t->chain[0];
    uint8_t &i = h.idx[source];
    chain_entry &e = h.e[source][i];
    for (uint32_t c = 0; c < WAL_BCN_RSSI_CHAINS; c++) {
        e.valid[c] = rssi[c] != WAL_RSSI_NONE;
        e.rssi[c] = rssi[c];
    }
    i = (uint8_t)((i + 1u) % WAL_RSSI_RING);
}

int32_t wal_vdev_beacon_rssi_avg_ex(wal_vdev *vdev, uint32_t source, uint8_t per_chain_out[WAL_BCN_RSSI_CHAINS],
                                    uint32_t per_chain)
{
    track *t = track_of(vdev);
    if (t == nullptr || source >= WAL_RSSI_SOURCES || !started_sta(vdev))
        return 0;
    const uint32_t n = depth(vdev);
    const scalar_hist &s = t->scalar[0];
    acc a;
    for (uint32_t k = 0; k < n; k++) {
        const rssi_entry &e = s.e[source][back(s.idx[source], k)];
        if (e.valid)
            a.add(e.rssi);
    }
    if (per_chain != 0 && per_chain_out != nullptr) {
        const chain_hist &h = t->chain[0];
        for (uint32_t c = 0; c < WAL_BCN_RSSI_CHAINS; c++) {
            acc ac;
            for (uint32_t k = 0; k < n; k++) {
                const chain_entry &e = h.e[source][back(h.idx[source], k)];
                if (e.valid[c])
                    ac.add(e.rssi[c]);
            }
            per_chain_out[c] = (uint8_t)ac.mean();
        }
    }
    return a.mean();
}

int32_t wal_vdev_beacon_rssi_avg(wal_vdev *vdev, uint32_t source)
{
    return wal_vdev_beacon_rssi_avg_ex(vdev, source, nullptr, 0);
}

/* ---- smoothing and the chain preference ------------------------------------------------ */

wal_rssi_smooth *wal_vdev_rssi_smooth_get(wal_vdev *vdev, uint32_t secondary)
{
    track *t = track_of(vdev);
    return t != nullptr ? &t->smooth[secondary != 0] : nullptr;
}

void wal_vdev_rssi_smooth(wal_vdev *vdev, uint32_t source, uint32_t per_chain, int32_t rssi,
                          const int8_t chain_rssi[WAL_BCN_RSSI_CHAINS], uint32_t secondary)
{
    track *t = track_of(vdev);
    if (t == nullptr || source >= WAL_RSSI_SOURCES)
        return;
    wal_rssi_smooth &b = t->smooth[secondary != 0];
    const uint32_t now = (uint32_t)cmnos_time_us();
    if (per_chain == 0) {
        if (rssi == WAL_RSSI_NONE || rssi < -128 || rssi > 127)
            return;
        b.rssi = b.has_rssi ? smooth_step(b.rssi, rssi) : (int8_t)rssi;
        b.has_rssi = 1;
        b.time = now;
        return;
    }
    if (chain_rssi == nullptr)
        return;
    for (uint32_t c = 0; c < WAL_BCN_RSSI_CHAINS; c++) {
        if (chain_rssi[c] == WAL_RSSI_NONE)
            continue;
        int8_t &s = b.src[source].chain[c];
        s = b.src[source].has_chain[c] ? smooth_step(s, chain_rssi[c]) : chain_rssi[c];
        b.src[source].has_chain[c] = 1;
    }
    b.src[source].time = now;
}

void wal_vdev_chain_pref_update(wal_vdev *vdev, const wal_rssi_smooth *smoothed)
{
    if (vdev == nullptr || smoothed == nullptr || vdev->txcfg == nullptr)
        return;
    uint32_t &f = vdev->txcfg->txcfg_flags;
    const uint32_t cur = f >> 4 & 3u;
    const int32_t c0 = smoothed->src[1].chain[0], c1 = smoothed->src[1].chain[1];
    const int32_t margin = (int32_t)(f >> 6 & 7u);
    uint32_t next = cur;
    if (cur == 0)
        next = c0 >= c1 ? 1u : 2u;
    else if (cur == 1 && c1 - c0 > margin)
        next = 2;
    else if (cur == 2 && c0 - c1 > margin)
        next = 1;
    if (next == cur)
        return;
    f = (f & ~(3u << 4)) | next << 4;
    wal_vdev_event evt = {};
    evt.event = WAL_VDEV_EVT_CHAIN_PREF;
    evt.data[0] = (uint8_t)next;
    wal_vdev_deliver_event(vdev, &evt, WAL_VDEV_EVT_CHAIN_PREF);
}

void wal_vdev_rssi_history_reset(wal_vdev *vdev)
{
    track *t = track_of(vdev);
    if (t == nullptr)
        return;
    memset(&t->scalar, 0, sizeof(t->scalar));
    memset(&t->chain, 0, sizeof(t->chain));
    vdev->rssi_depth = WAL_RSSI_RING;
}

void wal_vdev_bcn_track_reset(void) { memset(g_track, 0, sizeof(g_track)); }

/* ---- beacon-miss delay ------------------------------------------------------------------- */

uint32_t wal_vdev_sta_hwbmiss_delay(wal_pdev *pdev, uint32_t slot)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_VDEV_MAX_PDEVS || pdev->vdev_table == nullptr)
        return 0;
    for (uint32_t i = 0; i < pdev->max_vdevs; i++) {
        wal_vdev *v = (wal_vdev *)pdev->vdev_table[i];
        if (v == nullptr || !started_sta(v) || v->bss_id[pdev->mac_id] != slot)
            continue;
        const uint32_t diff = (uint32_t)wal_vdev_get_bss_tsf64(v) - wal_vdev_get_tsf32(v);
        const uint32_t mac = (uint32_t)wal_vdev_get_tsf_by_slot(pdev, v->tsf_id);
        const uint32_t lo = diff < mac ? diff : mac;
        const uint32_t timeout = (lo > WAL_HWBMISS_MIN_US ? lo : WAL_HWBMISS_MIN_US) - WAL_HWBMISS_MIN_US;
        WLAN_LOG(WAL_BT_LOG_MODULE, WAL_BT_LOG_INFO, "start hwbmiss delay wake tmr, timeout:%d", timeout);
        /* A timer still on another thread's list is left to it. */
        if (!wal_vdev_delay_wake_disarm(v))
            continue;
        plat_timer_arm(&v->delay_wake_timer, timeout, 0);
        v->delay_wake_owner = cmnos_thread_get_current();
        v->flags2 |= WAL_VDEV_FLAGS2_DELAY_WAKE_ARMED;
    }
    return 0;
}

bool wal_vdev_delay_wake_disarm(wal_vdev *vdev)
{
    if (vdev == nullptr || !(vdev->flags2 & WAL_VDEV_FLAGS2_DELAY_WAKE_ARMED))
        return true;
    if (vdev->delay_wake_owner != nullptr && vdev->delay_wake_owner != cmnos_thread_get_current()) {
        __atomic_store_n(&vdev->delay_wake_cancel, 1, __ATOMIC_RELEASE);
        return false;
    }
    cmnos_timer_disarm(&vdev->delay_wake_timer);
    vdev->delay_wake_owner = nullptr;
    __atomic_store_n(&vdev->delay_wake_cancel, 0, __ATOMIC_RELEASE);
    vdev->flags2 &= (uint8_t)~WAL_VDEV_FLAGS2_DELAY_WAKE_ARMED;
    return true;
}

void wal_vdev_delay_wake_timer_fn(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    wal_vdev *vdev = (wal_vdev *)(uintptr_t)arg;
    if (vdev == nullptr || vdev->pdev == nullptr || vdev->pdev->mac_id >= WAL_VDEV_MAX_PDEVS)
        return;
    wal_pdev *pdev = vdev->pdev;
    const uint32_t slot = vdev->bss_id[pdev->mac_id];
    vdev->flags2 &= (uint8_t)~WAL_VDEV_FLAGS2_DELAY_WAKE_ARMED;
    vdev->delay_wake_owner = nullptr;
    if (__atomic_exchange_n(&vdev->delay_wake_cancel, 0, __ATOMIC_ACQ_REL) != 0)
        return;
    for (uint32_t i = 0; pdev->vdev_table != nullptr && i < pdev->max_vdevs; i++) {
        wal_vdev *v = (wal_vdev *)pdev->vdev_table[i];
        if (v == nullptr || !started_sta(v) || v->bss_id[pdev->mac_id] != slot)
            continue;
        wal_vdev_event evt = {};
        evt.event = WAL_VDEV_EVT_BMISS_DELAY_END;
        wal_vdev_deliver_event(v, &evt, WAL_VDEV_EVT_BMISS_DELAY_END);
    }
}
