// Transmit sequences on "WLAN TAC0": schedule commands of a queue become
// sequences, their command lists are walked and posted and the queue's
// hardware command ring is kicked (the hardware scheduler model counts
// the head writes), refused commands and released sequences come back to
// the scheduler through its completion ring, and PPDUs handed to the
// hardware queue raise the counters the completion gives back.
#include <gtest/gtest.h>

#include "chips/int/tx_ppdu_desc.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "chips/int/tx_mpdu.h"
#include "hw/hw_air.h"
#include "hw/hw_hwsch.h"
#include "hw/hw_model.h"
#include "hw/hw_rx_status.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/util/ring_if.h"
#include "sched/sched_algo_compl.h"
#include "sched/sched_algo_compl_testing.h"
#include "tests/support/air_uplink.h"
#include "tests/support/sched_algo_credit_return_double.h"
#include "tests/support/sched_trigger_fixture.h"
#include "tests/support/selfgen_rig.h"
#include "tests/support/shell.h"
#include "tests/support/tx_seq_cmd.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_isr.h"
#include "wal/wal_tx_send.h"
#include "wal/wal_tx_send_ppdu.h"
#include "wal/wal_tx_send_selfgen.h"
#include "wal/wal_tx_seq.h"
#include "wal/wal_tx_seq_testing.h"
#include "wal/wal_tx_tid_acct.h"
#include "whal/whal_hwsch.h"
#include "whal/whal_tsf.h"
#include "whal/whal_xmit.h"
#include "whal/whal_xmit_tlv.h"

namespace {

using namespace sched_trigger_test;
using wal_test::logs_since;

constexpr uint32_t kPos = 1; /* BE */

/* The PPDU post as the sequences see it: each call recorded, answered
 * with the result a test sets (or its answer callback's). */
struct post_double {
    uint32_t calls = 0;
    uint32_t last_idx = 0;
    seq_ctrl *last_seq = nullptr;
    uint32_t result = TX_SEQ_POST_OK;
    uint32_t (*answer)(seq_ctrl *seq, uint32_t idx) = nullptr;
} g_dbl;

uint32_t dbl_post(wal_pdev *, seq_ctrl *seq, void *, wal_txq *, uint32_t idx)
{
    g_dbl.calls++;
    g_dbl.last_idx = idx;
    g_dbl.last_seq = seq;
    return g_dbl.answer != nullptr ? g_dbl.answer(seq, idx) : g_dbl.result;
}

void reset_posts() { g_dbl = post_double{}; }

class TxSeqTest : public TxSchedTest {
protected:
    tx_send_ctx *tx = nullptr;
    tx_seq_pdev *sp = nullptr;
    wal_txq *q = nullptr;
    wal_tid *tid = nullptr;
    sched_user_rec users[8] = {};
    sched_cmd cmd{};

    void SetUp() override
    {
        TxSchedTest::SetUp();
        if (HasFatalFailure())
            return;
        hw_hwsch::install();
        reset_posts();
        g_tx_seq_post_ops.post_ppdu = dbl_post;
        g_wal_tx_seq_cfg = wal_tx_seq_cfg{};
        wlan_dbg_trace_init();
        wlan_dbg_trace_set_module_mask(0, 0xFFFFFFFFu);
        wlan_dbg_trace_set_category_mask(WAL_TX_TRACE_MODULE, 0xFFu);
        tx = tx_send_ctx_get(pdev);
        ASSERT_NE(tx, nullptr);
        sp = tx_seq_pdev_get(tx);
        ASSERT_NE(sp, nullptr);
        q = txq_of(kPos);
        ASSERT_NE(q, nullptr);
        ASSERT_NE(q->pool, nullptr);
        tid = tid_of(peer, 0);
        fr_prm fr = host_frame(peer, 0);
        ASSERT_EQ(enque(peer, tid, fr), 0u);
        ASSERT_GT(tx_send_tid_queue_depth(tid, 0), 0u);
        for (sched_user_rec &u : users) {
            u.tidq = tid;
            u.peer = peer;
            u.sw_peer_id = peer->sw_peer_id;
        }
        cmd = make_cmd(0, 1);
    }
    void TearDown() override
    {
        g_wal_tx_seq_cfg = wal_tx_seq_cfg{};
        g_tx_seq_post_ops.post_ppdu = tx_send_post_ppdu;
        hw_hwsch::uninstall();
        TxSchedTest::TearDown();
    }
    wal_txq *txq_of(uint32_t pos) const
    {
        const uint32_t h = tx->hwq.hwq[pos];
        return h < WAL_TX_HWQS ? &tx->hwqs[h] : nullptr;
    }
    sched_cmd make_cmd(uint32_t type, uint32_t nusers, uint32_t pos = kPos)
    {
        return tx_seq_test::make_cmd(users, type, nusers, pos);
    }
    /* The kind-1 entries of the scheduler completion ring, taken. */
    std::vector<sched_compl_cmd_rec> reports()
    {
        std::vector<sched_compl_cmd_rec> out;
        ring_if *r = tx_send_compl_ctx_get(pdev)->sched_compl_ring;
        while (const auto *e = static_cast<const sched_compl_cmd_rec *>(ring_if_get_next(r))) {
            if (e->kind == SCHED_COMPL_KIND_CMD)
                out.push_back(*e);
            ring_if_advance(r, 1, 0);
        }
        return out;
    }
    static std::vector<uint32_t> types(const seq_ctrl *s)
    {
        std::vector<uint32_t> t;
        for (uint32_t i = 0; i < s->seq_len; i++)
            t.push_back(SEQ_CMD_TYPE(s->cmds[i][0]));
        return t;
    }
    uint32_t kicks_of(const wal_txq *x, uint32_t sub = 0) const { return hw_hwsch::head_writes(x->hwq_num, sub); }
    /* Trace records with event id `id` since the ring was set up. */
    static uint32_t trace_count(uint32_t id)
    {
        const wlan_dbg_trace_ctl *c = wlan_dbg_trace_ctl_get();
        uint32_t n = 0;
        for (uint32_t i = 0; i < c->wr_cnt && i < c->num_recs; i++) {
            uint32_t w[2];
            memcpy(w, c->recs + i * WLAN_DBG_TRACE_REC_SIZE, sizeof(w));
            if (w[1] == id && (w[0] & 0xFFu) == WAL_TX_TRACE_MODULE)
                n++;
        }
        return n;
    }
    /* The data words of the records with event id `id` and `bytes` of
     * data, oldest first (the length tells records of one id apart). */
    static std::vector<std::vector<uint32_t>> traces(uint32_t id, uint32_t words)
    {
        const wlan_dbg_trace_ctl *c = wlan_dbg_trace_ctl_get();
        std::vector<std::vector<uint32_t>> out;
        for (uint32_t i = 0; i < c->wr_cnt && i < c->num_recs; i++) {
            uint32_t w[2 + WLAN_DBG_TRACE_DATA_MAX / 4] = {};
            memcpy(w, c->recs + i * WLAN_DBG_TRACE_REC_SIZE, WLAN_DBG_TRACE_REC_SIZE);
            if (w[1] == id && (w[0] & 0xFFu) == WAL_TX_TRACE_MODULE)
                out.emplace_back(w + 2, w + 2 + words);
        }
        return out;
    }
    void build(sched_cmd *c, wal_txq *x = nullptr) { tx_send_seq_construct_sequence(pdev, x ? x : q, c); }
    /* The results of the commands the sequences posted since the trace
     * ring's write count `since` (0 posted, 2 refused, 17 no room), from
     * the trace each post ends with. */
    static std::vector<uint32_t> post_results(uint32_t since)
    {
        const wlan_dbg_trace_ctl *c = wlan_dbg_trace_ctl_get();
        std::vector<uint32_t> out;
        for (uint32_t i = since; i < c->wr_cnt; i++) {
            uint32_t w[2 + 6];
            memcpy(w, c->recs + (i % c->num_recs) * WLAN_DBG_TRACE_REC_SIZE, sizeof(w));
            if (w[1] == WAL_TX_TRACE_SEQ_POST && (w[0] & 0xFFu) == WAL_TX_TRACE_MODULE && (w[7] & 0xFFu) == 6u)
                out.push_back(w[7] >> 8);
        }
        return out;
    }
};

TEST_F(TxSeqTest, ADataCommandBecomesASequenceWalkedPostedOnceAndKickedOnce)
{
    ASSERT_NE(whal_hwsch_ctx_get(0), nullptr);
    const uint32_t kick_traces = trace_count(WAL_TX_TRACE_HWQ_KICK);
    build(&cmd);
    seq_ctrl *s = q->seq_head;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->sched_cmd, &cmd);
    EXPECT_EQ(types(s), (std::vector<uint32_t>{35, 38, 39, 37}));
    EXPECT_EQ(s->cmds[0][0], 0x4063u);
    EXPECT_EQ(SEQ_CMD_TARGET(s->cmds[1][0]), 3u);
    EXPECT_EQ(SEQ_CMD_TARGET(s->cmds[3][0]), s->loop_start);
    EXPECT_EQ(g_dbl.calls, 1u);
    EXPECT_EQ(g_dbl.last_idx, 0u);
    EXPECT_EQ(s->state.seq_cmds_posted, 1u);
    EXPECT_EQ(s->posted, 1u);
    EXPECT_EQ(kicks_of(q), 1u);
    EXPECT_EQ(trace_count(WAL_TX_TRACE_HWQ_KICK), kick_traces + 1);
    EXPECT_TRUE(reports().empty());
    /* A second command waits behind the running one: nothing more posted. */
    sched_cmd c2 = cmd;
    build(&c2);
    ASSERT_NE(s->next_seq, nullptr);
    EXPECT_EQ(s->next_seq->sched_cmd, &c2);
    EXPECT_EQ(g_dbl.calls, 1u);
    EXPECT_EQ(kicks_of(q), 1u);
}

TEST_F(TxSeqTest, ATypeSixScheduleBuildsItsSoundingStepsAndTheTail)
{
    for (const bool cap : {false, true}) {
        SCOPED_TRACE(cap);
        peer->tx_seq_cap = cap ? 0x4u : 0u;
        /* Behind a running sequence the type-6 one is queued, not posted. */
        sched_cmd run = cmd;
        build(&run);
        sched_cmd c = make_cmd(6, 1);
        c.round_count = 5;
        build(&c);
        ASSERT_NE(q->seq_head, nullptr);
        seq_ctrl *s = q->seq_head->next_seq;
        ASSERT_NE(s, nullptr);
        const std::vector<uint32_t> want =
            cap ? std::vector<uint32_t>{11, 12, 13, 38, 39, 37} : std::vector<uint32_t>{11, 12, 38, 39, 37};
        EXPECT_EQ(types(s), want);
        EXPECT_EQ(c.round_count, 0u);
        EXPECT_NE(s->seq_ctrl_flags & SEQ_F_NO_EARLY_KICK, 0u);
        EXPECT_EQ(s->post_batch, 3u);
        EXPECT_EQ(s->repost_batch, s->seq_len);
        wal_tx_seq_release_all(pdev);
        (void)reports();
    }
    /* Posted at once on a pdev with its selfgen context, the sequence
     * takes its selfgen part and its self-generated commands are built and
     * posted: nothing comes back refused. */
    {
        sched_cmd c = make_cmd(6, 1);
        reset_posts();
        const uint32_t since = wlan_dbg_trace_ctl_get()->wr_cnt;
        build(&c);
        const std::vector<uint32_t> posted = post_results(since);
        EXPECT_GE(std::count(posted.begin(), posted.end(), 0u) - (long)g_dbl.calls, 2)
            << "its self-generated commands were posted";
        ASSERT_NE(q->seq_head, nullptr);
        EXPECT_NE(q->seq_head->selfgen, nullptr);
        for (const auto &r : reports())
            EXPECT_NE(r.rec.flags, TX_SEQ_COMPL_F_REFUSED);
        wal_tx_seq_release_all(pdev);
        (void)reports();
    }
    /* Without the pdev's selfgen context the first self-generated command
     * is refused: the command comes back refused and nothing stays on the
     * queue. */
    wal_tx_selfgen_pdev *sgc = wal_tx_selfgen_ctx(pdev);
    const uint8_t valid = sgc->valid;
    sgc->valid = 0;
    sched_cmd c = make_cmd(6, 1);
    reset_posts();
    const uint32_t since = wlan_dbg_trace_ctl_get()->wr_cnt;
    build(&c);
    sgc->valid = valid;
    EXPECT_EQ(post_results(since), std::vector<uint32_t>{2u}) << "the first post is refused and nothing follows";
    const auto r = reports();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].rec.flags, TX_SEQ_COMPL_F_REFUSED);
    EXPECT_EQ(q->seq_head, nullptr);
}

/* A ranging schedule on the pdev's own selfgen context: the sequence's
 * selfgen part names the scheduled station and the access point's vdev,
 * and its ranging announcement reaches the hardware queue addressed to
 * the station, from the vdev, with the control rate's series. */
