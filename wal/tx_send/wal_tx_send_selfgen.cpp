/*
 * Self-generated PPDUs: the kinds table, the pools of frames and records,
 * the building of one frame and the posting of its PPDU descriptor (see
 * wal_tx_send_selfgen.h).
 *
 * The posting thread of a pdev ("WLAN TAC0" or the scheduler thread) runs
 * tx_send_post_selfgen_ppdu for each self-generated command of a
 * sequence.  The post lays out one PPDU descriptor of the chosen type,
 * names its TLV area in header words 48 and 52, builds the frames, writes
 * their MPDU and buffer entries and control blocks and hands it to the
 * pdev's post operation.  Each PPDU in flight holds one of the pdev's
 * PPDU slots (a DMA descriptor block, a PPDU record for callers that give
 * none, the list of its frames) until its completion hands it back
 * (wal_tx_selfgen_ppdu_done); with every slot in flight the post builds
 * nothing and returns 8, as for a full descriptor ring.  The TID MPDU
 * queues of a BAR or MU-BAR are linked for the MAC's sequence-number
 * patching, and a soliciting trigger's users get their early-receive-
 * termination TLVs.  The first user's rate series is the rate of the
 * frame type (wal_tx_selfgen_rate: the firmware-frame rates of the rate
 * glue, OFDM 6 Mbit/s for the control frames of a vdev that sets no
 * other, tx_send_rate_series_write); the per-user TQM and power TLVs are
 * not written here: the post writes the single-MPDU TLVs and leaves those
 * positions as the initialiser laid them out.
 *
 * Atomics: the free-record count, the soc-wide record id and the
 * ring-full bits.  Record frees from other threads take the pdev's
 * transmit mutex when asked to.
 */
#include "wal/wal_tx_send_selfgen.h"

#include <algorithm>
#include <bit>

#include "chips/int/tx_mpdu.h"
#include "hostif/htt/wal_htt_ppdu_stats.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_cache.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/util/ring_if.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"
#include "wal/wal_rc.h"
#include "wal/wal_rx_ul.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_send_ppdu.h"
#include "wal/wal_tx_send_selfgen_internal.h"
#include "wal/wal_tx_seq.h"
#include "wal/wal_tx_tid_acct.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_ctrl.h"
#include "whal/whal_hwsch.h"
#include "whal/whal_xmit.h"
#include "whal/whal_xmit_desc.h"

#undef FW_SRC_NAME
#define FW_SRC_NAME "wal_tx_send_selfgen"

using namespace sg_detail;

wal_tx_selfgen_test_sw g_wal_tx_selfgen_test;

namespace {

constexpr uint32_t k_desc_bytes = 8192;

/* One PPDU in flight: the record the post used (its own or the caller's),
 * the descriptor the caller's record carried before, the DMA block of
 * its descriptor and the frames built for it. */
struct ppdu_slot {
    tx_ppdu own;
    tx_ppdu *ppdu;
    uint8_t *caller_desc;
    uint8_t *desc;
    seq_ctrl *seq;          /* the sequence that posted it */
    wal_tx_selfgen_seq *sg; /* and its selfgen part at the post */
    uint32_t cmd;           /* the command word it was built from */
    /* The descriptor of the Trigger it carries, until its status names it
     * (wal_tx_selfgen_ppdu_trig_take); freed with the slot otherwise. */
    wal_tx_selfgen_desc *trig;
    uint32_t n_msdus;
    wal_tx_selfgen_msdu *msdus[WAL_SELFGEN_PPDU_MSDUS];
};

wal_tx_selfgen_pdev g_ctx[WAL_SOC_MAX_PDEVS];
ppdu_slot g_slots[WAL_SOC_MAX_PDEVS][WAL_SELFGEN_PPDUS];
uint32_t g_freed;
volatile uint32_t g_rec_id;
/* The sequences' selfgen parts of each pdev and the sequence holding each. */
wal_tx_selfgen_seq g_parts[WAL_SOC_MAX_PDEVS][WAL_SELFGEN_SEQ_PARTS];
seq_ctrl *volatile g_part_owner[WAL_SOC_MAX_PDEVS][WAL_SELFGEN_SEQ_PARTS];

constexpr uint8_t k_ftype[WAL_SELFGEN_KINDS] = {8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                                22, 31, 23, 32, 24, 33, 25, 34, 26, 35, 27, 28, 29, 30,
                                                36, 37, 38, 39, 40, 41, 42, 0,  1,  0,  0,  0};

bool is_ndp(uint32_t k) { return k == 1 || k == 8 || k == 10 || k == 12 || k == 31; }
bool is_trigger(uint32_t k) { return (k >= 14 && k <= 23) || k == 28 || k == 29 || k == 33 || k == 35 || k == 36; }

uint32_t pdev_index(const wal_pdev *pdev)
{
    return pdev != nullptr && pdev->mac_id < WAL_SOC_MAX_PDEVS ? pdev->mac_id : 0u;
}

void default_post(wal_pdev *pdev, wal_txq *txq, tx_ppdu *ppdu, uint8_t *desc)
{
    wal_tx_selfgen_seq *sg = ppdu->seq != nullptr ? static_cast<seq_ctrl *>(ppdu->seq)->selfgen : nullptr;
    wal_tx_selfgen_count_posted(pdev, sg_detail::get32(desc + WHAL_PPDU_DESC_ID_OFF), sg);
    tx_send_ppdu_to_hwq(pdev, tx_send_ctx_get(pdev), txq, ppdu, nullptr);
}

/* A 32-bit mask in a byte array word. */
void cb_set(uint8_t *cb, uint32_t word, uint32_t bits) { put32(cb + 4 * word, get32(cb + 4 * word) | bits); }

}  // namespace

/* ---- kinds ------------------------------------------------------------------------------- */

uint32_t wal_tx_selfgen_ftype(uint32_t kind) { return kind < WAL_SELFGEN_KINDS ? k_ftype[kind] : TXSEND_FTYPE_NONE; }

int32_t wal_tx_selfgen_kind_of_ftype(uint32_t ftype)
{
    if (ftype < 2 || ftype > 43)
        return -1;
    for (uint32_t k = 0; k <= 34; k++)
        if (k_ftype[k] == ftype)
            return (int32_t)k;
    return -1;
}

/* ---- context and pools ---------------------------------------------------------------------- */

wal_tx_selfgen_pdev *wal_tx_selfgen_ctx(const wal_pdev *pdev) { return &g_ctx[pdev_index(pdev)]; }

namespace {

/* The descriptors form a one-pool set: a receive status names one by its
 * set-wide index (pool_mgr_elem_by_index). */
void rec_pool_make(wal_tx_selfgen_pdev *c)
{
    c->rec_set =
        c->rec_count != 0 ? pool_mgr_pool_set_create(sizeof(wal_tx_selfgen_desc), c->rec_count, 0, 0, 0) : nullptr;
    c->rec_pool = c->rec_set != nullptr ? c->rec_set->single : nullptr;
}

/* The pools of a context whose attach deferred them; false when the soc
 * arena cannot hold them (its exhaustion would stop the image). */
bool pools_make(wal_tx_selfgen_pdev *c)
{
    if (c->msdu_pool != nullptr)
        return c->rec_pool != nullptr && c->ubuf_pool != nullptr;
    const uint32_t need = c->msdu_count * (c->msdu_elem + 8u) + c->rec_count * (uint32_t)sizeof(wal_tx_selfgen_desc) +
                          c->rec_count * WAL_SELFGEN_REC_USERS * WAL_SELFGEN_USER_BUF_LEN + 1024u;
    const cmnos_allocram_arena *a = cmnos_allocram_arena_get(CMNOS_ALLOCRAM_SOC_ARENA);
    if (c->msdu_count == 0 || a == nullptr || a->start == 0 || a->remaining < need)
        return false;
    c->msdu_pool = pool_mgr_create(c->msdu_elem, c->msdu_count, 0, 0, 0);
    rec_pool_make(c);
    c->ubuf_pool = pool_mgr_create(WAL_SELFGEN_USER_BUF_LEN, c->rec_count * WAL_SELFGEN_REC_USERS, 0, 0, 0);
    return c->msdu_pool != nullptr && c->rec_pool != nullptr && c->ubuf_pool != nullptr;
}

void ctx_init(wal_tx_selfgen_pdev *c, uint32_t pi, uint32_t msdu_count, uint32_t msdu_bytes, uint32_t rec_count)
{
    memset(c, 0, sizeof(*c));
    c->mac_idx = (uint8_t)pi;
    c->msdu_elem = msdu_bytes;
    c->msdu_count = msdu_count;
    c->rec_count = rec_count;
    c->free_recs = (int32_t)rec_count;
    c->ops.post_to_hw = default_post;
    kora_mutex_init(&c->post_lock);
    c->murts_dflt = 44;
    memset(c->gi_ltf_tbl, 0xFF, sizeof(c->gi_ltf_tbl));
    memset(g_slots[pi], 0, sizeof(g_slots[pi]));
}

}  // namespace

