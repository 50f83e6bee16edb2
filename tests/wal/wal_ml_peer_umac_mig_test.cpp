/*
 * The primary UMAC migration on one image, each side in turn: the access
 * point's peer is a link of multi-link peer 3 on hardware link 1 of this
 * chip, the station's other link (hardware link 4, sw_peer_id 77) lives
 * on partner chip 1.  What this image sends towards hardware link 4 is
 * read back from that channel; the partner's answers go through the
 * "WLAN RT0" dispatcher as they arrive from it; the thread messages the
 * machine posts are run where the test takes them, on their threads.
 *
 * The old primary's run: the host's command, then 55, 29, 53 and 51 from
 * the partner.  The new primary's run: 54, 49, 52 and 50 from the old
 * primary, then the host's HTT answer.  Refusals and aborts: a table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_dispatch_testing.h"
#include "hostif/wmi/wmi_svc.h"
#include "hostif/wmi/wmi_svc_testing.h"
#include "platform/mem/platform_allocram.h"
#include "tests/support/conn_pause_fixture.h"
#include "tests/support/ml_key_msgs.h"
#include "tests/support/mlo_ipc_far_end.h"
#include "tests/support/wmi_evt_capture.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_ast.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_ml_peer_setup.h"
#include "wal/wal_ml_peer_umac_mig.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_peer_key_testing.h"
#include "wal/wal_peer_services.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_block.h"

namespace {

using namespace conn_pause_test;
using bytes = std::vector<uint8_t>;
using wmi_capture::g_sent;

constexpr uint32_t kMlId = 3;
constexpr uint32_t kPartnerChip = 1, kPartnerHw = 4, kOwnHw = 1;
constexpr uint32_t kPartnerSwId = 77;
constexpr uint32_t kHif = 0;
const uint8_t kStaMld[6] = {0x02, 0x53, 0x54, 0x41, 0x00, 0x05};
const char kSmLog[] = "PRI_UMAC_MIG : SM : curr_state %d next_state %d flags %x cur_primary_link %d";
/* The receive-mode field of an AST entry's word 2 (bits 8-10 on, bits
 * 14-16 the code) as the hardware reads it for a link on chip 0 that
 * receives towards a primary on chip 1: on, code 5 (the next chip of the
 * group's three). */
constexpr uint32_t kRxModeField = 0x1C700u, kRxModeTowardsChip1 = 0x14700u;

uint32_t u32(const bytes &m, size_t at)
{
    return (uint32_t)m[at] | (uint32_t)m[at + 1] << 8 | (uint32_t)m[at + 2] << 16 | (uint32_t)m[at + 3] << 24;
}

void put32(bytes &m, size_t at, uint32_t v)
{
    for (uint32_t b = 0; b < 4; b++)
        m[at + b] = (uint8_t)(v >> (8 * b));
}

/* A kind-1 message of the partner (hardware link 4, link index
 * partner_idx) to this chip's link (own_idx): header, word 1, word 2. */
bytes partner_msg(uint32_t type, uint32_t partner_idx, uint32_t own_idx, uint32_t w1_high = 0, uint32_t w2 = 0)
{
    bytes m(WAL_MLO_IPC_MSG_MAX, 0);
    m[0] = (uint8_t)type;
    m[1] = (uint8_t)(1u << kOwnHw);
    m[2] = (uint8_t)kPartnerHw;
    put32(m, 4, kMlId | partner_idx << 16 | own_idx << 20 | w1_high);
    put32(m, 8, w2);
    return m;
}

/* Type 51: ppe_src_info in word 1, the station's word in word 2. */
bytes ppe_msg(uint32_t ppe)
{
    bytes m = partner_msg(WAL_PRI_MIG_T_PPE, 1, 0);
    put32(m, 8, u32(m, 4));
    put32(m, 4, ppe);
    return m;
}

class UmacMig : public ConnPause {
protected:
    mlo_ipc_test::far_end far;
    wlan_ctx dev_{};
    std::vector<bytes> sent_log; /* what old_primary_until saw sent */

    void SetUp() override
    {
        ConnPause::SetUp();
        if (HasFatalFailure())
            return;
        for (uint8_t &st : soc->chip_state)
            st = WAL_MLO_CHIP_NONE;
        soc->chip_state[0] = 0;
        soc->chip_state[kPartnerChip] = 0;
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_arena, sizeof(g_arena));
        far.open(pdev, WAL_PRI_MIG_KIND, kPartnerHw);
        htc_reset();
        wmi_dispatch_reset();
        wmi_svc_reset();
        wmi_evt_ops_set(&wmi_capture::k_evt_ops);
        g_sent.clear();
        g_pdev_p = &dev_;
        wmi_svc_init(&dev_);
        wmi_svc_ctx_get()->ep_ctrl = 1;
    }
    void TearDown() override
    {
        far.close();
        wmi_capture::complete_all();
        wmi_evt_ops_set(nullptr);
        g_pdev_p = nullptr;
        wmi_svc_reset();
        ConnPause::TearDown();
    }
    /* The station with this peer on link own_idx (hardware link 1) and
     * the partner's link on the other index; primary_own says which of the
     * two is the primary.  partner_params: the partner's association
     * parameters arrived. */
    void station(uint32_t own_idx, bool primary_own, bool partner_params = true)
    {
        const uint32_t other = 1u - own_idx;
        ml_cfg c(2, kMlId, own_idx);
        ml_link me;
        me.hw = kOwnHw, me.vdev = ap->vdev_id, me.primary = primary_own, me.assoc = primary_own,
        me.master = primary_own;
        ml_link far_link;
        far_link.chip = kPartnerChip, far_link.hw = kPartnerHw, far_link.vdev = 2, far_link.primary = !primary_own,
        far_link.assoc = !primary_own, far_link.master = !primary_own;
        c.link(own_idx, me).link(other, far_link).mld(kStaMld, kStaMld);
        ASSERT_EQ(wal_peer_init_ml_peer(peer, c.get(), 0), WAL_ML_OK);
        if (partner_params) {
            ml_cfg p(2, kMlId, own_idx);
            p.partner(kPartnerSwId, other);
            ASSERT_EQ(wal_peer_init_ml_peer(peer, p.get(), 0), WAL_ML_OK);
        }
        (void)far.take();
    }
    wal_ml_peer *ml() { return wal_get_ml_peer_noassert(kMlId); }
    wal_pri_umac_mig_ctx *ctx() { return wal_pri_umac_mig_ctx_get(peer); }
    /* The receive-mode field of the peer's AST entry. */
    uint32_t rx_mode()
    {
        const wal_ast_entry *e = wal_ast_peer_entry(peer);
        EXPECT_NE(e, nullptr);
        return e != nullptr ? e->w[2] & kRxModeField : 0xFFFFFFFFu;
    }
    void rx(const bytes &m)
    {
        bytes copy = m;
        on_thread(kRt0, [&] { wal_mlo_ipc_dispatch_rt(pdev, copy.data(), (uint16_t)copy.size()); });
    }
    /* Steps from to to (of four) of the partner's messages in a run that
     * moves the primary from the partner (link 0) to this link: start,
     * prepare, flushed, then the notice; the TQM sync stays on this chip. */
    void partner_run(uint32_t to, uint32_t from = 0)
    {
        soc->mlo_tqm_local_delivery = 1;
        const bytes run[] = {partner_msg(WAL_PRI_MIG_T_START, 0, 1, 1u << 24 | kOwnHw << 28),
                             partner_msg(WAL_PRI_MIG_T_PREPARE, 0, 1),
                             partner_msg(WAL_PRI_MIG_T_FLUSHED, 0, 1),
                             partner_msg(WAL_PRI_MIG_T_NEW_PRI, 0, 1, 1u << 24 | kOwnHw << 28)};
        for (uint32_t i = from; i < to && i < 4; i++)
            rx(run[i]);
        soc->mlo_tqm_local_delivery = 0;
    }
    /* The host's command entry {ml_peer_id, new primary, new primary in
     * byte 6} on the MAC of hardware link hw. */
    uint32_t cmd(uint32_t ml_peer_id, uint32_t new_hw, uint32_t hw = kOwnHw)
    {
        uint8_t e[8] = {(uint8_t)ml_peer_id, (uint8_t)(ml_peer_id >> 8), (uint8_t)new_hw, 0, 0, 0, (uint8_t)new_hw, 0};
        uint32_t st = 0xDEAD;
        on_thread(kBe, [&] { st = wal_ml_peer_pri_umac_mig_cmd(hw, e); });
        return st;
    }
    /* The types sent towards the partner since the last call. */
    std::vector<uint32_t> sent_types(std::vector<bytes> *keep = nullptr)
    {
        std::vector<uint32_t> t;
        for (const bytes &m : far.take()) {
            t.push_back(m[0]);
            if (keep != nullptr)
                keep->push_back(m);
        }
        return t;
    }
    /* Runs the call messages of id queued for thread tid on that thread;
     * returns how many ran. */
    uint32_t run_posted(uint32_t tid, uint32_t id)
    {
        uint32_t n = 0;
        for (const msg &m : take(tid)) {
            if (m.id != id)
                continue;
            uint64_t p1 = 0;
            uint32_t p2 = 0;
            memcpy(&p1, m.payload.data(), 8);
            memcpy(&p2, m.payload.data() + 8, 4);
            on_thread(tid, [&] { wal_pri_umac_mig_msg_hdlr(nullptr, p1, p2, 0); });
            n++;
        }
        return n;
    }
    /* Message 185 to the host-interface thread, as the new primary on
     * hardware link 1 sends it: 0x37, the thread index of its hw link,
     * MAC id, vdev id; sw_peer_id and ml_peer_id. */
    void expect_host_notice(const std::vector<msg> &hif)
    {
        ASSERT_EQ(hif.size(), 1u);
        EXPECT_EQ(hif[0].id, WAL_PRI_MIG_HOST_MSG_ID);
        ASSERT_EQ(hif[0].payload.size(), 8u);
        const uint32_t thread_idx = (uint32_t)wal_get_thread_id(kOwnHw) & 0xFu;
        EXPECT_EQ(u32(hif[0].payload, 0), 0x37u | thread_idx << 8 | pdev->mac_id << 12 | ap->vdev_id << 16);
        EXPECT_EQ(u32(hif[0].payload, 4), (uint32_t)peer->sw_peer_id | kMlId << 16);
    }
    /* The host's answer to the notice, on "WLAN RT0": the peer's sw_peer_id
     * and ppe_src_info in bits 8-23 of word 2. */
    void host_answer(uint32_t ppe)
    {
        bytes ans(12, 0);
        ans[4] = (uint8_t)peer->sw_peer_id;
        ans[5] = (uint8_t)(peer->sw_peer_id >> 8);
        put32(ans, 8, 1u | ppe << 8);
        on_thread(kRt0, [&] { wal_rx_primary_peer_migrate_msg_hdlr(nullptr, ans.data(), (uint16_t)ans.size()); });
    }
    /* The 0x48009 events sent so far, payload from the first TLV on. */
    std::vector<bytes> mig_events()
    {
        std::vector<bytes> out;
        for (const auto &e : g_sent)
            if (e.id() == 0x48009u)
                out.push_back(e.payload());
        return out;
    }
    /* The event the host should read: 20 bytes. */
    static bytes golden_event(uint32_t vdev_id, uint32_t status)
    {
        return wmi_capture::le_words({0x04A50004u, vdev_id, 0x00120008u, 0x04A60004u, kMlId | status << 16});
    }
    /* The state and next state of each machine run logged since seq. */
    std::vector<std::pair<uint32_t, uint32_t>> steps(uint32_t seq)
    {
        std::vector<std::pair<uint32_t, uint32_t>> s;
        for (const auto &r : logs_since(seq, kSmLog))
            s.emplace_back(r.args[0], r.args[1]);
        return s;
    }
    /* The old primary's run up to (and not including) the partner's
     * answer of type stop_at; the types this image sent, in order. */
    std::vector<uint32_t> old_primary_until(uint32_t stop_at)
    {
        std::vector<uint32_t> order;
        auto note = [&] {
            for (uint32_t t : sent_types(&sent_log))
                order.push_back(t);
        };
        EXPECT_EQ(cmd(kMlId, kPartnerHw), 0u);
        note();
        if (stop_at == WAL_PRI_MIG_T_START_ACK)
            return order;
        rx(partner_msg(WAL_PRI_MIG_T_START_ACK, 1, 0));
        note();
        if (stop_at == WAL_PRI_MIG_T_TQM_SYNC)
            return order;
        bytes sync = partner_msg(WAL_PRI_MIG_T_TQM_SYNC, 1, 0);
        on_thread(kRt0, [&] { wal_mlo_pri_umac_mig_tqm_sync_ipc_hdlr(pdev, sync.data(), (uint32_t)sync.size()); });
        EXPECT_EQ(run_posted(kTxDe, WAL_PRI_MIG_TXDE_MSG_ID), 1u);
        EXPECT_EQ(run_posted(kPauseOwner, WAL_PRI_MIG_SCHED_MSG_ID), 1u);
        /* The sync came first: the flush hands step 4 to "WLAN RT0". */
        EXPECT_EQ(run_posted(kRt0, WAL_PRI_MIG_RT_MSG_ID), 1u);
        note();
        if (stop_at == WAL_PRI_MIG_T_READY)
            return order;
        rx(partner_msg(WAL_PRI_MIG_T_READY, 1, 0));
        note();
        return order;
    }
};

