/*
 * Beacon completion and diagnostics.
 *
 * Every beacon handed over at the beacon alert (wlan_beacon_tx_offload_swba.cpp)
 * completes here exactly once, on the thread the transmit path completes
 * the beacon buffer on: the WAL's beacon statistics of the vdev and of the
 * non-transmitted vdevs its template carries, for a beacon sent WAL vdev
 * event 0x100 with the beacon's DTIM indication (recorded at the
 * hand-over), the completion callbacks of the context, the module's eight-entry diagnostic ring and the vdev's
 * diagnostics (logged TX_OK / TX_FAIL by the vdev's diagnostic mode), the
 * beacon transmit status event 0x7004 when the template slot asked for it,
 * and the deferred release: a context whose vdev went down with the beacon
 * in flight is freed at this completion, and a vdev delete that waited for
 * it is completed.
 *
 * The completion code is 1 for status 0, 3 for status 3 and 2 for any
 * other; every non-zero status counts as a failure.  The device installs
 * no beacon-completion hook and keeps no GreenAP state that waits for a
 * beacon, so neither is run here; the per-mode transmit counters of the
 * WAL vdev are its beacon statistics.
 */
#include "wlan/beacon/wlan_beacon_tx_offload.h"
#include "wlan/beacon/wlan_beacon_tx_offload_testing.h"

#include <cstring>

#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_beacon.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"

#define BCN_LOG_MODULE 6u
#define BCN_LOG_INFO 3u
#define BCN_LOG_ERR 1u

namespace {

wlan_bcn_diag_ent g_ring[WLAN_BCN_DIAG_RING];
uint8_t g_ring_idx;
wlan_bcn_vdev_diag g_diag[WLAN_VDEV_TBL_SLOTS];

uint32_t code_of(uint32_t status)
{
    if (status == 0)
        return WLAN_BCN_CMPL_OK;
    return status == 3 ? WLAN_BCN_CMPL_STATUS3 : WLAN_BCN_CMPL_FAIL;
}

/* The frame's sequence number, 0 when the frame holds no header. */
uint16_t seq_of(const kbf *frame)
{
    if (frame == nullptr || kbf_len(frame) < 24)
        return 0;
    const uint8_t *f = kbf_frame(frame);
    return (uint16_t)((f[22] | f[23] << 8) >> 4);
}

void diag_log(wlan_vdev *vdev, uint32_t status, uint16_t seq, const wlan_bcn_tx_status *ts, uint64_t now_ms)
{
    wlan_bcn_vdev_diag *d = wlan_bcn_vdev_diag_get(vdev);
    if (d == nullptr)
        return;
    wal_vdev *wv = vdev->wal_vdev_ptr;
    const uint64_t tsf = ts != nullptr ? ts->tsf : (wv != nullptr ? wal_vdev_get_bss_tsf64(wv) : 0);
    const wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(wv);
    const uint64_t tbtt = st != nullptr ? st->cur_beacon_tsf : 0;
    const uint32_t mhz = vdev->bss_info != nullptr ? vdev->bss_info->chan_mhz : 0;
    const uint32_t chan_vdev = vdev->vdev_id + 10000u * mhz;
    if (status == 0) {
        if ((d->mode & WLAN_BCN_DIAG_F_EVERY) || ((d->mode & WLAN_BCN_DIAG_F_AFTER_FAIL) && d->consec_fail != 0)) {
            const uint64_t delta_us = d->last_ok_tsf != 0 && tsf >= d->last_ok_tsf ? tsf - d->last_ok_tsf : 0;
            WLAN_LOG(BCN_LOG_MODULE,
                     BCN_LOG_INFO,
                     "BEACON_DIAG: TX_OK chan|vdev:%d seq_num:%d TBTT:%luus compl_TS:%luus delay_from_TBTT:%luus "
                     "bcn_delta:%d.%dms consec_bcn_fail:%d",
                     chan_vdev,
                     seq,
                     (uint32_t)tbtt,
                     (uint32_t)tsf,
                     (uint32_t)(tsf - tbtt),
                     (uint32_t)(delta_us / 1000u),
                     (uint32_t)(delta_us % 1000u / 100u),
                     d->consec_fail);
        }
        d->last_ok_seq = seq;
        d->last_ok_tsf = tsf;
        d->last_ok_ms = now_ms;
        d->consec_fail = 0;
        return;
    }
    d->last_err = (uint8_t)(ts != nullptr ? ts->err : status);
    d->last_flush = (uint8_t)(ts != nullptr ? ts->flush : 0u);
    if (d->consec_fail != 0xFFFF)
        d->consec_fail++;
    if (d->mode != 0)
        WLAN_LOG(BCN_LOG_MODULE,
                 BCN_LOG_ERR,
                 "BEACON_DIAG: TX_FAIL chan|vdev:%d seq_num:%d TBTT:%luus compl_TS:%luus last_tx_ok_seq_num:%d "
                 "cons_fail:%d err_st:%d tx_attm:%d flush_rc:%d",
                 chan_vdev,
                 seq,
                 (uint32_t)tbtt,
                 (uint32_t)tsf,
                 d->last_ok_seq,
                 d->consec_fail,
                 d->last_err,
                 ts != nullptr ? ts->attempts : 0u,
                 d->last_flush);
}

}  // namespace

