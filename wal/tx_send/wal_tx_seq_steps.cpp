/*
 * Sequence step programs (see wal_tx_seq.h): the commands that tell the
 * hardware scheduler how a frame exchange runs, appended by the sequence
 * construction on "WLAN TAC0".
 *
 * tx_send_seq_build_steps writes the program of a data sequence: the
 * prefix and the per-PPDU-type program of the first user (3 MU response,
 * 4 MU trigger, 5 trigger), then the data end of the first matching
 * situation (single frame, QoS null, the sequence's and the command's
 * options, the ordinary data end 0x4063) and an acknowledgement step when
 * the command asks for one.  Step words: bits 0-7 the code, 8-13 a user,
 * 14 and 15 options, 16 a single-repetition mark, 20-22 a repetition
 * index, 23 no acknowledgement; every step is a plain entry of the walk.
 *
 * The MU programs keep the response indices of the sequence; they do not
 * count responding users in the pdev's and vdev's per-size statistics.
 * The current-transmit-vdev mark is not set.
 */
#include "wal/wal_tx_seq.h"

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "wal/wal_pdev.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tqm_cmn.h"

#define SEQ_STEP_DATA_END 0x4063u
#define SEQ_STEP_DATA 0x63u
#define SEQ_STEP_SINGLE 0x4003u
#define SEQ_STEP_QNULL 0x401Au
#define SEQ_STEP_B10 0xC090u
#define SEQ_STEP_B19 0xC0E3u
#define SEQ_STEP_EXTRA_TRIG 0x4004u
#define SEQ_STEP_OPT8 0x1Bu
#define SEQ_STEP_OPT5 0x22u
#define SEQ_STEP_BETWEEN 0x05u
#define SEQ_STEP_ACK 0x14016u
#define SEQ_STEP_ACK_ALT 0x14017u
#define SEQ_STEP_END_1 0x1018015u
#define SEQ_STEP_END_2 0x2018015u
#define SEQ_STEP_END_MU_TRIG 0x2018014u
#define SEQ_STEP_REP_MANY 0x90000u
#define SEQ_STEP_REP_ONE 0x10000u
#define SEQ_STEP_USER(u) (((uint32_t)(u)&0x3Fu) << 8)
#define SEQ_STEP_REP(k) (((uint32_t)(k)&0x7u) << 20)
#define SEQ_STEP_NO_ACK (1u << 23)
#define SEQ_STEP_EXTENDED (1u << 18)

tx_seq_steps_cfg g_tx_seq_steps_cfg = {1, 0, 8, 0, 0};

