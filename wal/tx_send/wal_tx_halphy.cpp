/*
 * DPD training packets of the PHY/RF layer.
 *
 * The PAPRD requester hands a 44-byte request to wal_tx_halphy_request:
 * while the pdev's transmit context holds or defers completions (flags
 * bits 1, 4 or 7) the request waits as the held request and the next
 * transmit completion message sends it (wal_tx_halphy_send_deferred);
 * otherwise it goes to "WLAN TAC0" as message 71, whose handler accepts or
 * refuses it (message 72 with status 1, counted by reason) and lays out
 * the packet: up to 7 MPDUs of at most 1500 bytes, all pointing at the
 * context's buffer, the rate the request's flags choose, the buffer's
 * frame control, sequence number and QoS control.  The PHY's DPD start TLV
 * of the packet brings message 121 once per send; the packet's completion
 * (or a TBTT flush, or an abort) brings message 72 with the result.  Both
 * messages go to the requester's thread ("WLAN RT0") as 76 bytes: the
 * request, the status word at 44 and the event time at 56.
 *
 * A request is outside input: one shorter than 44 bytes is ignored, one
 * longer than 7 MPDUs of 1500 bytes, of length 0, with a chain shift
 * beyond the chain mask or a bandwidth index beyond 3 is refused with
 * message 72, so the layout never runs past its seven entries.
 *
 * The packet is laid out in the context's plan and, when the pdev has a
 * MAC and its DPD queue (the transmit attach's queue of position 7), in a
 * single-user descriptor of type 1 of the context's own: its MPDU entries
 * each name their buffer entry, which points at the buffer with the MPDU
 * size (the MAC sends each as the frame the buffer holds).  The
 * descriptor goes to sub-ring 0 of the queue's command ring with schedule
 * id sub-ring 3 and FES type 63, and the ring is kicked.  Its statuses
 * come back on the HALPHY queue: the DPD start TLV through the catch-up
 * read, the completion through the completion DSR; a status with flag
 * bit 5 resumes the queue.
 *
 * Each send counts the packet outstanding on the DPD queue and pending on
 * the pdev until its completion, and queued in the pdev's PAPRD transmit
 * statistics, which the PHY/RF layer's calibration reads through
 * wal_paprd_get_tx_stats at its start and end; the first send's time is
 * kept with them.
 *
 * The request handler, the send and the deferred send run on "WLAN TAC0";
 * the DPD start event comes from the status path.  The counters the two
 * share change atomically.
 */
#include "wal/wal_tx_halphy.h"

#include <cstring>

#include "phy/phyrf_mc_paprd.h"
#include "phy/wal_rate.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_cache.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_send_ppdu.h"
#include "wal/wal_tx_seq.h"
#include "whal/whal_hwsch.h"
#include "whal/whal_tsf.h"
#include "whal/whal_xmit.h"
#include "whal/whal_xmit_desc.h"
#include "whal/whal_xmit_tlv.h"

