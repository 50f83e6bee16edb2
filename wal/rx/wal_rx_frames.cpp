/*
 * The firmware receive ring and the delivery of its frames.  See
 * wal_rx_frames.h.
 *
 * Concurrency: everything runs on "WLAN BE", the owner of the pdev's
 * receive status; the frame handler's buffers come back from other
 * threads through "WLAN BE" message 0.
 */
#include "wal/wal_rx_frames.h"

#include <cstring>

#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_cache.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_ctx.h"
#include "platform/platform_init.h"
#include "types/le_bytes.h"
#include "wal/wal_ast.h"
#include "wal/wal_beacon.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_services.h"
#include "wal/wal_rtt.h"
#include "wal/wal_rx.h"
#include "wal/wal_rx_control.h"
#include "wal/wal_rx_status.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"
#include "whal/whal_beacon.h"
#include "whal/whal_rtt.h"
#include "whal/whal_xmit.h"

#define WAL_RX_FW_LOG_MODULE 5u
#define WAL_RX_FW_LOG_INFO 2u
/* Reset reason of frames that keep running ahead of their status. */
#define WAL_RX_FW_MISMATCH_RESET_REASON 13u
#define WAL_RX_FW_MAX_PEERS 512u
/* Message-1 records in flight. */
#define WAL_RX_FW_MSG_RECS 16u
/* Receive-local reasons. */
#define WAL_RX_FW_NOTE_RXDMA4 18u
#define WAL_RX_FW_NOTE_BB_RESET 34u

namespace {

struct fw_ring_ctx {
    wal_pdev *pdev;
    whal_sring ring; /* firmware consumer */
    whal_sring rel;  /* firmware producer */
    uint8_t *ldesc;  /* WAL_RX_FW_LDESCS descriptors */
    uint8_t enabled;
    uint8_t data_off;
    uint16_t flags;
    uint16_t mismatch_cnt;
    uint32_t mismatch_seq;
    wal_rx_fw_frame_info fi; /* the held frame while WAL_RX_FW_F_HELD */
    uint8_t *desc_va[3];
    uint32_t desc_bus[3];
    uint8_t n_desc;
    wal_rx_frame_handler_t handler;
    wal_rx_stat_node *deferred;
    uint8_t deferred_cnt;
    /* The frame waiting for its status: its first buffer's sequence
     * number, since when it waits, and the timer that reads it again
     * once the wait is over (on the thread that held it). */
    uint8_t hold_on;
    uint8_t missing_on;
    uint16_t missing_ppdu; /* the PPDU whose status did not come in time */
    uint32_t hold_seq;
    uint64_t hold_since_us;
    cmnos_timer hold_timer;
    cmnos_thread_blk *hold_owner;
};

fw_ring_ctx g_fw[WAL_SOC_MAX_PDEVS];
wal_rx_fw_stats g_stats;
wal_rx_fw_fc_stats g_fc_stats;
uint32_t g_peer_reported[WAL_RX_FW_MAX_PEERS];
struct frame_msg_rec {
    wal_rx_frame_msg msg;
    uint32_t used;
};
frame_msg_rec g_msg[WAL_RX_FW_MSG_RECS];
uint64_t g_last_pn[WAL_RX_FW_MAX_PEERS];
/* Frames from this transmitter address are dropped. */
const uint8_t g_drop_ta[6] = {0x00, 0x00, 0x00, 0x01, 0x00, 0x00};
wal_rx_frame_handler_t g_default_handler;

using le::rd16;
using le::rd32;
using le::rd64;
using le::wr32;

/* The event 64 record of a frame: the first MSDU's length, the receive
 * time, the PPDU's duration and the frame's first bytes (its header, at
 * most 52). */
void evt64_fill(uint8_t (&evt)[WAL_PEER_EVT_MGMT_BYTES], const wal_rx_ppdu_status *rec, const wal_rx_fw_frame_info *fi)
{
    memset(evt, 0, sizeof evt);
    evt[0] = 64;
    wr32(evt + 8, fi->n_msdu != 0 ? fi->msdu[0].len : 0);
    wr32(evt + 16, rec != nullptr ? (uint32_t)rec->ppdu_timestamp : 0);
    wr32(evt + 20, rec != nullptr ? rec->ppdu_dur_us : 0);
    memcpy(evt + 8 + WAL_PEER_EVT_MGMT_FRAME_OFF,
           fi->frame,
           fi->len < WAL_PEER_EVT_MGMT_FRAME ? fi->len : WAL_PEER_EVT_MGMT_FRAME);
}

fw_ring_ctx *ctx_of(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS || g_fw[pdev->mac_id].pdev != pdev)
        return nullptr;
    return &g_fw[pdev->mac_id];
}

/* The virtual address of a bus address of 40 bits, or 0 (untranslatable
 * reads as WAL_RX_FW_BAD_ADDR). */
uint8_t *bus_va(uint32_t lo, uint32_t hi)
{
    const uint64_t bus = (uint64_t)(hi & 0xFFu) << 32 | lo;
    if (bus == 0)
        return nullptr;
    const uint32_t va = platform_phys_to_virt(bus);
    return va == 0 || va == WAL_RX_FW_BAD_ADDR ? nullptr : (uint8_t *)(uintptr_t)va;
}

/* A descriptor of this ring's block, or null. */
uint8_t *ldesc_of(fw_ring_ctx *f, uint32_t lo, uint32_t hi)
{
    uint8_t *d = bus_va(lo, hi);
    if (d == nullptr || d < f->ldesc || d >= f->ldesc + WAL_RX_FW_LDESCS * WAL_RX_FW_LDESC_BYTES ||
        (uint32_t)(d - f->ldesc) % WAL_RX_FW_LDESC_BYTES != 0)
        return nullptr;
    return d;
}

/* Waits for a descriptor the MAC may still be writing: false when it
 * still reads unwritten after the waits. */
bool ldesc_wait(uint8_t *d)
{
    for (uint32_t i = 0;; i++) {
        cmnos_cache_inval_range(d, WAL_RX_FW_LDESC_BYTES);
        if (rd16(d + RX_LDESC_MSDU_OFS + RX_MSDU_ENTRY_MARK_OFS) != WAL_RX_FW_UNWRITTEN)
            return true;
        if (i == WAL_RX_FW_DESC_WAITS)
            return false;
        cmnos_delay_us(WAL_RX_FW_DESC_WAIT_US);
    }
}

/* Marks the descriptor returned and clears its MSDU slots for the MAC. */
void ldesc_init(uint8_t *d)
{
    wr32(d + RX_LDESC_STATE_OFS, RX_LDESC_RETURNED);
    for (uint32_t s = 0; s < WAL_RX_FW_LDESC_MSDUS; s++) {
        uint8_t *e = d + RX_LDESC_MSDU_OFS + RX_MSDU_ENTRY_BYTES * s;
        const bool used = rd32(e + RX_MSDU_ENTRY_FLAGS_OFS) != 0 || rd32(e + RX_MSDU_ENTRY_BUF_LO_OFS) != 0;
        if (used) {
            e[RX_MSDU_ENTRY_MARK_OFS] = WAL_RX_FW_UNWRITTEN & 0xFF;
            e[RX_MSDU_ENTRY_MARK_OFS + 1] = WAL_RX_FW_UNWRITTEN >> 8;
        }
    }
    cmnos_cache_clean_range(d, WAL_RX_FW_LDESC_BYTES);
}

