/*
 * Sequence construction from a schedule command (see wal_tx_seq.h).
 *
 * Called on "WLAN TAC0" by the schedule-command ring's handler, once per
 * command.  It checks the command against its queue, takes a sequence
 * element (releasing the queue's parked sequence when the pool is empty),
 * enters the users, writes the command list of the schedule type, closes
 * it with the common loop tail, allocates the descriptors and posts the
 * sequence or queues it behind the running one.  Every failure reports
 * the command to the scheduler with flags 0xC and the failure's class.
 * A list naming a self-generated PPDU takes its selfgen part
 * (wal_tx_selfgen_seq_prepare) before the first post; a command carrying
 * a combined BSR poll opens its list with the poll's BSRP.
 *
 * A user of a data schedule must have work: frames queued, a send-N
 * allowance left, and the pause rules of its TID met by the schedule.
 * With the early-post switch a sequence built behind a running one is
 * posted at once (its PPDUs held until the running one completes).  Every append is checked against the list's
 * room: a list that would pass WAL_TXSEND_MAX_SEQLEN commands fails the
 * command.
 */
#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_connection_pause_rec.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"
#include "wal/wal_tx_send_ppdu.h"
#include "wal/wal_tx_send_selfgen.h"
#include "wal/wal_tx_seq.h"
#include "wal/wal_tx_tid_acct.h"
#include "wal/wal_vdev.h"

#define TX_SEQ_LOG_MODULE 7u
#define TX_SEQ_LOG_ERR 1u

/* Classes of a failed construction (mode-class field of the report). */
#define TX_SEQ_FAIL_WRONG_QUEUE 1u
#define TX_SEQ_FAIL_NO_ELEM 2u
#define TX_SEQ_FAIL_TOO_LONG 3u
#define TX_SEQ_FAIL_POST 4u
#define TX_SEQ_FAIL_REFUSED 6u
#define TX_SEQ_FAIL_NO_WORK 7u
#define TX_SEQ_FAIL_NO_ALLOWANCE 8u
#define TX_SEQ_FAIL_PAUSE_RULES 9u
/* The last TID number (counted apart when it has no allowance). */
#define TX_SEQ_TID_MGMT_LAST 31u

