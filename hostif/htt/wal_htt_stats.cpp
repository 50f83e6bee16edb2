/*
 * HTT extended statistics, the request side: the H2T type 16 handler, the
 * dispatch of a request by statistics type (soc-level types, then the
 * pdevs of the request's bitmap), the reset pass of type 0, and the
 * confirmation buffers that producers fill with TLVs and that go to the
 * host as T2H type 28 messages on class 2.
 *
 * Threads: everything here runs on "WLAN_HIF" (the HTT dispatch calls the
 * handler there).  One static record answers the host's requests; the
 * busy answer and the reset pass use records on the stack.
 *
 * Host input: a request shorter than its 32 bytes is counted and ignored;
 * the statistics type, pdev bitmap and parameters are taken as they come
 * and bounded where they are used (a pdev the image lacks is passed over,
 * a type without a producer gets an empty confirmation).  A class ring
 * without room ends the reply early (partial, done); nothing here stops
 * the image.
 */
#include "hostif/htt/wal_htt_stats.h"

#include <cstring>

#include "hostif/htt/htt_tgt.h"
#include "hostif/htt/wal_htt_stats_testing.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_ring_buf.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "types/le_bytes.h"
#include "wal/wal_ctrl_path_stats.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer_htt_stats.h"
#include "wal/wal_soc.h"

#define STATS_LOG_MODULE 9
#define STATS_LOG_INFO 1
#define STATS_LOG_ERR 5

/* The queue word of a class-2 message (queue 4). */
#define STATS_QUEUE_TAG ((HTT_QUEUE_T2H << 1) | 1u)

static wal_htt_stats_req g_req;
static wal_htt_stats_counters g_cnt;
static uint32_t g_max_len_limit;

wal_htt_stats_counters *wal_htt_stats_counters_get(void) { return &g_cnt; }

wal_htt_stats_req *wal_htt_stats_req_get(void) { return &g_req; }

void wal_htt_stats_max_len_set(uint32_t bytes) { g_max_len_limit = bytes; }

void wal_htt_stats_reset_state(void)
{
    memset(&g_req, 0, sizeof(g_req));
    memset(&g_cnt, 0, sizeof(g_cnt));
    g_max_len_limit = 0;
}

using le::rd32;
using le::wr32;

/* ---- buffers -------------------------------------------------------------------------- */

/* Largest buffer (prefix included) that can be had now: the class-2 ring's
 * room and the largest message the HTT pipe takes, whichever is smaller. */
static uint32_t stats_room(void)
{
    htt_tgt_ctx *c = htt_tgt_ctx_get();
    cmnos_ring_buf *ring = htt_tgt_class_ring(HTT_CLASS_T2H);
    if (c == nullptr || ring == nullptr)
        return 0;
    const uint32_t overhead = htt_tgt_alloc_need(0) - HTT_BUF_PREFIX;
    uint32_t space = cmnos_ring_buf_space(ring);
    space = space > overhead ? space - overhead : 0;
    uint32_t max = c->max_msg_len > 8 ? c->max_msg_len - 8 + HTT_BUF_PREFIX : 0;
    if (g_max_len_limit != 0 && g_max_len_limit < max)
        max = g_max_len_limit;
    if (max > 0x7FFFu)
        max = 0x7FFFu;
    return space < max ? space : max;
}

static uint32_t stats_max_len(void)
{
    htt_tgt_ctx *c = htt_tgt_ctx_get();
    uint32_t max = c != nullptr && c->max_msg_len > 8 ? c->max_msg_len - 8 + HTT_BUF_PREFIX : 0;
    if (g_max_len_limit != 0 && g_max_len_limit < max)
        max = g_max_len_limit;
    return max;
}

