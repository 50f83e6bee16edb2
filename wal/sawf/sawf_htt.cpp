/*
 * The service-class HTT messages: the host's apply (0x2D), remove (0x2E),
 * query (0x2F) and MSDU-queue reconfiguration (0x38) requests, and the
 * target's query answer (0x2D), reconfiguration response (0x3C) and
 * address-search indication (0x38).
 *
 * The host-to-target handlers run on "WLAN_HIF", one message at a time.
 * Every message comes from the host: its length is checked before any
 * field is read (a short one is dropped with an error trace), a class id
 * at or above the classes in use is refused before it indexes the table,
 * and a queue number or multi-link peer id that names nothing gets an
 * error code in the response, never an assertion.
 */
#include <cstring>

#include "hostif/htt/htt_tgt.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "types/le_bytes.h"
#include "wal/sawf.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm.h"

#define SAWF_HTT_LOG_MODULE 2u
#define SAWF_HTT_LOG_INFO 2u
#define SAWF_HTT_LOG_ERR 1u

#define SAWF_HTT_APPLY_LEN 4u
#define SAWF_HTT_QUERY_LEN 4u
#define SAWF_HTT_RECFG_LEN 8u
#define SAWF_HTT_QNUM_ML (1u << 27) /* of word 0 */

static sawf_htt_stats g_sawf_htt;
static sawf_recfg_hist_entry g_hist[SAWF_RECFG_HIST];
static uint32_t g_hist_next;

sawf_htt_stats *sawf_htt_stats_get(void) { return &g_sawf_htt; }

const sawf_recfg_hist_entry *sawf_recfg_hist(uint32_t *next)
{
    if (next != nullptr)
        *next = g_hist_next;
    return g_hist;
}

using le::rd32;
using le::wr32;

static bool short_msg(const uint8_t *msg, uint32_t len, uint32_t need)
{
    if (msg != nullptr && len >= need)
        return false;
    g_sawf_htt.short_msg++;
    WLAN_LOG(SAWF_HTT_LOG_MODULE, SAWF_HTT_LOG_ERR, "SAWF: short HTT message type %d len %d", msg ? msg[0] : 0u, len);
    return true;
}

/* ---- apply and remove ---------------------------------------------------------------------- */

static void apply_or_remove(uint8_t *msg, uint32_t len, bool remove)
{
    if (short_msg(msg, len, SAWF_HTT_APPLY_LEN))
        return;
    const uint32_t class_id = msg[1];
    const uint32_t sw_peer_id = (uint32_t)msg[2] | (uint32_t)msg[3] << 8;
    const wal_sawf_svc_class *c = sawf_svc_class_get(class_id);
    if (c == nullptr) {
        g_sawf_htt.bad_class++;
        WLAN_LOG(SAWF_HTT_LOG_MODULE, SAWF_HTT_LOG_ERR, "SAWF: invalid svc class %d", class_id);
        return;
    }
    const uint32_t tid = c->tid;
    if (!remove || sw_peer_id != 0xFFu) {
        if (_wal_get_qcache_peer((sw_peer_id_t)sw_peer_id) == nullptr) {
            g_sawf_htt.no_peer++;
            return;
        }
        sawf_svc_class_apply(sw_peer_id, tid, class_id, remove);
        return;
    }
    /* Peer 255: every peer of the soc that is not excluded (its own
     * address peers and peers on their way out). */
    const wal_soc_peer_state *ps = wal_soc_peer_state_get();
    if (ps == nullptr || ps->soc_peer_bitmap == nullptr)
        return;
    for (uint32_t id = wal_peer_bitmap_next(ps->soc_peer_bitmap, 0, 0);
         id != WAL_SW_PEER_ID_NONE && id < ps->max_sw_peer_id;
         id = wal_peer_bitmap_next(ps->soc_peer_bitmap, id + 1, 0)) {
        const qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)id);
        if (q == nullptr || (q->type_flags & QPEER_T_SELF) || (q->qpeer_flags & QPEER_F_DELETING))
            continue;
        sawf_svc_class_apply(id, tid, class_id, true);
    }
}

void sawf_htt_h2t_apply(uint8_t *msg, uint32_t len) { apply_or_remove(msg, len, false); }

void sawf_htt_h2t_remove(uint8_t *msg, uint32_t len) { apply_or_remove(msg, len, true); }

/* ---- query -------------------------------------------------------------------------------------- */

