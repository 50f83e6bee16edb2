/*
 * A peer's statistics for the host's HTT statistics request (see
 * wal_peer_htt_stats.h).
 *
 * The statistics dispatch calls wal_htt_peer_stats on "WLAN_HIF" for
 * statistics type 11.  The peer is looked up without assertion: an id the
 * soc does not know, a free slot or a peer being deleted gets the log line
 * "qpeer is NULL for sw_peer_id: %u" and no TLV.  The details TLV is
 * always first; the others follow in the order of their mask bits, each
 * reserved at its full length (words not written stay 0).  The counters
 * are kept here per sw_peer_id and copied as a snapshot; the tag-60 rate
 * window closes when a request finds it open for 60 s or more on the
 * platform clock, moving the current figures to the last window's.
 */
#include "wal/wal_peer_htt_stats.h"

#include <cstring>

#include "hostif/htt/wal_htt_stats.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "types/le_bytes.h"
#include "wal/wal_ast.h"
#include "wal/wal_dev.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_services.h"
#include "wal/wal_soc.h"

#define PSTAT_LOG_MODULE 5u
#define PSTAT_LOG_INFO 3u
#define PSTAT_ML_ID_NONE 0xFFFu
#define PSTAT_ML_LINK_NONE 3u
#define PSTAT_TIDS 32u
#define PSTAT_HW_W2 2u
#define PSTAT_HW_W2_BIT20 (1u << 20)
#define PSTAT_ML_HW_BIT_SHIFT 21u
#define PSTAT_KIND_TYPE1 1u
#define PSTAT_KIND_TDLS 2u
#define PSTAT_TIDQ_PEER_WORD 6u

using le::wr32;