/* The whole run on the old primary: the messages it sends come in order,
 * every state runs once, the roles switch, the held TIDs run again and the
 * host gets one event with status 0. */
TEST_F(UmacMig, TheOldPrimaryStepsEveryStateAndReportsSuccessOnce)
{
    station(0, true);
    wal_tid *t5 = tid(peer, 5);
    ASSERT_NE(t5, nullptr);
    const uint32_t seq = wlan_log_mem_written();
    std::vector<uint32_t> order = old_primary_until(0);
    EXPECT_EQ(order,
              (std::vector<uint32_t>{
                  WAL_PRI_MIG_T_START, WAL_PRI_MIG_T_PREPARE, WAL_PRI_MIG_T_FLUSHED, WAL_PRI_MIG_T_NEW_PRI}));
    /* Classifier commands 6 and 7 for the peer: with no classifier ring
     * here, each is tried to the end and logged. */
    std::vector<std::pair<uint32_t, uint32_t>> tcl;
    for (const auto &r : logs_since(seq, "wal_peer_tcl_cmd: TCL ring full after %d tries, cmd=%d sw_peer_id=%d"))
        tcl.emplace_back(r.args[1], r.args[2]);
    EXPECT_EQ(tcl,
              (std::vector<std::pair<uint32_t, uint32_t>>{{6u, (uint32_t)peer->sw_peer_id},
                                                          {7u, (uint32_t)peer->sw_peer_id}}));
    EXPECT_TRUE(t5->flags & (1u << 30)) << "held until the end";
    ASSERT_NE(ctx(), nullptr);
    EXPECT_EQ(ctx()->next_state, 6u);
    /* The roles already switched: link 1 is the primary. */
    EXPECT_EQ(ml()->links[1].link_state, WAL_ML_LINK_STATE_PRIMARY);
    EXPECT_EQ(ml()->links[0].link_state, WAL_ML_LINK_STATE_OTHER);
    EXPECT_TRUE(ml()->links[1].link_word & WAL_ML_LINK_PRIMARY);
    EXPECT_FALSE(ml()->links[0].link_word & WAL_ML_LINK_PRIMARY);
    EXPECT_TRUE(mig_events().empty());
    EXPECT_EQ(rx_mode(), 0u);
    rx(ppe_msg(0x155));
    EXPECT_EQ(ctx()->ppe_src_info, 0x155u);
    EXPECT_EQ(rx_mode(), kRxModeTowardsChip1) << "the old primary receives towards the new primary's chip";
    EXPECT_FALSE(t5->flags & (1u << 30)) << "the TID runs again";
    EXPECT_EQ(ctx()->next_state, 0u);
    EXPECT_FALSE(ml()->flags & WAL_ML_F_MIGRATING);
    const std::vector<bytes> ev = mig_events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0], golden_event(ap->vdev_id, WAL_PRI_MIG_ST_OK));
    const std::vector<std::pair<uint32_t, uint32_t>> s = steps(seq);
    std::vector<uint32_t> states;
    for (const auto &p : s)
        states.push_back(p.first);
    EXPECT_EQ(states, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(s.back().second, 0u);
}

/* The partners' TQM sync can come on "WLAN RT0" while the flush step runs
 * on its own thread: the run waits for it only once that step has ended
 * (its record written), so that step 4 never runs beside step 3. */
TEST_F(UmacMig, TheFlushStepEndsBeforeTheRunWaitsForTheTqmSync)
{
    station(0, true);
    const uint32_t seq = wlan_log_mem_written();
    ASSERT_EQ(cmd(kMlId, kPartnerHw), 0u);
    rx(partner_msg(WAL_PRI_MIG_T_START_ACK, 1, 0));
    EXPECT_EQ(run_posted(kTxDe, WAL_PRI_MIG_TXDE_MSG_ID), 1u);
    EXPECT_EQ(run_posted(kPauseOwner, WAL_PRI_MIG_SCHED_MSG_ID), 1u);
    const auto recs = logs_since(seq, kSmLog);
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs.back().args[0], 3u);
    EXPECT_FALSE(recs.back().args[2] & WAL_PRI_MIG_F_TQM_WAIT) << "the step's record comes before the wait";
    EXPECT_TRUE(ctx()->flags & WAL_PRI_MIG_F_TQM_WAIT) << "and the wait once the step ended";
    /* The sync now runs step 4, once, on "WLAN RT0". */
    bytes sync = partner_msg(WAL_PRI_MIG_T_TQM_SYNC, 1, 0);
    on_thread(kRt0, [&] { wal_mlo_pri_umac_mig_tqm_sync_ipc_hdlr(pdev, sync.data(), (uint32_t)sync.size()); });
    EXPECT_EQ(run_posted(kRt0, WAL_PRI_MIG_RT_MSG_ID), 1u);
    EXPECT_EQ(ctx()->next_state, 5u);
}

/* The TQM sync that comes after the flush: step 4 runs once, from the
 * message the sync posts to "WLAN RT0"; a second copy of the sync (the
 * TQM path and the inter-chip ring both carry it) changes nothing. */
TEST_F(UmacMig, ALateTqmSyncRunsStepFourOnceFromRt0)
{
    station(0, true);
    ASSERT_EQ(cmd(kMlId, kPartnerHw), 0u);
    rx(partner_msg(WAL_PRI_MIG_T_START_ACK, 1, 0));
    EXPECT_EQ(sent_types(), (std::vector<uint32_t>{WAL_PRI_MIG_T_START, WAL_PRI_MIG_T_PREPARE}));
    EXPECT_EQ(run_posted(kTxDe, WAL_PRI_MIG_TXDE_MSG_ID), 1u);
    EXPECT_EQ(run_posted(kPauseOwner, WAL_PRI_MIG_SCHED_MSG_ID), 1u);
    EXPECT_TRUE(sent_types().empty()) << "no sync yet: step 4 waits";
    EXPECT_TRUE(ctx()->flags & WAL_PRI_MIG_F_TQM_WAIT);
    bytes sync = partner_msg(WAL_PRI_MIG_T_TQM_SYNC, 1, 0);
    for (int copy = 0; copy < 2; copy++)
        on_thread(kRt0, [&] { wal_mlo_pri_umac_mig_tqm_sync_ipc_hdlr(pdev, sync.data(), (uint32_t)sync.size()); });
    EXPECT_EQ(run_posted(kRt0, WAL_PRI_MIG_RT_MSG_ID), 1u);
    EXPECT_EQ(sent_types(), (std::vector<uint32_t>{WAL_PRI_MIG_T_FLUSHED}));
    EXPECT_EQ(ctx()->next_state, 5u);
}

/* The start and the new-primary information name the new primary's link
 * index and hardware link in word 1; the information carries the old
 * primary's receive delivery point in words 3-6. */
TEST_F(UmacMig, TheStartAndTheNewPrimaryInformationNameTheNewLink)
{
    station(0, true);
    (void)old_primary_until(0);
    ASSERT_EQ(sent_log.size(), 4u);
    const bytes &start = sent_log[0];
    EXPECT_EQ(bytes(start.begin(), start.begin() + 4), (bytes{WAL_PRI_MIG_T_START, 1u << kPartnerHw, kOwnHw, 0}));
    EXPECT_EQ(u32(start, 4), kMlId | 0u << 16 | 1u << 20 | 1u << 24 | kPartnerHw << 28);
    for (const bytes &m : {sent_log[1], sent_log[2]})
        EXPECT_EQ(u32(m, 4), kMlId | 0u << 16 | 1u << 20) << "type " << (int)m[0];
    const bytes &info = sent_log[3];
    ASSERT_EQ(info[0], WAL_PRI_MIG_T_NEW_PRI);
    EXPECT_EQ(u32(info, 4), kMlId | 0u << 16 | 1u << 20 | 1u << 24 | kPartnerHw << 28);
    for (uint32_t w = 0; w < 4; w++)
        EXPECT_EQ(u32(info, 12 + 4 * w), ctx()->rxpt[w]) << w;
}

/* The new primary: 54 is acknowledged, 49 holds the TIDs, 52 answers
 * ready, 50 switches the roles and tells the host with message 185; the
 * host's answer (186) ends the run with 51 to the old primary and no WMI
 * event on this chip. */
TEST_F(UmacMig, TheNewPrimaryTellsTheHostAndTakesItsAnswerIntoTheLastState)
{
    station(1, false);
    wal_tid *t2 = tid(peer, 2);
    ASSERT_NE(t2, nullptr);
    far.close();
    far.open(pdev, WAL_PRI_MIG_KIND, kPartnerHw);
    soc->mlo_tqm_local_delivery = 1;
    std::vector<bytes> keep;
    rx(partner_msg(WAL_PRI_MIG_T_START, 0, 1, 1u << 24 | kOwnHw << 28));
    EXPECT_EQ(sent_types(&keep), (std::vector<uint32_t>{WAL_PRI_MIG_T_START_ACK}));
    EXPECT_EQ(u32(keep[0], 4), kMlId | 1u << 16 | 0u << 20);
    EXPECT_EQ(u32(keep[0], 8) & WAL_PRI_MIG_ACK_NOPEER, 0u);
    rx(partner_msg(WAL_PRI_MIG_T_PREPARE, 0, 1));
    EXPECT_TRUE(ctx()->flags & WAL_PRI_MIG_F_TQM_SYNC_SENT);
    /* The old primary is on the partner chip: the sync reaches it over the
     * inter-chip ring too, naming the station and the primary's link. */
    keep.clear();
    EXPECT_EQ(sent_types(&keep), (std::vector<uint32_t>{WAL_PRI_MIG_T_TQM_SYNC}));
    EXPECT_EQ(u32(keep[0], 4), kMlId | 1u << 16 | 0u << 20);
    EXPECT_EQ(u32(keep[0], 8), kPartnerSwId);
    EXPECT_TRUE(t2->flags & (1u << 30));
    rx(partner_msg(WAL_PRI_MIG_T_FLUSHED, 0, 1));
    EXPECT_EQ(sent_types(), (std::vector<uint32_t>{WAL_PRI_MIG_T_READY}));
    bytes info = partner_msg(WAL_PRI_MIG_T_NEW_PRI, 0, 1, 1u << 24 | kOwnHw << 28);
    for (uint32_t w = 0; w < 4; w++)
        put32(info, 12 + 4 * w, 0x100u + w);
    (void)take(kHif);
    rx(info);
    soc->mlo_tqm_local_delivery = 0;
    EXPECT_EQ(ml()->links[1].link_state, WAL_ML_LINK_STATE_PRIMARY);
    EXPECT_EQ(ml()->links[0].link_state, WAL_ML_LINK_STATE_OTHER);
    EXPECT_EQ(ctx()->rxpt[0], 0x100u);
    expect_host_notice(take(kHif));
    ASSERT_FALSE(HasFatalFailure());
    const uint32_t seq = wlan_log_mem_written();
    host_answer(0x2A5u);
    const auto ppe = logs_since(seq, "PRI_UMAC_MIG : SM : wal_rx_primary_peer_migrate_msg_hdlr ppe_src_info %d");
    ASSERT_EQ(ppe.size(), 1u);
    EXPECT_EQ(ppe[0].args[0], 0x2A5u);
    keep.clear();
    EXPECT_EQ(sent_types(&keep), (std::vector<uint32_t>{WAL_PRI_MIG_T_PPE}));
    EXPECT_EQ(u32(keep[0], 4), 0x2A5u);
    EXPECT_EQ(u32(keep[0], 8), kMlId | 1u << 16 | 0u << 20);
    EXPECT_EQ(ctx()->rxpt[0], 0x2A5u & 0xFFFu);
    EXPECT_FALSE(t2->flags & (1u << 30));
    EXPECT_TRUE(mig_events().empty()) << "the old primary's host gets the event";
    EXPECT_EQ(ctx()->next_state, 0u);
}

/* The receive point is the peer's, not the run's: a link that became the
 * primary through one run holds the old primary's record with its host's
 * ppe_src_info in bits 0-11, and when the host moves the primary back, the
 * notice of that run (type 50) carries that record to the new primary. */