TEST_F(TxSeqTest, ARangingSequencePostsItsAnnouncementToItsStationFromItsVdev)
{
    const size_t before = hw_hwsch::taken().size();
    sched_cmd c = make_cmd(6, 1);
    reset_posts();
    build(&c);
    seq_ctrl *s = q->seq_head;
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->selfgen, nullptr);
    const wal_tx_selfgen_seq *sg = s->selfgen;
    EXPECT_EQ(std::vector<uint8_t>(sg->users[0].addr, sg->users[0].addr + 6),
              std::vector<uint8_t>(kPeerMac, kPeerMac + 6));
    EXPECT_EQ(std::vector<uint8_t>(sg->vdev_addr, sg->vdev_addr + 6), std::vector<uint8_t>(kApMac, kApMac + 6));
    EXPECT_EQ(sg->vdev_opmode, 0u);
    EXPECT_EQ(sg->users[0].sw_peer_id, peer->sw_peer_id);
    const auto taken = hw_hwsch::taken();
    ASSERT_GT(taken.size(), before);
    const auto frames = selfgen_rig::frames_of(taken[before]);
    ASSERT_FALSE(frames.empty());
    const std::vector<uint8_t> &f = frames[0];
    ASSERT_GE(f.size(), 21u);
    EXPECT_EQ(f[0], 0x54);
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 4, f.begin() + 10), std::vector<uint8_t>(kPeerMac, kPeerMac + 6));
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 10, f.begin() + 16), std::vector<uint8_t>(kApMac, kApMac + 6));
    EXPECT_EQ(selfgen_rig::series_mcs(taken[before]), 3);
    /* The part goes back with the sequence. */
    wal_tx_seq_release_all(pdev);
    (void)reports();
    EXPECT_EQ(q->seq_head, nullptr);
}

/* A self-generated PPDU of a sequence joins the sequence as its data
 * PPDUs do: its schedule id names its hardware queue and the sequence's
 * pool slot, so a command status of that schedule finds it as the
 * sequence's current PPDU; when the sequence is released before any
 * completion, its descriptor block and frames go back to the pdev and the
 * record gets its own descriptor again. */
TEST_F(TxSeqTest, ASelfGeneratedPpduIsItsSequencesCurrentPpduAndGoesBackWithIt)
{
    const size_t before = hw_hwsch::taken().size();
    sched_cmd c = make_cmd(6, 1);
    build(&c);
    seq_ctrl *s = q->seq_head;
    ASSERT_NE(s, nullptr);
    const auto taken = hw_hwsch::taken();
    ASSERT_GT(taken.size(), before);
    tx_ppdu *p = tx_seq_cur_ppdu(s);
    ASSERT_NE(p, nullptr) << "the announcement is on the sequence's list";
    ASSERT_NE(p->desc, nullptr);
    const uint32_t sid = whal_desc_id(p->desc);
    EXPECT_EQ(WHAL_HWSCH_SCHID_GET_RINGIDX(sid), q->hwq_num);
    EXPECT_EQ((sid >> 13) & 3u, (uint32_t)s->sub_ring_id);
    EXPECT_EQ(&q->pool[(sid >> 13) & 3u], s);
    EXPECT_EQ((sid >> 15) & 0x3Fu, wal_tx_selfgen_ftype(SEQ_CMD_TYPE(s->cmds[p->cmd_idx][0])));
    EXPECT_NE((p->flags & TX_PPDU_F_IN_HWQ), 0u);

    /* The command status of that schedule is matched to it. */
    tx_send_isr_ctx *x = tx_send_isr_ctx_get(pdev);
    ASSERT_NE(x, nullptr);
    uint32_t e[WHAL_HWSCH_CS_WORDS] = {};
    e[0] = WHAL_HWSCH_TAG_CMD_STATUS << 1 | (WHAL_HWSCH_CS_WORDS * 4 - 8) << 10;
    e[2] = sid;
    e[3] = (uint32_t)q->hwq_num << 17;
    e[4] = 7u << 27 | 1u << 5;
    e[12] = 0xFFFFFFFFu;
    const uint32_t matched = x->st.cs_matched, none = x->st.cs_no_ppdu, other = x->st.cs_other_sched;
    tx_status_rec st;
    tx_status_start(&st);
    EXPECT_EQ(tx_send_proc_cmd_status_tlv(pdev, e, &st), 0u);
    EXPECT_EQ(x->st.cs_matched, matched + 1);
    EXPECT_EQ(x->st.cs_no_ppdu, none);
    EXPECT_EQ(x->st.cs_other_sched, other);
    tx_send_clear_ppdu_map(x);
    x->reserved = 0;

    /* Released without a completion: the slot and the record come back. */
    uint8_t *sg_desc = p->desc;
    EXPECT_NE(wal_tx_selfgen_ctx(pdev)->ppdu_busy, 0u);
    wal_tx_seq_release_all(pdev);
    (void)reports();
    EXPECT_EQ(q->seq_head, nullptr);
    EXPECT_EQ(wal_tx_selfgen_ctx(pdev)->ppdu_busy, 0u);
    EXPECT_NE(p->desc, sg_desc) << "the record carries its own descriptor again";
}

/* A single-user data command of the scheduler's QoS Null toggle asks for
 * a QoS Null in place of its data: the sequence's self-generated QoS Null
 * goes on the air from the access point to the station, and a protocol
 * analyser decodes the model's capture. */
TEST_F(TxSeqTest, AQosNullCommandSendsItsQosNullOnTheAir)
{
    hw_air::reset();
    sched_cmd c = make_cmd(0, 1);
    c.flags1 |= SCHED_CMD_F1_QNULL;
    build(&c);
    seq_ctrl *s = q->seq_head;
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->selfgen, nullptr);
    EXPECT_EQ(g_dbl.calls, 0u) << "no data PPDU";
    ASSERT_NE(tx_seq_cur_ppdu(s), nullptr);
    const auto sent = hw_air::sent();
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t> &f = sent[0].bytes;
    ASSERT_GE(f.size(), 26u);
    EXPECT_EQ(f[0], 0xC8);
    EXPECT_EQ(f[1], 0x02) << "From DS";
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 4, f.begin() + 10), std::vector<uint8_t>(kPeerMac, kPeerMac + 6));
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 10, f.begin() + 16), std::vector<uint8_t>(kApMac, kApMac + 6));
    /* The status processor matches the model's command status and FES
     * train to the QoS Null; the completion DSR counts it and gives its
     * descriptor block back. */
    tx_send_isr_ctx *x = tx_send_isr_ctx_get(pdev);
    ASSERT_NE(x, nullptr);
    const uint32_t matched = x->st.cs_matched, none = x->st.cs_no_ppdu, other = x->st.cs_other_sched;
    std::thread isr([this] {
        cmnos_thread_register_current(TX_SEND_ISR_THREAD, wlan_thread_names[TX_SEND_ISR_THREAD]);
        tx_send_status_process(pdev);
    });
    isr.join();
    EXPECT_EQ(x->st.cs_matched, matched + 1);
    EXPECT_EQ(x->st.cs_no_ppdu, none);
    EXPECT_EQ(x->st.cs_other_sched, other);
    EXPECT_EQ(tx_seq_cur_ppdu(s), nullptr) << "its status is taken";
    (void)tx_send_completion_dsr_hdlr(pdev);
    EXPECT_EQ(wal_tx_selfgen_ctx(pdev)->ppdu_busy, 0u);
    wal_tx_seq_release_all(pdev);
    (void)reports();
    EXPECT_EQ(wal_tx_selfgen_ctx(pdev)->ppdu_busy, 0u);
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    const std::string path = ::testing::TempDir() + "/seq_qnull_" + std::to_string(getpid()) + ".pcap";
    ASSERT_TRUE(hw_air::write_pcap(path));
    EXPECT_EQ(test_support::shell_output("tshark -r " + path +
                                         " -T fields -e wlan.fc.type_subtype -e wlan.ra -e wlan.ta 2>/dev/null"),
              "0x002c\t00:11:22:33:44:55\t02:03:7f:aa:bb:01\n");
    EXPECT_EQ(test_support::shell_output("tshark -r " + path +
                                         " -Y '_ws.malformed || _ws.expert.severity >= 0x00800000' -T fields -e "
                                         "frame.number 2>/dev/null"),
              "");
}

/* A peer's delete releases every pending sequence of the pdev, also one
 * whose PPDU the hardware still holds: that release completes the PPDU's
 * frames, and the hardware's status for it, which comes later, finds no
 * PPDU.  Such a status ends quietly: it is counted, its train goes back to
 * the hardware, and nothing holds the status processor or asks for a
 * reset.  A status for a PPDU the firmware freed in any other way is still
 * error 0xE, which holds the processor and asks for the scheduler reset. */
TEST_F(TxSeqTest, TheStatusOfAPpduTheReleaseTookFromTheHardwareEndsWithoutAReset)
{
    struct row {
        const char *what;
        bool by_release;
        uint32_t errors, released;
    } const rows[] = {
        {"taken back by the release of every pending sequence", true, 0, 1},
        {"freed by a flush of its own", false, 1, 0},
    };
    /* The error row comes last: its hold stays. */
    hw_hwsch::set_auto_complete(false);
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        sched_cmd c = make_cmd(0, 1);
        c.flags1 |= SCHED_CMD_F1_QNULL;
        build(&c);
        seq_ctrl *s = q->seq_head;
        ASSERT_NE(s, nullptr);
        ASSERT_NE(tx_seq_cur_ppdu(s), nullptr);
        ASSERT_EQ(hw_hwsch::held_total(), 1u) << "the hardware holds its PPDU";
        if (r.by_release) {
            wal_tx_seq_release_all(pdev);
        } else {
            q->seq_head = nullptr;
            q->seq_tail = &q->seq_head;
            q->cur_seq = nullptr;
            tx_seq_flush(q, s);
        }
        (void)reports();
        ASSERT_EQ(q->pool_used, 0u);
        ASSERT_EQ(hw_hwsch::release_oldest(1, {}), 1u);

        tx_send_compl_ctx *cc = tx_send_compl_ctx_get(pdev);
        tx_send_isr_ctx *x = tx_send_isr_ctx_get(pdev);
        ASSERT_NE(x, nullptr);
        const uint32_t errors = x->st.errors, released = x->st.cs_released;
        std::thread isr([this] {
            cmnos_thread_register_current(TX_SEND_ISR_THREAD, wlan_thread_names[TX_SEND_ISR_THREAD]);
            tx_send_status_process(pdev);
        });
        isr.join();
        EXPECT_EQ(x->st.errors - errors, r.errors);
        EXPECT_EQ(x->st.cs_released - released, r.released);
        const uint32_t held = TX_CTX_F_SCHED_RESET | TX_CTX_F_HOLD;
        EXPECT_EQ(__atomic_load_n(&cc->flags, __ATOMIC_SEQ_CST) & held, r.errors != 0 ? held : 0u);
        if (r.errors == 0) {
            const whal_hwsch_fes_ring *ring = whal_hwsch_ctx_get(0)->status_cfg;
            EXPECT_EQ(ring->tail_idx, hw_hwsch::fes_head()) << "the train went back to the hardware";
            /* The next PPDU of the queue is matched as before. */
            sched_cmd c2 = make_cmd(0, 1);
            c2.flags1 |= SCHED_CMD_F1_QNULL;
            build(&c2);
            ASSERT_NE(q->seq_head, nullptr);
            const uint32_t matched = x->st.cs_matched;
            ASSERT_EQ(hw_hwsch::release_oldest(1, {}), 1u);
            std::thread isr2([this] {
                cmnos_thread_register_current(TX_SEND_ISR_THREAD, wlan_thread_names[TX_SEND_ISR_THREAD]);
                tx_send_status_process(pdev);
            });
            isr2.join();
            EXPECT_EQ(x->st.cs_matched, matched + 1);
            EXPECT_EQ(x->st.errors, errors);
            (void)tx_send_completion_dsr_hdlr(pdev);
            wal_tx_seq_release_all(pdev);
            (void)reports();
        }
    }
}

/* A command carrying the BSR poll combined with it opens its list with
 * the poll's BSRP (kind 22, 23 for an 11be poll) of the second user list
 * and loops after it: the Trigger goes on the air first, naming the
 * poll's users by AID on the RUs the scheduler gave them, not the data
 * user; its descriptor record names them with their uplink TIDs, and the
 * air's station answers each of its User Info fields with a QoS Null. */