#define HALPHY_LOG_MODULE 5u
#define HALPHY_LOG_INFO 3u
#define HALPHY_LOG_ERR 1u
#define HALPHY_MODE_BY_FLAGS 1u
#define HALPHY_F_PREAMBLE_BY_MODE 0x01u
#define HALPHY_F_RATE 0x02u
#define HALPHY_F_BW 0x04u
#define HALPHY_F_PREAMBLE 0x08u
#define HALPHY_F_PREAMBLE_BW 0x10u
#define HALPHY_DEFAULT_RATE 5u
#define HALPHY_RATE_MASK 0x1Fu
#define HALPHY_PREAMBLE_DEFAULT 3u
#define HALPHY_PREAMBLE_SHIFT 8u
#define HALPHY_PREAMBLE_MAX 5u
#define HALPHY_PREAMBLE_HE 5u
#define HALPHY_PREAMBLE_VHT 4u
#define HALPHY_HE_MODE_FIRST 24u
#define HALPHY_HE_MODES 8u
#define HALPHY_BW_INDEX_MAX 3u
#define HALPHY_CHAIN_SHIFT_MAX 7u
#define HALPHY_CHAIN_BYTE_SHIFT 8u
#define HALPHY_SERIES_BIT 0x4000u
#define HALPHY_OPT0 0x802803u
#define HALPHY_OPT1_MODE1 0x87800u
#define HALPHY_OPT1_OTHER 0x97800u
#define HALPHY_LINK_SIZE_SHIFT 3u
#define HALPHY_LINK_VALID 0x2u
#define HALPHY_DETAIL_EXTRA 4u
#define HALPHY_DETAIL_SIZE_SHIFT 4u
#define HALPHY_DETAIL_PN_FLAG 0x10000u
#define HALPHY_FC_QOS 0x80u
#define HALPHY_FC_DS_BOTH 0x3u
#define HALPHY_SEQ_OFF 22u
#define HALPHY_QOS_OFF 24u
#define HALPHY_QOS_OFF_4ADDR 30u
/* The flush reason of a flushed status (FES code 7): bits 18-25. */
#define TX_FES_REASON_SHIFT 18u
#define TX_FES_REASON_MASK 0xFFu
#define TX_FES_REASON_TBTT 5u
#define TX_FES_REASON_TBTT2 7u
#define TX_FES_REASON_ABORT 6u
/* A status's flag bit 5: the HALPHY queue is to be resumed (scheduler
 * command 8). */
#define HALPHY_ST_F_RESUME (1u << 5)
/* The descriptor block: the DMA arena of the MAC's rings. */
#define HALPHY_DESC_ARENA 1u
#define HALPHY_HWSCH_RESUME 8u

uint32_t g_wal_halphy_soc_hold;

static halphy_send_ctx g_halphy[WAL_SOC_MAX_PDEVS];

static uint32_t rd16(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
static uint32_t rd32(const uint8_t *p) { return rd16(p) | rd16(p + 2) << 16; }
static void wr32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

halphy_send_ctx *wal_tx_halphy_ctx_get(const wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return nullptr;
    halphy_send_ctx *h = &g_halphy[pdev->mac_id];
    return h->pdev == pdev ? h : nullptr;
}

void wal_tx_halphy_attach(wal_pdev *pdev, uint8_t *buffer, uint64_t buffer_bus)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return;
    phyrf_mc_SetTrainingSender(wal_tx_halphy_training_take);
    phyrf_mc_SetTxStatsGetter(wal_paprd_get_tx_stats);
    halphy_send_ctx *h = &g_halphy[pdev->mac_id];
    memset(h, 0, sizeof(*h));
    h->pdev = pdev;
    h->buffer = buffer;
    h->buffer_bus = buffer_bus;
    h->send_enable = 1;
}

const uint32_t *wal_paprd_get_tx_stats(uint32_t phy_id)
{
    wal_soc *soc = wal_soc_get();
    if (soc == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < WAL_SOC_MAX_PDEVS; i++) {
        const wal_pdev *pdev = soc->pdevs[i];
        if (pdev == nullptr || pdev->mac_id != phy_id)
            continue;
        const halphy_send_ctx *h = wal_tx_halphy_ctx_get(pdev);
        return h != nullptr ? reinterpret_cast<const uint32_t *>(&h->paprd_stats) : nullptr;
    }
    return nullptr;
}

/* Message 72 or 121 to the requester's thread. */
static void halphy_msg(halphy_send_ctx *h, uint32_t id, const uint8_t *req, uint32_t status, uint32_t time)
{
    cmnos_thread_blk *t = cmnos_thread_get_by_id(WAL_HALPHY_REPLY_THREAD);
    uint8_t *m = t != nullptr ? (uint8_t *)cmnos_thread_msg_reserve(t, id, WAL_HALPHY_MSG_BYTES) : nullptr;
    if (m == nullptr) {
        WLAN_LOG(HALPHY_LOG_MODULE, HALPHY_LOG_ERR, "halphy: no message %d for pdev %d", id, h->pdev->mac_id);
        return;
    }
    memset(m, 0, WAL_HALPHY_MSG_BYTES);
    memcpy(m, req, WAL_HALPHY_REQ_BYTES);
    wr32(m + WAL_HALPHY_MSG_STATUS_OFF, status);
    if (id == WAL_HALPHY_START_MSG_ID)
        wr32(m + WAL_HALPHY_MSG_TIME_OFF, time);
    cmnos_thread_msg_post(t);
}

