/*
 * The scheduler's debug output (sched_algo_dbg.h).
 *
 * Records are reserved from the packet log with wal_soc_pkt_info_post,
 * filled in place and committed with wal_soc_pkt_info_post_ext under
 * their subtype and the pdev's MAC id.  The history ring and the
 * counters belong to "WLAN_SCHED0" and need no lock.
 */
#include "sched/sched_algo_dbg.h"

#include <cstring>

#include "hostif/pktlog/pktlog_info.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo_cmd.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_txmode.h"
#include "sched/sched_atf.h"
#include "sched/sched_txbf_prep.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"

#define SCHED_LOG_MODULE 8u
#define SCHED_LOG_INFO 3u

sched_algo_dbg_cfg g_sched_dbg_cfg = {0, SCHED_PKTLOG_REC_MASK_DFLT};
uint32_t g_sendbar_dummy_calls;

void sched_algo_dbg_cfg_reset(void)
{
    g_sched_dbg_cfg.pktlog_flags = 0;
    g_sched_dbg_cfg.rec_mask = SCHED_PKTLOG_REC_MASK_DFLT;
}

namespace {

void put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

bool gate(uint32_t bit)
{
    return (g_sched_dbg_cfg.pktlog_flags & SCHED_PKTLOG_EN) != 0 && (g_sched_dbg_cfg.rec_mask >> bit & 1u) != 0;
}

uint32_t mac_of(const sched_pdev_ctxt *ctx) { return ctx != nullptr && ctx->pdev != nullptr ? ctx->pdev->mac_id : 0u; }

/* A record of bytes for the pdev, or null (counted) without room. */
uint8_t *reserve(sched_pdev_ctxt *ctx, uint32_t bytes, void **data)
{
    if (wal_soc_pkt_info_post(data, SCHED_PKTLOG_TYPE, bytes) == 0 || *data == nullptr) {
        if (ctx != nullptr)
            ctx->pktlog_dropped++;
        return nullptr;
    }
    return static_cast<uint8_t *>(*data);
}

void post(sched_pdev_ctxt *ctx, void **data, uint32_t bytes, uint32_t subtype)
{
    wal_soc_pkt_info_post_ext(data, SCHED_PKTLOG_TYPE, bytes, 0, subtype, mac_of(ctx));
}

}  // namespace

/* ---- packet-log records ------------------------------------------------------------------------- */

uint32_t sched_algo_pktlog_elig_entry(uint32_t sw_peer_id, uint32_t code, uint32_t tid_num, uint32_t ul_type)
{
    return (sw_peer_id & 0x3FFu) | (code & 0xFFu) << 10 | (tid_num & 0x1Fu) << 18 | (ul_type & 7u) << 23;
}

bool sched_algo_pktlog_elig_on(void) { return gate(SCHED_PKTLOG_ELIG); }

uint32_t sched_algo_pktlog_elig(sched_pdev_ctxt *ctx, const uint32_t *entries, uint32_t total, uint32_t eligible,
                                uint32_t ac, uint32_t dl)
{
    if (!gate(SCHED_PKTLOG_ELIG))
        return 0;
    const uint32_t n = total < SCHED_PKTLOG_ELIG_MAX ? total : SCHED_PKTLOG_ELIG_MAX;
    const uint32_t bytes = 12u + 4u * n;
    void *data = nullptr;
    uint8_t *p = reserve(ctx, bytes, &data);
    if (p == nullptr)
        return 0;
    const uint32_t inelig = total >= eligible ? total - eligible : 0u;
    put32(p, n);
    put32(p + 4, (inelig & 0x7FFFu) | (eligible & 0x7FFFu) << 15 | (ac & 3u) << 30);
    put32(p + 8, dl != 0 ? 1u : 0u);
    for (uint32_t i = 0; i < n; i++)
        put32(p + 12 + 4 * i, entries != nullptr ? entries[i] : 0u);
    post(ctx, &data, bytes, SCHED_PKTLOG_ELIG);
    return 1;
}