/* Gives the MPDU's descriptors back on the release ring. */
void ldesc_return(fw_ring_ctx *f)
{
    if (f->n_desc == 0)
        return;
    if (whal_sring_is_empty(&f->rel, 0) == 0)
        g_stats.rel_nonempty++;
    whal_sring_start_write(&f->rel);
    for (uint32_t k = 0; k < f->n_desc; k++) {
        if (k == 2)
            g_stats.desc_third++;
        ldesc_init(f->desc_va[k]);
        uint32_t e[2] = {f->desc_bus[k], 0};
        if (whal_sring_write(&f->rel, e, sizeof(e)) == 0) {
            cmnos_error_trace_record();
            break;
        }
        g_stats.desc_returned++;
    }
    whal_sring_end_write(&f->rel);
    f->n_desc = 0;
    (void)wal_rx_ring_ptr_trace(f->pdev, 1, 3);
}

/* The frame's buffers, linked through wnext. */
wal_rx_stat_node *frame_chain(const wal_rx_fw_frame_info *fi)
{
    wal_rx_stat_node *head = nullptr, *tail = nullptr;
    for (uint32_t i = 0; i < fi->n_msdu; i++) {
        wal_rx_stat_node *n = fi->msdu[i].node;
        if (n == nullptr)
            continue;
        n->wnext = nullptr;
        if (tail != nullptr)
            tail->wnext = n;
        else
            head = n;
        tail = n;
    }
    return head;
}

/* Gives a frame's buffers back to the posting. */
void frame_repost(fw_ring_ctx *f, wal_rx_fw_frame_info *fi)
{
    wal_rx_stat_node *chain = frame_chain(fi);
    if (chain != nullptr) {
        g_stats.reposted++;
        wal_rx_status_buf_post(wal_rx_status_ctx_of(f->pdev), chain);
    }
    fi->n_msdu = 0;
}

bool is_error_code(uint32_t c) { return (c >= 3 && c <= 35) || c == 38 || c == 39; }

/* The peer's queue-cache option byte has the baseband reset hook. */
bool peer_bb_reset(const wal_peer *peer)
{
    if (peer == nullptr)
        return false;
    const qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    return q != nullptr && (q->opt & WAL_RX_QPEER_OPT_BB_RESET) != 0;
}

/* The frame's receive header: times, RSSI, rate, status and the
 * packet-number check. */
void rx_hdr_build(fw_ring_ctx *f, wal_rx_fw_frame_info *fi, wal_peer *peer)
{
    wal_rx_status_ctx *sc = wal_rx_status_ctx_of(f->pdev);
    const wal_rx_ppdu_status *r = sc != nullptr ? &sc->rec : nullptr;
    uint8_t *h = fi->rx_hdr;
    const bool container = r != nullptr && (r->flags & WAL_RX_PF_CONTAINER) != 0;
    const uint64_t ts = container ? r->ppdu_timestamp : cmnos_time_us();
    wr32(h + WAL_RX_HDR_TSF, (uint32_t)ts);
    wr32(h + WAL_RX_HDR_TSF + 4, (uint32_t)(ts >> 32));
    /* A frame taken after its PPDU's record was cleared gets the RSSI the
     * pdev keeps of that last PPDU. */
    const bool last = !container && sc != nullptr && fi->ppdu_id == sc->last_ppdu_id && sc->ppdus != 0;
    for (uint32_t c = 0; c < 4; c++) {
        uint32_t w = 0xFFFFFF80u;
        if (container)
            w = r->chain_rssi[c];
        else if (last)
            for (uint32_t k = 0; k < 4; k++)
                w = (k == 0 ? 0u : w) | (uint32_t)(uint8_t)sc->pdev_chain_rssi[c][k] << (8 * k);
        wr32(h + WAL_RX_HDR_CHAIN + 4 * c, w);
    }
    wr32(h + WAL_RX_HDR_RSSI, container ? (uint32_t)(int32_t)r->rssi : last ? (uint32_t)(int32_t)sc->pdev_rssi : 0x80u);
    wr32(h + WAL_RX_HDR_RATE, fi->rate_kbps);
    wr32(h + WAL_RX_HDR_PHYMODE, fi->phy_mode);
    wr32(h + WAL_RX_HDR_LEN_OFF, fi->len);
    wr32(h + WAL_RX_HDR_MHZ, fi->mhz);
    h[WAL_RX_HDR_KIND] = fi->kind;
    h[WAL_RX_HDR_ERR_CODE] = fi->err_code;
    const uint8_t *fr = fi->frame;
    const uint32_t fc = fi->len >= 2 ? (uint32_t)(fr[0] | fr[1] << 8) : 0;
    uint8_t status = 0;
    if (fi->rxdma_err != 0) {
        WLAN_LOG(WAL_RX_FW_LOG_MODULE,
                 WAL_RX_FW_LOG_INFO,
                 "rxdma_error_code: %x, sw_peer_id =%x ,sw group_id %x, %x,%x, ts= %u",
                 fi->rxdma_err,
                 peer != nullptr ? peer->sw_peer_id : 0xFFFFu,
                 fi->err_code,
                 fi->sw_peer_id,
                 fi->tlv46,
                 (uint32_t)ts);
        if (fi->rxdma_err == 4)
            status = 16;
        else if (fi->rxdma_err != 3)
            status = 64;
        else
            status = (fc & 0xFCu) == 0xB0u || (((fc >> 2) & 3u) == 2u && peer_bb_reset(peer)) ? 0 : 8;
    }
    h[WAL_RX_HDR_STATUS] = status;
    h[WAL_RX_HDR_PN_CHECK] = 0;
    /* The packet number needs the header and the 8-byte security header. */
    if ((status != 0 && status != 64) || fi->len < 32 || (fc & 0x4000u) == 0 || (fc & 0xFCu) == 0x80u ||
        (fr[4] & 1u) != 0 || peer == nullptr || peer->sw_peer_id >= WAL_RX_FW_MAX_PEERS)
        return;
    const uint64_t pn = (uint64_t)fr[24] | (uint64_t)fr[25] << 8 | (uint64_t)rd32(fr + 28) << 16;
    const uint64_t prev = g_last_pn[peer->sw_peer_id];
    g_last_pn[peer->sw_peer_id] = pn;
    WLAN_LOG(WAL_RX_FW_LOG_MODULE,
             WAL_RX_FW_LOG_INFO,
             "PN_DBG err status: %d last PN: %d  Cur PN: %d type: %d subtype:%d",
             status,
             (uint32_t)prev,
             (uint32_t)pn,
             (fc >> 2) & 3u,
             (fc >> 4) & 0xFu);
    if (pn <= prev) {
        h[WAL_RX_HDR_PN_CHECK] = 1;
        h[WAL_RX_HDR_STATUS] = 0;
        g_last_pn[peer->sw_peer_id] = prev;
        g_stats.pn_replays++;
    }
}

/* A beacon or probe response that a station vdev of this pdev receives
 * from its peer resynchronises the pdev's TSF and stores the vdev's TSF; a
 * beacon of the vdev's own BSS also records its timestamp in the WHAL's
 * record of the vdev's BSS slot and gives the next target beacon time: the
 * beacon's timestamp moved to the next multiple of its interval, taken
 * from the PPDU's receive time.  A beacon interval of 0 gives none. */
