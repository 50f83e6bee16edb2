/*
 * A vdev's statistics record and its small TSF, proxy and flush services
 * (see wal_vdev_stats.h).  The records live in a table by vdev id: the
 * vdev's statistics sub-record is a 64-byte pool element that has no room
 * for the 1248-byte block.  Attach starts a vdev id's record afresh; the
 * clear requests clear the counters they name.
 */
#include "wal/wal_vdev_stats.h"

#include <cstring>

#include "phy/wal_rate.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_tpc.h"
#include "wal/wal_peer.h"
#include "wal/wal_rc_pdev.h"
#include "wal/wal_tx_flush.h"
#include "wal/wal_vdev.h"
#include "whal/whal_tsf.h"

/* TID flush reason of the BSS and reserved peers' flush. */
#define WAL_VDEV_FLUSH_REASON 0x10u
#define WAL_VDEV_ALL_TIDS 0xFFFFFFFFu

static wal_vdev_stat_rec g_stat[WAL_VDEV_ID_LIMIT];

wal_vdev_stat_rec *wal_vdev_stat_rec_get(const wal_vdev *vdev)
{
    return vdev != nullptr && vdev->vdev_id < WAL_VDEV_ID_LIMIT ? &g_stat[vdev->vdev_id] : nullptr;
}

void wal_vdev_stats_attach_reset(wal_vdev *vdev)
{
    wal_vdev_stat_rec *r = wal_vdev_stat_rec_get(vdev);
    if (r == nullptr)
        return;
    /* The MAC's per-vdev airtime counters run on: the totals take only
     * what they count after this. */
    const uint64_t prev36 = r->airtime_prev36;
    const uint32_t prev28 = r->airtime_prev28;
    memset(r, 0, sizeof(*r));
    r->airtime_prev36 = prev36;
    r->airtime_prev28 = prev28;
    wal_vdev_mgmt_rate_power_reset(&r->mgmt_pwr);
}

void wal_vdev_stats_clear_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p3;
    wal_vdev_stat_rec *r = wal_vdev_stat_rec_get((const wal_vdev *)(uintptr_t)p1);
    if (r == nullptr)
        return;
    if (p2 & WAL_VDEV_STAT_CLR_BCN)
        memset(r->bcn, 0, sizeof(r->bcn));
    for (uint32_t *row : r->row) {
        if (p2 & WAL_VDEV_STAT_CLR_AC)
            memset(row, 0, WAL_VDEV_STAT_COUNTERS * 4u);
        if (p2 & WAL_VDEV_STAT_CLR_AC_ERR)
            memset(row + WAL_VDEV_STAT_COUNTERS, 0, WAL_VDEV_STAT_ERRORS * 4u);
    }
}

static void put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

uint32_t wal_vdev_stats_copy(const wal_vdev *vdev, uint8_t *buffer, uint32_t size, uint32_t which)
{
    const wal_vdev_stat_rec *r = wal_vdev_stat_rec_get(vdev);
    if (r == nullptr || buffer == nullptr)
        return 0;
    const uint32_t *words = nullptr;
    uint32_t n = 0;
    if (which == WAL_VDEV_STAT_COPY_ROWS) {
        words = &r->row[0][0];
        n = WAL_VDEV_STAT_ROWS * WAL_VDEV_STAT_ROW_WORDS;
    } else if (which == WAL_VDEV_STAT_COPY_BLOCK2) {
        words = r->block2;
        n = WAL_VDEV_STAT_BLOCK2_WORDS;
    }
    if (words == nullptr || size < n * 4u)
        return 0;
    for (uint32_t i = 0; i < n; i++)
        put32(buffer + 4 * i, words[i]);
    return n * 4u;
}

uint32_t wal_vdev_stats_copy_all(const wal_vdev *vdev, uint8_t *out, uint32_t out_bytes)
{
    const wal_vdev_stat_rec *r = wal_vdev_stat_rec_get(vdev);
    if (r == nullptr || out == nullptr || out_bytes < WAL_VDEV_STAT_ALL_BYTES)
        return 0;
    memcpy(out, r->all, WAL_VDEV_STAT_ALL_BYTES);
    return WAL_VDEV_STAT_ALL_BYTES;
}

uint32_t wal_vdev_stats_clear_counters(wal_vdev *vdev)
{
    wal_vdev_stat_rec *r = wal_vdev_stat_rec_get(vdev);
    if (r == nullptr)
        return WAL_VDEV_E_BADARG;
    memset(r->counters, 0, sizeof(r->counters));
    memset(r->values, 0, sizeof(r->values));
    return WAL_VDEV_OK;
}