uint32_t sched_algo_pktlog_tid_reg(sched_pdev_ctxt *ctx, const sched_txq_ctxt *q, const wal_tid *tid, uint32_t event)
{
    if (!gate(SCHED_PKTLOG_TID_REG) || tid == nullptr)
        return 0;
    const uint32_t bytes = 12u;
    void *data = nullptr;
    uint8_t *p = reserve(ctx, bytes, &data);
    if (p == nullptr)
        return 0;
    const uint32_t pending = q != nullptr ? q->cmds_in_flight : 0u;
    const uint32_t txq = q != nullptr ? q->txq_id : WAL_TID_TXQ(tid);
    const uint32_t peer_id = tid->owner != nullptr ? tid->owner->sw_peer_id : 0u;
    put32(p, (event & 0xFu) | (pending & 0xFFFFu) << 4);
    put32(p + 4, (WAL_TID_NO(tid) & 0xFFu) | (txq & 0xFFu) << 8 | (peer_id & 0xFFFFu) << 16);
    put32(p + 8, __atomic_load_n(&tid->sched_state2, __ATOMIC_RELAXED));
    post(ctx, &data, bytes, SCHED_PKTLOG_TID_REG);
    return 1;
}

uint32_t sched_algo_pktlog_sched_done(sched_pdev_ctxt *ctx, const sched_pktlog_done *d)
{
    if (!gate(SCHED_PKTLOG_SCHED_DONE) || d == nullptr)
        return 0;
    const uint32_t bytes = 8u;
    void *data = nullptr;
    uint8_t *p = reserve(ctx, bytes, &data);
    if (p == nullptr)
        return 0;
    put32(p, (uint32_t)d->txq_id | (uint32_t)d->sched_cnt << 8 | (uint32_t)d->compl_val << 16);
    put32(p + 4, (uint32_t)d->atf_off | (uint32_t)d->seq_type << 16 | (uint32_t)d->n_users << 24);
    post(ctx, &data, bytes, SCHED_PKTLOG_SCHED_DONE);
    return 1;
}

uint32_t sched_algo_pktlog_cands(sched_pdev_ctxt *ctx, uint32_t mode_tag, const sched_pktlog_cand *c, uint32_t n)
{
    if (!gate(SCHED_PKTLOG_CANDS) || (c == nullptr && n != 0))
        return 0;
    if (n > SCHED_PKTLOG_CANDS_MAX)
        n = SCHED_PKTLOG_CANDS_MAX;
    const uint32_t bytes = 4u + 16u * n;
    void *data = nullptr;
    uint8_t *p = reserve(ctx, bytes, &data);
    if (p == nullptr)
        return 0;
    put32(p, n | (mode_tag & 0xFFu) << 8);
    uint32_t ul_bsr = 0;
    for (uint32_t i = 0; i < n; i++) {
        const sched_pktlog_cand &e = c[i];
        if (e.ul_state & 4u)
            ul_bsr = 1;
        uint8_t *q = p + 4 + 16 * i;
        put32(q, (uint32_t)e.sw_peer_id | (uint32_t)e.tid_num << 16);
        put32(q + 4, (uint32_t)e.queued | (e.nss_class & 7u) << 16 | ul_bsr << 19);
        /* A metric outside the word's range is clamped, not converted. */
        const float m = e.metric * 10000.0f;
        put32(q + 8, !(m > 0.0f) ? 0u : m >= 4294967040.0f ? 0xFFFFFFFFu : (uint32_t)m);
        put32(q + 12, e.bytes);
    }
    post(ctx, &data, bytes, SCHED_PKTLOG_CANDS);
    return 1;
}