namespace {

wal_peer_htt_counters g_ctr[WAL_PSTAT_IDS];
/* Whether the last request ran out of room before its last TLV. */
bool g_short;
constexpr uint32_t k = 0xFFFFFFFFu; /* no leading word */

uint8_t *tlv(wal_htt_stats_req *req, uint32_t tag, uint32_t payload)
{
    uint8_t *p = wal_htt_stats_buf_reserve(req, payload + 4);
    if (p == nullptr)
        return nullptr;
    memset(p, 0, payload + 4);
    wr32(p, wal_htt_stats_tlv_hdr(tag, payload));
    return p;
}

/* The peer's live entry, or none for a missing or deleting peer. */
qcache_peer *live_entry(uint32_t sw_peer_id)
{
    if (sw_peer_id > 0xFFFFu)
        return nullptr;
    qcache_peer *e = _wal_get_qcache_peer((sw_peer_id_t)sw_peer_id);
    if (e == nullptr || (e->qpeer_flags & QPEER_F_DELETING) != 0)
        return nullptr;
    return e;
}

bool details(wal_htt_stats_req *req, const qcache_peer *e)
{
    uint8_t *t = tlv(req, WAL_PSTAT_TAG_DETAILS, 36);
    if (t == nullptr)
        return false;
    const uint32_t kind = (e->type_flags & QPEER_T_TYPE1)         ? PSTAT_KIND_TYPE1
                          : (e->type_flags & QPEER_T_TDLS_ON_STA) ? PSTAT_KIND_TDLS
                                                                  : 0u;
    const uint32_t vdev = (e->location & QPEER_LOC_VDEV_MASK) >> QPEER_LOC_VDEV_SHIFT;
    const uint32_t pdev = e->location & QPEER_LOC_PDEV_MASK;
    wr32(t + 4, kind);
    wr32(t + 8, e->sw_peer_id);
    wr32(t + 12, vdev | pdev << 8 | (uint32_t)e->ast_index << 16);
    const wal_ast_entry *a = wal_ast_get_entry(0, e->ast_index);
    if (a != nullptr) {
        wr32(t + 16, a->w[0]);
        wr32(t + 20, a->w[1] & WAL_AST_W1_MAC45_MASK);
    }
    wr32(t + 24, e->peer != nullptr ? e->peer->peer_flgs : 0u);
    wr32(t + 28, e->qpeer_flags);
    uint32_t ml = (e->qpeer_flags & QPEER_F_ML_LINK) ? 1u : 0u;
    uint32_t ml_id = PSTAT_ML_ID_NONE, link = PSTAT_ML_LINK_NONE;
    if (ml && e->ml_peer != nullptr) {
        ml_id = (e->ml_peer->id_word & WAL_ML_ID_ID_MASK) >> WAL_ML_ID_ID_SHIFT;
        link = (e->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u;
    }
    /* Bit 21: bit 20 of the hardware peer record's third word. */
    const uint32_t *hw = e->peer != nullptr ? static_cast<const uint32_t *>(e->peer->sw_peer_key) : nullptr;
    const uint32_t hw_bit = hw != nullptr && (hw[PSTAT_HW_W2] & PSTAT_HW_W2_BIT20) != 0 ? 1u : 0u;
    wr32(t + 32, ml | ml_id << 1 | link << 13 | hw_bit << PSTAT_ML_HW_BIT_SHIFT);
    return true;
}

/* Tag 60: closes the window once 60 s have passed, opens one when none. */
bool rate(wal_htt_stats_req *req, const qcache_peer *e, wal_peer_htt_counters *c)
{
    uint8_t *t = tlv(req, WAL_PSTAT_TAG_RATE, 128);
    if (t == nullptr)
        return false;
    const uint64_t now = cmnos_time_us();
    if (c->window_start_us == 0) {
        c->window_start_us = now != 0 ? now : 1;
    } else if (now - c->window_start_us >= WAL_PSTAT_RATE_WINDOW_US) {
        memcpy(c->last, c->cur, sizeof(c->last));
        c->cur[0] = c->cur[1] = c->cur[2] = 0;
        c->cur[3] = 0xFFFF;
        c->window_start_us = 0;
    }
    wr32(t + 4, e->sw_peer_id);
    wr32(t + 8, c->cur[0] | (uint32_t)c->cur[1] << 16);
    wr32(t + 12, c->cur[2] | (uint32_t)c->cur[3] << 16);
    wr32(t + 16, c->last[0] | (uint32_t)c->last[1] << 16);
    wr32(t + 20, c->last[2] | (uint32_t)c->last[3] << 16);
    /* Word 19: the seconds since the peer's last activity, on the global
     * TSF of its pdev (a pdev without a MAC reads 0). */
    wal_peer *p = e->peer;
    if (p != nullptr) {
        const uint32_t now = p->pdev != nullptr ? wal_pdev_get_global_tsf32(p->pdev->whal) : 0u;
        const uint32_t last = wal_peer_last_activity_tsf32(p, nullptr, 0, WAL_PSTAT_ACT_KIND_RECENT);
        wr32(t + 4 * WAL_PSTAT_RATE_IDLE_WORD, (now - last) / WAL_PSTAT_US_PER_S);
    }
    return true;
}

bool copy_tlv(wal_htt_stats_req *req, uint32_t tag, uint32_t payload, uint32_t lead, const uint32_t *src,
              uint32_t words)
{
    uint8_t *t = tlv(req, tag, payload);
    if (t == nullptr)
        return false;
    uint32_t at = 4;
    if (lead != 0xFFFFFFFFu) {
        wr32(t + at, lead);
        at += 4;
    }
    for (uint32_t i = 0; i < words && at + 4 <= payload + 4; i++, at += 4)
        wr32(t + at, src[i]);
    return true;
}

/* Tag 69: the TID's transmit and receive queue figures. */
void tid_queue_figures(uint8_t *a, uint32_t tid_no, const qcache_peer *e, const wal_tid *t)
{
    wr32(a + 4, tid_no);
    wr32(a + 8, e->sw_peer_id);
    if (t == nullptr)
        return;
    const uint32_t w[] = {t->stat_msdus,
                          t->stat_bytes,
                          t->stat_drops,
                          t->sw_count,
                          t->hw_count,
                          t->pending_count,
                          t->host_count,
                          t->num_mpdus_pending,
                          (uint32_t)(t->frq.num_mpdus > 0 ? t->frq.num_mpdus : 0) | (uint32_t)t->frq.held_cnt << 16,
                          t->frq.bytes,
                          t->last_activity_us,
                          t->rx != nullptr ? 1u : 0u};
    for (uint32_t i = 0; i < sizeof w / sizeof w[0]; i++)
        wr32(a + 12 + 4 * i, w[i]);
}

/* Tag 64: the TID's queue state from its record, its transmit state and
 * its TQM queue descriptor. */
void tid_queue_state(uint8_t *b, uint32_t tid_no, const qcache_peer *e, const wal_tid *t)
{
    wr32(b + 4, tid_no);
    wr32(b + 4 * PSTAT_TIDQ_PEER_WORD, e->sw_peer_id);
    if (t == nullptr)
        return;
    wr32(b + 8, t->flags);
    wr32(b + 12, t->sched_state);
    const wal_tid_tx *tx = t->tx;
    const wal_tidq *q = tx != nullptr ? tx->tidq : nullptr;
    const auto *d = q != nullptr ? static_cast<const wal_tqm_queue_desc *>(q->tqm_desc) : nullptr;
    if (d != nullptr) {
        wr32(b + 16, d->w[0]);
        wr32(b + 20, d->w[1]);
    }
    /* Word 7: bits 0-19 and 27-30 (in 20-23) of the transmit state's queue
     * word, and whether the state owns a TQM queue descriptor (bit 24). */
    const uint32_t qw = q != nullptr ? q->queue_word : 0u;
    wr32(b + 28, (qw & 0xFFFFFu) | ((qw >> 27) & 0xFu) << 20 | (uint32_t)(t->flag_byte7 & 1u) << 24);
    wr32(b + 32, t->msduq_bmap);
    wr32(b + 36, t->sched_word);
    wr32(b + 40, t->tqm_qword);
    if (tx != nullptr)
        wr32(b + 44, tx->win[0] | (uint32_t)tx->win[1] << 16);
}

bool tids(wal_htt_stats_req *req, const qcache_peer *e)
{
    for (uint32_t tid = 0; tid < PSTAT_TIDS; tid++) {
        if ((e->tid_created_tidmask >> tid & 1u) == 0)
            continue;
        const wal_tid *t = e->peer != nullptr ? wal_peer_get_tid(e->peer, tid) : nullptr;
        uint8_t *a = tlv(req, WAL_PSTAT_TAG_TID, 112);
        if (a == nullptr)
            return false;
        tid_queue_figures(a, tid, e, t);
        uint8_t *b = tlv(req, WAL_PSTAT_TAG_TID_QUEUE, 44);
        if (b == nullptr)
            return false;
        tid_queue_state(b, tid, e, t);
    }
    return true;
}

/* The request's peer: by MAC address through the address search, else by
 * id; 0 when none. */
uint32_t req_peer_id(const wal_htt_stats_req *req)
{
    if ((req->param[0] & WAL_PSTAT_REQ_BY_MAC) == 0)
        return (req->param[0] >> 1) & 0xFFFFu;
    const uint8_t mac[6] = {(uint8_t)req->param[2],
                            (uint8_t)(req->param[2] >> 8),
                            (uint8_t)(req->param[2] >> 16),
                            (uint8_t)(req->param[2] >> 24),
                            (uint8_t)req->param[3],
                            (uint8_t)(req->param[3] >> 8)};
    wal_pdev *pdev = wal_soc_get_pdev(0);
    if (pdev == nullptr)
        return 0;
    wal_peer *peer = nullptr;
    uint32_t flags = 0;
    wal_ast_lookup_mac(pdev, mac, &peer, &flags);
    return peer != nullptr ? peer->sw_peer_id : 0u;
}

/* Clears the masked counters of a live peer; false for none. */
bool counters_clear(uint32_t id, uint32_t mask)
{
    if (live_entry(id) == nullptr)
        return false;
    wal_peer_htt_counters *c = wal_peer_htt_counters_get(id);
    if (c == nullptr)
        return false;
    if (mask & 1u) {
        memset(c->cur, 0, sizeof(c->cur));
        memset(c->last, 0, sizeof(c->last));
        c->window_start_us = 0;
    }
    if (mask & (1u << 2))
        memset(c->tx, 0, 576);
    if (mask & (1u << 3))
        memset(c->rx, 0, 664);
    if (mask & (1u << 7))
        memset(c->totals, 0, sizeof(c->totals));
    if (mask & (1u << 8))
        memset(c->ext, 0, 92);
    if (mask & (1u << 9))
        memset(c->ids, 0, sizeof(c->ids));
    return true;
}

/* The empty complete confirmation that ends a host's reset request. */
void reset_done(wal_htt_stats_req *req)
{
    if (req->done)
        return;
    if (wal_htt_stats_buf_open(req, 0))
        wal_htt_stats_buf_commit(req, WAL_HTT_STATS_COMPLETE, 1);
}

}  // namespace

wal_peer_htt_counters *wal_peer_htt_counters_get(uint32_t sw_peer_id)
{
    return sw_peer_id < WAL_PSTAT_IDS ? &g_ctr[sw_peer_id] : nullptr;
}

uint32_t wal_htt_peer_stats_req(wal_htt_stats_req *req, uint32_t mask, uint32_t sw_peer_id, uint32_t extra)
{
    (void)extra;
    qcache_peer *e = live_entry(sw_peer_id);
    if (e == nullptr) {
        WLAN_LOG(PSTAT_LOG_MODULE, PSTAT_LOG_INFO, "qpeer is NULL for sw_peer_id: %u", sw_peer_id);
        return 0;
    }
    if (!req->pending) {
        WLAN_LOG(PSTAT_LOG_MODULE,
                 PSTAT_LOG_INFO,
                 "Htt stats is requested without setting in_progress: Caller 0 %x Caller 1 %x",
                 (uint32_t)(uintptr_t)__builtin_return_address(0),
                 0u);
        cmnos_error_trace_record();
    }
    static wal_peer_htt_counters none;
    none = wal_peer_htt_counters{};
    wal_peer_htt_counters *c = wal_peer_htt_counters_get(sw_peer_id);
    if (c == nullptr)
        c = &none;
    uint32_t n = 0;
    g_short = true;
    if (!details(req, e))
        return n;
    n++;
    struct step {
        uint32_t bit;
        bool (*run)(wal_htt_stats_req *, const qcache_peer *, wal_peer_htt_counters *);
    };
    static const step steps[] = {
        {0, [](wal_htt_stats_req *r, const qcache_peer *q, wal_peer_htt_counters *x) { return rate(r, q, x); }},
        {2,
         [](wal_htt_stats_req *r, const qcache_peer *, wal_peer_htt_counters *x) {
             return copy_tlv(r, WAL_PSTAT_TAG_TX, 600, k, x->tx, 150);
         }},
        {3,
         [](wal_htt_stats_req *r, const qcache_peer *, wal_peer_htt_counters *x) {
             return copy_tlv(r, WAL_PSTAT_TAG_RX, 672, k, x->rx, 168);
         }},
        {4, [](wal_htt_stats_req *r, const qcache_peer *q, wal_peer_htt_counters *) { return tids(r, q); }},
        {7,
         [](wal_htt_stats_req *r, const qcache_peer *q, wal_peer_htt_counters *x) {
             return copy_tlv(r, WAL_PSTAT_TAG_SCHED, 32, q->sw_peer_id, x->totals, 7);
         }},
        {8,
         [](wal_htt_stats_req *r, const qcache_peer *q, wal_peer_htt_counters *x) {
             return copy_tlv(r, WAL_PSTAT_TAG_EXT_RATE, 96, q->sw_peer_id, x->ext, 23);
         }},
        {9,
         [](wal_htt_stats_req *r, const qcache_peer *q, wal_peer_htt_counters *x) {
             return copy_tlv(r, WAL_PSTAT_TAG_IDS, 12, q->sw_peer_id, x->ids, 2);
         }},
    };
    for (const step &s : steps) {
        if ((mask >> s.bit & 1u) == 0)
            continue;
        if (!s.run(req, e, c))
            return n;
        n++;
    }
    g_short = false;
    return n;
}

void wal_htt_peer_stats(wal_htt_stats_req *req)
{
    if (req == nullptr)
        return;
    if (req->reset || (req->param[0] & WAL_PSTAT_REQ_RESET) != 0) {
        wal_htt_peer_stats_reset(req);
        return;
    }
    g_short = false;
    (void)wal_htt_peer_stats_req(req, req->param[1], req_peer_id(req), 0);
    wal_htt_stats_buf_commit(req, g_short ? WAL_HTT_STATS_PARTIAL : WAL_HTT_STATS_COMPLETE, 1);
}

void wal_htt_peer_stats_reset(wal_htt_stats_req *req)
{
    if (req == nullptr)
        return;
    const uint32_t id = req_peer_id(req);
    const uint32_t mask = req->param[1];
    if (req->reset) {
        (void)counters_clear(id, mask);
        return;
    }
    /* A host's request: a missing peer is completed without effect. */
    if ((req->param[0] & WAL_PSTAT_REQ_ON_PEER_THREAD) != 0 && live_entry(id) != nullptr) {
        const qcache_peer *e = live_entry(id);
        wal_pdev *pdev = wal_soc_get_pdev(e->location & QPEER_LOC_PDEV_MASK);
        cmnos_thread_blk *t = cmnos_thread_get_by_id(wal_pdev_peer_thread_id(pdev, 0));
        const uint64_t cookie = (uint64_t)req->cookie_hi << 32 | req->cookie_lo;
        if (t != nullptr && cmnos_thread_msg_send(t, WAL_PEER_STATS_RESET_MSG_ID, 0, cookie, id, mask) != 0) {
            /* The peer's thread answers; this request is over here. */
            req->done = 1;
            return;
        }
    }
    (void)counters_clear(id, mask);
    reset_done(req);
}

void wal_peer_stats_reset_msg_hdlr(void *arg, uint64_t cookie, uint32_t sw_peer_id, uint32_t mask)
{
    (void)arg;
    (void)counters_clear(sw_peer_id, mask);
    wal_htt_stats_req r{};
    r.type = WAL_HTT_STATS_TYPE_PEER;
    r.cookie_lo = (uint32_t)cookie;
    r.cookie_hi = (uint32_t)(cookie >> 32);
    r.pending = 1;
    reset_done(&r);
}
