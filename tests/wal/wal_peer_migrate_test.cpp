/*
 * A peer's move between the two pdevs of an attached soc, on real WLAN
 * threads: its valid bit, station slot, queue-cache MAC bits and move
 * count; the trace entries and the transmit threads message 37 reaches,
 * in order; the quiesce of an old MAC the pdev runs (scripted abort and
 * suspend answers) and its skip on a pdev of another mode; the bounded
 * busy wait; the marks; the notify register release and notify word.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "tests/support/dbg_trace_records.h"
#include "tests/support/dev_reset_seen.h"
#include "tests/support/sched_trigger_fixture.h"
#include "tests/support/wal_two_pdev.h"
#include "tests/support/wal_tx_abort_double.h"
#include "tests/support/whal_reset_double.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_peer_migrate.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_tx.h"

namespace wal_test {
namespace {

using sched_trigger_test::traces_since;

const char kFailFmt[] = "peer_migrate failed: rx:%x, tx:%x MAC:%x, reset_cause %x";

/* The threads message 37 reached, in order: the fixture's handler of the
 * message notes the thread and hands the message to the WAL's. */
std::mutex g_answered_lock;
std::vector<uint32_t> g_answered;
void noted_msg_37(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    {
        std::lock_guard<std::mutex> g(g_answered_lock);
        g_answered.push_back(cmnos_thread_get_current_id());
    }
    wal_peer_migrate_msg_hdlr(arg, p1, p2, p3);
}

class PeerMigrate : public TwoPdevTest {
protected:
    void SetUp() override
    {
        TwoPdevTest::SetUp();
        if (HasFatalFailure())
            return;
        cmnos_thread_msg_fn_set(WAL_PEER_MIGRATE_MSG_ID, reinterpret_cast<cmnos_msg_fn_t>(noted_msg_37), nullptr);
        /* The move's trace entries go to the event trace ring (module 10,
         * category 1, both on from the ring's start). */
        wlan_dbg_trace_init();
        sta = vdev(pdev, 1, WAL_VDEV_TYPE_STA);
        ASSERT_NE(sta, nullptr);
        /* A completion came since the last resume: MAC 0's stop waits
         * for nothing. */
        static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx)->compl_seen = 1;
        /* The PHY behind the MACs is up: a reset writes its PHY reset line. */
        phy_up_.emplace(pdev->whal->phy_ctx);
        ASSERT_TRUE(phy_up_->up());
    }
    void TearDown() override
    {
        phy_up_.reset();
        TwoPdevTest::TearDown();
    }
    void migrate(wal_peer *p, wal_pdev *to)
    {
        trace_base_ = dbg_trace_test::written();
        {
            std::lock_guard<std::mutex> g(g_answered_lock);
            g_answered.clear();
        }
        on_rt0([&] { wal_peer_migrate(p, to); });
    }
    static std::vector<uint32_t> answered()
    {
        std::lock_guard<std::mutex> g(g_answered_lock);
        return g_answered;
    }
    /* The entries the last move traced (the event trace ring's peer
     * records of the move's code: module byte 10, the code in bits 0-7 and
     * 16-27 of the event id), in order. */
    std::vector<uint32_t> traces() const
    {
        std::vector<uint32_t> out;
        for (const dbg_trace_test::rec &r : dbg_trace_test::since(trace_base_))
            if ((r.module & 0xFFu) == (WAL_PEER_MIGRATE_TRACE_CODE & 0xFFu) &&
                (r.event_id & 0x0FFF00FFu) == WAL_PEER_MIGRATE_TRACE_CODE)
                out.push_back(r.data[0]);
        return out;
    }

    uint32_t trace_base_ = 0;
    wal_vdev *sta = nullptr;
    std::optional<dev_reset_seen::phy_up> phy_up_;
};

/* ---- the move ---------------------------------------------------------------------------- */