namespace {

seq_ctrl *g_last_built;

constexpr uint32_t kPlain = (uint32_t)SEQ_WALK_NEXT_FOLLOWING << 24;

uint32_t cmd_word(uint32_t type, uint32_t param = 0, uint32_t target = 0, uint32_t bits = 0)
{
    return (type & 0x3Fu) | (param & 0x3Fu) << 8 | bits | (target & 0xFFu) << 24;
}

bool app(seq_ctrl *s, uint32_t w0) { return tx_seq_cmd_append(s, w0, kPlain); }

void report(wal_txq *txq, sched_cmd *cmd, uint32_t flags, uint32_t cls)
{
    tx_seq_compl_rec rec{};
    rec.flags = flags;
    rec.status_word = 0xFFFFFFFFu;
    rec.mode_class = cls;
    tx_seq_trace_sched_complete(txq, (uint32_t)(uintptr_t)cmd, rec.flags, &rec);
}

/* The per-user tail of types 1, 4 and 5: 36 with parameter 0x3F, then 3
 * per user. */
bool mu_tail(seq_ctrl *s, const sched_cmd *c)
{
    const bool b31 = (c->flags1 & (1u << 31)) != 0;
    s->loop_start = s->seq_len;
    if (!app(s, cmd_word(SEQ_CMD_PPDU_MU, 0x3F, 0, 1u << 6 | (b31 ? 0u : 1u << 14))))
        return false;
    for (uint32_t u = b31 ? 0u : 1u; u < s->num_users; u++)
        if (!app(s, cmd_word(3, u, 0, 1u << 14)))
            return false;
    return true;
}

/* Step 6: the command list of the schedule type; false when it would not
 * fit. */
bool build_list(wal_pdev *pdev, seq_ctrl *s, sched_cmd *c)
{
    const uint32_t t = c->sched_seq_type;
    wal_peer *p0 = c->users != nullptr ? c->users->peer : nullptr;
    const uint8_t cap = p0 != nullptr ? p0->tx_seq_cap : 0u;
    switch (t) {
    case 0:
    case 16: return tx_send_seq_build_steps(pdev, c->users, s);
    case 1:
        c->flags1 |= SCHED_CMD_F1_SEQ_TAIL;
        if (c->trigger_word == 1 && !app(s, cmd_word(4, 0, 0, 1u << 14 | 1u << 25)))
            return false;
        return tx_send_seq_steps_mu_resp(pdev, s) && mu_tail(s, c);
    case 4:
    case 5:
        if (c->trigger_word == 1 && !app(s, cmd_word(4, 0, 0, 1u << 14 | 1u << 25)))
            return false;
        if (s->num_users <= 1) {
            c->flags1 |= 1u << 29;
            s->loop_start = s->seq_len;
            return app(s, cmd_word(SEQ_CMD_PPDU_DATA, 0, 0, 1u << 14));
        }
        c->flags1 |= 1u << 29;
        if (c->round_count > 1)
            c->flags1 |= SCHED_CMD_F1_SEQ_TAIL;
        if ((c->flags1 & (1u << 24)) != 0) {
            s->post_batch = 3;
            if (!tx_send_seq_end_step(s))
                return false;
        }
        return mu_tail(s, c);
    case 6:
        if (!app(s, cmd_word(11)) || !app(s, cmd_word(12)))
            return false;
        if ((cap & 0x4u) && !app(s, cmd_word(13)))
            return false;
        c->round_count = 0;
        s->seq_ctrl_flags |= SEQ_F_NO_EARLY_KICK;
        return true;
    case 7:
    case 8:
    case 9:
    case 10: {
        s->seq_ctrl_flags |= SEQ_F_NO_EARLY_KICK;
        if ((t == 8 || t == 10) && (c->flags2 & (1u << 21)) && !tx_send_seq_prefix_steps(s))
            return false;
        s->loop_start = s->seq_len;
        const bool ul = t == 8 || t == 10;
        if (c->trigger_word != 0 && !app(s, cmd_word(c->trigger_word == 1 ? 4u : ul ? 21u : 20u, 0, 0, 1u << 14)))
            return false;
        if (!app(s, cmd_word(ul ? 15u : 14u, 0, 0, 1u << 14 | 1u << 16)))
            return false;
        s->post_batch = s->seq_len > 2 ? 3 : s->seq_len == 2 || (c->flags1 & SCHED_CMD_F1_MULTI_PPDU) ? 2 : 1;
        return true;
    }
    case 12:
        s->loop_start = s->seq_len;
        s->post_batch = 1;
        c->round_count = 0xFFFF;
        return app(s, cmd_word(24));
    case 13: return tx_send_seq_ack_step(s);
    case 14: return tx_send_seq_ack_step_alt(s);
    case 15:
        A_ASSERT(s->num_users == 1);
        s->loop_start = s->seq_len;
        s->post_batch = (c->flags1 & SCHED_CMD_F1_MULTI_PPDU_ALT) ? 2 : 1;
        c->round_count = 0xFFFF;
        return app(s, cmd_word(SEQ_CMD_PPDU_DATA, 0, 0, 1u << 14));
    case 17: {
        if (!app(s, cmd_word(28, 0, 0, 1u << 14 | 1u << 15 | 1u << 16)))
            return false;
        if (s->num_users <= 1) {
            if (!app(s, cmd_word(29, 0, 0, 1u << 7 | 1u << 17)))
                return false;
        } else {
            const uint32_t n = (cap & 0x2u) ? s->num_users : 1u;
            for (uint32_t u = 0; u < n; u++)
                if (!app(s, cmd_word(29, u, 0, 1u << 17)))
                    return false;
        }
        if (!app(s, cmd_word(30)) || !app(s, cmd_word(31)) || !app(s, cmd_word(32)))
            return false;
        bool sound = false;
        for (const sched_user_rec *u = c->users; u != nullptr; u = u->next)
            sound = sound || (u->peer != nullptr && (u->peer->tx_seq_cap & 0x4u));
        if (sound && !app(s, cmd_word(33, 0, 0, 1u << 14 | 1u << 17)))
            return false;
        c->round_count = 0;
        s->repost_batch = s->post_batch;
        s->seq_ctrl_flags |= SEQ_F_NO_EARLY_KICK;
        return true;
    }
    default: /* 2, 3, 11 and the types without builder */ return true;
    }
}

bool parkable(const seq_ctrl *s, const sched_cmd *c);

/* The BSR poll combined with the command opens its list: one BSRP (kind
 * 22, or 23 for an 11be poll) of the second user list, soliciting its
 * users as a standalone poll does; the loop starts after it, so the poll
 * goes out once. */
bool combined_bsrp(seq_ctrl *s, const sched_cmd *c)
{
    if (c->num_users2 == 0)
        return true;
    const uint32_t kind = c->bsrp_mode == 11 ? 23u : 22u;
    if (!app(s, cmd_word(kind, 0, 0, SG_CMD_SOLICIT | 1u << 14 | 1u << 16 | SG_CMD_SECOND_LIST)))
        return false;
    s->loop_start = s->seq_len;
    return true;
}

/* Step 7: the loop decision, the end, the optional extra command and the
 * jump back to the loop start. */
bool common_tail(seq_ctrl *s, const sched_cmd *c)
{
    if (parkable(s, c))
        s->seq_ctrl_flags |= SEQ_F_PARKABLE;
    if (s->seq_ctrl_flags & SEQ_F_LOOP_REVERT)
        s->loop_start = s->loop_index;
    const uint32_t i = s->seq_len;
    if (!app(s, cmd_word(SEQ_CMD_LOOP, 0, i + 2u)) || !app(s, cmd_word(SEQ_CMD_END)))
        return false;
    if (c->flags1 & SCHED_CMD_F1_SEQ_TAIL) {
        if (!(c->flags2 & (1u << 21))) {
            if (!app(s, cmd_word(5)))
                return false;
        } else {
            uint32_t first = 0;
            for (uint32_t u = 0; u < s->num_users && s->bw != 3; u++)
                if (s->sched_users[u]->flags & 0x1u) {
                    first = u;
                    break;
                }
            if (!app(s, cmd_word(23, first, 0, 1u << 7 | 1u << 14 | 1u << 16)))
                return false;
        }
    }
    return app(s, cmd_word(SEQ_CMD_JUMP, 0, s->loop_start));
}

/* Step 5's batch rules that the command itself decides, on the beacon
 * queue or another: the post batch they give (0: none applies; 3 from a
 * rule of three, which may mark the sequence). */
uint32_t cmd_batch(const sched_cmd *c, bool beacon_q)
{
    const uint32_t t = c->sched_seq_type;
    if (((t == 1 || t == 2 || t == 4 || t == 5) && (c->timing_flags & SCHED_CMD_T_MODE_MASK)) || t == 6)
        return 3;
    if (t == 17)
        return 4;
    if (beacon_q && (g_wal_tx_seq_cfg.tx_flags2 & (1u << 5)) && (c->flags1 & SCHED_CMD_F1_MULTI_PPDU))
        return 3;
    if ((c->flags2 & (1u << 1)) && (c->flags2 & (1u << 18)))
        return 3;
    if (c->flags1 & (1u << 11))
        return 3;
    if ((c->flags1 & (SCHED_CMD_F1_MULTI_PPDU | SCHED_CMD_F1_MULTI_PPDU_ALT)) || (c->flags2 & (1u << 1)))
        return 2;
    if (t == 0 && (c->flags2 & (1u << 18)))
        return 2;
    return 0;
}

void batch_rules(seq_ctrl *s, const sched_cmd *c, const wal_txq *txq)
{
    const uint32_t b = cmd_batch(c, txq->txqid == TX_HWQ_TXQID_BEACON);
    if (b != 0)
        s->post_batch = (uint8_t)b;
    if (b == 3 && (s->seq_mode == 1 || s->seq_mode == 4) && !(c->cmd_flags & SCHED_CMD_B_NO_EARLY_KICK_MARK))
        s->seq_ctrl_flags |= SEQ_F_NO_EARLY_KICK;
}

/* The frame control of a user's data frames: QoS Data (plain Data for
 * the non-QoS TID) with the DS bits of its vdev's role, From DS from an
 * access point (and for a TID of no vdev), To DS from a station, neither
 * from any other vdev. */
uint16_t tx_seq_data_fc(const wal_tid *t)
{
    const wal_vdev *v =
        t != nullptr && t->owner != nullptr && t->owner->peer != nullptr ? t->owner->peer->vdev : nullptr;
    const uint32_t ds = v == nullptr || v->vdev_type == WAL_VDEV_TYPE_AP ? TX_FC_FROM_DS
                        : v->vdev_type == WAL_VDEV_TYPE_STA              ? TX_FC_TO_DS
                                                                         : 0u;
    const uint32_t type = t != nullptr && WAL_TID_NO(t) == WAL_NON_QOS_TID ? TX_FC_DATA : TX_FC_QOS_DATA;
    return (uint16_t)(type | ds);
}

/* The user's record for the PPDU post: its TID, a QoS Data frame
 * control and the TID in the QoS control, the TID's window as credit, a
 * rate limit of the window and aggregation when the TID allows it, and
 * the rate the scheduler chose for the 20 MHz band (rate index, its rate
 * code and flags); a user of a signalled downlink OFDMA command takes its
 * RU and the rate of the PPDU's bandwidth instead.  Rate control's
 * per-user limits, duration-control tries and the SAWF drain ratios are
 * not prepared. */
void prepare_user(user_info *ui, const sched_user_rec *u, uint32_t n, bool sig_users)
{
    *ui = user_info{};
    ui->valid = 1;
    ui->user_idx = (uint8_t)n;
    ui->user_kind = 1;
    ui->ptid = u->tidq;
    ui->fc = tx_seq_data_fc(u->tidq);
    ui->qos = (uint16_t)(u->tidq != nullptr ? WAL_TID_NO(u->tidq) & 0xFu : 0u);
    const wal_tid *t = u->tidq;
    ui->win_credit = t != nullptr && t->tx != nullptr ? t->tx->win[0] : 1u;
    ui->rc_subfrm_max = ui->win_credit != 0 ? ui->win_credit : 1u;
    if (t != nullptr && (t->flags & WAL_TID_F_BIT2))
        ui->options |= TX_USER_OPT_AGGR;
    if (u->uflags & SCHED_UF_TXBF)
        ui->options |= TX_USER_OPT_TXBF;
    ui->sendn_frms_allowed = t != nullptr ? t->sendn_frms_allowed : 0u;
    /* A TID in a send-N sends at most its allowance, with the grant's flags;
     * its frames say More Data until the allowance's last, whose PPDU the
     * post clears it in (unless the grant keeps it). */
    if (t != nullptr && t->tx != nullptr && (t->tx->pause.sched_flags & WAL_TID_PAUSE_SF_SENDN)) {
        ui->allow_n_flags = (uint16_t)(t->tx->pause.sendn_flags | TX_USER_ALLOWN_SENDN);
        ui->fc = (uint16_t)(ui->fc | TX_FC_MORE_DATA);
    }
    ui->rix = 0xFFFFu;
    if (u->rix[0] < RATE_TABLE_SIZE) {
        ui->rix = u->rix[0];
        ui->rate_code = wal_rate_table.rows[u->rix[0]].rate_code;
        ui->rc_flags = u->rc_flags[0];
    }
    /* A management TID's frames take the band's management rate, which
     * the PPDU post chooses. */
    if (t != nullptr && WAL_TID_NO(t) > WAL_NON_QOS_TID) {
        ui->rix = TX_RIX_NONE;
        ui->rate_code = 0;
        ui->rc_flags = 0;
    }
    /* A user of a downlink OFDMA command goes on the RU the allocator
     * placed it at, at the rate of the PPDU's bandwidth, when the command
     * signals the RUs. */
    ui->ru_size = TX_USER_NO_RU;
    const uint32_t bw = u->bw_idx;
    if (sig_users && bw < SCHED_BWS && u->ru_size[bw] < 16) {
        ui->bw_idx = (uint8_t)bw;
        ui->ru_size = u->ru_size[bw];
        ui->ru_idx = u->ru_idx;
        if (u->rix[bw] < RATE_TABLE_SIZE) {
            ui->rix = u->rix[bw];
            ui->rate_code = wal_rate_table.rows[u->rix[bw]].rate_code;
            ui->rc_flags = u->rc_flags[bw];
        }
    }
}

/* Step 4a's checks of a user that must have work: 0, or the class the
 * command fails with (7 nothing queued, 8 a send-N TID with no frame
 * left to send, 9 a TID whose pause rules the schedule does not meet). */
uint32_t user_work_class(const sched_user_rec *u, const sched_cmd *c, tx_seq_pdev *sp)
{
    const wal_tid *t = u->tidq;
    if (tx_send_tid_queue_depth(t, 0) == 0)
        return TX_SEQ_FAIL_NO_WORK;
    if (t == nullptr)
        return 0;
    if (t->tx != nullptr && (t->tx->pause.sched_flags & WAL_TID_PAUSE_SF_SENDN) && t->sendn_frms_allowed == 0) {
        if (WAL_TID_NO(t) == TX_SEQ_TID_MGMT_LAST)
            sp->no_allowance_mgmt++;
        else
            sp->no_allowance++;
        return TX_SEQ_FAIL_NO_ALLOWANCE;
    }
    const uint32_t f = __atomic_load_n(&t->flags, __ATOMIC_SEQ_CST);
    const bool allow_paused = (c->cmd_flags & SCHED_CMD_B_ALLOW_PAUSED) != 0;
    if (((f & WAL_TID_F_PAUSED_ONLY) && !allow_paused) || (!(f & WAL_TID_F_PAUSED_OK) && allow_paused))
        return TX_SEQ_FAIL_PAUSE_RULES;
    return 0;
}

/* A sequence may be posted behind the running one: the early-post
 * switch and the queue's early-post byte are on, the first TID is a data
 * or uplink TID (0 to 16, 25 to 28) whose scheduler byte does not hold its
 * wakes, every descriptor is there and transmission is not suspended. */
bool early_post_ok(const wal_pdev *pdev, const wal_txq *txq, const seq_ctrl *s)
{
    if (!(g_wal_tx_seq_cfg.tx_flags & WAL_TX_SEQ_TXF_EARLY_POST) || !txq->early_post ||
        !(s->seq_ctrl_flags & SEQ_F_ALL_DESC) || s->num_users == 0 || s->users[0] == nullptr)
        return false;
    const wal_tid *t = s->users[0];
    const uint32_t no = WAL_TID_NO(t);
    if (!(no <= 16 || (no >= 25 && no <= 28)) || (t->sched_byte & (1u << 5)))
        return false;
    const tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    return c == nullptr || !(__atomic_load_n(&c->flags, __ATOMIC_SEQ_CST) & TX_CTX_F_RING_PAUSED);
}

/* Step 7's parking conditions: the parking switch is on, the schedule is
 * a data schedule (type 0 without flag bits 10 and 19, or type 1 or 2)
 * without per-peer rounds or flag bit 6, and its first TID is a data TID
 * (0 to 16) or TID 17 with fewer than 0x4000 frames queued. */
bool parkable(const seq_ctrl *s, const sched_cmd *c)
{
    if (!(g_wal_tx_seq_cfg.feature & WAL_TX_SEQ_FEAT_PARK))
        return false;
    const uint32_t t = c->sched_seq_type;
    const bool type_ok = (t == 0 && !(c->flags1 & (1u << 10 | 1u << 19))) || t == 1 || t == 2;
    if (!type_ok || (c->flags1 & (SCHED_CMD_F1_PER_PEER_ROUNDS | 1u << 6)) || s->num_users == 0 ||
        s->users[0] == nullptr)
        return false;
    const wal_tid *tid = s->users[0];
    const uint32_t no = WAL_TID_NO(tid);
    return no <= 16 || (no == 17 && tx_send_tid_queue_depth(tid, 0) < 0x4000u);
}

/* The list names a self-generated PPDU. */
bool has_selfgen(const seq_ctrl *s)
{
    for (uint32_t i = 0; i < s->seq_len; i++)
        if (SEQ_CMD_TYPE(s->cmds[i][0]) <= SEQ_CMD_SELFGEN_LAST)
            return true;
    return false;
}

void init_elem(seq_ctrl *s, sched_cmd *c, wal_txq *txq, tx_seq_pdev *sp)
{
    const uint8_t sub = s->sub_ring_id;
    memset(s, 0, sizeof(*s));
    s->sub_ring_id = sub;
    s->ppdu_head = nullptr;
    s->ppdu_tail_link = &s->ppdu_head;
    for (uint32_t l = 0; l < 2; l++) {
        s->state.desc_head[l] = nullptr;
        s->state.desc_tail[l] = &s->state.desc_head[l];
    }
    s->state.seq_completion_status = 0;
    s->sched_cmd = c;
    g_last_built = s;
    s->users = s->user_tbl;
    s->sched_users = s->sched_user_tbl;
    s->sched_tag = c->sched_tag;
    s->bw_value = 7;
    s->bw = 7;
    txq->outstanding_seqs++;
    if (txq->txqid >= 13 && txq->txqid <= 15)
        sp->twt_seqs++;
    const uint32_t t = c->sched_seq_type;
    s->seq_mode = (t == 0 || t == 16) ? 0u : (g_wal_tx_seq_cfg.tx_flags & WAL_TX_SEQ_TXF_MODE4) ? 4u : 1u;
}

}  // namespace