namespace {

bool step(seq_ctrl *s, uint32_t w) { return tx_seq_cmd_append(s, w, (uint32_t)SEQ_WALK_NEXT_FOLLOWING << 24); }

uint32_t opts(const seq_ctrl *s) { return s->sched_cmd != nullptr ? s->sched_cmd->step_opts : 0u; }
uint32_t flags1(const seq_ctrl *s) { return s->sched_cmd != nullptr ? s->sched_cmd->flags1 : 0u; }
uint32_t resp_users(const seq_ctrl *s) { return s->sched_cmd != nullptr ? s->sched_cmd->resp_users : 0u; }
uint32_t trig_users(const seq_ctrl *s) { return s->sched_cmd != nullptr ? s->sched_cmd->trig_users : 0u; }
uint32_t reps(const seq_ctrl *s) { return (opts(s) >> SCHED_CMD_S_REPS_SHIFT) & SCHED_CMD_S_REPS_MASK; }

void note_resp(seq_ctrl *s)
{
    s->steps.last_resp_idx = (uint8_t)(s->seq_len - 1u);
    if (s->steps.max_resp_idx < s->steps.last_resp_idx)
        s->steps.max_resp_idx = s->steps.last_resp_idx;
    if (s->steps.max_resp_idx < s->steps.min_resp_idx)
        s->steps.max_resp_idx = s->steps.min_resp_idx;
}

/* The repetitions of a trigger program: code per repetition with k in bits
 * 20-22 and 0x05 between (the single form for one). */
bool repetitions(seq_ctrl *s, uint32_t code, uint32_t n)
{
    if (n == 1)
        return step(s, code | SEQ_STEP_REP_ONE);
    for (uint32_t k = 0; k < n; k++) {
        if (k != 0 && !step(s, SEQ_STEP_BETWEEN))
            return false;
        if (!step(s, code | SEQ_STEP_REP_MANY | SEQ_STEP_REP(k)))
            return false;
        note_resp(s);
    }
    return true;
}

/* A response program longer than its minimum marks its first step. */
void mark_extended(seq_ctrl *s, uint32_t first, uint32_t min_len)
{
    if (s->seq_len - first > min_len && first < s->seq_len)
        s->cmds[first][0] |= SEQ_STEP_EXTENDED;
}

/* Step 4: the data end of the first matching situation. */
bool data_end(seq_ctrl *s)
{
    const uint32_t f = flags1(s), o = opts(s), m = s->seq_mode;
    if (f & (1u << 17)) {
        s->steps.resp_mode = 0, s->steps.tries = 0, s->steps.last_resp_idx = 0;
        return step(s, SEQ_STEP_SINGLE);
    }
    if (f & (1u << 16)) {
        s->steps.resp_mode = 0, s->steps.tries = 0, s->steps.last_resp_idx = 0;
        return step(s, SEQ_STEP_QNULL);
    }
    if (m & (1u << 1))
        return step(s, SEQ_STEP_DATA) && step(s, SEQ_STEP_SINGLE);
    if (f & (1u << 10))
        return step(s, SEQ_STEP_DATA) && step(s, SEQ_STEP_B10);
    if (f & (1u << 19))
        return step(s, SEQ_STEP_B19);
    if (s->steps.flags & SEQ_STEPS_F_EXTRA_TRIG)
        return step(s, SEQ_STEP_EXTRA_TRIG | ((uint32_t)g_tx_seq_steps_cfg.extra_trig_val & 7u) << 22) &&
               step(s, SEQ_STEP_DATA_END);
    if ((m & (1u << 8)) && s->seq_len <= 12)
        return step(s, SEQ_STEP_DATA_END) && step(s, SEQ_STEP_OPT8);
    if (m & (1u << 9))
        return step(s, SEQ_STEP_DATA);
    if ((o & SCHED_CMD_S_OPT5) && s->seq_len <= 12)
        return step(s, SEQ_STEP_DATA_END) && step(s, SEQ_STEP_OPT5);
    return step(s, SEQ_STEP_DATA_END);
}

bool ack_step(seq_ctrl *s, uint32_t code)
{
    const uint32_t u = tx_send_seq_first_resp_user(s);
    uint32_t w = code | SEQ_STEP_USER(u) | 0x80u;
    if (opts(s) & SCHED_CMD_S_NO_ACK)
        w |= SEQ_STEP_NO_ACK;
    if (!step(s, w))
        return false;
    note_resp(s);
    return true;
}

}  // namespace

uint32_t tx_send_seq_first_resp_user(const seq_ctrl *seq)
{
    const uint32_t m = resp_users(seq);
    for (uint32_t u = 0; u < seq->num_users && u < 16; u++)
        if (m & (1u << u))
            return u;
    return 0;
}