void rx_bcn_tsf_update(wal_pdev *pdev, wal_peer *peer, const wal_rx_fw_frame_info *fi)
{
    const uint8_t *fr = fi->frame;
    const uint32_t fc = fi->len >= 2 ? (uint32_t)(fr[0] | fr[1] << 8) : 0;
    if ((fc & 0xFCu) != 0x80u && (fc & 0xFCu) != 0x50u)
        return;
    wal_vdev *vdev = peer->vdev;
    if (vdev == nullptr || vdev->vdev_type != WAL_VDEV_TYPE_STA || vdev->pdev != pdev)
        return;
    wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(vdev);
    if (st == nullptr)
        return;
    WLAN_LOG(WAL_RX_FW_LOG_MODULE,
             WAL_RX_FW_LOG_INFO,
             "TSF_FR: whalSetLastBeaconTsf: wal_pdev_time_sync_update_tsf_offsets");
    wal_pdev_tsf_resync(pdev, vdev->tsf_id);
    st->rx_bcn_tsf = whal_get_tsf64_by_id(pdev->whal, vdev->tsf_id);
    g_stats.bcn_tsf_updates++;
    /* Header, timestamp (8 bytes) and interval (2 bytes, TU). */
    if ((fc & 0xFCu) != 0x80u || fi->len < 34 || memcmp(fr + 16, vdev->bssid, 6) != 0)
        return;
    const uint64_t bts = rd64(fr + 24);
    const uint32_t tu = rd16(fr + 32);
    whalSetLastBeaconTsf(pdev->whal, vdev->bss_id[pdev->mac_id < WAL_VDEV_MAX_PDEVS ? pdev->mac_id : 0], bts);
    if (tu == 0) {
        g_stats.bcn_intval_zero++;
        return;
    }
    wal_rx_status_ctx *sc = wal_rx_status_ctx_of(pdev);
    const bool container = sc != nullptr && (sc->rec.flags & WAL_RX_PF_CONTAINER) != 0;
    const uint64_t rx_time = container ? sc->rec.ppdu_timestamp : cmnos_time_us();
    const uint64_t period = (uint64_t)tu * 1024u;
    st->rx_next_tbtt = rx_time + (period - bts % period);
    st->rx_bcn_period = period;
}

wal_peer *peer_of(const wal_rx_fw_frame_info *fi)
{
    wal_soc *soc = wal_soc_get();
    if (soc == nullptr || soc->ast == nullptr || fi->sw_peer_id == 0xFFFFu)
        return nullptr;
    return wal_ast_rx_peer_lookup(soc->ast, fi->ast_index);
}

/* A delivered error frame in its frame-control table. */
void fc_count(const wal_rx_fw_frame_info *fi, uint32_t fc)
{
    const uint32_t b = (fc >> 2) & 0x3Fu;
    const uint32_t c = fi->err_code;
    if (c >= 4 && c <= 19)
        g_fc_stats.err4_19[b]++;
    else if (c >= 20 && c <= 35)
        g_fc_stats.err20_35[b]++;
    else if (c == 3 || c == 38 || c == 39)
        g_fc_stats.err3_38_39[b]++;
    else if (c == 2)
        g_fc_stats.err2[b]++;
}

/* A public action frame of action 33, the ranging measurement. */
bool is_ranging_frame(const wal_rx_fw_frame_info *fi)
{
    const uint8_t *fr = fi->frame;
    return fi->len >= 26 && (fr[0] & 0xFCu) == 0xD0u && fr[24] == 4 && fr[25] == 33;
}

/* The ranging receive buffer of a frame: the combined RSSI, the chains'
 * RSSI and, when the status holds valid ones, the location bytes. */
void rtt_buf_fill(uint8_t *b, const wal_rx_fw_frame_info *fi, const wal_rx_ppdu_status *rec)
{
    const uint8_t *h = fi->rx_hdr;
    memcpy(b + WAL_RX_RTT_BUF_RSSI, h + WAL_RX_HDR_RSSI, 4);
    /* Chains 0-3 (each its primary 20 MHz reading), then chains 4-7,
     * which this radio does not have. */
    uint32_t info[8] = {0, 0, 0, 0, 0x80808080u, 0x80808080u, 0, 0};
    for (uint32_t c = 0; c < 4; c++)
        info[0] |= (uint32_t)h[WAL_RX_HDR_CHAIN + 4 * c] << (8 * c);
    info[1] = info[0];
    uint32_t chains[2];
    ar_wal_get_rssi_chain(info, chains);
    wr32(b + WAL_RX_RTT_BUF_CHAINS, chains[0]);
    wr32(b + WAL_RX_RTT_BUF_CHAINS + 4, chains[1]);
    if (rec != nullptr && (rec->flags & WAL_RX_PF_CONTAINER) != 0 && (rec->phy_flags & 1u) != 0)
        memcpy(b + WAL_RX_RTT_BUF_LOC, rec->loc_info, sizeof(rec->loc_info));
}

/* Sends the frame as message 1 to the pdev's thread: in firmware mode 1
 * every frame that comes this far (the factory test's), outside it a
 * ranging frame with its ranging buffer.  False when the frame is not
 * sent; its buffers are then still the caller's. */
bool frame_msg_post(fw_ring_ctx *f, wal_rx_fw_frame_info *fi, wal_peer *peer, const wal_rx_ppdu_status *rec)
{
    const bool ftm = platform_get_fw_mode() == PLAT_FW_MODE_FTM;
    const bool ranging = !ftm && is_ranging_frame(fi);
    if (!ftm && !ranging)
        return false;
    wal_pdev *pdev = f->pdev;
    cmnos_thread_blk *t = pdev->owner != nullptr ? pdev->owner : cmnos_thread_get_by_id(WLAN_THREAD_ID_RT0);
    frame_msg_rec *r = nullptr;
    for (frame_msg_rec &m : g_msg) {
        uint32_t expect = 0;
        if (__atomic_compare_exchange_n(&m.used, &expect, 1u, false, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED)) {
            r = &m;
            break;
        }
    }
    if (t == nullptr || r == nullptr) {
        if (r != nullptr)
            __atomic_store_n(&r->used, 0u, __ATOMIC_RELEASE);
        g_stats.msg_failed++;
        cmnos_error_trace_record();
        return false;
    }
    wal_rx_frame_msg *m = &r->msg;
    memset(m, 0, sizeof(*m));
    m->rx_hdr = fi->rx_hdr;
    m->peer = peer;
    m->count = 1;
    m->rssi = (int32_t)rd32(fi->rx_hdr + WAL_RX_HDR_RSSI);
    m->pdev = pdev;
    m->frame = fi->frame;
    m->len = fi->len;
    m->err_code = fi->err_code;
    m->rxdma_err = fi->rxdma_err;
    m->kind = fi->kind;
    m->sw_peer_id = peer != nullptr ? peer->sw_peer_id : 0xFFFFu;
    if (ranging) {
        m->rtt_buf = (uint8_t *)wal_rtt_rx_buf_alloc(pdev, 2);
        if (m->rtt_buf != nullptr)
            rtt_buf_fill(m->rtt_buf, fi, rec);
    }
    m->chain = frame_chain(fi);
    wal_rx_peer_flag_set(m->chain, 32);
    const uint32_t len = ranging ? WAL_RX_FRAME_MSG_RTT_BYTES : WAL_RX_FRAME_MSG_BYTES;
    fi->n_msdu = 0;
    g_stats.to_msg++;
    g_stats.delivered++;
    if (cmnos_thread_msg_send(t, WAL_RX_FRAME_MSG, 0, (uint32_t)(uintptr_t)m, 0, len) == 0) {
        /* The queue is full: the frame goes back to the posting. */
        g_stats.msg_failed++;
        wal_rx_frame_msg_release(m);
    }
    return true;
}