uint32_t wal_pdev_vdev_stat_sum(wal_pdev *pdev, uint32_t index)
{
    if (pdev == nullptr || pdev->vdev_table == nullptr || index >= WAL_VDEV_STAT_ROW_WORDS)
        return 0;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < pdev->max_vdevs; i++) {
        const wal_vdev_stat_rec *r = wal_vdev_stat_rec_get((const wal_vdev *)pdev->vdev_table[i]);
        if (r == nullptr)
            continue;
        for (const uint32_t *row : r->row)
            sum += row[index];
    }
    return sum;
}

/* ---- management-rate powers -------------------------------------------------------- */

void wal_vdev_mgmt_rate_power_reset(wal_vdev_mgmt_pwr *stats)
{
    if (stats == nullptr)
        return;
    stats->table = nullptr;
    stats->bcn_power = stats->bcn_rix = stats->bcn_table_power = WAL_VDEV_MGMT_PWR_NONE;
    stats->cck_power = stats->ofdm_power = WAL_VDEV_MGMT_PWR_NONE;
}

uint32_t wal_vdev_mgmt_rate_power(wal_pdev *pdev, wal_vdev_mgmt_pwr *stats, const wal_mgmt_rate_rec *rate,
                                  uint32_t is_beacon)
{
    /* The lookup asserts on a bandwidth past its table: refuse it first. */
    if (pdev == nullptr || stats == nullptr || rate == nullptr || rate->bw >= BW_CNT)
        return WAL_VDEV_E_BADARG;
    const uint32_t rix = wal_rate_lookup_by_bw(rate->rate_code, rate->bw);
    if (rix > WAL_RATE_LAST_RIX || rix >= WAL_PDEV_RATE_PWR_ROWS)
        return WAL_VDEV_E_BADARG;
    const wal_pdev_rate_pwr *table = wal_pdev_rate_pwr_get(pdev->mac_id);
    stats->table = table;
    const uint16_t power = (uint16_t)wal_rate_get_tx_power(pdev, rate->rate_code, rate->bw, 0, 0);
    if (is_beacon) {
        const uint32_t col = (rate->flags & WAL_MGMT_RATE_F_40MHZ) ? WAL_PDEV_RATE_PWR_40 : WAL_PDEV_RATE_PWR_20;
        stats->bcn_power = power;
        stats->bcn_rix = (uint16_t)rix;
        stats->bcn_table_power = table != nullptr ? (uint16_t)table->pwr[rix][col] : WAL_VDEV_MGMT_PWR_NONE;
        return WAL_VDEV_OK;
    }
    if (wal_rc_preamble(rate->rate_code) == WAL_RATE_PREAMBLE_CCK)
        stats->cck_power = power;
    else
        stats->ofdm_power = power;
    return WAL_VDEV_OK;
}

/* ---- TSF, proxy stations, flushes --------------------------------------------------- */

void wal_vdev_adjust_tsf(wal_vdev *vdev, int64_t delta)
{
    if (vdev == nullptr || vdev->pdev == nullptr || vdev->tsf_id == WAL_VDEV_SLOT_NONE)
        return;
    whal_dev *whal = vdev->pdev->whal;
    const uint64_t now = whal_get_tsf64(whal, vdev->tsf_id);
    whal_tsf_set(whal, vdev->tsf_id, now + (uint64_t)delta);
}

void wal_vdev_sta_proxy_refresh(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->vdev_table == nullptr || pdev->proxy_sta_flag == 0)
        return;
    for (uint32_t i = 0; i < pdev->max_vdevs; i++) {
        wal_vdev *v = (wal_vdev *)pdev->vdev_table[i];
        if (v != nullptr && v->vdev_type == WAL_VDEV_TYPE_STA && (v->flags & WAL_VDEV_FLAG_STARTED))
            wal_vdev_config_proxy_sta(v, 1);
    }
}

uint32_t wal_vdev_flush_bss_and_reserved_peer(wal_pdev *pdev, wal_vdev *vdev)
{
    if (pdev == nullptr || vdev == nullptr)
        return 0;
    uint32_t asked = 0;
    wal_peer *bss = vdev->bss_peer;
    if (bss != nullptr && bss->pdev == pdev &&
        _wal_peer_flush_tids(bss, WAL_VDEV_ALL_TIDS, WAL_VDEV_FLUSH_REASON, 0) == 0)
        asked++;
    const uint32_t mac = pdev->mac_id < WAL_VDEV_MAX_PDEVS ? pdev->mac_id : 0;
    wal_peer *own = vdev->own_peer[mac];
    if (own != nullptr && own != bss && _wal_peer_flush_tids(own, WAL_VDEV_ALL_TIDS, WAL_VDEV_FLUSH_REASON, 0) == 0)
        asked++;
    return asked;
}

uint32_t wal_vdev_peers_pending_on_pdev(wal_peer *first_peer, const wal_pdev *pdev)
{
    uint32_t n = 0;
    for (wal_peer *p = first_peer; p != nullptr; p = p->next)
        if (p->pdev == pdev)
            n += wal_peer_sw_pending_frames(p);
    return n;
}
