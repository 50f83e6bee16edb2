/*
 * Vdev beacon timing, TSF and TBTT reads and beacon RSSI thresholds.
 *
 * Power save and the vdev layer arm a vdev's beacon timing here: an access
 * point (or IBSS member) starts the pdev's software beacon alert with its
 * beacon period; a station without a hardware TSF slot re-arms its software
 * timer; a station on TSF slot 0 or 1 has the MAC wake it for its beacons
 * (next wake-up TSF, period and sleep count).  The MAC counts the period
 * down from the duration already programmed, so a new duration must be
 * non-zero and divide any larger one in place; a value outside that rule
 * is refused with a status rather than programmed.
 *
 * Everything runs on the pdev's owning thread (vdev start and stop, power
 * save, host commands through the vdev layer), so nothing is locked.  The
 * beacon state of each vdev lives in a table by vdev id; beacon sending and
 * completion (wal_beacon_tx.cpp) share it.
 */
#include "wal/wal_beacon.h"
#include "wal/wal_beacon_testing.h"

#include <cstring>

#include "platform/cmnos/cmnos_timer.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_swba.h"
#include "wal/wal_vdev.h"
#include "whal/whal_beacon.h"
#include "whal/whal_dev.h"
#include "whal/whal_tsf.h"

#define WAL_BT_LONG_PERIOD 1023999u   /* above this the duration is the period */
#define WAL_BT_MAX_SLEEP_COUNT 50u

static wal_vdev_bcn_state g_bcn_state[WAL_VDEV_ID_LIMIT];
/* What each vdev's beacon timing was last asked for (dumps, tests). */
static wal_sta_bt_cfg g_bt_last[WAL_VDEV_ID_LIMIT];
static uint8_t g_bt_last_valid[WAL_VDEV_ID_LIMIT];

wal_vdev_bcn_state *wal_vdev_bcn_state_get(const wal_vdev *vdev)
{
    if (vdev == nullptr || vdev->vdev_id >= WAL_VDEV_ID_LIMIT)
        return nullptr;
    wal_vdev_bcn_state *st = &g_bcn_state[vdev->vdev_id];
    if (!st->inited) {
        st->inited = 1;
        st->ready = 1;
        st->power = 0xFF;
        st->rate = -1;
    }
    return st;
}

void wal_vdev_bcn_state_clear(uint32_t vdev_id)
{
    if (vdev_id >= WAL_VDEV_ID_LIMIT)
        return;
    memset(&g_bcn_state[vdev_id], 0, sizeof(g_bcn_state[vdev_id]));
    memset(&g_bt_last[vdev_id], 0, sizeof(g_bt_last[vdev_id]));
    g_bt_last_valid[vdev_id] = 0;
}

static wal_vdev_bcn_state *bcn_state(const wal_vdev *vdev)
{
    return wal_vdev_bcn_state_get(vdev);
}

bool wal_vdev_is_beaconing(const wal_vdev *vdev)
{
    const wal_vdev_bcn_state *st = bcn_state(vdev);
    return st != nullptr && st->beaconing != 0;
}

/* The vdev's beacon slot on its pdev (its BSS slot). */
static uint32_t bcn_slot(const wal_vdev *vdev)
{
    const uint32_t mac = vdev->pdev->mac_id;
    return mac < WAL_VDEV_MAX_PDEVS ? vdev->bss_id[mac] : WAL_VDEV_SLOT_NONE;
}

static uint32_t bt_period(const wal_sta_bt_cfg *cfg)
{
    if (cfg->sleep_dur > WAL_BT_LONG_PERIOD || cfg->kind == 4)
        return cfg->sleep_dur;
    if (cfg->kind == 3)
        return cfg->period2;
    return cfg->cfg_period;
}

/* An access point or IBSS member beacons with the duration as its period
 * and its beacon interval;
 * the pdev's beacon mode comes from its mode parameter. */