bool tx_send_seq_build_steps(wal_pdev *pdev, sched_user_rec *user, seq_ctrl *seq)
{
    (void)user;
    const sched_cmd *c = seq->sched_cmd;
    const uint32_t o = opts(seq);
    /* 1: the prefix and the per-PPDU-type program. */
    if (c != nullptr && (c->flags2 & (1u << 21)) && !tx_send_seq_prefix_steps(seq))
        return false;
    bool ok = true;
    switch (seq->steps.ppdu_type) {
    case 3: ok = tx_send_seq_steps_mu_resp(pdev, seq); break;
    case 4: ok = tx_send_seq_steps_mu_trigger(pdev, seq); break;
    case 5: ok = tx_send_seq_steps_trigger(pdev, seq); break;
    default: break;
    }
    if (!ok)
        return false;
    /* 2: a command whose program ends with its per-type part. */
    if (o & SCHED_CMD_S_STEPS_DONE)
        return true;
    /* 3: the response tail, or the data-end index. */
    if (o & SCHED_CMD_S_RESP_TAIL) {
        if (!tx_send_seq_steps_resp_tail(seq))
            return false;
    } else {
        seq->steps.data_end_idx = seq->seq_len;
    }
    /* 4 and 5. */
    if (!data_end(seq))
        return false;
    if ((o & SCHED_CMD_S_ACK) && !(flags1(seq) & (1u << 0)) && !(flags1(seq) & (3u << 16))) {
        const uint32_t u = tx_send_seq_first_resp_user(seq);
        const uint8_t kind = u < WAL_TX_SEQ_MAX_USERS ? seq->uinfo[u].user_kind : 0u;
        return kind == 5 ? tx_send_seq_ack_step_alt(seq) : tx_send_seq_ack_step(seq);
    }
    return true;
}

bool tx_send_seq_ack_step(seq_ctrl *seq) { return ack_step(seq, SEQ_STEP_ACK); }

bool tx_send_seq_ack_step_alt(seq_ctrl *seq) { return ack_step(seq, SEQ_STEP_ACK_ALT); }

bool tx_send_seq_prefix_steps(seq_ctrl *seq)
{
    if (!g_tx_seq_steps_cfg.prefix_enabled)
        return true;
    if (!step(seq, SEQ_STEP_BETWEEN))
        return false;
    seq->steps.resp_mode = 3;
    return resp_users(seq) != 0 ? tx_send_seq_ack_step(seq) : tx_send_seq_end_step(seq);
}

bool tx_send_seq_end_step(seq_ctrl *seq)
{
    return step(seq, (opts(seq) & SCHED_CMD_S_END_ALT) ? SEQ_STEP_END_2 : SEQ_STEP_END_1);
}

bool tx_send_seq_steps_resp_tail(seq_ctrl *seq)
{
    seq->steps.data_end_idx = seq->seq_len;
    return step(seq, SEQ_STEP_DATA_END);
}

bool tx_send_seq_steps_mu_resp(wal_pdev *pdev, seq_ctrl *seq)
{
    (void)pdev;
    if (seq->steps.ppdu_type != 3)
        return true;
    const uint32_t first = seq->seq_len, m = resp_users(seq);
    bool any = false;
    for (uint32_t u = 0; u < seq->num_users && u < 16; u++) {
        if (!(m & (1u << u)))
            continue;
        if (!any) {
            if (!step(seq, SEQ_STEP_USER(u)) || !step(seq, SEQ_STEP_USER(u) + 0x4001u))
                return false;
            any = true;
        } else if (!step(seq, SEQ_STEP_USER(u) + 0x4002u)) {
            return false;
        }
        note_resp(seq);
    }
    if (any && (flags1(seq) & SCHED_CMD_F1_SEQ_TAIL)) {
        if (seq->steps.max_resp_idx > g_tx_seq_steps_cfg.mu_resp_max_idx)
            seq->steps.max_resp_idx = g_tx_seq_steps_cfg.mu_resp_max_idx;
        seq->steps.flags |= SEQ_STEPS_F_MU_RESP;
    }
    mark_extended(seq, first, 2);
    return true;
}

bool tx_send_seq_steps_trigger(wal_pdev *pdev, seq_ctrl *seq)
{
    (void)pdev;
    const uint32_t n = reps(seq);
    if (!step(seq, 0x09u))
        return false;
    if (n == 0) {
        if (!step(seq, 0x400Au))
            return false;
    } else if (!step(seq, 0x0Au) || !repetitions(seq, 0x93u, n)) {
        return false;
    }
    return tx_send_seq_end_step(seq);
}

