/*
 * RTT measurement frames and their per-frame records.  See
 * wal_rtt_frames.h.
 */
#include "wal/wal_rtt_frames.h"

#include <algorithm>
#include <cstring>

#include "chips/int/phy.h"
#include "platform/log/wlan_log.h"
#include "platform/util/ring_if.h"
#include "wal/wal_cfir.h"
#include "wal/wal_direct_dma.h"
#include "wal/wal_local_frames.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rtt.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "whal/whal_rtt.h"

#define WAL_RTT_LOG_MODULE 5u
#define WAL_RTT_LOG_INFO 3u
#define RLOG(...) WLAN_LOG(WAL_RTT_LOG_MODULE, WAL_RTT_LOG_INFO, __VA_ARGS__)

#define WAL_RTT_HDR_BYTES 24u
#define WAL_RTT_FCS_BYTES WAL_RTT_FCS_LEN
#define WAL_RTT_CAT_PUBLIC 4u
#define WAL_RTT_ACT_FTM 33u
#define WAL_RTT_BODY_DIALOG 2u
#define WAL_RTT_BODY_FOLLOW 3u
#define WAL_RTT_BODY_TOD 4u
#define WAL_RTT_BODY_TOA 10u
#define WAL_RTT_BODY_TOD_ERR 16u
#define WAL_RTT_BODY_TOA_ERR 18u
#define WAL_RTT_ERR_MASK 0x1Fu
#define WAL_RTT_FRAME_STATE 0xFFu
#define WAL_RTT_STATE_PREPARED 0x01u
#define WAL_RTT_STATE_CAPTURE 0x02u
#define WAL_RTT_STATE_OPT2 0x04u
#define WAL_RTT_VENDOR_TYPE 2u
#define WAL_RTT_VENDOR_SUBTYPE 1u
#define WAL_RTT_VENDOR_VERSION 1u
#define WAL_RTT_FAC_VALID 1u
#define WAL_RTT_RATE_NO_FAC 0x80u
#define WAL_RTT_ONE_FRAME_KIND_NULL 0u
#define WAL_RTT_ONE_FRAME_KIND_TM_ACK 1u
#define WAL_RTT_ONE_FRAME_KIND_TM_RX 2u
#define WAL_RTT_TX_BUF_TYPE_RTT 2u
/* the wrapper, then the dump TLV: header, pdev, address low and high, length */
#define WAL_RTT_CFR_TLV_BYTES 24u
#define WAL_RTT_RESP_REPORT_BYTES 240u
#define WAL_RTT_TAG_RESP 0x38u
/* the host address of a capture ring element, without the feeder's mark */
#define WAL_RTT_CFR_ADDR_MASK (PHY_PCSS_ELEM_ADDR_MASK & ~PHY_PCSS_ELEM_HANDED)

