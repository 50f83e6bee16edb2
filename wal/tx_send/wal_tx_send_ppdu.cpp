/*
 * The PPDU post of a sequence command (see wal_tx_send_ppdu.h).
 *
 * Called on "WLAN TAC0" by the sequence post for commands above 34, and
 * by reposts on the thread that owns the sequence.  The command-level loop
 * walks the user slots and posts one user per call of the lower layer;
 * the lower layer chooses the descriptor type, checks the hardware command
 * ring's room, takes a tx_ppdu, lays the descriptor out (or keeps the
 * layout of a reused record), computes the schedule id, fills the per-user
 * record and the user's MPDUs, and on the closing user times the PPDU,
 * adapts the contention window and hands the descriptor to the hardware
 * queue.
 *
 * What the post writes of the per-user record: the user index, the MPDU
 * count, the schedule id, the option bits that follow from the schedule
 * command's flag words, the QoS control's acknowledgement policy and the
 * send-N and queue-type-6 More Data and EOSP rules, the response options
 * of record words 3 to 5, the fixed-rate override of a protected user,
 * and the user's rate series through the WHAL's rate-series writer (the
 * user's rate, the MAC's chains and the board data's power; a downlink
 * OFDMA user's RU, with the PPDU's HE-SIG-B or EHT-SIG common field on the closing
 * user), and for a
 * queue-manager user its TQM command; a reused or copied descriptor gets
 * the patch path's header words.  It does not call the WHAL's
 * protection, power-control-mode and early-receive-termination writers,
 * nor the MLO synchronisation of multi-link exchanges; a
 * firmware-generated frame's descriptor options are not read.
 */
#include "wal/wal_tx_send_ppdu.h"

#include <cstring>

#include "chips/int/tqm_qnum.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "sched/sched_algo_cmd.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_rate.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tx_seq_testing.h"
#include "wal/wal_tx_tid_acct.h"
#include "wal/wal_tx_ttl.h"
#include "wal/wal_vdev.h"
#include "whal/whal_cca.h"
#include "whal/whal_hwsch.h"
#include "whal/whal_xmit.h"
#include "whal/whal_xmit_desc.h"
#include "whal/whal_xmit_tlv.h"

#define TX_POST_LOG_MODULE 7u
#define TX_POST_LOG_INFO 3u

/* Contention-window registers of the MAC window. */
#define TX_CW_ENABLE_REG 0x152A4u
#define TX_CW_REG(q) (0x150ECu + 4u * (q))
#define TX_CW_WINDOW_MS 100u
#define TX_CW_LOAD_THRESHOLD 6000u
#define TX_TQM_CMD_OPTS 0x5Cu

tx_send_post_cfg g_tx_send_post_cfg;
volatile uint32_t whal_txq_post_block_map[4];

namespace {

/* The post's counts (tx_send_post_stats_get). */
tx_send_post_stats g_stats;

/* fes_type of command types 0 to 39 (63 above). */
constexpr uint8_t k_fes[40] = {8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 31, 23, 32, 24, 33,
                               25, 34, 26, 35, 27, 28, 29, 30, 36, 37, 38, 39, 40, 41, 42, 0,  1,  0,  0,  0};

wal_pdev *pdev_of(const wal_txq *q) { return q != nullptr && q->owner != nullptr ? q->owner->pdev : nullptr; }

/* Free entries of the queue's hardware command sub-ring, from the
 * hardware's tail register. */
uint32_t ring_free(const wal_pdev *pdev, const wal_txq *q, uint32_t sub)
{
    whal_hwsch_ctx *h = whal_hwsch_ctx_get(pdev->mac_id);
    if (h == nullptr || q->hwq_num >= WHAL_HWSCH_RINGS || h->ring_cfg[q->hwq_num] == nullptr)
        return 0;
    if (h->ring_cfg[q->hwq_num]->sub_ring_info[0].base == nullptr)
        tx_seq_cmd_ring_setup(const_cast<wal_pdev *>(pdev), q->hwq_num);
    const whal_hwsch_sub_ring &sr = h->ring_cfg[q->hwq_num]->sub_ring_info[sub];
    if (sr.base == nullptr || sr.size < 2 || pdev->whal == nullptr)
        return 0;
    const uint32_t tail = hwio_read((uint32_t)pdev->whal->regs + WHAL_HWSCH_R_TAIL(q->hwq_num, sub)) % sr.size;
    const uint32_t used = tail <= sr.head ? sr.head - tail : sr.head + sr.size - tail;
    return (uint32_t)sr.size - 1u - used;
}

uint32_t block_bit(uint32_t qtype, uint32_t sub, uint32_t k) { return qtype * 8u + sub + k; }

bool block_test(uint32_t bit) { return bit < 128 && (whal_txq_post_block_map[bit / 32] >> (bit % 32)) & 1u; }

void block_set(uint32_t bit, bool on)
{
    if (bit >= 128)
        return;
    if (on)
        __atomic_fetch_or(&whal_txq_post_block_map[bit / 32], 1u << (bit % 32), __ATOMIC_SEQ_CST);
    else
        __atomic_fetch_and(&whal_txq_post_block_map[bit / 32], ~(1u << (bit % 32)), __ATOMIC_SEQ_CST);
}

uint8_t *user_rec(uint8_t *desc, uint32_t type, uint32_t slot)
{
    return desc + WHAL_PPDU_DESC_HDR_LEN + whal_ppdu_desc_user_rec_offset[type] + WHAL_PPDU_DESC_USER_REC_LEN * slot;
}

/* The rate series of the user in slot (tx_send_rate_series_ru_write):
 * the user's rate index and rate flags, its RU in a multi-user PPDU, and
 * the beamformed mark of a user a sounding record steers.
 * Protection, the uplink positions and the user TLV's other words are not
 * written here. */
void user_rate_series(const wal_pdev *pdev, uint8_t *d, const user_info *u, uint32_t slot)
{
    tx_send_rate_series_ru_write(pdev, d, u->rix, u->rc_flags, slot, u->ru_size, u->ru_idx);
    if (u->options & TX_USER_OPT_TXBF)
        whal_xmit_rate_txbf_set(d, slot);
}

}  // namespace

