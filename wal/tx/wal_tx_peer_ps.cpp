/*
 * Per-peer power-save operations and per-peer statistics of the transmit
 * path.  See wal_tx_peer_ps.h for who calls what and the locking rule.
 */
#include "wal/wal_tx_peer_ps.h"
#include "wal/wal_tx_peer_ps_testing.h"

#include <cstring>

#include "hostif/htt/wal_htt_stats.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "whal/whal_dev.h"
#include "whal/whal_xmit_control.h"

#define WAL_TX_PS_LOG_MODULE 2u
#define WAL_TX_PS_LOG_INFO 2u

namespace {

wal_tx_peer_ps_rec g_recs[WAL_PEER_MAX_SW_PEER_ID];
/* Bit 0 of each pdev's quiet flags. */
uint16_t g_quiet_flags[WAL_SOC_MAX_PDEVS];
/* The peer the next statistics walk starts at. */
uint32_t g_stats_next;

/* Queue-table positions given and taken power-save handling. */
constexpr uint32_t PS_POS_MASK_ON = 0x1E01Fu, PS_POS_MASK_OFF = 0x1001Fu;

wal_tx_peer_ps_rec *rec_of_id(uint32_t sw_peer_id)
{
    return sw_peer_id < WAL_PEER_MAX_SW_PEER_ID ? &g_recs[sw_peer_id] : nullptr;
}

bool ps_flag(const wal_pdev *pdev) { return pdev != nullptr && (pdev->flags & WAL_PDEV_F_PS) != 0; }

void event(wal_pdev *pdev, uint32_t code, uint32_t peer_id)
{
    if (pdev != nullptr)
        whal_ps_event_write(pdev->whal, code, peer_id);
}

}  // namespace

wal_tx_peer_ps_rec *wal_tx_peer_ps_rec_get(wal_peer *peer)
{
    wal_tx_peer_ps_rec *r = peer != nullptr ? rec_of_id(peer->sw_peer_id) : nullptr;
    if (r != nullptr && r->owner != peer) {
        memset(r, 0, sizeof(*r));
        r->owner = peer;
    }
    return r;
}

void wal_tx_peer_ps_index_set(wal_peer *peer, uint32_t index)
{
    if (wal_tx_peer_ps_rec *r = wal_tx_peer_ps_rec_get(peer))
        r->ps_index = (uint8_t)index;
}

/* ---- hardware power-save events -------------------------------------------------------- */

void wal_tx_hw_ps_event_5(wal_pdev *pdev, uint32_t sw_peer_id) { event(pdev, WAL_TX_HW_PS_EVT_PEER_GONE, sw_peer_id); }

void wal_tx_hw_ps_event_21(wal_pdev *pdev, uint32_t sw_peer_id) { event(pdev, WAL_TX_HW_PS_EVT_21, sw_peer_id); }

void wal_tx_hw_ps_event_3(wal_pdev *pdev, uint32_t sw_peer_id)
{
    if (ps_flag(pdev))
        event(pdev, WAL_TX_HW_PS_EVT_PEER_SET, sw_peer_id);
}

void wal_tx_hw_ps_event_11(wal_pdev *pdev, uint32_t sw_peer_id)
{
    if (ps_flag(pdev))
        event(pdev, WAL_TX_HW_PS_EVT_11, sw_peer_id);
}

void wal_tx_hw_ps_event_sleep(wal_pdev *pdev, uint32_t on)
{
    event(pdev, on ? WAL_TX_HW_PS_EVT_SLEEP_ON : WAL_TX_HW_PS_EVT_SLEEP_OFF, 0);
}

void wal_tx_hw_ps_event_wake(wal_pdev *pdev, uint32_t on)
{
    event(pdev, on ? WAL_TX_HW_PS_EVT_WAKE_ON : WAL_TX_HW_PS_EVT_WAKE_OFF, 0);
}

void wal_tx_hw_ps_peer_wake(wal_peer *peer, uint32_t clear)
{
    if (peer == nullptr || !ps_flag(peer->pdev))
        return;
    wal_tx_peer_ps_rec *r = wal_tx_peer_ps_rec_get(peer);
    if (r == nullptr)
        return;
    if (clear) {
        r->ps_word &= (uint8_t)~WAL_TX_PEER_PS_WOKEN;
        return;
    }
    r->ps_word |= WAL_TX_PEER_PS_WOKEN;
    event(peer->pdev, WAL_TX_HW_PS_EVT_PEER_GONE, peer->sw_peer_id);
}