/* The class the last of the TID's three queue slots that follows one
 * follows; 255 when none does. */
static uint32_t queue_class_of(wal_peer *peer, uint32_t tidno)
{
    wal_tid *t = wal_peer_get_tid(peer, tidno);
    if (t == nullptr || t->tx == nullptr)
        return SAWF_CLASS_NONE;
    uint32_t cls = SAWF_CLASS_NONE;
    for (uint32_t qt = 0; qt < 3; qt++) {
        if (t->tx->msduq_hwq[qt] == 0)
            continue;
        const sawf_msduq_state *st = sawf_msduq_state_get((uint32_t)t->tx->msduq_hwq[qt] - 1u);
        if (st != nullptr && st->follows != SAWF_CLASS_NONE)
            cls = st->follows;
    }
    return cls;
}

void sawf_htt_h2t_query(uint8_t *msg, uint32_t len)
{
    if (short_msg(msg, len, SAWF_HTT_QUERY_LEN))
        return;
    const uint8_t bitmap = msg[1];
    const uint32_t sw_peer_id = (uint32_t)msg[2] | (uint32_t)msg[3] << 8;
    const bool of_queues = len > 4 && (msg[4] & 1u);
    const uint32_t n = (uint32_t)__builtin_popcount(bitmap);
    hif_nbuf *b = htt_tgt_msg_alloc(32 + 4 * n);
    if (b == nullptr) {
        g_sawf_htt.no_buf++;
        WLAN_LOG(SAWF_HTT_LOG_MODULE, SAWF_HTT_LOG_ERR, "SAWF: no buffer for the class report of peer %d", sw_peer_id);
        return;
    }
    uint8_t *m = htt_tgt_msg_of(b);
    wr32(m, SAWF_HTT_T2H_QUERY_ANSWER | sw_peer_id << 16);
    uint32_t words = 1;
    const qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)sw_peer_id);
    if (q != nullptr && q->peer != nullptr) {
        for (uint32_t tid = 0; tid < 8; tid++) {
            if (!(bitmap & (1u << tid)))
                continue;
            const uint32_t cls = of_queues ? queue_class_of(q->peer, tid) : sawf_peer_tid_class(sw_peer_id, tid);
            wr32(m + 4 * words, tid | cls << 8);
            words++;
        }
    }
    htt_tgt_msg_send(b, m, 4 * words);
}

/* ---- MSDU-queue reconfiguration ------------------------------------------------------------------- */

static sawf_recfg_hist_entry *hist_record(const uint8_t *req, bool deactivate)
{
    sawf_recfg_hist_entry *h = &g_hist[g_hist_next % SAWF_RECFG_HIST];
    g_hist_next++;
    h->activations += deactivate ? 0u : 1u;
    h->deactivations += deactivate ? 1u : 0u;
    h->time_ms = (uint32_t)cmnos_time_ms();
    memcpy(h->req, req, 8);
    memset(h->rsp, 0, sizeof(h->rsp));
    return h;
}

/* The index of a pool element (the resolver returns the element). */
static uint32_t info_index(const msduq_info *info)
{
    for (uint32_t i = 0; i < WAL_TQM_MSDUQ_INFO_POOL; i++)
        if (wal_tqm_msduq_info_at(i) == info)
            return i;
    return WAL_TQM_MSDUQ_INFO_NONE;
}

static void recfg_respond(sawf_recfg_hist_entry *h, const uint8_t *req, uint32_t kind, uint32_t sw_peer_id,
                          const msduq_info *info, uint32_t info_idx, uint32_t err)
{
    uint8_t r[SAWF_HTT_RECFG_RSP_LEN] = {};
    r[0] = SAWF_HTT_T2H_RECFG_RSP;
    r[1] = (uint8_t)kind;
    r[2] = (uint8_t)sw_peer_id;
    r[3] = (uint8_t)(sw_peer_id >> 8);
    uint32_t w = err << 24;
    if (info != nullptr) {
        const uint32_t uh = rd32(req) >> 16;
        const sawf_msduq_state *st = sawf_msduq_state_get(info_idx);
        w |= ((info->w2 >> 14) & 0xFu) | ((uh >> 6) & 7u) << 4 | ((uh >> 10) & 3u) << 8 | ((uh >> 9) & 1u) << 10 |
             ((uh >> 3) & 7u) << 11 | (uint32_t)(st != nullptr ? st->svc_class : SAWF_CLASS_NONE) << 16;
    }
    wr32(r + 4, w);
    memcpy(r + 8, req + 1, 3);
    r[11] = req[7];
    memcpy(h->rsp, r, sizeof(r));
    hif_nbuf *b = htt_tgt_msg_alloc(SAWF_HTT_RECFG_RSP_LEN);
    if (b == nullptr) {
        g_sawf_htt.no_buf++;
        WLAN_LOG(SAWF_HTT_LOG_MODULE, SAWF_HTT_LOG_ERR, "SAWF: no buffer for the reconfiguration response");
        return;
    }
    uint8_t *m = htt_tgt_msg_of(b);
    memcpy(m, r, sizeof(r));
    htt_tgt_msg_send(b, m, SAWF_HTT_RECFG_RSP_LEN);
}