static uint32_t ctx_flags(wal_pdev *pdev)
{
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    return c != nullptr ? __atomic_load_n(&c->flags, __ATOMIC_SEQ_CST) : 0u;
}

uint32_t wal_tx_halphy_request(wal_pdev *pdev, const uint8_t *req)
{
    halphy_send_ctx *h = wal_tx_halphy_ctx_get(pdev);
    if (h == nullptr || req == nullptr)
        return 2;
    if (ctx_flags(pdev) & WAL_HALPHY_HOLD_FLAGS) {
        memcpy(h->held_request, req, WAL_HALPHY_REQ_BYTES);
        __atomic_store_n(&h->send_pending, 1u, __ATOMIC_SEQ_CST);
        __atomic_add_fetch(&h->holds, 1u, __ATOMIC_SEQ_CST);
        return 1;
    }
    cmnos_thread_blk *tac = cmnos_thread_get_by_id(WLAN_THREAD_ID_TAC0);
    void *m = tac != nullptr ? cmnos_thread_msg_reserve(tac, WAL_HALPHY_REQ_MSG_ID, WAL_HALPHY_REQ_BYTES) : nullptr;
    if (m == nullptr)
        return 2;
    memcpy(m, req, WAL_HALPHY_REQ_BYTES);
    cmnos_thread_msg_post(tac);
    return 0;
}

/* Why a request is refused; 0 when it is accepted. */
static uint32_t *refusal(halphy_send_ctx *h, const uint8_t *req)
{
    if (ctx_flags(h->pdev) & WAL_HALPHY_HOLD_FLAGS)
        return &h->refusals_held;
    if (h->status_word & 1u)
        return &h->refusals_status;
    if (h->send_enable == 0)
        return &h->refusals_disabled;
    if (g_wal_halphy_soc_hold != 0)
        return &h->refusals_soc_hold;
    const uint32_t len = rd16(req + WAL_HALPHY_REQ_LEN);
    const bool by_flags = rd32(req + WAL_HALPHY_REQ_MODE) == HALPHY_MODE_BY_FLAGS;
    if (len == 0 || len > WAL_HALPHY_MAX_MPDUS * WAL_HALPHY_MPDU_BYTES ||
        (by_flags && req[WAL_HALPHY_REQ_CHAIN_SHIFT] > HALPHY_CHAIN_SHIFT_MAX) ||
        ((req[WAL_HALPHY_REQ_FLAGS] & (HALPHY_F_BW | HALPHY_F_PREAMBLE_BW)) != 0 &&
         req[WAL_HALPHY_REQ_BW] > HALPHY_BW_INDEX_MAX))
        return &h->refusals_length;
    return nullptr;
}

/* The last pdev of the soc's table, when the selector is 0. */
static wal_pdev *pdev_of_request(const uint8_t *req)
{
    wal_soc *soc = wal_soc_get();
    if (soc == nullptr || req[WAL_HALPHY_REQ_PDEV] != 0)
        return nullptr;
    wal_pdev *found = nullptr;
    for (uint32_t i = 0; i < WAL_SOC_MAX_PDEVS; i++)
        if (soc->pdevs[i] != nullptr)
            found = soc->pdevs[i];
    return found;
}

void wal_tx_halphy_send_req_hdlr(void *arg, void *payload, uint16_t length)
{
    (void)arg;
    if (payload == nullptr || length < WAL_HALPHY_REQ_BYTES)
        return;
    const uint8_t *req = (const uint8_t *)payload;
    halphy_send_ctx *h = wal_tx_halphy_ctx_get(pdev_of_request(req));
    if (h == nullptr)
        return;
    memcpy(h->request, req, WAL_HALPHY_REQ_BYTES);
    uint32_t *why = refusal(h, h->request);
    if (why != nullptr) {
        __atomic_add_fetch(why, 1u, __ATOMIC_SEQ_CST);
        halphy_msg(h, WAL_HALPHY_COMPL_MSG_ID, h->request, WAL_HALPHY_ST_REFUSED, 0);
        return;
    }
    wal_tx_halphy_send_pkt(h);
}