uint32_t wal_htt_stats_buf_open(wal_htt_stats_req *req, uint32_t hint)
{
    if (req->done) {
        cmnos_error_trace_record();
        return 0;
    }
    const uint32_t room = stats_room();
    if (room <= WAL_HTT_STATS_HDR_LEN - 1) {
        if (req->cur_buf != nullptr)
            wal_htt_stats_buf_commit(req, WAL_HTT_STATS_PARTIAL, 1);
        g_cnt.no_buf++;
        return 0;
    }
    if (req->cur_buf != nullptr)
        wal_htt_stats_buf_commit(req, WAL_HTT_STATS_PARTIAL, 0);
    uint32_t size = hint + WAL_HTT_STATS_HDR_LEN;
    if (size > room || size < hint)
        size = room;
    hif_nbuf *b = htt_tgt_msg_alloc(size - HTT_BUF_PREFIX);
    if (b == nullptr) {
        g_cnt.no_buf++;
        return 0;
    }
    uint8_t *m = htt_tgt_msg_of(b);
    memset(m, 0, size - HTT_BUF_PREFIX);
    req->buf_count++;
    g_cnt.bufs++;
    req->cur_buf = b;
    req->buf_size = (uint16_t)size;
    req->hdr_len = WAL_HTT_STATS_HDR_LEN;
    wr32(m, HTT_T2H_EXT_STATS_CONF);
    wr32(m + 4, req->cookie_lo);
    wr32(m + 8, req->cookie_hi);
    wr32(m + 12, req->type & 0xFFu);
    req->wr_ptr = m + WAL_HTT_STATS_CONF_HDR;
    req->remaining = (int16_t)(size - WAL_HTT_STATS_HDR_LEN);
    return 1;
}

uint8_t *wal_htt_stats_buf_reserve(wal_htt_stats_req *req, uint32_t n)
{
    if (req == nullptr || n > 0x7FFFu)
        return nullptr;
    if (req->cur_buf == nullptr || (int32_t)n > req->remaining) {
        /* An open buffer that holds no TLV yet and is as large as any can
         * be: a new one would not take n either, and sending the empty one
         * would only add an empty partial message. */
        if (req->cur_buf != nullptr && req->remaining + WAL_HTT_STATS_HDR_LEN == req->buf_size &&
            req->buf_size >= stats_max_len())
            return nullptr;
        if (!wal_htt_stats_buf_open(req, stats_max_len()))
            return nullptr;
        if ((int32_t)n > req->remaining)
            return nullptr;
    }
    uint8_t *p = req->wr_ptr;
    req->wr_ptr += n;
    req->remaining = (int16_t)(req->remaining - (int32_t)n);
    return p;
}

static uint8_t *stats_sink_reserve(void *req, uint32_t n)
{
    return wal_htt_stats_buf_reserve(static_cast<wal_htt_stats_req *>(req), n);
}

htt_stats_sink wal_htt_stats_sink(wal_htt_stats_req *req) { return {stats_sink_reserve, req}; }

void wal_htt_stats_buf_commit(wal_htt_stats_req *req, uint32_t status, uint32_t done)
{
    if (req->reset || req->done)
        return;
    if (req->cur_buf == nullptr) {
        req->last_status = WAL_HTT_STATS_EMPTY;
        return;
    }
    hif_nbuf *b = req->cur_buf;
    uint8_t *m = htt_tgt_msg_of(b);
    const uint32_t used = (uint32_t)req->buf_size - (uint32_t)req->remaining;
    uint32_t w3 = rd32(m + 12);
    if (done)
        w3 |= 1u << 11;
    w3 |= (status & 7u) << 8;
    w3 |= (used - WAL_HTT_STATS_HDR_LEN) << 16;
    wr32(m + 12, w3);
    htt_tgt_msg_trim(b, used - HTT_BUF_PREFIX);
    b->tag = STATS_QUEUE_TAG;
    req->cur_buf = nullptr;
    req->wr_ptr = nullptr;
    req->buf_size = 0;
    req->remaining = 0;
    req->last_status = status;
    req->done = done;
    req->pending = 0;
    htt_tgt_send(b, m, used - HTT_BUF_PREFIX, HTT_CLASS_T2H);
}

void wal_htt_stats_ring_write(wal_htt_stats_ring *ring, uint32_t count)
{
    if (ring == nullptr)
        return;
    ring->slot[ring->head % WAL_HTT_STATS_RING_SLOTS] = count;
    ring->head = (ring->head + 1) % WAL_HTT_STATS_RING_SLOTS;
    ring->written++;
}

