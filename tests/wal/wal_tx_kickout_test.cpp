/*
 * The excessive-retry station kickout on the virtual clock: completed
 * PPDUs of a peer's TID reported failed or acknowledged, the kickout event
 * and its packet-log record once the failures reach the vdev's threshold
 * more than 2 999 999 µs after the first, the fake-sleep steps, and the
 * counters of a link that is not its multi-link peer's master.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_timer.h"
#include "sched/sched_algo_cmd.h"
#include "tests/support/conn_pause_fixture.h"
#include "wal/wal_ast.h"
#include "wal/wal_mlo_shmem.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_compl_testing.h"
#include "wal/wal_tx_flush.h"

namespace {

using namespace conn_pause_test;

uint8_t g_pkt[64];
uint32_t g_pkt_asks;

/* The kickout and excessive-failure events the peer's handler received. */
std::vector<wal_peer_event> g_peer_events;
void peer_evt_cb(wal_peer *, wal_peer_event *e) { g_peer_events.push_back(*e); }
void *pkt_provider(uint32_t type, uint32_t len)
{
    g_pkt_asks++;
    return type == TX_KICKOUT_PKTLOG_TYPE && len <= sizeof(g_pkt) ? g_pkt : nullptr;
}

class Kickout : public ConnPause {
protected:
    wal_tid *t = nullptr;
    tx_send_tidq tq{};

    void SetUp() override
    {
        kora_sim::set_virtual_clock(true);
        ConnPause::SetUp();
        if (HasFatalFailure())
            return;
        tx_send_kickout_cfg_reset();
        tx_send_xretry_reset();
        tx_send_kickout_cfg *c = tx_send_kickout_cfg_get();
        c->time_source = 1;
        c->time_base = cmnos_time_us() - 1000; /* the clock reads 1000 µs */
        t = tid(peer, 5);
        ASSERT_NE(t, nullptr);
        tq.tid = t;
        memset(g_pkt, 0, sizeof(g_pkt));
        g_pkt_asks = 0;
        wal_soc_pkt_info_provider_set(pkt_provider);
        g_peer_events.clear();
        uint32_t st = 1;
        on_thread(kBe, [&] {
            st = wal_peer_register_event(peer, nullptr, peer_evt_cb, TX_KICKOUT_EVT | TX_XCESS_FAILURES_EVT);
        });
        ASSERT_EQ(st, 0u);
    }
    void TearDown() override
    {
        if (peer != nullptr) {
            pump();
            on_thread(kBe, [&] { (void)wal_peer_unregister_event(peer, nullptr, peer_evt_cb); });
        }
        g_peer_events.clear();
        wal_soc_pkt_info_provider_set(nullptr);
        tx_send_kickout_cfg_reset();
        tx_send_xretry_reset();
        ConnPause::TearDown();
    }
    void ppdu(uint32_t failed, uint32_t n = 1)
    {
        for (uint32_t i = 0; i < n; i++)
            tx_send_xretry_sta_kickout(pdev, &tq, failed, nullptr);
    }
    /* The kickout's clock moves by us: its base follows the (virtual,
     * standing) clock, so the time it reads is exact. */
    uint64_t now_us = 1000;
    void advance_us(uint64_t us)
    {
        kora_sim::advance_ticks(us * 192 / 10);
        now_us += us;
        tx_send_kickout_cfg_get()->time_base = cmnos_time_us() - now_us;
    }
    /* The peer's events of kind so far, delivered on their thread. */
    std::vector<wal_peer_event> events(uint32_t kind)
    {
        pump();
        std::vector<wal_peer_event> out;
        for (const wal_peer_event &e : g_peer_events)
            if (e.event == kind)
                out.push_back(e);
        return out;
    }
    /* The station kickouts the peer's handler was told of. */
    uint32_t kickouts() { return (uint32_t)events(TX_KICKOUT_EVT).size(); }
    /* The excessive failures reported for the peer: each fake-sleep
     * entry limit reached, and each kickout a link that is not the master
     * turns into fake sleep (the event switch is on by default). */
    uint32_t fake_sleeps() { return (uint32_t)events(TX_XCESS_FAILURES_EVT).size(); }
};