/* 1 when the frame is consumed or dropped, 0 when it is held. */
uint32_t classify_deliver(fw_ring_ctx *f, wal_rx_fw_frame_info *fi, wal_rx_stat_node *status_buf)
{
    (void)status_buf;
    wal_pdev *pdev = f->pdev;
    if (fi->drop_reason != 0) {
        g_stats.drop_rows[fi->drop_reason & 15u]++;
        frame_repost(f, fi);
        return 1;
    }
    bool deliver = (f->flags & WAL_RX_FW_F_STOP) != 0 || (!fi->chain_err && fi->n_msdu <= WAL_RX_FW_MAX_MSDUS);
    if (!deliver && !fi->chain_err) {
        g_stats.drop_rows[1]++;
    } else if (!deliver) {
        const uint32_t v = fi->rxdma_err;
        if (v > 15) {
            g_stats.drop_rows[0]++;
        } else {
            g_stats.rxdma_err[v]++;
            deliver = (v == 3 && (fi->err_code == 1 || fi->err_code == 2)) ||
                      (v == 5 && (fi->err_code == 3 || fi->err_code == 38)) || (v == 4 && fi->err_code == 1);
            if (!deliver)
                g_stats.drop_rows[0]++;
        }
    }
    if (!deliver) {
        frame_repost(f, fi);
        return 1;
    }
    const uint32_t trace[4] = {fi->err_code, fi->rxdma_err, fi->ppdu_id, fi->n_msdu};
    wal_rx_frame_trace(0x30004u, 0, trace);
    wal_rx_status_ctx *sc = wal_rx_status_ctx_of(pdev);
    wal_rx_ppdu_status *rec = &sc->rec;
    const bool has_end = (rec->flags & (WAL_RX_PF_CONTAINER | WAL_RX_PF_REFILL_EMPTY)) != 0;
    const uint8_t *fr = fi->frame;
    if (is_error_code(fi->err_code)) {
        if (!has_end) {
            if ((f->flags & WAL_RX_FW_F_FILTERED) == 0)
                (void)peer_rx_event_filter(pdev, rec, fi);
            /* Held until the record shows its end-of-PPDU container. */
            f->flags |= WAL_RX_FW_F_HELD | WAL_RX_FW_F_FILTERED;
            return 0;
        }
        (void)peer_rx_event_filter(pdev, rec, fi);
    }
    g_stats.msdus += fi->n_msdu;
    wal_peer *peer = peer_of(fi);
    const uint32_t fc = fi->len >= 2 ? (uint32_t)(fr[0] | fr[1] << 8) : 0;
    if (fi->len >= 16 && memcmp(fr + 10, g_drop_ta, 6) == 0) {
        g_stats.ta_dropped++;
        frame_repost(f, fi);
        return 1;
    }
    if ((fc & 0xFCu) == 0x90u && peer != nullptr && peer->vdev != nullptr &&
        peer->vdev->vdev_type == WAL_VDEV_TYPE_AP && (peer->vdev->flags & ((1u << 4) | (1u << 9))) == 0) {
        WLAN_LOG(WAL_RX_FW_LOG_MODULE,
                 WAL_RX_FW_LOG_INFO,
                 "peer_rx_event: sw_peer_id=%d, FC=%x ATIM is received for AP VAP and dropping it\n",
                 peer->sw_peer_id,
                 fc);
        g_stats.atim_dropped++;
        frame_repost(f, fi);
        return 1;
    }
    g_stats.per_code[fi->err_code < 37 ? fi->err_code : 37]++;
    rx_hdr_build(f, fi, peer);
    if (peer != nullptr)
        rx_bcn_tsf_update(pdev, peer, fi);
    /* Error code 1 with rxdma_error_code 4, or with 3 from a peer with
     * the baseband reset hook, goes to the receive-local ring instead of
     * the frame handler. */
    const bool note_rxdma4 = fi->err_code == 1 && fi->rxdma_err == 4;
    const bool note_bb = fi->err_code == 1 && fi->rxdma_err == 3 && peer_bb_reset(peer);
    if (note_rxdma4 || note_bb) {
        const uint32_t vdev_id = peer != nullptr && peer->vdev != nullptr ? peer->vdev->vdev_id : 0xFFu;
        (void)wal_rx_local_notify(pdev,
                                  vdev_id,
                                  peer != nullptr ? peer->sw_peer_id : 0xFFFFu,
                                  note_rxdma4 ? WAL_RX_FW_NOTE_RXDMA4 : WAL_RX_FW_NOTE_BB_RESET,
                                  fi->rx_hdr);
        g_stats.local_notes++;
        g_stats.local_note_bytes += fi->len;
        if (peer != nullptr && peer->sw_peer_id < WAL_RX_FW_MAX_PEERS)
            g_peer_reported[peer->sw_peer_id]++;
        frame_repost(f, fi);
        return 1;
    }
    if ((fi->flags & (1u << 27)) != 0) {
        g_stats.flag27_dropped++;
        frame_repost(f, fi);
        return 1;
    }
    const bool err2 = fi->err_code == 2 && sc != nullptr && (sc->cfg & WAL_RX_CFG_ERR2_TO_HANDLER) != 0;
    if ((fi->err_code == 1 || err2) && f->handler != nullptr) {
        /* An action frame of a known peer also reaches the peer's event
         * registrations (the block-ack sessions read theirs there). */
        if ((fc & 0xFCu) == 0xD0u && peer != nullptr) {
            uint8_t evt[WAL_PEER_EVT_MGMT_BYTES];
            evt64_fill(evt, rec, fi);
            wal_peer_notify_event(peer, evt, WAL_PEER_EVT_MGMT_RX);
        }
        g_stats.to_handler++;
        g_stats.delivered++;
        fc_count(fi, fc);
        wal_rx_peer_flag_set(frame_chain(fi), 32);
        f->handler(pdev, peer, fi, fi->rx_hdr);
        fi->n_msdu = 0;
        return 1;
    }
    if ((fc & 0xFCu) == 0xB4u || (fc & 0xFCu) == 0x84u) {
        g_stats.ctrl_dropped++;
        g_fc_stats.dropped_ctrl[(fc >> 2) & 0x3Fu]++;
        frame_repost(f, fi);
        return 1;
    }
    if (frame_msg_post(f, fi, peer, rec)) {
        fc_count(fi, fc);
        return 1;
    }
    /* Error frames are consumed by the peer-event handlers; their buffers
     * go back to the posting. */
    if (is_error_code(fi->err_code)) {
        g_stats.delivered++;
        fc_count(fi, fc);
    } else {
        g_fc_stats.dropped_type[(fc >> 2) & 3u]++;
    }
    frame_repost(f, fi);
    return 1;
}