void wal_htt_stats_commit_if_ready(wal_htt_stats_req *req)
{
    if (req->reset || req->done)
        return;
    if (wal_htt_stats_buf_open(req, 0))
        wal_htt_stats_buf_commit(req, WAL_HTT_STATS_EMPTY, 1);
}

static void stats_end_tlv(wal_htt_stats_req *req, uint32_t tag)
{
    if (req->reset || req->done)
        return;
    uint8_t *p = wal_htt_stats_buf_reserve(req, 8);
    if (p == nullptr) {
        wal_htt_stats_buf_commit(req, WAL_HTT_STATS_PARTIAL, 1);
        return;
    }
    wr32(p, wal_htt_stats_tlv_hdr(tag, 4));
    wr32(p + 4, req->type);
    wal_htt_stats_buf_commit(req, WAL_HTT_STATS_EMPTY, 1);
}

void wal_htt_stats_end_tlv110(wal_htt_stats_req *req) { stats_end_tlv(req, WAL_HTT_STATS_TAG_END110); }

void wal_htt_stats_end_tlv109(wal_htt_stats_req *req) { stats_end_tlv(req, WAL_HTT_STATS_TAG_END109); }

/* An empty buffer committed with status 2 and done. */
static void stats_empty_done(wal_htt_stats_req *req)
{
    if (req->reset || req->done)
        return;
    if (wal_htt_stats_buf_open(req, 0))
        wal_htt_stats_buf_commit(req, WAL_HTT_STATS_EMPTY, 1);
}

uint32_t wal_htt_stats_report_error(wal_pdev *pdev, wal_htt_stats_req *req)
{
    switch (req->type) {
    case 10:
    case 15:
    case 16:
    case 30:
    case 37:
    case 41: break;
    default: return 1;
    }
    const wal_chan_change_hw_ctx *cc = wal_channel_change_hw_ctx_get();
    const uint32_t chan_change = cc != nullptr && cc->in_progress != 0 ? 1u : 0u;
    if (req->reset || (pdev->reset_inprog == 0 && chan_change == 0))
        return 1;
    WLAN_LOG(STATS_LOG_MODULE,
             STATS_LOG_ERR,
             "wal_htt_stats_report_error : Skipping wifistats %d for pdev_id %d reset_in_progress = 0x%x "
             "chan_change_status = %d curr_time_us %d",
             req->type,
             pdev->mac_id,
             pdev->reset_inprog,
             chan_change,
             (uint32_t)cmnos_time_us());
    g_cnt.skipped++;
    stats_empty_done(req);
    return 0;
}

/* ---- dispatch ------------------------------------------------------------------------- */

static void stats_pdev_dispatch(wal_pdev *pdev, wal_htt_stats_req *req)
{
    if (!wal_htt_stats_report_error(pdev, req))
        return;
    if (req->type == 13 || req->type == 33) {
        wal_htt_stats_end_tlv109(req);
        return;
    }
    wal_htt_stats_producer_t fn = wal_htt_stats_producer(req->type);
    if (fn == nullptr) {
        stats_empty_done(req);
        return;
    }
    /* The producer finds its buffer open, so that a reply without a TLV
     * still reaches the host with the producer's status. */
    if (!req->reset && (req->done || (req->cur_buf == nullptr && !wal_htt_stats_buf_open(req, stats_max_len()))))
        return;
    fn(pdev, req);
    if (!req->reset && req->pending)
        wal_htt_stats_buf_commit(req, WAL_HTT_STATS_EMPTY, 1);
}

/* Every type whose bit is set in the 96-bit mask of parameters 1 to 3,
 * counted from parameter 0, runs as a reset pass. */