TEST_F(UmacMig, TheReceivePointALinkTookGoesOutWithItsNextRunsNotice)
{
    station(1, false);
    far.close();
    far.open(pdev, WAL_PRI_MIG_KIND, kPartnerHw);
    soc->mlo_tqm_local_delivery = 1;
    rx(partner_msg(WAL_PRI_MIG_T_START, 0, 1, 1u << 24 | kOwnHw << 28));
    rx(partner_msg(WAL_PRI_MIG_T_PREPARE, 0, 1));
    rx(partner_msg(WAL_PRI_MIG_T_FLUSHED, 0, 1));
    bytes info = partner_msg(WAL_PRI_MIG_T_NEW_PRI, 0, 1, 1u << 24 | kOwnHw << 28);
    const uint32_t record[4] = {0x00051A3Cu, 0x8u, 0x2u, 0x11u};
    for (uint32_t w = 0; w < 4; w++)
        put32(info, 12 + 4 * w, record[w]);
    rx(info);
    soc->mlo_tqm_local_delivery = 0;
    host_answer(0x2A5u);
    ASSERT_EQ(ctx()->next_state, 0u) << "the first run ended";
    ASSERT_TRUE(ml()->links[1].link_word & WAL_ML_LINK_PRIMARY);
    (void)far.take();
    (void)take(kHif);

    sent_log.clear();
    (void)old_primary_until(0);
    ASSERT_FALSE(sent_log.empty());
    const bytes &notice = sent_log.back();
    ASSERT_EQ(notice[0], WAL_PRI_MIG_T_NEW_PRI);
    EXPECT_EQ(bytes(notice.begin() + 12, notice.begin() + 28), wmi_capture::le_words({0x000512A5u, 0x8u, 0x2u, 0x11u}))
        << "the record the first run left, with the host's ppe_src_info";
    EXPECT_TRUE(ml()->links[0].link_word & WAL_ML_LINK_PRIMARY) << "the second run switched back";
}

/* Commands refused before any step: what is logged, what the host gets. */
struct refusal_case {
    const char *name;
    uint32_t ml_peer_id;
    uint32_t new_hw;
    bool partner_params;
    bool own_primary;
    int status; /* -1: no event */
    const char *log;
};

class UmacMigRefusal : public UmacMig, public ::testing::WithParamInterface<refusal_case> {};

TEST_P(UmacMigRefusal, IsRefusedWithItsStatusAndSendsNothingToThePartner)
{
    const refusal_case &c = GetParam();
    station(c.own_primary ? 0 : 1, c.own_primary, c.partner_params);
    const uint32_t seq = wlan_log_mem_written();
    (void)cmd(c.ml_peer_id, c.new_hw);
    EXPECT_EQ(log_count(seq, c.log), 1u);
    EXPECT_TRUE(sent_types().empty());
    const std::vector<bytes> ev = mig_events();
    if (c.status < 0) {
        EXPECT_TRUE(ev.empty());
    } else {
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(u32(ev[0], 16) >> 16 & 0xFFu, (uint32_t)c.status);
        EXPECT_EQ(u32(ev[0], 16) & 0xFFFFu, kMlId);
    }
    EXPECT_TRUE(ctx() == nullptr || !(ctx()->mark & WAL_PRI_MIG_MARK));
}

const refusal_case k_refusals[] = {
    {"NoMlPeer", 9, kPartnerHw, true, true, -1, "PRI_UMAC_MIG : WMI_CMD : There is no ml_peer with ml_peer_id %d"},
    {"PartnerParamsMissing",
     kMlId,
     kPartnerHw,
     false,
     true,
     255,
     "PRI_UMAC_MIG : WMI_CMD : All Links are not initialized"},
    {"CurrentPrimaryNamed",
     kMlId,
     kOwnHw,
     true,
     true,
     255,
     "PRI_UMAC_MIG : WMI_CMD : Invalid config : ml_peer %d with sw_peer_id %d cur_pri %d, new_pri %d"},
    {"NotOnThePrimary",
     kMlId,
     kOwnHw,
     true,
     false,
     255,
     "PRI_UMAC_MIG : WMI_CMD : Invalid config : ml_peer %d with sw_peer_id %d cur_pri %d, new_pri %d"},
    {"NewPrimaryNoLink", kMlId, 5, true, true, -1, "PRI_UMAC_MIG : WMI_CMD : Invalid link id:  %d"},
};
INSTANTIATE_TEST_SUITE_P(Cases, UmacMigRefusal, ::testing::ValuesIn(k_refusals),
                         [](const ::testing::TestParamInfo<refusal_case> &i) { return std::string(i.param.name); });

TEST_F(UmacMig, ACommandWhileTheMigrationRunsAnswersStatusOne)
{
    station(0, true);
    ASSERT_EQ(cmd(kMlId, kPartnerHw), 0u);
    EXPECT_EQ(cmd(kMlId, kPartnerHw), WAL_PRI_MIG_ST_RUNNING);
    const std::vector<bytes> ev = mig_events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0], golden_event(ap->vdev_id, WAL_PRI_MIG_ST_RUNNING));
    EXPECT_EQ(sent_types(), (std::vector<uint32_t>{WAL_PRI_MIG_T_START})) << "one start only";
}

/* Aborts: where the run stops and which status the old primary's host
 * reads; the held TIDs run again. */
struct abort_case {
    const char *name;
    uint32_t stop_at;     /* the partner's answer that does not come */
    bool partner_no_peer; /* the partner answers the start with no-peer */
    uint32_t status;
};

class UmacMigAbort : public UmacMig, public ::testing::WithParamInterface<abort_case> {};

TEST_P(UmacMigAbort, EndsTheRunWithItsStatus)
{
    const abort_case &c = GetParam();
    station(0, true);
    wal_tid *t5 = tid(peer, 5);
    ASSERT_NE(t5, nullptr);
    const uint32_t seq = wlan_log_mem_written();
    std::vector<uint32_t> order;
    if (c.partner_no_peer) {
        ASSERT_EQ(cmd(kMlId, kPartnerHw), 0u);
        (void)sent_types();
        rx(partner_msg(WAL_PRI_MIG_T_START_ACK, 1, 0, 0, 0xFFFFFFFFu));
        /* The only partner has no peer: nobody is left to take the abort. */
        EXPECT_TRUE(sent_types().empty());
    } else {
        order = old_primary_until(c.stop_at);
        rx(partner_msg(WAL_PRI_MIG_T_ABORT, 1, 0));
    }
    const std::vector<bytes> ev = mig_events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0], golden_event(ap->vdev_id, c.status));
    EXPECT_EQ(log_count(seq, "PRI_UMAC_MIG : SM : wal_pri_umac_mig_abort_migration sw_peer_id %d, abort_status %d"),
              1u);
    EXPECT_FALSE(t5->flags & (1u << 30));
    EXPECT_FALSE(ctx()->mark & WAL_PRI_MIG_MARK);
    /* Frozen: a late step changes nothing. */
    rx(partner_msg(WAL_PRI_MIG_T_READY, 1, 0));
    EXPECT_EQ(mig_events().size(), 1u);
}

const abort_case k_aborts[] = {
    {"NoPeerOnTheNewPrimary", 0, true, WAL_PRI_MIG_ST_ABORT_START_NEW},
    {"BeforeTheHandshake", WAL_PRI_MIG_T_START_ACK, false, WAL_PRI_MIG_ST_ABORT_START_NEW},
    {"WhileWaitingForTqmSync", WAL_PRI_MIG_T_TQM_SYNC, false, WAL_PRI_MIG_ST_ABORT_MID},
    {"WhileWaitingForReady", WAL_PRI_MIG_T_READY, false, WAL_PRI_MIG_ST_ABORT_MID},
    {"InTheLastStates", 0, false, WAL_PRI_MIG_ST_ABORT_LATE},
};
INSTANTIATE_TEST_SUITE_P(Cases, UmacMigAbort, ::testing::ValuesIn(k_aborts),
                         [](const ::testing::TestParamInfo<abort_case> &i) { return std::string(i.param.name); });

/* A start for a station this chip does not know: the answer is no-peer,
 * word 2 all ones, the link indexes swapped. */
TEST_F(UmacMig, AStartForAnUnknownStationAnswersNoPeer)
{
    bytes m = partner_msg(WAL_PRI_MIG_T_START, 0, 1, 1u << 24 | kOwnHw << 28);
    put32(m, 4, 11u | 0u << 16 | 1u << 20 | 1u << 24 | kOwnHw << 28);
    std::vector<bytes> keep;
    rx(m);
    EXPECT_EQ(sent_types(&keep), (std::vector<uint32_t>{WAL_PRI_MIG_T_START_ACK}));
    ASSERT_EQ(keep.size(), 1u);
    EXPECT_EQ(keep[0][1], 1u << kPartnerHw);
    EXPECT_EQ(u32(keep[0], 4), 11u | 1u << 16 | 0u << 20);
    EXPECT_EQ(u32(keep[0], 8), 0xFFFFFFFFu);
}

/* Partner messages that name nothing here, or arrive out of turn, change
 * no state and send nothing. */
TEST_F(UmacMig, StrayPartnerMessagesAreDropped)
{
    station(1, false);
    const std::vector<bytes> stray = {
        partner_msg(WAL_PRI_MIG_T_PREPARE, 0, 1),                        /* no run */
        partner_msg(WAL_PRI_MIG_T_ABORT, 0, 1),                          /* no run */
        partner_msg(WAL_PRI_MIG_T_START, 0, 1, 3u << 24 | kOwnHw << 28), /* new primary index 3 */
        partner_msg(WAL_PRI_MIG_T_START, 0, 1, 1u << 24 | 5u << 28),     /* index 1 is not hardware link 5 */
        bytes(8, WAL_PRI_MIG_T_READY),                                   /* short */
    };
    for (const bytes &m : stray) {
        const int8_t trace = trace_index();
        rx(m);
        EXPECT_TRUE(sent_types().empty());
        EXPECT_NE(trace_index(), trace);
        EXPECT_TRUE(ctx() == nullptr || ctx()->next_state == WAL_PRI_MIG_STATE_NONE || ctx()->next_state == 0);
    }
    bytes ans(12, 0);
    ans[4] = (uint8_t)peer->sw_peer_id;
    const int8_t trace = trace_index();
    on_thread(kRt0, [&] { wal_rx_primary_peer_migrate_msg_hdlr(nullptr, ans.data(), (uint16_t)ans.size()); });
    EXPECT_NE(trace_index(), trace) << "a host answer without a run";
    on_thread(kRt0, [&] { wal_rx_primary_peer_migrate_msg_hdlr(nullptr, ans.data(), 5); });
}

/* A start that names this link's own station while this link is the
 * primary comes from a link that is not: dropped, no run starts. */
TEST_F(UmacMig, AStartFromALinkThatIsNotThePrimaryIsDropped)
{
    station(0, true);
    const int8_t trace = trace_index();
    rx(partner_msg(WAL_PRI_MIG_T_START, 1, 0, 0u << 24 | kOwnHw << 28));
    EXPECT_NE(trace_index(), trace);
    EXPECT_TRUE(sent_types().empty());
    EXPECT_TRUE(ctx() == nullptr || !(ctx()->mark & WAL_PRI_MIG_MARK));
    EXPECT_FALSE(ml()->flags & WAL_ML_F_MIGRATING);
}

/* A delete asked for during the run waits, and the end resumes it. */
TEST_F(UmacMig, APeerDeleteDuringTheRunWaitsForTheEnd)
{
    station(0, true);
    ASSERT_EQ(cmd(kMlId, kPartnerHw), 0u);
    EXPECT_TRUE(wal_pri_umac_mig_defer_delete(peer));
    const uint32_t seq = wlan_log_mem_written();
    rx(partner_msg(WAL_PRI_MIG_T_ABORT, 1, 0));
    EXPECT_EQ(log_count(seq,
                        "PRI_UMAC_MIG : SM : wal_pri_umac_mig_abort_migration pending peer delete resumed "
                        "sw_peer_id %d"),
              1u);
    EXPECT_FALSE(wal_pri_umac_mig_defer_delete(peer)) << "no run: a delete goes on at once";
}

/* A delete of the station's peer asked for while the run waits for its
 * last answer goes no further until the run ends with success; the end
 * resumes it once and the host still gets its event. */