void wlan_beacon_notify_nontx_vdevs(uint64_t map, uint32_t status, void (*cb)(wal_vdev *, uint32_t))
{
    for (uint32_t id = 0; cb != nullptr && map != 0 && id < 64 && id < WLAN_VDEV_TBL_SLOTS; id++) {
        if (!(map >> id & 1u))
            continue;
        wlan_vdev *v = wlan_vdev_get(id);
        if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE) || !(v->vdev_state & WLAN_VDEV_STATE_ACTIVE) ||
            v->wal_vdev_ptr == nullptr)
            continue;
        cb(v->wal_vdev_ptr, status);
    }
}

void wlan_beacon_tx_completion_handler(wlan_vdev *vdev, kbf *frame, uint32_t status, const wlan_bcn_tx_status *ts)
{
    bcn_ctxt *c = wlan_bcn_ctxt(vdev);
    if (c == nullptr)
        return;
    const uint32_t code = code_of(status);
    bcn_tmpl_slot *slot = c->slots != nullptr && c->cur_idx < c->slot_count ? &c->slots[c->cur_idx] : nullptr;
    const uint64_t now_ms = cmnos_time_ms();
    WLAN_LOG(BCN_LOG_MODULE,
             BCN_LOG_INFO,
             "WOW_BEACON_OFFLOAD_TX  pdev_id = %d vdev_id = %d completion_status = 0x%x bcn_pending_count = 0x%x "
             "bcn_buf_initialized = 0x%x, beacon_comp_timestamp = 0x%x",
             vdev->mac_id,
             vdev->vdev_id,
             status,
             c->bcn_pending_count,
             slot != nullptr ? (slot->flags & BCN_SLOT_F_REPORT) : 0u,
             (uint32_t)now_ms);
    wal_vdev *wv = vdev->wal_vdev_ptr;
    if (wv != nullptr)
        wal_vdev_bcn_tx_stats(wv, status);
    /* A beacon on the air: WAL vdev event 0x100 with its DTIM indication
     * (whether it was a DTIM beacon, whether its TIM had the group bit),
     * from which the access point's power save delivers the group frames
     * it held. */
    if (wv != nullptr && status == 0) {
        wal_vdev_event evt = {};
        const uint32_t word = c->sent_dtim;
        memcpy(evt.data, &word, sizeof word);
        wal_vdev_publish_event(wv, &evt, sizeof evt, WAL_VDEV_EVT_GROUP);
    }
    c->sent_dtim = 0;
    if (slot != nullptr)
        wlan_beacon_notify_nontx_vdevs(
            slot->nontx_map & ~(1ull << (vdev->vdev_id & 63u)), status, wal_vdev_bcn_tx_stats);
    for (bcn_cmpl_cb *r = c->cb_head; r != nullptr; r = r->next)
        if (r->cb != nullptr)
            r->cb(wv, code, r->arg);
    const uint16_t seq = seq_of(frame);
    const uint8_t after = c->bcn_pending_count != 0 ? (uint8_t)(c->bcn_pending_count - 1u) : 0u;
    wlan_bcn_diag_ent &e = g_ring[g_ring_idx % WLAN_BCN_DIAG_RING];
    e = wlan_bcn_diag_ent{};
    e.time_ms = now_ms;
    e.seq = seq;
    e.code = (uint8_t)code;
    e.pending = after;
    e.released = (c->flags & BCN_CTXT_F_RELEASED) ? 1u : 0u;
    e.vdev_id = vdev->vdev_id;
    diag_log(vdev, status, seq, ts, now_ms);
    c->last_cmpl = (uint8_t)code;
    g_ring_idx = (uint8_t)((g_ring_idx + 1u) % WLAN_BCN_DIAG_RING);
    if (slot != nullptr && (slot->flags & BCN_SLOT_F_REPORT) && wlan_beacon_send_tx_status_event(vdev, code, 0) == 0)
        slot->flags = (uint8_t)(slot->flags & ~BCN_SLOT_F_REPORT);
    /* The buffer is free for the next alert; then the beacon leaves the
     * count, and the context is not touched after it: the last frame of
     * a released one frees it. */
    bcn_ctxt_flags_set(c, BCN_CTXT_F_BUF_FREE);
    if (wlan_bcn_ctxt_unhold(vdev, c) && vdev->del_resp_pending)
        wlan_vdev_delete_complete(vdev);
    wlan_ctx *dev = vdev->dev != nullptr ? vdev->dev : g_pdev_p;
    if (dev != nullptr && vdev->mac_id < WLAN_NUM_MACS && dev->pdevs[vdev->mac_id] != nullptr)
        (void)wlan_pdev_tsf_auto_report(dev->pdevs[vdev->mac_id], 0);
}

const wlan_bcn_diag_ent *wlan_bcn_diag_ring(uint32_t *next_idx)
{
    if (next_idx != nullptr)
        *next_idx = g_ring_idx;
    return g_ring;
}

wlan_bcn_vdev_diag *wlan_bcn_vdev_diag_get(const wlan_vdev *vdev)
{
    return vdev != nullptr && vdev->vdev_id < WLAN_VDEV_TBL_SLOTS ? &g_diag[vdev->vdev_id] : nullptr;
}

void wlan_bcn_compl_reset(void)
{
    memset(g_ring, 0, sizeof(g_ring));
    g_ring_idx = 0;
    memset(g_diag, 0, sizeof(g_diag));
}