/* Collects one ring entry into fi: false when the entry is dropped. */
bool entry_collect(fw_ring_ctx *f, const uint32_t *e, wal_rx_fw_frame_info *fi)
{
    memset(fi, 0, sizeof(*fi));
    fi->sw_peer_id = 0xFFFFu;
    fi->mpdu_flags = e[RX_FW_ENTRY_MPDU_FLAGS_WORD];
    fi->ppdu_id = (uint16_t)e[RX_FW_ENTRY_PPDU_ID_WORD];
    const uint32_t kind = (e[RX_FW_ENTRY_KIND_WORD] >> RX_FW_ENTRY_KIND_SHIFT) & ((1u << RX_FW_ENTRY_KIND_WIDTH) - 1u);
    const uint32_t lo = e[RX_FW_ENTRY_DESC_LO_WORD], hi = e[RX_FW_ENTRY_DESC_HI_WORD];
    const uint64_t bus = (uint64_t)(hi & RX_FW_BUS_HI_MASK) << 32 | lo;
    uint8_t *d = bus == 0 ? nullptr : ldesc_of(f, lo, hi);
    if (d == nullptr) {
        /* Untranslatable or not one of the ring's descriptors. */
        wal_rx_ctx *rx = wal_rx_ctx_of(f->pdev);
        g_stats.mac_errors++;
        g_stats.mac_err_ring++;
        if (rx != nullptr)
            rx->mac_rx_counters[0]++;
        return false;
    }
    wal_rx_status_ctx *sc = wal_rx_status_ctx_of(f->pdev);
    bool last = false;
    uint32_t n = 0;
    f->n_desc = 0;
    while (d != nullptr && !last) {
        if (!ldesc_wait(d)) {
            g_stats.desc_not_written++;
            return false;
        }
        if (f->n_desc < 3) {
            f->desc_va[f->n_desc] = d;
            f->desc_bus[f->n_desc] = (uint32_t)(bus + (uint64_t)(d - bus_va(lo, hi)));
            f->n_desc++;
        }
        for (uint32_t s = 0; s < WAL_RX_FW_LDESC_MSDUS && !last; s++) {
            const uint8_t *me = d + RX_LDESC_MSDU_OFS + RX_MSDU_ENTRY_BYTES * s;
            const uint32_t mf = rd32(me + RX_MSDU_ENTRY_FLAGS_OFS);
            uint8_t *buf = bus_va(rd32(me + RX_MSDU_ENTRY_BUF_LO_OFS), rd32(me + RX_MSDU_ENTRY_BUF_HI_OFS));
            if (buf == nullptr || rd16(me + RX_MSDU_ENTRY_MARK_OFS) == WAL_RX_FW_UNWRITTEN)
                break;
            if (n == WAL_RX_FW_MAX_MSDUS) {
                n++;
                break;
            }
            wal_rx_stat_node *node = wal_rx_status_node_of(sc, buf);
            if (node == nullptr)
                break;
            wal_rx_fw_msdu *m = &fi->msdu[n];
            m->node = node;
            m->bus_lo = rd32(me + RX_MSDU_ENTRY_BUF_LO_OFS);
            m->len = (uint16_t)((mf >> RX_MSDU_ENTRY_LEN_SHIFT) & ((1u << RX_MSDU_ENTRY_LEN_WIDTH) - 1u));
            m->flags = (n == 0 ? 2u : 0u);
            if ((mf & (1u << RX_MSDU_ENTRY_ERR_BIT)) != 0 || kind != 1 || m->len == 0)
                m->flags |= 1u;
            if (kind != 1)
                fi->rxdma_err = (uint8_t)((e[RX_FW_ENTRY_KIND_WORD] >> RX_FW_ENTRY_DMA_ERR_SHIFT) &
                                          ((1u << RX_FW_ENTRY_DMA_ERR_WIDTH) - 1u));
            n++;
            last = (mf & (1u << RX_MSDU_ENTRY_LAST_BIT)) != 0;
        }
        if (last || n > WAL_RX_FW_MAX_MSDUS)
            break;
        /* The next descriptor, taken after six MSDUs. */
        d = ldesc_of(f, rd32(d + RX_LDESC_NEXT_LO_OFS), rd32(d + RX_LDESC_NEXT_HI_OFS));
    }
    fi->n_msdu = (uint8_t)(n < WAL_RX_FW_MAX_MSDUS ? n : WAL_RX_FW_MAX_MSDUS);
    if (!last || n > WAL_RX_FW_MAX_MSDUS) {
        g_stats.invalid_mpdu++;
        cmnos_error_trace_record();
        fi->n_msdu = 0;
        ldesc_return(f);
        return false;
    }
    return true;
}

/* ---- the wait for a PPDU's status ---------------------------------------------------------- */

void hold_timer_fn(cmnos_timer *, uint32_t arg)
{
    if (arg < WAL_SOC_MAX_PDEVS && g_fw[arg].pdev != nullptr)
        peer_rx_event(g_fw[arg].pdev, nullptr);
}

/* The wait is over.  Its timer is taken off the list when this is the
 * thread that armed it; on another thread it stays, and its expiry finds
 * nothing held. */
void hold_end(fw_ring_ctx *f)
{
    f->hold_on = 0;
    if (f->hold_owner != nullptr && f->hold_owner == cmnos_thread_get_current()) {
        (void)cmnos_timer_disarm_on(f->hold_owner, &f->hold_timer);
        f->hold_owner = nullptr;
    }
}

/* A frame is held: a new one starts its wait.  On a WLAN thread the timer
 * reads it again when the wait is over (armed again for the rest of the
 * wait when it ran a little early); a timer another thread armed is left
 * to that thread. */
void hold_begin(fw_ring_ctx *f, uint32_t seq)
{
    const bool same = f->hold_on != 0 && f->hold_seq == seq;
    if (!same) {
        f->hold_on = 1;
        f->hold_seq = seq;
        f->hold_since_us = cmnos_time_us();
    }
    cmnos_thread_blk *blk = cmnos_thread_get_current();
    if (!cmnos_thread_has_timers(blk))
        return;
    const bool listed = f->hold_owner != nullptr && f->hold_timer.next != CMNOS_TIMER_NOT_LISTED;
    if (listed && (same || f->hold_owner != blk))
        return;
    if (listed)
        (void)cmnos_timer_disarm_on(blk, &f->hold_timer);
    const uint64_t waited = cmnos_time_us() - f->hold_since_us;
    const uint64_t wait = waited < WAL_RX_FW_HOLD_MAX_US ? WAL_RX_FW_HOLD_MAX_US - waited : 1u;
    cmnos_timer_setfn(&f->hold_timer, hold_timer_fn, f->pdev->mac_id);
    f->hold_owner = blk;
    cmnos_timer_arm_on(blk, &f->hold_timer, wait, 0);
}

/* The held frame of this first buffer has waited its longest. */
bool hold_expired(const fw_ring_ctx *f, uint32_t seq)
{
    return f->hold_on != 0 && f->hold_seq == seq && cmnos_time_us() - f->hold_since_us >= WAL_RX_FW_HOLD_MAX_US;
}

/* The first buffer's frame information and its PPDU-id order against the
 * record: 0 to go on, 1 when the frame is held (seq: the first buffer's
 * sequence number). */