void wal_tx_hw_ps_peer_set(wal_pdev *pdev, wal_peer *peer, uint32_t clear)
{
    wal_tx_peer_ps_rec *r = wal_tx_peer_ps_rec_get(peer);
    if (r == nullptr)
        return;
    if (clear) {
        r->ps_word &= (uint8_t)~WAL_TX_PEER_PS_SET;
        return;
    }
    r->ps_word |= WAL_TX_PEER_PS_SET;
    if (ps_flag(pdev))
        event(pdev, WAL_TX_HW_PS_EVT_PEER_SET, peer->sw_peer_id);
}

void wal_tx_ps_queues_set(wal_pdev *pdev, uint32_t on, uint32_t cfg)
{
    auto *t = pdev != nullptr ? static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx) : nullptr;
    if (t == nullptr)
        return;
    if (on)
        __atomic_fetch_or(&pdev->flags, WAL_PDEV_F_PS, __ATOMIC_SEQ_CST);
    else
        __atomic_fetch_and(&pdev->flags, ~WAL_PDEV_F_PS, __ATOMIC_SEQ_CST);
    whal_xmit_ps_config(pdev->whal, cfg);
    const uint32_t pos_mask = on ? PS_POS_MASK_ON : PS_POS_MASK_OFF;
    uint32_t q_mask = 0;
    for (uint32_t p = 0; p < WAL_TX_HWQ_POSITIONS; p++)
        if ((pos_mask >> p) & 1u && t->hwq.hwq[p] != WAL_TX_HWQ_NONE)
            q_mask |= 1u << t->hwq.hwq[p];
    if (on) {
        t->ps_queue_mask |= q_mask;
        whal_xmit_queue_ps_set(pdev->whal, t->ps_queue_mask, 1);
    } else {
        whal_xmit_queue_ps_set(pdev->whal, q_mask, 0);
        t->ps_queue_mask &= ~q_mask;
    }
}

/* ---- the peer's and the pdev's power-save controls ---------------------------------- */

void wal_peer_hw_ps_mode_set(wal_peer *peer, uint32_t enable)
{
    const qcache_peer *q = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    wal_tx_peer_ps_rec *r = wal_tx_peer_ps_rec_get(peer);
    if (q == nullptr || r == nullptr || peer->pdev == nullptr)
        return;
    const uint32_t index = r->ps_index;
    uint32_t mode;
    if (enable)
        mode = (q->qpeer_flags & 1u) ? 3u : index != 0 ? 1u : 0u;
    else
        mode = index != 0 ? 2u : 0u;
    whal_ps_mode_set(peer->pdev->whal, index, mode);
}

void wal_pdev_quiet_tx_set(wal_pdev *pdev, uint32_t on)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return;
    uint16_t &f = g_quiet_flags[pdev->mac_id];
    f = (uint16_t)((f & ~1u) | (on ? 1u : 0u));
    whal_quiet_tx_set(pdev->whal, on ? 1u : 0u);
}

uint32_t wal_pdev_quiet_flags_get(const wal_pdev *pdev)
{
    return pdev != nullptr && pdev->mac_id < WAL_SOC_MAX_PDEVS ? g_quiet_flags[pdev->mac_id] : 0u;
}

/* ---- null-frame statistics ------------------------------------------------------------ */