namespace {

uint8_t g_maker_oui[3] = {0x00, 0x03, 0x7F};
wal_rtt_tx_status g_tx_pool[WAL_RTT_TX_POOL_BUFS];
uint8_t g_tx_used[WAL_RTT_TX_POOL_BUFS];

uint32_t ptr_word(const void *p) { return (uint32_t)(uintptr_t)p; }
void wr32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }
uint32_t rd32(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
uint64_t rd48(const uint8_t *p)
{
    uint64_t v = 0;
    for (int i = 5; i >= 0; i--)
        v = v << 8 | p[i];
    return v;
}
uint16_t rd16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

/* The bandwidth code of a bandwidth index (5 and up: none, code 0). */
uint32_t bw_code(uint32_t idx)
{
    static const uint8_t k_code[5] = {0, 1, 2, 3, 3};
    return idx < 5 ? k_code[idx] : 0u;
}

/* The chains the exchange whose arrival is being taken ranges on. */
void save_chain(wal_pdev *pdev, rtt_ctxt *c)
{
    uint32_t tx_ch = 0, rx_ch = 0;
    wal_rtt_chain_now(pdev, &tx_ch, &rx_ch);
    c->saved_chain[0] = (uint8_t)tx_ch;
    c->saved_chain[1] = (uint8_t)rx_ch;
}

/* Picoseconds of a departure (kind 0, 3) or arrival (1, 2) clock. */
int64_t toda(wal_pdev *pdev, uint32_t clk, uint32_t kind)
{
    whal_rtt_txrx_msg m{};
    whal_rtt_phy_ctx ctx{};
    if (kind == 0)
        m.start_ts = clk;
    else if (kind == 3)
        m.dep_ts = clk;
    else
        m.fa.ts = m.sa.ts = clk;
    return rtt_get_toda(pdev != nullptr ? pdev->whal : nullptr, &m, kind, &ctx);
}

int32_t fac_of(uint32_t fac, uint32_t *valid)
{
    *valid = fac & WAL_RTT_FAC_VALID;
    return *valid ? (int32_t)(int16_t)(fac >> 16) : 0;
}

uint32_t rate_word(uint32_t preamble, uint32_t bw_idx, uint32_t fac_valid)
{
    static const uint8_t k_pre[4] = {0, 2, 3, 4};
    return (uint32_t)k_pre[preamble & 3u] | bw_code(bw_idx) << 3 | (fac_valid ? 0u : WAL_RTT_RATE_NO_FAC);
}

uint64_t carry_wrap(uint64_t t1, uint64_t t4) { return t1 > t4 ? t4 + WAL_RTT_TS_WRAP_PS : t4; }

void frame_state_clear(wal_pdev *pdev)
{
    if (rtt_pdev_ctxt *r = wal_rtt_pdev_ctxt_get(pdev)) {
        r->req.cfg &= ~WAL_RTT_FRAME_STATE;
        (void)wal_cfir_recompute(pdev);
    }
}

/* Capture arbitration: true when the report goes on. */
bool arbitrate(rtt_ctxt *c, uint32_t *report_type, uint32_t captured, uint64_t addr)
{
    const bool wanted = *report_type == 0 || *report_type == 4;
    if (wanted && captured && c->cfr_pending) {
        RLOG("CFR/CIR report queue full; CFR/CIR data at 0x%04x%04x will be dropped",
             (uint32_t)(addr >> 32),
             (uint32_t)addr);
        return false;
    }
    if (captured && !wanted)
        RLOG("CFR/CIR pending for report type %d; CFR/CIR data at 0x%04x%04x will be dropped",
             *report_type,
             (uint32_t)(addr >> 32),
             (uint32_t)addr);
    if (wanted && !captured) {
        RLOG("no CFR/CIR pending for report type %d", *report_type);
        *report_type = 1;
    }
    c->cfr_pending = (wanted && captured) ? 1u : 0u;
    if (c->cfr_pending)
        c->cfr_addr = addr;
    return true;
}

/* The one-frame report of report types 0, 1 and 4 in the current half:
 * its length. */
uint32_t one_frame_report(wal_pdev *pdev, rtt_ctxt *c, uint32_t type, const uint8_t *record,
                          const wal_rtt_tx_status *st, uint32_t chains)
{
    const bool cfr = type == 0 || type == 4;
    const uint32_t dump = cfr ? 16u : 0u;
    const uint32_t len = 252u + 4u * chains + (cfr ? WAL_RTT_CFR_TLV_BYTES : 0u);
    c->wr = c->cur_buf + WAL_RTT_REPORT_START;
    uint8_t *b = _wal_rtt_get_buffer_ptr(c, len);
    if (b == nullptr)
        return 0;
    wr32(b + 0, WAL_RTT_TLV(WAL_RTT_TAG_LIST_END, 0) | (len - 4u));
    wr32(b + 4, WAL_RTT_TLV(WAL_RTT_TAG_FIXED, 0x18));
    wr32(b + 8, 4);
    wr32(b + 16, cfr ? 0x3800u + (dump << 6) : ((len - 28u) << 6) & 0x3FFFFu);
    wr32(b + 20, pdev->mac_id + 1u);
    wr32(b + 44, c->freq);
    wr32(b + 48, WAL_RTT_TLV(WAL_RTT_TAG_LIST_START, 4));
    wr32(b + 52, WAL_RTT_TLV(WAL_RTT_TAG_LIST_END, 4));
    wr32(b + 56, WAL_RTT_TLV(WAL_RTT_TAG_LIST_START, 4));
    memcpy(b + 60, record, WAL_RTT_FRAME_REC_BYTES);
    uint8_t *p = b + 124;
    wr32(p, WAL_RTT_TLV(WAL_RTT_TAG_IE, 4u + 4u * chains));
    for (uint32_t i = 0; i < chains; i++)
        wr32(p + 4 + 4 * i, rd32(record + 4));
    p += 4u + 4u * chains;
    if (cfr) {
        wr32(p, WAL_RTT_TLV(WAL_RTT_TAG_IE, WAL_RTT_CFR_TLV_BYTES));
        wr32(p + 4, 0x02930010u);
        wr32(p + 8, pdev->mac_id + 1u);
        wr32(p + 12, (uint32_t)c->cfr_addr);
        wr32(p + 16, (uint32_t)(c->cfr_addr >> 32) & 0xFFu);
        wr32(p + 20, st != nullptr ? st->cfr_len : 0u);
        p += WAL_RTT_CFR_TLV_BYTES;
    }
    wr32(p, 0x00120078u);
    wr32(p + 4, 0x00050004u);
    if (st != nullptr)
        memcpy(p + 8, st->loc_info, sizeof(st->loc_info));
    wr32(p + 120, WAL_RTT_TLV(WAL_RTT_TAG_LIST_END, 4));
    return wal_rtt_report_len(c);
}

/* The responder's one-frame report, kept in the work area so that the
 * streamed report built after it in the current half leaves it intact:
 * its length from offset 12. */
uint32_t resp_report(wal_pdev *pdev, rtt_ctxt *c, const uint8_t *record, const wal_rtt_tx_status *st, bool cfr)
{
    uint8_t *b = c->work_area;
    if (b == nullptr)
        return 0;
    const uint32_t len = WAL_RTT_RESP_REPORT_BYTES + (cfr ? WAL_RTT_CFR_TLV_BYTES : 0u);
    memset(b, 0, WAL_RTT_REPORT_START + len);
    wr32(b + 12, WAL_RTT_TLV(WAL_RTT_TAG_LIST_END, 0) | (len - 4u));
    wr32(b + 16, WAL_RTT_TLV(WAL_RTT_TAG_FIXED, 0x18));
    wr32(b + 20, 24);
    wr32(b + 28, cfr ? 0x3600u + (16u << 6) : 0x3500u);
    wr32(b + 40, WAL_RTT_TLV(WAL_RTT_TAG_RESP, 0x14));
    wr32(b + 52, (uint32_t)((int32_t)((uint32_t)c->resp_kind << 28) >> 28));
    wr32(b + 56, rd32(record + 48));
    wr32(b + 60, WAL_RTT_TLV(WAL_RTT_TAG_LIST_START, 4));
    memcpy(b + 64, record, WAL_RTT_FRAME_REC_BYTES);
    wr32(b + 128, 0x00120078u);
    wr32(b + 132, 0x00050004u);
    memcpy(b + 136, st->loc_info, sizeof(st->loc_info));
    uint8_t *p = b + 248;
    if (cfr) {
        wr32(p, WAL_RTT_TLV(WAL_RTT_TAG_IE, WAL_RTT_CFR_TLV_BYTES));
        wr32(p + 4, 0x02930010u);
        wr32(p + 8, pdev->mac_id + 1u);
        wr32(p + 12, (uint32_t)st->cfr_addr);
        wr32(p + 16, (uint32_t)(st->cfr_addr >> 32) & 0xFFu);
        wr32(p + 20, st->cfr_len);
        p += WAL_RTT_CFR_TLV_BYTES;
    }
    wr32(p, WAL_RTT_TLV(WAL_RTT_TAG_LIST_END, 4));
    return len;
}

bool walk_elements(rtt_ctxt *c, const uint8_t *e, uint32_t n, const uint8_t **lci, const uint8_t **civic);

}  // namespace

uint32_t wal_rtt_11az_frame_report(wal_pdev *pdev, uint32_t report_type)
{
    rtt_ctxt *c = wal_rtt_ctxt_get(pdev);
    if (c == nullptr || c->cur_buf == nullptr || c->wr < c->cur_buf + WAL_RTT_REPORT_START + WAL_RTT_FRAME_REC_BYTES)
        return 0;
    uint8_t record[WAL_RTT_FRAME_REC_BYTES];
    memcpy(record, c->wr - WAL_RTT_FRAME_REC_BYTES, WAL_RTT_FRAME_REC_BYTES);
    if (rd32(record) >> 16 != WAL_RTT_TAG_FRAME)
        return 0;
    const uint32_t len = one_frame_report(pdev, c, report_type, record, nullptr, 1);
    c->wr = c->cur_buf + WAL_RTT_REPORT_START;
    return len;
}

void wal_rtt_maker_oui_set(const uint8_t oui[3])
{
    if (oui != nullptr)
        memcpy(g_maker_oui, oui, 3);
}

/* ---- sending -------------------------------------------------------------------------------- */

