/*
 * EMLSR beacon protection of a multi-link station vdev (see
 * wal_vdev_emlsr.h).
 */
#include "wal/wal_vdev_emlsr.h"

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_mlo.h"
#include "wal/wal_beacon.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rx.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_bcn_track.h"
#include "whal/whal_dev.h"
#include "whal/whal_mac_cfg_ops.h"

// Runs a repeating two-timer cycle that moves a multi-link station to its anchor link shortly
// before that link's beacon. The start timer's expiry aborts traffic, records the anchor as active
// link and arms the defer timer, whose expiry programs the association id and calls the start step
// again. The handlers get only an ml_peer_id and look the station and its anchor vdev up afresh on
// each expiry. Progress is shared through flag_word in the vdev's context and bcn_prot_status in
// the multi-link record, both changed under the multi-link peer's mutex, which is released before
// the abort calls and the timer arming.
#define EMLSR_LOG_MODULE 9u
#define EMLSR_LOG_INFO 3u
// The abort accepts this answer and the next one from the receive suspend; a different value
// counts as a failure and leads to the MAC reset.
#define EMLSR_RX_SUSPENDED 1u
#define EMLSR_RX_NOT_RUNNING 2u

namespace {

/* The MAC reset of a failed abort, by MAC id. */
const whal_reset_mlo_entry k_reset_tbl[2] = {{2u, 2u}, {2u, 2u}};

// Finds the multi-link peer that owns record c through the id stored in it. The id is used only
// while the BOUND bit is set, and the peer found must still point back at c, so an id that now
// belongs to another station gives null.
wal_ml_peer *ml_of(const wal_ml_peer_mlo *c)
{
    wal_ml_peer *ml = c != nullptr && (c->bcn_prot_status & WAL_ML_BCN_PROT_BOUND)
                          ? wal_get_ml_peer_noassert(c->bcn_prot_ml_id)
                          : nullptr;
    return ml != nullptr && ml->mlo == c ? ml : nullptr;
}

// The anchor's index is a two-bit field of id_word, so the result is 0 to 3.
uint32_t anchor_idx(const wal_ml_peer *ml) { return (ml->id_word >> WAL_ML_ID_ANCHOR_SHIFT) & 3u; }

bool anchor_valid(const wal_ml_peer *ml)
{
    const wal_ml_link &l = ml->links[anchor_idx(ml)];
    // Both bits must be set, hence the comparison with the full mask: a link that is valid but not
    // active fails.
    return (l.link_word & (WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE)) == (WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE) &&
           !(l.link_word & WAL_ML_LINK_DISABLED);
}

/* The vdev of the station's anchor link peer on this chip, or none. */
wal_vdev *anchor_vdev(const wal_ml_peer *ml)
{
    const wal_ml_link &l = ml->links[anchor_idx(ml)];
    if (!(l.link_word & WAL_ML_LINK_VALID) || wal_ml_link_chip(&l) != platform_mlo_this_chip_id())
        return nullptr;
    const uint32_t id = wal_ml_link_sw_peer_id(&l);
    qcache_peer *e = id < WAL_SW_PEER_ID_NONE ? _wal_get_qcache_peer((sw_peer_id_t)id) : nullptr;
    // The cache entry must still belong to ml; otherwise a sw_peer_id now used by another peer
    // would lead to the wrong vdev.
    return e != nullptr && e->peer != nullptr && e->ml_peer == ml ? e->peer->vdev : nullptr;
}

/* (Re)arms t for us microseconds: a timer still listed is taken off
 * first. */
void arm(cmnos_timer *t, uint64_t us)
{
    (void)cmnos_timer_disarm(t);
    cmnos_timer_arm(t, us, 0);
}

void lock(wal_ml_peer *ml)
{
    // A null ml is allowed because callers pass on the result of ml_of, which may be null; they
    // then go on without the mutex.
    if (ml != nullptr)
        kora_mutex_lock(&ml->mutex);
}

void unlock(wal_ml_peer *ml)
{
    if (ml != nullptr)
        kora_mutex_unlock(&ml->mutex);
}

}  // namespace

uint32_t wal_pdev_emlsr_reset_op(wal_pdev *pdev, uint32_t value, const whal_reset_mlo_entry *table)
{
    // mac_id indexes the two-entry table, so 2 and above is refused before the lookup.
    if (pdev == nullptr || table == nullptr || pdev->mac_id >= 2) {
        cmnos_error_trace_record();
        return 1;
    }
    return whal_reset_mlo_op(pdev->whal, value, &table[pdev->mac_id]);
}

void wal_vdev_emlsr_bcn_prot_stamp(wal_vdev_emlsr_ctx *ctx)
{
    // Only the low 32 bits of the microsecond clock are kept, so the stamp wraps after about 71
    // minutes.
    ctx->stamp_us = (uint32_t)cmnos_time_us();
    ctx->start_cnt++;
}

void wal_vdev_emlsr_bcn_prot_count(wal_vdev_emlsr_ctx *ctx, uint32_t failed)
{
    if (failed != 0)
        ctx->fail_cnt++;
    else
        ctx->ok_cnt++;
}