TEST_F(UmacMig, APeerDeleteDuringTheRunResumesAtASuccessfulEnd)
{
    station(0, true);
    (void)old_primary_until(0);
    ASSERT_EQ(ctx()->next_state, 6u);
    const char kDelete[] =
        "wal_peer_delete_resume: peer = %d, delete_in_progress %d pdev_peer_deletes_in_progress = %d\n";
    const uint32_t seq = wlan_log_mem_written();
    on_thread(kBe, [&] { wal_peer_delete_resume(peer); });
    EXPECT_EQ(log_count(seq, kDelete), 0u) << "held while the migration runs";
    rx(ppe_msg(0x155));
    EXPECT_EQ(log_count(seq, "PRI_UMAC_MIG : SM : wal_pri_umac_mig_sm pending peer delete resumed sw_peer_id %d"), 1u);
    const auto del = logs_since(seq, kDelete);
    ASSERT_EQ(del.size(), 1u);
    EXPECT_EQ(del[0].args[0], (uint32_t)peer->sw_peer_id);
    const std::vector<bytes> ev = mig_events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0], golden_event(ap->vdev_id, WAL_PRI_MIG_ST_OK));
    EXPECT_FALSE(wal_pri_umac_mig_defer_delete(peer)) << "the run is over";
}

/* A station of three links: this chip's primary (index 0), the new
 * primary on hardware link 4 (index 1, chip 1) and a third link on
 * hardware link 5 (index 2, chip 2).  The partners answer the start in
 * either order; a partner without a peer is left out of the run. */
struct three_link_case {
    const char *name;
    bool new_pri_no_peer, third_no_peer, third_first;
    std::vector<uint32_t> to_new_pri, to_third; /* what each link gets after the start */
    int status;                                 /* -1: the run goes on */
};

class UmacMigThreeLinks : public UmacMig, public ::testing::WithParamInterface<three_link_case> {
protected:
    static constexpr uint32_t kThirdHw = 5, kThirdChip = 2;
    mlo_ipc_test::far_end third;

    void TearDown() override
    {
        third.close();
        UmacMig::TearDown();
    }
    void station3()
    {
        soc->chip_state[kThirdChip] = 0;
        ml_cfg c(3, kMlId, 0);
        ml_link me;
        me.hw = kOwnHw, me.vdev = ap->vdev_id, me.primary = true, me.assoc = true, me.master = true;
        ml_link l1;
        l1.chip = kPartnerChip, l1.hw = kPartnerHw, l1.vdev = 2;
        ml_link l2;
        l2.chip = kThirdChip, l2.hw = kThirdHw, l2.vdev = 3;
        c.link(0, me).link(1, l1).link(2, l2).mld(kStaMld, kStaMld);
        ASSERT_EQ(wal_peer_init_ml_peer(peer, c.get(), 0), WAL_ML_OK);
        for (uint32_t idx = 1; idx <= 2; idx++) {
            ml_cfg p(3, kMlId, 0);
            p.partner(kPartnerSwId + idx, idx);
            ASSERT_EQ(wal_peer_init_ml_peer(peer, p.get(), 0), WAL_ML_OK);
        }
        third.open(pdev, WAL_PRI_MIG_KIND, kThirdHw);
        (void)far.take();
        (void)third.take();
    }
    /* The start's answer of hardware link hw (index idx). */
    static bytes ack_from(uint32_t hw, uint32_t idx, bool no_peer)
    {
        bytes m = partner_msg(WAL_PRI_MIG_T_START_ACK, idx, 0, 0, no_peer ? 0xFFFFFFFFu : 0u);
        m[2] = (uint8_t)hw;
        return m;
    }
    static std::vector<uint32_t> types(const std::vector<bytes> &ms)
    {
        std::vector<uint32_t> t;
        for (const bytes &m : ms)
            t.push_back(m[0]);
        return t;
    }
};

TEST_P(UmacMigThreeLinks, ANoPeerAnswerLeavesItsLinkOutAndOnTheNewPrimaryAbortsTheRest)
{
    const three_link_case &c = GetParam();
    station3();
    if (HasFatalFailure())
        return;
    wal_tid *t5 = tid(peer, 5);
    ASSERT_NE(t5, nullptr);
    ASSERT_EQ(cmd(kMlId, kPartnerHw), 0u);
    EXPECT_EQ(types(far.take()), (std::vector<uint32_t>{WAL_PRI_MIG_T_START}));
    EXPECT_EQ(types(third.take()), (std::vector<uint32_t>{WAL_PRI_MIG_T_START}));
    const uint32_t seq = wlan_log_mem_written();
    const bytes a_new = ack_from(kPartnerHw, 1, c.new_pri_no_peer), a_third = ack_from(kThirdHw, 2, c.third_no_peer);
    rx(c.third_first ? a_third : a_new);
    EXPECT_EQ(log_count(seq,
                        "PRI_UMAC_MIG : SM : wal_ml_peer_pri_umac_mig_notify_partner_link_handler - HANDSHAKE "
                        "completed"),
              0u)
        << "one answer is still out";
    EXPECT_TRUE(far.take().empty() && third.take().empty());
    rx(c.third_first ? a_new : a_third);
    EXPECT_EQ(types(far.take()), c.to_new_pri);
    EXPECT_EQ(types(third.take()), c.to_third);
    const std::vector<bytes> ev = mig_events();
    if (c.status < 0) {
        EXPECT_TRUE(ev.empty());
        EXPECT_TRUE(t5->flags & (1u << 30)) << "the run holds the TIDs";
        EXPECT_EQ(wal_pri_umac_mig_num_partners(peer), 1u);
    } else {
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0], golden_event(ap->vdev_id, (uint32_t)c.status));
        EXPECT_FALSE(t5->flags & (1u << 30));
        EXPECT_FALSE(ml()->flags & WAL_ML_F_MIGRATING);
        EXPECT_FALSE(ctx()->mark & WAL_PRI_MIG_MARK);
    }
}

const three_link_case k_three_links[] = {
    {"NewPrimaryWithoutPeer", true, false, false, {}, {WAL_PRI_MIG_T_ABORT}, (int)WAL_PRI_MIG_ST_ABORT_START_NEW},
    {"NewPrimaryWithoutPeerAnsweringLast",
     true,
     false,
     true,
     {},
     {WAL_PRI_MIG_T_ABORT},
     (int)WAL_PRI_MIG_ST_ABORT_START_NEW},
    {"NoLinkWithAPeer", true, true, false, {}, {}, (int)WAL_PRI_MIG_ST_ABORT_START_NEW},
    {"ThirdLinkWithoutPeer", false, true, true, {WAL_PRI_MIG_T_PREPARE}, {}, -1},
};
INSTANTIATE_TEST_SUITE_P(Cases, UmacMigThreeLinks, ::testing::ValuesIn(k_three_links),
                         [](const ::testing::TestParamInfo<three_link_case> &i) { return std::string(i.param.name); });

/* Only the links taking part in the run count towards its rendezvous: a
 * start answer, TQM sync or ready from this link itself or from the link
 * that answered no-peer is dropped, and the run waits for the partner that
 * has the peer. */
TEST_F(UmacMigThreeLinks, OnlyThePartnersInTheRunCountTowardsTheSyncAndTheReady)
{
    station3();
    if (HasFatalFailure())
        return;
    auto from = [](uint32_t type, uint32_t hw, uint32_t idx) {
        bytes m = partner_msg(type, idx, 0);
        m[2] = (uint8_t)hw;
        return m;
    };
    auto tqm_sync = [&](uint32_t hw, uint32_t idx) {
        bytes m = from(WAL_PRI_MIG_T_TQM_SYNC, hw, idx);
        on_thread(kRt0, [&] { wal_mlo_pri_umac_mig_tqm_sync_ipc_hdlr(pdev, m.data(), (uint32_t)m.size()); });
    };
    ASSERT_EQ(cmd(kMlId, kPartnerHw), 0u);
    (void)far.take(), (void)third.take();
    rx(from(WAL_PRI_MIG_T_START_ACK, kOwnHw, 0));
    rx(ack_from(kThirdHw, 2, true));
    EXPECT_EQ(ctx()->next_state, 1u) << "this link's own answer is no answer";
    rx(ack_from(kPartnerHw, 1, false));
    EXPECT_EQ(types(far.take()), (std::vector<uint32_t>{WAL_PRI_MIG_T_PREPARE}));
    EXPECT_TRUE(third.take().empty());
    EXPECT_EQ(run_posted(kTxDe, WAL_PRI_MIG_TXDE_MSG_ID), 1u);
    EXPECT_EQ(run_posted(kPauseOwner, WAL_PRI_MIG_SCHED_MSG_ID), 1u);
    EXPECT_TRUE(ctx()->flags & WAL_PRI_MIG_F_TQM_WAIT);

    for (uint32_t hw : {kThirdHw, kOwnHw}) {
        const int8_t trace = trace_index();
        tqm_sync(hw, hw == kThirdHw ? 2 : 0);
        EXPECT_NE(trace_index(), trace) << "sync of hw " << hw;
    }
    EXPECT_FALSE(ctx()->flags & WAL_PRI_MIG_F_TQM_SYNC_DONE);
    EXPECT_TRUE(take(kRt0).empty());
    tqm_sync(kPartnerHw, 1);
    EXPECT_TRUE(ctx()->flags & WAL_PRI_MIG_F_TQM_SYNC_DONE);
    EXPECT_EQ(run_posted(kRt0, WAL_PRI_MIG_RT_MSG_ID), 1u);
    EXPECT_EQ(types(far.take()), (std::vector<uint32_t>{WAL_PRI_MIG_T_FLUSHED}));
    ASSERT_EQ(ctx()->next_state, 5u);

    for (uint32_t hw : {kThirdHw, kOwnHw}) {
        const int8_t trace = trace_index();
        rx(from(WAL_PRI_MIG_T_READY, hw, hw == kThirdHw ? 2 : 0));
        EXPECT_NE(trace_index(), trace) << "ready of hw " << hw;
    }
    EXPECT_FALSE(ctx()->flags & WAL_PRI_MIG_F_ALL_READY);
    EXPECT_EQ(ctx()->next_state, 5u);
    EXPECT_TRUE(far.take().empty());
    rx(from(WAL_PRI_MIG_T_READY, kPartnerHw, 1));
    EXPECT_TRUE(ctx()->flags & WAL_PRI_MIG_F_ALL_READY);
    EXPECT_EQ(types(far.take()), (std::vector<uint32_t>{WAL_PRI_MIG_T_NEW_PRI}));
    EXPECT_TRUE(third.take().empty()) << "the link without a peer gets nothing of the run";
    EXPECT_EQ(ctx()->next_state, 6u);
}

/* A step of the run that cannot leave this chip (no channel towards the
 * partner) aborts the run instead of leaving the other links waiting with
 * the station's TIDs held: one message 191 on "WLAN RT0" sends the abort to
 * the partners and aborts this link unless its part already ended. */
enum class lost_at { start, ready, ppe };
struct lost_case {
    const char *name;
    lost_at at;
    int status; /* the abort's status here; -1: this link's part had ended */
    std::vector<uint32_t> abort_sent;
    bool event;
};

class UmacMigLost : public UmacMig, public ::testing::WithParamInterface<lost_case> {};

TEST_P(UmacMigLost, AStepThatCannotBeSentAbortsTheRunOnEveryLink)
{
    const lost_case &c = GetParam();
    const bool primary = c.at == lost_at::start;
    station(primary ? 0 : 1, primary);
    wal_tid *t = tid(peer, primary ? 5 : 2);
    ASSERT_NE(t, nullptr);
    soc->mlo_tqm_local_delivery = 1;
    if (c.at == lost_at::start) {
        far.close();
        ASSERT_EQ(cmd(kMlId, kPartnerHw), 0u);
    } else {
        rx(partner_msg(WAL_PRI_MIG_T_START, 0, 1, 1u << 24 | kOwnHw << 28));
        rx(partner_msg(WAL_PRI_MIG_T_PREPARE, 0, 1));
        if (c.at == lost_at::ready)
            far.close();
        rx(partner_msg(WAL_PRI_MIG_T_FLUSHED, 0, 1));
        if (c.at == lost_at::ppe) {
            rx(partner_msg(WAL_PRI_MIG_T_NEW_PRI, 0, 1, 1u << 24 | kOwnHw << 28));
            (void)far.take();
            far.close();
            bytes ans(12, 0);
            ans[4] = (uint8_t)peer->sw_peer_id;
            ans[5] = (uint8_t)(peer->sw_peer_id >> 8);
            put32(ans, 8, 0x2A5u << 8);
            on_thread(kRt0, [&] { wal_rx_primary_peer_migrate_msg_hdlr(nullptr, ans.data(), (uint16_t)ans.size()); });
        }
    }
    soc->mlo_tqm_local_delivery = 0;
    far.open(pdev, WAL_PRI_MIG_KIND, kPartnerHw);
    const uint32_t seq = wlan_log_mem_written();
    uint32_t posted = 0;
    for (const msg &m : take(kRt0)) {
        if (m.id != WAL_PRI_MIG_ABORT_MSG_ID)
            continue;
        uint64_t p1 = 0;
        uint32_t p2 = 0;
        memcpy(&p1, m.payload.data(), 8);
        memcpy(&p2, m.payload.data() + 8, 4);
        on_thread(kRt0, [&] { wal_pri_umac_mig_abort_msg_hdlr(nullptr, p1, p2, 0); });
        posted++;
    }
    EXPECT_EQ(posted, 1u) << "one abort for the lost step";
    EXPECT_EQ(sent_types(), c.abort_sent);
    const auto ab =
        logs_since(seq, "PRI_UMAC_MIG : SM : wal_pri_umac_mig_abort_migration sw_peer_id %d, abort_status %d");
    ASSERT_EQ(ab.size(), c.status < 0 ? 0u : 1u);
    if (c.status >= 0)
        EXPECT_EQ(ab[0].args[1], (uint32_t)c.status);
    EXPECT_FALSE(t->flags & (1u << 30)) << "the TIDs run again";
    EXPECT_FALSE(ctx()->mark & WAL_PRI_MIG_MARK);
    EXPECT_FALSE(ml()->flags & WAL_ML_F_MIGRATING);
    const std::vector<bytes> ev = mig_events();
    ASSERT_EQ(ev.size(), c.event ? 1u : 0u);
    if (c.event)
        EXPECT_EQ(ev[0], golden_event(ap->vdev_id, (uint32_t)c.status));
}