static uint32_t bt_ap_config(wal_vdev *vdev, wal_vdev_bcn_state *st, const wal_sta_bt_cfg *cfg)
{
    const uint32_t tuning = wal_pdev_get_param_by_id(vdev->pdev, WAL_BCN_MODE_PARAM);
    wal_swba_cfg bc = {};
    bc.mode = tuning == 2 ? WAL_SWBA_MODE_SINGLE : tuning == 1 ? WAL_SWBA_MODE_BURST : WAL_SWBA_MODE_STAGGERED;
    bc.param = cfg->first_word;
    bc.period = cfg->sleep_dur;
    bc.sta_offset = WAL_BCN_ALERT_LEAD_US;
    st->beaconing = 1;
    st->intval = cfg->sleep_dur;
    /* For a beaconing vdev the wake-up TSF carries its TBTT offset. */
    wal_swba_set_and_fire(vdev, &bc, (uint32_t)cfg->next_tsf);
    return WAL_BT_OK;
}

/* A station without a hardware TSF slot wakes by its software timer at
 * next TSF - offset + period (at once when that lies before 0, at most
 * the timer's 32-bit range). */
static uint32_t bt_sw_timer_config(wal_vdev *vdev, wal_vdev_bcn_state *st, const wal_sta_bt_cfg *cfg)
{
    if (st->timer_off)
        return WAL_BT_OK;
    const int64_t t = (int64_t)(cfg->next_tsf - st->offset + st->period);
    const uint32_t us = t < 0 ? 0u : t > (int64_t)UINT32_MAX ? UINT32_MAX : (uint32_t)t;
    cmnos_timer_disarm(&vdev->vdev_timer);
    plat_timer_arm(&vdev->vdev_timer, us, 0);
    return WAL_BT_OK;
}

uint32_t wal_sta_bt_sleep_config(wal_vdev *vdev, const wal_sta_bt_cfg *cfg)
{
    wal_vdev_bcn_state *st = bcn_state(vdev);
    if (st == nullptr || cfg == nullptr || vdev->pdev == nullptr)
        return WAL_BT_EBADARG;
    g_bt_last[vdev->vdev_id] = *cfg;
    g_bt_last_valid[vdev->vdev_id] = 1;
    if (vdev->vdev_type == WAL_VDEV_TYPE_AP || vdev->vdev_type == WAL_VDEV_TYPE_IBSS) {
        st->sleep_dur = cfg->sleep_dur;
        return bt_ap_config(vdev, st, cfg);
    }
    if (vdev->vdev_type != WAL_VDEV_TYPE_STA) {
        st->sleep_dur = cfg->sleep_dur;
        return WAL_BT_OK;
    }
    if (vdev->tsf_id > 1) {
        st->sleep_dur = cfg->sleep_dur;
        return bt_sw_timer_config(vdev, st, cfg);
    }
    whal_dev *h = vdev->pdev->whal;
    const whal_sta_bt_rec *cur = whal_sta_bt_get(h, vdev->tsf_id);
    if (cfg->sleep_dur == 0)
        return WAL_BT_EINVAL;
    if (cur != nullptr && cur->sleep_dur > cfg->sleep_dur && cur->sleep_dur % cfg->sleep_dur != 0)
        return WAL_BT_EINVAL;
    st->sleep_dur = cfg->sleep_dur;
    const uint32_t period = bt_period(cfg);
    uint32_t count = cfg->sleep_count;
    if (cfg->flags & 0x2u) {
        const uint64_t c = (uint64_t)count * (period / 1000u + 1u);
        count = c < WAL_BT_MAX_SLEEP_COUNT ? (uint32_t)c : WAL_BT_MAX_SLEEP_COUNT;
    }
    whal_sta_bt_program(h, vdev->tsf_id, cfg->next_tsf, period, cfg->flags, count, cfg->kind);
    return WAL_BT_OK;
}

const wal_sta_bt_cfg *wal_sta_bt_sleep_config_last(const wal_vdev *vdev)
{
    if (vdev == nullptr || vdev->vdev_id >= WAL_VDEV_ID_LIMIT || !g_bt_last_valid[vdev->vdev_id])
        return nullptr;
    return &g_bt_last[vdev->vdev_id];
}

void wal_vdev_sta_timer_disable(wal_vdev *vdev, uint32_t off)
{
    if (wal_vdev_bcn_state *st = bcn_state(vdev))
        st->timer_off = off != 0;
}