TEST_F(TxSeqTest, ACombinedPollsBsrpOpensTheSequenceAndNamesThePollsUsers)
{
    wal_peer_set_param_active(peer, WAL_PEER_PARAM_AID, 5);
    struct row {
        uint32_t mode, kind;
        const char *aids; /* as tshark reads them */
    } const rows[] = {
        {10, 22, "0x0000000000000005,0x0000000000000005"},
        {11, 23, "0x00000000000007d7,0x0000000000000005,0x0000000000000005"}, /* with the Special User Info */
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.kind);
        hw_air::reset();
        air_uplink::place_with_aid(kPeerMac, kApMac, 5);
        const size_t before = hw_air::sent().size();
        sched_cmd c = make_cmd(0, 1);
        c.num_users2 = 2;
        c.bsrp_mode = (uint8_t)r.mode;
        for (uint32_t i = 0; i < 2; i++)
            c.bsrp_users[i] = {peer, tid_of(peer, 25 + i), peer->sw_peer_id, 2, SCHED_RU_SIZE_242, (uint8_t)i, {}};
        build(&c);
        seq_ctrl *s = q->seq_head;
        ASSERT_NE(s, nullptr);
        const std::vector<uint32_t> t = types(s);
        ASSERT_FALSE(t.empty());
        EXPECT_EQ(t[0], r.kind);
        EXPECT_NE(s->cmds[0][0] & SG_CMD_SECOND_LIST, 0u);
        EXPECT_EQ(s->loop_start, 1u) << "the poll goes out once";
        ASSERT_NE(s->selfgen, nullptr);
        EXPECT_EQ(s->selfgen->num_users, 1u);
        ASSERT_EQ(s->selfgen->num_users2, 2u);
        /* The Trigger went on the air before any data. */
        const auto sent = hw_air::sent();
        ASSERT_GT(sent.size(), before);
        EXPECT_EQ(sent[before].bytes.at(0), 0x24) << "a Trigger first";
        /* Its descriptor record names the poll's users. */
        tx_ppdu *p = tx_seq_cur_ppdu(s);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->desc, nullptr);
        uint32_t word;
        memcpy(&word, p->desc + TX_PPDU_HDR_TRIG_DESC_OFF, 4);
        ASSERT_NE(word & TX_PPDU_HDR_TRIG_DESC_VALID, 0u);
        const wal_tx_selfgen_desc *d = wal_tx_selfgen_desc_by_index(pdev, word & TX_PPDU_HDR_TRIG_DESC_INDEX_MASK);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->num_users, 2u);
        for (uint32_t i = 0; i < 2; i++) {
            ASSERT_NE(d->user_buf[i], nullptr);
            uint32_t w0;
            memcpy(&w0, d->user_buf[i], 4);
            EXPECT_EQ(w0 & 0xFFFFu, peer->sw_peer_id);
            EXPECT_EQ((w0 >> 17) & 0x1Fu, 25u + i) << "its uplink TID";
        }
        const std::vector<uint8_t> pcap = hw_air::air_pcap_bytes(hw_air::air_capture());
        wal_tx_seq_release_all(pdev);
        (void)reports();
        hw_rx_status::air_reset();
        hw_air::reset();
        if (!test_support::have_tshark())
            continue;
        const std::string path = ::testing::TempDir() + "/seq_comb_bsrp_" + std::to_string(getpid()) + ".pcap";
        {
            std::ofstream f(path, std::ios::binary | std::ios::trunc);
            f.write(reinterpret_cast<const char *>(pcap.data()), (std::streamsize)pcap.size());
        }
        EXPECT_EQ(test_support::shell_output("tshark -r " + path +
                                             " -Y 'wlan.fc.type_subtype == 0x0012' -T fields -e wlan.ta -e "
                                             "wlan.trigger.he.trigger_type -e wlan.trigger.he.user_info.aid12 "
                                             "2>/dev/null"),
                  std::string("02:03:7f:aa:bb:01\t4\t") + r.aids + "\n");
        EXPECT_EQ(test_support::shell_output("tshark -r " + path +
                                             " -Y 'wlan.fc.type_subtype == 0x002c' -T fields -e wlan.ta -e "
                                             "wlan.ra 2>/dev/null"),
                  "00:11:22:33:44:55\t02:03:7f:aa:bb:01\n00:11:22:33:44:55\t02:03:7f:aa:bb:01\n")
            << "the station answers each User Info that names it";
    }
    wal_peer_set_param_active(peer, WAL_PEER_PARAM_AID, 0);
}

TEST_F(TxSeqTest, RefusedCommandsAreReportedOnceAndNeverPosted)
{
    struct row {
        const char *what;
        uint32_t pos;
        uint32_t flush_reasons;
        bool gen;
        uint32_t cls;
    };
    const row rows[] = {
        {"another queue type", 2, 0, false, 1},
        {"TID cleanup", kPos, 0x40, false, 6},
        {"TID cleanup 0x1000", kPos, 0x1000, false, 6},
        {"generation", kPos, 0, true, 6},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        reset_posts();
        __atomic_fetch_or(&tid->tx->tidq->flush_reasons, r.flush_reasons, __ATOMIC_SEQ_CST);
        g_wal_tx_seq_cfg.tx_flags = r.gen ? WAL_TX_SEQ_TXF_GEN_CHECK : 0u;
        sched_cmd c = make_cmd(0, 1, r.pos);
        c.generation = r.gen ? sp->sched_gen + 1 : sp->sched_gen;
        const uint32_t log_seq = wlan_log_mem_written();
        const uint32_t credits = sched_algo_credit_return_get()->count;
        build(&c);
        /* The refusal logs the cleanup case with the peer and the TID. */
        const auto lines =
            logs_since(log_seq, "SCHED CMD is not allowed due to WAL_TID_COMMON_CLEANUP_NOTIF, peer=%d, tid=%d");
        if (r.flush_reasons != 0) {
            ASSERT_EQ(lines.size(), 1u);
            ASSERT_EQ(lines[0].nargs, 2u);
            EXPECT_EQ(lines[0].args[0], peer->sw_peer_id);
            EXPECT_EQ(lines[0].args[1], 0u);
        } else {
            EXPECT_TRUE(lines.empty());
        }
        /* The command's credits go back with the pdev's completion context
         * as owner, whose second word names the pdev. */
        EXPECT_EQ(sched_algo_credit_return_get()->count, credits + 1);
        void *owner = sched_algo_credit_return_get()->owner;
        ASSERT_EQ(owner, tx_send_compl_ctx_get(pdev));
        EXPECT_EQ(static_cast<wal_pdev **>(owner)[1], pdev);
        __atomic_fetch_and(&tid->tx->tidq->flush_reasons, ~r.flush_reasons, __ATOMIC_SEQ_CST);
        EXPECT_EQ(g_dbl.calls, 0u);
        EXPECT_EQ(q->seq_head, nullptr);
        EXPECT_EQ(q->pool_used, 0u);
        const auto rep = reports();
        ASSERT_EQ(rep.size(), 1u);
        EXPECT_EQ(rep[0].kind, SCHED_COMPL_KIND_CMD);
        EXPECT_EQ(rep[0].cmd, &c);
        EXPECT_EQ(rep[0].rec.flags, 0xCu);
        EXPECT_EQ(rep[0].rec.mode_class, r.cls);
        EXPECT_EQ(rep[0].rec.sched_id, c.sched_id);
        EXPECT_EQ(rep[0].txq_id, q->txqid);
    }
    EXPECT_EQ(sizeof(sched_compl_cmd_rec), 176u);
}

/* The TID's flag word carries other meanings at the cleanup reasons' bit
 * values (the own-address TIDs of an access point's BSS peer, which carry
 * its group frames, and the peer-event and empty-queue reports): with all
 * of them set and no flush under way the command is taken and posted. */
TEST_F(TxSeqTest, FlagWordBitsOfTheCleanupValuesDoNotRefuseACommand)
{
    __atomic_fetch_or(&tid->flags, 0x1BC0u, __ATOMIC_SEQ_CST);
    const uint32_t log_seq = wlan_log_mem_written();
    build(&cmd);
    __atomic_fetch_and(&tid->flags, ~0x1BC0u, __ATOMIC_SEQ_CST);
    EXPECT_TRUE(
        logs_since(log_seq, "SCHED CMD is not allowed due to WAL_TID_COMMON_CLEANUP_NOTIF, peer=%d, tid=%d").empty());
    ASSERT_NE(q->seq_head, nullptr);
    EXPECT_EQ(q->seq_head->sched_cmd, &cmd);
    EXPECT_EQ(g_dbl.calls, 1u);
    EXPECT_TRUE(reports().empty());
}

/* A queued sequence is reposted unless one of its TIDs is being cleaned
 * up; the TID's flag word with bits of the same values does not refuse it. */
TEST_F(TxSeqTest, ARepostIsRefusedOnlyForATidBeingCleanedUp)
{
    struct row {
        uint32_t tid_flags;
        uint32_t flush_reasons;
        bool posted;
    };
    for (const row &r :
         {row{0, 0, true}, row{WAL_TID_FLUSH_R_CLEANUP, 0, true}, row{0, WAL_TID_FLUSH_R_CLEANUP, false}}) {
        SCOPED_TRACE(testing::Message() << std::hex << r.tid_flags << " " << r.flush_reasons);
        sched_cmd c = make_cmd(0, 1);
        reset_posts();
        g_dbl.result = TX_SEQ_POST_NO_ROOM; /* the build's own post leaves it queued */
        build(&c);
        ASSERT_NE(q->seq_head, nullptr);
        ASSERT_EQ(q->cur_seq, nullptr);
        __atomic_fetch_or(&tid->flags, r.tid_flags, __ATOMIC_SEQ_CST);
        __atomic_fetch_or(&tid->tx->tidq->flush_reasons, r.flush_reasons, __ATOMIC_SEQ_CST);
        g_dbl.result = TX_SEQ_POST_OK;
        const uint32_t calls = g_dbl.calls, refused = sp->repost_refused;
        sched_cmd *out = nullptr;
        (void)tx_send_seq_post_next_seq_ctrl(pdev, q, &out);
        __atomic_fetch_and(&tid->flags, ~r.tid_flags, __ATOMIC_SEQ_CST);
        __atomic_fetch_and(&tid->tx->tidq->flush_reasons, ~r.flush_reasons, __ATOMIC_SEQ_CST);
        EXPECT_EQ(out, &c);
        EXPECT_EQ(g_dbl.calls - calls, r.posted ? 1u : 0u);
        EXPECT_EQ(sp->repost_refused - refused, r.posted ? 0u : 1u);
        wal_tx_seq_release_all(pdev);
        (void)reports();
    }
}

TEST_F(TxSeqTest, SmallBatchesKickAfterEachCommandLargerOnesOnceAfterTheLoop)
{
    struct row {
        uint32_t batch;
        uint32_t kicks;
    };
    for (const row &r : {row{1, 1}, row{2, 2}, row{4, 1}}) {
        SCOPED_TRACE(r.batch);
        hw_hwsch::mac_reset();
        sched_cmd c = make_cmd(15, 1);
        reset_posts();
        g_dbl.result = TX_SEQ_POST_NO_ROOM; /* the build's own post leaves it queued */
        build(&c);
        seq_ctrl *s = q->seq_head;
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(types(s), (std::vector<uint32_t>{35, 38, 39, 37}));
        EXPECT_EQ(c.round_count, 0xFFFFu);
        tx_seq_list_unlink(q, s);
        ASSERT_EQ(tx_send_alloc_ppdus(s, sp, 3, nullptr, 0, 0), 3u);
        g_dbl.result = TX_SEQ_POST_OK;
        const uint32_t before = kicks_of(q);
        EXPECT_EQ(tx_seq_send_post_ppdu(pdev, s, q, r.batch, 0), TX_SEQ_POST_OK);
        EXPECT_EQ(g_dbl.calls, 1u + r.batch);
        EXPECT_EQ(kicks_of(q) - before, r.kicks);
        tx_seq_list_unlink(q, s);
        tx_seq_flush(q, s);
        (void)reports();
    }
}

// A sequence's descriptor list freed whole: every record and its
// descriptor back in their pools, the list's count lowered by what was
// freed, the list empty with its tail at its head.
TEST_F(TxSeqTest, AFreedPpduListGivesEveryRecordAndDescriptorBack)
{
    seq_ctrl *s = tx_seq_pool_take(q);
    ASSERT_NE(s, nullptr);
    s->state.desc_head[0] = s->state.desc_head[1] = nullptr;
    s->state.desc_tail[0] = &s->state.desc_head[0];
    s->state.desc_tail[1] = &s->state.desc_head[1];
    s->state.desc_alloced[0] = s->state.desc_alloced[1] = 0;
    const uint32_t recs = sp->ppdu_pool->free_count, descs = sp->desc_pool->free_count;
    ASSERT_EQ(tx_send_alloc_ppdus(s, sp, 3, nullptr, 0, 0), 3u);
    const uint32_t alloced = s->state.desc_alloced[0];
    ASSERT_GE(alloced, 3u);
    EXPECT_LT(sp->ppdu_pool->free_count, recs);
    EXPECT_EQ(tx_send_free_ppdu_list(sp, &s->state.desc_alloced[0], &s->state.desc_head[0], &s->state.desc_tail[0]),
              3u);
    EXPECT_EQ(s->state.desc_alloced[0], alloced - 3u);
    EXPECT_EQ(s->state.desc_head[0], nullptr);
    EXPECT_EQ(s->state.desc_tail[0], &s->state.desc_head[0]);
    EXPECT_EQ(sp->ppdu_pool->free_count, recs);
    EXPECT_EQ(sp->desc_pool->free_count, descs);
    /* An empty list frees nothing. */
    EXPECT_EQ(tx_send_free_ppdu_list(sp, nullptr, &s->state.desc_head[0], &s->state.desc_tail[0]), 0u);
    tx_seq_flush(q, s);
    (void)reports();
}