/* The rate, chains and bandwidth the request chooses. */
static void plan_rate(halphy_send_ctx *h, halphy_pkt_plan *p)
{
    const uint8_t *r = h->request;
    const uint8_t flags = r[WAL_HALPHY_REQ_FLAGS];
    const uint32_t mode = rd32(r + WAL_HALPHY_REQ_MODE);
    const uint32_t chan_mode = h->pdev->cur_chan.phy_mode;
    const uint32_t rate = (flags & HALPHY_F_RATE) ? (r[WAL_HALPHY_REQ_RATE] & HALPHY_RATE_MASK) : HALPHY_DEFAULT_RATE;
    uint32_t preamble = HALPHY_PREAMBLE_DEFAULT;
    p->bw_index = 0;
    if (mode == HALPHY_MODE_BY_FLAGS) {
        /* the handler refuses a wider shift; a request laid out without
         * it gets no chain */
        const uint32_t shift = r[WAL_HALPHY_REQ_CHAIN_SHIFT];
        p->chain_mask = shift <= HALPHY_CHAIN_SHIFT_MAX ? 1u << shift : 0u;
        p->chain_word = p->chain_mask | (uint32_t)r[WAL_HALPHY_REQ_CHAIN] << HALPHY_CHAIN_BYTE_SHIFT;
        if ((flags & HALPHY_F_PREAMBLE) && r[WAL_HALPHY_REQ_PREAMBLE] <= HALPHY_PREAMBLE_MAX)
            preamble = r[WAL_HALPHY_REQ_PREAMBLE];
        if (flags & HALPHY_F_BW)
            p->bw_index = r[WAL_HALPHY_REQ_BW];
    } else {
        p->chain_mask = r[WAL_HALPHY_REQ_CHAIN_SHIFT];
        p->chain_word = r[WAL_HALPHY_REQ_CHAIN2];
    }
    if (flags & HALPHY_F_PREAMBLE_BW) {
        preamble = chan_mode - HALPHY_HE_MODE_FIRST <= HALPHY_HE_MODES ? HALPHY_PREAMBLE_HE : HALPHY_PREAMBLE_VHT;
        p->bw_index = r[WAL_HALPHY_REQ_BW];
    }
    p->rate_code = rate | preamble << HALPHY_PREAMBLE_SHIFT;
    p->option[0] = HALPHY_OPT0;
    p->option[1] = mode == HALPHY_MODE_BY_FLAGS ? HALPHY_OPT1_MODE1 : HALPHY_OPT1_OTHER;
}