TEST_F(PeerMigrate, ThePeersBookkeepingMovesAfterTheThreadsAreDrainedInOrder)
{
    wal_peer *p = peer(sta, 5, QPEER_T_TYPE1);
    ASSERT_TRUE(valid_on(pdev, p));
    const uint32_t slot0 = p->pdev_sta_slot;
    ASSERT_NE(slot0, WAL_PEER_STA_SLOT_NONE);
    const uint32_t moves = p->mig_count;
    const uint32_t resets = whal_reset_last()->count;
    const uint32_t seq = dev_reset_seen::mark();
    const int before = cmnos_error_trace_get()->index;

    migrate(p, pdev1);
    EXPECT_EQ(traces_since(before), 0) << "every thread answered in time";
    EXPECT_EQ(p->pdev, pdev1);
    EXPECT_FALSE(valid_on(pdev, p));
    EXPECT_TRUE(valid_on(pdev1, p));
    EXPECT_EQ(pdev->peer_sta_slots & (1u << slot0), 0u) << "the old slot is given back";
    ASSERT_LT(p->pdev_sta_slot, WAL_PDEV_PEER_STA_SLOTS);
    EXPECT_NE(pdev1->peer_sta_slots & (1u << p->pdev_sta_slot), 0u);
    EXPECT_EQ(entry(p)->location & QPEER_LOC_PDEV_MASK, 1u);
    EXPECT_EQ(p->mig_count, (uint8_t)(moves + 1));
    EXPECT_EQ(traces(), (std::vector<uint32_t>{1, 5, 6, 7, 8, 2}));
    /* Rows 3 and 2, the old pdev's own row ("WLAN TAC0"), row 5. */
    EXPECT_EQ(answered(), (std::vector<uint32_t>{kTxDe, kBe, kTac0, kOffloads}));
    EXPECT_EQ(whal_reset_last()->count, resets) << "a clean quiesce resets nothing";
    EXPECT_EQ(dev_reset_seen::count_since(seq), 0u);
    /* The marks are off again, on the pdev and on the peer. */
    EXPECT_EQ(pdev->mig_tx_flags & WAL_PDEV_MIG_TX_F_PEER, 0u);
    EXPECT_EQ(entry(p)->qpeer_flags & QPEER_F_MIGRATING, 0u);
    /* The receive side was suspended and resumed for requester 11. */
    EXPECT_EQ(wal_rx_suspend_script_get()->last_suspend_module, WAL_PEER_MIGRATE_MODULE);
    EXPECT_EQ(wal_rx_suspend_script_get()->last_resume_module, WAL_PEER_MIGRATE_MODULE);
}

TEST_F(PeerMigrate, AFailedQuiesceResetsTheOldMacWithItsCauseAndTheMoveCompletes)
{
    struct row {
        const char *name;
        uint32_t suspend, abort_ok;
        uint32_t cause, flags;
        bool phy; /* the PHY is reset too (flags 10 reset the MAC alone) */
    } rows[] = {{"suspend returns 7", 7, 1, 0x800018u, 2, true},
                {"suspend fails otherwise", 3, 1, 0x18u, 2, true},
                {"only the abort fails", 1, 0, 0x18u, 10, false},
                {"both fail", 9, 0, 0x18u, 2, true}};
    uint16_t id = 5;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        wal_peer *p = peer(sta, id++);
        wal_rx_suspend_script_get()->suspend_result = r.suspend;
        wal_tx_abort_script_get()->abort_result = r.abort_ok;
        static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx)->compl_seen = 1;
        const uint32_t resets = whal_reset_last()->count;
        const uint32_t seq = wlan_log_mem_written();
        migrate(p, pdev1);
        /* The old MAC's reset with the cause and flags, and with flags 2
         * the PHY's with the cause and the move's reason. */
        const whal_reset_rec *rec = whal_reset_last();
        ASSERT_EQ(rec->count, resets + 1);
        EXPECT_EQ(rec->whal, pdev->whal);
        EXPECT_EQ(rec->cause, r.cause);
        EXPECT_EQ(rec->flags, r.flags);
        EXPECT_EQ(dev_reset_seen::since(seq),
                  std::vector<dev_reset_seen::phy_reset>(r.phy ? 1u : 0u, {r.cause, WAL_PEER_MIGRATE_RESET_REASON}));
        const auto logs = logs_since(seq, kFailFmt);
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].args[0], r.suspend);
        EXPECT_EQ(logs[0].args[2], 0u);
        EXPECT_EQ(logs[0].args[3], r.cause);
        EXPECT_EQ(p->pdev, pdev1) << "the move completes";
        EXPECT_EQ(traces(), (std::vector<uint32_t>{1, 5, 6, 7, 8, 2}));
    }
}