uint32_t order_take(fw_ring_ctx *f, wal_rx_fw_frame_info *fi, uint32_t seq)
{
    wal_rx_status_ctx *sc = wal_rx_status_ctx_of(f->pdev);
    wal_rx_fw_msdu *m = &fi->msdu[0];
    wal_rx_stat_node *node = m->node;
    uint8_t *buf = node->buf;
    if ((m->flags & 2u) == 0)
        cmnos_error_trace_record();
    wal_rx_frame_info_parse(sc, fi, node);
    if (fi->err_code == 1)
        fi->kind = 10;
    else if (fi->err_code == 2)
        fi->kind = 8;
    else if (is_error_code(fi->err_code))
        fi->kind = 9;
    /* An MSDU with a receive error is not ordered against the status:
     * the MAC hands it over with whatever PPDU id it had. */
    if ((m->flags & 1u) != 0)
        return 0;
    /* PPDU-id order against the record (or the last PPDU processed). */
    const wal_rx_ppdu_status *r = &sc->rec;
    const bool started = r->ppdu_id != 0 || r->t_begin != 0;
    const uint16_t ref = started ? r->ppdu_id : sc->last_ppdu_id;
    const bool ahead = fi->ppdu_id > ref && !(f->missing_on != 0 && fi->ppdu_id == f->missing_ppdu);
    if (ahead && hold_expired(f, seq)) {
        /* The status did not come within the wait: the frame goes on
         * without it, and so do the other frames of its PPDU. */
        g_stats.status_missing++;
        WLAN_LOG(WAL_RX_FW_LOG_MODULE,
                 WAL_RX_FW_LOG_INFO,
                 "Rx_bp_dbg ppdu_id %u status missing, expected_ ppdu_id %u buf %x buf_seq %d",
                 fi->ppdu_id,
                 ref,
                 (uint32_t)(uintptr_t)buf,
                 seq);
        f->missing_on = 1;
        f->missing_ppdu = fi->ppdu_id;
        hold_end(f);
    } else if (ahead) {
        /* Only a buffer newer than the last one counted counts: a
         * frame read again while it waits for its status (the reader
         * runs as often as the status ring's interrupt, however long
         * the status takes) is the same mismatch, not a further one. */
        if (f->mismatch_cnt == 0 || (int32_t)(seq - f->mismatch_seq) > 0)
            f->mismatch_cnt++;
        f->mismatch_seq = seq;
        g_stats.mismatches++;
        WLAN_LOG(WAL_RX_FW_LOG_MODULE,
                 WAL_RX_FW_LOG_INFO,
                 "Rx_bp_dbg consecutive_ppdu_id_mismatch %u dst_ring->mpdu_info.ppdu_id %u expected_ ppdu_id "
                 "%u buf %x buf_seq %d",
                 f->mismatch_cnt,
                 fi->ppdu_id,
                 ref,
                 (uint32_t)(uintptr_t)buf,
                 seq);
        if (f->mismatch_cnt >= sc->num_bufs / 2u) {
            f->mismatch_cnt = 0;
            g_stats.mismatch_resets++;
            (void)_wal_dev_global_reset_with_reason(0, WAL_RX_FW_MISMATCH_RESET_REASON);
            fi->chain_err = 1;
            return 0;
        }
        for (uint32_t k = 0; k < fi->n_msdu; k++)
            if (fi->msdu[k].node != nullptr)
                fi->msdu[k].node->state |= 1u << 3;
        g_stats.held++;
        hold_begin(f, seq);
        return 1;
    } else {
        hold_end(f);
        if (f->missing_on != 0 && fi->ppdu_id != f->missing_ppdu)
            f->missing_on = 0;
    }
    f->mismatch_cnt = 0;
    f->mismatch_seq = seq;
    return 0;
}

/* Window check and header set-up of each buffer; the PPDU-id order.
 * Returns 0 to go on, 1 when the frame is held.  Every buffer of the frame
 * is taken off the status list before the order check: a held frame's
 * buffers are the MAC's no more, and one left in the list would stop the
 * status walk in front of the status the frame waits for. */
uint32_t buffers_take(fw_ring_ctx *f, wal_rx_fw_frame_info *fi)
{
    wal_rx_status_ctx *sc = wal_rx_status_ctx_of(f->pdev);
    const uint32_t off = WAL_RX_BUF_HDR_LEN + f->data_off;
    uint32_t seq0 = 0;
    for (uint32_t i = 0; i < fi->n_msdu; i++) {
        wal_rx_fw_msdu *m = &fi->msdu[i];
        wal_rx_stat_node *node = m->node;
        uint8_t *buf = node->buf;
        cmnos_cache_inval_range(buf, WAL_RX_FW_BUF_LEN);
        const uint32_t seq = rd32(buf + off - 8);
        if (i == 0)
            seq0 = seq;
        /* A held buffer was accepted when it was first taken. */
        if ((node->state & (1u << 3)) == 0) {
            if (wal_rx_status_buf_seq_check(sc, seq, node, 0) != 0) {
                WLAN_LOG(WAL_RX_FW_LOG_MODULE,
                         WAL_RX_FW_LOG_INFO,
                         "pdev %x, rx reap error sq %d, buffer 0x%x",
                         f->pdev->mac_id,
                         seq,
                         (uint32_t)(uintptr_t)(buf + off));
                const uint32_t t[3] = {1, seq, (uint32_t)(uintptr_t)(buf + off)};
                wal_rx_frame_trace(0x110004u, 0, t);
                fi->drop_reason = WAL_RX_FW_DROP_WINDOW;
                m->node = nullptr; /* not ours to post again */
                continue;
            }
            (void)wal_rx_status_buf_unlink(sc, node);
            node->posted = 0;
        }
        node->state |= 1u << 2;
        wr32(buf + WAL_RX_HDR_DATA, (uint32_t)(uintptr_t)(buf + off));
        buf[WAL_RX_HDR_DLEN] = (uint8_t)(WAL_RX_FW_BUF_LEN - off);
        buf[WAL_RX_HDR_DLEN + 1] = (uint8_t)((WAL_RX_FW_BUF_LEN - off) >> 8);
    }
    if (fi->n_msdu != 0 && fi->drop_reason == 0 && order_take(f, fi, seq0) != 0)
        return 1;
    for (uint32_t i = 0; i < fi->n_msdu; i++)
        if (fi->msdu[i].node != nullptr)
            fi->msdu[i].node->state &= ~(1u << 3);
    if (fi->drop_reason != 0)
        return 0;
    if (wal_rx_msdu_chain(sc, fi, fi->msdu[0].len, 0, fi->n_msdu) != 0)
        fi->chain_err = 1;
    const wal_rx_fw_msdu *lm = &fi->msdu[fi->n_msdu - 1];
    if (lm->node != nullptr) {
        const uint32_t att = rd32(lm->node->buf + off + WAL_RX_FW_TLV_LEN);
        if ((att & 0xB8030008u) != 0)
            wal_rx_err_stats_update(f->pdev, att);
    }
    return 0;
}

}  // namespace

/* ---- set-up ---------------------------------------------------------------------------------- */