void wal_vdev_emlsr_bcn_prot_end(wal_vdev_emlsr_ctx *ctx, uint32_t end)
{
    if (end < WAL_VDEV_EMLSR_ENDS)
        ctx->end_cnt[end]++;
}

// Starts a cycle by choosing the delay, stamping the start and setting RUNNING under the lock, and
// only then arming the timer.
void wal_vdev_emlsr_bcn_prot_start_timer(wal_vdev *vdev, wal_ml_peer_mlo *ml_ctx)
{
    if (vdev == nullptr || ml_ctx == nullptr)
        return;
    wal_ml_peer *ml = ml_of(ml_ctx);
    wal_vdev_emlsr_ctx *e = &vdev->emlsr;
    lock(ml);
    const uint32_t tsf = wal_vdev_get_tsf32(vdev);
    // The signed difference survives a wrap of the 32-bit TSF: next_tbtt 0x1000 with tsf
    // 0xFFFFF000 gives 8192. A TBTT already past gives a negative distance, which fails the guard
    // test and leaves the default period.
    const int32_t dist = (int32_t)(e->next_tbtt - tsf);
    uint64_t us = WAL_VDEV_EMLSR_DEFAULT_US;
    if ((e->flags & WAL_VDEV_EMLSR_PROT_EN) && dist >= (int32_t)WAL_VDEV_EMLSR_GUARD_US) {
        // Rounding down to whole milliseconds can only make the timer earlier. A distance of 37700
        // gives (37700 - 5000) / 1000 = 32 ms, so it is armed for 32000 µs, 5700 µs before the
        // TBTT. The guard test above keeps the unsigned subtraction from wrapping.
        const uint32_t ms = ((uint32_t)dist - WAL_VDEV_EMLSR_GUARD_US) / 1000u;
        WLAN_LOG(
            EMLSR_LOG_MODULE, EMLSR_LOG_INFO, "EMLSR_BCN_PROT START_TIMER Time_till_tbtt_ms %u cur_time %u\n", ms, tsf);
        us = (uint64_t)ms * 1000u;
    }
    wal_vdev_emlsr_bcn_prot_stamp(e);
    ml_ctx->bcn_prot_status |= WAL_ML_BCN_PROT_RUNNING;
    unlock(ml);
    arm(&ml_ctx->bcn_prot_timer, us);
}

void wal_vdev_emlsr_bcn_prot_abort(wal_vdev *vdev, wal_ml_peer_mlo *ml_ctx)
{
    if (vdev == nullptr || ml_ctx == nullptr || vdev->pdev == nullptr)
        return;
    wal_ml_peer *ml = ml_of(ml_ctx);
    wal_pdev *pdev = vdev->pdev;
    wal_vdev_emlsr_ctx *e = &vdev->emlsr;
    WLAN_LOG(EMLSR_LOG_MODULE,
             EMLSR_LOG_INFO,
             "EMLSR_BCN_PROT START_TX_RX_ABORT curr_sys_time %u\n",
             (uint32_t)cmnos_time_us());
    lock(ml);
    // This bit outlives the function: enable_aid reads it at the defer expiry to decide whether to
    // resume transmission, and clears it.
    e->flag_word |= WAL_VDEV_EMLSR_F_ABORT;
    e->abort_cnt++;
    ml_ctx->bcn_prot_status &= ~WAL_ML_BCN_PROT_RUNNING;
    unlock(ml);
    const uint32_t tx = wal_tx_abort(pdev, WAL_VDEV_EMLSR_MODULE);
    const uint32_t rx = wal_rx_suspend(pdev, WAL_VDEV_EMLSR_MODULE, 1);
    // The two calls report differently: zero from the transmit abort is a failure, while the
    // receive suspend must answer 1 or 2.
    const bool failed = tx == 0 || (rx != EMLSR_RX_SUSPENDED && rx != EMLSR_RX_NOT_RUNNING);
    if (failed) {
        // Both results share one number, transmit in the low byte and receive from bit 8: tx 0
        // with rx 1 logs 256.
        WLAN_LOG(EMLSR_LOG_MODULE, EMLSR_LOG_INFO, "EMLSR_BCN_PROT TX_RX ABORT FAIL %u\n", tx | rx << 8);
        (void)wal_pdev_emlsr_reset_op(pdev, 1, k_reset_tbl);
    }
    // The anchor is recorded before reception and transmission resume. A failed abort takes this
    // path too, after its reset, so the cycle continues either way.
    lock(ml);
    if (ml != nullptr)
        e->active_link = (uint8_t)anchor_idx(ml);
    unlock(ml);
    (void)wal_rx_resume(pdev, WAL_VDEV_EMLSR_MODULE, 0);
    wal_pdev_rx_filter_restore(pdev);
    (void)wal_tx_abort_resume(pdev, 1, WAL_VDEV_EMLSR_MODULE);
    WLAN_LOG(EMLSR_LOG_MODULE,
             EMLSR_LOG_INFO,
             "EMLSR_BCN_PROT END_TX_RX_ABORT time %u, config AID timeout %d\n",
             (uint32_t)cmnos_time_us(),
             WAL_VDEV_EMLSR_AID_TIMEOUT_MS);
    wal_vdev_emlsr_bcn_prot_count(e, failed ? 1u : 0u);
    if (failed)
        wal_vdev_emlsr_bcn_prot_end(e, WAL_VDEV_EMLSR_END_FAILED);
    // The timer takes microseconds, so 10 ms becomes 10000; its expiry leads to enable_aid.
    arm(&ml_ctx->bcn_prot_defer_timer, (uint64_t)WAL_VDEV_EMLSR_AID_TIMEOUT_MS * 1000u);
}