uint32_t sched_algo_pktlog_result(sched_pdev_ctxt *ctx, const sched_pktlog_res *r, const sched_pktlog_user *u,
                                  uint32_t n)
{
    if (!gate(SCHED_PKTLOG_RESULT) || r == nullptr || (u == nullptr && n != 0))
        return 0;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; i++)
        kept += u[i].bw_idx <= 4u ? 1u : 0u;
    const uint32_t bytes = 8u + 8u * kept;
    void *data = nullptr;
    uint8_t *p = reserve(ctx, bytes, &data);
    if (p == nullptr)
        return 0;
    uint32_t bw26 = 0, nss_sum = 0, k = 0;
    for (uint32_t i = 0; i < n; i++) {
        const sched_pktlog_user &e = u[i];
        if (e.bw_idx > 4u)
            continue;
        bw26 = e.he_eht ? e.bw_ru26 : 0u;
        if (r->tx_mode == 1 || r->tx_mode == 2)
            nss_sum += e.nss + 1u;
        uint8_t *q = p + 8 + 8 * k++;
        put32(q, (uint32_t)e.sw_peer_id | (uint32_t)e.tid_num << 16 | (uint32_t)(e.he_eht ? e.ru26 : 0u) << 24);
        uint32_t w1 = (e.nss + 1u) & 0xFu;
        if (r->atf_active)
            w1 |= (e.atf_grp & 0xFu) << 4 | (e.atf_explicit & 1u) << 8;
        w1 |= (e.urec_flags & 3u) << 9 | (e.peer_flags & 0xFu) << 11;
        put32(q + 4, w1);
    }
    put32(p,
          kept | (r->tx_mode & 0xFFu) << 8 | (bw26 & 0xFFu) << 16 | (nss_sum & 0xFu) << 24 |
              (r->atf_active ? 1u : 0u) << 28);
    put32(p + 4, (uint32_t)r->pass_cnt | (r->pdev_flags & 0xFu) << 16 | (r->vdev_flags & 0xFu) << 20);
    post(ctx, &data, bytes, SCHED_PKTLOG_RESULT);
    return 1;
}

uint32_t sched_algo_pktlog_conts(sched_pdev_ctxt *ctx, const sched_pktlog_cont *c, uint32_t total)
{
    if (!gate(SCHED_PKTLOG_CONTS) || (c == nullptr && total != 0))
        return 0;
    const uint32_t n = total < SCHED_PKTLOG_CONTS_MAX ? total : SCHED_PKTLOG_CONTS_MAX;
    const uint32_t bytes = 4u + 8u * n;
    void *data = nullptr;
    uint8_t *p = reserve(ctx, bytes, &data);
    if (p == nullptr)
        return 0;
    put32(p, n);
    for (uint32_t i = 0; i < n; i++) {
        put32(p + 4 + 8 * i, (uint32_t)c[i].sw_peer_id | (uint32_t)c[i].tid_num << 16);
        put32(p + 8 + 8 * i, c[i].frames);
    }
    post(ctx, &data, bytes, SCHED_PKTLOG_CONTS);
    return 1;
}

uint32_t sched_algo_pktlog_modes(sched_pdev_ctxt *ctx, uint32_t ul_mu_cnt, const sched_pktlog_mode *m, uint32_t n)
{
    if ((g_sched_dbg_cfg.pktlog_flags & SCHED_PKTLOG_EN) == 0 || (m == nullptr && n != 0))
        return 0;
    uint32_t q = 0;
    for (uint32_t i = 0; i < n; i++)
        q += m[i].qualified ? 1u : 0u;
    const uint32_t bytes = 8u + 8u * q;
    void *data = nullptr;
    uint8_t *p = reserve(ctx, bytes, &data);
    if (p == nullptr)
        return 0;
    put32(p, q & 0xFFu);
    put32(p + 4, ul_mu_cnt & 0xFFu);
    uint32_t k = 0;
    for (uint32_t i = 0; i < n; i++) {
        if (!m[i].qualified)
            continue;
        put32(p + 8 + 8 * k, (uint32_t)m[i].cand_cnt | (uint32_t)m[i].tx_mode << 8);
        put32(p + 12 + 8 * k, (uint32_t)m[i].dur);
        k++;
    }
    post(ctx, &data, bytes, SCHED_PKTLOG_MODES);
    return 1;
}