bool tx_send_seq_steps_mu_trigger(wal_pdev *pdev, seq_ctrl *seq)
{
    (void)pdev;
    const uint32_t first = seq->seq_len, m = resp_users(seq), t = trig_users(seq);
    bool untriggered = false;
    for (uint32_t u = 0; u < seq->num_users && u < 16; u++) {
        if (!(m & (1u << u)))
            continue;
        const bool trig = (t & (1u << u)) != 0;
        const uint32_t code = trig ? 0x07u : !untriggered ? 0x4008u : 0x4002u;
        if (!step(seq, code | SEQ_STEP_USER(u)))
            return false;
        untriggered = untriggered || !trig;
        note_resp(seq);
    }
    const uint32_t n = reps(seq) != 0 ? reps(seq) : 1u;
    if (!step(seq, 0x08u) || !repetitions(seq, 0x92u, n))
        return false;
    mark_extended(seq, first, 2);
    return step(seq, SEQ_STEP_END_MU_TRIG);
}

/* ---- the per-user TQM update ------------------------------------------------------------------- */

namespace {

wal_tqm_cmdq *cmdq_of(uint32_t second)
{
    return wal_tqm_cmdq_of_thread(cmnos_thread_get_current_id(), second ? 1u : 0u);
}

uint32_t tqm_mpduq_update(wal_pdev *pdev, wal_tid *tid, uint32_t count, uint32_t second)
{
    (void)pdev;
    wal_tqm_cmdq *cmdq = cmdq_of(second);
    if (cmdq == nullptr || tid == nullptr)
        return 1;
    wal_tqm_remove_mpdus(cmdq, tid, 0, 0, count, 0, 0, 0);
    return 0;
}

uint32_t tqm_follow_up(wal_pdev *pdev, uint32_t queue, uint32_t link, uint32_t count, uint32_t second)
{
    wal_tqm_cmdq *cmdq = cmdq_of(second);
    if (cmdq == nullptr)
        return 1;
    return wal_tqm_send_cmd(cmdq, WAL_TQM_SUB_TXQ_UPDATE, queue, link, count, 0, 0, pdev, 0, WAL_TQM_DST_CHIP_NONE) == 0
               ? 0u
               : 1u;
}

}  // namespace

tx_seq_tqm_ops g_tx_seq_tqm_ops = {tqm_mpduq_update, tqm_follow_up};
volatile uint32_t g_tx_seq_tqm_pending;
uint32_t g_tx_seq_tqm_pending_cnt;

uint32_t tx_send_seq_user_tqm_update(wal_pdev *pdev, wal_txq *q, seq_ctrl *seq, uint32_t dbl, uint32_t second)
{
    if (q == nullptr || seq == nullptr || seq->num_users != 1 || seq->users == nullptr || seq->users[0] == nullptr) {
        cmnos_error_trace_record();
        return 0;
    }
    const uint32_t base = (uint32_t)q->hwq_num * 8u + (seq->sub_ring_id & 3u);
    const uint32_t dis = g_tx_seq_steps_cfg.tqm_disable;
    if (base + 4 < 32 && (dis & (1u << base | 1u << (base + 2) | 1u << (base + 4))))
        return 0;
    uint32_t count = seq->sendn_frms_tried;
    if (dbl)
        count *= 2;
    wal_tid *tid = seq->users[0];
    uint32_t issued = 0;
    if (g_tx_seq_tqm_ops.mpduq_update(pdev, tid, count, second) == 0)
        issued++;
    /* The link bit: the pdev's MAC. */
    const uint32_t link = pdev != nullptr ? 1u << (pdev->mac_id & 7u) : 0u;
    if (g_tx_seq_tqm_ops.follow_up(pdev, q->hwq_num, link, count, second) == 0) {
        issued++;
        __atomic_fetch_or(&g_tx_seq_tqm_pending, 1u << (q->hwq_num & 31u), __ATOMIC_SEQ_CST);
        g_tx_seq_tqm_pending_cnt++;
    } else {
        cmnos_error_trace_record();
    }
    return issued;
}