TEST_F(PeerMigrate, AnOldPdevOfAnotherModeIsNotQuiesced)
{
    wal_peer *p = peer(sta, 5);
    pdev->mig_mode = 2;
    wal_rx_suspend_script_get()->suspend_result = 7;
    const uint32_t suspends = wal_rx_suspend_script_get()->suspend_calls;
    const uint32_t aborts = wal_tx_abort_script_get()->abort_calls;
    const uint32_t resets = whal_reset_last()->count;
    const uint32_t seq = dev_reset_seen::mark();
    migrate(p, pdev1);
    EXPECT_EQ(wal_rx_suspend_script_get()->suspend_calls, suspends);
    EXPECT_EQ(wal_rx_suspend_script_get()->resume_calls, 0u);
    EXPECT_EQ(wal_tx_abort_script_get()->abort_calls, aborts);
    EXPECT_EQ(whal_reset_last()->count, resets);
    EXPECT_EQ(dev_reset_seen::count_since(seq), 0u);
    EXPECT_EQ(p->pdev, pdev1);
    EXPECT_EQ(traces(), (std::vector<uint32_t>{1, 5, 6, 7, 8, 2}));
}

TEST_F(PeerMigrate, ABusyCounterThatNeverDropsIsPolled49TimesAndTheMoveGoesOn)
{
    wal_peer *p = peer(sta, 5);
    pdev->mig_busy = 1;
    const int before = cmnos_error_trace_get()->index;
    migrate(p, pdev1);
    EXPECT_EQ(traces_since(before), 1) << "the bound's error trace, and no thread's wait expired";
    EXPECT_EQ(p->pdev, pdev1);
    EXPECT_EQ(traces(), (std::vector<uint32_t>{1, 5, 6, 7, 8, 2}));
    pdev->mig_busy = 0;
    const int again = cmnos_error_trace_get()->index;
    migrate(p, pdev);
    EXPECT_EQ(traces_since(again), 0) << "a quiet counter is not waited on";
    EXPECT_EQ(p->pdev, pdev);
}

TEST_F(PeerMigrate, AMoveWithoutATargetOrToItsOwnPdevChangesNothing)
{
    wal_peer *p = peer(sta, 5);
    const int before = cmnos_error_trace_get()->index;
    for (wal_pdev *to : {(wal_pdev *)nullptr, pdev}) {
        migrate(p, to);
        EXPECT_EQ(p->pdev, pdev);
        EXPECT_TRUE(valid_on(pdev, p));
    }
    on_rt0([] { wal_peer_migrate(nullptr, nullptr); });
    EXPECT_EQ(traces_since(before), 3);
    EXPECT_TRUE(traces().empty()) << "no move starts";
}

/* ---- marks and notify registers ---------------------------------------------------------------- */

TEST_F(PeerMigrate, TheMarkSetsAndClearsThePdevBitAndThePeerFlagTogether)
{
    wal_peer *p = peer(sta, 5);
    wal_peer_migration_mark(p, pdev, 0);
    EXPECT_NE(pdev->mig_tx_flags & (1u << 5), 0u);
    EXPECT_NE(entry(p)->qpeer_flags & (1u << 4), 0u);
    wal_peer_migration_mark(p, pdev, 1);
    EXPECT_EQ(pdev->mig_tx_flags & (1u << 5), 0u);
    EXPECT_EQ(entry(p)->qpeer_flags & (1u << 4), 0u);
    /* A peer without a queue-cache entry marks only the pdev. */
    hand_peer lone;
    lone.peer.sw_peer_id = 9;
    wal_peer_migration_mark(&lone.peer, pdev, 0);
    EXPECT_NE(pdev->mig_tx_flags & (1u << 5), 0u);
    wal_peer_migration_mark(&lone.peer, pdev, 1);
}

TEST_F(PeerMigrate, ReleasingTheLastPeerOfARegisterMarksItFree)
{
    wal_tx_pdg_slot *regs = static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx)->pdg;
    wal_peer *a = peer(sta, 5), *b = peer(sta, 6);
    regs[3].value = 0x21;
    regs[3].refcnt = 2;
    regs[3].flags = WAL_TX_PDG_IN_USE;
    for (wal_peer *p : {a, b})
        p->notify_byte = (uint8_t)(WAL_PEER_NOTIFY_ACC_EN | 3u << WAL_PEER_NOTIFY_REG_SHIFT);
    wal_peer_disable_pdg_notify_acceleration(a, pdev);
    EXPECT_EQ(regs[3].refcnt, 1u);
    EXPECT_EQ(regs[3].value, 0x21u) << "still held by the other peer";
    EXPECT_EQ(a->notify_byte & WAL_PEER_NOTIFY_ACC_EN, 0u);
    const int before = cmnos_error_trace_get()->index;
    wal_peer_pdev_detach(pdev, b);
    EXPECT_EQ(regs[3].refcnt, 0u);
    EXPECT_EQ(regs[3].value, WAL_TX_PDG_SLOT_FREE);
    EXPECT_EQ(regs[3].flags & WAL_TX_PDG_IN_USE, 0u);
    EXPECT_EQ(traces_since(before), 0);
    /* A count already 0 is an error trace and stays 0. */
    b->notify_byte = (uint8_t)(WAL_PEER_NOTIFY_ACC_EN | 3u << WAL_PEER_NOTIFY_REG_SHIFT);
    wal_peer_disable_pdg_notify_acceleration(b, pdev);
    EXPECT_EQ(traces_since(before), 1);
    EXPECT_EQ(regs[3].refcnt, 0u);
}