const lost_case k_lost[] = {
    {"TheOldPrimarysStart", lost_at::start, (int)WAL_PRI_MIG_ST_ABORT_START_NEW, {WAL_PRI_MIG_T_ABORT}, true},
    {"APartnersReady", lost_at::ready, (int)WAL_PRI_MIG_ST_ABORT_MID, {WAL_PRI_MIG_T_ABORT}, false},
    {"TheNewPrimarysAnswer", lost_at::ppe, -1, {WAL_PRI_MIG_T_ABORT}, false},
};
INSTANTIATE_TEST_SUITE_P(Cases, UmacMigLost, ::testing::ValuesIn(k_lost),
                         [](const ::testing::TestParamInfo<lost_case> &i) { return std::string(i.param.name); });

/* A link that is not the old primary takes the abort (type 56) through
 * the "WLAN RT0" dispatcher wherever its run stands: the TIDs it held run
 * again, the station's migration marks clear, the abort logs the status of
 * the state it stopped in, only the old primary's host hears of it, and a
 * later step of the run changes nothing. */
struct partner_abort_case {
    const char *name;
    uint32_t steps; /* how many of 54, 49, 52, 50 arrived before the abort */
    uint32_t status;
};

class UmacMigPartnerAbort : public UmacMig, public ::testing::WithParamInterface<partner_abort_case> {};

TEST_P(UmacMigPartnerAbort, TheAbortRunsTheHeldTidsAgainAndFreezesTheRun)
{
    const partner_abort_case &c = GetParam();
    station(1, false);
    wal_tid *t2 = tid(peer, 2);
    ASSERT_NE(t2, nullptr);
    partner_run(c.steps);
    (void)sent_types();
    (void)take(kHif);
    ASSERT_NE(ctx(), nullptr);
    EXPECT_EQ((t2->flags & (1u << 30)) != 0, c.steps >= 2) << "the prepare holds the TIDs";
    EXPECT_TRUE(ml()->flags & WAL_ML_F_MIGRATING);

    const uint32_t seq = wlan_log_mem_written();
    rx(partner_msg(WAL_PRI_MIG_T_ABORT, 0, 1));
    const auto ab =
        logs_since(seq, "PRI_UMAC_MIG : SM : wal_pri_umac_mig_abort_migration sw_peer_id %d, abort_status %d");
    ASSERT_EQ(ab.size(), 1u);
    EXPECT_EQ(ab[0].args[0], (uint32_t)peer->sw_peer_id);
    EXPECT_EQ(ab[0].args[1], c.status);
    EXPECT_FALSE(t2->flags & (1u << 30)) << "the TID runs again";
    EXPECT_FALSE(ctx()->mark & WAL_PRI_MIG_MARK);
    EXPECT_FALSE(ml()->flags & WAL_ML_F_MIGRATING);
    EXPECT_EQ(ctx()->next_state, 0u);
    EXPECT_TRUE(mig_events().empty()) << "only the old primary's host gets the event";
    EXPECT_TRUE(sent_types().empty()) << "the abort is not answered";

    /* Frozen: the rest of the run and a second abort change nothing. */
    partner_run(4, c.steps);
    rx(ppe_msg(0x77));
    rx(partner_msg(WAL_PRI_MIG_T_ABORT, 0, 1));
    EXPECT_TRUE(sent_types().empty());
    EXPECT_TRUE(take(kHif).empty()) << "no host indication after the abort";
    EXPECT_FALSE(t2->flags & (1u << 30));
    EXPECT_EQ(log_count(seq, "PRI_UMAC_MIG : SM : wal_pri_umac_mig_abort_migration sw_peer_id %d, abort_status %d"),
              1u);
}

const partner_abort_case k_partner_aborts[] = {
    {"AfterTheStart", 1, WAL_PRI_MIG_ST_ABORT_START_NEW},
    {"AfterThePrepare", 2, WAL_PRI_MIG_ST_ABORT_MID},
    {"AfterTheFlush", 3, WAL_PRI_MIG_ST_ABORT_MID},
    {"AfterTheNewPrimaryInformation", 4, WAL_PRI_MIG_ST_ABORT_LATE},
};
INSTANTIATE_TEST_SUITE_P(Cases, UmacMigPartnerAbort, ::testing::ValuesIn(k_partner_aborts),
                         [](const ::testing::TestParamInfo<partner_abort_case> &i) {
                             return std::string(i.param.name);
                         });

}  // namespace

namespace {

/* The station's key handshake when the primary link moves while it is
 * open: this image is the old primary and master.  What it gathered goes
 * to the new master (link 1 on the partner chip) right behind the move's
 * notice (type 50), as type 42 from each marked hardware link with the
 * receiver unnamed; a block it asked for is lifted here; the partner's
 * key that named this link as the master when it was sent is relayed.
 * Without that the new master never gathers both keys and the station's
 * links never take them. */
struct handover_case {
    const char *name;
    bool partner_key_before;            /* the partner's type 42 came before the move */
    bool own_key;                       /* this link's host installed its key before the move */
    bool told;                          /* both keys in, the block completed before the move: the partner was told */
    bool partner_key_after;             /* the partner's type 42, sent before it learned of the move, comes after */
    std::vector<uint32_t> relayed_from; /* hardware links of the type 42s sent after type 50 */
};

class UmacMigKey : public UmacMig {
protected:
    void SetUp() override
    {
        UmacMig::SetUp();
        if (HasFatalFailure())
            return;
        wal_peer_key_reset();
        wal_peer_key_settings_get()->skip_tqm_key_update = 1;
    }
    void TearDown() override
    {
        wal_peer_key_reset();
        UmacMig::TearDown();
    }
    static key_info aes_key()
    {
        key_info k{};
        k.key_type = WAL_KEY_TYPE_AES_CCM;
        k.key_len = 16;
        for (uint32_t i = 0; i < 16; i++)
            k.key[i] = (uint8_t)(0x40 + i);
        return k;
    }
    uint32_t set_key()
    {
        key_info k = aes_key();
        uint32_t st = 0xDEAD;
        on_thread(kBe, [&] { st = _wal_peer_set_key(peer, &k, 1, 0, 4, WAL_KEY_FLAG_TX); });
        return st;
    }
    /* The partner's key as it sends it to the master it knows of. */
    bytes partner_key(uint32_t rx_sw_peer_id) const
    {
        ml_key_msg::set_key k;
        k.rx_sw_peer_id = rx_sw_peer_id;
        k.key_id = 1;
        k.key_type = WAL_KEY_TYPE_AES_CCM;
        k.ml_peer_id = kMlId;
        return ml_key_msg::set_key_msg(k, kPartnerHw, kOwnHw);
    }
    /* The type 42 the new master should get for hardware link src: the
     * key of this link's own entry, or none when its host installed none
     * (the marks alone go on; the new master completes on a key). */
    static bytes relayed(uint32_t src, bool own_key, uint32_t dest = kPartnerHw)
    {
        ml_key_msg::set_key k;
        k.key_id = own_key ? 1u : 0u;
        k.key_type = own_key ? WAL_KEY_TYPE_AES_CCM : WAL_KEY_TYPE_NONE;
        k.ml_peer_id = kMlId;
        return ml_key_msg::set_key_msg(k, src, dest);
    }
    static const wal_tx_block_counts &blocks() { return *wal_tx_block_counts_get(); }
};

class UmacMigKeys : public UmacMigKey, public ::testing::WithParamInterface<handover_case> {};

TEST_P(UmacMigKeys, TheOldMasterHandsTheOpenHandshakeToTheNewMaster)
{
    const handover_case &c = GetParam();
    station(0, true);
    ASSERT_FALSE(HasFatalFailure());
    const uint32_t n_blocks = blocks().blocks;
    if (c.partner_key_before)
        rx(partner_key(peer->sw_peer_id));
    if (c.own_key)
        ASSERT_EQ(set_key(), WAL_KEY_OK);
    EXPECT_TRUE(far.take().empty()) << "the master keeps what it gathers";
    const bool blocked = c.partner_key_before && c.own_key;
    ASSERT_EQ(blocks().blocks, n_blocks + (blocked ? 1u : 0u));
    const wal_tx_block_req block = blocks().last_block;
    auto complete = [&] {
        wal_tx_pause_rsp rsp{};
        rsp.cb_arg = block.cb_data.cookie;
        rsp.u.peer.sw_peer_id = block.cb_data.sw_peer_id;
        on_thread(kBe, [&] { block.cb(&rsp); });
    };
    uint32_t unblocks = blocks().unblocks;
    if (c.told) {
        complete();
        const std::vector<std::vector<uint8_t>> told = far.take();
        ASSERT_EQ(told.size(), 1u);
        ASSERT_EQ(told[0][0], WAL_ML_KEY_ASPECTS_TYPE);
        ASSERT_EQ(blocks().unblocks, unblocks) << "the block waits for the partner's report";
    }

    sent_log.clear();
    (void)old_primary_until(0);
    ASSERT_TRUE(ml()->links[1].link_word & WAL_ML_LINK_MASTER) << "the roles switched";
    const int8_t trace = trace_index();
    if (c.partner_key_after)
        rx(partner_key(peer->sw_peer_id));
    EXPECT_EQ(trace_index(), trace) << "the late key is no fault";
    for (const bytes &m : far.take())
        sent_log.push_back(m);

    std::vector<bytes> keys;
    bool after_notice = false, key_before_notice = false;
    for (const bytes &m : sent_log) {
        after_notice = after_notice || m[0] == WAL_PRI_MIG_T_NEW_PRI;
        if (m[0] != WAL_ML_SET_KEY_IPC_TYPE)
            continue;
        key_before_notice = key_before_notice || !after_notice;
        keys.emplace_back(m.begin(), m.begin() + WAL_ML_SET_KEY_IPC_BYTES);
    }
    EXPECT_FALSE(key_before_notice) << "a key before the notice would find the new master unaware of its role";
    std::vector<bytes> want;
    for (uint32_t src : c.relayed_from) {
        const bytes r = relayed(src, c.own_key);
        want.emplace_back(r.begin(), r.begin() + WAL_ML_SET_KEY_IPC_BYTES);
    }
    EXPECT_EQ(keys, want);
    EXPECT_EQ(ml()->mlo->set_key_pending_bmap, 0u) << "nothing is left for a master this link no longer is";
    EXPECT_FALSE(ml()->mlo->security & (WAL_ML_SEC_KEY_BLOCKED | WAL_ML_SEC_KEY_TOLD));
    if (blocked && !c.told) {
        EXPECT_EQ(blocks().unblocks, unblocks);
        /* The block's completion after the move lifts its block and tells
         * no partner: this link is no master. */
        complete();
        EXPECT_TRUE(far.take().empty());
    }
    if (blocked) {
        ASSERT_EQ(blocks().unblocks, unblocks + 1) << "the station's block is lifted once";
        EXPECT_EQ(blocks().last_unblock.sw_peer_id, peer->sw_peer_id);
        EXPECT_EQ(blocks().last_unblock.module_id, block.module_id);
        EXPECT_EQ(blocks().last_unblock.tid_mask, block.tid_mask);
        unblocks++;
    }
    EXPECT_EQ(blocks().unblocks, unblocks);
    EXPECT_EQ(blocks().blocks, n_blocks + (blocked ? 1u : 0u)) << "the old master blocks nothing more";
}

INSTANTIATE_TEST_SUITE_P(
    Moves, UmacMigKeys,
    ::testing::Values(handover_case{"OwnKeyOnly", false, true, false, false, {kOwnHw}},
                      handover_case{"PartnersKeyOnly", true, false, false, false, {kPartnerHw}},
                      handover_case{"BothKeysBlocked", true, true, false, false, {kOwnHw, kPartnerHw}},
                      handover_case{"BothKeysPartnerTold", true, true, true, false, {kOwnHw, kPartnerHw}},
                      handover_case{"OwnKeyThenThePartnersLate", false, true, false, true, {kOwnHw, kPartnerHw}},
                      handover_case{"NoKey", false, false, false, false, {}}),
    [](const ::testing::TestParamInfo<handover_case> &i) { return std::string(i.param.name); });

/* The other side: this image's link 1 took its key while the partner's
 * link 0 was the master, then became the master.  The old master's
 * hand-over of its own key, behind the move's notice, completes the
 * handshake here: this link blocks, tells the old master, and its report
 * lifts the block once. */
TEST_F(UmacMigKey, TheNewMasterCompletesTheHandshakeOnTheOldMastersHandOver)
{
    station(1, false);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(set_key(), WAL_KEY_OK);
    const std::vector<bytes> sent = far.take();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0][0], WAL_ML_SET_KEY_IPC_TYPE) << "the key went to the master of that time";
    soc->mlo_tqm_local_delivery = 1;
    rx(partner_msg(WAL_PRI_MIG_T_START, 0, 1, 1u << 24 | kOwnHw << 28));
    rx(partner_msg(WAL_PRI_MIG_T_PREPARE, 0, 1));
    rx(partner_msg(WAL_PRI_MIG_T_FLUSHED, 0, 1));
    rx(partner_msg(WAL_PRI_MIG_T_NEW_PRI, 0, 1, 1u << 24 | kOwnHw << 28));
    soc->mlo_tqm_local_delivery = 0;
    ASSERT_TRUE(ml()->links[1].link_word & WAL_ML_LINK_MASTER) << "this link is the master now";
    (void)far.take();
    const uint32_t n = blocks().blocks, unblocks = blocks().unblocks;
    const int8_t trace = trace_index();
    rx(relayed(kPartnerHw, true, kOwnHw));
    EXPECT_EQ(trace_index(), trace);
    ASSERT_EQ(blocks().blocks, n + 1) << "both keys are in on the new master";
    const wal_tx_block_req r = blocks().last_block;
    EXPECT_EQ(r.sw_peer_id, peer->sw_peer_id);
    EXPECT_EQ(r.module_id, WAL_KEY_PAUSE_UCAST);
    wal_tx_pause_rsp rsp{};
    rsp.cb_arg = r.cb_data.cookie;
    rsp.u.peer.sw_peer_id = r.cb_data.sw_peer_id;
    on_thread(kBe, [&] { r.cb(&rsp); });
    const std::vector<bytes> told = far.take();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0][0], WAL_ML_KEY_ASPECTS_TYPE);
    EXPECT_EQ(u32(told[0], 4), kMlId | 1u << 16 | 0u << 18 | WAL_ML_KEY_ASPECTS_KEYS) << "from link 1 to link 0";
    EXPECT_EQ(blocks().unblocks, unblocks);
    const uint32_t seq = wlan_log_mem_written();
    rx(ml_key_msg::report_msg(kMlId, 0, 1, WAL_ML_KEY_REPORT_KIND_KEYS, kPartnerHw, kOwnHw));
    ASSERT_EQ(blocks().unblocks, unblocks + 1);
    EXPECT_EQ(blocks().last_unblock.sw_peer_id, peer->sw_peer_id);
    EXPECT_EQ(blocks().last_unblock.module_id, WAL_KEY_PAUSE_UCAST);
    EXPECT_EQ(log_count(seq, "security: unblock connection through master link: peer:%p  peer_flags:%02x"), 1u);
    EXPECT_EQ(ml()->mlo->set_key_pending_bmap, 0u);
}