void wal_vdev_bcn_rssi_thresh_set(wal_vdev *vdev, int32_t value, int32_t lo, int32_t hi)
{
    wal_vdev_bcn_state *st = bcn_state(vdev);
    if (st == nullptr || vdev->pdev == nullptr)
        return;
    st->rssi_val = (int8_t)value;
    st->rssi_lo = (int8_t)lo;
    st->rssi_hi = (int8_t)hi;
    whal_bss_color_cfg(vdev->pdev->whal, vdev->tsf_id, (uint32_t)value, lo, hi);
}

uint32_t wal_vdev_beacon_intval(const wal_vdev *vdev)
{
    const wal_vdev_bcn_state *st = bcn_state(vdev);
    if (st == nullptr || st->intval == 0)
        return WAL_BCN_INTVAL_DEFAULT;
    return st->intval;
}

void wal_vdev_beacon_intval_set(wal_vdev *vdev, uint32_t us)
{
    if (wal_vdev_bcn_state *st = bcn_state(vdev))
        st->intval = us;
}

uint32_t wal_vdev_sleep_dur(const wal_vdev *vdev)
{
    const wal_vdev_bcn_state *st = bcn_state(vdev);
    return st != nullptr ? st->sleep_dur : 0;
}

void wal_vdev_bcn_state_reset(void)
{
    memset(g_bcn_state, 0, sizeof(g_bcn_state));
    memset(g_bt_last, 0, sizeof(g_bt_last));
    memset(g_bt_last_valid, 0, sizeof(g_bt_last_valid));
    wal_pdev_bcn_reset();
}

/* ---- TSF, TBTT and beacon RSSI ------------------------------------------------- */

int8_t wal_vdev_get_bcn_rssi(wal_vdev *vdev)
{
    if (vdev == nullptr || vdev->pdev == nullptr)
        return 0;
    const uint32_t slot = bcn_slot(vdev);
    return slot <= 1 ? whal_get_bcn_rssi(vdev->pdev->whal, slot) : 0;
}

uint64_t wal_vdev_get_bss_tsf64(wal_vdev *vdev)
{
    if (vdev == nullptr || vdev->pdev == nullptr)
        return 0;
    return whal_get_tsf64(vdev->pdev->whal, vdev->tsf_id);
}

uint64_t wal_vdev_get_tsf_by_slot(wal_pdev *pdev, uint32_t slot)
{
    return pdev != nullptr ? whal_get_tsf64(pdev->whal, slot) : 0;
}

void wal_vdev_beacon_tsf_adjust(wal_vdev *vdev, uint32_t enable)
{
    wal_vdev_bcn_state *st = bcn_state(vdev);
    if (st == nullptr)
        return;
    if (!enable) {
        vdev->flags &= ~WAL_BCN_VFLAG_TSF_ADJ;
        return;
    }
    vdev->flags |= WAL_BCN_VFLAG_TSF_ADJ;
    st->next_send = wal_vdev_get_bss_tsf64(vdev) + st->offset;
}

/* The first TBTT after its BSS's last beacon, moved past now by whole
 * periods: TBTTs lie on the multiples of the beacon interval of the BSS's
 * TSF, which the station's TSF follows.  0 before a beacon with an
 * interval was received. */
static uint64_t sta_next_tbtt(wal_vdev *vdev, const wal_vdev_bcn_state *st, uint64_t now)
{
    const uint64_t p = st->rx_bcn_period;
    const uint64_t last = p != 0 ? whal_beacon_last_tsf(vdev->pdev->whal, bcn_slot(vdev)) : 0u;
    if (last == 0)
        return 0;
    const uint64_t next = last + (p - last % p);
    return next >= now ? next : next + ((now - next) / p + 1) * p;
}

uint64_t wal_vdev_next_tbtt(wal_vdev *vdev)
{
    const wal_vdev_bcn_state *st = bcn_state(vdev);
    if (st == nullptr || vdev->pdev == nullptr)
        return 0;
    const uint64_t now = wal_vdev_get_bss_tsf64(vdev);
    if (vdev->vdev_type == WAL_VDEV_TYPE_STA) {
        const uint64_t from_beacon = sta_next_tbtt(vdev, st, now);
        if (from_beacon != 0)
            return from_beacon;
    }
    const uint64_t stored = whal_get_next_tbtt(vdev->pdev->whal, vdev->tsf_id);
    if (st->period == 0 || stored >= now)
        return stored;
    return stored + ((now - stored) / st->period + 1) * st->period;
}