TEST_F(PeerMigrate, ABssSidePeerWithoutItsOwnValueMarksTheBssRegisterForUpdate)
{
    wal_tx_pdg_slot *regs = static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx)->pdg;
    struct row {
        const char *name;
        uint32_t tf;
        uint16_t half;
        uint8_t expect;
    } rows[] = {{"BSS peer, no value", QPEER_T_TYPE1, WAL_PEER_NOTIFY_HALF_NONE, 1},
                {"BSS peer with a value", QPEER_T_TYPE1, 0x40, 0},
                {"other peer", 0, WAL_PEER_NOTIFY_HALF_NONE, 0}};
    uint16_t id = 5;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        wal_peer *p = peer(sta, id++, r.tf);
        p->notify_half = r.half;
        sta->bss_notify_update = 0;
        regs[1].value = 0x30;
        regs[1].refcnt = 1;
        regs[1].flags = WAL_TX_PDG_IN_USE;
        p->notify_byte = (uint8_t)(WAL_PEER_NOTIFY_ACC_EN | 1u << WAL_PEER_NOTIFY_REG_SHIFT);
        wal_peer_disable_pdg_notify_acceleration(p, pdev);
        EXPECT_EQ(sta->bss_notify_update, r.expect);
    }
}

TEST_F(PeerMigrate, TheNotifyWordCarriesAMultiLinkPeersLinkAndIds)
{
    wal_peer *p = peer(sta, 5);
    wal_ml_peer ml{};
    ml.id_word = 0x2ABu << WAL_ML_ID_ID_SHIFT;
    ml.links[2].link_word = WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE | 5u << WAL_ML_LINK_HW_SHIFT;
    qcache_peer *q = entry(p);
    q->ml_peer = &ml;
    q->qpeer_flags |= QPEER_F_ML_LINK;
    q->type_flags = 2u << QPEER_T_ML_LINK_IDX_SHIFT;
    soc->mlo_group = 0x7C;
    pdev->whal->hw_link_id = 3;
    struct row {
        const char *name;
        uint32_t mode;
        uint32_t word;
    } rows[] = {
        {"mode 3", 3, 0x2ABu | 5u << 12 | 2u << 15 | 0x7Cu << 17 | 3u << 25},
        {"mode 2", 2, 0x2ABu | 5u << 12 | 2u << 15 | 0x7Cu << 17},
    };
    const uint32_t saved = soc->options;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        soc->options = (saved & ~WAL_SOC_OPT_ML_MODE_MASK) | r.mode << WAL_SOC_OPT_ML_MODE_SHIFT;
        EXPECT_EQ(wal_peer_pdg_notify_word(p), r.word | WAL_PEER_NOTIFY_W_ML);
    }
    /* Without a multi-link mode: sw_peer_id and vdev id. */
    soc->options = saved & ~WAL_SOC_OPT_ML_MODE_MASK;
    EXPECT_EQ(wal_peer_pdg_notify_word(p), 5u | 1u << 16);
    /* The attach stores it in the extension record. */
    soc->options = (saved & ~WAL_SOC_OPT_ML_MODE_MASK) | 3u << WAL_SOC_OPT_ML_MODE_SHIFT;
    wal_peer_pdev_attach(pdev, p);
    uint32_t stored = 0;
    memcpy(&stored, static_cast<uint8_t *>(p->ext) + WAL_PEER_EXT_NOTIFY_WORD_OFF, 4);
    EXPECT_EQ(stored, wal_peer_pdg_notify_word(p));
    soc->options = saved;
    q->qpeer_flags &= ~QPEER_F_ML_LINK;
    q->ml_peer = nullptr;
}

}  // namespace
}  // namespace wal_test