uint32_t _wal_rtt_local_frame_send_with_rate(wal_pdev *pdev, wal_peer *peer, uint32_t tid, kbf *frame, uint64_t rate,
                                             uint32_t flags, const wal_rtt_report_req *req, wal_rtt_ack_rec *ack)
{
    rtt_pdev_ctxt *r = wal_rtt_pdev_ctxt_get(pdev);
    if (r == nullptr)
        return WAL_LOCAL_ST_REFUSED;
    const bool is_tm = (flags & WAL_RTT_TXF_TM) != 0;
    if (req != nullptr && req->rtt) {
        if ((flags & (WAL_RTT_TXF_NULL_MASK | WAL_RTT_TXF_TM)) == 0) {
            RLOG("rtt_local_send() Not a valid rtt frame type, retrun error! txrx_cb_flags: 0x%x", flags);
            return WAL_RTT_SEND_BAD_TYPE;
        }
        const bool cfr = req->report_type == 0 || req->report_type == 4;
        if (cfr && !direct_dma_is_attached(wal_rtt_get_cfr_ring(pdev)))
            return WAL_RTT_SEND_NO_CFR_RING;
        uint32_t state = WAL_RTT_STATE_PREPARED;
        if (req->report_type == 0 || req->opt1)
            state |= WAL_RTT_STATE_CAPTURE;
        if (req->opt2)
            state |= WAL_RTT_STATE_OPT2;
        r->req.cfg = (r->req.cfg & ~WAL_RTT_FRAME_STATE) | state;
        if (flags & WAL_RTT_TXF_NULL_MASK)
            (void)wal_rtt_cfir_fixed_chain(pdev);
        (void)wal_cfir_recompute(pdev);
        if (pdev->whal != nullptr)
            whal_rtt_frame_prepare(pdev->whal, is_tm ? 1u : 0u, (r->ctxt->flags & WAL_RTT_F_HT_VHT_ACK) ? 1u : 0u);
        if (state & WAL_RTT_STATE_CAPTURE)
            flags |= WAL_RTT_TXF_CAPTURE;
        if (cfr)
            if (direct_dma_config *ring = wal_rtt_get_cfr_ring(pdev)) {
                cmnos_timer_disarm(&ring->stop_timer);
                ring->stop_armed = 0;
                ring->waiting = 1;
                /* The frame's capture cannot be in the ring yet; one still
                 * awaited keeps the earlier index, which lies before both. */
                if (!r->ctxt->cfr_pending && ring->feeder.out_ring != nullptr) {
                    r->ctxt->cfr_from = ring_if_get_reserve_idx(ring->feeder.out_ring);
                    r->ctxt->cfr_from_set = 1;
                }
            }
    }
    if (ack != nullptr) {
        ack->pdev = pdev;
        ack->last_queued = frame;
        if (req != nullptr)
            ack->report_type = (uint8_t)req->report_type;
    }
    RLOG("_wal_rtt_local_frame_send_with_rate: acks%d tid_num 0x%x rate_info 0x%08x%08x report %d",
         is_tm ? 1u : 0u,
         tid,
         (uint32_t)(rate >> 32),
         (uint32_t)rate,
         req != nullptr ? req->report_type : 0u);
    const wal_local_cb cb = {ack, is_tm ? _wal_rtt_tm_ack_hdl : _wal_rtt_null_ack_hdl};
    /* Every ranging frame, the stop request among them, goes to the MAC's
     * hand-off port: the scheduler's queues send at their own management
     * rate, and a stop queued there could leave after the next session's
     * FTM request to the same peer, which would then end that session. */
    const uint32_t res =
        wal_local_frame_send_with_rate(pdev, peer, tid, frame, WAL_LOCAL_REQ_RANGING, &cb, rate, 0xFFFFFFFFu, 0);
    if (res != WAL_LOCAL_ST_OK && req != nullptr && req->rtt) {
        /* no completion follows a refused frame: the MAC is put back now */
        if (pdev->whal != nullptr)
            whal_rtt_frame_recover(pdev->whal, is_tm ? 1u : 0u);
        frame_state_clear(pdev);
        if (ack != nullptr)
            ack->last_queued = nullptr;
    }
    return res;
}

wal_rtt_tx_status *ar_wal_rtt_tx_status_capture(wal_pdev *pdev, const wal_rtt_tx_status *st, uint32_t buf_type)
{
    (void)pdev;
    if (st == nullptr || buf_type != WAL_RTT_TX_BUF_TYPE_RTT)
        return nullptr;
    for (uint32_t i = 0; i < WAL_RTT_TX_POOL_BUFS; i++) {
        uint8_t expect = 0;
        if (__atomic_compare_exchange_n(&g_tx_used[i], &expect, 1, false, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED)) {
            g_tx_pool[i] = *st;
            return &g_tx_pool[i];
        }
    }
    return nullptr;
}

void wal_rtt_tx_status_free(wal_rtt_tx_status *copy)
{
    for (uint32_t i = 0; i < WAL_RTT_TX_POOL_BUFS; i++)
        if (copy == &g_tx_pool[i])
            __atomic_store_n(&g_tx_used[i], 0, __ATOMIC_RELEASE);
}

/* ---- acknowledgements and completion -------------------------------------------------------- */

static void ack_hdl(void *arg, kbf *frame, uint32_t status, const void *tx_status, uint32_t two_sided)
{
    wal_rtt_ack_rec *rec = static_cast<wal_rtt_ack_rec *>(arg);
    wal_rtt_tx_status copy{};
    /* Only a copy from the status pool is read as one: the local-frame
     * path hands its own, smaller completion record, which holds no
     * time stamps. */
    bool have = false;
    for (uint32_t i = 0; i < WAL_RTT_TX_POOL_BUFS; i++)
        if (tx_status == &g_tx_pool[i])
            have = true;
    if (have) {
        copy = *static_cast<const wal_rtt_tx_status *>(tx_status);
        wal_rtt_tx_status_free(const_cast<wal_rtt_tx_status *>(static_cast<const wal_rtt_tx_status *>(tx_status)));
    } else if (tx_status != nullptr) {
        /* The local-frame path's record carries the MAC's time stamps of
         * the frame and its acknowledgement when it has them. */
        const wal_local_tx_rec *lr = static_cast<const wal_local_tx_rec *>(tx_status);
        if (lr->ts_valid && (status != 0 || lr->toa_clk != 0)) {
            copy.tod_clk = lr->tod_clk;
            copy.toa_clk = lr->toa_clk;
            if (lr->cfr_len != 0) {
                copy.cfr_addr = lr->cfr_addr;
                copy.cfr_len = lr->cfr_len;
            }
            wr32(copy.loc_info, 1u);
            have = true;
        }
    }
    if (!have && status == 0) {
        RLOG("TX completion message was dropped. Report failure");
        status = WAL_RTT_ST_DROPPED;
    }
    if (rec == nullptr || rec->cb == nullptr || frame == nullptr) {
        if (two_sided)
            RLOG("_wal_rtt_tm_ack_hdl() is called after RTT session is completed !!!");
        else
            RLOG("_wal_rtt_null_ack_hdl() is called after RTT session is completed !!!");
        return;
    }
    if (frame != rec->last_queued) {
        if (two_sided)
            RLOG("Ignore TM ack for stale entry: brel_buf: %p: last queued TM frame brel_buf: %p",
                 ptr_word(frame),
                 ptr_word(rec->last_queued));
        else
            RLOG("Ignore NULL ack for stale entry: brel_buf: %p: last queued NULL frame brel_buf: %p",
                 ptr_word(frame),
                 ptr_word(rec->last_queued));
        return;
    }
    if (status != 0) {
        rec->cb(rec->arg, status, 0, 0, 0);
        return;
    }
    wal_pdev *pdev = rec->pdev;
    rtt_ctxt *c = wal_rtt_ctxt_get(pdev);
    if (c == nullptr)
        return;
    if (two_sided) {
        c->tm_rec = rec;
        rec->report_buf = nullptr;
    } else {
        c->null_rec = rec;
    }
    _wal_rtt_tx_ppdu_done(pdev, frame, &copy, two_sided, rec);
}

void _wal_rtt_null_ack_hdl(void *rec, wal_peer *peer, kbf *frame, uint32_t status, const void *tx_status)
{
    (void)peer;
    ack_hdl(rec, frame, status, tx_status, 0);
}

void _wal_rtt_tm_ack_hdl(void *rec, wal_peer *peer, kbf *frame, uint32_t status, const void *tx_status)
{
    (void)peer;
    ack_hdl(rec, frame, status, tx_status, 1);
}