uint64_t wal_vdev_tbtt_plus(wal_vdev *vdev, uint64_t offset)
{
    const wal_vdev_bcn_state *st = bcn_state(vdev);
    if (st == nullptr)
        return offset;
    if (vdev->vdev_type == WAL_VDEV_TYPE_STA)
        return wal_vdev_next_tbtt(vdev) + offset;
    return st->next_send + offset;
}

void wal_vdev_set_tbtt_timing(wal_vdev *vdev, uint32_t period, uint64_t tbtt_tsf)
{
    wal_vdev_bcn_state *st = bcn_state(vdev);
    if (st == nullptr || period == 0 || vdev->vdev_type == WAL_VDEV_TYPE_STA)
        return;
    st->period = period;
    st->next_send = tbtt_tsf;
}

void wal_vdev_bcn_slot_entry_update(wal_vdev *vdev, uint32_t word, uint16_t v0, uint16_t v1)
{
    wal_vdev_bcn_state *st = bcn_state(vdev);
    if (st == nullptr || vdev->pdev == nullptr)
        return;
    st->slot_word = word;
    st->slot_val[0] = v0;
    st->slot_val[1] = v1;
    whal_dev *h = vdev->pdev->whal;
    const uint32_t slot = bcn_slot(vdev);
    const whal_ibss_entry *cur = whal_ibss_table_get(h, slot);
    if (cur == nullptr)
        return;
    whal_ibss_entry e = *cur;
    e.word = word;
    e.val[0] = v0;
    e.val[1] = v1;
    if (vdev->vdev_type == WAL_VDEV_TYPE_IBSS)
        e.ctrl |= WHAL_IBSS_ENTRY_IBSS;
    whal_ibss_table_write(h, slot, &e, 0);
}

void wal_vdev_mgmt_tx_done_count(wal_vdev *vdev, uint32_t status, uint32_t kind)
{
    wal_vdev_bcn_state *st = bcn_state(vdev);
    if (st == nullptr)
        return;
    wal_vdev_bcn_stats &s = st->stats;
    if (kind == 0)
        (status == 0 ? s.prb_resp_ok : s.prb_resp_fail)++;
    else if (kind == 1)
        (status == 0 ? s.disc_ok : s.disc_fail)++;
}

/* Up access points of the pdev other than skip; beaconing ones only when
 * asked. */
static uint32_t up_aps(wal_pdev *pdev, const wal_vdev *skip, bool beaconing_only)
{
    uint32_t n = 0;
    for (uint32_t i = 0; pdev->vdev_table != nullptr && i < pdev->max_vdevs; i++) {
        const wal_vdev *v = (const wal_vdev *)pdev->vdev_table[i];
        if (v == nullptr || v == skip || v->vdev_type != WAL_VDEV_TYPE_AP || !(v->flags & WAL_VDEV_FLAG_UP))
            continue;
        if (beaconing_only && !wal_vdev_is_beaconing(v))
            continue;
        n++;
    }
    return n;
}

void wal_vdev_tbtt_stop(wal_vdev *vdev)
{
    if (vdev == nullptr || vdev->pdev == nullptr)
        return;
    if (up_aps(vdev->pdev, vdev, true) != 0)
        return;
    whal_dev *h = vdev->pdev->whal;
    whal_intr_disable(h, 1u << WHAL_INTR_SWBA_BIT);
    whal_tbtt_timer_stop(h, vdev->tsf_id);
}

void wal_vdev_swba_restart(wal_vdev *vdev, wal_swba_cfg *cfg)
{
    if (vdev == nullptr || vdev->pdev == nullptr)
        return;
    wal_swba_ctx *ctx = wal_swba_ctx_get(vdev->pdev);
    if (ctx == nullptr || ctx->tbtt_track_only || up_aps(vdev->pdev, nullptr, false) == 0)
        return;
    if (cfg == nullptr) {
        wal_swba_cfg stored = ctx->cfg;
        wal_swba_set_and_fire(vdev, &stored, 0);
        return;
    }
    wal_swba_set_and_fire(vdev, cfg, 0);
}
