/*
 * The transmit path's per-peer power-save operations on a soc with an
 * access point's peer: the power-save event words and the peer's mode
 * field as the MAC's registers take them, the queues' power-save
 * handling, the quiet bit, the null-frame statistics of the station
 * power-save code, and the per-peer statistics TLV 188 as the host's
 * statistics confirmations carry it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "hostif/htt/wal_htt_stats.h"
#include "hostif/htt/wal_htt_stats_testing.h"
#include "hw/hw_model.h"
#include "tests/support/conn_pause_fixture.h"
#include "tests/support/htt_link.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_peer_ps.h"
#include "wal/wal_tx_peer_ps_testing.h"
#include "whal/whal_dev.h"
#include "whal/whal_xmit_control.h"

namespace conn_pause_test {
namespace {

class TxPeerPs : public ConnPause, protected htt_link::rig {
protected:
    void configure() override
    {
        ConnPause::configure();
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_arena, sizeof(g_arena));
        whal_detach();
        whal_attach(nullptr, nullptr);
    }
    void SetUp() override
    {
        ConnPause::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(pdev->whal, nullptr);
        ASSERT_NE(pdev->whal->regs, 0u);
        start();
        connect();
        wal_htt_stats_reset_state();
        wal_tx_peer_ps_reset();
        pdev->flags &= ~WAL_PDEV_F_PS;
        hw_model::write_log_clear();
    }
    void TearDown() override
    {
        wal_tx_peer_ps_reset();
        wal_htt_stats_reset_state();
        stop();
        ConnPause::TearDown();
        whal_detach();
        platform_mem_region_reset();
    }
    uint32_t reg_addr(uint32_t off) const { return (uint32_t)pdev->whal->regs + off; }
    /* The power-save event words written since the log was cleared. */
    std::vector<uint32_t> events() const
    {
        std::vector<uint32_t> out;
        for (const hw_model::hw_write &w : hw_model::write_log())
            if (w.addr == reg_addr(WHAL_PS_EVENT_REG))
                out.push_back(w.value);
        return out;
    }
    uint32_t mode_of(uint32_t index) const { return (hw_model::peek(reg_addr(WHAL_PS_MODE_REG)) >> (2 * index)) & 3u; }
    /* The statistics confirmations the walk sent for a fresh request. */
    std::vector<std::vector<uint8_t>> put(wal_htt_stats_req &r)
    {
        settle();
        wal_tx_peer_stats_tlv_put(&r);
        std::vector<std::vector<uint8_t>> out;
        for (const std::vector<uint8_t> &m : t2h())
            if (m.size() >= 16 && htt_link::word(m, 0) == HTT_T2H_EXT_STATS_CONF)
                out.push_back(m);
        settle();
        return out;
    }
};

uint32_t ev(uint32_t code, uint32_t peer) { return code << 16 | peer; }