uint32_t ar_wal_rtt_get_cfir_dump_info(const wal_rtt_tx_status *st, uint64_t *addr, uint32_t *len)
{
    if (st == nullptr || st->cfr_len == 0)
        return 0;
    *addr = st->cfr_addr;
    *len = st->cfr_len;
    return 1;
}

int64_t wal_rtt_two_sided_ps(uint64_t t1, uint64_t t2, uint64_t t3, uint64_t t4)
{
    t4 = carry_wrap(t1, t4);
    return (int64_t)(t4 - t1) - (int64_t)(t3 - t2);
}

void _wal_rtt_tx_ppdu_done(wal_pdev *pdev, kbf *frame, const wal_rtt_tx_status *st, uint32_t two_sided,
                           wal_rtt_ack_rec *rec)
{
    (void)frame;
    rtt_ctxt *c = wal_rtt_ctxt_get(pdev);
    rtt_pdev_ctxt *r = wal_rtt_pdev_ctxt_get(pdev);
    if (c == nullptr || r == nullptr || st == nullptr || rec == nullptr)
        return;
    if (pdev->whal != nullptr)
        whal_rtt_frame_recover(pdev->whal, 0);
    frame_state_clear(pdev);
    if ((rd32(st->loc_info) & 1u) == 0) {
        RLOG("wal_rtt_tx_ppdu_done(): rx_location_info is found to be invalid");
        if (rec->cb != nullptr)
            rec->cb(rec->arg, WAL_RTT_ST_BAD_LOC, 0, 0, 0);
        return;
    }
    RLOG("rtt_send_sta_get_rxbw: rtt_pkt_bw=0x%x", (uint32_t)st->rx_bw);
    RLOG("rtt_send_sta_get_txbw: packet_bw=0x%x", (uint32_t)st->tx_bw);
    uint64_t addr = 0;
    uint32_t dump_len = 0;
    const uint32_t captured = ar_wal_rtt_get_cfir_dump_info(st, &addr, &dump_len);
    uint32_t type = two_sided ? (c->resp_kind == 1 || c->resp_kind == 2 ? 0u : 1u) : rec->report_type;
    if (!arbitrate(c, &type, captured, addr))
        return;
    uint32_t fac_valid = 0;
    const int32_t fac = fac_of(st->fac, &fac_valid);
    c->t1 = (uint64_t)toda(pdev, st->tod_clk, 0);
    c->t4 = carry_wrap(c->t1, (uint64_t)toda(pdev, st->toa_clk, 1)) + (uint64_t)(int64_t)fac;
    /* the one-frame record */
    uint8_t record[WAL_RTT_FRAME_REC_BYTES] = {};
    wr32(record, WAL_RTT_TLV(WAL_RTT_TAG_FRAME, WAL_RTT_FRAME_REC_BYTES));
    wr32(record + 8, (uint32_t)(c->t1 >> 32));
    wr32(record + 12, (uint32_t)c->t1);
    wr32(record + 28, (uint32_t)(c->t4 - c->t1));
    wr32(record + 32, rate_word(st->preamble, st->tx_bw, fac_valid));
    wr32(record + 40, rate_word(st->preamble, st->rx_bw, fac_valid));
    if (!two_sided) {
        c->one_frame_kind = WAL_RTT_ONE_FRAME_KIND_NULL;
        c->num_frms_rx = (uint16_t)(c->num_frms_rx + st->retries + 1u);
        if (c->meas_count == 0)
            c->no_meas_frames++;
        c->meas_count++;
        save_chain(pdev, c);
        wal_rtt_add_sample(
            c, (int32_t)(c->t4 - c->t1), bw_code(st->tx_bw), bw_code(st->rx_bw), c->saved_chain[0], c->saved_chain[1]);
        if (type == 2 || type == 3) {
            wal_rtt_open_frame_list(c);
            if (uint8_t *p = wal_rtt_frame_record(c))
                memcpy(p + 4, record + 4, WAL_RTT_FRAME_REC_BYTES - 4);
            c->one_frame_len = wal_rtt_report_len(c);
        } else {
            c->one_frame_len = one_frame_report(pdev, c, type, record, st, 1);
        }
    } else if (rec->ftm_request) {
        /* The initiator's own request: its time stamps go back with the
         * completion; the session's report holds the FTMs' exchanges. */
        c->one_frame_kind = WAL_RTT_ONE_FRAME_KIND_TM_ACK;
        c->one_frame_len = 0;
    } else {
        c->one_frame_kind = WAL_RTT_ONE_FRAME_KIND_TM_ACK;
        if (c->resp_kind != 0) {
            const bool with_cfr = (c->resp_kind == 1 || c->resp_kind == 2) && c->cfr_pending;
            if (resp_report(pdev, c, record, st, with_cfr) != 0)
                rec->report_buf = c->work_area;
        }
        _wal_report_type2_buffer_init(pdev, 0, 0, 2);
        wal_report_type2_per_peer_report_buff_init(pdev, c->peer_mac, WAL_RTT_PEER_A_TWO_SIDED, 0, 0);
        wal_rtt_open_frame_list(c);
        if (uint8_t *p = wal_rtt_frame_record(c))
            memcpy(p + 4, record + 4, WAL_RTT_FRAME_REC_BYTES - 4);
        wal_report_type2_buffer_update_loop_info(pdev);
        wal_report_type2_buffer_update_loop_info(pdev);
        c->one_frame_len = wal_rtt_report_len(c);
        _wal_report_type2_buffer_done(pdev);
    }
    RLOG("_wal_rtt_tx_ppdu_done(%u-sided): kbf: 0x0 tx_preamble=%u, retries=%u tod_32=%u tod_0=%u toa_32=%u toa_0=%u "
         "fac_valid: %u fac=%d",
         two_sided ? 2u : 1u,
         (uint32_t)st->preamble,
         (uint32_t)st->retries,
         (uint32_t)(c->t1 >> 32),
         (uint32_t)c->t1,
         (uint32_t)(c->t4 >> 32),
         (uint32_t)c->t4,
         fac_valid,
         (uint32_t)fac);
    wal_rtt_report_send_check(pdev);
}

namespace {

/* Whether an element the CFR ring took since the frame was sent (from
 * the index kept at the send to the reserve index: the feeder's pass
 * writes an element before the host ring's reader commits it, which a
 * stopped reader does only once it runs again) carries the capture
 * address addr.  Those elements stay in the ring's memory whether or not
 * the direct-DMA report has handed them to the host already (the report
 * can run inside the feeder's pass), so the capture is found either way;
 * an older use of the same host buffer lies before the kept index.  The
 * ring's indexes stay. */
bool capture_in_ring(const rtt_ctxt *c, ring_if *ring, uint64_t addr)
{
    const uint32_t slots = ring->slots;
    if (slots == 0)
        return false;
    const uint32_t end = ring_if_get_reserve_idx(ring);
    const uint32_t from = c->cfr_from_set && c->cfr_from < slots ? c->cfr_from : ring_if_get_release_idx(ring);
    for (uint32_t i = from, k = 0; i != end && k < slots; i = (i + 1u) % slots, k++) {
        const void *e = ring_if_entry_addr(ring, i);
        if (e == nullptr)
            return false;
        uint64_t v = 0;
        memcpy(&v, e, sizeof(v));
        if ((v & WAL_RTT_CFR_ADDR_MASK) == (addr & WAL_RTT_CFR_ADDR_MASK))
            return true;
    }
    return false;
}

}  // namespace