TEST_F(Kickout, AThresholdOf0NeverKicksOut)
{
    ap->stako.sta_kickout_thresh = 0;
    for (int i = 0; i < 10; i++) {
        ppdu(1, 10);
        advance_us(1000000);
    }
    EXPECT_EQ(kickouts(), 0u);
    EXPECT_EQ(peer->consec_fail, 100u);
}

TEST_F(Kickout, TheFirstFailureMoreThan2999999UsAfterTheFirstKicksOut)
{
    ap->stako.sta_kickout_thresh = 5;
    tx_send_kickout_cfg_get()->pktlog_classes = TX_KICKOUT_PKTLOG_CLASS;
    ppdu(1, 5);
    EXPECT_EQ(kickouts(), 0u) << "the threshold reached at once";
    EXPECT_EQ(peer->first_fail_us, 1000u);
    advance_us(2999999);
    ppdu(1);
    EXPECT_EQ(kickouts(), 0u) << "2 999 999 µs are not enough";
    advance_us(1);
    ppdu(1);
    EXPECT_EQ(kickouts(), 1u);
    EXPECT_EQ(peer->consec_fail, 0u) << "a single-link peer starts again";
    EXPECT_EQ(peer->first_fail_us, 0u);
    /* The packet-log record: pdev, vdev, threshold, TID, first failure,
     * now, elapsed. */
    const uint32_t first = 1000, now = 1000 + 3000000, elapsed = 3000000;
    uint8_t expect[20];
    const uint16_t h[4] = {0, (uint16_t)ap->vdev_id, 5, 5};
    for (int i = 0; i < 4; i++)
        expect[2 * i] = (uint8_t)h[i], expect[2 * i + 1] = (uint8_t)(h[i] >> 8);
    const uint32_t w[3] = {first, now, elapsed};
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 4; k++)
            expect[8 + 4 * i + k] = (uint8_t)(w[i] >> (8 * k));
    EXPECT_EQ(memcmp(g_pkt, expect, 20), 0);
    const wal_soc_pkt_info_post_rec *r = wal_soc_pkt_info_post_ext_last();
    EXPECT_EQ(r->type, TX_KICKOUT_PKTLOG_TYPE);
    EXPECT_EQ(r->length, TX_KICKOUT_PKTLOG_BYTES);
    /* Without the packet log's class no record is asked for. */
    tx_send_kickout_cfg_get()->pktlog_classes = 0;
    const uint32_t asks = g_pkt_asks;
    ppdu(1, 5);
    advance_us(3000000);
    ppdu(1);
    EXPECT_EQ(kickouts(), 2u);
    EXPECT_EQ(g_pkt_asks, asks);
}

TEST_F(Kickout, OneSuccessClearsEveryCounter)
{
    ap->stako.sta_kickout_thresh = 5;
    __atomic_fetch_or(&t->flags, WAL_TID_F_BIT2, __ATOMIC_SEQ_CST);
    ppdu(1, 3);
    EXPECT_EQ(peer->consec_fail, 3u);
    EXPECT_EQ(peer->tid_retry_fail[5], 3u);
    EXPECT_NE(peer->first_fail_us, 0u);
    ppdu(0);
    EXPECT_EQ(peer->consec_fail, 0u);
    EXPECT_EQ(peer->tid_retry_fail[5], 0u);
    EXPECT_EQ(peer->first_fail_us, 0u);
    EXPECT_EQ(peer->fake_sleep_steps, 0u);
    /* The first failure after the success counts from now. */
    advance_us(5000000);
    ppdu(1, 5);
    EXPECT_EQ(kickouts(), 0u);
}