void tx_send_ru_sig_write(uint8_t *d, const sched_ru_sig *sig)
{
    if (sig->n_sub == 0 || sig->n_sub > SCHED_RU_SIG_SUBS)
        return;
    uint8_t *x = whal_ppdu_desc_pos(d, whal_ppdu_desc_tlv08a_offset, nullptr, WHAL_PPDU_DESC_08A_STRIDE, 0);
    if (x == nullptr)
        return;
    uint8_t *pl = whal_pl(x, 0);
    memcpy(pl + TX_PHY_SIG_SUB_OFF, sig->sub, SCHED_RU_SIG_SUBS);
    whal_wr32(pl + TX_PHY_SIG_CTRL_OFF,
              TX_PHY_SIG_VALID | whal_bits(0, TX_PHY_SIG_COUNT_SHIFT, TX_PHY_SIG_COUNT_WIDTH, sig->n_sub) |
                  whal_bits(0, TX_PHY_SIG_CENTRE26_SHIFT, TX_PHY_SIG_CENTRE26_WIDTH, sig->centre26) |
                  whal_bits(0, TX_PHY_SIG_MCS_SHIFT, TX_PHY_SIG_MCS_WIDTH, sig->sig_mcs) |
                  whal_bits(0, TX_PHY_SIG_HI_SHIFT, TX_PHY_SIG_HI_WIDTH, sig->sub_hi) |
                  (sig->eht ? TX_PHY_SIG_EHT : 0u));
}

void tx_send_rate_series_write(const wal_pdev *pdev, uint8_t *d, uint32_t rix, uint32_t rc_flags, uint32_t slot)
{
    tx_send_rate_series_ru_write(pdev, d, rix, rc_flags, slot, TX_USER_NO_RU, 0);
}

void tx_send_rate_series_ru_write(const wal_pdev *pdev, uint8_t *d, uint32_t rix, uint32_t rc_flags, uint32_t slot,
                                  uint32_t ru_size, uint32_t ru_idx)
{
    if (pdev->whal == nullptr || rix >= RATE_TABLE_SIZE)
        return;
    const uint32_t type = d[WHAL_PPDU_DESC_TYPE_OFF];
    const uint32_t stride = type == WHAL_PPDU_DESC_TYPE_4 ? WHAL_PPDU_DESC_0AA_STRIDE_T4 : WHAL_PPDU_DESC_0AD_STRIDE;
    uint8_t *ua = whal_ppdu_desc_pos(d, whal_ppdu_desc_tlv10a_offset, nullptr, WHAL_PPDU_DESC_10A_STRIDE, slot);
    if (whal_ppdu_desc_pos(d, whal_ppdu_desc_tlv0aa_offset, nullptr, stride, slot) == nullptr || ua == nullptr ||
        whal_ppdu_desc_pos(d, whal_ppdu_desc_tlv088_offset, nullptr, WHAL_PPDU_DESC_088_STRIDE, 0) == nullptr ||
        whal_ppdu_desc_pos(d, whal_ppdu_desc_tlv08a_offset, nullptr, WHAL_PPDU_DESC_08A_STRIDE, 0) == nullptr)
        return;
    const uint32_t pkt = wal_rc_preamble(wal_rate_table.rows[rix].rate_code);
    if (pkt <= WAL_RATE_PREAMBLE_CCK && (whal_rd32(whal_pl(ua, 1)) & 1u))
        return;
    whal_rate_rec rr{};
    whal_rate_sched sched{};
    whal_xmit_sp sp{};
    whal_resp_list list{};
    whal_resp_rec resp{};
    whal_ru_rec ru{};
    list.b[22] = 1; /* one entry, class 0 (the user's band) */
    list.b[23] = 0; /* kind 0 */
    resp.b[24] = 0;
    whal_wr16(sched.b + 80, rix);
    uint32_t cw = rc_flags & ~WAL_RC_FLAG_CHAINMASK_MASK;
    uint32_t chains = pdev->chainmask_default[0] & WAL_RC_FLAG_CHAINMASK_MASK;
    if ((rc_flags & WAL_RC_FLAG_CHAINMASK_MASK) != 0)
        chains = rc_flags & WAL_RC_FLAG_CHAINMASK_MASK;
    whal_wr32(sched.b + 120, cw | (chains != 0 ? chains : 1u));
    whal_wr16(sched.b + 200, 1u);
    whal_wr16(sched.b + 220, rix);
    whal_xmit_rate_in in{};
    in.rate_rec = &rr;
    in.sched = &sched;
    in.rate_table = &wal_rate_table;
    in.sp = &sp;
    in.list = &list;
    in.resp = &resp;
    if (ru_size < 16) {
        /* RU mode (rate record word 1 bit 30): entry 0 on the RU. */
        rr.w[1] |= 1u << 30;
        ru.b[188] = (uint8_t)ru_idx;
        whal_wr32(ru.b + 196, ru_size);
        in.ru = &ru;
    }
    in.user = slot;
    in.series = 0;
    in.queue_word = 2u << 19; /* descriptor type 2 of the queue entry */
    whal_xmit_setup_rate_series(pdev->whal, d, &in, 0);
}