uint32_t sched_algo_pktlog_user_tx(sched_pdev_ctxt *ctx, uint32_t tid_num, uint32_t sw_peer_id, uint32_t product,
                                   const uint8_t (*users)[SCHED_PKTLOG_USER_TX_BYTES], uint32_t n)
{
    if (!gate(SCHED_PKTLOG_USER_TX) || (users == nullptr && n != 0))
        return 0;
    if (n > SCHED_PKTLOG_USER_TX_MAX)
        n = SCHED_PKTLOG_USER_TX_MAX;
    const uint32_t bytes = 12u + SCHED_PKTLOG_USER_TX_BYTES * n;
    void *data = nullptr;
    uint8_t *p = reserve(ctx, bytes, &data);
    if (p == nullptr)
        return 0;
    put32(p, n);
    put32(p + 4, (tid_num & 0xFFu) | (sw_peer_id & 0x3FFu) << 8);
    put32(p + 8, product);
    for (uint32_t i = 0; i < n; i++)
        memcpy(p + 12 + SCHED_PKTLOG_USER_TX_BYTES * i, users[i], SCHED_PKTLOG_USER_TX_BYTES);
    post(ctx, &data, bytes, SCHED_PKTLOG_USER_TX);
    return 1;
}

/* ---- the records of a pass from the scheduler's state -------------------------------------------- */

void sched_algo_pktlog_qos_lists(sched_txq_ctxt *q)
{
    if ((g_sched_dbg_cfg.pktlog_flags & SCHED_PKTLOG_EN) == 0 || q == nullptr || q->pdev_ctxt == nullptr)
        return;
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    if (gate(SCHED_PKTLOG_CANDS)) {
        sched_txq_pass *tp = sched_algo_txq_pass(q);
        for (uint32_t l = SCHED_CL_DL; tp != nullptr && l <= SCHED_CL_UL; l++) {
            const sched_cand_list &cl = tp->cl[l];
            sched_pktlog_cand c[SCHED_CAND_NODES];
            uint32_t n = 0;
            for (const sched_cand_node *e = cl.head; e != nullptr && n < SCHED_CAND_NODES; e = e->next, n++)
                c[n] = sched_pktlog_cand{e->peer != nullptr ? e->peer->sw_peer_id : (uint16_t)0xFFFFu,
                                         e->tid_num,
                                         e->qv[0],
                                         (uint8_t)(e->phy_class & 7u),
                                         e->flags,
                                         e->weight,
                                         e->bytes};
            if (n != 0)
                (void)sched_algo_pktlog_cands(ctx, cl.tx_mode, c, n);
        }
    }
    const sched_qos_pdev *p = ctx->qos;
    if (gate(SCHED_PKTLOG_CONTS) && p != nullptr) {
        const sched_qos_txq &xq = p->txq[q->txq_id % SCHED_TXQS];
        for (uint32_t type = 0; type < SCHED_QOS_LISTS; type++) {
            const sched_qos_list &l = xq.list[type];
            sched_pktlog_cont c[SCHED_PKTLOG_CONTS_MAX];
            uint32_t n = 0;
            for (const sched_qos_container *e = l.head; e != nullptr && n < SCHED_PKTLOG_CONTS_MAX; e = e->next) {
                const sched_qos_tid *qt = e->qt;
                wal_tid *tid = qt != nullptr ? qt->tid : nullptr;
                c[n++] = sched_pktlog_cont{qt != nullptr ? qt->sw_peer_id : (uint16_t)0xFFFFu,
                                           (uint8_t)(tid != nullptr ? WAL_TID_NO(tid) : 0u),
                                           tid != nullptr ? sched_algo_tid_queued_frames(tid, 0) : 0u};
            }
            if (l.count != 0 && n != 0)
                (void)sched_algo_pktlog_conts(ctx, c, l.count);
        }
    }
}