TEST_F(Kickout, FakeSleepAt8And16And24AtMostFourTimes)
{
    ap->stako.sta_kickout_thresh = 0;
    const struct {
        uint32_t failures, fake_sleeps;
    } rows[] = {{7, 0}, {8, 1}, {15, 1}, {16, 2}, {24, 3}, {32, 4}, {40, 4}, {64, 4}};
    uint32_t done = 0;
    for (const auto &r : rows) {
        ppdu(1, r.failures - done);
        done = r.failures;
        EXPECT_EQ(fake_sleeps(), r.fake_sleeps) << r.failures << " failures";
    }
}

TEST_F(Kickout, AFakeSleepPeriodOf0TurnsTheStepOff)
{
    tx_send_kickout_cfg_get()->fake_sleep_period = 0;
    ppdu(1, 40);
    EXPECT_EQ(fake_sleeps(), 0u);
    EXPECT_EQ(peer->consec_fail, 40u);
}

TEST_F(Kickout, ALinkThatIsNotTheMasterKeepsItsCounters)
{
    ml_links(3);
    ASSERT_FALSE(HasFatalFailure());
    wal_ml_peer *ml = wal_get_ml_peer_noassert(3);
    ASSERT_NE(ml, nullptr);
    ml->links[0].link_word &= ~WAL_ML_LINK_MASTER;
    /* The multi-link level is reached: its failures per link pass the
     * threshold. */
    ml->mlo->consec_ppdu_fail = 2 * TX_MLO_STAKO_TH;
    ap->stako.sta_kickout_thresh = 5;
    tx_send_kickout_cfg_get()->fake_sleep_period = 1000;
    ppdu(1, 5);
    advance_us(3000000);
    ppdu(1);
    EXPECT_EQ(kickouts(), 1u);
    EXPECT_EQ(peer->consec_fail, 6u) << "kept";
    EXPECT_NE(peer->first_fail_us, 0u);
    EXPECT_EQ(fake_sleeps(), 1u) << "the link goes to fake sleep instead";
    ppdu(1);
    EXPECT_EQ(kickouts(), 2u) << "the next failure repeats it";
    /* The master clears them. */
    ml->links[0].link_word |= WAL_ML_LINK_MASTER;
    ppdu(1);
    EXPECT_EQ(kickouts(), 3u);
    EXPECT_EQ(peer->consec_fail, 0u);
}

/* A link of a multi-link peer whose multi-link level is not reached goes to
 * fake sleep with its TLT discard timeout flagged, and the station is not
 * kicked out; failures on the primary link count at the multi-link level
 * and a success clears them. */
TEST_F(Kickout, ALinkFailingAloneGoesToFakeSleepInsteadOfAKickout)
{
    ml_links(3);
    ASSERT_FALSE(HasFatalFailure());
    wal_ml_peer *ml = wal_get_ml_peer_noassert(3);
    ASSERT_NE(ml, nullptr);
    ap->stako.sta_kickout_thresh = 5;
    tx_send_kickout_cfg_get()->fake_sleep_period = 1000;
    ppdu(1, 5);
    EXPECT_EQ(ml->mlo->consec_ppdu_fail, 5u) << "the primary link's failures";
    advance_us(3000000);
    const uint32_t seq = wlan_log_mem_written();
    ppdu(1);
    EXPECT_EQ(kickouts(), 0u);
    EXPECT_EQ(fake_sleeps(), 1u);
    EXPECT_EQ(peer->consec_fail, 6u);
    EXPECT_EQ(
        log_count(seq,
                  "MLO_STAKO_LOG: ml level stako not reached.. link %d going to fakeps (AP VAP ONLY) - sw peer id = "
                  "%d, is ml peer = %d, consec failure count = %d ml consecutive cnt = %d\n"),
        1u);
    uint32_t tlt = 0;
    if (wal_soc_peer_attr_query(ml, 0, WAL_PEER_ATTR_TLT, &tlt) == WAL_SOC_ACC_OK) {
        EXPECT_EQ(tlt, 1u);
    }
    /* Once the multi-link level is reached the kickout goes on. */
    ml->mlo->consec_ppdu_fail = 4 * TX_MLO_STAKO_TH;
    ppdu(1);
    EXPECT_EQ(kickouts(), 1u);
    ppdu(0);
    EXPECT_EQ(ml->mlo->consec_ppdu_fail, 0u);
}