namespace {

/* The WHAL's TQM command of a queue-manager user in slot: the TID's MPDU
 * queue, the user's window and MPDU count, option word 0x5C with bit 0
 * and the protection kind's bit (1: 0x100, 3: 0x200, 4: 0x400, from bits
 * 21-23 of the command's protection word) when flag word 1 has bit 6.
 * Nothing for a TID without an MPDU queue or a type without the command.
 * The TID's protection value and the global option bit 1 are not given. */
void user_tqm_cmd(const wal_pdev *pdev, uint8_t *d, const user_info *u, uint32_t slot, const sched_cmd *c)
{
    const wal_tid *t = u->ptid;
    const void *mq = t->tx != nullptr && t->tx->tidq != nullptr ? t->tx->tidq->tqm_desc : nullptr;
    if (pdev->whal == nullptr || mq == nullptr ||
        whal_ppdu_desc_pos(d, whal_ppdu_desc_tqm_cmd_part1_offset, nullptr, WHAL_PPDU_DESC_091_STRIDE, slot) == nullptr)
        return;
    uint32_t opt = TX_TQM_CMD_OPTS;
    if (c->flags1 & (1u << 6)) {
        static const uint16_t k_prot[8] = {0, 0x100, 0, 0x200, 0x400, 0, 0, 0};
        opt |= 1u | k_prot[(c->prot_word >> 21) & 7u];
    }
    const whal_xmit_user params{nullptr, 0};
    whal_xmit_setup_tqm_cmd(pdev->whal, d, &params, slot, mq, u->win_credit, u->subfrms_max, nullptr, opt, 0);
    /* A TID whose host frames the TQM holds: its MPDUs are made of the
     * MSDUs of its type-0 MSDU queue (peer form of the queue number); the
     * non-QoS TID's is the hardware queue it was bound to. */
    const uint32_t tidno = wal_tqm_tid_hw_tidno(t, 0);
    if ((t->flags & TX_TID_F_TQM_QUEUE) && tidno < WAL_TQM_QNUM_TIDS && t->owner != nullptr)
        whal_xmit_set_tqm_msduq(d, slot, tqm_qnum_peer(t->owner->sw_peer_id, tidno));
}

/* A user of a management TID whose rate nothing chose goes at the
 * band's management rate. */
bool user_asks_mgmt_rate(const user_info *u)
{
    return u->ptid != nullptr && WAL_TID_NO(u->ptid) > WAL_NON_QOS_TID && u->rix == TX_RIX_NONE;
}

/* What a user reserved of its TID's TQM MSDU queue goes back, and the
 * command's user no longer holds it. */
void user_unreserve(const seq_ctrl *seq, user_info *u)
{
    if (u->ptid != nullptr && u->tqm_msdus != 0) {
        wal_tqm_msduq_unreserve(u->ptid, 0, u->tqm_msdus, u->ssn);
        if (uint16_t *ctr = tx_send_mgmt_seq_ctr(u->ptid); ctr != nullptr)
            tx_send_mgmt_seq_give_back(ctr, u->ssn, u->tqm_msdus);
        sched_algo_user_tqm_settle(tx_seq_sched_user_of(seq, u->ptid), u->tqm_msdus);
    }
    u->tqm_msdus = 0;
}

/* A user without MPDUs: its tx_ppdu goes back to the sequence, and with
 * it what the PPDU's users took, which no completion gives back: the
 * MSDUs each reserved of its TID's TQM queue and the PPDU each counted
 * in its TID's hardware count. */
uint32_t drop_user(seq_ctrl *seq, tx_ppdu *p, user_info *failed)
{
    user_unreserve(seq, failed);
    for (uint32_t i = 0; i < seq->num_users && i < WAL_TX_SEQ_MAX_USERS; i++) {
        user_info *u = &seq->uinfo[i];
        if (u->valid == 0 || u == failed || u->user_idx >= 32 || !((p->user_mask >> u->user_idx) & 1u))
            continue;
        user_unreserve(seq, u);
        if (u->ptid != nullptr) {
            kora_mutex_lock(&u->ptid->mutex);
            if (u->ptid->hw_count != 0)
                __atomic_sub_fetch(&u->ptid->hw_count, 1u, __ATOMIC_SEQ_CST);
            kora_mutex_unlock(&u->ptid->mutex);
        }
    }
    p->user_mask = 0;
    tx_send_release_tx_ppdu(seq, p);
    seq->ppdu_building = nullptr;
    g_stats.drops++;
    return TX_POST_DROP;
}

/* The QoS control, send-N and queue-type-6 rules of one user. */
void ack_and_more_data(wal_txq *q, seq_ctrl *seq, user_info *u, uint8_t *rec, uint32_t slot)
{
    const sched_cmd *c = seq->sched_cmd;
    if (c->flags1 & (1u << 19)) {
        u->qos = (uint16_t)(u->qos | (1u << 6));
        whal_w_or(rec + TX_UREC_W3, TX_PPDU_UREC_W3_ACK_POLICY2);
    } else if ((c->flags1 & (1u << 10)) || ((c->flags1 & (1u << 9)) && (slot != 0 || (c->flags1 & (1u << 31)))) ||
               (c->flags2 & (1u << 1))) {
        u->qos = (uint16_t)(u->qos | (3u << 5));
    }
    const int32_t left = (int32_t)u->sendn_frms_allowed - (int32_t)seq->sendn_frms_tried;
    if (q->txqid == 6 && u->ptid != nullptr) {
        const bool tqm = (u->ptid->flags & TX_TID_F_TQM_QUEUE) != 0;
        const uint32_t d = tx_send_tid_queue_depth(u->ptid, 0);
        if (left == 1 || wal_tx_ttl_expired(u->ptid) || (!tqm && d == 0) || (tqm && d <= 1)) {
            wal_tid_word_or(u->ptid, &u->ptid->sched_state, 1u << 5);
            u->fc = (uint16_t)(u->fc & ~TX_FC_MORE_DATA);
        }
        if (tqm && d <= 3)
            seq->seq_ctrl_flags |= 1u << 19;
    }
    if ((u->allow_n_flags & TX_USER_ALLOWN_SENDN) && left <= (int32_t)u->subfrms_max) {
        if (u->allow_n_flags & TX_USER_ALLOWN_EOSP)
            u->qos = (uint16_t)(u->qos | TX_QOS_EOSP);
        if (!(u->allow_n_flags & TX_USER_ALLOWN_KEEP_MORE_DATA))
            u->fc = (uint16_t)(u->fc & ~TX_FC_MORE_DATA);
    }
}

}  // namespace