void wal_rtt_report_send_check(wal_pdev *pdev)
{
    rtt_ctxt *c = wal_rtt_ctxt_get(pdev);
    if (c == nullptr)
        return;
    if (c->cfr_pending) {
        direct_dma_config *cfr = wal_rtt_get_cfr_ring(pdev);
        ring_if *ring = cfr != nullptr ? cfr->feeder.out_ring : nullptr;
        if (ring == nullptr)
            return;
        /* The MAC wrote the capture with the frame's completion: when it
         * is not in the ring yet, the feeder's pass (on this, the MAC's
         * real-time thread) takes what the engine completed first. */
        if (!capture_in_ring(c, ring, c->cfr_addr)) {
            direct_dma_ring_feed(cfr);
            if (!capture_in_ring(c, ring, c->cfr_addr))
                return; /* the capture has not reached the ring yet */
        }
    }
    switch (c->one_frame_kind) {
    case WAL_RTT_ONE_FRAME_KIND_TM_RX: {
        uint32_t flags = (c->flags & WAL_RTT_F_TOLMAR) ? 192u : 64u;
        if (c->one_frame_last)
            flags |= WAL_RTT_RXS_LAST;
        c->one_frame_last = 0;
        if (c->ind_cb != nullptr)
            c->ind_cb(c->cb_arg, c->one_frame_len, flags, nullptr, 0, 0);
        break;
    }
    case WAL_RTT_ONE_FRAME_KIND_TM_ACK:
        if (c->tm_rec != nullptr && c->tm_rec->cb != nullptr)
            c->tm_rec->cb(c->tm_rec->arg, 0, c->one_frame_len, c->t1, c->t4);
        break;
    default:
        if (c->null_rec != nullptr && c->null_rec->cb != nullptr)
            c->null_rec->cb(c->null_rec->arg, 0, (uint16_t)c->one_frame_len, c->t1, c->t4);
        break;
    }
    /* the element stays for the direct-DMA report, which hands the
     * buffer to the host */
    c->cfr_pending = 0;
}

/* ---- receiving ------------------------------------------------------------------------------ */

namespace {

/* The elements after the body; each field is read only when the
 * element's length covers it. */
bool walk_elements(rtt_ctxt *c, const uint8_t *e, uint32_t n, const uint8_t **lci, const uint8_t **civic)
{
    while (n >= 2) {
        const uint8_t id = e[0], len = e[1];
        if ((uint32_t)len + 2u > n)
            break;
        const uint8_t *v = e + 2;
        switch (id) {
        case WAL_RTT_EID_MEAS_REPORT:
            if (len >= 3 && v[2] == WAL_RTT_MEAS_TYPE_LCI)
                *lci = e;
            else if (len >= 3 && v[2] == WAL_RTT_MEAS_TYPE_CIVIC)
                *civic = e;
            break;
        case WAL_RTT_EID_FTM_PARAMS:
            if (len + 2u >= WAL_RTT_FTM_PARAMS_BYTES) {
                memcpy(c->ftm_params, e, WAL_RTT_FTM_PARAMS_BYTES);
                c->frame_flags |= WAL_RTT_FF_FTM_PARAMS;
            }
            break;
        case WAL_RTT_EID_EXT:
            if (len >= 5) {
                c->ext_word = rd32(e + 3);
                c->frame_flags |= WAL_RTT_FF_EXT;
            }
            break;
        case WAL_RTT_EID_VENDOR:
            if (len >= 6 && memcmp(v, g_maker_oui, 3) == 0 && v[3] == WAL_RTT_VENDOR_TYPE &&
                v[4] == WAL_RTT_VENDOR_SUBTYPE && v[5] == WAL_RTT_VENDOR_VERSION) {
                c->flags |= WAL_RTT_F_TOLMAR;
                if (c->ack_mode == WAL_RTT_ACK_FORCE_LEGACY)
                    c->flags &= (uint8_t)~WAL_RTT_F_HT_VHT_ACK;
                else
                    c->flags |= WAL_RTT_F_HT_VHT_ACK;
            }
            break;
        default: break;
        }
        e += 2u + len;
        n -= 2u + len;
    }
    return true;
}

/* The frame the receive handler kept for the completion. */
struct tm_pending {
    wal_rtt_rx_desc desc;
    uint8_t dialog, follow;
    uint64_t tod, toa;
    uint16_t tod_err, toa_err;
    uint32_t have;
};
tm_pending g_tm[WAL_SOC_MAX_PDEVS];

tm_pending *tm_of(const wal_pdev *pdev)
{
    return (pdev != nullptr && pdev->mac_id < WAL_SOC_MAX_PDEVS) ? &g_tm[pdev->mac_id] : nullptr;
}

void drop_pending_frame(rtt_ctxt *c)
{
    if (c->pending_frame == nullptr)
        return;
    wal_rtt_rx_buf_free(c->pending_frame);
    c->pending_frame = nullptr;
    c->flags &= (uint8_t)~WAL_RTT_F_TM_DONE;
    c->debug_cnt[WAL_RTT_CNT_RXOFLD_DROP]++;
}

/* The t3 of a received FTM is known (the next frame's record measures
 * its exchange): the FTM's one-frame report is handed over. */
void one_frame_t3(wal_pdev *pdev, rtt_ctxt *c)
{
    if (c->report_type == 2 || c->report_type == 3 || c->one_frame_kind != WAL_RTT_ONE_FRAME_KIND_TM_RX)
        return;
    wal_rtt_report_send_check(pdev);
}

uint16_t ofld_seq(const void *buf)
{
    uint16_t s;
    memcpy(&s, static_cast<const uint8_t *>(buf) + WAL_RTT_OFLD_SEQ_OFS, 2);
    return s;
}

}  // namespace