/* ---- the multi-link count and the excessive-failure event ------------------------------------ */

/* Three links: 1535 failures are 511 per link, not a kick-out; 1536 are
 * 512 and are.  The owner link's id in the high half does not count. */
TEST_F(Kickout, AThreeLinkPeerIsKickedOutAt1536FailuresNot1535)
{
    ml_link l2;
    l2.chip = 2, l2.hw = 5, l2.vdev = 3;
    ml_links(3, &l2);
    ASSERT_FALSE(HasFatalFailure());
    wal_ml_peer *ml = wal_get_ml_peer_noassert(3);
    ASSERT_NE(ml, nullptr);
    ASSERT_EQ(wal_ml_peer_num_links(ml), 3u);
    const char *fmt =
        "MLO_STAKO_LOG: ml level stako tx_send_is_mlo_stako_reached - ml_peer->consec_ppdu_fail = %d cnt = %d "
        "mlo_stako_th %d\n";
    const uint32_t seq = wlan_log_mem_written();
    ml->mlo->consec_ppdu_fail = 4u << 16 | 1535u;
    EXPECT_EQ(tx_send_is_mlo_stako_reached(ml, 0), 0u);
    ml->mlo->consec_ppdu_fail = 4u << 16 | 1536u;
    EXPECT_EQ(tx_send_is_mlo_stako_reached(ml, 0), 1u);
    const auto l = logs_since(seq, fmt);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(std::vector<uint32_t>(l[1].args, l[1].args + l[1].nargs), (std::vector<uint32_t>{1536u, 512u, 512u}));
    /* With the kick-out switch off the decision stands, the line goes. */
    tx_send_kickout_cfg_get()->mlo_stako_enable = 0;
    const uint32_t seq2 = wlan_log_mem_written();
    EXPECT_EQ(tx_send_is_mlo_stako_reached(ml, 0), 1u);
    EXPECT_EQ(log_count(seq2, fmt), 0u);
}

/* A success clears the count (low half) and keeps the owner link's id; a
 * failure on the primary link adds one to the low half only. */
TEST_F(Kickout, ASuccessClearsOnlyTheLowHalfOfTheMultiLinkCountWord)
{
    ml_links(3);
    ASSERT_FALSE(HasFatalFailure());
    wal_ml_peer *ml = wal_get_ml_peer_noassert(3);
    ASSERT_NE(ml, nullptr);
    ml->mlo->consec_ppdu_fail = 0x00070009u;
    ppdu(0);
    EXPECT_EQ(ml->mlo->consec_ppdu_fail, 0x00070000u);
    ppdu(1);
    EXPECT_EQ(ml->mlo->consec_ppdu_fail, 0x00070001u);
    ml->mlo->consec_ppdu_fail = 0x0007FFFFu;
    ppdu(1);
    EXPECT_EQ(ml->mlo->consec_ppdu_fail, 0x0007FFFFu) << "the count never spills into the link id";
}

/* Excessive failures: the peer's bit 22, its time, the log line with the
 * peer's MAC bytes 0-3, and the peer event 0x08000000 with the value 1;
 * with the event switch off nothing of these. */