/* ---- tables ------------------------------------------------------------------------------------ */

uint32_t tx_send_fes_type(uint32_t s) { return s < 40 ? k_fes[s] : 63u; }

uint32_t tx_send_fes_to_cmd_type(uint32_t fes)
{
    if (fes > 43)
        return 40;
    for (uint32_t s = 0; s < 40; s++)
        if (k_fes[s] == fes && !(fes == 0 && s != 35))
            return s;
    return 40;
}

uint32_t tx_send_desc_type(uint32_t cmd_word, uint32_t users, uint32_t tid_flags, uint32_t seq_type, uint32_t seq_opts,
                           uint32_t flags2, uint32_t post_flags, uint32_t fw_mode, uint32_t *list_out)
{
    const bool b9 = (flags2 & (1u << 9)) != 0;
    *list_out = 0;
    if (post_flags & TX_POST_F_RR)
        return b9 ? 2u : 9u;
    if (users > 1) {
        *list_out = 1;
        if (cmd_word & (1u << 7))
            return users == 2 ? 24u : users > 4 ? 22u : 25u;
        return users == 2 ? 21u : 22u;
    }
    uint32_t t;
    if ((cmd_word & 0xFFu) == 0xA3u || (cmd_word & 0xFFu) == 0xE3u)
        t = users == 1 ? 23u : 24u;
    else if (!(tid_flags & TX_TID_F_TQM_QUEUE))
        t = 1;
    else if (seq_type == 16)
        t = fw_mode == 1 ? 12u : 7u;
    else
        t = (seq_opts & (1u << 4)) ? 6u : 5u;
    return b9 ? 2u : t;
}

tx_send_post_stats *tx_send_post_stats_get(void) { return &g_stats; }

/* ---- the contention window ----------------------------------------------------------------------- */

/* Each window the queue's load sets its contention window: above the
 * threshold both bounds go to 31 for a share of the window that grows with
 * the load, else back to 15 and 63; within a window an expired share puts
 * its bound back.  The MAC takes a change with the queue's bit off. */
void txq_cw_adapt(wal_pdev *pdev, wal_txq *q, uint32_t now_ms)
{
    if (q->cw_min == 0)
        q->cw_min = 15, q->cw_max = 63;
    uint32_t cw_min = q->cw_min, cw_max = q->cw_max;
    if (now_ms - q->cw_last_ms > TX_CW_WINDOW_MS) {
        q->cw_last_ms = now_ms;
        const uint32_t n = q->cw_load;
        if (n > TX_CW_LOAD_THRESHOLD) {
            /* A 64-bit product and a share clamped to the window: a load
             * above 10000 gives the whole window, never a negative share. */
            uint64_t p = ((uint64_t)n * 100u - 600000u) / 4000u;
            if (p > 100)
                p = 100;
            const uint32_t p2 = (uint32_t)p * 80u / 100u;
            cw_min = cw_max = 31;
            q->cw_share[0] = (uint16_t)p, q->cw_share[1] = (uint16_t)(100 - p);
            q->cw_share[2] = (uint16_t)p2, q->cw_share[3] = (uint16_t)(100 - p2);
        } else {
            cw_min = 15, cw_max = 63;
            q->cw_share[0] = 0, q->cw_share[1] = 100, q->cw_share[2] = 0, q->cw_share[3] = 100;
        }
    } else {
        if (q->cw_share[0] != 0 && now_ms - q->cw_last_ms > q->cw_share[0]) {
            cw_min = 15;
            q->cw_share[0] = q->cw_share[1] = 0;
        }
        if (q->cw_share[2] != 0 && now_ms - q->cw_last_ms > q->cw_share[2]) {
            cw_max = 63;
            q->cw_share[2] = q->cw_share[3] = 0;
        }
    }
    if (cw_min == q->cw_min && cw_max == q->cw_max)
        return;
    A_ASSERT(cw_min && cw_max);
    q->cw_min = (uint16_t)cw_min, q->cw_max = (uint16_t)cw_max;
    if (pdev == nullptr || pdev->whal == nullptr || q->hwq_num >= 32)
        return;
    const uint32_t base = (uint32_t)pdev->whal->regs;
    const uint32_t bit = 1u << q->hwq_num;
    hwio_write(base + TX_CW_ENABLE_REG, hwio_read(base + TX_CW_ENABLE_REG) & ~bit);
    hwio_write(base + TX_CW_REG(q->hwq_num), cw_max << 16 | cw_min);
    hwio_write(base + TX_CW_ENABLE_REG, hwio_read(base + TX_CW_ENABLE_REG) | bit);
}

/* ---- the post of one user ------------------------------------------------------------------------ */