// The completion of a sequence's PPDUs: a PPDU with per-user status has
// its user completed (the TID's hardware-queue count goes back); one
// without per-user status is released as it is, its user and MPDUs
// untouched.  Both go back to the sequence's free list.
TEST_F(TxSeqTest, APpduWithoutPerUserStatusIsReleasedWithoutTouchingItsMpdus)
{
    for (const bool per_user : {true, false}) {
        SCOPED_TRACE(per_user);
        seq_ctrl *s = tx_seq_pool_take(q);
        ASSERT_NE(s, nullptr);
        s->sched_cmd = &cmd;
        s->num_users = 1;
        s->state.desc_head[0] = s->state.desc_head[1] = nullptr;
        s->state.desc_tail[0] = &s->state.desc_head[0];
        s->state.desc_tail[1] = &s->state.desc_head[1];
        s->state.desc_alloced[0] = s->state.desc_alloced[1] = 0;
        s->ppdu_head = nullptr;
        s->ppdu_tail_link = &s->ppdu_head;
        s->ppdu_building = nullptr;
        ASSERT_EQ(tx_send_alloc_ppdus(s, sp, 1, nullptr, 0, 0), 1u);
        tx_ppdu *p = s->state.desc_head[0];
        s->state.desc_head[0] = nullptr;
        s->state.desc_tail[0] = &s->state.desc_head[0];
        s->ppdu_head = p;
        s->ppdu_tail_link = &p->next;
        user_info ui{};
        ui.ptid = tid;
        p->user = &ui;
        p->user_mask = 1;
        if (!per_user)
            p->flags0 |= TX_PPDU_F0_NO_USER;
        wal_tid_frame f{};
        p->mpdus.head = &f;
        p->mpdus.tail = &f.next;
        p->mpdus.count = 1;
        /* Completing the user would hand this frame on; keep it apart. */
        if (per_user)
            tx_mpdu_list_init(&p->mpdus);
        const uint32_t hw = tid->hw_count = 1;
        const uint32_t no_user = tx_send_no_user_ppdus_get();
        tx_send_complete_seq_ppdus(pdev, q, s);
        EXPECT_EQ(s->ppdu_head, nullptr);
        EXPECT_EQ(s->state.desc_head[0], p) << "back on the free list";
        EXPECT_EQ(p->user_mask, 0u);
        EXPECT_EQ(tid->hw_count, per_user ? hw - 1 : hw);
        EXPECT_EQ(tx_send_no_user_ppdus_get() - no_user, per_user ? 0u : 1u);
        EXPECT_EQ(f.next, nullptr);
        tid->hw_count = 0;
        p->user = nullptr;
        tx_seq_flush(q, s);
        (void)reports();
    }
}

// The frames of a send-N's PPDU the air took are settling from its
// completion, before its hardware count goes back (which may end the
// send-N), until the completion's reader takes their record: the record
// says so, with their number.  Frames of a send-N's PPDU that failed go
// back to wait, and those of a plain PPDU take no part.
TEST_F(TxSeqTest, TheFramesOfASendNsPpduTheAirTookAreSettlingUntilTheirRecordIsRead)
{
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    ASSERT_NE(c, nullptr);
    ring_if *ring = c->data_ring;
    ASSERT_NE(ring, nullptr);
    ASSERT_EQ(ring_if_num_pending(ring), 0u);
    struct row {
        const char *what;
        uint8_t fes_code;
        uint16_t sendn; /* MPDUs a send-N queued into the PPDU */
        uint32_t frames;
        uint32_t settling;
    };
    const row rows[] = {
        {"a send-N's, sent", FES_CODE_OK + 1, 1, 1, 1},
        {"a send-N's, two frames sent", FES_CODE_OK + 1, 2, 2, 2},
        {"a send-N's, failed", FES_CODE_OK + 2, 1, 1, 0},
        {"a send-N's, no status", 0, 1, 1, 0},
        {"plain, sent", FES_CODE_OK + 1, 0, 1, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        seq_ctrl *s = tx_seq_pool_take(q);
        ASSERT_NE(s, nullptr);
        s->sched_cmd = &cmd;
        s->num_users = 1;
        s->abort_seq = 0;
        s->state.desc_head[0] = s->state.desc_head[1] = nullptr;
        s->state.desc_tail[0] = &s->state.desc_head[0];
        s->state.desc_tail[1] = &s->state.desc_head[1];
        s->state.desc_alloced[0] = s->state.desc_alloced[1] = 0;
        s->ppdu_building = nullptr;
        ASSERT_EQ(tx_send_alloc_ppdus(s, sp, 1, nullptr, 0, 0), 1u);
        tx_ppdu *p = s->state.desc_head[0];
        s->state.desc_head[0] = nullptr;
        s->state.desc_tail[0] = &s->state.desc_head[0];
        s->ppdu_head = p;
        s->ppdu_tail_link = &p->next;
        user_info ui{};
        ui.ptid = tid;
        p->user = &ui;
        p->user_mask = 1;
        p->fes_code = r.fes_code;
        p->sendn_mpdus_queued = r.sendn;
        wal_tid_frame f[2]{};
        tx_mpdu_list_init(&p->mpdus);
        for (uint32_t i = 0; i < r.frames; i++)
            tx_mpdu_list_append(&p->mpdus, &f[i]);
        tid->hw_count = 1;
        tx_send_complete_seq_ppdus(pdev, q, s);
        EXPECT_EQ(tid->hw_count, 0u);
        EXPECT_EQ(tx_settle_count(tid), r.settling);
        ASSERT_EQ(ring_if_num_pending(ring), 1u);
        auto *st = static_cast<tx_status *>(ring_if_get_next(ring));
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->b_head, &f[0]);
        EXPECT_EQ((st->flag_word & TX_STATUS_FW_SETTLING) != 0, r.settling != 0);
        if (r.settling != 0)
            EXPECT_EQ(st->flag_word & TX_STATUS_FW_SETTLING_N, r.settling);
        /* Taken off the ring unread: its settling goes with it. */
        tx_settle_release(tid, r.settling, nullptr, 0);
        ring_if_advance(ring, 1, 1);
        EXPECT_EQ(tx_settle_count(tid), 0u);
        p->user = nullptr;
        tx_seq_flush(q, s);
        (void)reports();
    }
}

TEST_F(TxSeqTest, PostResults)
{
    /* Refused on its first command: restartable from command 0. */
    g_dbl.result = TX_SEQ_POST_REFUSED;
    sched_cmd c = make_cmd(15, 1);
    seq_ctrl *s = tx_seq_pool_take(q);
    ASSERT_NE(s, nullptr);
    memset(s->cmds, 0, sizeof(s->cmds));
    s->sched_cmd = &c;
    s->seq_len = 0;
    s->state.desc_head[0] = s->state.desc_head[1] = nullptr;
    s->state.desc_tail[0] = &s->state.desc_head[0];
    s->state.desc_tail[1] = &s->state.desc_head[1];
    ASSERT_TRUE(tx_seq_cmd_append(s, 0x4063u, 0xFF000000u));
    ASSERT_TRUE(tx_seq_cmd_append(s, 38u | 3u << 24, 0xFF000000u));
    ASSERT_TRUE(tx_seq_cmd_append(s, 39u, 0xFF000000u));
    ASSERT_TRUE(tx_seq_cmd_append(s, 37u, 0xFF000000u));
    EXPECT_EQ(tx_seq_send_post_ppdu(pdev, s, q, 1, 0), TX_SEQ_POST_REFUSED);
    EXPECT_EQ(s->state.seq_cmd_indx_next, 0u);
    EXPECT_EQ(s->state.post_state, 0);
    EXPECT_EQ(q->seq_head, nullptr);
    /* Descriptors exhausted: the pools run dry, nothing is usable. */
    tx_send_seq_free_ppdus(sp, s, q);
    s->seq_ctrl_flags = 0;
    std::vector<void *> taken;
    while (void *d = _pool_alloc(sp->desc_pool))
        taken.push_back(d);
    EXPECT_EQ(tx_seq_send_post_ppdu(pdev, s, q, 1, 0), TX_SEQ_POST_NOTHING);
    EXPECT_NE(s->seq_ctrl_flags & SEQ_F_STOP, 0u);
    for (void *d : taken)
        pool_mgr_free_to_pool(sp->desc_pool, d);
    /* No hardware room: the build keeps the sequence at the head. */
    g_dbl.result = TX_SEQ_POST_NO_ROOM;
    sched_cmd c2 = make_cmd(0, 1);
    build(&c2);
    ASSERT_NE(q->seq_head, nullptr);
    EXPECT_EQ(q->seq_head->sched_cmd, &c2);
    EXPECT_TRUE(reports().empty());
    tx_seq_free(q, s);
}

TEST_F(TxSeqTest, TheWalkFollowsConditionalEntriesJumpsAndLoopDecisions)
{
    seq_ctrl s{};
    s.seq_len = 4;
    s.cmds[0][0] = 35;
    s.cmds[0][1] = SEQ_WALK_ITER | 2u << 8 | 0xFFu << 24;
    s.cmds[1][0] = 36;
    s.cmds[1][1] = SEQ_WALK_ITER | 3u << 8 | 3u << 24;
    s.cmds[2][0] = 35;
    s.cmds[3][0] = 36;
    struct row {
        uint8_t iteration;
        uint32_t want;
    };
    for (const row &r : {row{2, 0}, row{3, 1}, row{0, 3}}) {
        SCOPED_TRACE(r.iteration);
        s.state.iteration = r.iteration;
        s.state.seq_cmd_indx_next = 0;
        EXPECT_EQ(tx_seq_get_curr_seq_ctrl_cmd_index(&s, nullptr), r.want);
        EXPECT_EQ(s.state.seq_cmd_indx_next, r.want + 1);
    }
    /* A final jump back repeats the loop until the decision leaves: the
     * post hands one PPDU over per repetition, and the decision leaves once
     * the iterations reach the round count. */
    sched_cmd c = make_cmd(15, 1);
    g_dbl.result = TX_SEQ_POST_NO_ROOM;
    build(&c);
    seq_ctrl *sq = q->seq_head;
    ASSERT_NE(sq, nullptr);
    tx_seq_list_unlink(q, sq);
    c.round_count = 3;
    ASSERT_EQ(tx_send_alloc_ppdus(sq, sp, 5, nullptr, 0, 0), 5u);
    reset_posts();
    g_dbl.answer = [](seq_ctrl *x, uint32_t) {
        x->state.iteration++;
        return 0u;
    };
    EXPECT_EQ(tx_seq_send_post_ppdu(pdev, sq, q, 6, 0), TX_SEQ_POST_OK);
    EXPECT_EQ(g_dbl.calls, 3u);
    EXPECT_EQ(SEQ_CMD_TYPE(sq->cmds[sq->state.seq_cmd_indx_next][0]), SEQ_CMD_END);
    g_dbl.answer = nullptr;
}

TEST_F(TxSeqTest, AMultiLinkSynchronisedStartWaitsForItsPartnerInStatesTwoFourAndFive)
{
    seq_ctrl *s = tx_seq_pool_take(q);
    ASSERT_NE(s, nullptr);
    s->ac_mlo = SEQ_AM_MLO_SYNC;
    s->last_cmd_type = SEQ_CMD_PPDU_DATA;
    struct row {
        uint32_t state;
        bool triggers;
        uint32_t after;
    };
    for (const row &r : {row{1, true, 1}, row{2, false, 4}, row{3, true, 3}, row{4, false, 4}, row{5, false, 4}}) {
        SCOPED_TRACE(r.state);
        q->slots[s->sub_ring_id].mlo_state = r.state;
        q->slots[s->sub_ring_id].ring_head = 0xEE;
        const uint32_t before = kicks_of(q);
        tx_send_trig_hwsch_cmd_ring(pdev, q, s);
        EXPECT_EQ(kicks_of(q) - before, r.triggers ? 1u : 0u);
        EXPECT_EQ(q->slots[s->sub_ring_id].mlo_state, r.after);
        EXPECT_EQ(q->slots[s->sub_ring_id].ring_head, whal_hwsch_get_cmd_ring_head(pdev->whal, q->hwq_num, 0));
    }
    tx_seq_free(q, s);
}

TEST_F(TxSeqTest, AnEmptyPoolReleasesTheParkedSequenceAndReusesItsElement)
{
    g_dbl.result = TX_SEQ_POST_OK;
    sched_cmd c[5];
    for (uint32_t i = 0; i < 4; i++) {
        c[i] = make_cmd(0, 1);
        c[i].sched_id = (uint16_t)(0x100 + i);
        build(&c[i]);
    }
    ASSERT_EQ(q->pool_used, 0xFu);
    seq_ctrl *parked = q->seq_head->next_seq->next_seq->next_seq;
    ASSERT_NE(parked, nullptr);
    tx_seq_list_unlink(q, parked);
    q->parked = parked;
    c[4] = make_cmd(0, 1);
    build(&c[4]);
    const auto r = reports();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].cmd, &c[3]);
    EXPECT_EQ(r[0].rec.flags, 0x2000u);
    EXPECT_EQ(q->parked, nullptr);
    EXPECT_EQ(parked->sched_cmd, &c[4]);
    EXPECT_EQ(q->seq_head->next_seq->next_seq->next_seq, parked);
}

TEST_F(TxSeqTest, ReleaseAllFlushesEveryPendingSequenceOfThePdev)
{
    sched_cmd c1 = cmd, c2 = cmd;
    build(&c1);
    build(&c2);
    ASSERT_EQ(q->outstanding_seqs, 2u);
    wal_tx_seq_release_all(pdev);
    EXPECT_EQ(q->seq_head, nullptr);
    EXPECT_EQ(q->pool_used, 0u);
    EXPECT_EQ(q->outstanding_seqs, 0u);
    const auto r = reports();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].cmd, &c1);
    EXPECT_EQ(r[1].cmd, &c2);
    EXPECT_EQ(r[0].rec.flags, 0x2000u);
}

