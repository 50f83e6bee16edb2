/*
 * The step programs of transmit sequences: what tx_send_seq_build_steps
 * appends for each situation of its schedule command and first user.
 */
#include <gtest/gtest.h>

#include <vector>

#include "wal/wal_peer.h"
#include "wal/wal_tx_seq.h"

namespace {

// Holds a sequence with its command and runs the real step builder on them, with null for the
// other two arguments. The tests set fields on the pair first, then call build() and compare the
// first word of each step.
struct Built {
    seq_ctrl seq{};
    sched_cmd cmd{};

    // The sequence points at the command inside the same object, so a copied Built would still
    // refer to the original's command.
    Built() { seq.sched_cmd = &cmd; }

    std::vector<uint32_t> build(bool expect_ok = true)
    {
        EXPECT_EQ(tx_send_seq_build_steps(nullptr, nullptr, &seq), expect_ok);
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < seq.seq_len; i++) {
            out.push_back(seq.cmds[i][0]);
            // The whole second word is compared, so a step with a condition in its lower bits
            // fails here even if its first word matches.
            EXPECT_EQ(seq.cmds[i][1], (uint32_t)SEQ_WALK_NEXT_FOLLOWING << 24) << "step " << i << " is plain";
        }
        return out;
    }
};

using Steps = std::vector<uint32_t>;