static void stats_reset_pass(wal_soc *soc, const wal_htt_stats_req *req)
{
    wal_htt_stats_req r;
    memset(&r, 0, sizeof(r));
    r.reset = 1;
    r.pdev_bitmap = req->pdev_bitmap;
    for (uint32_t i = 0; i < 96; i++) {
        if ((req->param[1 + i / 32] >> (i % 32) & 1u) == 0)
            continue;
        const uint64_t type = (uint64_t)req->param[0] + i;
        if (type == 0 || type > 255 || wal_htt_stats_type_without_reset(type))
            continue;
        r.type = (uint32_t)type;
        wal_htt_stats_req_process(soc, &r);
    }
}

void wal_htt_stats_req_process(wal_soc *soc, wal_htt_stats_req *req)
{
    if (req->type == WAL_HTT_STATS_TYPE_RESET) {
        req->pending = 0;
        stats_reset_pass(soc, req);
        return;
    }
    switch (req->type) {
    case 7:
    case 14:
    case 21:
        wal_htt_stats_end_tlv109(req);
        req->pending = 0;
        return;
    case WAL_HTT_STATS_TYPE_LATENCY:
    case WAL_HTT_STATS_TYPE_LATENCY_HIGH:
        wal_latency_prof_report(req, req->type == WAL_HTT_STATS_TYPE_LATENCY ? 1u : 0u);
        if (!req->reset && !req->done && req->pending)
            stats_empty_done(req);
        req->pending = 0;
        return;
    case WAL_HTT_STATS_TYPE_PEER:
        wal_htt_peer_stats(req);
        if (!req->reset && !req->done && req->pending)
            stats_empty_done(req);
        req->pending = 0;
        return;
    case 58:
        /* Produced by the WAL device core and transmit path: this image
         * answers them as a soc-level type without a producer. */
        if (!req->reset && !req->done && req->pending)
            stats_empty_done(req);
        req->pending = 0;
        return;
    default: break;
    }
    if ((req->pdev_bitmap & 0xFEu) == 0) {
        req->pending = 0;
        return;
    }
    for (uint32_t n = 1; n < 8; n++) {
        if ((req->pdev_bitmap >> n & 1u) == 0)
            continue;
        wal_pdev *pdev = n - 1 < wal_soc_pdev_count() ? wal_soc_get_pdev(n - 1) : nullptr;
        if (pdev != nullptr)
            stats_pdev_dispatch(pdev, req);
    }
    req->pending = 0;
}

static void stats_req_fill(wal_htt_stats_req *r, const uint8_t *msg)
{
    memset(r, 0, sizeof(*r));
    const uint32_t w0 = rd32(msg);
    r->pdev_bitmap = (uint8_t)(w0 >> 8);
    r->type = (w0 >> 16) & 0xFFu;
    for (uint32_t i = 0; i < 4; i++)
        r->param[i] = rd32(msg + 4 + 4 * i);
    r->cookie_lo = rd32(msg + 24);
    r->cookie_hi = rd32(msg + 28);
}

void htt_tgt_ext_stats_req(uint8_t *msg, uint32_t len)
{
    if (msg == nullptr || len < HTT_H2T_EXT_STATS_REQ_LEN) {
        g_cnt.short_req++;
        WLAN_LOG(STATS_LOG_MODULE, STATS_LOG_ERR, "htt ext stats req: short message, len %d", len);
        return;
    }
    if (!g_req.pending) {
        stats_req_fill(&g_req, msg);
        g_req.pending = 1;
        WLAN_LOG(
            STATS_LOG_MODULE, STATS_LOG_INFO, "htt ext stats req: type %d pdevs 0x%x", g_req.type, g_req.pdev_bitmap);
        wal_htt_stats_req_process(wal_soc_get(), &g_req);
        return;
    }
    wal_htt_stats_req busy;
    stats_req_fill(&busy, msg);
    busy.last_status = WAL_HTT_STATS_EMPTY;
    g_cnt.busy++;
    wal_htt_stats_commit_if_ready(&busy);
}

void wal_htt_stats_handlers_init(void)
{
    htt_tgt_ctx *c = htt_tgt_ctx_get();
    A_ASSERT(c != nullptr);
    c->h2t_handler[HTT_H2T_EXT_STATS_REQ] = htt_tgt_ext_stats_req;
    htt_tgt_t2h_set_default_free(HTT_T2H_EXT_STATS_CONF);
}