void wal_tx_selfgen_attach_deferred(wal_pdev *pdev, uint32_t msdu_count, uint32_t msdu_bytes, uint32_t rec_count)
{
    const uint32_t pi = pdev_index(pdev);
    ctx_init(&g_ctx[pi], pi, msdu_count, msdu_bytes, rec_count);
    g_ctx[pi].valid = 1;
}

bool wal_tx_selfgen_attach(wal_pdev *pdev, uint32_t msdu_count, uint32_t msdu_bytes, uint32_t rec_count)
{
    const uint32_t pi = pdev_index(pdev);
    wal_tx_selfgen_pdev *c = &g_ctx[pi];
    ctx_init(c, pi, msdu_count, msdu_bytes, rec_count);
    c->msdu_pool = pool_mgr_create(msdu_bytes, msdu_count, 0, 0, 0);
    rec_pool_make(c);
    c->ubuf_pool = pool_mgr_create(WAL_SELFGEN_USER_BUF_LEN, rec_count * WAL_SELFGEN_REC_USERS, 0, 0, 0);
    if (c->msdu_pool == nullptr || c->rec_pool == nullptr || c->ubuf_pool == nullptr)
        return false;
    c->valid = 1;
    return true;
}

wal_tx_selfgen_msdu *tx_send_selfgen_get_msdu(wal_pdev *pdev)
{
    wal_tx_selfgen_pdev *c = wal_tx_selfgen_ctx(pdev);
    auto *m = c->msdu_pool != nullptr ? static_cast<wal_tx_selfgen_msdu *>(_pool_alloc(c->msdu_pool)) : nullptr;
    if (m == nullptr)
        A_ASSERT(!"sgen_desc");
    memset(m, 0, sizeof(*m));
    m->frame = reinterpret_cast<uint8_t *>(m) + sizeof(*m);
    m->cap = c->msdu_elem - (uint32_t)sizeof(*m);
    return m;
}

void wal_tx_selfgen_set_rec_id(uint32_t v) { __atomic_store_n(&g_rec_id, v, __ATOMIC_SEQ_CST); }

wal_tx_selfgen_desc *wal_tx_selfgen_desc_alloc(wal_pdev *pdev, wal_tx_selfgen_seq *sg, uint32_t eht, uint32_t trig_type,
                                               uint32_t users)
{
    wal_tx_selfgen_pdev *c = wal_tx_selfgen_ctx(pdev);
    wal_tx_selfgen_desc *r = sg->rec;
    if (r == nullptr) {
        /* A descriptor taken before the first post makes the deferred pools, as the post does. */
        if (c->rec_pool == nullptr && c->valid)
            (void)pools_make(c);
        r = c->rec_pool != nullptr ? static_cast<wal_tx_selfgen_desc *>(_pool_alloc(c->rec_pool)) : nullptr;
        if (r == nullptr) {
            WLAN_LOG(SG_LOG_MODULE, SG_LOG_ERR, "selfgen: no record free");
            return nullptr;
        }
        memset(r, 0, sizeof(*r));
        wal_rx_ul_trig_user_clear(pdev, r);
        __atomic_sub_fetch(&c->free_recs, 1, __ATOMIC_SEQ_CST);
        uint32_t id;
        do
            id = __atomic_add_fetch(&g_rec_id, 1u, __ATOMIC_SEQ_CST);
        while ((id & 0xFFu) == 0);
        r->id = id & 0xFFu;
        r->num_users =
            (uint8_t)std::min<uint32_t>(users == WAL_SELFGEN_SEQ_USERS ? sg->num_users : users, WAL_SELFGEN_MAX_USERS);
        for (uint32_t i = 0; i < std::min<uint32_t>(r->num_users, WAL_SELFGEN_REC_USERS); i++) {
            r->user_buf[i] = static_cast<uint8_t *>(_pool_alloc(c->ubuf_pool));
            if (r->user_buf[i] != nullptr)
                memset(r->user_buf[i], 0, WAL_SELFGEN_USER_BUF_LEN);
        }
        sg->rec = r;
    }
    r->trig_word = (r->trig_word & ~(0xFu << 7)) | (trig_type & 0xFu) << 7 | (eht ? 1u << 11 : 0u);
    r->seq_byte = sg->mode_byte;
    r->rate_value = sg->users[0].resp[SG_RESP_BASIC].rix;
    return r;
}

void wal_tx_selfgen_desc_free(wal_pdev *pdev, wal_tx_selfgen_desc *rec, uint32_t lock)
{
    if (rec == nullptr)
        return;
    g_freed++;
    wal_tx_selfgen_pdev *c = wal_tx_selfgen_ctx(pdev);
    if (c->rec_pool == nullptr)
        return;
    auto *tx = pdev != nullptr ? static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx) : nullptr;
    kora_mutex_t *m = lock != 0 && tx != nullptr ? &tx->tx_lock : nullptr;
    if (m != nullptr)
        kora_mutex_lock(m);
    const uint32_t n = std::min<uint32_t>(rec->num_users, WAL_SELFGEN_REC_USERS);
    for (uint32_t i = 0; i < n; i++) {
        if (rec->user_buf[i] != nullptr)
            pool_mgr_free_to_pool(c->ubuf_pool, rec->user_buf[i]);
        rec->user_buf[i] = nullptr;
    }
    rec->id = 0;
    pool_mgr_free_to_pool(c->rec_pool, rec);
    __atomic_add_fetch(&c->free_recs, 1, __ATOMIC_SEQ_CST);
    if (m != nullptr)
        kora_mutex_unlock(m);
}

uint32_t wal_tx_selfgen_desc_freed(void) { return g_freed; }

wal_tx_selfgen_desc *wal_tx_selfgen_desc_by_index(const wal_pdev *pdev, uint32_t index)
{
    const wal_tx_selfgen_pdev *c = pdev != nullptr ? wal_tx_selfgen_ctx(pdev) : nullptr;
    return c != nullptr ? static_cast<wal_tx_selfgen_desc *>(pool_mgr_elem_by_index(c->rec_set, index)) : nullptr;
}

uint32_t wal_tx_selfgen_desc_index(const wal_pdev *pdev, wal_tx_selfgen_desc *rec)
{
    const wal_tx_selfgen_pdev *c = pdev != nullptr ? wal_tx_selfgen_ctx(pdev) : nullptr;
    if (c == nullptr || c->rec_set == nullptr || rec == nullptr)
        return POOL_MGR_NO_INDEX;
    return pool_mgr_buf_to_index(c->rec_set, rec);
}

/* ---- the sequences' selfgen parts ----------------------------------------------------------- */

uint32_t wal_tx_selfgen_default_rix(void) { return rt_code_to_index(0x03u, 0); }

uint32_t wal_tx_selfgen_rate(wal_pdev *pdev, wal_tx_selfgen_seq *sg, uint32_t cmd, uint32_t *rc_flags)
{
    const wal_tx_selfgen_user *u = cmd_user(sg, cmd);
    const qcache_peer *q =
        u->sw_peer_id != 0 && u->sw_peer_id != WAL_SW_PEER_ID_NONE ? _wal_get_qcache_peer(u->sw_peer_id) : nullptr;
    const uint32_t bw = sg->bw < BW_CNT ? sg->bw : 0u;
    rate_sched rs;
    wal_rc_self_gen_rate_sched(pdev, q != nullptr ? q->peer : nullptr, &rs, nullptr, SG_CMD_KIND(cmd), 0, 1u << bw);
    if (!(rs.bw_mask & (1u << bw)) || rs.rix[bw] > WAL_RATE_LAST_RIX) {
        /* No row for the type's code at the sequence's bandwidth: the
         * legacy control rate on the sequence's chain mask. */
        *rc_flags = sg->chain_mask & WAL_RC_FLAG_CHAINMASK_MASK;
        return wal_tx_selfgen_default_rix();
    }
    *rc_flags = rs.rc_flags[bw];
    return rs.rix[bw];
}