void wal_rx_fw_ring_attach(wal_pdev *pdev, bool hw)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return;
    fw_ring_ctx *f = &g_fw[pdev->mac_id];
    hold_end(f);
    memset(f, 0, sizeof(*f));
    memset(g_last_pn, 0, sizeof(g_last_pn));
    memset(g_peer_reported, 0, sizeof(g_peer_reported));
    /* Only a MAC whose status ring is the receive DMA's has the ring. */
    if (!hw)
        return;
    f->pdev = pdev;
    f->handler = g_default_handler;
    f->data_off = WAL_RX_BUF_DATA_OFF;
    f->ldesc = (uint8_t *)cmnos_allocram(1, WAL_RX_FW_LDESCS * WAL_RX_FW_LDESC_BYTES, WAL_RX_FW_LDESC_BYTES);
    void *ring_mem = cmnos_allocram(1, WAL_RX_FW_RING_ENTRIES * WAL_RX_FW_ENTRY_BYTES, 32);
    void *rel_mem = cmnos_allocram(1, WAL_RX_FW_REL_ENTRIES * WAL_RX_FW_REL_ENTRY_BYTES, 8);
    uint64_t bus = 0;
    if (f->ldesc == nullptr || ring_mem == nullptr || rel_mem == nullptr ||
        !platform_virt_to_phys_ok((uint32_t)(uintptr_t)ring_mem, &bus) ||
        !platform_virt_to_phys_ok((uint32_t)(uintptr_t)rel_mem, &bus) ||
        !platform_virt_to_phys_ok((uint32_t)(uintptr_t)f->ldesc, &bus)) {
        cmnos_error_trace_record();
        f->pdev = nullptr;
        return;
    }
    memset(f->ldesc, 0, WAL_RX_FW_LDESCS * WAL_RX_FW_LDESC_BYTES);
    /* The firmware receive ring: the MAC produces, the firmware consumes. */
    whal_sring *s = &f->ring;
    whal_sring_record_init(s, 0, 0, WAL_RX_FW_ENTRY_BYTES / 4, (uint16_t)WAL_RX_FW_RING_ENTRIES, 1);
    s->base = (uint64_t)(uintptr_t)ring_mem;
    s->head_ptr = (uint64_t)(uintptr_t)cmnos_allocram(0, 8, 8);
    s->tail_ptr = WAL_RX_FW_TAIL_REG;
    whal_ring_params_init(&s->ep[0], WAL_RX_FW_RING_GROUP);
    whal_sring_int_defaults(&s->ep[0], s, 0);
    whal_sring_fw_ep_init(&s->ep[1]);
    whal_sring_ensure_rw_state(s, 0);
    whal_sring_start_read(s);
    whal_sring_end_read(s, 0);
    /* The release ring: the firmware produces, the MAC consumes. */
    whal_sring *r = &f->rel;
    whal_sring_record_init(r, 0, 0, WAL_RX_FW_REL_ENTRY_BYTES / 4, (uint16_t)WAL_RX_FW_REL_ENTRIES, 0);
    r->base = (uint64_t)(uintptr_t)rel_mem;
    r->tail_ptr = (uint64_t)(uintptr_t)cmnos_allocram(0, 8, 8);
    r->head_ptr = WAL_RX_FW_REL_HEAD_REG;
    whal_sring_fw_ep_init(&r->ep[0]);
    whal_ring_params_init(&r->ep[1], WAL_RX_FW_REL_GROUP);
    whal_sring_ensure_rw_state(r, 1);
    /* bus: the descriptor block's, the last one translated. */
    hwio_write(WAL_RX_FW_DATA_OFF_REG, f->data_off);
    hwio_write(WAL_RX_FW_LDESC_LO_REG, (uint32_t)bus);
    hwio_write(WAL_RX_FW_LDESC_HI_REG, (uint32_t)(bus >> 32) & 0xFFu);
    hwio_write(WAL_RX_FW_LDESC_CNT_REG, WAL_RX_FW_LDESCS);
    f->enabled = 1;
}

uint32_t wal_rx_fw_ring_pending(wal_pdev *pdev)
{
    fw_ring_ctx *f = ctx_of(pdev);
    if (f == nullptr || f->enabled == 0)
        return 0;
    return whal_sring_is_empty(&f->ring, 1) != 0 ? 0u : 1u;
}

void wal_rx_frame_handler_register(wal_pdev *pdev, wal_rx_frame_handler_t fn)
{
    if (pdev == nullptr) {
        g_default_handler = fn;
        for (fw_ring_ctx &f : g_fw)
            if (f.pdev != nullptr && f.handler == nullptr)
                f.handler = fn;
        return;
    }
    fw_ring_ctx *f = ctx_of(pdev);
    if (f != nullptr)
        f->handler = fn;
}

wal_rx_fw_stats *wal_rx_fw_stats_get(void) { return &g_stats; }

uint64_t wal_rx_peer_last_pn(uint16_t sw_peer_id)
{
    return sw_peer_id < WAL_RX_FW_MAX_PEERS ? g_last_pn[sw_peer_id] : 0;
}

void wal_rx_peer_last_pn_clear(uint16_t sw_peer_id)
{
    if (sw_peer_id < WAL_RX_FW_MAX_PEERS) {
        g_last_pn[sw_peer_id] = 0;
        g_peer_reported[sw_peer_id] = 0;
    }
}

uint32_t wal_rx_peer_reported_frames(uint16_t sw_peer_id)
{
    return sw_peer_id < WAL_RX_FW_MAX_PEERS ? g_peer_reported[sw_peer_id] : 0;
}

wal_rx_fw_fc_stats *wal_rx_fw_fc_stats_get(void) { return &g_fc_stats; }

void wal_rx_frame_msg_release(wal_rx_frame_msg *m)
{
    frame_msg_rec *r = reinterpret_cast<frame_msg_rec *>(m);
    if (r < g_msg || r >= g_msg + WAL_RX_FW_MSG_RECS || __atomic_load_n(&r->used, __ATOMIC_ACQUIRE) == 0)
        return;
    wal_pdev *pdev = m->pdev;
    wal_rx_stat_node *chain = m->chain;
    wal_rtt_rx_buf_free(m->rtt_buf);
    m->rtt_buf = nullptr;
    m->chain = nullptr;
    __atomic_store_n(&r->used, 0u, __ATOMIC_RELEASE);
    wal_rx_fw_frame_release(pdev, chain);
}

/* ---- the peer receive events ---------------------------------------------------------------- */

void peer_rx_event(wal_pdev *pdev, wal_rx_stat_node *node)
{
    wal_rx_status_ctx *c = wal_rx_status_ctx_of(pdev);
    if (c == nullptr)
        return;
    /* The status buffer of the PPDU just handled goes back first, so that
     * the posting keeps the order of the buffer list. */
    if (node != nullptr) {
        node->posted = 0;
        if (wal_rx_status_buf_seq_check(c, node->seq, node, 0) == 0) {
            node->wnext = nullptr;
            wal_rx_status_buf_post(c, node);
        }
    }
    fw_ring_ctx *f = ctx_of(pdev);
    if (f == nullptr || f->enabled == 0 || (f->flags & WAL_RX_FW_F_STOP) != 0)
        return;
    if ((f->flags & WAL_RX_FW_F_HELD) != 0) {
        f->flags &= (uint16_t)~WAL_RX_FW_F_HELD;
        if (classify_deliver(f, &f->fi, node) == 0)
            return;
    }
    whal_sring *s = &f->ring;
    whal_sring_start_read(s);
    for (;;) {
        const uint32_t *e = (const uint32_t *)whal_sring_read_nocopy(s, WAL_RX_FW_ENTRY_BYTES, 0);
        if (e == nullptr)
            break;
        g_stats.entries++;
        wal_rx_fw_frame_info *fi = &f->fi;
        if (!entry_collect(f, e, fi))
            continue;
        if (buffers_take(f, fi) != 0) {
            /* Ahead of its status: the entry is read again next time. */
            f->n_desc = 0;
            whal_sring_end_read(s, WAL_RX_FW_ENTRY_BYTES);
            f->flags &= (uint16_t)~WAL_RX_FW_F_FILTERED;
            return;
        }
        ldesc_return(f);
        whal_sring_end_read(s, 0);
        if (classify_deliver(f, fi, node) == 0)
            return;
        whal_sring_start_read(s);
    }
    whal_sring_end_read(s, 0);
    f->flags &= (uint16_t)~WAL_RX_FW_F_FILTERED;
}