TEST_F(Kickout, ExcessiveFailuresRaiseThePeerEvent)
{
    advance_us(5000000);
    const uint32_t seq = wlan_log_mem_written();
    wal_tx_peer_xcess_failures(pdev, peer);
    EXPECT_NE(peer->peer_flgs & TX_PEER_FLGS_XCESS, 0u);
    EXPECT_EQ(wal_tx_peer_xcess_time_ms(peer->sw_peer_id), (uint32_t)cmnos_time_ms());
    const auto l = logs_since(seq, "WAL_DBGID_XCESS_FAILURES  %p 0x%x MAC:%x");
    ASSERT_EQ(l.size(), 1u);
    uint8_t mac[6] = {};
    ASSERT_EQ(wal_peer_copy_mac_addr(pdev, peer->ast_index, mac), 0);
    EXPECT_EQ(l[0].args[1], peer->sw_peer_id);
    EXPECT_EQ(l[0].args[2], (uint32_t)mac[0] | mac[1] << 8 | mac[2] << 16 | (uint32_t)mac[3] << 24);
    const auto ev = events(TX_XCESS_FAILURES_EVT);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].event_hi, 1u);

    tx_send_kickout_cfg_get()->xcess_event_enable = 0;
    const uint32_t first_ms = (uint32_t)cmnos_time_ms();
    __atomic_fetch_and(&peer->peer_flgs, ~TX_PEER_FLGS_XCESS, __ATOMIC_SEQ_CST);
    advance_us(5000000);
    const uint32_t seq2 = wlan_log_mem_written();
    wal_tx_peer_xcess_failures(pdev, peer);
    EXPECT_EQ(fake_sleeps(), 1u);
    EXPECT_EQ(peer->peer_flgs & TX_PEER_FLGS_XCESS, 0u);
    EXPECT_EQ(wal_tx_peer_xcess_time_ms(peer->sw_peer_id), first_ms);
    EXPECT_EQ(log_count(seq2, "WAL_DBGID_XCESS_FAILURES  %p 0x%x MAC:%x"), 0u);
}

/* ---- the per-TID failure check and the xretry condition --------------------------------------- */

class XretryCheck : public Kickout {
protected:
    sched_cmd cmd{};
    user_status u{};

    void SetUp() override
    {
        Kickout::SetUp();
        if (HasFatalFailure())
            return;
        __atomic_fetch_or(&t->flags, WAL_TID_F_BIT2, __ATOMIC_SEQ_CST);
        cmd.xretry_flags = SCHED_CMD_X_KICKOUT_OK;
        tq.sched_cmd = (uint32_t)(uintptr_t)&cmd;
        u.compl_status = 1;
        u.mpdus_tried = 4;
        u.mpdus_failed = 4;
    }
    uint32_t check(uint32_t failed = 1) { return tx_send_tid_xretry_check(pdev, &tq, failed, &u, 0); }
    wal_tidq *q() const { return t->tx->tidq; }
};

/* A peer that is not multi-link: 7 failures are counted, the 8th (the
 * pdev's threshold) raises the xretry on its (master) link and the
 * excessive-failure event; the count starts again. */