/* The switch stands once the old primary took it: an abort after it
 * (the notice, type 50, could not go) carries the switch in type 56
 * (word 1 the new primary's index and hw_link_id, word 2 bit 0) and the
 * notice's record (word 2 bit 1, the link bitmaps in bits 17-28, words 3-6
 * the receive delivery point record), the old primary receives towards
 * the new primary's chip as the run's end would have set, and the key
 * handshake this link gathered as the master follows the abort to the new
 * master instead of the lost notice.  The old primary's host reads status
 * 5. */
struct lost_notice_case {
    const char *name;
    bool partner_key; /* the partner's type 42 came before the move */
    bool own_key;     /* this link's host installed its key before the move */
    std::vector<uint32_t> relayed_from;
};

class UmacMigLostNotice : public UmacMigKey, public ::testing::WithParamInterface<lost_notice_case> {};

TEST_P(UmacMigLostNotice, TheAbortCarriesTheSwitchAndTheKeysFollowIt)
{
    const lost_notice_case &c = GetParam();
    station(0, true);
    ASSERT_FALSE(HasFatalFailure());
    if (c.partner_key)
        rx(partner_key(peer->sw_peer_id));
    if (c.own_key)
        ASSERT_EQ(set_key(), WAL_KEY_OK);
    (void)old_primary_until(WAL_PRI_MIG_T_READY);
    /* The TIDs the run holds. */
    auto held = [&] {
        uint32_t b = 0;
        for (const wal_tid *t = peer->tid_head; t != nullptr; t = t->next)
            if (t->flags & WAL_TID_F_PRI_MIG_PAUSE)
                b |= 1u << (WAL_TID_NO(t) & 31u);
        return b;
    };
    EXPECT_NE(held(), 0u) << "held for the run";
    /* The receive point the peer holds, which the notice would carry. */
    const uint32_t rxpt[4] = {0x00051A3Cu, 0x8u, 0x2u, 0x11u};
    memcpy(ctx()->rxpt, rxpt, sizeof(rxpt));
    far.close();
    rx(partner_msg(WAL_PRI_MIG_T_READY, 1, 0));
    far.open(pdev, WAL_PRI_MIG_KIND, kPartnerHw);
    ASSERT_TRUE(ml()->links[1].link_word & WAL_ML_LINK_MASTER) << "the roles switched here";
    EXPECT_EQ(rx_mode(), 0u);
    ASSERT_FALSE(ml()->links[0].link_word & (WAL_ML_LINK_MASTER | WAL_ML_LINK_PRIMARY));
    EXPECT_TRUE(mig_events().empty());
    uint32_t posted = 0;
    for (const msg &m : take(kRt0)) {
        if (m.id != WAL_PRI_MIG_ABORT_MSG_ID)
            continue;
        uint64_t p1 = 0;
        uint32_t p2 = 0;
        memcpy(&p1, m.payload.data(), 8);
        memcpy(&p2, m.payload.data() + 8, 4);
        on_thread(kRt0, [&] { wal_pri_umac_mig_abort_msg_hdlr(nullptr, p1, p2, 0); });
        posted++;
    }
    ASSERT_EQ(posted, 1u) << "the lost notice aborts the run once";
    const std::vector<bytes> sent = far.take();
    ASSERT_EQ(sent.size(), 1u + c.relayed_from.size());
    const bytes abort_want =
        wmi_capture::le_words({0x00011038u, 0x41100003u, 0x00040003u, 0x00051A3Cu, 0x8u, 0x2u, 0x11u});
    EXPECT_EQ(bytes(sent[0].begin(), sent[0].begin() + 28), abort_want)
        << "type 56 from link 0 to link 1 naming link 1 (hardware link 4) the primary, with the notice's record "
           "(link 1's parameters in) and the receive point";
    EXPECT_EQ(rx_mode(), kRxModeTowardsChip1) << "the old primary receives towards the new primary's chip";
    std::vector<bytes> keys, want;
    for (size_t i = 1; i < sent.size(); i++)
        keys.emplace_back(sent[i].begin(), sent[i].begin() + WAL_ML_SET_KEY_IPC_BYTES);
    for (uint32_t src : c.relayed_from) {
        const bytes r = relayed(src, c.own_key);
        want.emplace_back(r.begin(), r.begin() + WAL_ML_SET_KEY_IPC_BYTES);
    }
    EXPECT_EQ(keys, want) << "the keys follow the abort";
    EXPECT_EQ(ml()->mlo->set_key_pending_bmap, 0u);
    const std::vector<bytes> ev = mig_events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0], golden_event(ap->vdev_id, WAL_PRI_MIG_ST_ABORT_LATE));
    EXPECT_TRUE(ml()->links[1].link_word & WAL_ML_LINK_MASTER) << "the abort leaves the switch standing";
    /* Nothing of the run holds the station here any more. */
    EXPECT_EQ(held(), 0u) << "the TIDs run again";
    EXPECT_FALSE(ml()->flags & WAL_ML_F_MIGRATING);
    EXPECT_EQ(ctx()->next_state, 0u);
    EXPECT_FALSE(wal_pri_umac_mig_defer_delete(peer)) << "the run is over: a delete goes on at once";
    /* The switch's AST updates post their own peer-map messages there. */
    for (const msg &m : take(kHif))
        EXPECT_NE(m.id, WAL_PRI_MIG_HOST_MSG_ID)
            << "the new primary's image tells its own host; this one reads the event";

    /* The new primary's ppe_src_info, sent once its host answered, goes
     * into this link's receive point once, as the run's end would put it;
     * it steps nothing, and a second one is dropped. */
    const int8_t trace = trace_index();
    const uint32_t seq = wlan_log_mem_written();
    rx(ppe_msg(0x155));
    EXPECT_EQ(trace_index(), trace);
    EXPECT_EQ(ctx()->rxpt[0], 0x00051155u);
    EXPECT_EQ(
        logs_since(seq, "PRI_UMAC_MIG : SM : wal_ml_peer_pri_umac_mig_notify_partner_link_handler ppe_src_info %d")
            .size(),
        1u);
    EXPECT_TRUE(logs_since(seq, kSmLog).empty()) << "the stopped run takes no step";
    rx(ppe_msg(0x0AA));
    EXPECT_NE(trace_index(), trace);
    EXPECT_EQ(ctx()->rxpt[0], 0x00051155u);
    EXPECT_TRUE(far.take().empty());
    EXPECT_EQ(mig_events().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Keys, UmacMigLostNotice,
                         ::testing::Values(lost_notice_case{"None", false, false, {}},
                                           lost_notice_case{"OwnKey", false, true, {kOwnHw}},
                                           lost_notice_case{"BothKeys", true, true, {kOwnHw, kPartnerHw}}),
                         [](const ::testing::TestParamInfo<lost_notice_case> &i) { return std::string(i.param.name); });

/* The other side: this image's link 1 stands ready for the switch (its
 * ready sent) when the abort comes.  An abort that carries the switch to
 * this link makes it the primary and master before the run stops, with
 * the old primary's record of the notice when the abort carries it (its
 * receive delivery point record and link bitmaps), and the old master's
 * hand-over behind it completes the key handshake here; an abort without
 * the switch, or naming a link the run was not for, leaves the roles and
 * the record as they were; a link that took the notice already keeps the
 * roles and the record it took. */
struct switched_abort_case {
    const char *name;
    uint32_t steps;    /* how many of 54, 49, 52, 50 arrived before the abort */
    uint32_t w1_high;  /* word 1 bits 24-31 of the abort */
    uint32_t w2;       /* word 2 of the abort */
    bool master_after; /* this link is the primary and master after the abort */
    uint32_t status;
    bool trace;
    bool host_told; /* the abort's switch tells this image's host (185) */
    bool record;    /* the link takes the record the abort's words 2-6 carry */
};

class UmacMigSwitchedAbort : public UmacMigKey, public ::testing::WithParamInterface<switched_abort_case> {};