namespace {

/* OFDMA modes carry an RU per user: 4 and 5 HE, 8 to 11 EHT. */
bool mode_is_ofdma(uint32_t m) { return m == 4 || m == 5 || (m >= 8 && m <= 11); }

}  // namespace

void sched_algo_pktlog_result_of(sched_pdev_ctxt *ctx, const sch_result *res)
{
    if (!gate(SCHED_PKTLOG_RESULT) || ctx == nullptr || res == nullptr)
        return;
    const sched_user_list *ul = sched_algo_result_users(const_cast<sch_result *>(res));
    sched_pktlog_user u[SCHED_MAX_USERS];
    uint32_t n = 0;
    const bool ofdma = mode_is_ofdma(res->tx_mode);
    const uint32_t kind = res->tx_mode >= 8 ? 1u : 0u;
    for (const sched_user_rec *r = ul != nullptr ? ul->head : nullptr; r != nullptr && n < SCHED_MAX_USERS;
         r = r->next, n++) {
        const uint32_t bw = r->bw_idx;
        const uint32_t bw26 = bw <= 4u ? sched_txbf_ru26(bw) : 0u;
        const uint32_t ru26 = ofdma && bw <= 4u ? sched_atf_ru_units(kind, r->ru_size[bw]) : 0u;
        u[n] = sched_pktlog_user{
            r->sw_peer_id,
            r->tid_num,
            (uint8_t)(ofdma ? 1u : 0u),
            (uint8_t)ru26,
            (uint8_t)bw26,
            (uint8_t)(n < SCHED_MAX_USERS && res->user_streams[n] != 0 ? res->user_streams[n] - 1u : 0u),
            0,
            0,
            (uint8_t)(r->flags & 3u),
            (uint8_t)(r->uflags & 0xFu),
            (uint8_t)bw};
    }
    const sched_qos_pass *ps = sched_algo_qos_pass(ctx);
    const sched_pktlog_res h{
        (uint8_t)res->tx_mode, 0, (uint16_t)(ps != nullptr ? ps->decisions : 0u), (uint8_t)(res->flags & 0xFu), 0};
    (void)sched_algo_pktlog_result(ctx, &h, u, n);
}

void sched_algo_pktlog_modes_of(sched_pdev_ctxt *ctx, uint32_t list)
{
    if ((g_sched_dbg_cfg.pktlog_flags & SCHED_PKTLOG_EN) == 0 || ctx == nullptr || list > SCHED_LIST_UL)
        return;
    const sched_qos_pass *ps = sched_algo_qos_pass(ctx);
    if (ps == nullptr)
        return;
    const uint32_t first = list == SCHED_LIST_DL ? 0u : 6u, last = list == SCHED_LIST_DL ? 5u : 13u;
    sched_pktlog_mode m[SCHED_MODE_NONE];
    uint32_t n = 0;
    for (uint32_t mode = first; mode <= last; mode++) {
        const sched_mode_cand &mc = ps->mode[mode];
        m[n++] = sched_pktlog_mode{(uint8_t)((ps->lst[list].mode_mask >> mode & 1u) != 0 && mc.count != 0),
                                   mc.count,
                                   (uint8_t)mode,
                                   (uint64_t)(uint32_t)mc.dur_sum};
    }
    (void)sched_algo_pktlog_modes(ctx, 0, m, n);
}

/* ---- trace records ----------------------------------------------------------------------------------- */

uint32_t sched_algo_trace_word(uint32_t code, uint32_t subcode, uint32_t pdev_id)
{
    return (code << 8 & 0x1F00u) | (subcode << 16 & 0x0FFF0000u) | (pdev_id << 28) | SCHED_TRACE_MODULE;
}