TEST_F(XretryCheck, APeerThatIsNotMultiLinkRaisesXretryAtThePdevThreshold)
{
    for (uint32_t i = 1; i < TX_XRETRY_CONSEC_FAIL_TH; i++)
        ASSERT_EQ(check(), 2u) << i;
    EXPECT_EQ(tx_send_tid_fail_count(t), TX_XRETRY_CONSEC_FAIL_TH - 1);
    EXPECT_EQ(q()->flush_flags & WAL_TID_FL_XRETRY, 0u);
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(check(), 3u);
    EXPECT_EQ(tx_send_tid_fail_count(t), 0u);
    EXPECT_NE(q()->flush_flags & WAL_TID_FL_XRETRY, 0u);
    const uint32_t marked_ms = (uint32_t)cmnos_time_ms();
    EXPECT_EQ(tx_send_tid_xretry_ms(t), marked_ms);
    EXPECT_EQ(log_count(seq, "MLO_STAKO_LOG: Master link xretry - AMPDU = %x\n"), 1u);
    EXPECT_EQ(log_count(seq, "WAL_DBGID_XCESS_FAILURES  %p 0x%x MAC:%x"), 1u);
    EXPECT_EQ(fake_sleeps(), 1u);
    /* A TID already marked is not raised again: no new mark, time, log
     * line or event. */
    advance_us(5000000);
    const uint32_t seq2 = wlan_log_mem_written();
    for (uint32_t i = 1; i < TX_XRETRY_CONSEC_FAIL_TH; i++)
        ASSERT_EQ(check(), 2u);
    EXPECT_EQ(check(), 0u);
    EXPECT_EQ(tx_send_tid_xretry_ms(t), marked_ms);
    EXPECT_EQ(log_count(seq2, "MLO_STAKO_LOG: Master link xretry - AMPDU = %x\n"), 0u);
    EXPECT_EQ(log_count(seq2, "MLO_STAKO_LOG: consec_ppdu_fail = %ld, mlo_xretry_th = %ld\n"), 0u);
    EXPECT_EQ(fake_sleeps(), 1u);
}

/* What keeps the threshold from raising the xretry, and a success's clear. */
TEST_F(XretryCheck, TheThresholdIsKeptFromActingByTheRulesOfTheCheck)
{
    const struct {
        const char *name;
        uint8_t cmd_flags;
        uint32_t kickout_on;
        uint32_t expect;
    } rows[] = {
        {"no kick-out permission for a plain peer", 0, 1, 0},
        {"kick-out switch off", SCHED_CMD_X_KICKOUT_OK, 0, 0},
        {"no requeue", SCHED_CMD_X_NO_REQUEUE | SCHED_CMD_X_KICKOUT_OK, 1, 0},
    };
    for (const auto &r : rows) {
        cmd.xretry_flags = r.cmd_flags;
        tx_send_kickout_cfg_get()->mlo_stako_enable = r.kickout_on;
        uint32_t last = 0;
        for (uint32_t i = 0; i < TX_XRETRY_CONSEC_FAIL_TH; i++)
            last = check();
        EXPECT_EQ(last, r.expect) << r.name;
        EXPECT_EQ(tx_send_tid_fail_count(t), 0u) << r.name;
        EXPECT_EQ(q()->flush_flags & WAL_TID_FL_XRETRY, 0u) << r.name;
    }
    EXPECT_EQ(fake_sleeps(), 0u);
    /* A success clears the count. */
    cmd.xretry_flags = SCHED_CMD_X_KICKOUT_OK;
    tx_send_kickout_cfg_get()->mlo_stako_enable = 1;
    EXPECT_EQ(check(), 2u);
    EXPECT_EQ(check(0), 0u);
    EXPECT_EQ(tx_send_tid_fail_count(t), 0u);
    /* A failure without MPDUs tried is not counted. */
    u.mpdus_tried = 0;
    EXPECT_EQ(check(), 2u);
    EXPECT_EQ(tx_send_tid_fail_count(t), 0u);
    /* Threshold 0: retry while the tries are below the command's limit. */
    tx_send_xretry_cfg_get()->consec_fail_th = 0;
    cmd.retry_limit = 0;
    EXPECT_EQ(check(), 0u);
    cmd.retry_limit = 3;
    EXPECT_EQ(check(), 1u);
}

/* A TID without flag bit 2 has an xretry limit of 0, so any multi-link
 * count passes; with it the limit is half the peer's byte of its access
 * category. */