TEST_F(TxPeerPs, EachEventWriterWritesItsCodeAndPeerWhenItsConditionHolds)
{
    const uint32_t id = peer->sw_peer_id;
    struct row {
        const char *name;
        void (*write)(wal_pdev *, uint32_t);
        uint32_t arg;
        bool needs_flag;
        uint32_t word;
    };
    const row rows[] = {
        {"event 5", wal_tx_hw_ps_event_5, 0x123, false, ev(5, 0x123)},
        {"event 21", wal_tx_hw_ps_event_21, 0x124, false, ev(21, 0x124)},
        {"event 3", wal_tx_hw_ps_event_3, 0x125, true, ev(3, 0x125)},
        {"event 11", wal_tx_hw_ps_event_11, 0x126, true, ev(11, 0x126)},
        {"sleep on", wal_tx_hw_ps_event_sleep, 1, false, ev(0x23, 0)},
        {"sleep off", wal_tx_hw_ps_event_sleep, 0, false, ev(0x83, 0)},
        {"wake on", wal_tx_hw_ps_event_wake, 1, false, ev(0x45, 0)},
        {"wake off", wal_tx_hw_ps_event_wake, 0, false, ev(0x105, 0)},
    };
    for (bool flag : {false, true}) {
        if (flag)
            pdev->flags |= WAL_PDEV_F_PS;
        else
            pdev->flags &= ~WAL_PDEV_F_PS;
        for (const row &r : rows) {
            SCOPED_TRACE(std::string(r.name) + (flag ? " with the flag" : " without the flag"));
            hw_model::write_log_clear();
            r.write(pdev, r.arg);
            if (r.needs_flag && !flag)
                EXPECT_TRUE(events().empty());
            else
                EXPECT_EQ(events(), std::vector<uint32_t>{r.word});
        }
    }
    /* The peer's own: wake with clear 0 writes code 5 for it, clear 1
     * writes nothing; set with clear 0 writes code 3. */
    hw_model::write_log_clear();
    wal_tx_hw_ps_peer_wake(peer, 0);
    wal_tx_hw_ps_peer_wake(peer, 1);
    wal_tx_hw_ps_peer_set(pdev, peer, 0);
    wal_tx_hw_ps_peer_set(pdev, peer, 1);
    EXPECT_EQ(events(), (std::vector<uint32_t>{ev(5, id), ev(3, id)}));
    /* Nothing reaches a pdev without a MAC. */
    hw_model::write_log_clear();
    wal_tx_hw_ps_event_5(nullptr, 1);
    EXPECT_TRUE(events().empty());
}

TEST_F(TxPeerPs, AFreedPeerIdIsForgottenByThePowerSaveEvents)
{
    /* Freeing a peer's records tells the transmit hardware the
     * id is gone: code 5 always, code 3 before it with the flag. */
    for (bool flag : {false, true}) {
        SCOPED_TRACE(flag ? "with the flag" : "without the flag");
        if (flag)
            pdev->flags |= WAL_PDEV_F_PS;
        else
            pdev->flags &= ~WAL_PDEV_F_PS;
        static const uint8_t kMacs[2][6] = {{0x02, 0, 0, 0, 0x51, 0x01}, {0x02, 0, 0, 0, 0x51, 0x02}};
        wal_peer *p = create(ap, kMacs[flag ? 1 : 0]);
        ASSERT_NE(p, nullptr);
        const uint32_t id = p->sw_peer_id;
        hw_model::write_log_clear();
        made.erase(std::find(made.begin(), made.end(), p));
        destroy(p);
        if (flag)
            EXPECT_EQ(events(), (std::vector<uint32_t>{ev(3, id), ev(5, id)}));
        else
            EXPECT_EQ(events(), std::vector<uint32_t>{ev(5, id)});
        EXPECT_EQ(_wal_get_qcache_peer((uint16_t)id), nullptr);
    }
}

TEST_F(TxPeerPs, ThePeersPowerSaveWordFollowsWakeOnlyWithTheFlagAndSetAlways)
{
    wal_tx_peer_ps_rec *r = wal_tx_peer_ps_rec_get(peer);
    ASSERT_NE(r, nullptr);
    /* Without the pdev's flag: wake changes nothing, set changes the bit
     * and writes no event. */
    wal_tx_hw_ps_peer_wake(peer, 0);
    EXPECT_EQ(r->ps_word, 0u);
    wal_tx_hw_ps_peer_set(pdev, peer, 0);
    EXPECT_EQ(r->ps_word, WAL_TX_PEER_PS_SET);
    EXPECT_TRUE(events().empty());
    wal_tx_hw_ps_peer_set(pdev, peer, 1);
    EXPECT_EQ(r->ps_word, 0u);
    pdev->flags |= WAL_PDEV_F_PS;
    wal_tx_hw_ps_peer_wake(peer, 0);
    EXPECT_EQ(r->ps_word, WAL_TX_PEER_PS_WOKEN);
    wal_tx_hw_ps_peer_wake(peer, 1);
    EXPECT_EQ(r->ps_word, 0u);
}