void sched_algo_trace_tid(sched_pdev_ctxt *ctx, const sched_txq_ctxt *q, const wal_tid *tid, uint32_t code,
                          uint32_t subcode)
{
    if (tid == nullptr)
        return;
    uint8_t b[SCHED_TRACE_TID_BYTES] = {};
    const uint32_t txq = q != nullptr ? q->txq_id : WAL_TID_TXQ(tid);
    const uint32_t seq = q != nullptr ? q->dl_cmd_count + q->num_tids * 256u : 0u;
    const uint32_t peer_id = tid->owner != nullptr ? tid->owner->sw_peer_id : 0u;
    b[0] = (uint8_t)WAL_TID_NO(tid);
    b[1] = (uint8_t)((WAL_TID_AC(tid) & 0xFu) | (txq & 0xFu) << 4);
    b[2] = (uint8_t)seq;
    b[3] = (uint8_t)(seq >> 8);
    b[4] = (uint8_t)peer_id;
    b[5] = (uint8_t)(peer_id >> 8);
    const uint64_t now = cmnos_time_us();
    put32(b + 8, (uint32_t)now);
    put32(b + 12, (uint32_t)(now >> 32));
    put32(b + 16, __atomic_load_n(&tid->sched_state2, __ATOMIC_RELAXED));
    put32(b + 20, q != nullptr ? ((uint32_t)q->cmds_in_flight | (q->pending_cmds & 0xFFFFu) << 16) : 0u);
    put32(b + 24, __atomic_load_n(&tid->sched_cmds, __ATOMIC_RELAXED));
    const uint32_t w = sched_algo_trace_word(code, subcode, mac_of(ctx));
    wlan_dbg_trace_record(w, w, SCHED_TRACE_CATEGORY, b, sizeof(b));
}

void sched_algo_trace_twt(sched_pdev_ctxt *ctx, uint32_t sw_peer_id, uint32_t twt_flags, uint32_t sp0_tid,
                          uint32_t sp1_tid, uint32_t txq_id, uint32_t pending, uint32_t link_flags, uint32_t subcode)
{
    uint8_t b[SCHED_TRACE_TWT_BYTES] = {};
    b[0] = (uint8_t)sw_peer_id;
    b[1] = (uint8_t)(sw_peer_id >> 8);
    b[2] = (uint8_t)twt_flags;
    b[3] = (uint8_t)(twt_flags >> 8);
    b[4] = (uint8_t)sp0_tid;
    b[5] = (uint8_t)sp1_tid;
    b[6] = (uint8_t)txq_id;
    put32(b + 8, pending);
    put32(b + 12, link_flags);
    const uint32_t w = sched_algo_trace_word(SCHED_TRACE_CODE_TWT, subcode, mac_of(ctx));
    wlan_dbg_trace_record(w, w, SCHED_TRACE_CATEGORY, b, sizeof(b));
}

void sched_algo_trace_mac_migration(sched_pdev_ctxt *ctx, const uint32_t args[3])
{
    uint8_t b[SCHED_TRACE_MIGRATION_BYTES] = {};
    for (uint32_t i = 0; i < 3 && args != nullptr; i++)
        put32(b + 4 * i, args[i]);
    put32(b + 12, mac_of(ctx));
    const uint32_t w = sched_algo_trace_word(SCHED_TRACE_CODE_MIGRATION, SCHED_TRACE_SUB_MIGRATION, mac_of(ctx));
    wlan_dbg_trace_record(w, w, SCHED_TRACE_CATEGORY, b, sizeof(b));
}

/* ---- the result history ------------------------------------------------------------------------- */