static void plan_mpdus(halphy_send_ctx *h, halphy_pkt_plan *p)
{
    const uint32_t len = rd16(h->request + WAL_HALPHY_REQ_LEN);
    const uint32_t s = len < WAL_HALPHY_MPDU_BYTES ? len : WAL_HALPHY_MPDU_BYTES;
    const uint32_t n = len > WAL_HALPHY_MPDU_BYTES ? (len + WAL_HALPHY_MPDU_BYTES - 1u) / WAL_HALPHY_MPDU_BYTES : 1u;
    p->n_mpdus = n;
    p->mpdu_bytes = s;
    p->total_bytes = 0;
    const uint64_t pn = (uint64_t)h->pn[0] << 40 | (uint64_t)h->pn[1] << 32 | (uint64_t)h->pn[2] << 24 |
                        (uint64_t)h->pn[3] << 16 | (uint64_t)h->pn[4] << 8 | h->pn[5];
    for (uint32_t i = 0; i < n && i < WAL_HALPHY_MAX_MPDUS; i++) {
        uint32_t *l = p->link[i];
        l[0] = (uint32_t)h->buffer_bus;
        l[1] = (uint32_t)(h->buffer_bus >> 32) & 0xFFu;
        l[2] = 0;
        l[3] = s << HALPHY_LINK_SIZE_SHIFT | HALPHY_LINK_VALID;
        uint32_t *d = p->details[i];
        memset(d, 0, WAL_HALPHY_DETAIL_WORDS * 4u);
        d[2] = (s + HALPHY_DETAIL_EXTRA) << HALPHY_DETAIL_SIZE_SHIFT;
        d[4] = HALPHY_DETAIL_PN_FLAG;
        if (h->pn_enable != 0) {
            d[3] = (uint32_t)pn;
            d[4] |= (uint32_t)(pn >> 32) & 0xFFFFu;
        }
        p->total_bytes += s + HALPHY_DETAIL_EXTRA;
    }
    if (h->buffer == nullptr)
        return;
    const uint8_t *b = h->buffer;
    p->frame_control = (uint16_t)rd16(b);
    p->seq_num = (uint16_t)(rd16(b + HALPHY_SEQ_OFF) >> 4);
    if (b[0] & HALPHY_FC_QOS)
        p->qos_ctrl = (uint16_t)rd16(
            b + ((b[1] & HALPHY_FC_DS_BOTH) == HALPHY_FC_DS_BOTH ? HALPHY_QOS_OFF_4ADDR : HALPHY_QOS_OFF));
    else
        p->qos_ctrl = 0;
}

/* The bus address of memory the platform maps (0 otherwise). */
static uint64_t bus_of(const void *p)
{
    uint64_t bus = 0;
    return platform_virt_to_phys_ok((uint32_t)(uintptr_t)p, &bus) ? bus : 0u;
}

/* The rate series of the packet: the plan's rate code at its bandwidth
 * index, on its chain mask (the pdev's transmit chains when it names
 * none), at that bandwidth; a code the rate table has no row of at that
 * bandwidth leaves the descriptor without a series. */
static void post_rate(halphy_send_ctx *h, uint8_t *desc)
{
    const halphy_pkt_plan *p = &h->plan;
    const uint16_t rix = wal_rate_lookup_by_bw(p->rate_code, p->bw_index);
    if (rix == WAL_RATE_NONE)
        return;
    const uint32_t rc_flags = (p->chain_mask & WAL_RC_FLAG_CHAINMASK_MASK) | p->bw_index << WAL_RC_FLAG_BW_SHIFT;
    tx_send_rate_series_ru_write(h->pdev, desc, rix, rc_flags, 0, TX_USER_NO_RU, 0);
}

/* Lays the packet out in the context's descriptor and posts it to the DPD
 * queue; false when the pdev has no MAC, DPD queue or descriptor. */