// A MAC reset while a sequence is on the air: the abort marks it, the
// reset hardware never reports its PPDU, and the resume's flush on the
// interrupt side hands it to "WLAN TAC0", which completes it as its last
// status with the flush mark: its schedule command comes back to the
// scheduler, the sequence goes back to its pool, and the end marker of
// the flush ends the abort's in-progress mark.  A flushed sequence left
// on its queue kept its TID pending for good, and the next frame of its
// station never went out.
TEST_F(TxSeqTest, ASequenceOnTheAirAtAResetComesBackToTheSchedulerThroughTheResumeFlush)
{
    build(&cmd);
    seq_ctrl *s = q->seq_head;
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->posted, 1u);
    ASSERT_EQ(s->state.seq_cmds_posted, 1u);
    EXPECT_TRUE(reports().empty());
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    tx_send_isr_ctx *x = tx_send_isr_ctx_get(pdev);
    ASSERT_NE(x, nullptr);
    /* The abort marked it; the resume asks for the flush with the abort in
     * progress and one flush outstanding. */
    s->abort_seq = 1;
    __atomic_fetch_or(&c->flags, TX_CTX_F_PAUSE_OFF, __ATOMIC_SEQ_CST);
    __atomic_store_n(&tx->outstanding, 1u, __ATOMIC_SEQ_CST);
    __atomic_fetch_or(&x->req, TX_ISR_REQ_RESUME, __ATOMIC_SEQ_CST);
    std::thread t([&] {
        cmnos_thread_register_current(TX_SEND_ISR_THREAD, wlan_thread_names[TX_SEND_ISR_THREAD]);
        (void)isr_hdlr(pdev);
    });
    t.join();
    EXPECT_EQ(x->st.resume_flushes, 1u);
    (void)tx_send_completion_dsr_hdlr(pdev);
    const auto r = reports();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].cmd, &cmd);
    EXPECT_EQ(r[0].rec.flags & (TX_SEQ_COMPL_F_FLUSH | TX_SEQ_COMPL_F_ABORT),
              TX_SEQ_COMPL_F_FLUSH | TX_SEQ_COMPL_F_ABORT);
    EXPECT_EQ(q->seq_head, nullptr);
    EXPECT_EQ(q->pool_used, 0u);
    EXPECT_EQ(q->outstanding_seqs, 0u);
    EXPECT_EQ(__atomic_load_n(&c->flags, __ATOMIC_SEQ_CST) & TX_CTX_F_PAUSE_OFF, 0u);
    EXPECT_EQ(__atomic_load_n(&tx->outstanding, __ATOMIC_SEQ_CST), 0u);
}

// The reap of a sequence's statuses on "WLAN TAC0": a status that is not
// the last only counts; the last one reports the schedule command with
// completion flag bit 9 when it was never reposted and its type is outside
// 7-10 and 12-14, and gives the sequence back to its pool.  A sequence
// queued behind it whose repost is refused is then reported by
// tx_seq_complete_pending with flags 0x10.
TEST_F(TxSeqTest, TheLastStatusReportsTheScheduleAndThePendingOnesFollowWithFlags0x10)
{
    struct row {
        uint32_t type;
        uint32_t want_bit9;
    };
    for (const row &r :
         {row{0, TX_SEQ_COMPL_F_NEVER_REPOSTED}, row{7, 0}, row{12, 0}, row{15, TX_SEQ_COMPL_F_NEVER_REPOSTED}}) {
        SCOPED_TRACE(r.type);
        reset_posts();
        sched_cmd c = make_cmd(0, 1);
        build(&c);
        seq_ctrl *s = q->seq_head;
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->state.seq_cmds_posted, 1u);
        /* A command behind it, refused at its repost (its TID is being
         * cleaned up). */
        sched_cmd c2 = make_cmd(0, 1);
        g_dbl.result = TX_SEQ_POST_NO_ROOM;
        build(&c2);
        g_dbl.result = TX_SEQ_POST_OK;
        ASSERT_NE(s->next_seq, nullptr);
        c.sched_seq_type = (uint8_t)r.type;
        /* The interrupt side took the first status; the DSR reaps it. */
        s->state.seq_cmds_reaped_isr = 1;
        tx_seq_status_rec st{};
        st.seq = s;
        st.flags = TX_SEQ_ST_COUNT;
        tx_send_seq_trig_dsr_done(pdev, q, &st);
        EXPECT_EQ(s->state.seq_cmds_reaped_dsr, 1u);
        EXPECT_TRUE(reports().empty()) << "not the last status";
        EXPECT_EQ(q->seq_head, s);
        /* The last. */
        s->state.seq_cmds_reaped_dsr = 0;
        st.flags = TX_SEQ_ST_COUNT | TX_SEQ_ST_LAST;
        __atomic_fetch_or(&tid->tx->tidq->flush_reasons, WAL_TID_FLUSH_R_CLEANUP, __ATOMIC_SEQ_CST);
        tx_send_seq_trig_dsr_done(pdev, q, &st);
        __atomic_fetch_and(&tid->tx->tidq->flush_reasons, ~WAL_TID_FLUSH_R_CLEANUP, __ATOMIC_SEQ_CST);
        const auto rep = reports();
        ASSERT_EQ(rep.size(), 2u);
        EXPECT_EQ(rep[0].cmd, &c);
        EXPECT_EQ(rep[0].rec.flags & TX_SEQ_COMPL_F_NEVER_REPOSTED, r.want_bit9);
        EXPECT_EQ(rep[1].cmd, &c2);
        EXPECT_EQ(rep[1].rec.flags, TX_SEQ_COMPL_F_PENDING);
        EXPECT_EQ(q->seq_head, nullptr);
        EXPECT_EQ(q->pool_used, 0u);
    }
}

/* The construction traces the command it builds from, and the reap of
 * the last status traces the sequence's tries before its report. */
TEST_F(TxSeqTest, TheBuildTracesItsCommandAndTheReapTracesTheTries)
{
    wlan_dbg_trace_init();
    sched_cmd c = make_cmd(0, 1);
    c.sched_id = 0x123;
    c.flags1 = 0xA5000001u;
    c.flags2 = 0x00C30000u;
    c.round_count = 2;
    build(&c);
    seq_ctrl *s = q->seq_head;
    ASSERT_NE(s, nullptr);
    const auto cmds = traces(WAL_TX_TRACE_SCHED_CMD, 4);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0],
              (std::vector<uint32_t>{0x123u | 0u << 16 | 1u << 24,
                                     0xA5000001u,
                                     0x00C30000u,
                                     (uint32_t)q->hwq_num | (uint32_t)c.txq_id << 8 | 2u << 16}));
    const uint32_t before = (uint32_t)traces(WAL_TX_TRACE_SEQ_TRIES, 5).size();
    s->state.seq_cmds_reaped_isr = 1;
    s->steps.tries = 3;
    tx_seq_status_rec st{};
    st.seq = s;
    st.flags = TX_SEQ_ST_COUNT;
    tx_send_seq_trig_dsr_done(pdev, q, &st);
    EXPECT_EQ(traces(WAL_TX_TRACE_SEQ_TRIES, 5).size(), before) << "not the last status";
    s->state.seq_cmds_reaped_dsr = 0;
    st.flags = TX_SEQ_ST_COUNT | TX_SEQ_ST_LAST | TX_SEQ_ST_FLUSH;
    const seq_state held = s->state;
    const uint32_t sub = s->sub_ring_id;
    tx_send_seq_trig_dsr_done(pdev, q, &st);
    const auto tries = traces(WAL_TX_TRACE_SEQ_TRIES, 5);
    ASSERT_EQ(tries.size(), before + 1u);
    const std::vector<uint32_t> &t = tries.back();
    EXPECT_EQ(t[0], 0x123u | 1u << 24);
    EXPECT_EQ(t[1], 0xA5000001u);
    EXPECT_EQ(t[3],
              (uint32_t)held.iteration | (uint32_t)held.repost_count << 8 | (uint32_t)held.repost_limit << 16 |
                  3u << 24);
    EXPECT_EQ(t[4], 5u | (uint32_t)q->hwq_num << 8 | sub << 16) << "the flush mark's completion status 5";
    (void)reports();
}

TEST_F(TxSeqTest, TheHandOffRaisesTheQueueCountersAndSetsTheCountedBit)
{
    seq_ctrl *s = tx_seq_pool_take(q);
    ASSERT_NE(s, nullptr);
    s->state.desc_tail[0] = &s->state.desc_head[0];
    s->state.desc_tail[1] = &s->state.desc_head[1];
    ASSERT_EQ(tx_send_alloc_ppdus(s, sp, 1, nullptr, 0, 0), 1u);
    tx_ppdu *p = s->state.desc_head[0];
    p->desc[9] = 3; /* users */
    const uint32_t ppdus = sp->queued_ppdus, desc = sp->queued_desc, sub = q->num_queued_ppdus[s->sub_ring_id];
    tx_send_ppdu_to_hwq(pdev, tx, q, p, tid);
    EXPECT_EQ(sp->queued_ppdus, ppdus + 1);
    EXPECT_EQ(q->num_queued_ppdus[s->sub_ring_id], sub + 1);
    EXPECT_EQ(sp->queued_desc, desc + 4);
    EXPECT_NE(p->flags & (1u << 13), 0u);
    tx_send_seq_free_ppdus(sp, s, q);
    tx_seq_free(q, s);
    struct row {
        uint32_t type, kind;
    };
    for (const row &r : {row{1, 1}, row{2, 2}, row{3, 0}, row{4, 4}, row{5, 4}, row{0, 0}, row{17, 0}}) {
        sched_cmd k{};
        k.sched_seq_type = (uint8_t)r.type;
        EXPECT_EQ(tx_send_seq_resp_kind(&k), r.kind) << r.type;
    }
}

TEST_F(TxSeqTest, PpduTiming)
{
    const uint64_t tsf = whal_get_tsf64(pdev->whal, 1);
    /* A trigger start in the past: 1000 µs. */
    tx_send_timing_in in{};
    in.vdev_trig_tsf = tsf > 10 ? tsf - 10 : 0;
    uint32_t rec = TX_TIMING_REC_VDEV_TRIG;
    tx_send_timing out{};
    tx_send_ppdu_timing(pdev, 18, 0, &in, &rec, &out);
    EXPECT_EQ(out.start, 1000u);
    EXPECT_EQ(out.dur_limit_us, 10000u);
    /* A duration left under 32 µs becomes 32. */
    tx_send_timing_in d{};
    d.dur_mode = 2;
    d.end = whal_get_tsf64(pdev->whal, 1) + 5;
    rec = 0;
    tx_send_ppdu_timing(pdev, 0, 1, &d, &rec, &out);
    EXPECT_EQ(out.dur_limit_us, 32u);
    EXPECT_NE(rec & TX_TIMING_F_LIMIT, 0u);
    d.end = whal_get_tsf64(pdev->whal, 1) + 1000000;
    tx_send_ppdu_timing(pdev, 0, 1, &d, &rec, &out);
    EXPECT_EQ(out.dur_limit_us, 50000u);
    /* A pool that runs dry: partial allocation. */
    seq_ctrl *s = tx_seq_pool_take(q);
    ASSERT_NE(s, nullptr);
    memset(&s->state, 0, sizeof(s->state));
    s->state.desc_tail[0] = &s->state.desc_head[0];
    s->state.desc_tail[1] = &s->state.desc_head[1];
    s->seq_len = 0;
    for (uint32_t i = 0; i < 3; i++)
        ASSERT_TRUE(tx_seq_cmd_append(s, 35, 0xFF000000u));
    std::vector<void *> taken;
    while (void *x = _pool_alloc(sp->desc_pool))
        taken.push_back(x);
    ASSERT_GE(taken.size(), 2u);
    for (int i = 0; i < 2; i++) {
        pool_mgr_free_to_pool(sp->desc_pool, taken.back());
        taken.pop_back();
    }
    EXPECT_EQ(tx_send_alloc_seq_ppdus(s, sp), 0u);
    EXPECT_EQ(s->state.desc_alloced[0], 2u);
    tx_send_seq_free_ppdus(sp, s, q);
    for (void *x : taken)
        pool_mgr_free_to_pool(sp->desc_pool, x);
    tx_seq_free(q, s);
}

TEST_F(TxSeqTest, TheHandlerDefersWhileCompletionsAreDeferredAndWaitsWhileSuspended)
{
    tx_seq_sig_arg *a = &sp->sig_arg[kPos];
    ASSERT_NE(a->ring, nullptr);
    uint32_t n = 1;
    auto *slot = static_cast<sched_cmd **>(ring_if_reserve(a->ring, &n));
    ASSERT_NE(slot, nullptr);
    *slot = &cmd;
    ring_if_write(a->ring, 1, 0);
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    g_wal_tx_seq_cfg.tx_flags = WAL_TX_SEQ_TXF_GEN_CHECK;
    __atomic_fetch_or(&c->flags, TX_CTX_F_ABORT, __ATOMIC_SEQ_CST);
    EXPECT_EQ(wal_tx_tac_txq_sig_hdlr(a), 0u);
    EXPECT_NE(q->qflags & 0x100u, 0u);
    EXPECT_EQ((q->qflags >> 9) & 7u, 1u);
    EXPECT_EQ(ring_if_has_pending(a->ring), 1u);
    __atomic_fetch_and(&c->flags, ~TX_CTX_F_ABORT, __ATOMIC_SEQ_CST);
    __atomic_fetch_or(&c->flags, TX_CTX_F_RING_PAUSED, __ATOMIC_SEQ_CST);
    EXPECT_EQ(wal_tx_tac_txq_sig_hdlr(a), 2u);
    EXPECT_EQ(ring_if_has_pending(a->ring), 1u);
    __atomic_fetch_and(&c->flags, ~TX_CTX_F_RING_PAUSED, __ATOMIC_SEQ_CST);
    g_wal_tx_seq_cfg.tx_flags = 0;
    EXPECT_EQ(wal_tx_tac_txq_sig_hdlr(a), 0u);
    EXPECT_EQ(ring_if_has_pending(a->ring), 0u);
    ASSERT_NE(q->seq_head, nullptr);
    EXPECT_EQ(q->seq_head->sched_cmd, &cmd);
}