TEST_F(TxPeerPs, PowerSaveQueuesOnAddTheirPositionsAndOffTakesTheOthersAway)
{
    auto *t = static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx);
    ASSERT_NE(t, nullptr);
    auto queues_of = [&](uint32_t pos_mask) {
        uint32_t m = 0;
        for (uint32_t p = 0; p < WAL_TX_HWQ_POSITIONS; p++)
            if ((pos_mask >> p) & 1u && wal_tx_hwq_of(pdev, p) != WAL_TX_HWQ_NONE)
                m |= 1u << wal_tx_hwq_of(pdev, p);
        return m;
    };
    const whal_xmit_state *xs = whal_xmit_state_get(pdev->mac_id);
    ASSERT_NE(xs, nullptr);
    const uint32_t before = t->ps_queue_mask;
    wal_tx_ps_queues_set(pdev, 1, 0x5A);
    EXPECT_NE(pdev->flags & WAL_PDEV_F_PS, 0u);
    EXPECT_EQ(xs->ps_cfg, 0x5Au);
    EXPECT_EQ(t->ps_queue_mask, before | queues_of(0x1E01F));
    EXPECT_EQ(xs->ps_queue_mask, t->ps_queue_mask);
    wal_tx_ps_queues_set(pdev, 0, 0);
    EXPECT_EQ(pdev->flags & WAL_PDEV_F_PS, 0u);
    EXPECT_EQ(t->ps_queue_mask, (before | queues_of(0x1E01F)) & ~queues_of(0x1001F));
    EXPECT_EQ(xs->ps_queue_mask, t->ps_queue_mask);
    EXPECT_NE(t->ps_queue_mask, 0u) << "positions 13 to 15 keep their handling";
}

TEST_F(TxPeerPs, HardwarePowerSaveModeByEnableTheEntrysFlagAndTheIndex)
{
    qcache_peer *q = qp(peer);
    struct mode_case {
        uint32_t index;
        bool flag0;
        uint32_t enable;
        uint32_t mode;
    };
    const mode_case cases[] = {
        {5, true, 1, 3},
        {5, false, 1, 1},
        {5, false, 0, 2},
        {5, true, 0, 2},
        {0, false, 1, 0},
        {0, true, 1, 3},
        {0, false, 0, 0},
    };
    for (const mode_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " flag " << c.flag0 << " enable " << c.enable);
        hw_model::poke(reg_addr(WHAL_PS_MODE_REG), 0xFFFFFFFFu);
        wal_tx_peer_ps_index_set(peer, c.index);
        if (c.flag0)
            __atomic_fetch_or(&q->qpeer_flags, 1u, __ATOMIC_SEQ_CST);
        else
            __atomic_fetch_and(&q->qpeer_flags, ~1u, __ATOMIC_SEQ_CST);
        wal_peer_hw_ps_mode_set(peer, c.enable);
        EXPECT_EQ(mode_of(c.index), c.mode);
        /* The other indexes' fields are kept. */
        EXPECT_EQ(mode_of((c.index + 1) % WHAL_PS_MODE_INDEXES), 3u);
    }
    __atomic_fetch_and(&q->qpeer_flags, ~1u, __ATOMIC_SEQ_CST);
    /* An index the register does not hold writes nothing. */
    wal_tx_peer_ps_index_set(peer, WHAL_PS_MODE_INDEXES);
    hw_model::write_log_clear();
    wal_peer_hw_ps_mode_set(peer, 1);
    EXPECT_TRUE(hw_model::write_log().empty());
}