/* The PPDU the user joins: on the round's first call a new one, once the
 * command ring has room for the users and the reserve, else the one being
 * built.  Returns TX_POST_OK with *out set, or the refusal. */
static uint32_t post_take_ppdu(wal_pdev *pdev, wal_txq *q, seq_ctrl *seq, uint32_t type, uint32_t list, uint32_t s,
                               bool first_of_round, tx_ppdu **out)
{
    const uint32_t sub = seq->sub_ring_id & 3u;
    if (!first_of_round) {
        tx_ppdu *p = seq->ppdu_building;
        if (p == nullptr || p->desc == nullptr)
            return TX_POST_DROP;
        *out = p;
        return TX_POST_OK;
    }
    /* The room of the sub-ring the PPDU goes to: the slot's own only when
     * each pool slot has its ring, as the queue kick chooses it. */
    const uint32_t ring_sub = q->per_slot_rings && sub != 0 ? 1u : 0u;
    if (q->txqid != 5 &&
        ring_free(pdev, q, ring_sub) < seq->num_users_copy + 1u + g_tx_send_post_cfg.ring_reserve + 8u) {
        const uint32_t key = cmnos_thread_get_current_id();
        if (key < 32)
            __atomic_fetch_or(&g_stats.wait_bitmap, 1u << key, __ATOMIC_SEQ_CST);
        __atomic_fetch_or(&g_stats.ctx_flags, 1u << 15, __ATOMIC_SEQ_CST);
        g_stats.no_room++;
        return TX_POST_NO_ROOM;
    }
    tx_ppdu *p = tx_ppdu_alloc(seq, list, s);
    if (p == nullptr || p->desc == nullptr ||
        whal_xmit_word_table_get(type) + whal_xmit_buf_area_len(type) > TX_SEQ_DESC_BYTES) {
        if (p != nullptr)
            tx_send_release_tx_ppdu(seq, p);
        g_stats.drops++;
        return TX_POST_DROP;
    }
    seq->ppdu_building = p;
    *out = p;
    return TX_POST_OK;
}

/* The round's first call lays a fresh descriptor out for its type and
 * users (a reused or copied one of the same type keeps its layout) and
 * writes its per-PPDU header words. */
static void post_lay_out(wal_pdev *pdev, wal_txq *q, seq_ctrl *seq, const user_info *u, tx_ppdu *p, uint32_t type,
                         uint32_t fes)
{
    uint8_t *d = p->desc;
    const uint32_t users = seq->num_users_copy;
    const bool patched = (p->flags & (TX_PPDU_S_REUSED | TX_PPDU_S_COPIED)) != 0;
    if (!patched || d[WHAL_PPDU_DESC_TYPE_OFF] != type) {
        const uint32_t most = whalGetDescNumUser(type);
        const uint32_t n = (type == 7 || type == 11) ? most : users < 1 ? 1u : users > most ? most : users;
        whal_xmit_ppdu_desc_init(pdev->whal, d, type, 0, n);
        __atomic_fetch_and(&p->flags, ~(TX_PPDU_S_REUSED | TX_PPDU_S_COPIED), __ATOMIC_SEQ_CST);
    }
    /* Header words 48 and 52: the bus address of the descriptor's own TLV
     * area and its length in 128-byte units. */
    const uint64_t area = platform_virt_to_phys((uint32_t)(uintptr_t)(d + WHAL_PPDU_DESC_HDR_LEN));
    const uint32_t units = (whal_xmit_word_table_get(type) - WHAL_PPDU_DESC_HDR_LEN + 127u) / 128u;
    whal_wr32(d + TX_DESC_AREA_LO_OFF, (uint32_t)area);
    whal_wr32(d + TX_DESC_AREA_HI_OFF,
              (whal_rd32(d + TX_DESC_AREA_HI_OFF) & 0x007FFF00u) | (uint32_t)((area >> 32) & 0xFFu) |
                  (units & 0x1FFu) << 23);
    const wal_vdev *v = u->ptid != nullptr && u->ptid->owner != nullptr && u->ptid->owner->peer != nullptr
                            ? u->ptid->owner->peer->vdev
                            : nullptr;
    if (v != nullptr) {
        memcpy(d + TX_DESC_TA_OFF, v->mac_addr, 6);
        /* An access point's BSSID is its own address; a station's is
         * its access point's, learnt with its BSS peer. */
        memcpy(d + TX_DESC_BSSID_OFF, v->vdev_type == WAL_VDEV_TYPE_AP ? v->mac_addr : v->bssid, 6);
    }
    d[TX_DESC_VDEV_TAG_OFF] = v != nullptr ? whal_vdev_airtime_tag(v->vdev_id) : 0u;
    const uint32_t link = pdev->whal != nullptr ? pdev->whal->hw_link_id : 0u;
    q->last_schedule_id =
        whal_hwsch_set_schedule_id(d, pdev->mac_id, link, q->hwq_num, seq->sub_ring_id & 3u, fes, 0, 0);
}