void sched_algo_result_hist_add(sched_pdev_ctxt *ctx, uint32_t tx_mode, const sched_result_hist_user *users,
                                uint32_t n_users)
{
    if (ctx == nullptr)
        return;
    sched_result_hist &h = ctx->res_hist;
    const uint32_t w = h.widx % SCHED_RES_HIST_ROWS;
    sched_result_hist_row &r = h.row[w];
    memset(&r, 0, sizeof(r));
    const uint32_t n = n_users < SCHED_RES_HIST_USERS ? n_users : SCHED_RES_HIST_USERS;
    r.users = (uint8_t)n;
    r.tx_mode = (uint8_t)tx_mode;
    for (uint32_t i = 0; i < n && users != nullptr; i++) {
        r.user[i] = users[i];
        r.user[i].aid &= 0xFFFu;
    }
    h.widx = (w + 1u) % SCHED_RES_HIST_ROWS;
}

/* ---- log dumps ---------------------------------------------------------------------------------- */

void sched_algo_latency_stats(const sched_latency_stats_blk *s)
{
    if (s == nullptr)
        return;
    const uint16_t *b = s->sched_latency;
    WLAN_LOG(SCHED_LOG_MODULE,
             SCHED_LOG_INFO,
             "SCH_LATENCY : sched_latency = ,%d, %d, %d, %d, %d, %d",
             (uint32_t)b[0],
             (uint32_t)b[1],
             (uint32_t)b[2],
             (uint32_t)b[3],
             (uint32_t)b[4],
             (uint32_t)b[5]);
    b = s->rtxop_sched_latency;
    WLAN_LOG(SCHED_LOG_MODULE,
             SCHED_LOG_INFO,
             "SCH_LATENCY : rtxop_sched_latency = ,%d, %d, %d, %d, %d, %d",
             (uint32_t)b[0],
             (uint32_t)b[1],
             (uint32_t)b[2],
             (uint32_t)b[3],
             (uint32_t)b[4],
             (uint32_t)b[5]);
    b = s->tid_reg_latency;
    WLAN_LOG(SCHED_LOG_MODULE,
             SCHED_LOG_INFO,
             "SCH_LATENCY : tid_reg_latency = ,%d, %d, %d, %d, %d, %d",
             (uint32_t)b[0],
             (uint32_t)b[1],
             (uint32_t)b[2],
             (uint32_t)b[3],
             (uint32_t)b[4],
             (uint32_t)b[5]);
    WLAN_LOG(SCHED_LOG_MODULE,
             SCHED_LOG_INFO,
             "SCH_LATENCY : tid registered = %d, unregistered = %d ",
             s->tid_registered,
             s->tid_unregistered);
}

void wal_sendbar_dummy_completion(void *arg, uint32_t result)
{
    (void)arg;
    g_sendbar_dummy_calls++;
    WLAN_LOG(SCHED_LOG_MODULE,
             SCHED_LOG_INFO,
             "MLO_SENDBAR_DBG: wal_sendbar_dummy_completion(%u) result=%x",
             g_sendbar_dummy_calls,
             result);
}

/* ---- the A-MSDU size table ---------------------------------------------------------------------- */

namespace {

/* The MSDUs per MPDU that make lim MPDUs fill the longest PPDU at kbps,
 * at least 1 and at most max_msdus. */
uint32_t amsdu_needed(uint32_t kbps, uint32_t lim, uint32_t max_msdus)
{
    const uint64_t ppdu_bytes = (uint64_t)kbps * SCHED_AMSDU_PPDU_US / 8000u;
    uint64_t msdus = ppdu_bytes / ((uint64_t)lim * SCHED_AMSDU_MSDU_BYTES);
    if (msdus == 0)
        msdus = 1;
    return msdus < max_msdus ? (uint32_t)msdus : max_msdus;
}

/* The scheduler's answer for the same need: the aggregation routine's
 * MSDUs per MPDU for MPDUs of that many MSDUs. */
uint32_t amsdu_routine(uint32_t kbps, uint32_t needed)
{
    uint32_t msdus = 0;
    (void)sched_algo_aggr_mpdu_bytes(kbps, SCHED_AMSDU_MSDU_BYTES, needed * SCHED_AMSDU_MSDU_BYTES, needed, &msdus);
    return msdus;
}

}  // namespace