TEST_F(TxPeerPs, ThePowerSavePreRequestSetsTheModeAtOnceAndIsPostedEvenFromTheOwner)
{
    qcache_peer *q = qp(peer);
    __atomic_fetch_and(&q->qpeer_flags, ~1u, __ATOMIC_SEQ_CST);
    wal_tx_peer_ps_index_set(peer, 5);
    hw_model::poke(reg_addr(WHAL_PS_MODE_REG), 0);
    wal_tid *t0 = tid(peer, 0);
    ASSERT_NE(t0, nullptr);
    const uint16_t ts = peer->pause.pm_ts, applied = peer->pause.last_pm_ts;
    owner([&] { EXPECT_EQ(wal_peer_ps_pre_req(peer, 1, 1u << 0, rec_cb, 7), WAL_TX_PAUSE_POSTED); });
    EXPECT_EQ(mode_of(5), 1u) << "the hardware mode is set before the request runs";
    EXPECT_EQ(peer->pause.pm_ts, (uint16_t)(ts + 1));
    EXPECT_EQ(peer->pause.last_pm_ts, applied) << "the request waits in the owner's queue";
    pump();
    EXPECT_EQ(peer->pause.last_pm_ts, (uint16_t)(ts + 1));
    EXPECT_EQ(peer->pause.ps_state, 1u);
    EXPECT_TRUE(wal_tid_tx_pause_is(t0, TX_PAUSE_PAUSED));
    /* Out of power save: mode 2 for an index, the next time stamp. */
    owner([&] { EXPECT_EQ(wal_peer_ps_pre_req(peer, 0, 0, nullptr, 0), WAL_TX_PAUSE_POSTED); });
    EXPECT_EQ(mode_of(5), 2u);
    pump();
    EXPECT_EQ(peer->pause.last_pm_ts, (uint16_t)(ts + 2));
    EXPECT_EQ(peer->pause.ps_state, 0u);
    EXPECT_EQ(wal_peer_ps_pre_req(nullptr, 1, 0, nullptr, 0), WAL_TX_PAUSE_E_INVAL);
}

/* Behind a full owner's queue, a pre-request the held list takes sets the
 * hardware mode and takes the next time stamp at once; the next one, which
 * neither the queue nor the held list takes, changes neither, so once the
 * owner has run what it took, the mode is the one its power-save state
 * says. */
TEST_F(TxPeerPs, APreRequestNeitherTheQueueNorTheHeldListTakesLeavesTheModeAndTheTimeStamp)
{
    struct row {
        const char *name;
        uint32_t taken_ps; /* force_ps of the request the held list takes */
        uint32_t mode_before;
        uint32_t mode_taken;
    };
    const row rows[] = {
        {"into power save, the way out dropped", 1, 2, 1},
        {"out of power save, the way in dropped", 0, 1, 2},
    };
    qcache_peer *q = qp(peer);
    __atomic_fetch_and(&q->qpeer_flags, ~1u, __ATOMIC_SEQ_CST);
    wal_tx_peer_ps_index_set(peer, 5);
    wal_tid *t0 = tid(peer, 0);
    wal_tid *t5 = tid(peer, 5);
    ASSERT_NE(t0, nullptr);
    ASSERT_NE(t5, nullptr);
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        hw_model::poke(reg_addr(WHAL_PS_MODE_REG), r.mode_before << (2 * 5));
        g_cbs.clear();
        ASSERT_LE(fill_owner_queue(sta), kFifo) << "the queue is full";
        fill_held_list(pdev, t5, 1);
        ASSERT_EQ(wal_tx_pause_held_count(pdev), WAL_TX_PAUSE_HELD_MAX - 1);
        const uint16_t ts = peer->pause.pm_ts;
        const uint32_t dropped = pdev->pause->held_dropped;
        const uint32_t mask = r.taken_ps != 0 ? 1u << 0 : 0u;
        on_thread(kBe, [&] { EXPECT_EQ(wal_peer_ps_pre_req(peer, r.taken_ps, mask, rec_cb, 1), WAL_TX_PAUSE_POSTED); });
        EXPECT_EQ(mode_of(5), r.mode_taken) << "a held request sets the mode before it runs";
        EXPECT_EQ(peer->pause.pm_ts, (uint16_t)(ts + 1));
        hw_model::write_log_clear();
        on_thread(kBe, [&] {
            EXPECT_EQ(wal_peer_ps_pre_req(peer, 1 - r.taken_ps, 1u << 0, rec_cb, 2), WAL_TX_PAUSE_E_INVAL);
        });
        EXPECT_EQ(pdev->pause->held_dropped, dropped + 1);
        EXPECT_EQ(mode_of(5), r.mode_taken) << "the dropped request leaves the mode";
        for (const hw_model::hw_write &w : hw_model::write_log())
            EXPECT_NE(w.addr, reg_addr(WHAL_PS_MODE_REG)) << "nor writes it";
        EXPECT_EQ(peer->pause.pm_ts, (uint16_t)(ts + 1)) << "nor takes a time stamp";
        for (msg &m : threads.take(kPauseOwner))
            owner([&] { wal_tx_pause_req_dispatch(nullptr, m.payload.data(), (uint16_t)m.payload.size()); });
        pump();
        EXPECT_EQ(wal_tx_pause_held_count(pdev), 0u);
        EXPECT_EQ(peer->pause.last_pm_ts, (uint16_t)(ts + 1));
        EXPECT_EQ(peer->pause.ps_state, r.taken_ps);
        EXPECT_EQ(mode_of(5), r.mode_taken) << "the mode agrees with the power-save state";
        EXPECT_EQ(wal_tid_tx_pause_is(t0, TX_PAUSE_PAUSED), r.taken_ps != 0);
        /* The next pre-request takes the next stamp, which the owner
         * applies: no stamp was spent on the dropped one. */
        on_thread(kBe,
                  [&] { EXPECT_EQ(wal_peer_ps_pre_req(peer, r.taken_ps, mask, nullptr, 0), WAL_TX_PAUSE_POSTED); });
        EXPECT_EQ(peer->pause.pm_ts, (uint16_t)(ts + 2));
        for (msg &m : threads.take(kPauseOwner))
            owner([&] { wal_tx_pause_req_dispatch(nullptr, m.payload.data(), (uint16_t)m.payload.size()); });
        pump();
        EXPECT_EQ(peer->pause.last_pm_ts, (uint16_t)(ts + 2));
        uint32_t refused = 0;
        for (const cb_call &c : g_cbs)
            refused += (c.rsp.cb_arg == 2 && wal_tx_pause_rsp_refused(&c.rsp)) ? 1u : 0u;
        EXPECT_EQ(refused, 1u) << "the dropped request's requester hears its pause refused";
    }
}