void _wal_rtt_tm_rx_hdl(const wal_rtt_rx_desc *desc, const uint8_t *frame, uint32_t len, void *ofld_buf)
{
    wal_pdev *pdev = desc != nullptr ? desc->pdev : nullptr;
    rtt_ctxt *c = wal_rtt_ctxt_get(pdev);
    tm_pending *tp = tm_of(pdev);
    if (c == nullptr || tp == nullptr) {
        wal_rtt_rx_buf_free(ofld_buf);
        return;
    }
    if (ofld_buf != nullptr) {
        drop_pending_frame(c);
        if (c->pending_ind != nullptr && rd16(static_cast<const uint8_t *>(c->pending_ind)) != ofld_seq(ofld_buf)) {
            wal_rtt_rx_buf_free(c->pending_ind);
            c->pending_ind = nullptr;
            c->debug_cnt[WAL_RTT_CNT_RXIND_DROP]++;
        }
        c->pending_frame = ofld_buf;
    }
    if (frame == nullptr || len < WAL_RTT_TM_MIN_FRAME) {
        c->rx_bad++;
        drop_pending_frame(c);
        return;
    }
    if (memcmp(frame + 4, c->self_mac, 6) != 0) {
        RLOG("_wal_rtt_tm_rx_hdl: TM frame not directed to me. Don't process");
        drop_pending_frame(c);
        return;
    }
    if (memcmp(frame + 10, c->peer_mac, 6) != 0 || !desc->valid) {
        RLOG("_wal_rtt_tm_rx_hdl: Not a valid TM frame. Don't process");
        drop_pending_frame(c);
        return;
    }
    c->num_frms_rx++;
    c->frame_flags = 0;
    const uint8_t *body = frame + WAL_RTT_HDR_BYTES;
    const uint8_t *lci = nullptr, *civic = nullptr;
    walk_elements(c,
                  body + WAL_RTT_TM_BODY_BYTES,
                  len - WAL_RTT_HDR_BYTES - WAL_RTT_TM_BODY_BYTES - WAL_RTT_FCS_BYTES,
                  &lci,
                  &civic);
    if (body[WAL_RTT_BODY_DIALOG] != 0 && pdev->whal != nullptr)
        (void)whal_rtt_recv_sta_txrx_chain_handle_event(pdev->whal, 2);
    memcpy(c->tm_body, body, WAL_RTT_TM_BODY_BYTES);
    c->rx_chain = desc->rx_chain;
    tp->desc = *desc;
    tp->dialog = body[WAL_RTT_BODY_DIALOG];
    tp->follow = body[WAL_RTT_BODY_FOLLOW];
    tp->tod = rd48(body + WAL_RTT_BODY_TOD);
    tp->toa = rd48(body + WAL_RTT_BODY_TOA);
    tp->tod_err = rd16(body + WAL_RTT_BODY_TOD_ERR);
    tp->toa_err = rd16(body + WAL_RTT_BODY_TOA_ERR);
    tp->have = 1;
    if (c->debug_flags & 1u)
        RLOG("_wal_rtt_tm_rx_hdl: rx_ts %10u now_ts %10u rx_proc_delay %10u", desc->toa_clk, desc->toa_clk, 0u);
    wal_rtt_collect_ie_data(pdev, lci, civic);
    if (c->pending_frame == nullptr) {
        /* no offload half: the frame is processed as it is */
        wal_rtt_tm_rx_process(pdev);
        return;
    }
    wal_rtt_tm_rx_complete(pdev);
}

bool wal_rtt_is_ftm_frame(const uint8_t *frame, uint32_t len)
{
    return frame != nullptr && len + WAL_RTT_FCS_BYTES >= WAL_RTT_TM_MIN_FRAME && (frame[0] & 0xFCu) == 0xD0u &&
           frame[WAL_RTT_HDR_BYTES] == WAL_RTT_CAT_PUBLIC && frame[WAL_RTT_HDR_BYTES + 1] == WAL_RTT_ACT_FTM;
}

void wal_rtt_air_tm_rx(const wal_rtt_rx_desc *desc, const uint8_t *frame, uint32_t len, uint32_t ack_tod_clk)
{
    wal_pdev *pdev = desc != nullptr ? desc->pdev : nullptr;
    rtt_ctxt *c = wal_rtt_ctxt_get(pdev);
    if (c == nullptr)
        return;
    const uint16_t taken = c->num_frms_rx;
    _wal_rtt_tm_rx_hdl(desc, frame, len, nullptr);
    if (c->num_frms_rx != taken && ack_tod_clk != 0) {
        /* the acknowledgement's departure, as an offload half gives it */
        c->t3 = (uint64_t)toda(pdev, ack_tod_clk, 3);
        one_frame_t3(pdev, c);
    }
}

uint64_t wal_rtt_clk_ps(wal_pdev *pdev, uint32_t clk, uint32_t kind) { return (uint64_t)toda(pdev, clk, kind); }

uint64_t wal_rtt_after_ps(uint64_t departure_ps, uint64_t arrival_ps) { return carry_wrap(departure_ps, arrival_ps); }

void wal_rtt_tm_rx_process(wal_pdev *pdev)
{
    rtt_ctxt *c = wal_rtt_ctxt_get(pdev);
    rtt_pdev_ctxt *r = wal_rtt_pdev_ctxt_get(pdev);
    tm_pending *tp = tm_of(pdev);
    if (c == nullptr || r == nullptr || tp == nullptr || !tp->have)
        return;
    tp->have = 0;
    uint32_t status = 0;
    if (c->frame_flags & WAL_RTT_FF_FTM_PARAMS) {
        const uint8_t *p = c->ftm_params;
        c->ftms_per_burst = (uint8_t)(p[7] >> 3);
        c->num_bursts_exp = (uint8_t)(p[3] & 0x0Fu);
        if ((p[2] & 3u) == 3u)
            c->retry_after = (uint8_t)((p[2] >> 2) & 0x1Fu);
        c->burst_idx = 0;
        status |= WAL_RTT_RXS_PARAMS;
    }
    RLOG("_wal_rtt_tm_rx_hdl: HT_VHT ack enable RTT_TM_FTM1 %d", (uint32_t)(c->flags & WAL_RTT_F_HT_VHT_ACK));
    RLOG("_wal_rtt_tm_rx_hdl:  expect_token=%d, dia_token=%d, follow_token=%d",
         (uint32_t)c->expect_token,
         (uint32_t)tp->dialog,
         (uint32_t)tp->follow);
    c->last_dialog_token = tp->dialog;
    c->last_follow_token = tp->follow;
    if (tp->follow != c->expect_token)
        status |= WAL_RTT_RXS_FOLLOW_MISMATCH;
    if (tp->desc.rate_valid)
        status |= WAL_RTT_RXS_RATE;
    if (tp->follow == c->expect_token) {
        if (c->t2 != 0 && c->t3 != 0) {
            c->t1 = tp->tod;
            c->t4 = tp->toa;
            c->tod_err = (uint16_t)(tp->tod_err & WAL_RTT_ERR_MASK);
            c->toa_err = (uint16_t)(tp->toa_err & WAL_RTT_ERR_MASK);
            RLOG("_wal_rtt_tm_rx_hdl:  t1_32=0x%x, t1_0=0x%x, t4_32=0x%x, t4_0=0x%x",
                 (uint32_t)(c->t1 >> 32),
                 (uint32_t)c->t1,
                 (uint32_t)(c->t4 >> 32),
                 (uint32_t)c->t4);
        } else {
            c->t1 = c->t4 = 0;
            c->tod_err = c->toa_err = 0;
            status |= WAL_RTT_RXS_NO_T2T3;
        }
    } else {
        c->t1 = c->t2 = c->t3 = c->t4 = 0;
    }
    if (status == 0)
        status = WAL_RTT_RXS_NONE;
    c->expect_token = tp->dialog;
    uint32_t type = c->report_type;
    uint64_t addr = 0;
    const bool go = arbitrate(c, &type, 0, addr);
    c->one_frame_kind = WAL_RTT_ONE_FRAME_KIND_TM_RX;
    const bool streamed = type == 2 || type == 3;
    if (go && streamed) {
        _wal_report_type2_collect_report_info(r, &tp->desc, nullptr, 3);
    } else if (go) {
        /* The one-frame report goes to the offload layer once this
         * frame's t3 is known.  It holds the exchange the frame follows
         * up, all four times of one exchange: the responder's t1 and t4
         * the frame carries with the arrival (t2) and acknowledgement
         * departure (t3) of the FTM they belong to, the one before.  A
         * frame that follows up nothing gives a record without times. */
        uint8_t record[WAL_RTT_FRAME_REC_BYTES] = {};
        uint32_t fac_valid = 0;
        const int32_t fac = fac_of(tp->desc.fac, &fac_valid);
        const uint64_t arrival = (uint64_t)toda(pdev, tp->desc.toa_clk, 2) + (uint64_t)(int64_t)fac;
        wr32(record, WAL_RTT_TLV(WAL_RTT_TAG_FRAME, WAL_RTT_FRAME_REC_BYTES));
        wr32(record + 4, wal_rtt_pack_rssi(tp->desc.rssi));
        if (c->t1 != 0 || c->t4 != 0) {
            wr32(record + 8, (uint32_t)(c->t1 >> 32));
            wr32(record + 12, (uint32_t)c->t1);
            wr32(record + 16, (uint32_t)(c->t2 >> 32));
            wr32(record + 20, (uint32_t)c->t2);
            wr32(record + 24, (uint32_t)(c->t3 - c->t2));
            wr32(record + 28, (uint32_t)(carry_wrap(c->t1, c->t4) - c->t1));
            wr32(record + 32, rate_word(0, c->saved_rate[0], fac_valid));
            wr32(record + 40, rate_word(0, c->saved_rate[1], fac_valid));
            wr32(record + 48, (uint32_t)c->toa_err << 16 | c->tod_err);
        }
        c->one_frame_len = one_frame_report(pdev, c, type, record, nullptr, 1);
        c->t2 = arrival;
        c->saved_rate[0] = tp->desc.tx_bw;
        c->saved_rate[1] = tp->desc.rx_bw;
    }
    c->t3 = 0;
    uint32_t flags = status;
    /* A one-frame report is handed over once its t3 is known: the burst's
     * last FTM ends the session with that hand-over, so the mark goes
     * there and the frame's own indication carries no report. */
    c->one_frame_last = !streamed && tp->dialog == 0 ? 1u : 0u;
    if (c->flags & WAL_RTT_F_TOLMAR)
        flags |= WAL_RTT_RXS_MAKER;
    if (c->report_type == 2 || c->report_type == 3)
        flags |= WAL_RTT_RXS_STREAMED;
    if (tp->dialog == 0 && !c->one_frame_last)
        flags |= WAL_RTT_RXS_LAST;
    if (c->ind_cb != nullptr)
        c->ind_cb(c->cb_arg,
                  streamed ? wal_rtt_report_len(c) : 0u,
                  flags,
                  (c->frame_flags & WAL_RTT_FF_FTM_PARAMS) ? c->ftm_params : nullptr,
                  c->ext_word,
                  tp->desc.rx_word);
}