TEST_F(TxSeqTest, ATimedScheduleProgramsItsSlotsWindowOnceAndAPastStartIsSoon)
{
    const uint32_t slot = 1;
    cmd.timing_flags = SCHED_CMD_T_START_TIME;
    cmd.start_tsf = whal_get_tsf64(pdev->whal, 1) + 5000;
    const uint32_t base = (uint32_t)pdev->whal->regs;
    auto rd = [base](uint32_t off) { return hw_model::peek(base + off); };
    build(&cmd);
    const uint32_t start = rd(WHAL_XMIT_WIN_START_REG(slot)), end = rd(WHAL_XMIT_WIN_END_REG(slot));
    EXPECT_EQ(end - start, 50000u);
    hw_model::poke(base + WHAL_XMIT_WIN_END_REG(slot), 0);
    sched_cmd c2 = cmd;
    seq_ctrl *s = q->seq_head;
    ASSERT_NE(s, nullptr);
    tx_seq_list_unlink(q, s);
    build(&c2);
    EXPECT_EQ(rd(WHAL_XMIT_WIN_END_REG(slot)), 0u);
    /* A start already past opens the window 32 µs from now. */
    wal_tx_seq_release_all(pdev);
    tx_seq_flush(q, s);
    sched_cmd c3 = cmd;
    c3.start_tsf = 1;
    build(&c3);
    const uint32_t now = (uint32_t)whal_get_global_tsf64(pdev->whal);
    const uint32_t st = rd(WHAL_XMIT_WIN_START_REG(slot));
    EXPECT_LE(st - now + 1000u, 1000u + 32u) << "start " << st << " now " << now;
}

/* A timed schedule's PPDUs reach the hardware scheduler's command with
 * their start: a start ahead sets the descriptor's start bit and kind and
 * names the start in the global TSF, and the MAC model holds the command;
 * a start already past writes none and the command goes at once. */
TEST_F(TxSeqTest, ATimedSchedulesStartReachesTheHardwareCommand)
{
    struct start_case {
        const char *name;
        int64_t ahead_us;
        bool given;
    };
    const start_case cases[] = {
        {"a start already past", -1000, false},
        {"a start ahead", 10'000'000, true},
    };
    constexpr uint32_t ctl_word = (TX_PPDU_DESC_START_CTL_OFF - TX_PPDU_DESC_ID_OFF) / 4,
                       time_word = (TX_PPDU_DESC_START_TIME_OFF - TX_PPDU_DESC_ID_OFF) / 4;
    for (const start_case &k : cases) {
        SCOPED_TRACE(k.name);
        const size_t before = hw_hwsch::taken().size();
        const uint32_t waiting = hw_hwsch::waiting();
        sched_cmd c = make_cmd(6, 1);
        c.timing_flags = SCHED_CMD_T_START_TIME;
        const uint64_t g0 = whal_get_global_tsf64(pdev->whal);
        c.start_tsf = whal_get_tsf64(pdev->whal, 1) + (uint64_t)k.ahead_us;
        build(&c);
        const uint64_t g1 = whal_get_global_tsf64(pdev->whal);
        const auto taken = hw_hwsch::taken();
        ASSERT_GT(taken.size(), before);
        const uint32_t *w = taken[before].words;
        const uint32_t ctl = w[ctl_word];
        EXPECT_EQ((ctl >> TX_PPDU_DESC_START_GIVEN_SHIFT) & 1u, k.given ? 1u : 0u);
        if (k.given) {
            EXPECT_EQ((ctl >> TX_PPDU_DESC_START_KIND_SHIFT) & ((1u << TX_PPDU_DESC_START_KIND_WIDTH) - 1u),
                      TX_PPDU_DESC_START_KIND_TIME);
            /* TSF 1 and the global TSF run together here: the start in the
             * global TSF lies ahead by the same time. */
            EXPECT_GE(w[time_word] - (uint32_t)g0, (uint32_t)k.ahead_us);
            EXPECT_LE(w[time_word] - (uint32_t)g1, (uint32_t)k.ahead_us + (uint32_t)(g1 - g0));
            EXPECT_GT(hw_hwsch::waiting(), waiting) << "the MAC holds it";
        } else {
            EXPECT_EQ(hw_hwsch::waiting(), waiting) << "sent as it is posted";
        }
        wal_tx_seq_release_all(pdev);
        (void)reports();
    }
}

TEST_F(TxSeqTest, AListThatWouldOverflowFailsTheCommand)
{
    peer->tx_seq_cap = 0x2u;
    sched_cmd c = make_cmd(17, 8);
    const uint32_t full = sp->list_full;
    const uint32_t since = wlan_dbg_trace_ctl_get()->wr_cnt;
    build(&c);
    const auto r = reports();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].rec.flags, 0xCu);
    EXPECT_EQ(r[0].rec.mode_class, 3u);
    EXPECT_EQ(sp->list_full, full + 1);
    EXPECT_EQ(q->pool_used, 0u);
    EXPECT_EQ(g_dbl.calls, 0u);
    EXPECT_TRUE(post_results(since).empty()) << "nothing was posted";
}

}  // namespace

/* ---- the interrupt path's continuation ------------------------------------------------------ */

struct selfgen_double {
    uint32_t calls = 0;
    uint32_t last_idx = 0;
    uint32_t result = TX_SEQ_POST_OK;
    uint32_t kicks_at_post = 0; /* the queue's head writes when the last post ran */
} g_sg;

uint32_t dbl_selfgen(wal_pdev *, seq_ctrl *, wal_txq *txq, uint32_t idx)
{
    g_sg.calls++;
    g_sg.last_idx = idx;
    g_sg.kicks_at_post = txq != nullptr ? hw_hwsch::head_writes(txq->hwq_num, 0) : 0u;
    return g_sg.result;
}

class TxSeqIsrTest : public TxSeqTest {
protected:
    seq_ctrl *s = nullptr;
    sched_cmd c{};
    void SetUp() override
    {
        TxSeqTest::SetUp();
        if (HasFatalFailure())
            return;
        g_sg = selfgen_double{};
        g_tx_seq_post_ops.post_selfgen = dbl_selfgen;
        c = make_cmd(17, 1);
        s = tx_seq_pool_take(q);
        ASSERT_NE(s, nullptr);
        s->sched_cmd = &c;
        s->seq_len = 0;
        s->ppdu_head = nullptr;
        s->ppdu_tail_link = &s->ppdu_head;
        s->state.desc_tail[0] = &s->state.desc_head[0];
        s->state.desc_tail[1] = &s->state.desc_head[1];
    }
    void TearDown() override
    {
        g_tx_seq_post_ops.post_selfgen = tx_send_selfgen_post;
        if (s != nullptr)
            tx_seq_free(q, s);
        TxSeqTest::TearDown();
    }
    /* The list of the given types (plain entries; a 38 jumps two ahead). */
    void list(std::initializer_list<uint32_t> ts)
    {
        s->seq_len = 0;
        for (uint32_t t : ts)
            ASSERT_TRUE(tx_seq_cmd_append(s, t == SEQ_CMD_LOOP ? t | (s->seq_len + 2u) << 24 : t, 0xFF000000u));
    }
    /* In progress: `posted` commands out, `reaped` taken, the next at `next`. */
    void progress(uint32_t batch, uint32_t posted, uint32_t reaped, uint32_t next)
    {
        s->post_batch = (uint8_t)batch;
        s->state.seq_cmds_posted = (uint8_t)posted;
        s->state.seq_cmds_reaped_isr = (uint8_t)reaped;
        s->state.seq_cmd_indx_next = (uint8_t)next;
        s->state.seq_completion_status = WAL_TX_ISR_SCHED_IN_PROGRESS;
        s->seq_ctrl_flags = 0;
    }
    uint32_t next(uint32_t flags = TX_SEQ_NEXT_F_CONT)
    {
        return tx_seq_post_next_selfgen(pdev, q, &s->state, s, &c, flags);
    }
};

// The ranging sequence's report (32) goes out from the interrupt path
// after its first batch of four: the queue is kicked after the post, so
// the hardware takes the command and the sequence gets its last status.
TEST_F(TxSeqIsrTest, AStatusThatContinuesPostsTheNextSelfGeneratedCommandAndKicksTheQueueAfterIt)
{
    list({28, 29, 30, 31, 32, SEQ_CMD_LOOP, SEQ_CMD_END, SEQ_CMD_JUMP});
    progress(4, 4, 2, 4);
    const uint32_t k0 = kicks_of(q);
    EXPECT_EQ(next(0), 1u) << "a status without the continue bit";
    EXPECT_EQ(g_sg.calls, 0u);
    EXPECT_EQ(next(), 0u);
    EXPECT_EQ(g_sg.calls, 1u);
    EXPECT_EQ(g_sg.last_idx, 4u);
    EXPECT_EQ(s->state.seq_cmds_posted, 5u);
    EXPECT_EQ(s->state.seq_cmd_indx_next, 5u);
    EXPECT_EQ(kicks_of(q), k0 + 1u);
    EXPECT_EQ(g_sg.kicks_at_post, k0) << "the kick follows the post";
    /* The next entry is the loop decision: a PPDU-kind entry is not taken. */
    s->state.seq_cmds_reaped_isr = 4;
    EXPECT_EQ(next(), 0u);
    EXPECT_EQ(g_sg.calls, 1u);
}

TEST_F(TxSeqIsrTest, NothingIsPostedWhenTheBatchIsFullTheListEndsOrTheCommandIsAPpdu)
{
    struct row {
        const char *what;
        uint32_t batch, posted, reaped, next_idx, type_at_next;
    };
    for (const row &r : {row{"batch full", 3, 3, 1, 3, 30},
                         row{"past index 11", 4, 2, 2, 12, 30},
                         row{"a PPDU next", 4, 2, 2, 3, SEQ_CMD_PPDU_DATA}}) {
        SCOPED_TRACE(r.what);
        s->seq_len = 0;
        for (uint32_t i = 0; i < WAL_TXSEND_MAX_SEQLEN; i++)
            ASSERT_TRUE(tx_seq_cmd_append(s, i == r.next_idx ? r.type_at_next : 30u, 0xFF000000u));
        progress(r.batch, r.posted, r.reaped, r.next_idx);
        const uint32_t k0 = kicks_of(q);
        EXPECT_EQ(next(), 0u);
        EXPECT_EQ(g_sg.calls, 0u);
        EXPECT_EQ(s->state.seq_cmds_posted, r.posted);
        EXPECT_EQ(kicks_of(q), k0);
    }
}

TEST_F(TxSeqIsrTest, ALoopDecisionAfterTheTakenCommandStopsASequenceWhoseRoundsOrTxopAreUsedUp)
{
    struct row {
        const char *what;
        uint32_t flags1, round_count, iteration, txop_cur, txtime;
        bool stop;
    };
    const uint32_t kBounded = SCHED_CMD_F1_MULTI_PPDU, kWhole = 1u << 9, kAlt = SCHED_CMD_F1_MULTI_PPDU_ALT;
    for (const row &r : {
             row{"bounded, last round", kBounded, 3, 2, 10000, 10, true},
             row{"bounded, rounds left", kBounded, 3, 1, 10000, 10, false},
             row{"bounded, whole rounds", kBounded | kWhole, 3, 2, 10000, 10, false},
             row{"bounded, TXOP under the batch", kBounded, 9, 0, 100, 60, true},
             row{"bounded whole, TXOP for one round", kBounded | kWhole, 9, 0, 100, 60, false},
             row{"not bounded, bit 22, last round", kAlt, 3, 2, 0, 0, true},
             row{"neither", 0, 3, 2, 0, 0, false},
         }) {
        SCOPED_TRACE(r.what);
        list({30, 31, SEQ_CMD_LOOP, SEQ_CMD_END, SEQ_CMD_JUMP});
        progress(2, 1, 1, 1);
        c.flags1 = r.flags1;
        c.round_count = (uint16_t)r.round_count;
        c.txop_cur = r.txop_cur;
        c.txtime_us = r.txtime;
        s->state.iteration = (uint8_t)r.iteration;
        EXPECT_EQ(next(), 0u);
        EXPECT_EQ((s->seq_ctrl_flags & SEQ_F_STOP) != 0, r.stop);
    }
}

// The continuation counts the command as posted before it posts it: a
// refused post left the count one above what would ever be reaped, and
// the sequence never saw its last status.
TEST_F(TxSeqIsrTest, ARefusedContinuationIsNotWaitedFor)
{
    list({28, 29, 30, SEQ_CMD_LOOP, SEQ_CMD_END, SEQ_CMD_JUMP});
    progress(4, 2, 1, 2);
    g_sg.result = TX_SEQ_POST_NO_ROOM;
    EXPECT_EQ(next(), 0u);
    EXPECT_EQ(g_sg.calls, 1u);
    EXPECT_EQ(s->state.seq_cmds_posted, 2u);
    EXPECT_EQ(s->state.seq_cmd_indx_next, 2u);
    EXPECT_NE(s->seq_ctrl_flags & SEQ_F_STOP, 0u);
}