uint32_t peer_rx_event_filter(wal_pdev *pdev, wal_rx_ppdu_status *rec, wal_rx_fw_frame_info *fi)
{
    fw_ring_ctx *f = ctx_of(pdev);
    wal_peer *peer = fi != nullptr ? peer_of(fi) : nullptr;
    if (f == nullptr || peer == nullptr)
        return 0;
    uint8_t evt[WAL_PEER_EVT_MGMT_BYTES];
    evt64_fill(evt, rec, fi);
    if ((f->flags & WAL_RX_FW_F_STOP) != 0)
        return 0;
    const uint32_t fc = fi->len >= 2 ? (uint32_t)(fi->frame[0] | fi->frame[1] << 8) : 0;
    if ((fc & 0xFCu) == 0x90u && peer->vdev != nullptr && peer->vdev->vdev_type == WAL_VDEV_TYPE_AP &&
        (peer->vdev->flags & ((1u << 4) | (1u << 9))) == 0) {
        WLAN_LOG(WAL_RX_FW_LOG_MODULE,
                 WAL_RX_FW_LOG_INFO,
                 "peer_rx_event: sw_peer_id=%d, FC=%x ATIM is received for AP VAP and dropping it\n",
                 peer->sw_peer_id,
                 fc);
        g_stats.atim_dropped++;
        return 0;
    }
    wal_rx_frame_info pfi = {};
    pfi.type = ((fc >> 2) & 3u) == 0 ? WAL_RX_FI_MGMT : 0u;
    pfi.frame = fi->frame;
    pfi.len = fi->len;
    wal_peer_a_control_rx(peer, &pfi);
    wal_peer_rx_event_dispatch(peer, &pfi);
    g_stats.to_filter++;
    wal_peer_notify_event(peer, evt, WAL_PEER_EVT_MGMT_RX);
    return 1;
}

void wal_rx_frame_info_parse(wal_rx_status_ctx *ctx, wal_rx_fw_frame_info *fi, wal_rx_stat_node *node)
{
    if (fi == nullptr || node == nullptr)
        return;
    (void)ctx;
    const uint8_t *t = node->buf + WAL_RX_BUF_HDR_LEN + WAL_RX_BUF_DATA_OFF;
    fi->value4 =
        (rd32(t + RX_TLV_AREA_VALUE4_OFS) >> RX_TLV_AREA_VALUE4_SHIFT) & ((1u << RX_TLV_AREA_VALUE4_WIDTH) - 1u);
    fi->ast_index = rd16(t + RX_TLV_AREA_AST_OFS);
    fi->sw_peer_id = wal_rx_ast_to_sw_peer_id(fi->ast_index);
    fi->err_code =
        (uint8_t)((rd32(t + RX_TLV_AREA_ERR_OFS) >> RX_TLV_AREA_ERR_SHIFT) & ((1u << RX_TLV_AREA_ERR_WIDTH) - 1u));
    fi->tlv46 = rd16(t + RX_TLV_AREA_KEPT_OFS);
    const uint32_t fl = rd32(t + RX_TLV_AREA_FLAGS_OFS), info = rd32(t + RX_TLV_AREA_INFO_OFS);
    fi->flags = (fl >> RX_TLV_AREA_FLAGS_HI_SHIFT) | (info & ((1u << RX_TLV_AREA_INFO_WIDTH) - 1u)) << 12 |
                ((fl >> RX_TLV_AREA_FLAGS_BIT7) & 1u) << 28;
    if ((fi->mpdu_flags & (1u << 8)) != 0)
        fi->flags |= 1u << 27;
    if ((fi->mpdu_flags & (1u << 12)) != 0)
        fi->flags |= 1u << 26;
    if ((t[RX_TLV_AREA_INFO_OFS] & (1u << RX_TLV_AREA_TA_VALID_BIT)) != 0)
        memcpy(fi->ta, t + RX_TLV_AREA_TA_OFS, 6);
    fi->rate_kbps = 0;
    fi->phy_mode = 1;
    fi->mhz = rd16(t + RX_TLV_AREA_MHZ_OFS);
}

uint32_t wal_rx_msdu_chain(wal_rx_status_ctx *ctx, wal_rx_fw_frame_info *fi, uint32_t len, uint32_t first,
                           uint32_t last)
{
    (void)ctx;
    if (fi == nullptr || fi->n_msdu == 0)
        return 0xFFFFFFFFu;
    const uint32_t room = WAL_RX_FW_BUF_LEN - WAL_RX_BUF_HDR_LEN - WAL_RX_BUF_DATA_OFF - WAL_RX_FW_HDR_LEN;
    wal_rx_stat_node *n0 = fi->msdu[0].node;
    if (n0 == nullptr)
        return 0xFFFFFFFFu;
    fi->rx_hdr = n0->buf;
    fi->frame = n0->buf + WAL_RX_BUF_HDR_LEN + WAL_RX_BUF_DATA_OFF + WAL_RX_FW_HDR_LEN;
    fi->len = len < room ? len : room;
    for (uint32_t i = first; i < last && i < fi->n_msdu; i++) {
        wal_rx_stat_node *n = fi->msdu[i].node;
        if (n == nullptr)
            continue;
        const uint32_t pad = (rd32(n->buf + WAL_RX_BUF_HDR_LEN + WAL_RX_BUF_DATA_OFF + 48) >> 26) & 3u;
        n->buf[WAL_RX_HDR_FLAGS] = (uint8_t)(pad << 4);
        const uint32_t tr[3] = {i, fi->msdu[i].len, pad};
        wal_rx_frame_trace(0x110004u, 1, tr);
    }
    if (fi->n_msdu > 1 || len > room)
        return 0xFFFFFFFFu;
    return 0;
}

void wal_rx_frame_trace(uint32_t code, uint32_t arg, const void *rec)
{
    uint32_t r[6] = {code, arg, 0, 0, 0, (uint32_t)cmnos_time_us()};
    if (rec != nullptr)
        memcpy(r + 2, rec, 12);
    wlan_dbg_trace_record(WAL_RX_FW_LOG_MODULE, code & 0xFFu, 1, r, sizeof(r));
}

uint32_t wal_rx_tlv_hdr_len(void) { return WAL_RX_FW_TLV_LEN; }

void wal_rx_err_stats_update(wal_pdev *pdev, uint32_t err_word)
{
    (void)pdev;
    static const uint8_t bits[8] = {3, 4, 16, 17, 27, 28, 29, 31};
    g_stats.err_stats[0]++;
    for (uint32_t i = 0; i < 8; i++)
        if ((err_word >> bits[i]) & 1u)
            g_stats.err_stats[i + 1]++;
}

void wal_rx_peer_flag_set(wal_rx_stat_node *list, uint32_t bits)
{
    for (wal_rx_stat_node *n = list; n != nullptr; n = n->wnext)
        n->state |= bits;
}

void wal_rx_status_buf_deferred_post(wal_pdev *pdev)
{
    fw_ring_ctx *f = ctx_of(pdev);
    if (f == nullptr || f->deferred == nullptr)
        return;
    wal_rx_stat_node *list = f->deferred;
    f->deferred = nullptr;
    f->deferred_cnt = 0;
    wal_rx_status_buf_post(wal_rx_status_ctx_of(pdev), list);
}

void wal_rx_fw_frame_release(wal_pdev *pdev, wal_rx_stat_node *chain)
{
    if (pdev == nullptr || chain == nullptr)
        return;
    uint32_t count = 0;
    for (wal_rx_stat_node *n = chain; n != nullptr; n = n->wnext)
        count++;
    const wal_rx_status_buf_return m = {pdev, count, chain};
    cmnos_thread_blk *be = cmnos_thread_get_by_id(WLAN_THREAD_ID_BE);
    if (be != nullptr && cmnos_thread_get_current() != be) {
        void *p = cmnos_thread_msg_reserve(be, WAL_RX_STATUS_BUF_RETURN_MSG, sizeof(m));
        if (p != nullptr) {
            memcpy(p, &m, sizeof(m));
            cmnos_thread_msg_post(be);
            return;
        }
        cmnos_error_trace_record();
        return;
    }
    wal_rx_status_buf_return_msg(nullptr, (void *)&m, sizeof(m));
}