void wal_rtt_tm_rx_ofld_ts(wal_pdev *pdev)
{
    rtt_ctxt *c = wal_rtt_ctxt_get(pdev);
    if (c == nullptr || c->pending_ind == nullptr)
        return;
    wal_rtt_rx_ind_buf ind;
    memcpy(&ind, c->pending_ind, sizeof(ind));
    c->t3 = (uint64_t)toda(pdev, ind.tod_clk, 3);
    one_frame_t3(pdev, c);
}

/* ---- records -------------------------------------------------------------------------------- */

void _wal_report_type2_collect_report_info(rtt_pdev_ctxt *r, const wal_rtt_rx_desc *rx, const wal_rtt_tx_status *tx,
                                           uint32_t mode)
{
    if (r == nullptr || r->ctxt == nullptr)
        return;
    rtt_ctxt *c = r->ctxt;
    wal_pdev *pdev = r->pdev;
    wal_rtt_open_frame_list(c);
    if (mode == 3) {
        if (rx == nullptr)
            return;
        uint32_t fac_valid = 0;
        const int32_t fac = fac_of(rx->fac, &fac_valid);
        const uint64_t arrival = (uint64_t)toda(pdev, rx->toa_clk, 2) + (uint64_t)(int64_t)fac;
        if (c->t2 == 0 || c->t3 == 0) {
            if (c->t2 != 0)
                RLOG("DISCARDING MEASUREMENT!! T3 not captured");
            c->t2 = arrival;
            RLOG("RTT_INITR_TSTAMP: t2= 0x%08x%08x fac= %d",
                 (uint32_t)(arrival >> 32),
                 (uint32_t)arrival,
                 (uint32_t)fac);
            c->saved_rate[0] = rx->tx_bw;
            c->saved_rate[1] = rx->rx_bw;
            save_chain(pdev, c);
            return;
        }
        uint8_t *p = wal_rtt_frame_record(c);
        if (p == nullptr)
            return;
        c->meas_count++;
        const int64_t rtt = c->t1 != 0 || c->t4 != 0 ? wal_rtt_two_sided_ps(c->t1, c->t2, c->t3, c->t4) : 0;
        wr32(p + 4, wal_rtt_pack_rssi(rx->rssi));
        wr32(p + 8, (uint32_t)(c->t1 >> 32));
        wr32(p + 12, (uint32_t)c->t1);
        wr32(p + 16, (uint32_t)(c->t2 >> 32));
        wr32(p + 20, (uint32_t)c->t2);
        wr32(p + 24, (uint32_t)(c->t3 - c->t2));
        wr32(p + 28, (uint32_t)(carry_wrap(c->t1, c->t4) - c->t1));
        wr32(p + 32, rate_word(0, c->saved_rate[0], fac_valid));
        wr32(p + 40, rate_word(0, c->saved_rate[1], fac_valid));
        wr32(p + 48, (uint32_t)c->toa_err << 16 | c->tod_err);
        RLOG("RTT_INITR_TSTAMP: t2=%u, t3=%u  t3_del=%d t1=%u t4=%u t4_del=%d rtt=%d meas_count=%d "
             "num_rtt_per_frame_info_saved: %u",
             (uint32_t)c->t2,
             (uint32_t)c->t3,
             (uint32_t)(c->t3 - c->t2),
             (uint32_t)c->t1,
             (uint32_t)c->t4,
             (uint32_t)(c->t4 - c->t1),
             (uint32_t)rtt,
             (uint32_t)c->meas_count,
             (uint32_t)c->sample_count);
        if (c->t1 != 0 || c->t4 != 0)
            wal_rtt_add_sample(c,
                               (int32_t)std::clamp<int64_t>(rtt, INT32_MIN, INT32_MAX),
                               bw_code(c->saved_rate[0]),
                               bw_code(c->saved_rate[1]),
                               c->saved_chain[0],
                               c->saved_chain[1]);
        c->t2 = arrival;
        c->t3 = 0;
        c->saved_rate[0] = rx->tx_bw;
        c->saved_rate[1] = rx->rx_bw;
        save_chain(pdev, c);
        return;
    }
    if (tx == nullptr)
        return;
    uint8_t *p = wal_rtt_frame_record(c);
    if (p == nullptr)
        return;
    c->meas_count++;
    uint32_t fac_valid = 0;
    const int32_t fac = fac_of(tx->fac, &fac_valid);
    const uint64_t t1 = (uint64_t)toda(pdev, tx->tod_clk, 0);
    const uint64_t t4 = carry_wrap(t1, (uint64_t)toda(pdev, tx->toa_clk, 1)) + (uint64_t)(int64_t)fac;
    wr32(p + 8, (uint32_t)(t1 >> 32));
    wr32(p + 12, (uint32_t)t1);
    wr32(p + 28, (uint32_t)(t4 - t1));
    wr32(p + 32, rate_word(tx->preamble, tx->tx_bw, fac_valid));
    wr32(p + 40, rate_word(tx->preamble, tx->rx_bw, fac_valid));
    save_chain(pdev, c);
    wal_rtt_add_sample(
        c, (int32_t)(t4 - t1), bw_code(tx->tx_bw), bw_code(tx->rx_bw), c->saved_chain[0], c->saved_chain[1]);
}