static bool post_pkt(halphy_send_ctx *h)
{
    wal_pdev *pdev = h->pdev;
    const uint32_t q = wal_tx_hwq_of(pdev, TX_HWQ_TXQID_PAPRD);
    const whal_hwsch_ctx *hs = pdev->whal != nullptr ? whal_hwsch_ctx_get(pdev->whal->mac_id) : nullptr;
    if (q >= WHAL_HWSCH_RINGS || hs == nullptr || hs->ring_cfg[q] == nullptr || h->buffer == nullptr)
        return false;
    const uint32_t type = WAL_HALPHY_DESC_TYPE;
    const uint32_t bytes = whal_xmit_word_table_get(type) + whal_xmit_buf_area_len(type);
    if (h->desc == nullptr)
        h->desc = (uint8_t *)cmnos_allocram(HALPHY_DESC_ARENA | CMNOS_ALLOCRAM_SOC_FALLBACK, bytes, 128);
    uint8_t *desc = h->desc;
    /* the MAC reads the descriptor and the buffer by bus address: memory
     * the platform does not map is never handed to it */
    uint64_t bus = 0;
    if (desc == nullptr || !platform_virt_to_phys_ok((uint32_t)(uintptr_t)desc, &bus) ||
        !platform_virt_to_phys_ok((uint32_t)(uintptr_t)h->buffer, &bus)) {
        h->post_refused++;
        return false;
    }
    whal_xmit_ppdu_desc_init(pdev->whal, desc, type, 0, 1);
    /* The header names the TLV area for the scheduler (bus address, length
     * in 128-byte units in bits 23-31). */
    const uint64_t area = bus_of(desc + WHAL_PPDU_DESC_HDR_LEN);
    wr32(desc + 48, (uint32_t)area);
    wr32(desc + 52, ((uint32_t)(area >> 32) & 0xFFu) | ((whal_ppdu_desc_user_rec_offset[type] + 127u) / 128u) << 23);
    h->post_sched_id = whal_hwsch_set_schedule_id(
        desc, pdev->mac_id, pdev->whal->hw_link_id, q, WAL_HALPHY_SUB_RING, WAL_HALPHY_FES_TYPE, 0, 0);
    const halphy_pkt_plan *p = &h->plan;
    const uint32_t n = p->n_mpdus < WAL_HALPHY_MAX_MPDUS ? p->n_mpdus : WAL_HALPHY_MAX_MPDUS;
    for (uint32_t i = 0; i < n; i++) {
        whal_xmit_set_buf_entry(desc, h->buffer, p->mpdu_bytes, 0, 0, i, 0, 0);
        whal_xmit_set_mpdu_entry(desc, i, i, 0);
        uint8_t *e =
            desc + WHAL_PPDU_DESC_HDR_LEN + whal_ppdu_desc_tlv0a9_offset[type] + i * WHAL_PPDU_DESC_MPDU_ENTRY_LEN;
        const uint32_t *d = p->details[i];
        uint8_t *pl = whal_pl(e, 0);
        wr32(pl + 8, (rd32(pl + 8) & 0xFu) | d[2]);
        wr32(pl + 12, d[3]);
        wr32(pl + 16, d[4]);
    }
    whal_xmit_trim_mpdu_list(desc, n, 0);
    post_rate(h, desc);
    cmnos_cache_flush_inval_range(h->buffer, p->mpdu_bytes);
    _whal_hwsch_post_cmd(pdev->whal, q, desc, 0);
    tx_send_ctx *tc = tx_send_ctx_get(pdev);
    if (tc != nullptr && q < WAL_TX_HWQS)
        tx_send_trig_hwsch_cmd_ring(pdev, &tc->hwqs[q], nullptr);
    else
        whal_hwsch_trig_cmd_ring(pdev->whal, q, 0);
    h->post_hwq = q;
    __atomic_add_fetch(&h->posted, 1u, __ATOMIC_SEQ_CST);
    return true;
}

void wal_tx_halphy_send_pkt(halphy_send_ctx *h)
{
    if (h == nullptr)
        return;
    __atomic_store_n(&h->start_armed, 1u, __ATOMIC_SEQ_CST);
    memset(&h->plan, 0, sizeof(h->plan));
    plan_rate(h, &h->plan);
    plan_mpdus(h, &h->plan);
    __atomic_store_n(&h->dpd_pending, 1u, __ATOMIC_SEQ_CST);
    wal_paprd_tx_stats *ps = &h->paprd_stats;
    if (__atomic_load_n(&ps->start_set, __ATOMIC_SEQ_CST) == 0) {
        ps->start_ms = (uint32_t)cmnos_time_ms();
        __atomic_store_n(&ps->start_set, 1u, __ATOMIC_SEQ_CST);
    }
    __atomic_add_fetch(&h->hwq_pending, 1u, __ATOMIC_SEQ_CST);
    tx_seq_pdev *sp = tx_seq_pdev_get(tx_send_ctx_get(h->pdev));
    if (sp != nullptr)
        __atomic_add_fetch(&sp->pend_ppdus, 1u, __ATOMIC_SEQ_CST);
    __atomic_add_fetch(&ps->hw_queued, 1u, __ATOMIC_SEQ_CST);
    __atomic_add_fetch(&h->sends, 1u, __ATOMIC_SEQ_CST);
    h->dpd_abort[0] = h->dpd_abort[1] = 0;
    __atomic_store_n(&h->in_hw, post_pkt(h) ? 1u : 0u, __ATOMIC_SEQ_CST);
}