/* The user record's identity and response words 3, 4, 5 and 8. */
static void post_user_words(seq_ctrl *seq, const sched_cmd *c, const user_info *u, uint8_t *rec)
{
    rec[TX_UREC_IDX] = u->user_idx;
    rec[TX_UREC_SCHED_ID] = (uint8_t)c->sched_id;
    rec[TX_UREC_SCHED_ID + 1] = (uint8_t)(c->sched_id >> 8);
    uint32_t w3 = 0, w4 = 0;
    if (seq->state.seq_cmds_posted == 0 || !(c->flags1 & 1u))
        w3 |= 1u << 0;
    if (seq->state.seq_cmds_posted == 0) {
        w4 |= 1u << 3;
        if (c->flags2 & (1u << 5))
            w3 |= 1u << 5;
        if (c->flags2 & (1u << 4))
            w3 |= 1u << 31;
    }
    if (c->flags2 & (1u << 6))
        w3 |= 1u << 10;
    if (c->flags1 & (1u << 29))
        w4 |= 1u << 30;
    uint32_t resp[3] = {w3 | whal_rd32(rec + TX_UREC_W3), w4, 0};
    wal_tx_user_resp_opts(seq, resp);
    whal_w_or(rec + TX_UREC_W3, w3 | (resp[0] & (TX_PPDU_UREC_W3_ANSWER | TX_PPDU_UREC_W3_BIT29)));
    if (!(resp[0] & TX_PPDU_UREC_W3_ANSWER))
        whal_w_clr(rec + TX_UREC_W3, TX_PPDU_UREC_W3_ANSWER);
    whal_w_or(rec + TX_UREC_W4, resp[1]);
    whal_w_or(rec + TX_UREC_W5, resp[2] & TX_PPDU_UREC_W5_BIT21);
    whal_wr32(rec + TX_UREC_W8, u->flags_word);
}

/* The user's MPDUs, from its firmware frame queue or through the queue
 * manager; false when none could be given. */
static bool post_user_mpdus(wal_pdev *pdev, seq_ctrl *seq, const sched_cmd *c, user_info *u, tx_ppdu *p, void *repost,
                            uint32_t type, uint32_t rslot, uint32_t tid_flags)
{
    u->tqm_msdus = 0;
    if (!(tid_flags & TX_TID_F_TQM_QUEUE)) {
        if (type != 2) {
            const uint32_t n = whal_xmit_user_data_fill(p, u, repost, rslot);
            if (n == 0)
                return false;
            u->subfrms_max = (uint16_t)n;
        }
        return true;
    }
    uint32_t n = wal_tx_mpdu_subframe_limit(u, seq);
    /* A TID bound to a hardware MSDU queue sends what the queue holds, up
     * to the limit, numbered on from its sequence base: the MAC numbers the
     * MPDUs it makes of them from the user's start. */
    if (u->ptid != nullptr && (u->ptid->sched_flags & WAL_TID_SF_TQM_MSDUQ) && u->ptid->tx != nullptr &&
        u->ptid->tx->msduq[0] != nullptr) {
        uint32_t ssn = 0;
        n = wal_tqm_msduq_reserve(u->ptid, 0, n, &ssn);
        if (n == 0)
            return false;
        /* The non-QoS TID's MSDUs take their numbers from the counter its
         * firmware frames and the vdev's management frames share. */
        if (uint16_t *ctr = tx_send_mgmt_seq_ctr(u->ptid); ctr != nullptr)
            ssn = tx_send_mgmt_seq_take_n(ctr, n);
        u->ssn = (uint16_t)ssn;
        u->tqm_msdus = (uint16_t)n;
        /* They stay counted as queued until the TQM reports them: the
         * command's user holds them, so the scheduler offers them to no
         * other command. */
        sched_algo_user_tqm_take(tx_seq_sched_user_of(seq, u->ptid), n);
        u->rc_subfrm_max = (uint16_t)(u->rc_subfrm_max < n ? u->rc_subfrm_max : n);
    }
    n = wal_tx_mpdu_scheduler_setup(
        u, p, nullptr, rslot, seq, 1u << 1 | (g_tx_send_post_cfg.fw_mode != 1 ? 1u << 2 : 0u));
    if (n == 0)
        return false;
    u->subfrms_max = (uint16_t)n;
    /* The MSDUs the MAC takes from the queue are host data of the TID's
     * peer: enciphered once the peer has a pairwise key, never sent in the
     * clear then (the MAC holds back one it has no key for). */
    u->cipher = u->ptid != nullptr && u->ptid->owner != nullptr && wal_peer_get_iv_len(u->ptid->owner->sw_peer_id) != 0
                    ? 1u
                    : 0u;
    if (!(seq->options & (1u << 4)))
        user_tqm_cmd(pdev, p->desc, u, rslot, c);
    return true;
}

/* The user's rate, acknowledgement and frame-header fields; on the
 * closing call also the PPDU-level words. */