TEST_F(TxSeqIsrTest, AHeldPpduGoesFromItsUserToTheHardwareQueueOtherwiseThePpduPostRuns)
{
    list({SEQ_CMD_PPDU_MU, SEQ_CMD_LOOP, SEQ_CMD_END, SEQ_CMD_JUMP});
    user_info ui{};
    ui.ptid = tid;
    tx_seq_user_hold hold{};
    /* Without flags bit 9: the PPDU post. */
    EXPECT_EQ(tx_seq_post_or_hold_ppdu(pdev, q, &ui, tx, s, &hold, 0), TX_SEQ_POST_OK);
    EXPECT_EQ(g_dbl.calls, 1u);
    EXPECT_EQ(g_dbl.last_idx, 0u);
    /* With it and nothing held: no PPDU to post. */
    s->seq_ctrl_flags |= SEQ_F_HELD_PPDUS;
    EXPECT_EQ(tx_seq_post_or_hold_ppdu(pdev, q, &ui, tx, s, &hold, 0), TX_SEQ_POST_NO_ROOM);
    /* A prepared PPDU. */
    ASSERT_EQ(tx_send_alloc_ppdus(s, sp, 1, nullptr, 0, 0), 1u);
    tx_ppdu *p = s->state.desc_head[0];
    ASSERT_NE(p, nullptr);
    s->state.desc_head[0] = nullptr;
    s->state.desc_tail[0] = &s->state.desc_head[0];
    p->next = nullptr;
    hold = tx_seq_user_hold{p, 3, 0, 4500};
    const uint32_t queued = sp->queued_ppdus, sub_queued = q->num_queued_ppdus[s->sub_ring_id];
    EXPECT_EQ(tx_seq_post_or_hold_ppdu(pdev, q, &ui, tx, s, &hold, 2), TX_SEQ_POST_OK);
    EXPECT_EQ(g_dbl.calls, 1u);
    EXPECT_EQ(s->ppdu_head, p);
    EXPECT_EQ(p->cmd_idx, 2u);
    EXPECT_NE(p->flags & TX_PPDU_S_HELD, 0u);
    EXPECT_NE(p->flags & TX_PPDU_F_IN_HWQ, 0u);
    EXPECT_EQ(sp->queued_ppdus, queued + 1u);
    EXPECT_EQ(q->num_queued_ppdus[s->sub_ring_id], sub_queued + 1u);
    EXPECT_EQ(hold.ppdu, nullptr);
    EXPECT_EQ(hold.mpdus, 0u);
    EXPECT_EQ(hold.bytes, 0u);
    EXPECT_EQ(s->seq_ctrl_flags & SEQ_F_HELD_PPDUS, 0u);
    EXPECT_EQ(sp->held_posts, 1u);
    tx_send_seq_free_ppdus(sp, s, q);
}

/* ---- the loop decision's TID rules --------------------------------------------------------- */

TEST_F(TxSeqIsrTest, LoopDecisionTidRules)
{
    list({SEQ_CMD_PPDU_DATA, SEQ_CMD_LOOP, SEQ_CMD_END, SEQ_CMD_JUMP});
    wal_tid *idle = tid_of(peer, 3);
    ASSERT_NE(idle, nullptr);
    ASSERT_EQ(tx_send_tid_queue_depth(idle, 0), 0u);
    s->users = s->user_tbl;
    s->num_users = 1;
    struct row {
        const char *what;
        wal_tid *t;
        uint32_t type, kind, tid_flags2, sched_state, cmd_flags, seq_flags;
        uint32_t leave, code;
    };
    const uint32_t kMode6 = WAL_TID_KIND_MODE6 << 1;
    for (const row &r : {
             row{"mode 6 asking its end", tid, 15, kMode6, WAL_TID_F2_MODE6_END, 0, 0, 0, 1, 7},
             row{"mode 6 marked by the sequence", tid, 15, kMode6, 0, 0, 0, SEQ_F_MODE6_END, 1, 7},
             row{"mode 6 alone", tid, 15, kMode6, 0, 0, 0, 0, 0, 0},
             row{"a drained data TID", idle, 0, 0, 0, 0, 0, 0, 1, 0},
             row{"a drained TID of another type", idle, 15, 0, 0, 0, 0, 0, 0, 0},
             row{"a paused TID", tid, 15, 0, 0, WAL_TID_SS_PAUSED, 0, 0, 1, 0},
             row{"a paused TID, paused allowed", tid, 15, 0, 0, WAL_TID_SS_PAUSED, SCHED_CMD_B_ALLOW_PAUSED, 0, 0, 0},
         }) {
        SCOPED_TRACE(r.what);
        const uint32_t tw = r.t->type_word, fl = r.t->flags2, ss = r.t->sched_state;
        r.t->type_word = (tw & ~(0x1Fu << 1)) | r.kind;
        r.t->flags2 = fl | r.tid_flags2;
        r.t->sched_state = ss | r.sched_state;
        s->user_tbl[0] = r.t;
        c.sched_seq_type = (uint8_t)r.type;
        c.cmd_flags = (uint8_t)r.cmd_flags;
        c.round_count = 5;
        progress(1, 1, 1, 1);
        s->seq_ctrl_flags = r.seq_flags | SEQ_F_ALL_DESC;
        const uint32_t drained0 = g_tx_seq_loop.drained;
        uint32_t code = 0xFF;
        EXPECT_EQ(tx_seq_pre_post_check(&s->state, s, nullptr, &code), r.leave);
        if (r.leave) {
            EXPECT_EQ(code, r.code);
        }
        const bool drained = r.t == idle && r.type == 0;
        EXPECT_EQ(g_tx_seq_loop.drained, drained0 + (drained ? 1u : 0u));
        EXPECT_EQ((r.t->sched_state & WAL_TID_SS_DRAINED) != 0, drained);
        r.t->type_word = tw;
        r.t->flags2 = fl;
        r.t->sched_state = ss;
    }
}

/* ---- the continuation after a PPDU-done, by the next command's type ------------------------- */