void wal_tx_halphy_send_deferred(wal_pdev *pdev)
{
    halphy_send_ctx *h = wal_tx_halphy_ctx_get(pdev);
    if (h == nullptr || __atomic_load_n(&h->send_pending, __ATOMIC_SEQ_CST) == 0)
        return;
    memcpy(h->request, h->held_request, WAL_HALPHY_REQ_BYTES);
    __atomic_store_n(&h->send_pending, 0u, __ATOMIC_SEQ_CST);
    /* the held request passes the handler's checks as well */
    uint32_t *why = refusal(h, h->request);
    if (why != nullptr) {
        __atomic_add_fetch(why, 1u, __ATOMIC_SEQ_CST);
        halphy_msg(h, WAL_HALPHY_COMPL_MSG_ID, h->request, WAL_HALPHY_ST_REFUSED, 0);
        return;
    }
    wal_tx_halphy_send_pkt(h);
    __atomic_add_fetch(&h->deferred_sends, 1u, __ATOMIC_SEQ_CST);
}

void wal_tx_halphy_dpd_start_notify(wal_pdev *pdev, uint32_t event_time)
{
    halphy_send_ctx *h = wal_tx_halphy_ctx_get(pdev);
    if (h != nullptr)
        halphy_msg(h, WAL_HALPHY_START_MSG_ID, h->request, WAL_HALPHY_ST_DPD_START, event_time);
}

void wal_tx_halphy_dpd_start_evt(wal_pdev *pdev, uint32_t event_time)
{
    halphy_send_ctx *h = wal_tx_halphy_ctx_get(pdev);
    if (h == nullptr || __atomic_exchange_n(&h->start_armed, 0u, __ATOMIC_SEQ_CST) == 0)
        return;
    const uint32_t now = pdev->whal != nullptr ? whal_get_global_tsf32(pdev->whal) : event_time;
    wal_tx_halphy_dpd_start_notify(pdev, event_time);
    WLAN_LOG(HALPHY_LOG_MODULE, HALPHY_LOG_INFO, "PAPRD dpd start tlv event : start evt latency %d", now - event_time);
}