TEST_P(UmacMigSwitchedAbort, LeavesThisLinkOnTheSideOfTheSwitchItsSenderTook)
{
    const switched_abort_case &c = GetParam();
    station(1, false);
    ASSERT_FALSE(HasFatalFailure());
    wal_tid *t2 = tid(peer, 2);
    ASSERT_NE(t2, nullptr);
    ASSERT_EQ(set_key(), WAL_KEY_OK);
    (void)far.take();
    partner_run(c.steps);
    (void)far.take();
    (void)take(kHif);
    const uint32_t seq = wlan_log_mem_written();
    const int8_t trace = trace_index();
    /* Every abort holds a record in words 3-6 and a deleted link (index 2)
     * in word 2 bits 23-28; word 2 bit 1 says whether it is the notice's. */
    const uint32_t record[4] = {0x00051A3Cu, 0x8u, 0x2u, 0x11u};
    uint32_t rxpt_before[4];
    memcpy(rxpt_before, ctx()->rxpt, sizeof(rxpt_before));
    ASSERT_EQ(ml()->mlo->deleted_links, 0u);
    const uint32_t rx_mode_before = rx_mode();
    bytes abort_msg = partner_msg(WAL_PRI_MIG_T_ABORT, 0, 1, c.w1_high, c.w2 | 0x4u << 23);
    for (uint32_t w = 0; w < 4; w++)
        put32(abort_msg, 12 + 4 * w, record[w]);
    rx(abort_msg);
    EXPECT_EQ(trace_index() != trace, c.trace);
    const uint32_t *rxpt_want = c.record ? record : rxpt_before;
    EXPECT_EQ(std::vector<uint32_t>(ctx()->rxpt, ctx()->rxpt + 4), std::vector<uint32_t>(rxpt_want, rxpt_want + 4));
    EXPECT_EQ(ml()->mlo->deleted_links, c.record ? 0x4u : 0u);
    EXPECT_EQ(rx_mode(), rx_mode_before) << "the new primary, or a link whose roles stay, keeps its receive mode";
    const auto ab =
        logs_since(seq, "PRI_UMAC_MIG : SM : wal_pri_umac_mig_abort_migration sw_peer_id %d, abort_status %d");
    ASSERT_EQ(ab.size(), 1u);
    EXPECT_EQ(ab[0].args[1], c.status);
    const uint32_t roles = WAL_ML_LINK_PRIMARY | WAL_ML_LINK_MASTER;
    const uint32_t me = c.master_after ? 1u : 0u, other = 1u - me;
    EXPECT_EQ(ml()->links[me].link_word & roles, roles);
    EXPECT_EQ(ml()->links[other].link_word & roles, 0u);
    EXPECT_EQ(ml()->links[me].link_state, WAL_ML_LINK_STATE_PRIMARY);
    EXPECT_EQ(ml()->links[other].link_state, WAL_ML_LINK_STATE_OTHER);
    EXPECT_FALSE(t2->flags & (1u << 30)) << "the TID runs again";
    EXPECT_FALSE(ml()->flags & WAL_ML_F_MIGRATING);
    EXPECT_TRUE(sent_types().empty()) << "the abort is not answered";
    if (c.host_told)
        expect_host_notice(take(kHif));
    else
        EXPECT_TRUE(take(kHif).empty()) << "a host is told of a switch once, and only the new primary's";
    ASSERT_FALSE(HasFatalFailure());

    /* The host's answer after the abort: on the new primary it sets the
     * receive point and goes on to the old primary, once, and steps
     * nothing of the stopped run; a link that is not the new primary
     * drops it. */
    const uint32_t rxpt0 = ctx()->rxpt[0];
    const int8_t before_answer = trace_index();
    const uint32_t at_answer = wlan_log_mem_written();
    host_answer(0x2A5u);
    if (c.master_after) {
        EXPECT_EQ(trace_index(), before_answer) << "the answer to the notice is no fault";
        EXPECT_EQ(ctx()->rxpt[0], (rxpt0 & ~0xFFFu) | 0x2A5u);
        EXPECT_EQ(
            logs_since(at_answer, "PRI_UMAC_MIG : SM : wal_rx_primary_peer_migrate_msg_hdlr ppe_src_info %d").size(),
            1u);
        EXPECT_TRUE(logs_since(at_answer, kSmLog).empty()) << "the stopped run takes no step";
        host_answer(0x155u);
    }
    EXPECT_NE(trace_index(), before_answer) << "an answer nothing waits for is dropped";
    EXPECT_EQ(ctx()->rxpt[0] & 0xFFFu, c.master_after ? 0x2A5u : rxpt0 & 0xFFFu);
    /* The new primary sends its ppe_src_info on once, for the old
     * primary's receive point: word 1 ppe_src_info, word 2 the station
     * from link 1 to link 0. */
    const std::vector<bytes> ppe = far.take();
    ASSERT_EQ(ppe.size(), c.master_after ? 1u : 0u);
    if (c.master_after)
        EXPECT_EQ(bytes(ppe[0].begin(), ppe[0].begin() + 12),
                  wmi_capture::le_words({0x00011033u, 0x2A5u, kMlId | 1u << 16 | 0u << 20}));
    EXPECT_TRUE(mig_events().empty());
    EXPECT_EQ(ctx()->next_state, 0u);

    /* The old master's hand-over: on the new master it completes the
     * handshake once; elsewhere it blocks nothing. */
    const uint32_t n = blocks().blocks, unblocks = blocks().unblocks;
    rx(relayed(kPartnerHw, true, kOwnHw));
    if (!c.master_after) {
        EXPECT_EQ(blocks().blocks, n);
        return;
    }
    ASSERT_EQ(blocks().blocks, n + 1) << "both keys are in on the new master";
    const wal_tx_block_req r = blocks().last_block;
    EXPECT_EQ(r.sw_peer_id, peer->sw_peer_id);
    wal_tx_pause_rsp rsp{};
    rsp.cb_arg = r.cb_data.cookie;
    rsp.u.peer.sw_peer_id = r.cb_data.sw_peer_id;
    on_thread(kBe, [&] { r.cb(&rsp); });
    const std::vector<bytes> told = far.take();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0][0], WAL_ML_KEY_ASPECTS_TYPE);
    rx(ml_key_msg::report_msg(kMlId, 0, 1, WAL_ML_KEY_REPORT_KIND_KEYS, kPartnerHw, kOwnHw));
    EXPECT_EQ(blocks().unblocks, unblocks + 1);
    EXPECT_EQ(ml()->mlo->set_key_pending_bmap, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Aborts, UmacMigSwitchedAbort,
    ::testing::Values(
        /* Word 2: bit 0 the switch, bit 1 the notice's record. */
        switched_abort_case{"TheSwitchBeforeItsNotice",
                            3,
                            1u << 24 | kOwnHw << 28,
                            3,
                            true,
                            WAL_PRI_MIG_ST_ABORT_LATE,
                            false,
                            true,
                            true},
        switched_abort_case{"TheSwitchWithoutTheRecord",
                            3,
                            1u << 24 | kOwnHw << 28,
                            1,
                            true,
                            WAL_PRI_MIG_ST_ABORT_LATE,
                            false,
                            true,
                            false},
        switched_abort_case{"NoSwitch", 3, 0, 0, false, WAL_PRI_MIG_ST_ABORT_MID, false, false, false},
        switched_abort_case{"ASwitchToTheOldPrimary",
                            3,
                            0u << 24 | kPartnerHw << 28,
                            3,
                            false,
                            WAL_PRI_MIG_ST_ABORT_MID,
                            true,
                            false,
                            false},
        switched_abort_case{"TheSwitchAfterItsNotice",
                            4,
                            1u << 24 | kOwnHw << 28,
                            3,
                            true,
                            WAL_PRI_MIG_ST_ABORT_LATE,
                            false,
                            false,
                            false}),
    [](const ::testing::TestParamInfo<switched_abort_case> &i) { return std::string(i.param.name); });

/* A third link on the side of the switch: this image's link (index 2) is
 * neither primary; the old primary is on hardware link 5 (index 0, chip
 * 2), the new one on hardware link 4 (index 1, chip 1).  An abort of the
 * old primary that carries the switch leaves this link receiving towards
 * the new primary's chip as the run's end would have, takes no record
 * (that is the new primary's) and tells no host; the new primary's
 * ppe_src_info (51) then goes into its receive point once, and one from
 * another link is dropped.  An abort without the switch changes neither. */
struct third_link_case {
    const char *name;
    uint32_t steps; /* how many of 54, 49, 52, 50 arrived before the abort */
    uint32_t w2;    /* word 2 of the abort: bit 0 the switch, bit 1 the record */
    bool switched;  /* the roles name the new primary after the abort */
    bool swapped;   /* the old primary on chip 1 (hardware link 4), the new one on chip 2 (5) */
};

/* The receive-mode field of a link on chip 0 towards a primary on chip 2:
 * on, code 6 (the chip before it of the group's three). */
constexpr uint32_t kRxModeTowardsChip2 = 0x18700u;

class UmacMigThirdLink : public UmacMig, public ::testing::WithParamInterface<third_link_case> {
protected:
    static constexpr uint32_t kThirdHw = 5, kThirdChip = 2;
    uint32_t old_hw = kThirdHw, new_hw = kPartnerHw;
    mlo_ipc_test::far_end old_pri;

    void TearDown() override
    {
        old_pri.close();
        UmacMig::TearDown();
    }
    /* swapped: the old primary on chip 1, the new one on chip 2. */
    void station3(bool swapped = false)
    {
        soc->chip_state[kThirdChip] = 0;
        if (swapped)
            old_hw = kPartnerHw, new_hw = kThirdHw;
        ml_cfg c(3, kMlId, 2);
        ml_link old_link;
        old_link.chip = swapped ? kPartnerChip : kThirdChip, old_link.hw = old_hw, old_link.vdev = 3,
        old_link.primary = true, old_link.assoc = true, old_link.master = true;
        ml_link new_link;
        new_link.chip = swapped ? kThirdChip : kPartnerChip, new_link.hw = new_hw, new_link.vdev = 2;
        ml_link me;
        me.hw = kOwnHw, me.vdev = ap->vdev_id;
        c.link(0, old_link).link(1, new_link).link(2, me).mld(kStaMld, kStaMld);
        ASSERT_EQ(wal_peer_init_ml_peer(peer, c.get(), 0), WAL_ML_OK);
        for (uint32_t idx = 0; idx <= 1; idx++) {
            ml_cfg p(3, kMlId, 2);
            p.partner(kPartnerSwId + idx, idx);
            ASSERT_EQ(wal_peer_init_ml_peer(peer, p.get(), 0), WAL_ML_OK);
        }
        if (swapped) {
            far.close();
            far.open(pdev, WAL_PRI_MIG_KIND, new_hw);
        }
        old_pri.open(pdev, WAL_PRI_MIG_KIND, old_hw);
        (void)far.take();
        (void)old_pri.take();
    }
    /* A message of the link at index idx on hardware link hw to this one. */
    static bytes from(uint32_t hw, uint32_t idx, uint32_t type, uint32_t w1_high = 0, uint32_t w2 = 0)
    {
        bytes m = partner_msg(type, idx, 2, w1_high, w2);
        m[2] = (uint8_t)hw;
        return m;
    }
    static bytes ppe_from(uint32_t hw, uint32_t idx, uint32_t ppe)
    {
        bytes m = from(hw, idx, WAL_PRI_MIG_T_PPE);
        put32(m, 8, u32(m, 4));
        put32(m, 4, ppe);
        return m;
    }
};

TEST_P(UmacMigThirdLink, ReceivesTowardsTheNewPrimaryOnceTheAbortLeavesItOnTheSideOfTheSwitch)
{
    const third_link_case &c = GetParam();
    station3(c.swapped);
    ASSERT_FALSE(HasFatalFailure());
    const uint32_t to_new = 1u << 24 | new_hw << 28;
    const std::vector<bytes> run = {from(old_hw, 0, WAL_PRI_MIG_T_START, to_new),
                                    from(old_hw, 0, WAL_PRI_MIG_T_PREPARE),
                                    from(old_hw, 0, WAL_PRI_MIG_T_FLUSHED),
                                    from(old_hw, 0, WAL_PRI_MIG_T_NEW_PRI, to_new)};
    soc->mlo_tqm_local_delivery = 1;
    for (uint32_t i = 0; i < c.steps; i++)
        rx(run[i]);
    soc->mlo_tqm_local_delivery = 0;
    ASSERT_EQ(ctx()->next_state, c.steps == 4 ? 6u : 5u) << "this link stands ready, or took the notice";
    (void)old_pri.take();
    (void)take(kHif);
    const uint32_t rx_mode_before = rx_mode();
    uint32_t rxpt_before[4];
    memcpy(rxpt_before, ctx()->rxpt, sizeof(rxpt_before));
    const int8_t trace = trace_index();
    bytes abort_msg = from(old_hw, 0, WAL_PRI_MIG_T_ABORT, c.w2 & 1u ? to_new : 0u, c.w2);
    for (uint32_t w = 0; w < 4; w++)
        put32(abort_msg, 12 + 4 * w, 0x00051A3Cu + w);
    rx(abort_msg);
    EXPECT_EQ(trace_index(), trace);
    const uint32_t roles = WAL_ML_LINK_PRIMARY | WAL_ML_LINK_MASTER;
    const uint32_t primary = c.switched ? 1u : 0u;
    for (uint32_t i = 0; i < 3; i++)
        EXPECT_EQ(ml()->links[i].link_word & roles, i == primary ? roles : 0u) << "link " << i;
    EXPECT_EQ(rx_mode(), c.switched ? (c.swapped ? kRxModeTowardsChip2 : kRxModeTowardsChip1) : rx_mode_before);
    EXPECT_EQ(std::vector<uint32_t>(ctx()->rxpt, ctx()->rxpt + 4), std::vector<uint32_t>(rxpt_before, rxpt_before + 4))
        << "the record is the new primary's";
    EXPECT_TRUE(take(kHif).empty()) << "only the new primary's image tells its host";
    EXPECT_TRUE(far.take().empty() && old_pri.take().empty()) << "the abort is not answered";

    rx(ppe_from(old_hw, 0, 0x0AA));
    EXPECT_NE(trace_index(), trace) << "only the new primary's ppe_src_info counts";
    const int8_t after_stray = trace_index();
    rx(ppe_from(new_hw, 1, 0x155));
    EXPECT_EQ(trace_index() != after_stray, !c.switched);
    EXPECT_EQ(ctx()->rxpt[0] & 0xFFFu, c.switched ? 0x155u : rxpt_before[0] & 0xFFFu);
    EXPECT_EQ(ctx()->next_state, 0u);
}