static void post_user_fields(wal_pdev *pdev, wal_txq *q, seq_ctrl *seq, const sched_cmd *c, user_info *u, tx_ppdu *p,
                             uint8_t *rec, uint32_t rslot, uint32_t slot, uint32_t flags, bool first_of_round)
{
    uint8_t *d = p->desc;
    if (flags & TX_POST_F_CLOSE) {
        if (c->sched_seq_type == 4 || c->sched_seq_type == 5)
            tx_send_ru_sig_write(d, &c->ru_sig);
        if (p->flags & (TX_PPDU_S_REUSED | TX_PPDU_S_COPIED))
            tx_send_patch_hdr_words(d, whal_rd32(rec + TX_UREC_W3), whal_rd32(rec + TX_UREC_W4), c->txtime_us, 0);
        /* The management rate: on the sequence's first command, with bit
         * 22 of flag word 1, and for the first data PPDU of a user that
         * asks for it (which sets the sequence's management-rate flag). */
        const bool asks = SEQ_CMD_TYPE(seq->cmds[p->cmd_idx][0]) == SEQ_CMD_PPDU_DATA && seq->state.iteration == 0 &&
                          user_asks_mgmt_rate(u);
        if (asks)
            seq->seq_ctrl_flags |= TX_SEQ_F_MGMT_RATE;
        if (seq->state.seq_cmds_posted == 0 || (c->flags1 & (1u << 22)) || asks) {
            uint16_t rate_flags = 0;
            wal_tx_mgmt_rate_setup(seq, u->ptid, &rate_flags, pdev->cur_chan.mhz, u);
        }
        if (q->txqid == 1 && g_tx_send_post_cfg.cw_adapt && first_of_round &&
            (seq->state.seq_cmds_posted == 0 || (c->flags1 & (1u << 22))))
            txq_cw_adapt(pdev, q, (uint32_t)cmnos_time_ms());
    }
    /* The fixed-rate override of a protected user: rate code 1 at the
     * user's bandwidth. */
    if ((c->flags1 & (1u << 18)) && (u->options & TX_USER_OPT_PROT_MASK)) {
        const uint16_t rix = rt_code_to_index(TX_FIXED_RATE_CODE, u->bw_idx < BW_CNT ? u->bw_idx : 0u);
        whal_w_or(rec + TX_UREC_W3, TX_PPDU_UREC_W3_FIXED_RATE);
        if (!(u->options & 1u))
            whal_w_or(rec + TX_UREC_W4, TX_PPDU_UREC_W4_MLO_LINKS);
        if (rix <= WAL_RATE_LAST_RIX) {
            u->rix = rix;
            u->rate_code = TX_FIXED_RATE_CODE;
        }
    }
    user_rate_series(pdev, d, u, rslot);
    ack_and_more_data(q, seq, u, rec, slot);
    rec[TX_UREC_FC] = (uint8_t)u->fc;
    rec[TX_UREC_FC + 1] = (uint8_t)(u->fc >> 8);
    rec[TX_UREC_QOS] = (uint8_t)u->qos;
    rec[TX_UREC_QOS + 1] = (uint8_t)(u->qos >> 8);
    rec[TX_UREC_SSN] = (uint8_t)u->ssn;
    rec[TX_UREC_SSN + 1] = (uint8_t)((u->ssn >> 8) & 0x0Fu);
    rec[TX_UREC_CIPHER] = u->cipher;
    /* The user's TID number, which the QoS control's 4 bits cannot hold for
     * the management TIDs. */
    rec[TX_UREC_TID] = u->ptid != nullptr ? (uint8_t)(TX_UREC_TID_VALID | (WAL_TID_NO(u->ptid) & 0x1Fu)) : 0u;
    if (u->allow_n_flags & TX_USER_ALLOWN_SENDN) {
        seq->sendn_frms_tried = (uint16_t)(seq->sendn_frms_tried + u->subfrms_max);
        p->sendn_mpdus_queued = u->subfrms_max;
    }
}

/* The last user's call hands the PPDU over: it joins the sequence's list
 * and, unless the sequence holds its posts, goes to the hardware queue. */
static void post_hand_over(wal_pdev *pdev, wal_txq *q, seq_ctrl *seq, const user_info *u, tx_ppdu *p, uint32_t type,
                           const void *repost, bool measure, uint64_t t0)
{
    const uint32_t sub = seq->sub_ring_id & 3u;
    __atomic_fetch_or(&p->flags, TX_PPDU_S_VALID, __ATOMIC_SEQ_CST);
    if (type == 6 && block_test(block_bit(q->txqid, sub, 2)) && !(p->flags & TX_PPDU_S_TYPE6))
        cmnos_error_trace_record();
    block_set(block_bit(q->txqid, sub, 0), false);
    block_set(block_bit(q->txqid, sub, 2), false);
    __atomic_fetch_or(&p->flags, TX_PPDU_S_IN_HW, __ATOMIC_SEQ_CST);
    p->next = nullptr;
    *seq->ppdu_tail_link = p;
    seq->ppdu_tail_link = &p->next;
    seq->state.iteration++;
    if (seq->state.post_state == 0)
        tx_send_ppdu_to_hwq(pdev, q->owner, q, p, u->ptid);
    if (measure)
        WLAN_LOG(TX_POST_LOG_MODULE,
                 TX_POST_LOG_INFO,
                 "POST_PPDU_TO_HW: latency=%d fc=0x%0x pdev=%u, ppdu_id=0x%x",
                 (uint32_t)(cmnos_time_us() - t0),
                 u->fc,
                 pdev->mac_id,
                 p->ppdu_id);
    if (p->flags & TX_PPDU_S_REUSED)
        g_stats.reused++;
    if (p->flags & TX_PPDU_S_COPIED)
        g_stats.copied++;
    if (repost != nullptr)
        g_stats.reposts++;
    g_stats.posted++;
    seq->ppdu_building = nullptr;
    seq->state.users_done = 0;
    seq->state.user_cursor = 0;
}