/* One less, never below 0 (a status of a packet the count never took). */
static void dec_floor0(volatile uint32_t *n)
{
    uint32_t p = __atomic_load_n(n, __ATOMIC_SEQ_CST);
    while (p != 0 && !__atomic_compare_exchange_n(n, &p, p - 1u, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
    }
}

static void complete(halphy_send_ctx *h, uint32_t result)
{
    __atomic_store_n(&h->in_hw, 0u, __ATOMIC_SEQ_CST);
    dec_floor0(&h->hwq_pending);
    tx_seq_pdev *sp = tx_seq_pdev_get(tx_send_ctx_get(h->pdev));
    if (sp != nullptr)
        dec_floor0(&sp->pend_ppdus);
    h->last_compl_ms = cmnos_time_ms();
    __atomic_add_fetch(&h->completions, 1u, __ATOMIC_SEQ_CST);
    memcpy(h->compl_block, h->request, WAL_HALPHY_REQ_BYTES);
    halphy_msg(h, WAL_HALPHY_COMPL_MSG_ID, h->compl_block, result, 0);
}

void tx_halphy_dpd_compl(wal_pdev *pdev, isr_status *e)
{
    halphy_send_ctx *h = wal_tx_halphy_ctx_get(pdev);
    if (h == nullptr)
        return;
    if (e == nullptr) {
        /* the completion run calls this whenever any queue completed a
         * schedule command: a packet still with the MAC is not flushed */
        const bool gone = __atomic_load_n(&h->in_hw, __ATOMIC_SEQ_CST) == 0 || h->dpd_abort[0] != 0;
        const bool flushed = __atomic_load_n(&h->dpd_pending, __ATOMIC_SEQ_CST) != 0 &&
                             __atomic_load_n(&h->hwq_pending, __ATOMIC_SEQ_CST) != 0 && gone;
        h->flush_calls++;
        if (!flushed)
            return;
        h->flushed++;
        __atomic_store_n(&h->dpd_pending, 0u, __ATOMIC_SEQ_CST);
        complete(h, WAL_HALPHY_RES_FLUSHED);
        return;
    }
    if (e->type != TX_ISR_PPDU_DONE)
        return;
    /* the hardware paused the HALPHY queue: resume it */
    if ((e->flags & HALPHY_ST_F_RESUME) != 0 && pdev->whal != nullptr) {
        whal_hwsch_send_cmd(pdev->whal, ISR_QUEUE_ID(e), HALPHY_HWSCH_RESUME);
        h->resumes++;
    }
    const fes_status *st = e->fes;
    uint32_t result;
    if (st == nullptr) {
        h->status_no_ppdu++;
        result = WAL_HALPHY_RES_OK;
    } else {
        h->status_ppdu++;
        const uint32_t reason =
            FES_CODE(st) == FES_CODE_FLUSH ? (st->compl_word >> TX_FES_REASON_SHIFT) & TX_FES_REASON_MASK : 0xFFu;
        if (FES_CODE(st) == FES_CODE_OK) {
            /* the packet went out: the PHY takes result 2 as a failed
             * transmission and sends the frame again */
            result = WAL_HALPHY_RES_OK;
        } else if (reason == TX_FES_REASON_TBTT || reason == TX_FES_REASON_TBTT2) {
            WLAN_LOG(HALPHY_LOG_MODULE, HALPHY_LOG_INFO, " HALPHY_TX_TBTT_FLUSH : DPD packet is flushed out ");
            result = WAL_HALPHY_RES_TBTT_FLUSH;
        } else if (reason == TX_FES_REASON_ABORT && __atomic_load_n(&h->dpd_pending, __ATOMIC_SEQ_CST) != 0) {
            h->aborted++;
            WLAN_LOG(HALPHY_LOG_MODULE, HALPHY_LOG_INFO, " HALPHY_TX_ABORT : DPD packet is  aborted");
            __atomic_store_n(&h->dpd_pending, 0u, __ATOMIC_SEQ_CST);
            result = WAL_HALPHY_RES_FLUSHED;
        } else {
            result = WAL_HALPHY_RES_OTHER;
        }
    }
    memcpy(&h->last_status, e, sizeof(h->last_status));
    complete(h, result);
}

/* The PAPRD object's training frame: refused as the PHY/RF layer counts
 * refusals, otherwise handed to the requester's path (sent or held). */
uint32_t wal_tx_halphy_training_take(const uint8_t *req)
{
    if (req == nullptr)
        return PHYRF_PAPRD_TX_NO_DEVICE;
    halphy_send_ctx *h = wal_tx_halphy_ctx_get(pdev_of_request(req));
    if (h == nullptr)
        return PHYRF_PAPRD_TX_NO_DEVICE;
    if (__atomic_load_n(&h->send_pending, __ATOMIC_SEQ_CST) != 0)
        return PHYRF_PAPRD_TX_PENDING;
    const uint32_t len = rd16(req + WAL_HALPHY_REQ_LEN);
    if (len > WAL_HALPHY_TRAINING_MAX_BYTES)
        return PHYRF_PAPRD_TX_TOO_LONG;
    if ((len + WAL_HALPHY_MPDU_BYTES - 1u) / WAL_HALPHY_MPDU_BYTES > WAL_HALPHY_MAX_MPDUS)
        return PHYRF_PAPRD_TX_TOO_MANY_MPDUS;
    if (h->status_word & 1u)
        return PHYRF_PAPRD_TX_DISABLED;
    h->req_mark = 1;
    h->req_time = h->pdev->whal != nullptr ? whal_get_global_tsf32(h->pdev->whal) : 0u;
    const uint32_t r = wal_tx_halphy_request(h->pdev, req);
    return r == 2 ? PHYRF_PAPRD_TX_NO_DEVICE : 0u;
}