void sawf_htt_h2t_sdwf_msduq_recfg_req_hdlr(uint8_t *msg, uint32_t len)
{
    if (short_msg(msg, len, SAWF_HTT_RECFG_LEN))
        return;
    const uint32_t w0 = rd32(msg);
    const uint32_t qnum = w0 >> 8;
    const uint32_t class_id = msg[4];
    const bool deactivate = (msg[5] & 1u) != 0;
    const uint32_t cookie = msg[7];
    sawf_recfg_hist_entry *h = hist_record(msg, deactivate);
    const msduq_info *info = wal_tqm_msduq_info_get(qnum);
    const uint32_t idx = info != nullptr ? info_index(info) : WAL_TQM_MSDUQ_INFO_NONE;
    if (info == nullptr || idx == WAL_TQM_MSDUQ_INFO_NONE) {
        recfg_respond(h, msg, SAWF_HTT_KIND_NONE, 0xFFFF, nullptr, idx, SAWF_RECFG_NO_QUEUE);
        return;
    }
    const uint32_t kind = (info->w2 >> 19) & 0xFu;
    if (!(w0 & SAWF_HTT_QNUM_ML)) {
        const uint32_t sw_peer_id = info->w2 & 0x3FFFu;
        const uint32_t err = sawf_msduq_recfg_peer(sw_peer_id, idx, class_id, deactivate);
        WLAN_LOG(SAWF_HTT_LOG_MODULE,
                 SAWF_HTT_LOG_INFO,
                 "SDWF_FLOW_DEP: sawf_htt_h2t_sdwf_msduq_recfg_req_hdlr: SLO link handled!! sw_peer_id %u "
                 "is_deactivate %u error_code %u request_cookie %u",
                 sw_peer_id,
                 (uint32_t)deactivate,
                 err,
                 cookie);
        if (err == SAWF_RECFG_NO_PEER)
            recfg_respond(h, msg, SAWF_HTT_KIND_NONE, 0xFFFF, info, idx, err);
        else
            recfg_respond(h, msg, kind, sw_peer_id, info, idx, err);
        return;
    }
    const uint32_t ml_peer_id = (w0 >> 16) & 0x7FFu;
    wal_ml_peer *ml = wal_get_ml_peer_noassert(ml_peer_id);
    if (ml == nullptr) {
        recfg_respond(h, msg, SAWF_HTT_KIND_NONE, 0xFFFF, info, idx, SAWF_RECFG_NO_PEER);
        return;
    }
    const wal_soc *soc = wal_soc_get();
    const uint32_t chip = soc != nullptr ? soc->chip_id : 0u;
    uint32_t err = SAWF_RECFG_NO_PEER, primary = 0xFFFF;
    for (uint32_t l = 0; l < WAL_ML_MAX_LINKS; l++) {
        const wal_ml_link *lk = &ml->links[l];
        const uint32_t id = lk->peer_word & 0xFFFFu;
        const uint32_t link_chip = (lk->link_word >> WAL_ML_LINK_CHIP_SHIFT) & 7u;
        if (!(lk->link_word & WAL_ML_LINK_VALID) || link_chip != chip || id == WAL_SW_PEER_ID_NONE ||
            _wal_get_qcache_peer((sw_peer_id_t)id) == nullptr)
            continue;
        if (primary == 0xFFFF || (lk->link_word & WAL_ML_LINK_MASTER))
            primary = id;
        err = sawf_msduq_recfg_peer(id, idx, class_id, deactivate);
        WLAN_LOG(SAWF_HTT_LOG_MODULE,
                 SAWF_HTT_LOG_INFO,
                 "SDWF_FLOW_DEP: sawf_htt_h2t_sdwf_msduq_recfg_req_hdlr: MLO link handled!! ml_peer_id %u sw_peer_id "
                 "%u link_idx %u is_deactivate %u error_code %u request_cookie %u",
                 ml_peer_id,
                 id,
                 l,
                 (uint32_t)deactivate,
                 err,
                 cookie);
        if (err != SAWF_RECFG_OK)
            break;
    }
    if (err == SAWF_RECFG_NO_PEER)
        recfg_respond(h, msg, SAWF_HTT_KIND_NONE, 0xFFFF, info, idx, err);
    else
        recfg_respond(h, msg, kind, primary, info, idx, err);
}