TEST_F(XretryCheck, ATidWithoutFlagBit2HasAnXretryLimitOf0)
{
    EXPECT_EQ(wal_tx_mlo_xretry_th(&tq), TX_XRETRY_FAIL_LIMIT / 2);
    const uint32_t ac = WAL_TID_AC(t);
    ASSERT_LE(ac, 3u);
    tx_send_xretry_peer_limit_set(peer->sw_peer_id, ac, 50);
    EXPECT_EQ(wal_tx_mlo_xretry_th(&tq), 25u);
    __atomic_fetch_and(&t->flags, ~WAL_TID_F_BIT2, __ATOMIC_SEQ_CST);
    EXPECT_EQ(wal_tx_mlo_xretry_th(&tq), 0u);

    ml_links(3);
    ASSERT_FALSE(HasFatalFailure());
    wal_ml_peer *ml = wal_get_ml_peer_noassert(3);
    ASSERT_NE(ml, nullptr);
    ml->mlo->consec_ppdu_fail = 0;
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(wal_tx_mlo_xretry_check(&tq), 1u) << "0 per link reaches a limit of 0";
    const auto l = logs_since(seq, "MLO_STAKO_LOG: consec_ppdu_fail = %ld, mlo_xretry_th = %ld\n");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[1], 0u);
    /* With the bit the multi-link failures per link must reach the limit. */
    __atomic_fetch_or(&t->flags, WAL_TID_F_BIT2, __ATOMIC_SEQ_CST);
    const uint32_t links = wal_ml_peer_num_links(ml);
    ml->mlo->consec_ppdu_fail = 25 * links - 1;
    EXPECT_EQ(wal_tx_mlo_xretry_check(&tq), 0u);
    ml->mlo->consec_ppdu_fail = 25 * links;
    EXPECT_EQ(wal_tx_mlo_xretry_check(&tq), 1u);
}

/* A multi-link peer below its multi-link limit is counted as an xretry but
 * marks nothing; the master link is marked once the limit is reached, a
 * non-master link gets its own mark. */
TEST_F(XretryCheck, AMultiLinkPeerIsMarkedOnlyAtItsMultiLinkLimit)
{
    ml_links(3);
    ASSERT_FALSE(HasFatalFailure());
    wal_ml_peer *ml = wal_get_ml_peer_noassert(3);
    ASSERT_NE(ml, nullptr);
    ml->mlo->consec_ppdu_fail = 0;
    const uint32_t seq0 = wlan_log_mem_written();
    for (uint32_t i = 1; i < TX_XRETRY_CONSEC_FAIL_TH; i++)
        ASSERT_EQ(check(), 2u) << i;
    EXPECT_EQ(check(), 3u) << "the limit is reached and the xretry set";
    const auto l = logs_since(seq0, "MLO_STAKO_LOG: consec_ppdu_fail = %ld, mlo_xretry_th = %ld\n");
    ASSERT_EQ(l.size(), 1u) << "the xretry's multi-link check runs once";
    EXPECT_EQ(l[0].args[0], 0u);
    EXPECT_EQ(q()->flush_flags & (WAL_TID_FL_XRETRY | WAL_TID_FL_XRETRY_LINK), 0u);
    ml->mlo->consec_ppdu_fail = 16 * wal_ml_peer_num_links(ml);
    tx_send_xretry_set(&tq);
    EXPECT_NE(q()->flush_flags & WAL_TID_FL_XRETRY, 0u);
    __atomic_fetch_and(&q()->flush_flags, ~WAL_TID_FL_XRETRY, __ATOMIC_SEQ_CST);
    ml->links[0].link_word &= ~WAL_ML_LINK_MASTER;
    const uint32_t seq = wlan_log_mem_written();
    tx_send_xretry_set(&tq);
    EXPECT_EQ(q()->flush_flags & WAL_TID_FL_XRETRY, 0u);
    EXPECT_NE(q()->flush_flags & WAL_TID_FL_XRETRY_LINK, 0u);
    EXPECT_EQ(log_count(seq, "MLO_STAKO_LOG: Non master link xretry - AMPDU = %x\n"), 1u);
    EXPECT_EQ(fake_sleeps(), 0u) << "a multi-link peer raises no excessive-failure event here";
}

}  // namespace