TEST(TxSeqSteps, DataEndOfEachSituation)
{
    struct row {
        const char *name;
        uint32_t flags1, seq_mode, opts;
        Steps want;
    };
    // Each row sets only what differs from the ordinary case. 3u << 16 sets bits 16 and 17
    // together and gives the step of bit 17 alone, 0x4003, not the 0x401A of bit 16. The
    // single-frame row also asks for an ack, yet no ack step follows. Without acknowledgement, the
    // ack step gains bit 23: 0x14096 becomes 0x814096.
    const row rows[] = {
        {"ordinary", 0, 0, 0, {0x4063}},
        {"single frame", 1u << 17, 0, SCHED_CMD_S_ACK, {0x4003}},
        {"single frame wins over qnull", 3u << 16, 0, 0, {0x4003}},
        {"qnull", 1u << 16, 0, 0, {0x401A}},
        {"sequence option 1", 0, 1u << 1, 0, {0x63, 0x4003}},
        {"flag 10", 1u << 10, 0, 0, {0x63, 0xC090}},
        {"flag 19", 1u << 19, 0, 0, {0xC0E3}},
        {"option 8", 0, 1u << 8, 0, {0x4063, 0x1B}},
        {"option 9", 0, 1u << 9, 0, {0x63}},
        {"command option 5", 0, 0, SCHED_CMD_S_OPT5, {0x4063, 0x22}},
        {"ack", 0, 0, SCHED_CMD_S_ACK, {0x4063, 0x14096}},
        {"ack without acknowledgement", 0, 0, SCHED_CMD_S_ACK | SCHED_CMD_S_NO_ACK, {0x4063, 0x814096}},
        {"ack not for multi-PPDU", SCHED_CMD_F1_MULTI_PPDU, 0, SCHED_CMD_S_ACK, {0x4063}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh pair per row, because the builder appends behind the steps already counted in
        // seq_len.
        Built b;
        b.seq.num_users = 1;
        b.cmd.flags1 = r.flags1;
        b.seq.seq_mode = r.seq_mode;
        b.cmd.step_opts = r.opts;
        EXPECT_EQ(b.build(), r.want);
    }
}

TEST(TxSeqSteps, AckStepNamesTheFirstRespondingUserAndItsKind)
{
    Built b;
    b.seq.num_users = 4;
    // The lowest set bit of 0b1100 is 2, so user 2 is named in the step's bits from 8 up, and its
    // record is the one given a kind. The expected word is 0x14297; its low byte is 0x97, where
    // the table above has 0x96 for kind 0.
    b.cmd.resp_users = 0b1100;
    b.seq.uinfo[2].user_kind = 5;
    b.cmd.step_opts = SCHED_CMD_S_ACK;
    EXPECT_EQ(b.build(), (Steps{0x4063, 0x14017 | 2u << 8 | 0x80u}));
    EXPECT_EQ(b.seq.steps.data_end_idx, 0);
    EXPECT_EQ(b.seq.steps.last_resp_idx, 1);
}

TEST(TxSeqSteps, ExtraTriggerPrecedesTheDataEnd)
{
    Built b;
    // The configuration is global, so it is put back at the end. EXPECT lets the test run on after
    // a mismatch, whereas a failing ASSERT would return before the restore.
    const uint8_t saved = g_tx_seq_steps_cfg.extra_trig_val;
    g_tx_seq_steps_cfg.extra_trig_val = 5;
    b.seq.steps.flags = SEQ_STEPS_F_EXTRA_TRIG;
    EXPECT_EQ(b.build(), (Steps{0x4004u | 5u << 22, 0x4063}));
    g_tx_seq_steps_cfg.extra_trig_val = saved;
}

TEST(TxSeqSteps, TriggerProgramRepeatsWithItsIndex)
{
    struct row {
        uint32_t reps;
        Steps want;
    };
    // The repetition index sits from bit 20 up, and 0x05 stands between repetitions but not after
    // the last. A single repetition drops bit 19 (0x10093 instead of 0x90093). With none, the 0x0A
    // step itself carries bit 14 and becomes 0x400A.
    const row rows[] = {
        {3, {0x09, 0x0A, 0x90093, 0x05, 0x90093 | 1u << 20, 0x05, 0x90093 | 2u << 20, 0x1018015, 0x4063}},
        {1, {0x09, 0x0A, 0x10093, 0x1018015, 0x4063}},
        {0, {0x09, 0x400A, 0x1018015, 0x4063}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.reps);
        Built b;
        b.seq.steps.ppdu_type = 5;
        b.cmd.step_opts = r.reps << SCHED_CMD_S_REPS_SHIFT;
        EXPECT_EQ(b.build(), r.want);
    }
    Built alt;
    alt.seq.steps.ppdu_type = 5;
    // Compared with the zero-repetition row, these options drop the closing 0x4063 and turn
    // 0x1018015 into 0x2018015.
    alt.cmd.step_opts = SCHED_CMD_S_END_ALT | SCHED_CMD_S_STEPS_DONE;
    EXPECT_EQ(alt.build(), (Steps{0x09, 0x400A, 0x2018015}));
}

TEST(TxSeqSteps, MuResponseAndMuTriggerPrograms)
{
    Built r;
    r.seq.num_users = 3;
    r.seq.steps.ppdu_type = 3;
    // Users 1 and 2 respond, so no step names user 0.
    r.cmd.resp_users = 0b110;
    r.cmd.step_opts = SCHED_CMD_S_STEPS_DONE;
    /* Three steps against a minimum of two: the first is marked extended. */
    EXPECT_EQ(r.build(), (Steps{0x100 | 1u << 18, 0x4101, 0x4202}));
    EXPECT_EQ(r.seq.steps.max_resp_idx, 2);

    Built t;
    t.seq.num_users = 3;
    t.seq.steps.ppdu_type = 4;
    t.cmd.resp_users = 0b111;
    t.cmd.trig_users = 0b001;
    // Two repetitions give 0x90092 with index 0 and then index 1, separated by one 0x05.
    t.cmd.step_opts = SCHED_CMD_S_STEPS_DONE | 2u << SCHED_CMD_S_REPS_SHIFT;
    EXPECT_EQ(t.build(), (Steps{0x07 | 1u << 18, 0x4108, 0x4202, 0x08, 0x90092, 0x05, 0x90092 | 1u << 20, 0x2018014}));
}

TEST(TxSeqSteps, PrefixComesFirstAndSetsTheMuResponseMode)
{
    Built b;
    b.cmd.flags2 = 1u << 21;
    EXPECT_EQ(b.build(), (Steps{0x05, 0x1018015, 0x4063}));
    EXPECT_EQ(b.seq.steps.resp_mode, 3);
    const uint8_t saved = g_tx_seq_steps_cfg.prefix_enabled;
    g_tx_seq_steps_cfg.prefix_enabled = 0;
    // The first pair already holds three steps, so the disabled case needs an empty list.
    Built off;
    off.cmd.flags2 = 1u << 21;
    EXPECT_EQ(off.build(), (Steps{0x4063}));
    g_tx_seq_steps_cfg.prefix_enabled = saved;
}

TEST(TxSeqSteps, AListWithoutRoomFails)
{
    Built b;
    // One entry is left, so the second of the two steps finds no room. The builder is called
    // directly because build() would also check the entries ahead, which were never filled.
    b.seq.seq_len = WAL_TXSEND_MAX_SEQLEN - 1;
    b.seq.seq_mode = 1u << 1; /* two steps */
    EXPECT_FALSE(tx_send_seq_build_steps(nullptr, nullptr, &b.seq));
}

/* The per-user TQM update after a single-user sequence. */
std::vector<uint32_t> g_tqm_calls;
// Packs a call into one word: tag 1 from bit 16, the second argument from bit 8, the count below.
// A count of 10 with a zero second argument is recorded as 0x1000A.
uint32_t fake_mpduq(wal_pdev *, wal_tid *, uint32_t count, uint32_t second)
{
    g_tqm_calls.push_back(1u << 16 | second << 8 | count);
    return 0;
}
// Same packing with tag 2 and the queue from bit 8, so queue 2 with a count of 10 reads 0x2020A.
// The tags let the test check the order of the two calls.
uint32_t fake_follow(wal_pdev *, uint32_t queue, uint32_t, uint32_t count, uint32_t)
{
    g_tqm_calls.push_back(2u << 16 | queue << 8 | count);
    return 0;
}

TEST(TxSeqSteps, UserTqmUpdateOfADisabledQueueIssuesNothing)
{
    const tx_seq_tqm_ops saved = g_tx_seq_tqm_ops;
    const uint32_t saved_dis = g_tx_seq_steps_cfg.tqm_disable;
    g_tx_seq_tqm_ops = {fake_mpduq, fake_follow};
    wal_txq q{};
    q.hwq_num = 2;
    wal_tid tid{};
    wal_tid *users[1] = {&tid};
    seq_ctrl s{};
    s.num_users = 1;
    s.users = users;
    s.sub_ring_id = 1;
    // Five tried frames appear as a count of 10 in both calls.
    s.sendn_frms_tried = 5;
    struct row {
        uint32_t disable;
        uint32_t issued;
    };
    /* Queue 2, sub-ring 1: bits 17, 19 and 21. */
    for (const row &r :
         {row{1u << 17, 0}, row{1u << 19, 0}, row{1u << 21, 0}, row{1u << 16 | 1u << 18, 2}, row{0, 2}}) {
        SCOPED_TRACE(r.disable);
        g_tqm_calls.clear();
        g_tx_seq_steps_cfg.tqm_disable = r.disable;
        // The return value is the number of calls issued: a matching disable bit stops both, while
        // bits 16 and 18 leave this queue and sub-ring alone.
        EXPECT_EQ(tx_send_seq_user_tqm_update(nullptr, &q, &s, 1, 0), r.issued);
        EXPECT_EQ(g_tqm_calls.size(), r.issued);
        if (r.issued == 2) {
            EXPECT_EQ(g_tqm_calls[0], 1u << 16 | 10u) << "the count doubled";
            EXPECT_EQ(g_tqm_calls[1], 2u << 16 | 2u << 8 | 10u);
            EXPECT_TRUE(g_tx_seq_tqm_pending & (1u << 2));
        }
    }
    /* A sequence of two users gets no update. */
    s.num_users = 2;
    g_tqm_calls.clear();
    // The last row left the disable word at 0, so the disable bits are not what stops this update.
    EXPECT_EQ(tx_send_seq_user_tqm_update(nullptr, &q, &s, 0, 0), 0u);
    EXPECT_TRUE(g_tqm_calls.empty());
    g_tx_seq_tqm_ops = saved;
    g_tx_seq_steps_cfg.tqm_disable = saved_dis;
}

}  // namespace