void sawf_htt_msduq_recfg_inject(uint32_t qnum, uint32_t deactivate, uint32_t class_id, uint8_t cookie)
{
    uint8_t req[SAWF_HTT_RECFG_LEN] = {};
    wr32(req, 0x27u | (qnum & 0xFFFFFFu) << 8);
    req[4] = (uint8_t)class_id;
    req[5] = (uint8_t)(deactivate & 1u);
    req[7] = cookie;
    sawf_htt_h2t_sdwf_msduq_recfg_req_hdlr(req, sizeof(req));
}

/* ---- address-search indication --------------------------------------------------------------- */

void sawf_htt_send_ast_ind(const uint8_t *record)
{
    const uint32_t peer_id = (uint32_t)record[0] | (uint32_t)record[1] << 8;
    const uint32_t vdev_id = record[4];
    const bool has_ast = (record[5] & 1u) != 0;
    const uint32_t ast1 = has_ast ? ((uint32_t)record[2] | (uint32_t)record[3] << 8) : 0u;
    const uint32_t ast2 = has_ast ? rd32(record + 12) : 0u;
    WLAN_LOG(SAWF_HTT_LOG_MODULE,
             SAWF_HTT_LOG_INFO,
             "SAWF_AST: HTT IND NEW event msg buf_len type[%x] peer_id [%x] vdev_id [%x] ast_1 [%x] ast_2 [%x]\n",
             SAWF_HTT_T2H_AST_IND,
             peer_id,
             vdev_id,
             ast1,
             ast2);
    hif_nbuf *b = htt_tgt_msg_alloc(44);
    if (b == nullptr) {
        g_sawf_htt.no_buf++;
        return;
    }
    uint8_t *m = htt_tgt_msg_of(b);
    memset(m, 0, SAWF_HTT_AST_IND_LEN);
    m[0] = SAWF_HTT_T2H_AST_IND;
    m[1] = (uint8_t)vdev_id;
    m[2] = (uint8_t)peer_id;
    m[3] = (uint8_t)(peer_id >> 8);
    memcpy(m + 4, record + 6, 6);
    m[10] = (uint8_t)ast1;
    m[11] = (uint8_t)(ast1 >> 8);
    wr32(m + 12, ast2);
    g_sawf_htt.ast_ind++;
    htt_tgt_msg_send(b, m, SAWF_HTT_AST_IND_LEN);
}

uint32_t sawf_htt_ast_ind_count(void) { return g_sawf_htt.ast_ind; }

/* ---- registration -------------------------------------------------------------------------------- */

void sawf_htt_register(void)
{
    htt_tgt_ctx *c = htt_tgt_ctx_get();
    if (c == nullptr)
        return;
    htt_tgt_h2t_ext_handler_set(SAWF_HTT_H2T_APPLY, sawf_htt_h2t_apply);
    htt_tgt_h2t_ext_handler_set(SAWF_HTT_H2T_REMOVE, sawf_htt_h2t_remove);
    htt_tgt_h2t_ext_handler_set(SAWF_HTT_H2T_QUERY, sawf_htt_h2t_query);
    htt_tgt_h2t_ext_handler_set(SAWF_HTT_H2T_MSDUQ_RECFG, sawf_htt_h2t_sdwf_msduq_recfg_req_hdlr);
    for (uint32_t t : {SAWF_HTT_T2H_QUERY_ANSWER, SAWF_HTT_T2H_CLASS_IND, SAWF_HTT_T2H_AST_IND, SAWF_HTT_T2H_RECFG_RSP})
        htt_tgt_t2h_set_default_free(t);
}