void wal_vdev_emlsr_bcn_prot_enable_aid(wal_vdev *vdev, wal_ml_peer_mlo *ml_ctx)
{
    if (vdev == nullptr || ml_ctx == nullptr)
        return;
    wal_ml_peer *ml = ml_of(ml_ctx);
    wal_vdev_emlsr_ctx *e = &vdev->emlsr;
    // Without a bound multi-link peer nothing is armed again, so the cycle ends here.
    if (ml == nullptr)
        return;
    // With no usable anchor the step is retried after another 10 ms. Returning before the flags
    // are read leaves ABORT and DEFER pending for that retry.
    if (!anchor_valid(ml)) {
        WLAN_LOG(EMLSR_LOG_MODULE,
                 EMLSR_LOG_INFO,
                 "EMLSR_BCN_PROT Bmiss defer timer, timeout %d\n",
                 WAL_VDEV_EMLSR_AID_TIMEOUT_MS);
        wal_vdev_emlsr_bcn_prot_end(e, WAL_VDEV_EMLSR_END_BMISS);
        arm(&ml_ctx->bcn_prot_defer_timer, (uint64_t)WAL_VDEV_EMLSR_AID_TIMEOUT_MS * 1000u);
        return;
    }
    const uint64_t tsf = wal_vdev_get_tsf64(vdev);
    lock(ml);
    // Each flag is read and cleared under one hold of the lock, so a request is consumed once and
    // a bit set later is left for the next cycle.
    const uint32_t resume = (e->flag_word & WAL_VDEV_EMLSR_F_ABORT) ? 1u : 0u;
    e->flag_word &= ~WAL_VDEV_EMLSR_F_ABORT;
    const uint32_t defer = (ml_ctx->bcn_prot_status & WAL_ML_BCN_PROT_DEFER) ? 1u : 0u;
    ml_ctx->bcn_prot_status &= ~WAL_ML_BCN_PROT_DEFER;
    unlock(ml);
    WLAN_LOG(EMLSR_LOG_MODULE,
             EMLSR_LOG_INFO,
             "EMLSR_BCN_PROT ENABLE_AID Tstamp %u, tsf:%08x/%08x, bmiss:%d, resume:%d\n",
             e->stamp_us,
             (uint32_t)(tsf >> 32),
             (uint32_t)tsf,
             0,
             resume);
    // mac_id also indexes bss_id, so its range is checked before the hardware is given the BSS
    // slot and association id.
    if (vdev->pdev != nullptr && vdev->pdev->whal != nullptr && vdev->pdev->mac_id < WAL_VDEV_MAX_PDEVS)
        whal_emlsr_bcn_prot_aid(vdev->pdev->whal, 1, vdev->bss_id[vdev->pdev->mac_id], vdev->assoc_id);
    if (resume && vdev->pdev != nullptr)
        (void)wal_tx_abort_resume(vdev->pdev, 1, WAL_VDEV_EMLSR_MODULE);
    // A DEFER bit found above makes this end count as DISABLED instead of AID; the next cycle is
    // started in both cases.
    wal_vdev_emlsr_bcn_prot_end(e, defer ? WAL_VDEV_EMLSR_END_DISABLED : WAL_VDEV_EMLSR_END_AID);
    wal_vdev_emlsr_bcn_prot_start_timer(vdev, ml_ctx);
}

// Taking an id instead of a pointer lets a station that has gone away end as a failed lookup.
// Nothing is armed again in that case. A non-null vdev implies a non-null ml, which makes the
// ml->mlo access valid.
void wal_vdev_emlsr_bcn_prot_start_expiry(cmnos_timer *timer, uint32_t ml_peer_id)
{
    (void)timer;
    wal_ml_peer *ml = wal_get_ml_peer_noassert(ml_peer_id);
    wal_vdev *vdev = ml != nullptr ? anchor_vdev(ml) : nullptr;
    if (vdev != nullptr)
        wal_vdev_emlsr_bcn_prot_abort(vdev, ml->mlo);
}

// Second half of the cycle, with the same lookup as the start expiry; a station without an anchor
// vdev on this chip is dropped without arming a timer.
void wal_vdev_emlsr_bcn_prot_defer_expiry(cmnos_timer *timer, uint32_t ml_peer_id)
{
    (void)timer;
    wal_ml_peer *ml = wal_get_ml_peer_noassert(ml_peer_id);
    wal_vdev *vdev = ml != nullptr ? anchor_vdev(ml) : nullptr;
    if (vdev != nullptr)
        wal_vdev_emlsr_bcn_prot_enable_aid(vdev, ml->mlo);
}