namespace {

/* The uplink response a schedule user's Basic Trigger and BSRP ask of
 * it: the RU the allocator placed it on, the rate of its bandwidth and
 * the UL Target RSSI the allocator gave it. */
void ul_resp_fill(wal_tx_selfgen_user *su, const sched_user_rec *r, uint32_t bw)
{
    const uint32_t b = r->bw_idx < WAL_SELFGEN_BWS ? r->bw_idx : bw;
    wal_tx_selfgen_resp x = su->resp[SG_RESP_BASIC];
    x.ru_start = (uint8_t)(r->ru_idx & 0x7Fu);
    x.ru_size = r->ru_size[b];
    x.bw = (uint8_t)b;
    const uint32_t rix = r->rix[b];
    x.rix = (uint16_t)rix;
    if (rix <= WAL_RATE_LAST_RIX) {
        const uint32_t code = wal_rate_table.rows[rix].rate_code;
        const uint32_t nss = wal_rate_table.rows[rix].caps & 0xFFu;
        x.rate_code = (uint8_t)((wal_rc_mcs(code) & 0xFu) | ((nss != 0 ? nss - 1u : 0u) & 7u) << 5);
    }
    x.target_rssi = r->ul_target_rssi;
    su->resp[SG_RESP_BASIC] = x;
    su->resp[SG_RESP_BSRP] = x;
}

/* The host's uplink bandwidth and RUs for the Basic Trigger of its
 * manual trigger, when its record gives them and names every user of the
 * sequence (else the Trigger keeps the scheduler's bandwidth and RUs, so
 * that no RU of the host's overlaps one of the allocator's). */
void host_ru_take(wal_tx_selfgen_seq *sg, const seq_ctrl *seq)
{
    const uint32_t n = std::min<uint32_t>(sg->num_users, WAL_SELFGEN_MAX_USERS);
    const sched_user_rec *first = n != 0 && seq->sched_users != nullptr ? seq->sched_users[0] : nullptr;
    const wal_ul_trig_rec *mt =
        first != nullptr && first->peer != nullptr ? wal_vdev_ul_trig_get(first->peer->vdev) : nullptr;
    if (mt == nullptr || mt->host_bw == 0)
        return;
    uint32_t bw[WAL_SELFGEN_MAX_USERS], size[WAL_SELFGEN_MAX_USERS], idx[WAL_SELFGEN_MAX_USERS];
    for (uint32_t u = 0; u < n; u++)
        if (!wal_ul_trig_host_ru(mt, sg->users[u].sw_peer_id, &bw[u], &size[u], &idx[u]))
            return;
    for (uint32_t u = 0; u < n; u++) {
        wal_tx_selfgen_resp &x = sg->users[u].resp[SG_RESP_BASIC];
        x.bw = (uint8_t)bw[u];
        x.ru_size = (uint8_t)size[u];
        x.ru_start = (uint8_t)(idx[u] & 0x7Fu);
    }
    sg->host_ul_bw = (uint8_t)(bw[0] + 1u);
}

}  // namespace