uint32_t whal_post_ppdu_to_hw(wal_txq *q, void *repost, seq_ctrl *seq, user_info *u, uint32_t idx, uint32_t flags,
                              uint32_t slot)
{
    wal_pdev *pdev = pdev_of(q);
    sched_cmd *c = seq != nullptr ? seq->sched_cmd : nullptr;
    if (pdev == nullptr || c == nullptr || u == nullptr || idx >= seq->seq_len)
        return TX_POST_DROP;
    const uint32_t w0 = seq->cmds[idx][0];
    const uint32_t s = SEQ_CMD_TYPE(w0);
    const uint32_t fes = tx_send_fes_type(s);
    const uint32_t users = seq->num_users_copy;
    const uint32_t sub = seq->sub_ring_id & 3u;
    /* A TID whose frames wait on its firmware frame queue is filled from
     * it, whatever its queue-manager bit says: the data engine queues host
     * frames there. */
    uint32_t tid_flags = u->ptid != nullptr ? __atomic_load_n(&u->ptid->flags, __ATOMIC_SEQ_CST) : 0u;
    if (u->ptid != nullptr && u->ptid->frq.num_mpdus > 0)
        tid_flags &= ~TX_TID_F_TQM_QUEUE;
    const bool first_of_round = slot == 0 || (flags & TX_POST_F_RR);
    /* The post's latency is measured for the TIDs above 16 on the first
     * PPDU of a type-0 sequence. */
    const bool measure =
        u->ptid != nullptr && WAL_TID_NO(u->ptid) > 16 && seq->state.iteration == 0 && c->sched_seq_type == 0;
    const uint64_t t0 = measure ? cmnos_time_us() : 0u;

    /* The descriptor type, and the blocked type-6 sub-ring. */
    uint32_t list = 0;
    uint32_t type = tx_send_desc_type(
        w0, users, tid_flags, c->sched_seq_type, seq->options, c->flags2, flags, g_tx_send_post_cfg.fw_mode, &list);
    /* Users whose frames wait on their firmware frame queues need an MPDU
     * list each: a multi-user type without lists would send none of
     * them, so the post takes the type of that user count that has them
     * (24 for two users, 25 for three or four). */
    if (users > 1 && users <= 4 && !(tid_flags & TX_TID_F_TQM_QUEUE) && type <= WHAL_PPDU_DESC_MAX_TYPE &&
        whal_ppdu_desc_mpdu_lists[type] == 0)
        type = users == 2 ? 24u : 25u;
    if (type == 6 && block_test(block_bit(q->txqid, sub, 4))) {
        g_stats.blocked++;
        return TX_POST_DROP;
    }

    tx_ppdu *p = nullptr;
    const uint32_t taken = post_take_ppdu(pdev, q, seq, type, list, s, first_of_round, &p);
    if (taken != TX_POST_OK)
        return taken;
    if (first_of_round)
        post_lay_out(pdev, q, seq, u, p, type, fes);
    p->cmd_idx = (uint8_t)idx;
    if (type == 6)
        __atomic_fetch_or(&p->flags, TX_PPDU_S_TYPE6, __ATOMIC_SEQ_CST);

    const uint32_t rslot = (flags & TX_POST_F_RR) ? 0u : slot;
    uint8_t *rec = user_rec(p->desc, type, rslot < whalGetDescNumUser(type) ? rslot : 0u);
    post_user_words(seq, c, u, rec);
    if (!post_user_mpdus(pdev, seq, c, u, p, repost, type, rslot, tid_flags))
        return drop_user(seq, p, u);
    rec[TX_UREC_NMPDU] = (uint8_t)u->subfrms_max;
    post_user_fields(pdev, q, seq, c, u, p, rec, rslot, slot, flags, first_of_round);

    /* The user joins the PPDU.  A send-N user's MPDUs leave its TID's
     * allowance here, with the TID's count: a command of the TID walked
     * while this PPDU is still in the hardware finds only what is left. */
    p->user_mask |= u->user_idx < 32 ? 1u << u->user_idx : 0u;
    if (u->ptid != nullptr) {
        kora_mutex_lock(&u->ptid->mutex);
        __atomic_add_fetch(&u->ptid->hw_count, 1u, __ATOMIC_SEQ_CST);
        if (u->allow_n_flags & TX_USER_ALLOWN_SENDN) {
            const uint16_t left = u->ptid->sendn_frms_allowed;
            u->ptid->sendn_frms_allowed = (uint16_t)(left > u->subfrms_max ? left - u->subfrms_max : 0u);
        }
        kora_mutex_unlock(&u->ptid->mutex);
    }
    if (flags & TX_POST_F_LAST)
        post_hand_over(pdev, q, seq, u, p, type, repost, measure, t0);
    return TX_POST_OK;
}

/* ---- the command-level loop ------------------------------------------------------------------------ */

uint32_t tx_send_post_ppdu(wal_pdev *pdev, seq_ctrl *seq, void *repost, wal_txq *txq, uint32_t idx)
{
    (void)pdev;
    if (seq == nullptr || txq == nullptr || idx >= WAL_TXSEND_MAX_SEQLEN)
        return TX_POST_DROP;
    seq_state *st = &seq->state;
    st->users_done = 0;
    const bool rr = SEQ_CMD_TYPE(seq->cmds[idx][0]) == SEQ_CMD_PPDU_DATA;
    const uint32_t slots = seq->num_users;
    uint32_t first = 0;
    if (rr && slots > 1 && st->user_cursor < slots)
        first = st->user_cursor;
    else
        st->user_cursor = 0;
    if (slots == 0)
        return TX_POST_OK;
    const uint32_t to_post = (uint32_t)(int32_t)(int8_t)seq->num_users_copy;
    for (uint32_t i = first; i < slots && i < WAL_TX_SEQ_MAX_USERS; i++) {
        user_info *u = &seq->uinfo[i];
        if (u->valid == 0)
            continue;
        const uint32_t before = st->users_done;
        st->users_done++;
        uint32_t f = 0;
        if (st->users_done == to_post || rr)
            f |= TX_POST_F_LAST | TX_POST_F_CLOSE;
        if (rr && slots > 1)
            f |= TX_POST_F_RR;
        const uint32_t r = whal_post_ppdu_to_hw(txq, repost, seq, u, idx, f, rr ? 0u : before);
        if (r != TX_POST_OK) {
            st->users_done = 0;
            return r;
        }
        if (f & TX_POST_F_CLOSE) {
            st->users_done = 0;
            if (rr && slots > 1)
                st->user_cursor = (uint8_t)(i + 1 < slots ? i + 1 : 0);
            else
                st->user_cursor = 0;
            return TX_POST_OK;
        }
    }
    return TX_POST_OK;
}