void wal_peer_wow_null_per_stats_update(wal_peer *peer, uint32_t wake_ms, uint32_t success)
{
    wal_tx_peer_ps_rec *r = wal_tx_peer_ps_rec_get(peer);
    if (r == nullptr)
        return;
    if (!(r->flags & WAL_TX_PEER_REC_NULL_STATS)) {
        r->flags |= WAL_TX_PEER_REC_NULL_STATS;
        r->stats_start_ms = (uint32_t)cmnos_time_ms();
    }
    uint32_t ok = r->null_counts & 0xFFFFu, fail = r->null_counts >> 16;
    if (wake_ms != 0)
        r->wake_ms += wake_ms;
    else if (success)
        ok = ok < WAL_TX_PEER_NULL_COUNT_MAX ? ok + 1 : ok;
    else
        fail = fail < WAL_TX_PEER_NULL_COUNT_MAX ? fail + 1 : fail;
    r->null_counts = fail << 16 | ok;
    WLAN_LOG(WAL_TX_PS_LOG_MODULE,
             WAL_TX_PS_LOG_INFO,
             "wal_peer_wow_null_per_stats_update: stats_start_time = 0x%x null_success = %d, null_fail = %d, "
             "cumulative_wake_time_ps_sta_ms = %d ",
             r->stats_start_ms,
             ok,
             fail,
             r->wake_ms);
}

void wal_peer_null_fail_count_update(wal_peer *peer, uint32_t success)
{
    wal_tx_peer_ps_rec *r = wal_tx_peer_ps_rec_get(peer);
    if (r == nullptr)
        return;
    if (success)
        r->null_fail_consec = 0;
    else if (r->null_fail_consec >= WAL_TX_PEER_NULL_FAIL_WRAP_AT)
        r->null_fail_consec = WAL_TX_PEER_NULL_FAIL_WRAP_TO;
    else
        r->null_fail_consec++;
}

/* ---- per-peer statistics for the host ------------------------------------------------ */

void wal_tx_peer_stats_count(uint32_t sw_peer_id, uint32_t sent)
{
    const qcache_peer *q = sw_peer_id < WAL_SW_PEER_ID_NONE ? _wal_get_qcache_peer((sw_peer_id_t)sw_peer_id) : nullptr;
    wal_tx_peer_ps_rec *r = q != nullptr ? wal_tx_peer_ps_rec_get(q->peer) : nullptr;
    if (r == nullptr)
        return;
    r->flags |= WAL_TX_PEER_REC_COUNTED;
    r->counter[0]++;
    if (!sent)
        r->counter[1]++;
}

void wal_tx_peer_stats_tlv_put(wal_htt_stats_req *req)
{
    if (req == nullptr)
        return;
    const wal_soc_peer_state *s = wal_soc_peer_state_get();
    const uint32_t end = s != nullptr && s->slots != nullptr ? s->max_sw_peer_id : WAL_TX_PEER_STATS_DEFAULT_PEERS;
    bool wrote = false;
    for (uint32_t id = g_stats_next; id < end && id < WAL_PEER_MAX_SW_PEER_ID; id++) {
        const qcache_peer *q = s != nullptr && s->slots != nullptr ? s->slots[id].entry : nullptr;
        wal_tx_peer_ps_rec *r = &g_recs[id];
        if (q == nullptr || q->peer == nullptr || r->owner != q->peer ||
            !(r->flags & (WAL_TX_PEER_REC_COUNTED | WAL_TX_PEER_REC_NULL_STATS)))
            continue;
        if (req->reset) {
            r->counter[0] = r->counter[1] = 0;
            continue;
        }
        uint8_t *p = wal_htt_stats_buf_reserve(req, WAL_TX_PEER_STATS_TLV_BYTES);
        if (p == nullptr) {
            g_stats_next = id;
            wal_htt_stats_buf_commit(req, WAL_HTT_STATS_PARTIAL, 0);
            return;
        }
        const uint32_t w[4] = {wal_htt_stats_tlv_hdr(WAL_TX_PEER_STATS_TAG, WAL_TX_PEER_STATS_TLV_BYTES - 4),
                               id,
                               r->counter[1],
                               r->counter[0] - r->counter[1]};
        for (uint32_t i = 0; i < 4; i++)
            for (uint32_t b = 0; b < 4; b++)
                p[4 * i + b] = (uint8_t)(w[i] >> (8 * b));
        wrote = true;
    }
    g_stats_next = 0;
    if (wrote)
        wal_htt_stats_buf_commit(req, WAL_HTT_STATS_COMPLETE, 1);
}

uint32_t wal_tx_peer_stats_next_get(void) { return g_stats_next; }

void wal_tx_peer_ps_reset(void)
{
    memset(g_recs, 0, sizeof(g_recs));
    memset(g_quiet_flags, 0, sizeof(g_quiet_flags));
    g_stats_next = 0;
}