uint32_t tx_send_seq_first_post_ppdus(const sched_cmd *c)
{
    if (c == nullptr)
        return 0;
    const uint32_t t = c->sched_seq_type;
    /* The builders that set the batch again. */
    if (t == 12)
        return 1;
    if (t == 15)
        return (c->flags1 & SCHED_CMD_F1_MULTI_PPDU_ALT) ? 2u : 1u;
    const uint32_t b = cmd_batch(c, false);
    if ((t == 4 || t == 5) && c->num_users > 1 && (c->flags1 & (1u << 24)))
        return 3;
    return b != 0 ? b : 1u;
}

void tx_send_seq_construct_sequence(wal_pdev *pdev, wal_txq *txq, sched_cmd *cmd)
{
    tx_seq_pdev *sp = tx_seq_pdev_get(tx_send_ctx_get(pdev));
    if (sp == nullptr || txq == nullptr || cmd == nullptr)
        return;
    sp->builds++;
    seq_ctrl *s = nullptr;
    uint32_t cls = 0;
    tx_send_trace_sched_cmd(pdev, txq, cmd);
    if ((int32_t)cmd->txq_id != (int32_t)txq->txqid) {
        cmnos_error_trace_record();
        sp->wrong_queue++;
        cls = TX_SEQ_FAIL_WRONG_QUEUE;
    } else if (!tx_seq_sched_cmd_allowed(pdev, txq, cmd)) {
        cls = TX_SEQ_FAIL_REFUSED;
    } else {
        s = tx_seq_pool_take(txq);
        if (s == nullptr && txq->parked != nullptr) {
            seq_ctrl *p = txq->parked;
            sched_cmd *pc = p->sched_cmd;
            tx_send_seq_free_ppdus(sp, p, txq);
            tx_seq_free(txq, p);
            txq->parked = nullptr;
            sp->parked_reused++;
            report(txq, pc, TX_SEQ_COMPL_F_UNRUN, 3);
            s = tx_seq_pool_take(txq);
        }
        if (s == nullptr) {
            cmnos_error_trace_record();
            sp->pool_empty++;
            cls = TX_SEQ_FAIL_NO_ELEM;
        }
    }
    if (s != nullptr) {
        init_elem(s, cmd, txq, sp);
        /* 4: the users, in list order. */
        const uint32_t t = cmd->sched_seq_type;
        const bool needs_work = !(t >= 7 && t <= 10) && !(t >= 12 && t <= 14) && t != 17;
        uint32_t n = 0;
        for (sched_user_rec *u = cmd->users; u != nullptr && n < WAL_TX_SEQ_MAX_USERS; u = u->next) {
            s->user_tbl[n] = u->tidq;
            s->sched_user_tbl[n] = u;
            u->user_idx = (uint8_t)n;
            prepare_user(&s->uinfo[n], u, n, (t == 4 || t == 5) && cmd->ru_sig.n_sub != 0);
            if (needs_work && cls == 0)
                cls = user_work_class(u, cmd, sp);
            n++;
        }
        s->num_users = s->num_users_copy = (uint8_t)n;
        if (cls == 0) {
            /* 5 to 7. */
            s->post_batch = 1;
            s->repost_batch = 0;
            batch_rules(s, cmd, txq);
            if (!combined_bsrp(s, cmd) || !build_list(pdev, s, cmd) || !common_tail(s, cmd)) {
                WLAN_LOG(TX_SEQ_LOG_MODULE,
                         TX_SEQ_LOG_ERR,
                         "tx_send_seq_construct_sequence: sched_id=0x%x type %d, command list over %d",
                         cmd->sched_id,
                         cmd->sched_seq_type,
                         WAL_TXSEND_MAX_SEQLEN);
                cmnos_error_trace_record();
                sp->list_full++;
                cls = TX_SEQ_FAIL_TOO_LONG;
            }
            if (t == 6)
                s->repost_batch = s->post_batch > s->seq_len ? s->post_batch : s->seq_len;
        }
        if (cls == 0 && has_selfgen(s))
            (void)wal_tx_selfgen_seq_prepare(pdev, s);
        if (cls == 0) {
            /* 8: descriptors. */
            if (tx_send_alloc_seq_ppdus(s, sp))
                s->seq_ctrl_flags |= SEQ_F_ALL_DESC;
            /* 9: post or queue. */
            if (txq->seq_head == nullptr) {
                const uint32_t r = tx_seq_send_post_ppdu(pdev, s, txq, s->post_batch, 0);
                if (r == TX_SEQ_POST_NO_ROOM)
                    tx_seq_list_push_head(txq, s);
                else if (r != TX_SEQ_POST_OK)
                    cls = TX_SEQ_FAIL_POST;
            } else if (early_post_ok(pdev, txq, s)) {
                /* Behind the running sequence: its PPDUs are prepared and
                 * held now (post state 1), or, on a queue with per-slot
                 * rings, posted to its own ring. */
                if (!txq->per_slot_rings || (cmd->early_post & 0x1u)) {
                    s->state.post_state = 1;
                    s->post_flags = (uint8_t)(s->post_flags & ~SEQ_PF_NO_QUEUE);
                } else {
                    s->state.post_state = 0;
                    s->post_flags = (uint8_t)(s->post_flags | SEQ_PF_NO_QUEUE);
                }
                const uint32_t r = tx_seq_send_post_ppdu(pdev, s, txq, s->post_batch, 0);
                if (r != TX_SEQ_POST_OK && s->state.seq_cmds_posted == 0) {
                    s->state.post_state = 0;
                    s->post_flags = (uint8_t)(s->post_flags & ~SEQ_PF_NO_QUEUE);
                }
                if (r == TX_SEQ_POST_REFUSED && s->state.seq_cmds_posted == 0) {
                    cls = TX_SEQ_FAIL_POST;
                } else {
                    sp->early_posts++;
                    tx_seq_list_append(txq, s);
                }
            } else {
                s->state.post_state = 0;
                s->post_flags = (uint8_t)(s->post_flags & ~SEQ_PF_NO_QUEUE);
                tx_seq_list_append(txq, s);
            }
        }
        if (cls == 0)
            return;
        sp->build_fails++;
        tx_seq_release(sp, txq, s);
    } else {
        sp->build_fails++;
        tx_seq_credit_return(txq, cmd);
    }
    report(txq, cmd, TX_SEQ_COMPL_F_REFUSED, cls);
}