void wal_rtt_collect_ie_data(wal_pdev *pdev, const uint8_t *lci, const uint8_t *civic)
{
    rtt_ctxt *c = wal_rtt_ctxt_get(pdev);
    if (c == nullptr)
        return;
    const uint32_t rt = c->report_type;
    if (rt == 0 || rt == 1 || rt == 4 || !c->add_ie_data) {
        RLOG("wal_rtt_collect_ie_data(): report_type:%d, add_ie_data:%d", rt, (uint32_t)c->add_ie_data);
        return;
    }
    const uint32_t lci_len = lci != nullptr ? std::min<uint32_t>(lci[1], WAL_RTT_LCI_MAX_LEN) : 0u;
    const uint32_t civ_len = civic != nullptr ? civic[1] : 0u;
    const uint32_t body = (civic != nullptr ? civ_len + 2u : 0u) + (lci != nullptr ? lci_len + 2u : 0u);
    const uint32_t total = ((4u + body + 3u) & ~3u) & 0x3FFu;
    RLOG("wal_rtt_collect_ie_data(): meas_resp_lci:0x%p, meas_resp_civ:0x%p, lci_len:%d, civ_len:%d, total_len:%d",
         ptr_word(lci),
         ptr_word(civic),
         lci_len,
         civ_len,
         total);
    uint8_t *p = _wal_rtt_get_buffer_ptr(c, total);
    if (p == nullptr)
        return;
    wr32(p, WAL_RTT_TLV(WAL_RTT_TAG_IE, total));
    uint8_t *q = p + 4;
    if (civic != nullptr) {
        memcpy(q, civic, civ_len + 2u);
        q += civ_len + 2u;
    }
    if (lci != nullptr) {
        q[0] = lci[0];
        q[1] = (uint8_t)lci_len;
        memcpy(q + 2, lci + 2, lci_len);
    }
    c->flags |= WAL_RTT_F_IE_ADDED;
}

/* ---- Measurement Report elements -------------------------------------------------------------- */

namespace {

/* Puts the low n bits of v at bit position *pos of out (LSB first). */
void put_bits(uint8_t *out, uint32_t *pos, uint64_t v, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++, (*pos)++)
        if ((v >> i) & 1u)
            out[*pos / 8] |= (uint8_t)(1u << (*pos % 8));
}

#define WAL_RTT_LCI_SUB 0u
#define WAL_RTT_LCI_FIELD_BYTES 16u
#define WAL_RTT_Z_SUB 4u
#define WAL_RTT_Z_LEN 6u
#define WAL_RTT_USAGE_SUB 6u
#define WAL_RTT_USAGE_RETENTION 0x02u
#define WAL_RTT_LCI_DATUM_WGS84 1u
#define WAL_RTT_LCI_VERSION 1u
#define WAL_RTT_SCRATCH_BYTES 196u
#define WAL_RTT_CIVIC_MAX 249u

}  // namespace

uint32_t wal_rtt_build_lci_report(const wal_rtt_lci_rec *lci, uint8_t *out, uint8_t *scratch)
{
    if (out == nullptr)
        return 0;
    if (scratch != nullptr)
        memset(scratch, 0, WAL_RTT_SCRATCH_BYTES);
    out[0] = WAL_RTT_EID_MEAS_REPORT;
    out[2] = 0; /* token */
    out[3] = 0; /* mode */
    out[4] = WAL_RTT_MEAS_TYPE_LCI;
    out[5] = WAL_RTT_LCI_SUB;
    if (lci == nullptr) {
        out[1] = 5;
        out[6] = 0;
        return 7;
    }
    out[6] = WAL_RTT_LCI_FIELD_BYTES;
    uint8_t *f = out + 7;
    memset(f, 0, WAL_RTT_LCI_FIELD_BYTES);
    uint32_t pos = 0;
    put_bits(f, &pos, lci->lat_unc, 6);
    put_bits(f, &pos, lci->latitude, 34);
    put_bits(f, &pos, lci->lon_unc, 6);
    put_bits(f, &pos, lci->longitude, 34);
    put_bits(f, &pos, lci->alt_type, 4);
    put_bits(f, &pos, lci->alt_unc, 6);
    put_bits(f, &pos, lci->altitude, 30);
    put_bits(f, &pos, WAL_RTT_LCI_DATUM_WGS84, 3);
    put_bits(f, &pos, 0, 3); /* RegLoc agreement, RegLoc DSE, dependent STA */
    put_bits(f, &pos, WAL_RTT_LCI_VERSION, 2);
    uint8_t *z = f + WAL_RTT_LCI_FIELD_BYTES;
    z[0] = WAL_RTT_Z_SUB;
    z[1] = WAL_RTT_Z_LEN;
    const uint16_t floor = (uint16_t)((lci->expected_to_move & 3u) | (lci->floor & 0x3FFFu) << 2);
    z[2] = (uint8_t)floor;
    z[3] = (uint8_t)(floor >> 8);
    z[4] = (uint8_t)lci->height_above_floor;
    z[5] = (uint8_t)(lci->height_above_floor >> 8);
    z[6] = (uint8_t)(lci->height_above_floor >> 16);
    z[7] = lci->height_unc;
    uint8_t *u = z + 2 + WAL_RTT_Z_LEN;
    u[0] = WAL_RTT_USAGE_SUB;
    if (lci->flags & WAL_RTT_USAGE_RETENTION) {
        u[1] = 3;
        u[2] = WAL_RTT_USAGE_RETENTION;
        u[3] = (uint8_t)lci->retention_expires;
        u[4] = (uint8_t)(lci->retention_expires >> 8);
        out[1] = 34;
    } else {
        u[1] = 1;
        u[2] = 0;
        out[1] = 32;
    }
    return (uint32_t)out[1] + 2u;
}

uint32_t wal_rtt_build_civic_report(const wal_rtt_civic_rec *civic, uint8_t *out)
{
    if (out == nullptr)
        return 0;
    out[0] = WAL_RTT_EID_MEAS_REPORT;
    out[1] = 6;
    out[2] = 0;
    out[3] = 0;
    out[4] = WAL_RTT_MEAS_TYPE_CIVIC;
    out[5] = 0; /* civic location type */
    out[6] = 0; /* subelement id */
    out[7] = 0;
    if (civic != nullptr && civic->len != 0) {
        const uint32_t n = std::min<uint32_t>(civic->len, WAL_RTT_CIVIC_MAX);
        out[7] = (uint8_t)n;
        memcpy(out + 8, civic->data, n);
        out[1] = (uint8_t)(n + 6u);
    }
    return (uint32_t)out[1] + 2u;
}

uint32_t wal_rtt_get_resp_report_type(const rtt_ctxt *ctxt, uint32_t *type)
{
    if (ctxt == nullptr)
        return 0;
    if (ctxt->resp_kind != 0 && type != nullptr)
        *type = ctxt->resp_type;
    return ctxt->resp_kind;
}