TEST_F(TxPeerPs, QuietSetsThePdevsFlagAndTheMacsQuietBit)
{
    hw_model::poke(reg_addr(WHAL_QUIET_REG), 0x80u);
    wal_pdev_quiet_tx_set(pdev, 1);
    EXPECT_EQ(wal_pdev_quiet_flags_get(pdev), 1u);
    EXPECT_EQ(hw_model::peek(reg_addr(WHAL_QUIET_REG)), 0x81u);
    wal_pdev_quiet_tx_set(pdev, 0);
    EXPECT_EQ(wal_pdev_quiet_flags_get(pdev), 0u);
    EXPECT_EQ(hw_model::peek(reg_addr(WHAL_QUIET_REG)), 0x80u);
}

TEST_F(TxPeerPs, ConsecutiveNullFailuresGoOnAt256After4094)
{
    wal_tx_peer_ps_rec *r = wal_tx_peer_ps_rec_get(peer);
    ASSERT_NE(r, nullptr);
    for (uint32_t i = 0; i < 3; i++)
        wal_peer_null_fail_count_update(peer, 0);
    EXPECT_EQ(r->null_fail_consec, 3u);
    wal_peer_null_fail_count_update(peer, 1);
    EXPECT_EQ(r->null_fail_consec, 0u);
    r->null_fail_consec = 4094;
    for (uint32_t i = 0; i < 10; i++)
        wal_peer_null_fail_count_update(peer, 0);
    EXPECT_EQ(r->null_fail_consec, 265u);
}