INSTANTIATE_TEST_SUITE_P(Aborts, UmacMigThirdLink,
                         ::testing::Values(third_link_case{"ReadyWhenTheSwitchCame", 3, 3, true, false},
                                           third_link_case{"TheNoticeCameFirst", 4, 3, true, false},
                                           third_link_case{"NoSwitch", 3, 0, false, false},
                                           third_link_case{"TowardsTheThirdChip", 3, 3, true, true},
                                           third_link_case{"TheNoticeTowardsTheThirdChipCameFirst", 4, 3, true, true}),
                         [](const ::testing::TestParamInfo<third_link_case> &i) { return std::string(i.param.name); });

}  // namespace

namespace {

/* The partner's chip goes down while the run waits for its next message
 * (the multi-link recovery marks its links lost): the run on this side
 * ends as an abort, once, from message 191 on "WLAN RT0", with the status
 * of the state it stood in; the held TIDs run again; the old primary's
 * host reads the abort; the roles stay as this side had switched them;
 * nothing goes to the lost link, neither the abort nor, on a new primary
 * whose host answers afterwards, its ppe_src_info.  A crash of a chip the
 * run does not span leaves the run waiting. */
struct partner_down_case {
    const char *name;
    bool old_primary;       /* this link is the old primary (else the partner) */
    uint32_t stop_at;       /* old primary: the partner's answer that never comes */
    uint32_t steps;         /* partner: how many of 54, 49, 52, 50 arrived */
    uint32_t crashed_chip;  /* the chip the recovery reports crashed */
    int status;             /* the abort's status; -1: the run goes on */
    uint32_t primary_after; /* the link index that holds the primary role */
};

class UmacMigPartnerDown : public UmacMig, public ::testing::WithParamInterface<partner_down_case> {};

TEST_P(UmacMigPartnerDown, EndsTheWaitingRunAsAnAbortAndSendsNothingToTheLostLink)
{
    const partner_down_case &c = GetParam();
    station(c.old_primary ? 0 : 1, c.old_primary);
    wal_tid *t = tid(peer, c.old_primary ? 5 : 2);
    ASSERT_NE(t, nullptr);
    if (c.old_primary) {
        (void)old_primary_until(c.stop_at);
        /* The run waits for the TQM sync once its flush step has run. */
        if (c.stop_at == WAL_PRI_MIG_T_TQM_SYNC) {
            EXPECT_EQ(run_posted(kTxDe, WAL_PRI_MIG_TXDE_MSG_ID), 1u);
            EXPECT_EQ(run_posted(kPauseOwner, WAL_PRI_MIG_SCHED_MSG_ID), 1u);
        }
    } else {
        partner_run(c.steps);
    }
    (void)far.take();
    (void)take(kHif);
    ASSERT_NE(ctx(), nullptr);
    ASSERT_TRUE(ctx()->mark & WAL_PRI_MIG_MARK) << "the run waits";
    /* The TIDs are held from the prepare on. */
    const bool held = c.old_primary ? c.stop_at != WAL_PRI_MIG_T_START_ACK : c.steps >= 2;
    ASSERT_EQ((t->flags & (1u << 30)) != 0, held);
    const size_t events_before = mig_events().size();
    const uint32_t seq = wlan_log_mem_written();

    /* The recovery may run twice over the same crash: one abort. */
    for (int i = 0; i < 2; i++)
        on_thread(kBe, [&] { wal_ml_peer_recovery_links_down(ap, 1u << c.crashed_chip); });
    uint32_t posted = 0;
    for (const msg &m : take(kRt0)) {
        if (m.id != WAL_PRI_MIG_ABORT_MSG_ID)
            continue;
        uint64_t p1 = 0;
        uint32_t p2 = 0;
        memcpy(&p1, m.payload.data(), 8);
        memcpy(&p2, m.payload.data() + 8, 4);
        on_thread(kRt0, [&] { wal_pri_umac_mig_abort_msg_hdlr(nullptr, p1, p2, 0); });
        posted++;
    }
    const auto ab =
        logs_since(seq, "PRI_UMAC_MIG : SM : wal_pri_umac_mig_abort_migration sw_peer_id %d, abort_status %d");
    if (c.status < 0) {
        EXPECT_EQ(posted, 0u);
        EXPECT_TRUE(ab.empty());
        EXPECT_TRUE(ctx()->mark & WAL_PRI_MIG_MARK) << "the run still waits for its partner";
        EXPECT_EQ((t->flags & (1u << 30)) != 0, held);
        return;
    }
    EXPECT_EQ(posted, 1u) << "one abort for the lost partner";
    ASSERT_EQ(ab.size(), 1u);
    EXPECT_EQ(ab[0].args[1], (uint32_t)c.status);
    EXPECT_FALSE(t->flags & (1u << 30)) << "the TID runs again";
    EXPECT_FALSE(ctx()->mark & WAL_PRI_MIG_MARK);
    EXPECT_FALSE(ml()->flags & WAL_ML_F_MIGRATING);
    EXPECT_EQ(ctx()->next_state, 0u);
    const std::vector<bytes> ev = mig_events();
    ASSERT_EQ(ev.size(), events_before + (c.old_primary ? 1u : 0u));
    if (c.old_primary)
        EXPECT_EQ(ev.back(), golden_event(ap->vdev_id, (uint32_t)c.status));
    const uint32_t roles = WAL_ML_LINK_PRIMARY | WAL_ML_LINK_MASTER;
    for (uint32_t i = 0; i < 2; i++)
        EXPECT_EQ(ml()->links[i].link_word & roles, i == c.primary_after ? roles : 0u) << "link " << i;
    EXPECT_TRUE(far.take().empty()) << "nothing goes to the lost link";

    /* A new primary whose host answers now takes the answer into its
     * receive point and sends it to no lost link; elsewhere a late
     * partner message steps nothing. */
    const uint32_t rxpt_then = ctx()->rxpt[0];
    if (!c.old_primary && c.primary_after == 1) {
        host_answer(0x2A5u);
        EXPECT_EQ(ctx()->rxpt[0] & 0xFFFu, 0x2A5u);
    } else {
        rx(c.old_primary ? partner_msg(WAL_PRI_MIG_T_READY, 1, 0) : partner_msg(WAL_PRI_MIG_T_FLUSHED, 0, 1));
        EXPECT_EQ(ctx()->rxpt[0], rxpt_then) << "the receive point stays";
    }
    EXPECT_TRUE(far.take().empty());
    EXPECT_TRUE(take(kRt0).empty() && take(kTxDe).empty() && take(kPauseOwner).empty());
    EXPECT_EQ(mig_events().size(), ev.size());
    EXPECT_EQ(log_count(seq, "PRI_UMAC_MIG : SM : wal_pri_umac_mig_abort_migration sw_peer_id %d, abort_status %d"),
              1u);
}

const partner_down_case k_partner_down[] = {
    {"OldPrimaryWaitingForTheStartAnswer",
     true,
     WAL_PRI_MIG_T_START_ACK,
     0,
     kPartnerChip,
     (int)WAL_PRI_MIG_ST_ABORT_START_NEW,
     0},
    {"OldPrimaryWaitingForTheTqmSync", true, WAL_PRI_MIG_T_TQM_SYNC, 0, kPartnerChip, (int)WAL_PRI_MIG_ST_ABORT_MID, 0},
    {"OldPrimaryWaitingForTheReady", true, WAL_PRI_MIG_T_READY, 0, kPartnerChip, (int)WAL_PRI_MIG_ST_ABORT_MID, 0},
    {"OldPrimaryWaitingForTheNewPrimarysAnswer", true, 0, 0, kPartnerChip, (int)WAL_PRI_MIG_ST_ABORT_LATE, 1},
    {"PartnerWaitingForThePrepare", false, 0, 1, kPartnerChip, (int)WAL_PRI_MIG_ST_ABORT_START_NEW, 0},
    {"PartnerWaitingForTheFlush", false, 0, 2, kPartnerChip, (int)WAL_PRI_MIG_ST_ABORT_MID, 0},
    {"PartnerWaitingForTheNotice", false, 0, 3, kPartnerChip, (int)WAL_PRI_MIG_ST_ABORT_MID, 0},
    {"NewPrimaryWaitingForItsHost", false, 0, 4, kPartnerChip, (int)WAL_PRI_MIG_ST_ABORT_LATE, 1},
    {"AChipTheRunDoesNotSpan", false, 0, 2, 2, -1, 0},
};
INSTANTIATE_TEST_SUITE_P(Recovery, UmacMigPartnerDown, ::testing::ValuesIn(k_partner_down),
                         [](const ::testing::TestParamInfo<partner_down_case> &i) {
                             return std::string(i.param.name);
                         });

}  // namespace

namespace {

/* A third link waiting for the old primary's notice when the new
 * primary's chip goes down: the abort goes to the old primary, whose chip
 * still runs, and nothing goes to the lost new primary. */
TEST_F(UmacMigThirdLink, APartnersCrashSendsTheAbortToTheLinksThatStillRunOnly)
{
    station3();
    ASSERT_FALSE(HasFatalFailure());
    wal_tid *t2 = tid(peer, 2);
    ASSERT_NE(t2, nullptr);
    const uint32_t to_new = 1u << 24 | kPartnerHw << 28;
    soc->mlo_tqm_local_delivery = 1;
    for (const bytes &m : {from(old_hw, 0, WAL_PRI_MIG_T_START, to_new),
                           from(old_hw, 0, WAL_PRI_MIG_T_PREPARE),
                           from(old_hw, 0, WAL_PRI_MIG_T_FLUSHED)})
        rx(m);
    soc->mlo_tqm_local_delivery = 0;
    ASSERT_EQ(ctx()->next_state, 5u) << "this link stands ready for the notice";
    ASSERT_TRUE(t2->flags & (1u << 30));
    (void)old_pri.take();
    (void)far.take();
    const uint32_t seq = wlan_log_mem_written();
    on_thread(kBe, [&] { wal_ml_peer_recovery_links_down(ap, 1u << kPartnerChip); });
    uint32_t posted = 0;
    for (const msg &m : take(kRt0)) {
        if (m.id != WAL_PRI_MIG_ABORT_MSG_ID)
            continue;
        uint64_t p1 = 0;
        uint32_t p2 = 0;
        memcpy(&p1, m.payload.data(), 8);
        memcpy(&p2, m.payload.data() + 8, 4);
        on_thread(kRt0, [&] { wal_pri_umac_mig_abort_msg_hdlr(nullptr, p1, p2, 0); });
        posted++;
    }
    EXPECT_EQ(posted, 1u);
    const std::vector<bytes> to_old = old_pri.take();
    ASSERT_EQ(to_old.size(), 1u);
    /* Type 56 from link 2 (hardware link 1) to link 0: no switch, so word
     * 1 names the station and the two links only, word 2 is clear. */
    EXPECT_EQ(bytes(to_old[0].begin(), to_old[0].begin() + 12),
              wmi_capture::le_words(
                  {WAL_PRI_MIG_T_ABORT | (1u << old_hw) << 8 | kOwnHw << 16, kMlId | 2u << 16 | 0u << 20, 0u}));
    EXPECT_TRUE(far.take().empty()) << "nothing goes to the lost new primary";
    const auto ab =
        logs_since(seq, "PRI_UMAC_MIG : SM : wal_pri_umac_mig_abort_migration sw_peer_id %d, abort_status %d");
    ASSERT_EQ(ab.size(), 1u);
    EXPECT_EQ(ab[0].args[1], WAL_PRI_MIG_ST_ABORT_MID);
    EXPECT_FALSE(t2->flags & (1u << 30));
    EXPECT_TRUE((ml()->links[0].link_word & WAL_ML_LINK_PRIMARY) != 0) << "the roles stay";
    EXPECT_TRUE(mig_events().empty());
}

}  // namespace