bool wal_tx_selfgen_seq_prepare(wal_pdev *pdev, seq_ctrl *seq)
{
    if (pdev == nullptr || seq == nullptr || !wal_tx_selfgen_ctx(pdev)->valid)
        return false;
    const uint32_t pi = pdev_index(pdev);
    uint32_t i = 0;
    for (; i < WAL_SELFGEN_SEQ_PARTS; i++) {
        seq_ctrl *none = nullptr;
        if (__atomic_compare_exchange_n(&g_part_owner[pi][i], &none, seq, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
            break;
    }
    if (i == WAL_SELFGEN_SEQ_PARTS) {
        WLAN_LOG(SG_LOG_MODULE, SG_LOG_ERR, "selfgen: no sequence part free");
        return false;
    }
    wal_tx_selfgen_seq *sg = &g_parts[pi][i];
    memset(sg, 0, sizeof(*sg));
    sg->bw = (uint8_t)(seq->bw <= 4 ? seq->bw : 0u);
    sg->chain_mask = pdev->chainmask_default[0] != 0 ? pdev->chainmask_default[0] : 1u;
    const uint32_t n = std::min<uint32_t>(seq->num_users, WAL_SELFGEN_MAX_USERS);
    for (uint32_t u = 0; u < n; u++) {
        const sched_user_rec *r = seq->sched_users != nullptr ? seq->sched_users[u] : nullptr;
        wal_tx_selfgen_user &su = sg->users[u];
        su.valid = 1;
        su.bw_code = sg->bw;
        if (r == nullptr)
            continue;
        su.sw_peer_id = r->sw_peer_id;
        su.tid = (uint8_t)(r->tidq != nullptr ? WAL_TID_NO(r->tidq) & 0x1Fu : r->tid_num & 0x1Fu);
        su.tid_ampdu_ok = r->tidq != nullptr && (r->tidq->flags & WAL_TID_F_BIT2) ? 1u : 0u;
        /* A BAR of the user starts at its TID's window. */
        su.ssn = r->tidq != nullptr ? (uint16_t)wal_tx_tid_ba_ssn_get(r->tidq) : 0u;
        su.resp[SG_RESP_BASIC].rix = r->rix[0];
        su.aid = wal_rx_ul_peer_aid(r->sw_peer_id);
        /* A user with a TID queue: its answers count for the TID's rate. */
        if (r->tidq != nullptr)
            su.peer_cap |= 1u << 1;
        ul_resp_fill(&su, r, sg->bw);
        if (r->peer != nullptr) {
            su.mac_pad = (uint8_t)(r->peer->trig_mac_pad & 3u);
            wal_peer_get_mac_addr_dbg(r->peer, su.addr);
            if (u == 0 && r->peer->vdev != nullptr) {
                memcpy(sg->vdev_addr, r->peer->vdev->mac_addr, 6);
                sg->vdev_opmode = r->peer->vdev->vdev_type == WAL_VDEV_TYPE_AP ? 0u : 1u;
            }
        }
    }
    sg->num_users = (uint8_t)n;
    /* The BSR poll combined with the schedule command: its users follow
     * the command's, as the second list, each on the RU of the poll's
     * subchannel pattern the scheduler gave it. */
    const sched_cmd *c = seq->sched_cmd;
    if (c != nullptr && c->num_users2 != 0) {
        sg->tx_mode2 = c->bsrp_mode;
        for (uint32_t j = 0; j < c->num_users2 && j < SCHED_BSRP_USERS_MAX && n + j < WAL_SELFGEN_MAX_USERS; j++) {
            const sched_bsrp_user &b = c->bsrp_users[j];
            wal_tx_selfgen_user &su = sg->users[n + j];
            su.valid = 1;
            su.bw_code = sg->bw;
            su.sw_peer_id = b.sw_peer_id;
            su.tid = (uint8_t)(b.tidq != nullptr ? WAL_TID_NO(b.tidq) & 0x1Fu : 0u);
            su.aid = wal_rx_ul_peer_aid(b.sw_peer_id);
            if (b.tidq != nullptr)
                su.peer_cap |= 1u << 1;
            wal_tx_selfgen_resp x = su.resp[SG_RESP_BSRP];
            x.ru_start = (uint8_t)(b.ru_idx & 0x7Fu);
            x.ru_size = b.ru_size;
            x.bw = b.bw_idx < WAL_SELFGEN_BWS ? b.bw_idx : sg->bw;
            x.rix = (uint16_t)wal_tx_selfgen_default_rix();
            su.resp[SG_RESP_BSRP] = x;
            if (b.peer != nullptr) {
                su.mac_pad = (uint8_t)(b.peer->trig_mac_pad & 3u);
                wal_peer_get_mac_addr_dbg(b.peer, su.addr);
            }
            sg->users2[j] = (uint8_t)(n + j);
            sg->num_users2 = (uint8_t)(j + 1u);
        }
    }
    /* A Trigger of the host's manual trigger: its descriptor says so, and
     * its answers are reported to the host. */
    if (seq->sched_cmd != nullptr && (seq->sched_cmd->flags2 & SCHED_CMD_F2_MANUAL_UL)) {
        sg->opt2 |= 1u << 28;
        host_ru_take(sg, seq);
    }
    seq->selfgen = sg;
    return true;
}

void wal_tx_selfgen_seq_release(seq_ctrl *seq)
{
    if (seq == nullptr || seq->selfgen == nullptr)
        return;
    for (uint32_t pi = 0; pi < WAL_SOC_MAX_PDEVS; pi++)
        for (uint32_t i = 0; i < WAL_SELFGEN_SEQ_PARTS; i++)
            if (seq->selfgen == &g_parts[pi][i] && g_part_owner[pi][i] == seq) {
                seq->selfgen = nullptr;
                __atomic_store_n(&g_part_owner[pi][i], nullptr, __ATOMIC_SEQ_CST);
                return;
            }
}

const wal_tx_selfgen_resp *wal_tx_selfgen_lookup_ul_user_details(uint32_t cmd, const wal_tx_selfgen_user *u)
{
    const uint32_t k = SG_CMD_KIND(cmd);
    const uint32_t sub = SG_CMD_SUBMODE(cmd);
    switch (k) {
    case 14:
    case 15: return &u->resp[SG_RESP_BASIC];
    case 16:
    case 17:
    case 28: return &u->resp[SG_RESP_MUBAR];
    case 18:
    case 19:
    case 33: return &u->resp[SG_RESP_BFRP];
    case 22:
    case 23:
    case 29: return &u->resp[SG_RESP_BSRP];
    case 35:
    case 36: return sub == 3 ? &u->resp[SG_RESP_MUBAR] : &u->resp[SG_RESP_BASIC];
    case 24:
    case 25:
    case 26:
    case 27:
    case 30:
    case 31:
    case 32:
    case 34: A_ASSERT(0); return nullptr;
    default: return nullptr; /* MU-RTS and the kinds that solicit no trigger-based response */
    }
}

/* ---- users and descriptor type --------------------------------------------------------------- */

uint32_t wal_tx_selfgen_addressed_users(const wal_tx_selfgen_seq *sg, uint32_t cmd)
{
    const uint32_t k = SG_CMD_KIND(cmd);
    const bool murts = k == 20 || k == 21;
    const bool murts_all = murts && (sg->opt1 & (1u << 24)) && (sg->opt2 & (1u << 10));
    if (second_list(sg, cmd)) {
        uint8_t list[WAL_SELFGEN_MAX_USERS];
        return wal_tx_selfgen_cmd_users(sg, cmd, list);
    }
    if (sg->num_users == 1 || (!(cmd & SG_CMD_SOLICIT) && k != 32 && !murts_all))
        return 1;
    const bool ul_test = (sg->opt1 & (1u << 24)) || (sg->opt2 & (1u << 21));
    uint32_t n = 0;
    for (uint32_t i = 0; i < n_users(sg); i++) {
        const wal_tx_selfgen_user &u = sg->users[i];
        const wal_tx_selfgen_resp *r =
            murts || k == 32 || k == 13 || k == 24 || k == 25 || k == 27 || (k >= 30 && k <= 32) || k == 34 || k < 14
                ? nullptr
                : wal_tx_selfgen_lookup_ul_user_details(cmd, &u);
        if (k == 33) {
            if (!(u.az_opt & 4u))
                continue;
        } else if ((cmd & SG_CMD_DUR_VALID) && r != nullptr && r->dur_idx != SG_CMD_DUR_IDX(cmd)) {
            continue;
        }
        if ((k == 18 || k == 19) && u.bfrp_fb == 0)
            continue;
        if (ul_test && (murts || ((k == 22 || k == 23) && sg->tx_mode == 2)) && !(u.resp[SG_RESP_BSRP].ul_flags & 1u))
            continue;
        n++;
    }
    return n;
}

uint32_t wal_tx_selfgen_desc_type(const wal_tx_selfgen_pdev *c, const wal_tx_selfgen_seq *sg, uint32_t cmd, uint32_t n)
{
    const uint32_t k = SG_CMD_KIND(cmd);
    if (is_ndp(k))
        return WHAL_PPDU_DESC_SU_PDG_BYPASS;
    if (k == 24)
        return 13;
    const uint32_t m = sg->tx_mode;
    const bool mode_on = (m == 1 && (c->feature & (1u << 4))) || (m == 2 && (c->feature & (1u << 5)));
    if (k == 0 || k == 7 || k == 9 || k == 11 || k == 30 || k == 13)
        return (mode_on || (m == 3 && (c->feature & (1u << 30)))) && (sg->opt2 & (1u << 12)) &&
                       ((c->feature >> 10) & 7u) == 1
                   ? 3u
                   : 1u;
    if (k == 5)
        return mode_on && (sg->opt2 & (1u << 12)) ? 3u : 1u;
    if ((k >= 14 && k <= 19) || k == 22 || k == 23 || k == 28 || k == 29 || k == 33) {
        const bool bfrp = k == 18 || k == 19;
        if (n == 1)
            return bfrp && !(sg->opt1 & (1u << 11)) ? 16u : 15u;
        if (n == 0 || n == 2)
            return bfrp ? 18u : 17u;
        if (n <= 4)
            return bfrp ? 20u : 19u;
        return 22;
    }
    if (k == 32)
        return n == 1 ? 1u : (n == 0 || n == 2) ? 4u : 22u;
    return 1;
}

/* ---- one frame ------------------------------------------------------------------------------ */

namespace {

uint8_t *control_block(uint8_t *desc, uint32_t type, uint32_t i)
{
    const uint32_t off = WHAL_PPDU_DESC_HDR_LEN + whal_ppdu_desc_user_rec_offset[type] +
                         WHAL_PPDU_DESC_USER_REC_LEN * i * (type == 8 ? 2u : 1u);
    return off + WHAL_PPDU_DESC_USER_REC_LEN <= whal_ppdu_desc_size[type] ? desc + off : nullptr;
}

void copy_to_host(wal_tx_selfgen_pdev *c, const wal_tx_selfgen_msdu *m)
{
    const uint32_t ring = c->copy_ring_id[c->copy_ring_sel % WAL_SELFGEN_COPY_RINGS];
    const bool want = c->mac_idx != 0 || (c->capture_byte & 0x20u);
    if (htt_ppdu_stats_ring_full(ring)) {
        WLAN_LOG(SG_LOG_MODULE, SG_LOG_ERR, "Dropped self gen ppdu tlv due to ring full ring_id:%d", ring);
        return;
    }
    if (!want)
        return;
    uint8_t *e = htt_ppdu_stats_ring_reserve(ring);
    if (e == nullptr) {
        WLAN_LOG(SG_LOG_MODULE, SG_LOG_ERR, "Dropped self gen ppdu tlv due to ring full ring_id:%d", ring);
        return;
    }
    put32(e, 8u | (uint32_t)(c->mac_idx & 3u) << 28);
    put32(e + 4, (uint32_t)(uintptr_t)m->frame);
    put16(e + 8, m->len);
    put16(e + 10, 0);
    put32(e + 12, c->copy_handle);
    htt_ppdu_stats_ring_commit(ring);
}

/* Response buffers of the solicited users (the record's per-user buffers). */
void write_responses(wal_pdev *pdev_of_seq, wal_tx_selfgen_seq *sg, uint32_t cmd, uint32_t bw)
{
    wal_tx_selfgen_desc *r = sg->rec;
    if (r == nullptr)
        return;
    /* A BSRP of the second list names the poll's users. */
    uint8_t list[WAL_SELFGEN_MAX_USERS];
    const bool second = second_list(sg, cmd);
    const uint32_t nl = second ? wal_tx_selfgen_cmd_users(sg, cmd, list) : n_users(sg);
    for (uint32_t i = 0; i < std::min<uint32_t>(nl, WAL_SELFGEN_REC_USERS); i++) {
        uint8_t *b = r->user_buf[i];
        const wal_tx_selfgen_user &u = sg->users[second ? list[i] : i];
        const wal_tx_selfgen_resp *d = wal_tx_selfgen_lookup_ul_user_details(cmd, &u);
        if (b == nullptr)
            continue;
        const uint32_t trig = (r->trig_word >> 7) & 0xFu;
        uint32_t w0 = u.sw_peer_id | (uint32_t)(u.tid & 0x1Fu) << 17 | (i & 0x1Fu) << 22;
        if ((trig == SG_TRIG_BASIC || trig == SG_TRIG_BSRP) && (u.peer_cap & 2u))
            w0 |= 1u << 16;
        put32(b, w0);
        wal_rx_ul_trig_user_aid_set(pdev_of_seq, r, i, u.aid);
        /* Kinds without uplink response details fill word 0 only. */
        if (d == nullptr)
            continue;
        const uint32_t w = (d->rate_code & 0xFu) | ((d->rate_code >> 5) & 7u) << 4 | (bw & 7u) << 7 |
                           ((d->len_word >> 14) & 1u) << 10 | (uint32_t)(d->ru_start & 0x7Fu) << 11 |
                           (uint32_t)(d->ru_size & 0x7Fu) << 18;
        put32(b + 4 * (1 + std::min<uint32_t>(bw, 4)), w);
        b[24] = d->byte;
        /* The UL Target RSSI the Trigger carries (dBm): a target its field
         * cannot hold goes out as the field's default. */
        const uint32_t tr = wal_tx_selfgen_ul_target_rssi(d->target_rssi);
        b[25] = (uint8_t)(tr <= 90 ? (int32_t)tr - 110 : (int32_t)d->target_rssi);
    }
}

}  // namespace

wal_tx_selfgen_msdu *tx_send_selfgen_construct_pkt(wal_pdev *pdev, tx_ppdu *ppdu, seq_ctrl *seq, uint32_t cmd,
                                                   uint16_t *fc, uint32_t mpdu_idx, uint32_t desc_type,
                                                   wal_tx_selfgen_seq *sg, wal_tx_selfgen_desc **rec)
{
    (void)ppdu, (void)seq;
    wal_tx_selfgen_pdev *c = wal_tx_selfgen_ctx(pdev);
    const uint32_t k = SG_CMD_KIND(cmd);
    wal_tx_selfgen_msdu *m = tx_send_selfgen_get_msdu(pdev);
    wal_tx_selfgen_user *u = cmd_user(sg, cmd);
    m->bw = u->bw_code;
    m->tid = u->tid;
    uint8_t *f = m->frame;
    const uint32_t cap = m->cap;
    uint32_t len = 0;
    *fc = 0;
    switch (k) {
    case 0:
        sg->token = ++c->token;
        len = wal_tx_selfgen_build_vht_ndpa(sg, f, cap, fc);
        break;
    case 7:
        sg->token = ++c->token;
        len = wal_tx_selfgen_build_he_ndpa(sg, f, cap, fc);
        break;
    case 9:
        sg->token = ++c->token;
        len = wal_tx_selfgen_build_eht_ndpa(sg, f, cap, fc);
        break;
    case 2: len = wal_tx_selfgen_build_bfrp(sg, cmd, f, cap, fc); break;
    case 3:
    case 27:
        if (!u->tid_ampdu_ok)
            A_ASSERT(!"CHK_TID_FLG(user_info->ptid, WAL_TID_AMPDU_OK)");
        len = wal_tx_selfgen_build_bar(pdev, sg, cmd, f, cap, fc);
        break;
    case 4: len = wal_tx_selfgen_build_rts(pdev, sg, cmd, f, cap, fc); break;
    case 5:
        if (cap >= 10) {
            f[0] = 0xC4, f[1] = 0;
            put16(f + 2, 25);
            addr(f + 4, sg->vdev_addr);
            *fc = 0xC4;
            len = 10;
        }
        break;
    case 6:
        if (cap >= 16) {
            hdr16(f, 0xE4, 0x00, 0, k_bcast, sg->vdev_addr);
            *fc = 0xE4;
            len = 16;
        }
        break;
    case 11: len = wal_tx_selfgen_build_ntbr_ndpa(sg, f, cap, fc); break;
    case 30: len = wal_tx_selfgen_build_tbr_ndpa(sg, f, cap, fc); break;
    case 12:
    case 31:
        sg->ranging_sta_info = wal_tx_selfgen_ntbr_sta_info(sg);
        sg->ranging_params[0] = sg->users[0].i2r_nsts;
        sg->ranging_params[1] = sg->users[0].r2i_nsts;
        sg->ranging_params[2] = sg->users[0].r2i_rep;
        len = WAL_SELFGEN_NDP_LEN;
        break;
    case 1:
    case 8:
    case 10: len = WAL_SELFGEN_NDP_LEN; break;
    case 13: len = wal_tx_selfgen_build_action_noack(sg, f, cap, fc); break;
    case 32: len = wal_tx_selfgen_build_lmr_header(sg, mpdu_idx, f, cap, fc); break;
    case 24: len = wal_tx_selfgen_build_from_template(pdev, mpdu_idx, f, cap, fc); break;
    case 25:
        if (c->tmpl.first != nullptr && c->tmpl.first_len >= 2) {
            m->frame = const_cast<uint8_t *>(c->tmpl.first);
            m->cap = c->tmpl.first_len;
            len = c->tmpl.first_len;
            *fc = fc_of(m->frame);
        }
        break;
    case 26: len = wal_tx_selfgen_build_qos_null(sg, cmd, f, cap, fc); break;
    case 34: len = wal_tx_selfgen_build_qos_data_fill(pdev, sg, cmd, m, fc); break;
    case 28:
        c->ranging_token++;
        sg->ranging_token = c->ranging_token & 0xFFu;
        len = wal_tx_selfgen_build_trigger(pdev, sg, cmd, f, cap, fc);
        break;
    default:
        if (is_trigger(k) && (k < 35 || SG_CMD_SUBMODE(cmd) == 3))
            len = wal_tx_selfgen_build_trigger(pdev, sg, cmd, f, cap, fc);
        break;
    }
    *rec = sg->rec;
    /* A Trigger's users answer it whether or not the command solicits
     * one user: the record names each of them for the answers. */
    if (((cmd & SG_CMD_SOLICIT) || is_trigger(k)) && (sg->num_users != 0 || second_list(sg, cmd)))
        write_responses(pdev, sg, cmd, u->bw_code);
    if (len == 0 || (!is_ndp(k) && k != 25 && k != 34 && len > m->cap)) {
        WLAN_LOG(SG_LOG_MODULE, SG_LOG_ERR, "selfgen: kind %u built no frame (length %u, buffer %u)", k, len, m->cap);
        pool_mgr_free_to_pool(c->msdu_pool, m);
        return nullptr;
    }
    m->len = (uint16_t)len;
    if (is_ndp(k))
        return m;
    cmnos_cache_clean_range(m->frame, len);
    copy_to_host(c, m);
    uint8_t *desc = c->last_desc;
    if (desc != nullptr && desc_type != 0 && !(desc_type >= 23 && desc_type <= 25) &&
        whal_ppdu_desc_tlv0a9_offset[desc_type] != 0 && whal_ppdu_desc_mpdu_lists[desc_type] != 0 &&
        mpdu_idx < WHAL_XMIT_BUF_ENTRIES) {
        if (mpdu_idx == 0)
            whal_xmit_setup_single_mpdu(desc, 0, len);
        whal_xmit_set_buf_entry(desc, m->frame, len, 0, 0, mpdu_idx, 0, 0);
    }
    uint8_t *cb = desc != nullptr && desc_type <= 25 ? control_block(desc, desc_type, mpdu_idx) : nullptr;
    if (cb != nullptr)
        cb[2] = m->tid;
    return m;
}

/* ---- sequence-number patching ------------------------------------------------------------------ */

uint32_t wal_tx_selfgen_setup_ssn_patch(wal_pdev *pdev, uint8_t *desc, uint32_t desc_type, wal_tx_selfgen_seq *sg,
                                        uint32_t cmd)
{
    const wal_tx_selfgen_pdev *c = wal_tx_selfgen_ctx(pdev);
    const uint32_t k = SG_CMD_KIND(cmd);
    if (desc == nullptr || !(desc_type == 1 || (desc_type >= 17 && desc_type <= 20)) || (c->feature & (1u << 23)) ||
        c->in_wow)
        return 0;
    if (k == 3) {
        const wal_tx_selfgen_user *u = cmd_user(sg, cmd);
        if (desc_type == 1 || u->ba_state >= 5 || (sg->opt1 & (1u << 17)))
            return 0;
        whal_xmit_set_tid_mpduq(desc, nullptr, desc_type, 0, u->tid_mpduq, 18);
        return 1;
    }
    if ((k != 16 && k != 17) || (c->feature & (1u << 24)))
        return 0;
    /* Each user's Starting Sequence Control: after the header and Common
     * Info (24 bytes), the EHT Special User Info (9 bytes), and per user
     * its User Info (5 bytes) and BAR Control (2). */
    const uint32_t first = k == 16 ? 31u : 40u;
    const uint32_t n = std::min<uint32_t>(n_users(sg), whalGetDescNumUser(desc_type));
    for (uint32_t i = 0; i < n; i++)
        whal_xmit_set_tid_mpduq(desc, nullptr, desc_type, i, sg->users[i].tid_mpduq, first + 9 * i);
    return n;
}

/* ---- PPDU slots ------------------------------------------------------------------------------ */

namespace {

/* A free slot of the pdev, marked busy, or null.  The post takes slots
 * on its one thread; the completion gives them back on another, so the
 * busy mask changes atomically. */
ppdu_slot *slot_take(wal_tx_selfgen_pdev *c, uint32_t pi)
{
    uint32_t busy = __atomic_load_n(&c->ppdu_busy, __ATOMIC_SEQ_CST);
    for (;;) {
        const uint32_t free_mask = ~busy & ((1u << WAL_SELFGEN_PPDUS) - 1u);
        if (free_mask == 0)
            return nullptr;
        const uint32_t i = (uint32_t)std::countr_zero(free_mask);
        if (__atomic_compare_exchange_n(
                &c->ppdu_busy, &busy, busy | 1u << i, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
            ppdu_slot *sl = &g_slots[pi][i];
            /* The block is taken only while the soc arena holds it: its
             * exhaustion would stop the image. */
            const cmnos_allocram_arena *a = cmnos_allocram_arena_get(CMNOS_ALLOCRAM_SOC_ARENA);
            if (sl->desc == nullptr && a != nullptr && a->start != 0 && a->remaining >= k_desc_bytes + 128u)
                sl->desc = static_cast<uint8_t *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, k_desc_bytes, 128));
            if (sl->desc == nullptr) {
                __atomic_fetch_and(&c->ppdu_busy, ~(1u << i), __ATOMIC_SEQ_CST);
                return nullptr;
            }
            sl->ppdu = nullptr;
            sl->caller_desc = nullptr;
            sl->seq = nullptr;
            sl->sg = nullptr;
            sl->cmd = 0;
            sl->n_msdus = 0;
            return sl;
        }
    }
}

void slot_give(wal_pdev *pdev, wal_tx_selfgen_pdev *c, uint32_t pi, ppdu_slot *sl)
{
    /* A Trigger whose status never named its descriptor: nobody waits
     * for its answers. */
    wal_tx_selfgen_desc *trig = sl->trig;
    sl->trig = nullptr;
    wal_tx_selfgen_desc_free(pdev, trig, 0);
    for (uint32_t i = 0; i < sl->n_msdus; i++)
        pool_mgr_free_to_pool(c->msdu_pool, sl->msdus[i]);
    sl->n_msdus = 0;
    if (sl->ppdu != nullptr && sl->ppdu != &sl->own)
        sl->ppdu->desc = sl->caller_desc;
    sl->ppdu = nullptr;
    __atomic_fetch_and(&c->ppdu_busy, ~(1u << (uint32_t)(sl - g_slots[pi])), __ATOMIC_SEQ_CST);
}

}  // namespace

bool wal_tx_selfgen_ppdu_done(wal_pdev *pdev, tx_ppdu *ppdu)
{
    if (ppdu == nullptr)
        return false;
    const uint32_t pi = pdev_index(pdev);
    wal_tx_selfgen_pdev *c = &g_ctx[pi];
    const uint32_t busy = __atomic_load_n(&c->ppdu_busy, __ATOMIC_SEQ_CST);
    for (uint32_t i = 0; i < WAL_SELFGEN_PPDUS; i++) {
        ppdu_slot *sl = &g_slots[pi][i];
        if ((busy & (1u << i)) && sl->ppdu == ppdu) {
            slot_give(pdev, c, pi, sl);
            return true;
        }
    }
    return false;
}

wal_tx_selfgen_desc *wal_tx_selfgen_ppdu_trig_take(wal_pdev *pdev, const tx_ppdu *ppdu)
{
    if (ppdu == nullptr)
        return nullptr;
    const uint32_t pi = pdev_index(pdev);
    const uint32_t busy = __atomic_load_n(&g_ctx[pi].ppdu_busy, __ATOMIC_SEQ_CST);
    for (uint32_t i = 0; i < WAL_SELFGEN_PPDUS; i++) {
        ppdu_slot *sl = &g_slots[pi][i];
        if ((busy & (1u << i)) && sl->ppdu == ppdu) {
            wal_tx_selfgen_desc *d = sl->trig;
            sl->trig = nullptr;
            return d;
        }
    }
    return nullptr;
}

bool wal_tx_selfgen_ppdu_completed(wal_pdev *pdev, const tx_ppdu *ppdu, wal_tx_selfgen_compl *st)
{
    if (ppdu == nullptr || st == nullptr)
        return false;
    const uint32_t pi = pdev_index(pdev);
    const uint32_t busy = __atomic_load_n(&g_ctx[pi].ppdu_busy, __ATOMIC_SEQ_CST);
    for (uint32_t i = 0; i < WAL_SELFGEN_PPDUS; i++) {
        const ppdu_slot *sl = &g_slots[pi][i];
        if (!(busy & (1u << i)) || sl->ppdu != ppdu)
            continue;
        /* The sequence's part is counted only while the sequence that
         * posted the PPDU still holds it. */
        if (sl->seq == nullptr || sl->sg == nullptr || sl->seq->selfgen != sl->sg)
            return false;
        st->cmd = sl->cmd;
        wal_tx_selfgen_count_completion(pdev, sl->sg, st);
        return true;
    }
    return false;
}

uint32_t wal_tx_selfgen_ppdu_bw(wal_pdev *pdev, const tx_ppdu *ppdu)
{
    if (ppdu == nullptr || ppdu->seq == nullptr)
        return 0;
    const uint32_t pi = pdev_index(pdev);
    const uint32_t busy = __atomic_load_n(&g_ctx[pi].ppdu_busy, __ATOMIC_SEQ_CST);
    for (uint32_t i = 0; i < WAL_SELFGEN_PPDUS; i++) {
        if (!(busy & (1u << i)) || g_slots[pi][i].ppdu != ppdu)
            continue;
        const wal_tx_selfgen_seq *sg = static_cast<const seq_ctrl *>(ppdu->seq)->selfgen;
        return sg != nullptr && sg->bw < WAL_SELFGEN_BWS ? sg->bw : 0u;
    }
    return 0;
}

/* ---- the post -------------------------------------------------------------------------------- */

namespace {

void kind_bits(wal_tx_selfgen_pdev *c, wal_tx_selfgen_seq *sg, uint32_t cmd, uint8_t *cb, uint8_t *cb0)
{
    const uint32_t k = SG_CMD_KIND(cmd);
    const wal_tx_selfgen_user *u = cmd_user(sg, cmd);
    const bool flag = u->bw_sig != 0;
    switch (k) {
    case 0:
    case 7:
    case 9:
        cb_set(cb, 3, 1u << 1);
        cb_set(cb, 4, 1u << 19);
        cb_set(cb, 5, 1u << 20 | 1u << 21);
        if (flag && sg->num_users >= (k == 0 ? 2u : 1u))
            cb_set(cb, 4, 1u << 23);
        break;
    case 1: cb_set(cb, 4, 1u << 0 | 1u << 1 | 1u << 19); break;
    case 8:
    case 10:
        if (SG_CMD_SUBMODE(cmd) != 0)
            cb_set(cb, 4, 1u << 0 | 1u << 1 | 1u << 19);
        if (sg->num_users >= 2)
            cb_set(cb, 5, 1u << 21 | 1u << 26);
        if (sg->opt1 & (1u << 11)) {
            cb_set(cb, 5, 1u << 21);
            cb_set(cb, 6, 1u << 30);
        }
        break;
    case 2:
        cb_set(cb, 4, 1u << 0 | 1u << 1 | 1u << 19 | 1u << 23);
        cb0[0] = (uint8_t)SG_CMD_USER(cmd);
        break;
    case 3:
        cb_set(cb, 4, 1u << 19);
        if (sg->num_users >= 2 || (sg->opt2 & 2u)) {
            cb_set(cb, 8, 1u << 3);
            cb0[0] = (uint8_t)SG_CMD_USER(cmd);
            if ((sg->opt2 & 2u) && (sg->opt2 & (1u << 18)) && !(sg->opt1 & 1u))
                cb_set(cb, 4, 1u << 9);
        }
        break;
    case 20:
    case 21: cb_set(cb, 5, 1u << 30); [[fallthrough]];
    case 4:
        cb_set(cb, 4, 1u << 20);
        if (SG_CMD_PROT(cmd) != 0)
            cb_set(cb, 3, 1u << 8 | 1u << 9);
        if (sg->opt2 & (1u << 30))
            cb_set(cb, 6, 1u << 31);
        else if (sg->opt2 & (1u << 31))
            cb_set(cb, 6, 1u << 29);
        break;
    case 5:
        cb_set(cb, 3, 1u << 1 | 1u << 8 | 1u << 13);
        cb_set(cb, 4, 1u << 19);
        cb_set(cb, 5, 1u << 21 | 1u << 22);
        break;
    case 11:
        cb_set(cb, 3, 2);
        cb_set(cb, 4, 1u << 19);
        cb_set(cb, 5, 1u << 21);
        cb_set(cb, 6, 1u << 16);
        break;
    case 12: cb_set(cb, 6, 1u << 17); break;
    case 13:
        cb_set(cb, 4, 1u << 19);
        cb_set(cb, 5, 1u << 21);
        cb_set(cb, 6, 1u << 18);
        break;
    case 14:
    case 16:
    case 15:
    case 17:
        cb_set(cb, 3, 1u << 8);
        cb_set(cb, 4, 1u << 19);
        if (k == 15 || k == 17)
            cb_set(cb, 6, 1u << 20);
        break;
    case 18:
    case 19:
        cb_set(cb, 3, 1u << 8);
        cb_set(cb, 4, 1u << 1 | 1u << 19);
        cb_set(cb, 5, 1u << 4 | 1u << 25);
        if (k == 19)
            cb_set(cb, 6, 1u << 12 | 1u << 20);
        break;
    case 23: cb_set(cb, 6, 1u << 20); [[fallthrough]];
    case 22:
        cb_set(cb, 3, 1u << 8);
        cb_set(cb, 5, 1u << 9);
        if ((sg->opt1 & (1u << 24)) && sg->tx_mode == 2)
            cb_set(cb, 6, 1u << 5);
        if ((sg->opt1 & (1u << 24)) && sg->tx_mode == 4)
            cb_set(cb, 6, 1u << 8);
        if (sg->opt2 & (1u << 18)) {
            cb_set(cb, 6, 1u << 27);
            if (sg->tx_mode != 0 || (sg->opt1 & 1u))
                cb_set(cb, 3, 1u << 9);
        }
        break;
    case 24:
        cb_set(cb, 3, 2);
        cb_set(cb, 4, 1u << 15 | 1u << 19);
        cb_set(cb, 5, 1u << 8 | 1u << 19 | (c->tmpl.mode != 0 ? 1u << 14 : 0u));
        break;
    case 25:
        cb_set(cb, 4, 1u << 19);
        cb_set(cb, 5, 1u << 8 | 1u << 19);
        break;
    case 26: cb_set(cb, 8, 1u); break;
    case 28:
        cb_set(cb, 7, 1u);
        cb_set(cb, 3, 1u << 8);
        break;
    case 29: cb_set(cb, 7, 2u); break;
    case 30:
        cb_set(cb, 7, 4u);
        cb_set(cb, 3, 2);
        cb_set(cb, 4, 1u << 19);
        cb_set(cb, 5, 1u << 21);
        break;
    case 31:
        cb_set(cb, 7, 8u);
        cb_set(cb, 5, 1u << 21);
        break;
    case 32:
        cb_set(cb, 7, 16u);
        cb_set(cb, 3, 2);
        cb_set(cb, 4, 1u << 30);
        break;
    case 33: cb_set(cb, 7, 32u); break;
    case 34: cb_set(cb, 3, 2); break;
    default: break;
    }
    if (k >= 11 && k <= 13 && (u->az_opt & 4u))
        cb_set(cb, 6, 1u << 19);
}

/* The early-receive-termination TLVs of the users a soliciting trigger
 * addresses, in the descriptor types that lay them out. */
void ert_update(uint8_t *desc, uint32_t type, const wal_tx_selfgen_seq *sg, uint32_t cmd)
{
    const uint32_t k = SG_CMD_KIND(cmd);
    if (!is_trigger(k) || !(cmd & SG_CMD_SOLICIT) || type > WHAL_PPDU_DESC_MAX_TYPE ||
        whal_ppdu_desc_tlv1f0_offset[type] == 0)
        return;
    whal_xmit_ert_user list[WAL_SELFGEN_MAX_USERS];
    uint32_t m = 0;
    for (uint32_t i = 0; i < n_users(sg) && i < WHAL_MAX_UL_MU_USERS; i++) {
        if (whal_ppdu_desc_pos(desc, whal_ppdu_desc_tlv1f1_offset, nullptr, WHAL_PPDU_DESC_1F1_STRIDE, i) == nullptr ||
            whal_ppdu_desc_pos(desc, whal_ppdu_desc_tlv0db_offset, nullptr, WHAL_PPDU_DESC_0DB_STRIDE, i) == nullptr)
            break;
        const wal_tx_selfgen_user &u = sg->users[i];
        whal_xmit_ert_user &e = list[m++];
        e.userid = i;
        memcpy(e.field, u.ert_field, sizeof(e.field));
        memcpy(e.thr, u.ert_thr, sizeof(e.thr));
        memcpy(e.b, u.ert_b, sizeof(e.b));
        e.peer = &u.ert_peer;
    }
    whal_xmit_early_rx_term_update(desc, list, m);
}

/* The QoS Null's queue value and the frame control it carries. */
void qos_null_setup(wal_tx_selfgen_pdev *c, wal_tx_selfgen_seq *sg, uint32_t cmd, uint8_t *cb, uint16_t *fc)
{
    wal_tx_selfgen_user *u = cmd_user(sg, cmd);
    const uint32_t tid_q = (u->tid_hw >> 5) & 0xFu;
    if ((sg->opt1 & (1u << 13)) && (sg->opt1 & (1u << 16))) {
        u->queue_value = (uint16_t)(tid_q | 0x10u);
        return;
    }
    c->qos_null_cnt++;
    if (u->resp_flags & (1u << 10)) {
        const uint32_t q = (u->resp_flags >> 24) & 7u;
        u->queue_value = (uint16_t)(q != 0 ? q : tid_q);
        cb_set(cb, 3, 1u << 19);
        if (u->resp_flags & 2u)
            *fc |= 0x2000u;
        if (u->resp_flags & 4u)
            u->queue_value |= 0x10u;
    } else if (sg->opt1 & (1u << 16)) {
        u->queue_value = (uint16_t)tid_q;
    }
}

/* A PPDU built on a record of its sequence joins the sequence as a data
 * PPDU does: its schedule id names the hardware queue, the sequence's pool
 * slot and the frame type, so that the command status and the FES train
 * of the PPDU find it as the sequence's current PPDU, and it goes on the
 * sequence's list.  True when the sequence holds its posts (the PPDU is
 * not handed to the hardware queue now). */
bool seq_hand_over(wal_pdev *pdev, wal_txq *txq, seq_ctrl *seq, tx_ppdu *ppdu, uint32_t idx, uint8_t *desc)
{
    const whal_hwsch_ctx *h = pdev->whal != nullptr ? whal_hwsch_ctx_get(pdev->whal->mac_id) : nullptr;
    if (h != nullptr && txq->hwq_num < WHAL_HWSCH_RINGS && h->ring_cfg[txq->hwq_num] != nullptr) {
        const uint32_t link = pdev->whal->hw_link_id;
        txq->last_schedule_id = whal_hwsch_set_schedule_id(
            desc, pdev->mac_id, link, txq->hwq_num, seq->sub_ring_id & 3u, ppdu->ftype & 0x3Fu, 0, 0);
    }
    ppdu->cmd_idx = (uint8_t)idx;
    __atomic_fetch_or(&ppdu->flags, TX_PPDU_S_VALID | TX_PPDU_S_IN_HW, __ATOMIC_SEQ_CST);
    ppdu->next = nullptr;
    *seq->ppdu_tail_link = ppdu;
    seq->ppdu_tail_link = &ppdu->next;
    seq->state.iteration++;
    return seq->state.post_state != 0;
}

uint32_t post(wal_pdev *pdev, tx_ppdu *ppdu, seq_ctrl *seq, uint32_t idx, bool wow)
{
    wal_tx_selfgen_pdev *c = wal_tx_selfgen_ctx(pdev);
    wal_tx_selfgen_seq *sg = seq != nullptr ? seq->selfgen : nullptr;
    if (sg == nullptr || idx >= WAL_TXSEND_MAX_SEQLEN || !c->valid || pdev->whal == nullptr)
        return TX_SEQ_POST_REFUSED;
    if (!pools_make(c)) {
        WLAN_LOG(SG_LOG_MODULE, SG_LOG_ERR, "selfgen: no memory for the frame pools");
        return TX_SEQ_POST_REFUSED;
    }
    const uint32_t cmd = seq->cmds[idx][0];
    const uint32_t k = SG_CMD_KIND(cmd);
    const uint32_t n = wal_tx_selfgen_addressed_users(sg, cmd);
    if (!wow && c->desc_ring != nullptr && ring_if_num_free(c->desc_ring) < n + 9u + c->desc_reserve) {
        const uint32_t id = c->desc_ring_id;
        __atomic_fetch_or(&c->ring_full[(id / 32) & 1u], 1u << (id % 32), __ATOMIC_SEQ_CST);
        __atomic_fetch_or(&c->tx_events, 1u << 15, __ATOMIC_SEQ_CST);
        return TX_SEQ_POST_NO_ROOM;
    }
    const uint32_t pi = pdev_index(pdev);
    ppdu_slot *sl = slot_take(c, pi);
    if (sl == nullptr) {
        /* Every descriptor block is still in flight: nothing is built, the
         * sequence posts the command again later. */
        c->ppdu_none_free++;
        WLAN_LOG(SG_LOG_MODULE, SG_LOG_ERR, "selfgen: no PPDU descriptor free, kind %u", k);
        return TX_SEQ_POST_NO_ROOM;
    }
    if (ppdu == nullptr) {
        ppdu = &sl->own;
        memset(ppdu, 0, sizeof(*ppdu));
    } else {
        sl->caller_desc = ppdu->desc;
    }
    sl->ppdu = ppdu;
    sl->seq = seq;
    sl->sg = sg;
    sl->cmd = cmd;
    ppdu->seq = seq;
    ppdu->ftype = (uint8_t)wal_tx_selfgen_ftype(k);
    ppdu->num_users = (uint8_t)n;
    ppdu->sw_peer_id = cmd_user(sg, cmd)->sw_peer_id;
    const uint32_t type = wal_tx_selfgen_desc_type(c, sg, cmd, n);
    uint8_t *desc = sl->desc;
    if (!wow && c->feature_b10 != 0 && sl->caller_desc != nullptr && sl->caller_desc[WHAL_PPDU_DESC_TYPE_OFF] != type)
        WLAN_LOG(SG_LOG_MODULE,
                 SG_LOG_ERR,
                 "selfgen desc type mismatch, pre-type=%u, type=%u",
                 sl->caller_desc[WHAL_PPDU_DESC_TYPE_OFF],
                 type);
    const uint32_t users = std::clamp<uint32_t>(n, 1u, whalGetDescNumUser(type));
    whal_xmit_ppdu_desc_init(pdev->whal, desc, type, 0, users);
    /* The header names the TLV area for the scheduler (bus address, length
     * in 128-byte units in bits 23-31). */
    const uint64_t area = platform_virt_to_phys((uint32_t)(uintptr_t)(desc + WHAL_PPDU_DESC_HDR_LEN));
    put32(desc + 48, (uint32_t)area);
    put32(desc + 52, ((uint32_t)(area >> 32) & 0xFFu) | ((whal_ppdu_desc_user_rec_offset[type] + 127u) / 128u) << 23);
    put32(desc + WHAL_PPDU_DESC_ID_OFF,
          (get32(desc + WHAL_PPDU_DESC_ID_OFF) & ~(0x3Fu << 15)) | (uint32_t)(ppdu->ftype & 0x3Fu) << 15);
    ppdu->desc = desc;
    c->last_desc = desc;
    c->last_ppdu = ppdu;
    uint32_t mpdus = 1;
    if (k == 24)
        mpdus = c->tmpl.mode != 0 ? 2u : WAL_SELFGEN_TEMPLATES;
    else if (sg->mode_byte == 6 && (cmd & SG_CMD_SOLICIT))
        mpdus = std::max(1, std::popcount(sg->user_mask));
    uint8_t *cb0 = control_block(desc, type, 0);
    uint32_t built = 0;
    wal_tx_selfgen_desc *trig_rec = nullptr;
    for (uint32_t i = 0; i < mpdus; i++) {
        uint8_t *cb = control_block(desc, type, i);
        if (cb != nullptr) {
            memset(cb + 12, 0, 24);
            put32(cb + 32, 0x40);
            put16(cb + 40, sg->cb_value);
            cb[11] = (uint8_t)mpdus;
            static constexpr uint8_t k_sub_bit[4] = {5, 4, 3, 6};
            const uint32_t sub = SG_CMD_SUBMODE(cmd);
            if (sub >= 3 && sub <= 6)
                cb_set(cb, 5, 1u << k_sub_bit[sub - 3]);
        }
        uint16_t fc = 0;
        wal_tx_selfgen_desc *rec = nullptr;
        wal_tx_selfgen_msdu *m = tx_send_selfgen_construct_pkt(pdev, ppdu, seq, cmd, &fc, i, type, sg, &rec);
        if (m == nullptr)
            continue;
        if (sl->n_msdus < WAL_SELFGEN_PPDU_MSDUS)
            sl->msdus[sl->n_msdus++] = m;
        built++;
        if (rec != nullptr && (fc & 0xFCu) == 0x24u)
            trig_rec = rec;
        if (i == 0) {
            ppdu->fc = fc;
            ppdu->tid = m->tid;
        }
        if (cb != nullptr && cb0 != nullptr) {
            kind_bits(c, sg, cmd, cb, cb0);
            if (k == 26)
                qos_null_setup(c, sg, cmd, cb, &ppdu->fc);
        }
    }
    if (built == 0) {
        slot_give(pdev, c, pi, sl);
        return TX_SEQ_POST_REFUSED;
    }
    if (is_ndp(k))
        A_ASSERT(desc[WHAL_PPDU_DESC_TYPE_OFF] == WHAL_PPDU_DESC_SU_PDG_BYPASS);
    /* A Trigger's PPDU names its descriptor, which the MAC hands to the
     * receive status of the answers (the stations' users name it there). */
    const uint32_t trig_idx = wal_tx_selfgen_desc_index(pdev, trig_rec);
    if (trig_rec != nullptr && trig_idx <= TX_PPDU_HDR_TRIG_DESC_INDEX_MASK)
        put32(desc + TX_PPDU_HDR_TRIG_DESC_OFF,
              TX_PPDU_HDR_TRIG_DESC_VALID | trig_idx | (trig_rec->id & 0xFFu) << TX_PPDU_HDR_TRIG_DESC_CHECK_SHIFT);
    /* The descriptor goes with this PPDU: the sequence's next Trigger
     * takes one of its own. */
    if (trig_rec != nullptr) {
        sl->trig = trig_rec;
        if (sg->rec == trig_rec)
            sg->rec = nullptr;
    }
    if (!wow)
        ert_update(desc, type, sg, cmd);
    (void)wal_tx_selfgen_setup_ssn_patch(pdev, desc, type, sg, cmd);
    /* The PPDU's rate series: the rate of its frame type on the first
     * user's slot. */
    if (!is_ndp(k)) {
        uint32_t rc_flags = 0;
        const uint32_t rix = wal_tx_selfgen_rate(pdev, sg, cmd, &rc_flags);
        tx_send_rate_series_write(pdev, desc, rix, rc_flags, 0);
    }
    if (k == 34)
        c->fill_frames++;
    if (c->post_txq != nullptr && ppdu != &sl->own && seq_hand_over(pdev, c->post_txq, seq, ppdu, idx, desc)) {
        /* The sequence holds its posts: its held PPDUs go to the hardware
         * queue together. */
        wal_tx_selfgen_count_posted(pdev, get32(desc + WHAL_PPDU_DESC_ID_OFF), sg);
        return TX_SEQ_POST_OK;
    }
    if (c->ops.post_to_hw != nullptr)
        c->ops.post_to_hw(pdev, c->post_txq, ppdu, desc);
    return TX_SEQ_POST_OK;
}

}  // namespace

uint32_t tx_send_post_selfgen_ppdu_active(wal_pdev *pdev, tx_ppdu *ppdu, void *status, seq_ctrl *seq, uint32_t idx)
{
    (void)status;
    return post(pdev, ppdu, seq, idx, false);
}

uint32_t tx_send_post_selfgen_ppdu_wow(wal_pdev *pdev, tx_ppdu *ppdu, void *status, seq_ctrl *seq, uint32_t idx)
{
    (void)status;
    return post(pdev, ppdu, seq, idx, true);
}

uint32_t tx_send_post_selfgen_ppdu(wal_pdev *pdev, tx_ppdu *ppdu, void *status, seq_ctrl *seq, uint32_t idx)
{
    wal_tx_selfgen_pdev *c = wal_tx_selfgen_ctx(pdev);
    if (c->in_wow && (c->feature & (1u << 31))) {
        (void)tx_send_post_selfgen_ppdu_wow(pdev, ppdu, status, seq, idx);
        return 0;
    }
    return tx_send_post_selfgen_ppdu_active(pdev, ppdu, status, seq, idx);
}

uint32_t tx_send_selfgen_post(wal_pdev *pdev, seq_ctrl *seq, wal_txq *txq, uint32_t idx)
{
    /* The post hands the PPDU to the sequence's hardware queue. */
    wal_tx_selfgen_pdev *c = wal_tx_selfgen_ctx(pdev);
    kora_mutex_lock(&c->post_lock);
    /* On a hardware queue the PPDU takes a record of the sequence, as its
     * data PPDUs do, and stays on the sequence's list until the sequence
     * is released. */
    tx_ppdu *p = nullptr;
    if (txq != nullptr && seq != nullptr && idx < WAL_TXSEND_MAX_SEQLEN && seq->selfgen != nullptr) {
        p = tx_ppdu_alloc(seq, 1, SEQ_CMD_TYPE(seq->cmds[idx][0]));
        if (p == nullptr || p->desc == nullptr) {
            if (p != nullptr)
                tx_send_release_tx_ppdu(seq, p);
            kora_mutex_unlock(&c->post_lock);
            return TX_SEQ_POST_NO_ROOM;
        }
        /* The post lays its own descriptor out: nothing of a reused one
         * is patched. */
        __atomic_fetch_and(&p->flags, ~(TX_PPDU_S_REUSED | TX_PPDU_S_COPIED), __ATOMIC_SEQ_CST);
    }
    c->post_txq = txq;
    const uint32_t rc = tx_send_post_selfgen_ppdu(pdev, p, nullptr, seq, idx);
    c->post_txq = nullptr;
    if (p != nullptr && (rc != TX_SEQ_POST_OK || c->last_ppdu != p || !(p->flags & TX_PPDU_S_VALID))) {
        (void)wal_tx_selfgen_ppdu_done(pdev, p);
        tx_send_release_tx_ppdu(seq, p);
    }
    kora_mutex_unlock(&c->post_lock);
    return rc;
}