uint32_t sched_algo_dbg_amsdu_tbl(wal_pdev *pdev, wal_peer *peer, uint32_t peer_flag)
{
    if (pdev == nullptr && peer == nullptr)
        return 0;
    uint32_t max_msdus = SCHED_AMSDU_MAX_MSDUS;
    if (peer_flag != 0 && peer != nullptr) {
        const wal_tid *tid = wal_peer_get_tid(peer, 0);
        const uint32_t lim = tid != nullptr ? wal_rc_peer_max_ampdu_bytes(tid) : 0u;
        if (lim != 0 && lim < max_msdus)
            max_msdus = lim;
    }
    uint32_t entries = 0;
    for (uint32_t rix = 0; rix < RATE_TABLE_SIZE; rix++) {
        const wal_rate_row &r = wal_rate_table.rows[rix];
        const uint32_t pre = wal_rc_preamble(r.rate_code);
        const uint32_t nss = r.caps & 0xFFu;
        const uint32_t bw = wal_rc_flags_bw(wal_rate_get_bw_flags(&wal_rate_table, rix));
        if (pre <= WAL_RATE_PREAMBLE_CCK || pre > WAL_RATE_PREAMBLE_EHT || nss == 0 || nss > SCHED_AMSDU_NSS_MAX ||
            bw > WAL_RATE_BW_160)
            continue;
        const uint32_t gis = pre == WAL_RATE_PREAMBLE_HT ? 2u : WAL_RATE_GI_CNT;
        for (uint32_t gi = 0; gi < gis; gi++) {
            const uint32_t kbps = r.kbps[gi];
            if (kbps == 0 || (nss == SCHED_AMSDU_NSS_MAX && gi == 1))
                continue;
            const uint32_t n64 = amsdu_needed(kbps, 64, max_msdus), n128 = amsdu_needed(kbps, 128, max_msdus);
            const uint32_t mcs = wal_rc_mcs(r.rate_code);
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "AMSDU_DEBUG_CALC: rix=%d preamble=%d nss=%d mcs=%d gi=%d amsdu_64=%d amsdu_128=%d bw=%d "
                     "rate_kbps=%d\n",
                     rix,
                     pre,
                     nss,
                     mcs,
                     gi,
                     n64,
                     n128,
                     bw,
                     kbps);
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "AMSDU_DEBUG_TBL: rix=%d preamble=%d nss=%d mcs=%d gi=%d amsdu_64=%d amsdu_128=%d bw=%d "
                     "rate_kbps=%d\n",
                     rix,
                     pre,
                     nss,
                     mcs,
                     gi,
                     amsdu_routine(kbps, n64),
                     amsdu_routine(kbps, n128),
                     bw,
                     kbps);
            entries++;
            cmnos_delay_us(SCHED_AMSDU_PAUSE_US);
        }
    }
    return entries;
}

void *sched_algo_dbg_alloc(uint32_t bytes) { return cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, bytes, 4); }

/* ---- the outgoing rings ------------------------------------------------------------------------- */

ring_if *sched_algo_out_ring_get(wal_pdev *pdev, uint32_t index)
{
    sched_pdev_ctxt *ctx = sched_pdev_ctxt_get(pdev);
    if (ctx == nullptr || index >= SCHED_OUT_RINGS)
        return nullptr;
    const uint32_t cur_thread_id = cmnos_thread_get_current_id();
    A_ASSERT_CHECK_(cur_thread_id == ctx->sched_algo_thread_id,
                    "Assertion cur_thread_id == pdev->hw_pdev->sched_algo_thread_id failed",
                    FW_SRC_NAME,
                    __LINE__);
    return ctx->out_ring[index];
}