TEST_F(TxPeerPs, NullFrameCountsStopAt0xFFFEAndAWakeTimeCountsNothing)
{
    kora_sim::set_virtual_clock(true);
    kora_sim::advance_ticks(KORA_TICKS_PER_SEC * 5);
    const uint32_t seq = wlan_log_mem_written();
    wal_peer_wow_null_per_stats_update(peer, 0, 1);
    wal_peer_wow_null_per_stats_update(peer, 0, 0);
    wal_peer_wow_null_per_stats_update(peer, 0, 0);
    wal_tx_peer_ps_rec *r = wal_tx_peer_ps_rec_get(peer);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->null_counts, 2u << 16 | 1u);
    const uint32_t start = r->stats_start_ms;
    EXPECT_GE(start, 5000u);
    kora_sim::advance_ticks(KORA_TICKS_PER_SEC);
    wal_peer_wow_null_per_stats_update(peer, 40, 1);
    wal_peer_wow_null_per_stats_update(peer, 2, 0);
    EXPECT_EQ(r->null_counts, 2u << 16 | 1u);
    EXPECT_EQ(r->wake_ms, 42u);
    EXPECT_EQ(r->stats_start_ms, start) << "only the first update stamps the start";
    const auto logs = wlan_test::logs_since(seq, "wal_peer_wow_null_per_stats_update: stats_start_time = 0x%x");
    ASSERT_EQ(logs.size(), 5u);
    EXPECT_EQ(logs.back().fmt,
              "wal_peer_wow_null_per_stats_update: stats_start_time = 0x%x null_success = %d, null_fail = %d, "
              "cumulative_wake_time_ps_sta_ms = %d ");
    EXPECT_EQ(logs.back().args, (std::vector<uint32_t>{start, 1, 2, 42}));
    r->null_counts = 0xFFFEu << 16 | 0xFFFEu;
    wal_peer_wow_null_per_stats_update(peer, 0, 1);
    wal_peer_wow_null_per_stats_update(peer, 0, 0);
    EXPECT_EQ(r->null_counts, 0xFFFEu << 16 | 0xFFFEu);
}

TEST_F(TxPeerPs, PeerStatisticsTlvCarriesEachCountedPeerAndContinuesWhereItStopped)
{
    const uint32_t id = peer->sw_peer_id;
    for (uint32_t i = 0; i < 5; i++)
        wal_tx_peer_stats_count(id, i != 2);
    /* An id without peer counts nothing. */
    wal_tx_peer_stats_count(0xFFFF, 1);
    wal_htt_stats_req r{};
    r.type = 44;
    r.cookie_lo = 0x55;
    auto sent = put(r);
    ASSERT_EQ(sent.size(), 1u);
    /* Golden bytes: header (type 28, cookie, type, complete, done, 16
     * bytes), then TLV 188 {header 0xC0BC, peer, not sent 1, sent 4}. */
    char want[128];
    snprintf(want,
             sizeof(want),
             "1c000000"
             "55000000"
             "00000000"
             "2c081000"
             "bcc00000"
             "%02x%02x0000"
             "01000000"
             "04000000",
             id & 0xFF,
             id >> 8);
    EXPECT_EQ(htt_link::hex(sent[0]), want);
    EXPECT_EQ(wal_tx_peer_stats_next_get(), 0u);

    /* A buffer that takes no TLV: the reply is closed as to be continued
     * and the next walk starts at the peer. */
    wal_htt_stats_max_len_set(WAL_HTT_STATS_HDR_LEN + 8);
    r = wal_htt_stats_req{};
    r.type = 44;
    sent = put(r);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ((htt_link::word(sent[0], 3) >> 8) & 7u, WAL_HTT_STATS_PARTIAL);
    EXPECT_EQ(htt_link::word(sent[0], 3) & (1u << 11), 0u);
    EXPECT_EQ(wal_tx_peer_stats_next_get(), id);
    wal_htt_stats_max_len_set(0);

    /* A reset request clears the counters and sends nothing. */
    r = wal_htt_stats_req{};
    r.reset = 1;
    EXPECT_TRUE(put(r).empty());
    EXPECT_EQ(wal_tx_peer_ps_rec_get(peer)->counter[0], 0u);
    EXPECT_EQ(wal_tx_peer_stats_next_get(), 0u);
}

TEST_F(TxPeerPs, APeerWithoutStatisticsSendsNothing)
{
    wal_htt_stats_req r{};
    r.type = 44;
    EXPECT_TRUE(put(r).empty());
    /* A new handle at a counted id starts from a cleared record. */
    wal_tx_peer_stats_count(peer->sw_peer_id, 1);
    wal_peer other{};
    other.sw_peer_id = peer->sw_peer_id;
    EXPECT_EQ(wal_tx_peer_ps_rec_get(&other)->counter[0], 0u);
}

}  // namespace
}  // namespace conn_pause_test