// After the PPDU-done of a running sequence the interrupt side acts on its
// next command: a PPDU (35) is posted and the queue kicked, a user's PPDU
// (36) goes through the held post, a jump (37) and a repeating loop
// decision (38) lead on to the command they name, the end (39) and a loop
// decision that leaves post nothing, and a type-3 command goes to the
// self-generated continuation only for a user of the sequence.
TEST_F(TxSeqIsrTest, TheContinuationActsOnTheNextCommandByItsType)
{
    s->users = s->user_tbl;
    s->user_tbl[0] = tid;
    s->num_users = 1;
    struct row {
        const char *what;
        std::vector<uint32_t> cmds;
        uint32_t next;     /* the command the walk is at */
        uint32_t rounds;   /* the schedule's round count */
        uint32_t ppdus;    /* PPDU posts */
        uint32_t post_idx; /* the command posted */
        uint32_t selfgen;  /* self-generated posts */
        uint32_t after;    /* where the walk stops */
    };
    const uint32_t jump0 = SEQ_CMD_JUMP; /* to command 0 */
    const row rows[] = {
        {"a repeating loop decision leads to the PPDU", {35, 38, 39, jump0}, 1, 5, 1, 0, 0, 1},
        {"a loop decision that leaves ends at the end", {35, 38, 39, jump0}, 1, 0, 0, 0, 0, 2},
        {"a jump leads to the PPDU", {35, jump0}, 1, 5, 1, 0, 0, 1},
        {"a PPDU", {35, 35, 39}, 1, 5, 1, 1, 0, 2},
        {"the end", {35, 39}, 1, 5, 0, 0, 0, 1},
        {"a user's self-generated frame", {35, 3, 39}, 1, 5, 0, 0, 1, 2},
        {"a self-generated frame of a user the sequence lacks", {35, 3u | 1u << 8, 39}, 1, 5, 0, 0, 0, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        reset_posts();
        g_sg = selfgen_double{};
        s->seq_len = 0;
        for (uint32_t w : r.cmds) {
            const uint32_t t = SEQ_CMD_TYPE(w);
            const uint32_t w0 = t == SEQ_CMD_LOOP ? w | (s->seq_len + 2u) << 24 : w;
            ASSERT_TRUE(tx_seq_cmd_append(s, w0, 0xFF000000u));
        }
        c.round_count = (uint8_t)r.rounds;
        progress(4, 1, 1, r.next);
        s->seq_ctrl_flags = SEQ_F_ALL_DESC;
        const uint32_t kicks = kicks_of(q);
        EXPECT_EQ(tx_send_seq_trig_isr_done(pdev, q, s, nullptr, TX_SEQ_NEXT_F_CONT), 0u);
        EXPECT_EQ(g_dbl.calls, r.ppdus);
        if (r.ppdus != 0) {
            EXPECT_EQ(g_dbl.last_idx, r.post_idx);
        }
        EXPECT_EQ(g_sg.calls, r.selfgen);
        EXPECT_EQ(s->state.seq_cmds_posted, 1u + r.ppdus + r.selfgen);
        EXPECT_EQ(kicks_of(q) - kicks, r.ppdus + r.selfgen) << "the queue is kicked for what is posted";
        EXPECT_EQ(s->state.seq_cmd_indx_next, r.after);
        EXPECT_EQ(s->state.seq_completion_status, WAL_TX_ISR_SCHED_IN_PROGRESS);
    }
}

// The user's PPDU command on the interrupt path: with a PPDU the user
// prepared (flags bit 9) it goes from the sequence's hold to the hardware
// queue, without the PPDU post.
TEST_F(TxSeqIsrTest, AUsersPpduCommandPostsTheHeldPpduFromTheInterruptPath)
{
    list({SEQ_CMD_PPDU_MU, SEQ_CMD_PPDU_MU, SEQ_CMD_END});
    s->users = s->user_tbl;
    s->user_tbl[0] = tid;
    s->num_users = 1;
    s->uinfo[0].valid = 1;
    s->uinfo[0].ptid = tid;
    ASSERT_EQ(tx_send_alloc_ppdus(s, sp, 1, nullptr, 0, 0), 1u);
    tx_ppdu *p = s->state.desc_head[0];
    ASSERT_NE(p, nullptr);
    s->state.desc_head[0] = nullptr;
    s->state.desc_tail[0] = &s->state.desc_head[0];
    p->next = nullptr;
    s->hold = tx_seq_user_hold{p, 2, 0, 3000};
    progress(4, 1, 1, 1);
    s->seq_ctrl_flags = SEQ_F_ALL_DESC | SEQ_F_HELD_PPDUS;
    const uint32_t queued = sp->queued_ppdus, kicks = kicks_of(q);
    EXPECT_EQ(tx_send_seq_trig_isr_done(pdev, q, s, nullptr, TX_SEQ_NEXT_F_CONT), 0u);
    EXPECT_EQ(g_dbl.calls, 0u);
    EXPECT_EQ(s->ppdu_head, p);
    EXPECT_EQ(p->cmd_idx, 1u);
    EXPECT_NE(p->flags & TX_PPDU_S_HELD, 0u);
    EXPECT_EQ(sp->queued_ppdus, queued + 1u);
    EXPECT_EQ(s->hold.ppdu, nullptr);
    EXPECT_EQ(s->state.seq_cmds_posted, 2u);
    EXPECT_EQ(kicks_of(q) - kicks, 1u);
    /* Nothing held any more: the next one takes the PPDU post. */
    progress(4, 2, 2, 1);
    s->seq_ctrl_flags = SEQ_F_ALL_DESC;
    EXPECT_EQ(tx_send_seq_trig_isr_done(pdev, q, s, nullptr, TX_SEQ_NEXT_F_CONT), 0u);
    EXPECT_EQ(g_dbl.calls, 1u);
    EXPECT_EQ(g_dbl.last_idx, 1u);
    tx_send_seq_free_ppdus(sp, s, q);
}

// A status that ends the sequence: element bit 7 ends it with completion
// status 3, a user TID in cleanup ends it normally (0); a PPDU post the
// hardware refuses is not waited for (the index goes back, the sequence
// stops with the refusal); a status that does not continue posts nothing.
TEST_F(TxSeqIsrTest, StopsAndRefusalsOfTheContinuation)
{
    list({SEQ_CMD_PPDU_DATA, SEQ_CMD_PPDU_DATA, SEQ_CMD_END});
    s->users = s->user_tbl;
    s->user_tbl[0] = tid;
    s->num_users = 1;
    c.round_count = 5;
    struct row {
        const char *what;
        uint32_t elem_flags, cleanup, cont, post_result;
        uint32_t ret;
        int8_t status;
        bool stop;
        uint32_t posts;
    };
    const row rows[] = {
        {"element bit 7", SEQ_ISR_EF_STOP_3, 0, TX_SEQ_NEXT_F_CONT, 0, 0, 3, true, 0},
        {"a TID in cleanup", 0, WAL_TID_FLUSH_R_CLEANUP, TX_SEQ_NEXT_F_CONT, 0, 0, 0, true, 0},
        {"no room for the PPDU", 0, 0, TX_SEQ_NEXT_F_CONT, TX_SEQ_POST_NO_ROOM, 8, 8, true, 1},
        {"a dropped PPDU", 0, 0, TX_SEQ_NEXT_F_CONT, TX_SEQ_POST_REFUSED, 4, 4, true, 1},
        {"a status that does not continue", 0, 0, 0, 0, 1, WAL_TX_ISR_SCHED_IN_PROGRESS, false, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        reset_posts();
        g_dbl.result = r.post_result;
        progress(4, 1, 1, 1);
        s->seq_ctrl_flags = SEQ_F_ALL_DESC;
        isr_status e{};
        e.flags = r.elem_flags;
        __atomic_fetch_or(&tid->tx->tidq->flush_reasons, r.cleanup, __ATOMIC_SEQ_CST);
        const uint32_t kicks = kicks_of(q);
        EXPECT_EQ(tx_send_seq_trig_isr_done(pdev, q, s, &e, r.cont), r.ret);
        __atomic_fetch_and(&tid->tx->tidq->flush_reasons, ~r.cleanup, __ATOMIC_SEQ_CST);
        EXPECT_EQ(g_dbl.calls, r.posts);
        EXPECT_EQ(s->state.seq_cmds_posted, 1u) << "nothing more is waited for";
        EXPECT_EQ(s->state.seq_cmd_indx_next, 1u);
        EXPECT_EQ(s->state.seq_completion_status, r.status);
        EXPECT_EQ((s->seq_ctrl_flags & SEQ_F_STOP) != 0, r.stop);
        EXPECT_EQ(kicks_of(q), kicks);
    }
}

/* ---- construction: the users' checks, parking, early post ---------------------------------- */

TEST_F(TxSeqTest, AUserWithoutAllowanceOrOutsideItsPauseRulesFailsTheCommandWithItsClass)
{
    struct row {
        const char *what;
        bool sendn_zero;
        uint32_t tid_flags, cmd_flags, cls;
    };
    for (const row &r : {
             row{"a send-N TID with nothing allowed", true, 0, 0, 8},
             row{"a TID only for paused schedules", false, WAL_TID_F_PAUSED_ONLY, 0, 9},
             row{"a paused schedule, the TID not for it", false, 0, SCHED_CMD_B_ALLOW_PAUSED, 9},
         }) {
        SCOPED_TRACE(r.what);
        const uint32_t fl = tid->flags, psf = tid->tx->pause.sched_flags;
        const uint16_t allowed = tid->sendn_frms_allowed;
        if (r.sendn_zero) {
            tid->tx->pause.sched_flags |= WAL_TID_PAUSE_SF_SENDN;
            tid->sendn_frms_allowed = 0;
        }
        tid->flags = fl | r.tid_flags;
        reset_posts();
        sched_cmd c = make_cmd(0, 1);
        c.cmd_flags = (uint8_t)r.cmd_flags;
        build(&c);
        EXPECT_EQ(g_dbl.calls, 0u);
        const auto rep = reports();
        ASSERT_EQ(rep.size(), 1u);
        EXPECT_EQ(rep[0].rec.flags, TX_SEQ_COMPL_F_REFUSED);
        EXPECT_EQ(rep[0].rec.mode_class, r.cls);
        EXPECT_EQ(q->seq_head, nullptr);
        tid->flags = fl;
        tid->tx->pause.sched_flags = psf;
        tid->sendn_frms_allowed = allowed;
    }
    /* The TID for paused schedules in one that allows them goes. */
    tid->flags = tid->flags | WAL_TID_F_PAUSED_OK;
    sched_cmd ok = make_cmd(0, 1);
    ok.cmd_flags = SCHED_CMD_B_ALLOW_PAUSED;
    build(&ok);
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(g_dbl.calls, 1u);
}

TEST_F(TxSeqTest, DataSchedulesOfDataTidsAreMarkedParkableWhenParkingIsOn)
{
    g_dbl.result = TX_SEQ_POST_NO_ROOM;
    struct row {
        const char *what;
        uint32_t feature, type, flags1;
        bool parkable;
    };
    for (const row &r : {
             row{"parking off", 0, 0, 0, false},
             row{"a data schedule", WAL_TX_SEQ_FEAT_PARK, 0, 0, true},
             row{"with per-peer rounds", WAL_TX_SEQ_FEAT_PARK, 0, SCHED_CMD_F1_PER_PEER_ROUNDS, false},
             row{"with flag bit 10", WAL_TX_SEQ_FEAT_PARK, 0, 1u << 10, false},
             row{"a type-15 schedule", WAL_TX_SEQ_FEAT_PARK, 15, 0, false},
         }) {
        SCOPED_TRACE(r.what);
        g_wal_tx_seq_cfg.feature = (uint8_t)r.feature;
        sched_cmd c = make_cmd(r.type, 1);
        c.flags1 = r.flags1;
        build(&c);
        seq_ctrl *s = q->seq_head;
        ASSERT_NE(s, nullptr);
        EXPECT_EQ((s->seq_ctrl_flags & SEQ_F_PARKABLE) != 0, r.parkable);
        tx_seq_list_unlink(q, s);
        tx_seq_release(sp, q, s);
    }
}

TEST_F(TxSeqTest, WithEarlyPostASequenceBehindARunningOneIsPreparedAndHeld)
{
    sched_cmd run = make_cmd(0, 1), c1 = make_cmd(0, 1), c2 = make_cmd(0, 1);
    build(&run);
    ASSERT_EQ(q->seq_head != nullptr ? q->seq_head->sched_cmd : nullptr, &run);
    /* Off: queued without a post. */
    reset_posts();
    build(&c1);
    EXPECT_EQ(g_dbl.calls, 0u);
    /* On: posted now, its PPDUs held (post state 2), and queued behind. */
    g_wal_tx_seq_cfg.tx_flags = WAL_TX_SEQ_TXF_EARLY_POST;
    q->early_post = 1;
    build(&c2);
    EXPECT_EQ(g_dbl.calls, 1u);
    seq_ctrl *s = q->seq_head->next_seq->next_seq;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->sched_cmd, &c2);
    EXPECT_EQ(s->state.post_state, 2);
    EXPECT_EQ(s->state.seq_cmds_posted, 1u);
    EXPECT_EQ(sp->early_posts, 1u);
    EXPECT_EQ(q->cur_seq, q->seq_head) << "the held sequence is not the queue's current one";
    EXPECT_TRUE(reports().empty());
    q->early_post = 0;
}

/* ---- the hand-off's FES mask ------------------------------------------------------------------- */

TEST_F(TxSeqTest, AScheduleNamingFesSlotsHasThemSetForItsSubRingAtTheHandOff)
{
    g_dbl.result = TX_SEQ_POST_NO_ROOM;
    sched_cmd c = make_cmd(0, 1);
    c.fes_mask = 0x50000000u;
    build(&c);
    seq_ctrl *s = q->seq_head;
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(tx_send_alloc_ppdus(s, sp, 1, nullptr, 0, 1), 1u);
    tx_ppdu *p = s->state.desc_head[1];
    ASSERT_NE(p, nullptr);
    const uint32_t reg = (uint32_t)pdev->whal->regs + WHAL_HWSCH_R_FES_MASK;
    hwio_write(reg, 0xDEADBEEFu);
    tx_send_ppdu_to_hwq(pdev, tx, q, p, tid);
    EXPECT_EQ(hwio_read(reg), 0xDEADBEEFu) << "the option is off";
    g_wal_tx_seq_cfg.feature = WAL_TX_SEQ_FEAT_FES_MASK;
    c.fes_mask = 0x0FFFFFFFu;
    tx_send_ppdu_to_hwq(pdev, tx, q, p, tid);
    EXPECT_EQ(hwio_read(reg), 0xDEADBEEFu) << "no FES slot named";
    c.fes_mask = 0x50000000u;
    tx_send_ppdu_to_hwq(pdev, tx, q, p, tid);
    EXPECT_EQ(hwio_read(reg), 0x05050505u & ~(0xFFu << (8u * s->sub_ring_id)));
}

/* A command's claims on its TIDs' frames (the scheduler's, for the frames
 * the command will take) go once the first post of its sequence filled
 * its PPDUs: a sequence posted at once gives them back then, each once; a
 * first post that found no room filled nothing and keeps them; one that
 * waits behind the running sequence keeps them until the completion of
 * that one posts it. */
TEST_F(TxSeqTest, TheFirstPostThatFilledItsPpdusGivesBackItsCommandsClaims)
{
    sched_user_rec mine[2] = {};
    for (sched_user_rec &u : mine) {
        u.tidq = tid;
        u.peer = peer;
        u.sw_peer_id = peer->sw_peer_id;
    }
    const auto claimed = [&] { return (uint32_t)(tid->q_state & WAL_TID_Q_CLAIM_MASK); };
    const auto claim = [&](sched_user_rec &u, uint32_t n) {
        u.claim = n;
        tid->q_state = (uint16_t)((tid->q_state & ~WAL_TID_Q_CLAIM_MASK) | (claimed() + n));
    };
    struct row {
        const char *what;
        uint32_t result, left;
    };
    for (const row &r : {row{"posted", TX_SEQ_POST_OK, 0}, row{"no room", TX_SEQ_POST_NO_ROOM, 1}}) {
        SCOPED_TRACE(r.what);
        reset_posts();
        sched_cmd c = tx_seq_test::make_cmd(mine, 0, 1, kPos);
        claim(mine[0], 1);
        g_dbl.result = r.result;
        build(&c);
        EXPECT_EQ(g_dbl.calls, 1u);
        EXPECT_EQ(mine[0].claim, r.left);
        EXPECT_EQ(claimed(), r.left);
        wal_tx_seq_release_all(pdev);
        (void)reports();
        mine[0].claim = 0;
        tid->q_state = (uint16_t)(tid->q_state & ~WAL_TID_Q_CLAIM_MASK);
    }

    /* Behind the running sequence. */
    reset_posts();
    sched_cmd c1 = tx_seq_test::make_cmd(&mine[0], 0, 1, kPos);
    sched_cmd c2 = tx_seq_test::make_cmd(&mine[1], 0, 1, kPos);
    claim(mine[0], 1);
    claim(mine[1], 2);
    build(&c1);
    EXPECT_EQ(mine[0].claim, 0u);
    build(&c2);
    seq_ctrl *s = q->seq_head;
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->next_seq, nullptr);
    EXPECT_EQ(g_dbl.calls, 1u) << "the second waits";
    EXPECT_EQ(mine[1].claim, 2u);
    EXPECT_EQ(claimed(), 2u);
    s->state.seq_cmds_reaped_isr = 1;
    tx_seq_status_rec st{};
    st.seq = s;
    st.flags = TX_SEQ_ST_COUNT | TX_SEQ_ST_LAST;
    tx_send_seq_trig_dsr_done(pdev, q, &st);
    EXPECT_EQ(g_dbl.calls, 2u) << "the completion posts the second";
    EXPECT_EQ(mine[1].claim, 0u);
    EXPECT_EQ(claimed(), 0u);
    wal_tx_seq_release_all(pdev);
    (void)reports();
}

/* What the scheduler reckons a command's first post takes from a user's
 * TID is what the build and the fill give it: the post batch of the
 * built sequence by the command's type and flags, and the fill's limit
 * for the user's record by the TID's aggregation and window credit. */
TEST_F(TxSeqTest, TheFirstPostsPpdusAndEachPpdusMpdusAreWhatTheBuildAndTheFillGive)
{
    struct row {
        uint32_t type, flags1, flags2;
        bool aggr;
        uint16_t credit;
    };
    const row rows[] = {
        {0, 0, 0, false, 64},
        {0, SCHED_CMD_F1_MULTI_PPDU, 0, true, 64},
        {0, 1u << 11, 0, true, 3},
        {0, 0, 1u << 18, true, 64},
        {0, 0, (1u << 1) | (1u << 18), true, 5},
        {16, SCHED_CMD_F1_MULTI_PPDU_ALT, 0, false, 1},
        {15, SCHED_CMD_F1_MULTI_PPDU_ALT, 0, true, 64},
        {15, 0, 0, true, 64},
    };
    const uint32_t flags = tid->flags;
    const uint16_t win = tid->tx->win[0];
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.type << " flags 0x" << std::hex << r.flags1 << " 0x" << r.flags2
                                        << " credit " << std::dec << r.credit);
        reset_posts();
        tid->flags = r.aggr ? flags | WAL_TID_F_BIT2 : flags & ~WAL_TID_F_BIT2;
        tid->tx->win[0] = r.credit;
        sched_cmd c = make_cmd(r.type, 1);
        c.flags1 = r.flags1;
        c.flags2 = r.flags2;
        const uint32_t ppdus = tx_send_seq_first_post_ppdus(&c);
        /* Behind a running sequence, so that no post caps the batch by the
         * descriptors it has. */
        sched_cmd running = make_cmd(0, 1);
        build(&running);
        build(&c);
        ASSERT_NE(q->seq_head, nullptr);
        seq_ctrl *s = q->seq_head->next_seq;
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->sched_cmd, &c);
        EXPECT_EQ(ppdus, s->post_batch);
        EXPECT_EQ(tx_send_fill_mpdus_max(tid), tx_send_fill_limit(&s->uinfo[0], 0, 0xFFFFu));
        wal_tx_seq_release_all(pdev);
        (void)reports();
    }
    tid->flags = flags;
    tid->tx->win[0] = win;
}
