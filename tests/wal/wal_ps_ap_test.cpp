/*
 * The WAL's access-point power save over a whole soc (the connection
 * pause's fixture: an access-point vdev with one peer made by peer
 * creation, a station vdev): a station's Power Management bit pauses and
 * releases its TIDs for module 11, the traffic-indication bitmap carries
 * the AID bits of sleeping stations with queued frames, and message 5's
 * commands are kept per handle.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>

#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_mlo.h"
#include "tests/support/conn_pause_fixture.h"
#include "tests/support/sched_algo_send_n_double.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_ps.h"
#include "wal/wal_ps_ap.h"
#include "wal/wal_ps_ap_testing.h"
#include "wal/wal_ps_buf_peer_sm.h"
#include "wal/wal_ps_msg.h"
#include "wal/wal_tx_compl.h"

namespace {

using namespace conn_pause_test;

class WalPsAp : public ConnPause {
protected:
    void SetUp() override
    {
        ConnPause::SetUp();
        wal_ps_ap_reset();
    }
    void TearDown() override
    {
        wal_ps_ap_reset();
        ConnPause::TearDown();
    }
    uint32_t pm(wal_peer *p, uint32_t aid, uint32_t bit)
    {
        uint32_t r = 0;
        owner([&] { r = wal_ps_ap_peer_pm_update(p, aid, bit); });
        pump();
        return r;
    }
    static uint32_t mod11() { return bit(WAL_PS_AP_PAUSE_MODULE); }
    /* The send-N of t sent its frames: the hardware queue is empty and
     * the allowance used up, and the end's peer event is delivered. */
    void sendn_done(wal_tid *t)
    {
        t->tx->pause.sendn_left = 0;
        owner([&] { wal_tid_tx_pause_hwq_empty(t); });
        /* The station's registration is the owner's: its event runs there,
         * and what it asks for is then served. */
        for (msg &m : threads.take(kPauseOwner))
            if (m.id == WAL_PEER_EVT_MSG_ID)
                owner([&] { wal_peer_event_msg_hdlr(nullptr, m.payload.data(), (uint16_t)m.payload.size()); });
        pump();
    }
    void param(wal_peer *p, uint32_t id, uint32_t value)
    {
        wal_ps_ap_cmd c = {WAL_PS_AP_CMD_PEER_PARAM, 0, p, id, value};
        owner([&] { wal_ps_ap_sa_msg_handler(nullptr, &c, sizeof c); });
    }
    /* A QoS Null of peer on tid with sequence number seq (To DS, PM 1). */
    uint32_t qos_null(wal_peer *p, uint32_t tid, uint32_t seq, bool retry = false)
    {
        uint32_t r = 0;
        owner([&] { r = wal_ps_ap_rx_qos(p, 0x11C8u | (retry ? 0x0800u : 0u), tid, seq << 4); });
        pump();
        return r;
    }
    /* The {vdev id << 16 | AID, set} of each bitmap change logged since seq. */
    static std::vector<std::vector<uint32_t>> tim_logs(uint32_t seq)
    {
        std::vector<std::vector<uint32_t>> out;
        for (uint32_t s = seq; s < wlan_log_mem_written(); s++) {
            wlan_log_mem_rec r;
            if (wlan_log_mem_read(s, &r) &&
                strcmp(wlan_log_desc_at(r.desc_index)->fmt,
                       "WAL_ML_AP_PS: WAL_AP_PS_DBGID_UPDATE_TIMvdev_id | AssocID = %x IsTimSet = %d") == 0)
                out.emplace_back(r.args, r.args + r.nargs);
        }
        return out;
    }
};

TEST_F(WalPsAp, QueuedFrameOfASleepingStationSetsItsBitUntilItWakes)
{
    wal_tid *t = tid(peer, 0);
    ASSERT_NE(t, nullptr);
    const uint32_t mark = wlan_log_mem_written();
    ASSERT_EQ(pm(peer, 1, 1), 1u);
    /* Asleep with nothing waiting: no bit. */
    EXPECT_TRUE(tim_logs(mark).empty());
    /* The enqueue's news (message 5 on the owner) of a frame on the paused
     * TID sets AID 1, once. */
    t->frq.num_mpdus = 1;
    wal_ps_ap_cmd enq = {WAL_PS_AP_CMD_PEER_ENQ, 0, peer, 0, 0};
    owner([&] { wal_ps_ap_sa_msg_handler(nullptr, &enq, sizeof enq); });
    owner([&] { wal_ps_ap_sa_msg_handler(nullptr, &enq, sizeof enq); });
    const uint32_t vid = ap->vdev_id;
    EXPECT_EQ(tim_logs(mark), (std::vector<std::vector<uint32_t>>{{vid << 16 | 1u, 1}}));
    uint8_t bm[256] = {};
    EXPECT_EQ(wal_ps_ap_tim_update(ap, bm, sizeof bm), 1u);
    EXPECT_EQ(bm[0], 0x02u);
    EXPECT_EQ(wal_ps_ap_tim_update(ap, bm, sizeof bm), 0u);
    /* News of another peer, or of no peer, changes nothing. */
    const uint8_t other_mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};
    wal_peer *other = create(ap, other_mac);
    ASSERT_NE(other, nullptr);
    enq.handle = other;
    owner([&] { wal_ps_ap_sa_msg_handler(nullptr, &enq, sizeof enq); });
    EXPECT_EQ(tim_logs(mark).size(), 1u);
    /* Waking clears the bit, logged and reported once. */
    ASSERT_EQ(pm(peer, 1, 0), 1u);
    EXPECT_EQ(tim_logs(mark), (std::vector<std::vector<uint32_t>>{{vid << 16 | 1u, 1}, {vid << 16 | 1u, 0}}));
    memset(bm, 0, sizeof bm);
    EXPECT_EQ(wal_ps_ap_tim_update(ap, bm, sizeof bm), 1u);
    EXPECT_EQ(bm[0], 0u);
    EXPECT_EQ(wal_ps_ap_tim_update(ap, bm, sizeof bm), 0u);
    /* Falling asleep with the frame still queued sets the bit at once. */
    ASSERT_EQ(pm(peer, 1, 1), 1u);
    EXPECT_EQ(tim_logs(mark).size(), 3u);
    EXPECT_EQ(wal_ps_ap_tim_update(ap, bm, sizeof bm), 1u);
    EXPECT_EQ(bm[0], 0x02u);
    ASSERT_EQ(pm(peer, 1, 0), 1u);
    t->frq.num_mpdus = 0;
}

TEST_F(WalPsAp, SleepingStationIsPausedAndAnnouncedUntilItWakes)
{
    wal_tid *t = tid(peer, 0);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(state(t), TX_PAUSE_ACTIVE);
    EXPECT_EQ(pm(peer, 1, 1), 1u);
    EXPECT_TRUE(wal_ps_ap_peer_is_asleep(peer));
    EXPECT_TRUE(wal_ps_ap_vdev_any_asleep(ap));
    EXPECT_EQ(state(t), TX_PAUSE_PAUSED);
    EXPECT_EQ(tp(t).pause_module_id_map & mod11(), mod11());
    /* Asleep again: nothing changes. */
    EXPECT_EQ(pm(peer, 1, 1), 0u);

    uint8_t bm[256] = {};
    /* Nothing queued: no bit, no change from the empty start. */
    EXPECT_EQ(wal_ps_ap_tim_update(ap, bm, sizeof bm), 0u);
    EXPECT_EQ(bm[0], 0u);
    /* A frame waits on the paused TID: AID 1 is bit 1 of byte 0, reported
     * as a change once. */
    t->frq.num_mpdus = 1;
    EXPECT_EQ(wal_ps_ap_tim_update(ap, bm, sizeof bm), 1u);
    EXPECT_EQ(bm[0], 0x02u);
    memset(bm, 0, sizeof bm);
    EXPECT_EQ(wal_ps_ap_tim_update(ap, bm, sizeof bm), 0u);
    EXPECT_EQ(bm[0], 0x02u);
    /* The bitmap is ORed into, never cleared. */
    memset(bm, 0x40, sizeof bm);
    (void)wal_ps_ap_tim_update(ap, bm, sizeof bm);
    EXPECT_EQ(bm[0], 0x42u);
    EXPECT_EQ(bm[1], 0x40u);

    /* The station wakes: its TIDs are released and the bit goes. */
    EXPECT_EQ(pm(peer, 1, 0), 1u);
    EXPECT_FALSE(wal_ps_ap_peer_is_asleep(peer));
    EXPECT_EQ(state(t), TX_PAUSE_ACTIVE);
    memset(bm, 0, sizeof bm);
    EXPECT_EQ(wal_ps_ap_tim_update(ap, bm, sizeof bm), 1u);
    EXPECT_EQ(bm[0], 0u);
    EXPECT_EQ(pm(peer, 1, 0), 0u);
    t->frq.num_mpdus = 0;
}

TEST_F(WalPsAp, PsPollGrantsOneFrameInRoundRobinOrder)
{
    wal_tid *t0 = tid(peer, 0);
    wal_tid *t16 = tid(peer, 16);
    ASSERT_NE(t0, nullptr);
    ASSERT_NE(t16, nullptr);
    t0->frq.num_mpdus = 1;
    t16->frq.num_mpdus = 2;
    auto poll = [&](uint32_t aid) {
        uint32_t r = 0;
        owner([&] { r = wal_ps_ap_pspoll(peer, aid); });
        pump();
        return r;
    };
    /* Awake, or another station's AID: nothing granted. */
    EXPECT_EQ(poll(1), 0u);
    ASSERT_EQ(pm(peer, 1, 1), 1u);
    EXPECT_EQ(poll(2), 0u);
    EXPECT_EQ(tp(t16).sendn_flags, 0u);
    /* TID 16 comes before TID 0; more waits there: flags 50. */
    EXPECT_EQ(poll(1), 1u);
    EXPECT_EQ(tp(t16).sendn_flags, 50u);
    EXPECT_EQ(tp(t0).sendn_flags, 0u);
    /* The next PS-Poll comes while that frame is still being sent: its
     * answer waits for the send-N's end. */
    ASSERT_EQ(state(t16), TX_PAUSE_SEND_N);
    EXPECT_EQ(poll(1), 1u);
    EXPECT_EQ(tp(t0).sendn_flags, 0u);
    const uint32_t mark = wlan_log_mem_written();
    sendn_done(t16);
    /* Then it goes on from after TID 16: TID 0, its last frame. */
    EXPECT_EQ(tp(t0).sendn_flags, 48u);
    EXPECT_EQ(
        logs_since(mark, "WAL_AP_PS_DBGID_SEND_N_COMPLETE vdev_id | AssocID = %x USPActive = %d PendingPollResp = %d")
            .size(),
        1u);
    EXPECT_EQ(logs_since(mark, "WAL_AP_PS_DBGID_PSPOLL_RESP vdev_id = %x AssocID = %x ").size(), 1u);
    ASSERT_EQ(pm(peer, 1, 0), 1u);
    t0->frq.num_mpdus = 0;
    t16->frq.num_mpdus = 0;
}

// A PS-Poll that waited for a send's end is answered when the send-N
// ends, which can come before the completion's reader lowers the counts of
// the frame that send put on the air: that frame (settling, still in the
// TID's counts) is no frame that waits, so the answer carries More Data
// only when another does.
TEST_F(WalPsAp, APollAnsweredAtASendsEndCountsOnlyTheFramesThatStillWait)
{
    wal_tid *t16 = tid(peer, 16);
    ASSERT_NE(t16, nullptr);
    struct row {
        const char *what;
        int32_t counted;   /* the TID's count at the send's end */
        uint32_t settling; /* on the air, their record not yet read */
        uint32_t flags;    /* of the waiting poll's answer */
    };
    const row rows[] = {
        {"the sent frame not yet read", 2, 1, 48},
        {"the sent frame read first", 1, 0, 48},
        {"a frame more came meanwhile", 3, 1, 50},
        {"two frames more, the sent one read", 3, 0, 50},
        {"two sends' frames not yet read", 3, 2, 48},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        t16->frq.num_mpdus = 2;
        ASSERT_EQ(pm(peer, 1, 1), 1u);
        owner([&] { (void)wal_ps_ap_pspoll(peer, 1); });
        pump();
        ASSERT_EQ(tp(t16).sendn_flags, 50u);
        const uint32_t sends = sched_algo_send_n_get()->count;
        owner([&] { (void)wal_ps_ap_pspoll(peer, 1); });
        pump();
        ASSERT_NE(wal_ps_ap_ctx_get(peer), nullptr);
        ASSERT_NE(wal_ps_ap_ctx_get(peer)->flags & WAL_PS_BUF_F_POLL_PEND, 0u) << "it waits for the send's end";
        EXPECT_EQ(sched_algo_send_n_get()->count, sends);
        t16->frq.num_mpdus = (int16_t)r.counted;
        if (r.settling != 0)
            ASSERT_TRUE(tx_settle_add(t16, r.settling));
        sendn_done(t16);
        EXPECT_EQ(sched_algo_send_n_get()->count - sends, 1u);
        EXPECT_EQ(sched_algo_send_n_get()->tid, t16);
        EXPECT_EQ(tp(t16).sendn_flags, r.flags);
        /* The completion's reader: the counts and the settling go together. */
        tx_settle_release(
            t16,
            r.settling,
            [](wal_tid *t, uint32_t n) { t->frq.num_mpdus = (int16_t)(t->frq.num_mpdus - n); },
            r.settling);
        EXPECT_EQ(tx_settle_count(t16), 0u);
        sendn_done(t16);
        ASSERT_EQ(pm(peer, 1, 0), 1u);
        t16->frq.num_mpdus = 0;
    }
}

TEST(WalPsApParam, UapsdConfigurationFromAccessCategoryBits)
{
    struct row {
        uint32_t value, trig, deliv, hi_deliv, hi_legacy;
    };
    const row rows[] = {
        {0x40, 0x00, 0xC0, 3, 2}, /* VO delivery only */
        {0x00, 0x00, 0x00, 0, 3}, /* nothing: VO is the first legacy category */
        {0xFF, 0xFF, 0xFF, 3, 0}, /* everything */
        {0x03, 0x09, 0x09, 0, 3}, /* BE both ways: TIDs 0 and 3 */
        {0x0C, 0x06, 0x06, 1, 3}, /* BK both ways: TIDs 1 and 2 */
        {0x20, 0x30, 0x00, 0, 3}, /* VI trigger only */
        {0x10, 0x00, 0x30, 2, 3}, /* VI delivery only */
    };
    for (const row &r : rows) {
        const uint32_t c = wal_ps_ap_uapsd_cfg(0xABC00000u, r.value);
        EXPECT_EQ(c & 0xFFu, r.trig) << r.value;
        EXPECT_EQ(c >> 8 & 0xFFu, r.deliv) << r.value;
        EXPECT_EQ(c >> 16 & 3u, r.hi_deliv) << r.value;
        EXPECT_EQ(c >> 18 & 3u, r.hi_legacy) << r.value;
        EXPECT_EQ(c & 0xFFF00000u, 0xABC00000u) << "bits above 19 stay";
    }
}

TEST_F(WalPsAp, ServicePeriodLengthAndUapsdComeFromPeerParameters)
{
    const struct {
        uint32_t value, frames;
    } sp[] = {{1, 2}, {2, 4}, {3, 6}, {0, 0}, {4, 0}, {0xFFFFFFFFu, 0}};
    for (const auto &r : sp) {
        param(peer, WAL_PS_AP_PARAM_MAX_SP, r.value);
        EXPECT_EQ(wal_ps_ap_peer_max_sp(peer), r.frames) << r.value;
    }
    EXPECT_EQ(wal_ps_ap_is_uapsd(peer), 0u);
    param(peer, WAL_PS_AP_PARAM_UAPSD, 0x40);
    EXPECT_EQ(wal_ps_ap_peer_uapsd(peer) & 0xFFFFFu, 0xC000u | 3u << 16 | 2u << 18);
    EXPECT_EQ(wal_ps_ap_is_uapsd(peer), 1u);
    /* Parameters the WAL does not interpret change nothing. */
    param(peer, 2, 5);
    EXPECT_EQ(wal_ps_ap_peer_uapsd(peer) & 0xFFFFFu, 0xC000u | 3u << 16 | 2u << 18);
    /* The peer's deletion forgets them. */
    owner([&] { wal_ps_ap_peer_detach(peer); });
    EXPECT_EQ(wal_ps_ap_is_uapsd(peer), 0u);
}

TEST_F(WalPsAp, TriggerStartsAServicePeriodEndingWithEosp)
{
    wal_tid *t0 = tid(peer, 0);
    wal_tid *t5 = tid(peer, 5);
    ASSERT_NE(t0, nullptr);
    ASSERT_NE(t5, nullptr);
    /* BE delivers and triggers (TIDs 0 and 3); periods of 2 frames. */
    param(peer, WAL_PS_AP_PARAM_UAPSD, 0x03);
    param(peer, WAL_PS_AP_PARAM_MAX_SP, 1);
    t0->frq.num_mpdus = 5;
    ASSERT_EQ(pm(peer, 1, 1), 1u);
    const uint32_t sends = sched_algo_send_n_get()->count;
    uint32_t mark = wlan_log_mem_written();
    /* A frame on a TID that does not trigger starts nothing. */
    EXPECT_EQ(qos_null(peer, 5, 7), 0u);
    EXPECT_EQ(sched_algo_send_n_get()->count - sends, 0u);
    EXPECT_EQ(logs_since(mark, "WAL_AP_PS_DBGID_NO_TRIGGER  AssocID = %d peer_handle->uapsd_trigger_tids = %d Tid = %d")
                  .size(),
              1u);
    /* A trigger on TID 0: two of its five frames, one grant each, More
     * Data kept on both and End Of Service Period on the second (flags 50,
     * then 54). */
    EXPECT_EQ(qos_null(peer, 0, 8), 1u);
    EXPECT_EQ(sched_algo_send_n_get()->count - sends, 1u);
    EXPECT_EQ(sched_algo_send_n_get()->tid, t0);
    EXPECT_EQ(sched_algo_send_n_get()->num_frames, 1u);
    EXPECT_EQ(sched_algo_send_n_get()->flags, 50u);
    EXPECT_EQ(logs_since(mark, "WAL_AP_PS_DBGID_START_SP vdev_id = %d AssocID = %d A_MILLISECONDS = %u").size(), 1u);
    /* Its retry is a duplicate; a new trigger during the period starts
     * nothing more. */
    mark = wlan_log_mem_written();
    EXPECT_EQ(qos_null(peer, 0, 8, true), 0u);
    EXPECT_EQ(logs_since(mark, "WAL_AP_PS_DBGID_DUPLICATE_TRIGGER  AssocID = %d SeqNO = %d Tid = %d").size(), 1u);
    EXPECT_EQ(qos_null(peer, 0, 9), 1u);
    EXPECT_EQ(sched_algo_send_n_get()->count - sends, 1u);
    t0->frq.num_mpdus = 4;
    sendn_done(t0);
    EXPECT_EQ(sched_algo_send_n_get()->count - sends, 2u);
    EXPECT_EQ(sched_algo_send_n_get()->num_frames, 1u);
    EXPECT_EQ(sched_algo_send_n_get()->flags, 54u);
    const char *eosp =
        "WAL_AP_PS_DBGID_COMPLETED_EOSP vdev_id | AssocID = %x tx_comp_ts = %u last_rx_trigger_time = %u";
    EXPECT_TRUE(logs_since(mark, eosp).empty());
    /* The last frame's send ends the period; the next trigger starts
     * another, whose only frame goes without More Data (flags 52). */
    t0->frq.num_mpdus = 1;
    sendn_done(t0);
    EXPECT_EQ(logs_since(mark, eosp).size(), 1u);
    EXPECT_EQ(sched_algo_send_n_get()->count - sends, 2u);
    EXPECT_EQ(qos_null(peer, 0, 10), 1u);
    EXPECT_EQ(sched_algo_send_n_get()->count - sends, 3u);
    EXPECT_EQ(sched_algo_send_n_get()->flags, 52u);
    sendn_done(t0);
    EXPECT_EQ(logs_since(mark, eosp).size(), 2u);
    ASSERT_EQ(pm(peer, 1, 0), 1u);
    t0->frq.num_mpdus = 0;
}

TEST_F(WalPsAp, PsPollServesOnlyTheLegacyTidsOfAUapsdStation)
{
    wal_tid *t0 = tid(peer, 0);
    wal_tid *t5 = tid(peer, 5);
    wal_tid *t6 = tid(peer, 6);
    ASSERT_NE(t5, nullptr);
    ASSERT_NE(t6, nullptr);
    /* BE delivery-enabled: its frames wait for a trigger, not a PS-Poll,
     * and do not set the bit. */
    param(peer, WAL_PS_AP_PARAM_UAPSD, 0x01);
    t0->frq.num_mpdus = 3;
    ASSERT_EQ(pm(peer, 1, 1), 1u);
    uint8_t bm[256] = {};
    (void)wal_ps_ap_tim_update(ap, bm, sizeof bm);
    EXPECT_EQ(bm[0], 0u);
    const uint32_t mark = wlan_log_mem_written();
    owner([&] { (void)wal_ps_ap_pspoll(peer, 1); });
    pump();
    /* Nothing legacy waits: the highest-priority legacy category's TID
     * (VO, TID 6) is asked with flags 1072. */
    EXPECT_EQ(sched_algo_send_n_get()->tid, t6);
    EXPECT_EQ(sched_algo_send_n_get()->flags, 1072u);
    EXPECT_EQ(logs_since(mark,
                         "WAL_AP_PS_DBGID_PSPOLL_ERROR vdev_id | AssocID = %x TidPaused = %d AllowdLegacyTidMask = "
                         "0x%x LegacyTidMask = 0x%x")
                  .size(),
              1u);
    /* A VI frame is legacy: it sets the bit and answers the next poll. */
    t5->frq.num_mpdus = 1;
    (void)wal_ps_ap_tim_update(ap, bm, sizeof bm);
    EXPECT_EQ(bm[0], 0x02u);
    owner([&] { (void)wal_ps_ap_pspoll(peer, 1); });
    pump();
    EXPECT_EQ(sched_algo_send_n_get()->tid, t5);
    EXPECT_EQ(sched_algo_send_n_get()->flags, 48u);
    ASSERT_EQ(pm(peer, 1, 0), 1u);
    t0->frq.num_mpdus = 0;
    t5->frq.num_mpdus = 0;
}

TEST_F(WalPsAp, BitmapStaysInsideItsBytesForAnyAid)
{
    wal_tid *t = tid(peer, 3);
    ASSERT_NE(t, nullptr);
    t->frq.num_mpdus = 2;
    struct row {
        uint32_t aid;
        uint32_t len;
        int byte; /* -1: nothing written */
        uint8_t value;
    };
    const row rows[] = {
        {2007, 256, 250, 0x80},
        {2008, 256, -1, 0},
        {2047, 256, -1, 0},
        {0xFFFFFFFFu, 256, -1, 0},
        {9, 256, 1, 0x02},
        {9, 1, -1, 0},
        {7, 1, 0, 0x80},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.aid);
        wal_ps_ap_reset();
        /* An AID past the bitmap gets no power-save context: the station
         * is never taken to sleep, so no bit of it is ever written. */
        const bool sleeps = r.aid <= WAL_PS_AP_AID_MAX;
        ASSERT_EQ(pm(peer, r.aid, 1), sleeps ? 1u : 0u);
        EXPECT_EQ(wal_ps_ap_peer_is_asleep(peer), sleeps ? 1u : 0u);
        EXPECT_EQ(tp(t).pause_module_id_map & mod11(), sleeps ? mod11() : 0u);
        uint8_t bm[300] = {};
        (void)wal_ps_ap_tim_update(ap, bm, r.len);
        for (int i = 0; i < 300; i++)
            EXPECT_EQ(bm[i], i == r.byte ? r.value : 0u) << i;
        ASSERT_EQ(pm(peer, r.aid, 0), sleeps ? 1u : 0u);
    }
    /* A station with a context that comes back with an AID past the
     * bitmap does not sleep either. */
    wal_ps_ap_reset();
    ASSERT_EQ(pm(peer, 5, 1), 1u);
    ASSERT_EQ(pm(peer, 5, 0), 1u);
    EXPECT_EQ(pm(peer, 3000, 1), 0u);
    EXPECT_EQ(wal_ps_ap_peer_is_asleep(peer), 0u);
    EXPECT_EQ(tp(t).pause_module_id_map & mod11(), 0u);
    t->frq.num_mpdus = 0;
    EXPECT_EQ(wal_ps_ap_tim_update(nullptr, nullptr, 256), 0u);
}

TEST_F(WalPsAp, OnlyStationsOfAccessPointsSleep)
{
    wal_peer *sp = create(sta, kApMac);
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(pm(sp, 1, 1), 0u);
    EXPECT_FALSE(wal_ps_ap_peer_is_asleep(sp));
    EXPECT_EQ(pm(nullptr, 1, 1), 0u);
    /* A peer being deleted does not fall asleep; a sleeping one that is
     * deleted is forgotten. */
    qp(peer)->qpeer_flags = qp(peer)->qpeer_flags | QPEER_F_DELETE_IN_PROGRESS;
    EXPECT_EQ(pm(peer, 1, 1), 0u);
    qp(peer)->qpeer_flags = qp(peer)->qpeer_flags & ~QPEER_F_DELETE_IN_PROGRESS;
    EXPECT_EQ(pm(peer, 1, 1), 1u);
    wal_ps_ap_peer_detach(peer);
    EXPECT_FALSE(wal_ps_ap_peer_is_asleep(peer));
    EXPECT_FALSE(wal_ps_ap_vdev_any_asleep(ap));
}

/* A command reaches its handle: a peer's parameter is set (its log line
 * with the parameter and value), a vdev's CAB start pauses its service.
 * Unknown commands, no handle and short messages are ignored. */
TEST_F(WalPsAp, CommandsReachTheirHandles)
{
    static const char kSetParam[] = "WAL_AP_PS_DBGIG_SET_PARAM vdev_id | AssocID = %x Param = %d Value = %d";
    const auto params = [&](uint32_t seq) {
        std::vector<std::vector<uint32_t>> out;
        for (const auto &r : logs_since(seq, kSetParam))
            out.push_back({r.args[1], r.args[2]});
        return out;
    };
    const uint32_t seq = wlan_log_mem_written();
    const wal_ps_ap_pause_stats paused = *wal_ps_ap_pause_stats_get();
    wal_ps_ap_cmd c = {WAL_PS_AP_CMD_PEER_PARAM, 0, peer, 2, 5};
    wal_ps_ap_sa_msg_handler(nullptr, &c, sizeof c);
    c.value = 6;
    wal_ps_ap_sa_msg_handler(nullptr, &c, sizeof c);
    wal_ps_ap_cmd v = {WAL_PS_AP_CMD_CAB_START, 0, ap, 1, 0};
    wal_ps_ap_sa_msg_handler(nullptr, &v, sizeof v);
    EXPECT_EQ(params(seq), (std::vector<std::vector<uint32_t>>{{2, 5}, {2, 6}}));
    EXPECT_EQ(wal_ps_ap_pause_stats_get()->pauses, paused.pauses + 1) << "the CAB start paused the vdev";
    /* Unknown commands, no handle and short messages are ignored. */
    const uint32_t seq2 = wlan_log_mem_written();
    wal_ps_ap_cmd bad = {7, 0, peer, 2, 0};
    wal_ps_ap_sa_msg_handler(nullptr, &bad, sizeof bad);
    bad = {WAL_PS_AP_CMD_PEER_PARAM, 0, nullptr, 2, 0};
    wal_ps_ap_sa_msg_handler(nullptr, &bad, sizeof bad);
    wal_ps_ap_sa_msg_handler(nullptr, &c, 8);
    wal_ps_ap_sa_msg_handler(nullptr, nullptr, 20);
    EXPECT_TRUE(params(seq2).empty());
    EXPECT_EQ(wal_ps_ap_pause_stats_get()->pauses, paused.pauses + 1);
}

/* Which received frames carry their transmitter's power state: every
 * data frame and the management frames a station sends about its
 * association; no control frame (a PS-Poll's bit is no state change),
 * no other management frame. */
TEST(WalPsApFrames, OnlyDataAndAssociationManagementFramesCarryThePowerState)
{
    struct row {
        const char *name;
        uint32_t fc, has_pm;
    } const rows[] = {
        {"data", 0x08, 1},
        {"QoS data", 0x88, 1},
        {"null", 0x48, 1},
        {"QoS null", 0xC8, 1},
        {"association request", 0x00, 1},
        {"association response", 0x10, 0},
        {"reassociation request", 0x20, 1},
        {"probe request", 0x40, 0},
        {"beacon", 0x80, 1},
        {"ATIM", 0x90, 0},
        {"disassociation", 0xA0, 1},
        {"authentication", 0xB0, 1},
        {"deauthentication", 0xC0, 1},
        {"action", 0xD0, 0},
        {"PS-Poll", 0xA4, 0},
        {"RTS", 0xB4, 0},
        {"ACK", 0xD4, 0},
        {"reserved type", 0x0C, 0},
        {"PM and retry bits above", 0x1888, 1},
    };
    for (const row &r : rows)
        EXPECT_EQ(wal_ps_ap_frame_has_pm(r.fc), r.has_pm) << r.name;
}

/* The host's peer parameters through message 5, one table: the
 * service-period length, the U-APSD bytes and categories, and the line
 * each logs. */
TEST_F(WalPsAp, PeerParametersSetTheServicePeriodAndUapsdAndAreLogged)
{
    struct row {
        uint32_t param, value;
        uint32_t max_sp, deliv, hi_deliv, hi_legacy;
    } const rows[] = {
        /* The length alone leaves the U-APSD configuration unset. */
        {WAL_PS_AP_PARAM_MAX_SP, 1, 2, 0x00, 0, 0},
        {WAL_PS_AP_PARAM_MAX_SP, 2, 4, 0x00, 0, 0},
        {WAL_PS_AP_PARAM_MAX_SP, 3, 6, 0x00, 0, 0},
        {WAL_PS_AP_PARAM_MAX_SP, 0, 0, 0x00, 0, 0},
        {WAL_PS_AP_PARAM_MAX_SP, 4, 0, 0x00, 0, 0},
        {WAL_PS_AP_PARAM_UAPSD, 0x40, 0, 0xC0, 3, 2},
        {WAL_PS_AP_PARAM_UAPSD, 0x00, 0, 0x00, 0, 3},
        {WAL_PS_AP_PARAM_UAPSD, 0xFF, 0, 0xFF, 3, 0},
    };
    const char *const fmt = "WAL_AP_PS_DBGIG_SET_PARAM vdev_id | AssocID = %x Param = %d Value = %d";
    for (const row &r : rows) {
        SCOPED_TRACE(r.param * 1000 + r.value);
        owner([&] { wal_ps_ap_peer_detach(peer); });
        const uint32_t from = wlan_log_mem_written();
        param(peer, r.param, r.value);
        EXPECT_EQ(wal_ps_ap_peer_max_sp(peer), r.max_sp);
        const uint32_t c = wal_ps_ap_peer_uapsd(peer);
        EXPECT_EQ(c >> 8 & 0xFFu, r.deliv);
        EXPECT_EQ(c >> 16 & 3u, r.hi_deliv);
        EXPECT_EQ(c >> 18 & 3u, r.hi_legacy);
        std::vector<std::vector<uint32_t>> logged;
        for (uint32_t i = from; i < wlan_log_mem_written(); i++) {
            wlan_log_mem_rec l;
            if (wlan_log_mem_read(i, &l) && strcmp(wlan_log_desc_at(l.desc_index)->fmt, fmt) == 0)
                logged.emplace_back(l.args, l.args + l.nargs);
        }
        EXPECT_EQ(logged, (std::vector<std::vector<uint32_t>>{{ap->vdev_id << 16, r.param, r.value}}));
    }
}

/* Two stations asleep: the vdev's count follows them, the BSS peer's
 * TIDs 16 and 17 are held for module 11 from the first falling asleep to
 * the last waking, and each change is logged with the new count. */
TEST_F(WalPsAp, TheMulticastQueuesAreHeldFromTheFirstSleeperToTheLastWaking)
{
    const uint8_t mac2[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};
    const uint8_t bss_mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x77};
    wal_peer *peer2 = create(ap, mac2);
    wal_peer *bss = create(ap, bss_mac);
    ASSERT_TRUE(peer2 != nullptr && bss != nullptr);
    /* The vdev's BSS peer, whose TIDs 16 and 17 are its group queues. */
    ap->bss_peer = bss;
    wal_tid *m16 = tid(ap->bss_peer, WAL_PS_AP_MCAST_TID_A);
    wal_tid *m17 = tid(ap->bss_peer, WAL_PS_AP_MCAST_TID_B);
    ASSERT_TRUE(m16 != nullptr && m17 != nullptr);
    auto held = [&] {
        return (tp(m16).pause_module_id_map & mod11()) != 0 && (tp(m17).pause_module_id_map & mod11()) != 0;
    };
    const uint32_t from = wlan_log_mem_written();
    struct step {
        wal_peer *who;
        uint32_t aid, pm;
        uint32_t count;
        bool held;
    } const steps[] = {
        {peer, 1, 1, 1, true},
        {peer2, 2, 1, 2, true},
        {peer, 1, 0, 1, true},
        {peer2, 2, 0, 0, false},
    };
    for (const step &x : steps) {
        SCOPED_TRACE(x.aid * 10 + x.pm);
        ASSERT_EQ(pm(x.who, x.aid, x.pm), 1u);
        EXPECT_EQ(wal_ps_ap_sleep_sta_count(ap), x.count);
        EXPECT_EQ(held(), x.held);
    }
    /* In power save, as the transmit path asks: the station, and the BSS
     * peer while any station sleeps; an awake station not. */
    ASSERT_EQ(pm(peer, 1, 1), 1u);
    EXPECT_EQ(wal_ps_ap_peer_in_ps(peer), 1u);
    EXPECT_EQ(wal_ps_ap_peer_in_ps(peer2), 0u);
    EXPECT_EQ(wal_ps_ap_peer_in_ps(bss), 1u);
    EXPECT_EQ(wal_ps_ap_peer_in_ps(nullptr), 0u);
    ASSERT_EQ(pm(peer, 1, 0), 1u);
    EXPECT_EQ(wal_ps_ap_peer_in_ps(peer), 0u);
    EXPECT_EQ(wal_ps_ap_peer_in_ps(bss), 0u);
    std::vector<uint32_t> counts;
    for (uint32_t i = from; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(i, &r) &&
            strncmp(wlan_log_desc_at(r.desc_index)->fmt, "WAL_AP_PS_DBGID_SLEEP_STA_", 26) == 0)
            counts.push_back(r.args[2]);
    }
    EXPECT_EQ(counts, (std::vector<uint32_t>{1, 2, 1, 0, 1, 0}));
    /* A station that goes while asleep counts down as one waking. */
    ASSERT_EQ(pm(peer2, 2, 1), 1u);
    owner([&] { wal_ps_ap_peer_detach(peer2); });
    pump();
    EXPECT_EQ(wal_ps_ap_sleep_sta_count(ap), 0u);
    EXPECT_FALSE(held());
    owner([&] { wal_ps_ap_sleep_sta_dec(ap); });
    EXPECT_EQ(wal_ps_ap_sleep_sta_count(ap), 0u) << "never below 0";
    ap->bss_peer = nullptr;
}

/* Each station's machine: awake, asleep and asleep with its service
 * paused (the TWT adaptor's events 7 and 8, blocking when the period is
 * announced).  While paused and blocking every TID but 25-28 stays held
 * and the station's queue-cache entry says so; the vdev's sleeping count
 * moves only between awake and a sleeping state, from and back to what
 * another sleeping station makes it. */
TEST_F(WalPsAp, TheStationsMachineMovesBetweenAwakeAsleepAndPausedSleep)
{
    const uint8_t mac2[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};
    wal_peer *peer2 = create(ap, mac2);
    ASSERT_NE(peer2, nullptr);
    ASSERT_EQ(pm(peer2, 2, 1), 1u);
    const uint32_t base = wal_ps_ap_sleep_sta_count(ap);
    ASSERT_EQ(base, 1u);
    wal_tid *t0 = tid(peer, 0);
    wal_tid *t25 = tid(peer, 25);
    wal_tid *t28 = tid(peer, 28);
    wal_tid *t24 = tid(peer, 24);
    ASSERT_TRUE(t0 != nullptr && t25 != nullptr && t28 != nullptr && t24 != nullptr);
    auto held = [&](const wal_tid *t) { return (tp(t).pause_module_id_map & mod11()) != 0; };
    auto state = [&] {
        const wal_ps_buf_peer *c = wal_ps_ap_ctx_get(peer);
        return c != nullptr ? (int)wal_ps_buf_peer_sm_state(c) : -1;
    };
    auto twt = [&](uint32_t event, uint32_t word) {
        uint8_t d[AP_PS_EVT_DATA_BYTES] = {};
        memcpy(d, &word, sizeof word);
        owner([&] { ap_ps_peer_sm_post(peer, event, sizeof d, d); });
        pump();
    };
    constexpr int A = WAL_PS_BUF_PEER_ST_ACTIVE, S = WAL_PS_BUF_PEER_ST_SLEEP, P = WAL_PS_BUF_PEER_ST_PAUSED;
    struct step {
        const char *what;
        uint32_t event; /* 0: a frame with PM arg; 7 or 8: the TWT event with arg */
        uint32_t arg;
        int state;
        uint32_t count;      /* over base */
        bool low, mid, high; /* TIDs 0, 25 and 28, 24 held */
    } const steps[] = {
        {"PM 1 falls asleep", 0, 1, S, 1, true, true, true},
        {"PM 0 wakes", 0, 0, A, 0, false, false, false},
        {"PM 1 again", 0, 1, S, 1, true, true, true},
        {"a blocking pause keeps 25-28 open", 7, 1, P, 1, true, false, true},
        {"PM 1 while paused changes nothing", 0, 1, P, 1, true, false, true},
        {"PM 0 wakes from the paused sleep", 0, 0, A, 0, false, false, false},
        {"the pause outlasts the sleep: PM 1 pauses again", 0, 1, P, 1, true, false, true},
        {"PM 0", 0, 0, A, 0, false, false, false},
        {"the resume while awake ends it", 8, 0, A, 0, false, false, false},
        {"PM 1", 0, 1, S, 1, true, true, true},
        {"a blocking pause", 7, 1, P, 1, true, false, true},
        {"the resume holds everything again", 8, 0, S, 1, true, true, true},
        {"a pause that does not block releases all", 7, 0, P, 1, false, false, false},
        {"resume", 8, 0, S, 1, true, true, true},
        {"PM 0", 0, 0, A, 0, false, false, false},
        {"a pause while awake is only noted", 7, 1, A, 0, false, false, false},
        {"so PM 1 goes to the paused sleep, counted", 0, 1, P, 1, true, false, true},
        {"resume", 8, 0, S, 1, true, true, true},
        {"PM 0", 0, 0, A, 0, false, false, false},
        {"a pause while awake", 7, 1, A, 0, false, false, false},
        {"and its resume while awake", 8, 0, A, 0, false, false, false},
        {"so PM 1 is a plain sleep", 0, 1, S, 1, true, true, true},
        {"PM 0", 0, 0, A, 0, false, false, false},
    };
    for (const step &x : steps) {
        SCOPED_TRACE(x.what);
        if (x.event == 0)
            (void)pm(peer, 1, x.arg);
        else
            twt(x.event, x.arg);
        EXPECT_EQ(state(), x.state);
        EXPECT_EQ(wal_ps_ap_sleep_sta_count(ap), base + x.count);
        EXPECT_EQ(wal_ps_ap_peer_in_ps(peer), x.state != A ? 1u : 0u);
        EXPECT_EQ(held(t0), x.low);
        EXPECT_EQ(held(t25), x.mid);
        EXPECT_EQ(held(t28), x.mid);
        EXPECT_EQ(held(t24), x.high);
        EXPECT_EQ((qp(peer)->qpeer_flags & QPEER_F_PS_PAUSED) != 0, x.state == P);
    }
    /* A PS-Poll waits while the service is paused: nothing is granted. */
    t0->frq.num_mpdus = 1;
    ASSERT_EQ(pm(peer, 1, 1), 1u);
    twt(7, 1);
    ASSERT_EQ(state(), P);
    uint32_t r = 0;
    owner([&] { r = wal_ps_ap_pspoll(peer, 1); });
    pump();
    EXPECT_EQ(tp(t0).sendn_flags, 0u);
    /* Resumed, the next poll is answered with the frame. */
    twt(8, 0);
    owner([&] { r = wal_ps_ap_pspoll(peer, 1); });
    pump();
    EXPECT_EQ(r, 1u);
    EXPECT_EQ(tp(t0).sendn_flags, 48u);
    t0->frq.num_mpdus = 0;
    /* Detaching a sleeping station wakes it: the count returns to base. */
    owner([&] { wal_ps_ap_peer_detach(peer); });
    pump();
    EXPECT_EQ(state(), -1);
    EXPECT_EQ(wal_ps_ap_sleep_sta_count(ap), base);
    ASSERT_EQ(pm(peer2, 2, 0), 1u);
}

/* A station's frame (frame control fc, transmitter ta, len bytes) as the
 * receive side hands it to the power save. */
std::vector<uint8_t> station_frame(uint16_t fc, const uint8_t *ta, uint32_t len, uint16_t seq = 0, uint16_t qos = 0)
{
    std::vector<uint8_t> f(len < 32 ? 32 : len, 0);
    f[0] = (uint8_t)fc, f[1] = (uint8_t)(fc >> 8);
    memcpy(&f[4], kApMac, 6);
    memcpy(&f[10], ta, 6);
    memcpy(&f[16], kApMac, 6);
    f[22] = (uint8_t)(seq << 4), f[23] = (uint8_t)(seq >> 4);
    f[24] = (uint8_t)qos, f[25] = (uint8_t)(qos >> 8);
    f.resize(len);
    return f;
}

/* Which frames give a station's power state: data frames, and the
 * management frames that carry it when the station itself sent them; no
 * control frame, no frame of type/subtype 0xE0, no frame cut short.  The
 * station is woken each time by a data frame with PM 0. */
TEST_F(WalPsAp, AStationsFramesGiveItsPowerStateOnlyWhenTheyCarryItAndAreItsOwn)
{
    const uint8_t other[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x99};
    auto rx = [&](const std::vector<uint8_t> &f) {
        wal_peer_event evt;
        owner([&] {
            wal_ps_ap_rx_frame_event(&evt, f.data(), (uint32_t)f.size());
            wal_ps_buf_peer_rx_event_handler(peer, &evt);
        });
        pump();
    };
    struct row {
        const char *what;
        uint16_t fc;
        bool own;
        uint32_t len;
        uint32_t asleep;
    } const rows[] = {
        {"a QoS Null with PM 1", 0x11C8, true, 26, 1},
        {"a Null with PM 1", 0x1148, true, 24, 1},
        {"a data frame counts whoever the record names", 0x1108, false, 24, 1},
        {"an association request with PM 1", 0x1000, true, 24, 1},
        {"its own beacon with PM 1", 0x1080, true, 24, 1},
        {"a deauthentication with PM 1", 0x10C0, true, 24, 1},
        {"a beacon of another transmitter", 0x1080, false, 24, 0},
        {"a probe request carries no power state", 0x1040, true, 24, 0},
        {"nor an action frame", 0x10D0, true, 24, 0},
        {"nor a control frame", 0x10B4, true, 16, 0},
        {"type/subtype 0xE0 is ignored", 0x10E0, true, 24, 0},
        {"a Null cut short", 0x1148, true, 22, 0},
        {"a QoS Null without its QoS control", 0x11C8, true, 25, 0},
    };
    uint8_t own[6];
    (void)wal_peer_get_mac_addr_dbg(peer, own);
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        rx(station_frame(r.fc, r.own ? own : other, r.len));
        EXPECT_EQ(wal_ps_ap_peer_is_asleep(peer), r.asleep);
        rx(station_frame(0x0148, own, 24));
        EXPECT_EQ(wal_ps_ap_peer_is_asleep(peer), 0u);
    }
    /* A PS-Poll (its PM bit set, as every PS-Poll's) of the sleeping
     * station with its AID (0 here, the station has no WLAN peer) is
     * answered with a frame; one cut short is not. */
    wal_tid *t0 = tid(peer, 0);
    ASSERT_NE(t0, nullptr);
    t0->frq.num_mpdus = 1;
    rx(station_frame(0x1148, own, 24));
    ASSERT_EQ(wal_ps_ap_peer_is_asleep(peer), 1u);
    rx(station_frame(0x10A4, own, 15));
    EXPECT_EQ(tp(t0).sendn_flags, 0u);
    rx(station_frame(0x10A4, own, 16));
    EXPECT_EQ(tp(t0).sendn_flags, 48u);
    t0->frq.num_mpdus = 0;
    rx(station_frame(0x0148, own, 24));
    EXPECT_EQ(wal_ps_ap_peer_is_asleep(peer), 0u);
}

/* Off the owner thread a station's frames become power-save messages on
 * the owner (id 5, each of its type's size): 18 with the new PM bit, told
 * once per change, then 12 with the frame's fields for a QoS Null; the
 * owner then puts the station to sleep and takes the trigger. */
TEST_F(WalPsAp, AStationsFramesOffTheOwnerBecomeMessagesOfTheirTypesSize)
{
    wal_tid *t6 = tid(peer, 6);
    ASSERT_NE(t6, nullptr);
    param(peer, WAL_PS_AP_PARAM_UAPSD, 0xC0);
    t6->frq.num_mpdus = 1;
    uint8_t own[6];
    (void)wal_peer_get_mac_addr_dbg(peer, own);
    const std::vector<uint8_t> f = station_frame(0x11C8, own, 26, 0x123, 6);
    cmnos_thread_blk *const saved = pdev->owner;
    pdev->owner = cmnos_thread_get_by_id(kPauseOwner);
    ASSERT_NE(pdev->owner, nullptr);
    std::vector<msg> got;
    for (int i = 0; i < 2; i++) {
        on_thread(kBe, [&] {
            wal_peer_event evt;
            wal_ps_ap_rx_frame_event(&evt, f.data(), (uint32_t)f.size());
            wal_ps_buf_peer_rx_event_handler(peer, &evt);
        });
        for (msg &m : threads.take(kPauseOwner))
            if (m.id == WAL_PS_AP_MSG_ID)
                got.push_back(m);
    }
    pdev->owner = saved;
    ASSERT_EQ(got.size(), 3u);
    pdev->owner = cmnos_thread_get_by_id(kPauseOwner);
    uint8_t p[4];
    const uintptr_t who = (uintptr_t)peer;
    memcpy(p, &who, 4);
    EXPECT_EQ(got[0].payload, (std::vector<uint8_t>{18, 0, 0, 0, 0, 0, 0, 0, p[0], p[1], p[2], p[3], 1, 0, 0, 0}));
    /* Frame control 0x11C8, sequence control 0x1230; QoS control 6, no AID. */
    const std::vector<uint8_t> trig = {12,   0,    0,    0,    0,    0,    0, 0, p[0], p[1],
                                       p[2], p[3], 0xC8, 0x11, 0x30, 0x12, 6, 0, 0,    0};
    EXPECT_EQ(got[1].payload, trig);
    EXPECT_EQ(got[2].payload, trig);
    for (msg &m : got)
        owner([&] { wal_ps_ap_sa_msg_handler(nullptr, m.payload.data(), (uint16_t)m.payload.size()); });
    pump();
    EXPECT_EQ(wal_ps_ap_peer_is_asleep(peer), 1u);
    /* The trigger started a period of the one frame, its last. */
    EXPECT_EQ(tp(t6).sendn_flags & 4u, 4u);
    /* A message shorter than its type's size is ignored. */
    msg shortm = got[0];
    shortm.payload[12] = 0;
    owner([&] { wal_ps_ap_sa_msg_handler(nullptr, shortm.payload.data(), 15); });
    EXPECT_EQ(wal_ps_ap_peer_is_asleep(peer), 1u);
    owner([&] { wal_ps_ap_sa_msg_handler(nullptr, shortm.payload.data(), 16); });
    EXPECT_EQ(wal_ps_ap_peer_is_asleep(peer), 0u);
    t6->frq.num_mpdus = 0;
    /* A flood of PS-Polls into the owner's full queue: what finds no room
     * is counted and lost, and nothing stops. */
    (void)threads.take(kPauseOwner);
    const std::vector<uint8_t> poll = station_frame(0x10A4, own, 16);
    const uint32_t before = wal_ps_ap_msg_drops(), flood = kFifo + 64;
    on_thread(kBe, [&] {
        for (uint32_t i = 0; i < flood; i++) {
            wal_peer_event evt;
            wal_ps_ap_rx_frame_event(&evt, poll.data(), (uint32_t)poll.size());
            wal_ps_buf_peer_rx_event_handler(peer, &evt);
        }
    });
    uint32_t posted = 0;
    for (const msg &m : threads.take(kPauseOwner))
        posted += m.id == WAL_PS_AP_MSG_ID ? 1u : 0u;
    EXPECT_GT(posted, 0u);
    EXPECT_GT(wal_ps_ap_msg_drops() - before, 0u);
    EXPECT_EQ(wal_ps_ap_msg_drops() - before, flood - posted);
    pdev->owner = saved;
}

/* The owner's messages of a sleeping station: 17 unblocks the queues a
 * blocking pause held (TIDs back to free), 13 asks for a service period
 * (its delivery TID is granted), 19 says the station is out of sync (it
 * is taken awake); a message naming no station of the power save, or an
 * awake one, changes nothing. */
TEST_F(WalPsAp, TheOwnersMessagesUnblockStartAPeriodAndWakeAnOutOfSyncStation)
{
    wal_tid *t0 = tid(peer, 0);
    wal_tid *t6 = tid(peer, 6);
    ASSERT_TRUE(t0 != nullptr && t6 != nullptr);
    auto held = [&](const wal_tid *t) { return (tp(t).pause_module_id_map & mod11()) != 0; };
    auto send = [&](uint32_t type, void *who, uint32_t param = 0) {
        wal_ps_ap_cmd c = {type, 0, who, param, 0};
        owner([&] { wal_ps_ap_sa_msg_handler(nullptr, &c, (uint16_t)wal_ps_msg_size(type)); });
        pump();
    };
    auto state = [&] { return wal_ps_buf_peer_sm_state(wal_ps_ap_ctx_get(peer)); };
    wal_peer stray{};
    param(peer, WAL_PS_AP_PARAM_UAPSD, 0xC0);
    /* Awake: nothing to unblock, no period, nothing to wake. */
    for (uint32_t type : {WAL_PS_AP_MSG_UNBLOCK, WAL_PS_AP_MSG_SP_REQ, WAL_PS_AP_MSG_OUT_OF_SYNC})
        send(type, peer, 5);
    EXPECT_EQ(state(), WAL_PS_BUF_PEER_ST_ACTIVE);
    EXPECT_FALSE(held(t0));
    /* Asleep, then paused and blocking: 17 releases every TID; the
     * service stays paused. */
    ASSERT_EQ(pm(peer, 1, 1), 1u);
    uint8_t d[AP_PS_EVT_DATA_BYTES] = {1};
    owner([&] { ap_ps_peer_sm_post(peer, AP_PS_EVT_TWT_SP_START, sizeof d, d); });
    pump();
    ASSERT_TRUE(held(t0));
    send(WAL_PS_AP_MSG_UNBLOCK, &stray);
    EXPECT_TRUE(held(t0));
    send(WAL_PS_AP_MSG_UNBLOCK, peer);
    EXPECT_FALSE(held(t0));
    EXPECT_FALSE(held(t6));
    EXPECT_EQ(state(), WAL_PS_BUF_PEER_ST_PAUSED);
    d[0] = 0;
    owner([&] { ap_ps_peer_sm_post(peer, AP_PS_EVT_TWT_SP_END, sizeof d, d); });
    pump();
    ASSERT_EQ(state(), WAL_PS_BUF_PEER_ST_SLEEP);
    /* 13: a period of what VO holds, its one frame with EOSP. */
    t6->frq.num_mpdus = 1;
    send(WAL_PS_AP_MSG_SP_REQ, &stray, 5);
    EXPECT_EQ(tp(t6).sendn_flags, 0u);
    send(WAL_PS_AP_MSG_SP_REQ, peer, 5);
    EXPECT_EQ(tp(t6).sendn_flags & 4u, 4u);
    t6->frq.num_mpdus = 0;
    /* 19 wakes it: TIDs free, the sleeping count back to 0. */
    send(WAL_PS_AP_MSG_OUT_OF_SYNC, &stray);
    EXPECT_EQ(state(), WAL_PS_BUF_PEER_ST_SLEEP);
    send(WAL_PS_AP_MSG_OUT_OF_SYNC, peer);
    EXPECT_EQ(state(), WAL_PS_BUF_PEER_ST_ACTIVE);
    EXPECT_FALSE(held(t6));
    EXPECT_EQ(wal_ps_ap_sleep_sta_count(ap), 0u);
}

class WalPsApClock : public WalPsAp {
protected:
    void SetUp() override
    {
        kora_sim::set_virtual_clock(true);
        /* A waiting time of 0 means none: the clock starts away from it. */
        kora_sim::advance_ticks(kTicksPerMs * 100);
        WalPsAp::SetUp();
    }
    static constexpr uint64_t kTicksPerMs = 19200;
    void wait_ms(uint32_t ms) { kora_sim::advance_ticks(kTicksPerMs * ms); }
    uint32_t oos(uint32_t thresh)
    {
        uint32_t r = 0;
        owner([&] { r = wal_ps_ap_is_out_of_sync_sta(peer, thresh); });
        return r;
    }
};

/* A sleeping station whose buffered frames wait past the threshold is out
 * of sync; empty queues clear its waiting time; a station that takes
 * everything in service periods, or one awake, never is. */
TEST_F(WalPsApClock, BufferedFramesWaitingPastTheThresholdMakeTheStationOutOfSync)
{
    wal_tid *t = tid(peer, 3);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(oos(500), 0u) << "awake";
    t->frq.num_mpdus = 2;
    ASSERT_EQ(pm(peer, 5, 1), 1u);
    const uint32_t slept_at = (uint32_t)cmnos_time_ms();
    wait_ms(1000);
    /* The clock's millisecond conversion rounds each reading down, so a
     * second of ticks reads as 999 or 1000 ms depending on where it starts. */
    const uint32_t waited = (uint32_t)cmnos_time_ms() - slept_at;
    ASSERT_GE(waited, 999u);
    const uint32_t from = wlan_log_mem_written();
    EXPECT_EQ(oos(500), 1u);
    EXPECT_EQ(oos(2000), 0u);
    uint32_t logged = 0;
    for (uint32_t i = from; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(i, &r) &&
            strncmp(wlan_log_desc_at(r.desc_index)->fmt, "wal_ps_ap_is_out_of_sync_sta: AssocID=%d", 40) == 0) {
            logged++;
            ASSERT_EQ(r.nargs, 5u);
            EXPECT_EQ(r.args[0], 5u);
            EXPECT_EQ(r.args[2], waited);
            EXPECT_EQ(r.args[3], 500u);
            EXPECT_EQ(r.args[4], 2u);
        }
    }
    EXPECT_EQ(logged, 1u);
    /* Every category delivered in service periods: never out of sync. */
    param(peer, WAL_PS_AP_PARAM_UAPSD, 0x55);
    EXPECT_EQ(oos(500), 0u);
    param(peer, WAL_PS_AP_PARAM_UAPSD, 0);
    EXPECT_EQ(oos(500), 1u);
    /* Empty queues clear the waiting time: frames queued again wait from
     * their own enqueue, not from the first. */
    t->frq.num_mpdus = 0;
    EXPECT_EQ(oos(500), 0u);
    t->frq.num_mpdus = 1;
    EXPECT_EQ(oos(1), 0u);
    wal_ps_ap_cmd c = {WAL_PS_AP_CMD_PEER_ENQ, 0, peer, 0, 0};
    owner([&] { wal_ps_ap_sa_msg_handler(nullptr, &c, sizeof c); });
    wait_ms(400);
    EXPECT_EQ(oos(500), 0u);
    wait_ms(100);
    EXPECT_EQ(oos(500), 1u);
    t->frq.num_mpdus = 0;
    ASSERT_EQ(pm(peer, 5, 0), 1u);
    EXPECT_EQ(oos(0), 0u);
}

/* The end of a service period completed before the station's last
 * trigger arms the period again, twice in a row at most; a completion
 * after the trigger, or a third retry, arms nothing. */
TEST_F(WalPsApClock, AnEospOlderThanTheLastTriggerReArmsThePeriodTwiceThenGivesUp)
{
    param(peer, WAL_PS_AP_PARAM_UAPSD, 0x3);
    ASSERT_EQ(pm(peer, 1, 1), 1u);
    ASSERT_EQ(qos_null(peer, 0, 5), 1u);
    const uint32_t trig = (uint32_t)cmnos_time_ms();
    const uint32_t from = wlan_log_mem_written();
    uint32_t r[5] = {};
    owner([&] {
        r[0] = wal_ps_buf_peer_eosp_done(peer, trig - 1);
        r[1] = wal_ps_buf_peer_eosp_done(peer, trig - 1);
        r[2] = wal_ps_buf_peer_eosp_done(peer, trig - 1);
        r[3] = wal_ps_buf_peer_eosp_done(peer, trig - 1);
        r[4] = wal_ps_buf_peer_eosp_done(peer, trig);
    });
    EXPECT_EQ(std::vector<uint32_t>(r, r + 5), (std::vector<uint32_t>{1, 1, 0, 1, 0}))
        << "armed, armed, given up (the count starts again), armed, a completion after the trigger";
    std::vector<uint32_t> retried;
    for (uint32_t i = from; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec l;
        if (wlan_log_mem_read(i, &l) && strcmp(wlan_log_desc_at(l.desc_index)->fmt,
                                               "WAL_AP_PS_DBGID_COMPLETED_EOSP vdev_id | AssocID = %x retried %d") == 0)
            retried.push_back(l.args[1]);
    }
    EXPECT_EQ(retried, (std::vector<uint32_t>{1, 2, 1}));
    uint32_t awake = 9;
    owner([&] { awake = wal_ps_buf_peer_eosp_done(peer, trig - 1); });
    ASSERT_EQ(pm(peer, 1, 0), 1u);
    owner([&] { awake = wal_ps_buf_peer_eosp_done(peer, trig - 1); });
    EXPECT_EQ(awake, 0u) << "a station awake has no period";
}

}  // namespace

namespace {

/* Messages 0 to 3 of the owner: a vdev's context, then its stations' with
 * their AIDs.  A station's message under a vdev without a context, an AID
 * past the bitmap, an excluded peer and handles that are no vdev or peer
 * of the soc change nothing; freeing the vdev's context frees its
 * stations', a sleeping one woken first. */
TEST_F(WalPsAp, VdevAndStationContextsComeAndGoByMessagesZeroToThree)
{
    const auto msg = [&](uint32_t type, void *handle, uint32_t aid) {
        wal_ps_ap_cmd c = {type, 0, handle, aid, 0};
        owner([&] { wal_ps_ap_sa_msg_handler(nullptr, &c, (uint16_t)wal_ps_msg_size(type)); });
        pump();
    };
    const uint32_t use = wal_ps_ap_pdev_use(pdev);
    /* No vdev context yet: the station's attach is ignored. */
    msg(WAL_PS_AP_MSG_PEER_ATTACH, peer, 5);
    EXPECT_EQ(wal_ps_ap_ctx_get(peer), nullptr);
    /* Handles that are no vdev of the soc, a station vdev. */
    uint32_t not_a_vdev[64] = {};
    msg(WAL_PS_AP_MSG_VDEV_ATTACH, not_a_vdev, 0);
    msg(WAL_PS_AP_MSG_VDEV_ATTACH, sta, 0);
    EXPECT_EQ(wal_ps_ap_vdev_has_ctx(sta), 0u);
    EXPECT_EQ(wal_ps_ap_pdev_use(pdev), use);
    msg(WAL_PS_AP_MSG_VDEV_ATTACH, ap, 0);
    msg(WAL_PS_AP_MSG_VDEV_ATTACH, ap, 0);
    EXPECT_EQ(wal_ps_ap_vdev_has_ctx(ap), 1u);
    EXPECT_EQ(wal_ps_ap_pdev_use(pdev), use + 1) << "a second attach of the same vdev counts once";
    struct row {
        const char *name;
        void *handle;
        uint32_t aid, qflags;
        bool made;
    } const rows[] = {
        {"an AID past the bitmap", peer, WAL_PS_AP_AID_MAX + 1, 0, false},
        {"a 12-bit AID", peer, 4095, 0, false},
        {"a handle that is no peer", not_a_vdev, 5, 0, false},
        {"the BSS peer", ap->bss_peer, 5, 0, false},
        {"an excluded peer", peer, 5, 0x80u, false},
        {"a peer whose scheduling is suspended", peer, 5, QPEER_F_SCHED_SUSPENDED, false},
        {"the last AID of the bitmap", peer, WAL_PS_AP_AID_MAX, 0, true},
    };
    for (const row &x : rows) {
        SCOPED_TRACE(x.name);
        const uint32_t keep = qp(peer)->qpeer_flags;
        qp(peer)->qpeer_flags = keep | x.qflags;
        msg(WAL_PS_AP_MSG_PEER_ATTACH, x.handle, x.aid);
        qp(peer)->qpeer_flags = keep;
        const wal_ps_buf_peer *c = wal_ps_ap_ctx_get(peer);
        ASSERT_EQ(c != nullptr, x.made);
        if (c != nullptr) {
            EXPECT_EQ(c->aid, x.aid);
            EXPECT_EQ(wal_ps_buf_peer_sm_state(c), WAL_PS_BUF_PEER_ST_ACTIVE);
        }
        if (x.handle != nullptr && x.handle != not_a_vdev)
            EXPECT_EQ(wal_ps_ap_ctx_get(static_cast<wal_peer *>(x.handle)) != nullptr, x.made);
    }
    /* An awake station's attach again takes the new AID; asleep, its bit
     * is that AID's. */
    msg(WAL_PS_AP_MSG_PEER_ATTACH, peer, 9);
    ASSERT_NE(wal_ps_ap_ctx_get(peer), nullptr);
    EXPECT_EQ(wal_ps_ap_ctx_get(peer)->aid, 9u);
    wal_tid *t = tid(peer, 3);
    ASSERT_NE(t, nullptr);
    t->frq.num_mpdus = 1;
    ASSERT_EQ(pm(peer, 9, 1), 1u);
    uint8_t bm[256] = {};
    (void)wal_ps_ap_tim_update(ap, bm, sizeof bm);
    EXPECT_EQ(bm[1], 0x02u);
    /* Message 3 of a handle without a context, then the station's: it
     * wakes (its TIDs let go of module 11, the vdev's count back to 0)
     * and its context goes. */
    msg(WAL_PS_AP_MSG_PEER_DETACH, not_a_vdev, 0);
    EXPECT_EQ(wal_ps_ap_peer_is_asleep(peer), 1u);
    msg(WAL_PS_AP_MSG_PEER_DETACH, peer, 0);
    EXPECT_EQ(wal_ps_ap_ctx_get(peer), nullptr);
    EXPECT_EQ(wal_ps_ap_sleep_sta_count(ap), 0u);
    EXPECT_EQ(tp(t).pause_module_id_map & mod11(), 0u) << "its TIDs are let go";
    /* Freeing the vdev's context frees the stations' made under it. */
    msg(WAL_PS_AP_MSG_PEER_ATTACH, peer, 9);
    ASSERT_NE(wal_ps_ap_ctx_get(peer), nullptr);
    ASSERT_EQ(pm(peer, 9, 1), 1u);
    msg(WAL_PS_AP_MSG_VDEV_DETACH, ap, 0);
    EXPECT_EQ(wal_ps_ap_vdev_has_ctx(ap), 0u);
    EXPECT_EQ(wal_ps_ap_ctx_get(peer), nullptr);
    EXPECT_EQ(wal_ps_ap_sleep_sta_count(ap), 0u);
    EXPECT_EQ(tp(t).pause_module_id_map & mod11(), 0u);
    EXPECT_EQ(wal_ps_ap_pdev_use(pdev), use);
    /* With the vdev's context gone, the station's message is ignored
     * again. */
    msg(WAL_PS_AP_MSG_PEER_ATTACH, peer, 9);
    EXPECT_EQ(wal_ps_ap_ctx_get(peer), nullptr);
    t->frq.num_mpdus = 0;
}

}  // namespace

namespace {

/* Each state's handler says whether it consumed an event; with the debug
 * switch on, the changes between awake and asleep are logged. */
TEST_F(WalPsAp, EachStateConsumesItsOwnEventsAndLogsItsChangesWhenAsked)
{
    const auto count = [](uint32_t from, const char *fmt) {
        uint32_t n = 0;
        for (uint32_t s = from; s < wlan_log_mem_written(); s++) {
            wlan_log_mem_rec r;
            if (wlan_log_mem_read(s, &r) && strcmp(wlan_log_desc_at(r.desc_index)->fmt, fmt) == 0)
                n++;
        }
        return n;
    };
    const char *to_sleep = "PS_STATE_CHANGE wal_ps_buf_peer_state_active_event next state is sleep, next_state = %d "
                           "vdev_id | assoc_id = %x peer_enabled = %d";
    const char *to_active = "PS_STATE_CHANGE wal_ps_buf_peer_state_sleep_doze_event next state is active vdev_id | "
                            "assoc_id = %d peer_enabled = %d";
    uint32_t from = wlan_log_mem_written();
    ASSERT_EQ(pm(peer, 3, 1), 1u);
    ASSERT_EQ(pm(peer, 3, 0), 1u);
    EXPECT_EQ(count(from, to_sleep) + count(from, to_active), 0u) << "silent with the switch off";
    wal_ps_buf_peer_debug = 1;
    from = wlan_log_mem_written();
    ASSERT_EQ(pm(peer, 3, 1), 1u);
    ASSERT_EQ(pm(peer, 3, 0), 1u);
    wal_ps_buf_peer_debug = 0;
    EXPECT_EQ(count(from, to_sleep), 1u);
    EXPECT_EQ(count(from, to_active), 1u);

    auto *c = const_cast<wal_ps_buf_peer *>(wal_ps_ap_ctx_get(peer));
    ASSERT_NE(c, nullptr);
    using handler = int (*)(void *, uint16_t, uint16_t, void *);
    struct row {
        const char *name;
        handler h;
        uint32_t state; /* the state it runs in */
        uint16_t event;
        int consumed;
    } const rows[] = {
        {"awake: send complete", wal_ps_buf_peer_state_active_event, WAL_PS_BUF_PEER_ST_ACTIVE, 1, 0},
        {"awake: send-N complete", wal_ps_buf_peer_state_active_event, WAL_PS_BUF_PEER_ST_ACTIVE, 2, 0},
        {"awake: event 3", wal_ps_buf_peer_state_active_event, WAL_PS_BUF_PEER_ST_ACTIVE, 3, 0},
        {"awake: event 5", wal_ps_buf_peer_state_active_event, WAL_PS_BUF_PEER_ST_ACTIVE, 5, 0},
        {"awake: unblock", wal_ps_buf_peer_state_active_event, WAL_PS_BUF_PEER_ST_ACTIVE, 9, 0},
        {"awake: past the events", wal_ps_buf_peer_state_active_event, WAL_PS_BUF_PEER_ST_ACTIVE, 200, 0},
        {"awake: a trigger", wal_ps_buf_peer_state_active_event, WAL_PS_BUF_PEER_ST_ACTIVE, 4, 1},
        {"awake: a period request", wal_ps_buf_peer_state_active_event, WAL_PS_BUF_PEER_ST_ACTIVE, 6, 1},
        {"asleep: event 3", wal_ps_buf_peer_state_sleep_doze_event, WAL_PS_BUF_PEER_ST_SLEEP, 3, 0},
        {"asleep: event 5", wal_ps_buf_peer_state_sleep_doze_event, WAL_PS_BUF_PEER_ST_SLEEP, 5, 1},
        {"asleep: past the events", wal_ps_buf_peer_state_sleep_doze_event, WAL_PS_BUF_PEER_ST_SLEEP, 200, 0},
        {"paused: a trigger", wal_ps_buf_peer_state_paused_event, WAL_PS_BUF_PEER_ST_PAUSED, 4, 0},
        {"paused: send complete", wal_ps_buf_peer_state_paused_event, WAL_PS_BUF_PEER_ST_PAUSED, 1, 0},
        {"paused: event 5", wal_ps_buf_peer_state_paused_event, WAL_PS_BUF_PEER_ST_PAUSED, 5, 0},
        {"paused: a pause", wal_ps_buf_peer_state_paused_event, WAL_PS_BUF_PEER_ST_PAUSED, 7, 0},
    };
    for (const row &x : rows) {
        SCOPED_TRACE(x.name);
        if (x.state != WAL_PS_BUF_PEER_ST_ACTIVE)
            ASSERT_EQ(pm(peer, 3, 1), 1u);
        if (x.state == WAL_PS_BUF_PEER_ST_PAUSED) {
            uint8_t d[AP_PS_EVT_DATA_BYTES] = {1};
            owner([&] { ap_ps_peer_sm_post(peer, AP_PS_EVT_TWT_SP_START, sizeof d, d); });
            pump();
        }
        ASSERT_EQ(wal_ps_buf_peer_sm_state(c), x.state);
        int r = -1;
        uint8_t data[WAL_PS_BUF_PEER_EVT_MAX_BYTES] = {};
        owner([&] { r = x.h(c, x.event, 0, data); });
        pump();
        EXPECT_EQ(r, x.consumed);
        EXPECT_EQ(wal_ps_buf_peer_sm_state(c), x.state) << "no change for these events";
        if (x.state == WAL_PS_BUF_PEER_ST_PAUSED) {
            uint8_t d[AP_PS_EVT_DATA_BYTES] = {};
            owner([&] { ap_ps_peer_sm_post(peer, AP_PS_EVT_TWT_SP_END, sizeof d, d); });
            pump();
        }
        if (x.state != WAL_PS_BUF_PEER_ST_ACTIVE)
            ASSERT_EQ(pm(peer, 3, 0), 1u);
    }
}

}  // namespace

namespace {

/* While the vdev's service is suspended (its group frames after a DTIM
 * beacon) a PS-Poll's answer waits; the resume serves it.  Only changes
 * count, and another vdev's suspend holds nothing of this one. */
TEST_F(WalPsAp, APollWaitsWhileTheVdevsServiceIsSuspendedAndTheResumeAnswersIt)
{
    wal_tid *t16 = tid(peer, 16);
    ASSERT_NE(t16, nullptr);
    t16->frq.num_mpdus = 1;
    ASSERT_EQ(pm(peer, 1, 1), 1u);
    auto poll = [&] {
        owner([&] { (void)wal_ps_ap_pspoll(peer, 1); });
        pump();
    };
    const auto cmd = [&](uint32_t command, void *vdev) {
        wal_ps_ap_cmd c = {command, 0, vdev, 1, 0};
        owner([&] { wal_ps_ap_sa_msg_handler(nullptr, &c, sizeof c); });
        pump();
    };
    /* The station vdev's suspend is not this vdev's. */
    cmd(WAL_PS_AP_CMD_CAB_START, sta);
    cmd(WAL_PS_AP_CMD_CAB_START, ap);
    cmd(WAL_PS_AP_CMD_CAB_START, ap);
    EXPECT_EQ(wal_ps_ap_is_paused(ap), 1u);
    EXPECT_EQ(wal_ps_ap_pause_stats_get()->pauses, 2u) << "the second suspend of ap changes nothing";
    poll();
    EXPECT_EQ(tp(t16).sendn_flags, 0u) << "the answer waits";
    ASSERT_NE(wal_ps_ap_ctx_get(peer), nullptr);
    EXPECT_NE(wal_ps_ap_ctx_get(peer)->flags & WAL_PS_BUF_F_POLL_PEND, 0u);
    /* The station vdev's resume serves nothing here; ap's does. */
    cmd(WAL_PS_AP_CMD_CAB_DONE, sta);
    EXPECT_EQ(tp(t16).sendn_flags, 0u);
    cmd(WAL_PS_AP_CMD_CAB_DONE, ap);
    EXPECT_EQ(wal_ps_ap_is_paused(ap), 0u);
    EXPECT_EQ(tp(t16).sendn_flags, 48u);
    EXPECT_EQ(wal_ps_ap_ctx_get(peer)->flags & WAL_PS_BUF_F_POLL_PEND, 0u);
    cmd(WAL_PS_AP_CMD_CAB_DONE, ap);
    EXPECT_EQ(wal_ps_ap_pause_stats_get()->resumes, 2u) << "the second resume of ap changes nothing";
    sendn_done(t16);
    ASSERT_EQ(pm(peer, 1, 0), 1u);
    t16->frq.num_mpdus = 0;
}

}  // namespace

namespace {

/* A station that stops answering (the transmit completion's no-response
 * event, delivered to the registration its context made) is taken as
 * asleep: its TIDs are held for module 11 and the vdev counts it, until
 * a frame of its own says it is awake.  The end of a send-N and nothing
 * else ends a grant; a context that is gone hears no more. */
TEST_F(WalPsAp, ExcessRetriesTakeAStationAsleepUntilItsOwnFrameWakesIt)
{
    wal_tid *t0 = tid(peer, 0);
    ASSERT_NE(t0, nullptr);
    const auto deliver = [&](uint32_t event, uint32_t word) {
        /* The event's record: its id, the high word, the pause value. */
        const uint32_t evt[3] = {event, 0, word};
        owner([&] { wal_peer_notify_event(peer, evt, event); });
        for (msg &m : threads.take(kPauseOwner))
            if (m.id == WAL_PEER_EVT_MSG_ID)
                owner([&] { wal_peer_event_msg_hdlr(nullptr, m.payload.data(), (uint16_t)m.payload.size()); });
        pump();
    };
    const auto null_frame = [&](bool pm_bit) {
        std::vector<uint8_t> f(24, 0);
        f[0] = 0x48;
        f[1] = (uint8_t)(0x01 | (pm_bit ? 0x10 : 0));
        (void)wal_peer_get_mac_addr_dbg(peer, f.data() + 10);
        wal_peer_event evt;
        owner([&] {
            wal_ps_ap_rx_frame_event(&evt, f.data(), (uint32_t)f.size());
            wal_ps_buf_peer_rx_event_handler(peer, &evt);
        });
        pump();
    };
    /* Without a context nothing is registered: the event changes nothing. */
    deliver(WAL_PEER_EVT_NO_RESP, 1);
    EXPECT_EQ(wal_ps_ap_peer_is_asleep(peer), 0u);
    /* A host parameter makes it an awake context. */
    param(peer, WAL_PS_AP_PARAM_MAX_SP, 0);
    pump();
    ASSERT_NE(wal_ps_ap_ctx_get(peer), nullptr);
    ASSERT_EQ(wal_ps_ap_peer_is_asleep(peer), 0u);
    const uint32_t base = wal_ps_ap_sleep_sta_count(ap);
    deliver(WAL_PEER_EVT_NO_RESP, 1);
    EXPECT_EQ(wal_ps_ap_peer_is_asleep(peer), 1u);
    EXPECT_EQ(tp(t0).pause_module_id_map & mod11(), mod11());
    EXPECT_EQ(wal_ps_ap_sleep_sta_count(ap), base + 1);
    /* More of them, and its frames that say it sleeps, change nothing. */
    deliver(WAL_PEER_EVT_NO_RESP, 1);
    null_frame(true);
    EXPECT_EQ(wal_ps_ap_peer_is_asleep(peer), 1u);
    EXPECT_EQ(wal_ps_ap_sleep_sta_count(ap), base + 1);
    /* Another event id at the send-N handler is an error, nothing more. */
    const uint32_t mark = wlan_log_mem_written();
    wal_peer_event other{};
    other.event = WAL_PEER_EVT_NO_RESP;
    owner([&] { wal_ps_ap_send_complete_event(peer, &other); });
    EXPECT_EQ(logs_since(mark, "error: no WAL_PEER_EVENT_SEND_COMPLETE for BUF_STA").size(), 1u);
    EXPECT_EQ(wal_ps_ap_peer_is_asleep(peer), 1u);
    /* Its own frame without the bit wakes it. */
    null_frame(false);
    EXPECT_EQ(wal_ps_ap_peer_is_asleep(peer), 0u);
    EXPECT_EQ(tp(t0).pause_module_id_map & mod11(), 0u);
    EXPECT_EQ(wal_ps_ap_sleep_sta_count(ap), base);
    /* Gone: the registration goes with the context. */
    owner([&] { wal_ps_ap_peer_detach(peer); });
    pump();
    deliver(WAL_PEER_EVT_NO_RESP, 1);
    EXPECT_EQ(wal_ps_ap_ctx_get(peer), nullptr);
    EXPECT_EQ(tp(t0).pause_module_id_map & mod11(), 0u);
}

}  // namespace

namespace {

/* A station may be sent to while it may sleep inside its TWT service
 * periods and while a send-N serves one of its non-empty queues. */
TEST_F(WalPsAp, AStationIsInItsTransmitWindowInsideItsServicePeriodOrWhileAGrantServesIt)
{
    wal_tid *t16 = tid(peer, 16);
    ASSERT_NE(t16, nullptr);
    const auto twt = [&](uint32_t event) {
        uint8_t d[AP_PS_EVT_DATA_BYTES] = {};
        owner([&] { ap_ps_peer_sm_post(peer, event, sizeof d, d); });
        pump();
    };
    const auto in_window = [&] {
        uint32_t r = 0;
        owner([&] { r = wal_ps_ap_in_tx_window(peer); });
        return r;
    };
    EXPECT_EQ(in_window(), 0u) << "no context";
    twt(AP_PS_EVT_TWT_SP_START);
    EXPECT_EQ(in_window(), 0u) << "a period of a station without a context";
    ASSERT_EQ(pm(peer, 1, 1), 1u);
    EXPECT_EQ(in_window(), 0u) << "asleep, outside any period";
    const uint32_t counted = wal_ps_ap_in_tx_window_count();
    twt(AP_PS_EVT_TWT_SP_START);
    EXPECT_EQ(in_window(), 1u);
    twt(AP_PS_EVT_TWT_SP_END);
    EXPECT_EQ(in_window(), 0u);
    EXPECT_EQ(wal_ps_ap_in_tx_window_count(), counted + 1);
    /* A PS-Poll's grant of TID 16 serves it while frames wait there. */
    t16->frq.num_mpdus = 2;
    owner([&] { (void)wal_ps_ap_pspoll(peer, 1); });
    pump();
    ASSERT_EQ(state(t16), TX_PAUSE_SEND_N);
    EXPECT_EQ(in_window(), 1u);
    t16->frq.num_mpdus = 0;
    EXPECT_EQ(in_window(), 0u) << "the served queue is empty";
    t16->frq.num_mpdus = 1;
    sendn_done(t16);
    ASSERT_EQ(pm(peer, 1, 0), 1u);
    t16->frq.num_mpdus = 0;
}

}  // namespace

namespace {

/* A station the connection pause already knows in power save starts
 * asleep when its context is made, unless it is migrating or its deletion
 * is confirmed. */
TEST_F(WalPsAp, AStationKnownAsleepStartsAsleepUnlessItIsMigratingOrGoing)
{
    const auto msg = [&](uint32_t type, void *handle, uint32_t aid) {
        wal_ps_ap_cmd c = {type, 0, handle, aid, 0};
        owner([&] { wal_ps_ap_sa_msg_handler(nullptr, &c, (uint16_t)wal_ps_msg_size(type)); });
        pump();
    };
    wal_tid *t0 = tid(peer, 0);
    ASSERT_NE(t0, nullptr);
    msg(WAL_PS_AP_MSG_VDEV_ATTACH, ap, 0);
    struct row {
        const char *name;
        uint8_t ps_state;
        uint32_t qflags;
        uint32_t asleep;
    } const rows[] = {
        {"awake", 0, 0, 0},
        {"known asleep", 1, 0, 1},
        {"known asleep but migrating", 1, QPEER_F_MIGRATING, 0},
    };
    for (const row &x : rows) {
        SCOPED_TRACE(x.name);
        const uint32_t keep = qp(peer)->qpeer_flags;
        peer->pause.ps_state = x.ps_state;
        qp(peer)->qpeer_flags = keep | x.qflags;
        msg(WAL_PS_AP_MSG_PEER_ATTACH, peer, 4);
        qp(peer)->qpeer_flags = keep;
        peer->pause.ps_state = 0;
        ASSERT_NE(wal_ps_ap_ctx_get(peer), nullptr);
        EXPECT_EQ(wal_ps_ap_peer_is_asleep(peer), x.asleep);
        EXPECT_EQ(wal_ps_ap_sleep_sta_count(ap), x.asleep);
        EXPECT_EQ(tp(t0).pause_module_id_map & mod11(), x.asleep ? mod11() : 0u);
        msg(WAL_PS_AP_MSG_PEER_DETACH, peer, 0);
        ASSERT_EQ(wal_ps_ap_ctx_get(peer), nullptr);
        EXPECT_EQ(tp(t0).pause_module_id_map & mod11(), 0u);
    }
    msg(WAL_PS_AP_MSG_VDEV_DETACH, ap, 0);
}

}  // namespace

namespace {

/* An EMLSR station's forced power state reaches the owner as message 18,
 * of its type's size, from another thread, and there takes the station
 * asleep and awake as its own PM bit would; other peers are refused. */
TEST_F(WalPsAp, AForcedPowerStateOfAStationReachesTheOwnerAsMessage18)
{
    wal_tid *t0 = tid(peer, 0);
    ASSERT_NE(t0, nullptr);
    cmnos_thread_blk *const saved = pdev->owner;
    pdev->owner = cmnos_thread_get_by_id(kPauseOwner);
    ASSERT_NE(pdev->owner, nullptr);
    const auto force_elsewhere = [&](wal_peer *p, uint32_t pm) {
        uint32_t r = 0;
        on_thread(kBe, [&] { r = wal_ps_ap_emlsr_peer_force_pm_state(p, pm); });
        for (msg &m : threads.take(kPauseOwner)) {
            if (m.id != WAL_PS_AP_MSG_ID)
                continue;
            uint32_t type = 0;
            memcpy(&type, m.payload.data(), sizeof type);
            EXPECT_EQ(type, WAL_PS_AP_MSG_PM_CHANGE);
            EXPECT_EQ(m.payload.size(), wal_ps_msg_size(WAL_PS_AP_MSG_PM_CHANGE));
            owner([&] { wal_ps_ap_sa_msg_handler(nullptr, m.payload.data(), (uint16_t)m.payload.size()); });
        }
        pump();
        return r;
    };
    const uint32_t mark = wlan_log_mem_written();
    EXPECT_EQ(force_elsewhere(peer, 1), 1u);
    EXPECT_EQ(wal_ps_ap_peer_is_asleep(peer), 1u);
    EXPECT_EQ(tp(t0).pause_module_id_map & mod11(), mod11());
    EXPECT_EQ(logs_since(mark, "wal_ps_ap_emlsr_peer_force_pm_state pm_state = %d ").size(), 1u);
    EXPECT_EQ(force_elsewhere(peer, 0), 1u);
    EXPECT_EQ(wal_ps_ap_peer_is_asleep(peer), 0u);
    EXPECT_EQ(tp(t0).pause_module_id_map & mod11(), 0u);
    /* The BSS peer, a station vdev's peer and no peer are refused. */
    EXPECT_EQ(force_elsewhere(ap->bss_peer, 1), 0u);
    wal_peer *sp = create(sta, kApMac);
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(force_elsewhere(sp, 1), 0u);
    EXPECT_EQ(force_elsewhere(nullptr, 1), 0u);
    EXPECT_EQ(wal_ps_ap_vdev_any_asleep(ap), 0u);
    pdev->owner = saved;
}

}  // namespace

namespace {

/* The pdev's record keeps a bit per vdev with station contexts, each
 * change posted to the offload layer as message 6 {set, bit}; pdev event
 * 0x10000 holds the record's vdevs (sub-type 1, only the bits not yet
 * held are posted) and lets go of them (sub-type 2, not those whose
 * service is suspended); the handler is registered with the pdev's first
 * vdev context and goes with its last. */
TEST_F(WalPsAp, ThePdevHoldsAndLetsGoOfItsVdevsWithStationContextsOnItsEvent)
{
    cmnos_thread_blk *const saved = pdev->owner;
    pdev->owner = cmnos_thread_get_by_id(kPauseOwner);
    ASSERT_NE(pdev->owner, nullptr);
    (void)threads.take(kPauseOwner);
    const auto msg = [&](uint32_t type, void *handle, uint32_t aid) {
        wal_ps_ap_cmd c = {type, 0, handle, aid, 0};
        owner([&] { wal_ps_ap_sa_msg_handler(nullptr, &c, (uint16_t)wal_ps_msg_size(type)); });
    };
    /* The message-6 bitmaps posted since the last call: {set, bitmap}. The
     * pdev events delivered meanwhile (message 14) run on the owner. */
    const auto posted = [&]() {
        std::vector<std::vector<uint32_t>> out;
        std::vector<stand_in::msg> got = threads.take(kPauseOwner);
        for (size_t i = 0; i < got.size(); i++) {
            const stand_in::msg m = got[i];
            if (m.id == WAL_PDEV_EVT_MSG_ID) {
                owner(
                    [&] { wal_pdev_event_msg_handler(nullptr, (void *)m.payload.data(), (uint16_t)m.payload.size()); });
                for (stand_in::msg &n : threads.take(kPauseOwner))
                    got.push_back(n);
                continue;
            }
            if (m.id != WAL_PS_MSG_ID_OFFLD)
                continue;
            EXPECT_EQ(m.payload.size(), wal_ps_msg_size(WAL_PS_MSG_TID_BITMAP));
            uint32_t w[4] = {};
            memcpy(w, m.payload.data(), std::min(sizeof w, m.payload.size()));
            EXPECT_EQ(w[0], WAL_PS_MSG_TID_BITMAP);
            out.push_back({w[2], w[3]});
        }
        return out;
    };
    const auto hold_event = [&](uint8_t sub) {
        wal_pdev_event e{};
        e.payload[0] = sub;
        owner([&] { wal_pdev_notify_event(pdev, &e, WAL_PDEV_EVT_PS_HOLD); });
        return posted();
    };
    using bits = std::vector<std::vector<uint32_t>>;
    const uint32_t apbit = 1u << ap->vdev_id;
    EXPECT_EQ(wal_event_handler_find(pdev, wal_ps_ap_pdev_event, nullptr, 0), nullptr);
    msg(WAL_PS_AP_MSG_VDEV_ATTACH, ap, 0);
    EXPECT_NE(wal_event_handler_find(pdev, wal_ps_ap_pdev_event, nullptr, 0), nullptr);
    EXPECT_EQ(posted(), bits{}) << "a vdev without station contexts has no bit";
    EXPECT_EQ(hold_event(WAL_PS_AP_HOLD_SET), bits{});
    /* Its first station context adds the vdev's bit, a second changes
     * nothing. */
    msg(WAL_PS_AP_MSG_PEER_ATTACH, peer, 5);
    wal_peer *other = create(ap, kMonMac);
    ASSERT_NE(other, nullptr);
    msg(WAL_PS_AP_MSG_PEER_ATTACH, other, 6);
    EXPECT_EQ(posted(), (bits{{1, apbit}}));
    EXPECT_EQ(wal_ps_ap_pdev_tid_bitmap(pdev), apbit);
    /* Held once; a second hold posts nothing new. */
    uint32_t state = 0;
    EXPECT_EQ(hold_event(WAL_PS_AP_HOLD_SET), (bits{{1, apbit}}));
    EXPECT_EQ(wal_ps_ap_pdev_held(pdev, &state), apbit);
    EXPECT_EQ(state, WAL_PS_AP_HOLD_SET);
    EXPECT_EQ(hold_event(WAL_PS_AP_HOLD_SET), bits{});
    /* Another sub-type changes nothing. */
    EXPECT_EQ(hold_event(7), bits{});
    /* While the vdev's service is suspended the release leaves it held. */
    owner([&] { wal_ps_ap_pause(ap, 0); });
    EXPECT_EQ(hold_event(WAL_PS_AP_HOLD_RELEASE), bits{});
    EXPECT_EQ(wal_ps_ap_pdev_held(pdev, &state), apbit);
    EXPECT_EQ(state, WAL_PS_AP_HOLD_RELEASE);
    owner([&] { wal_ps_ap_resume(ap, 0); });
    EXPECT_EQ(hold_event(WAL_PS_AP_HOLD_RELEASE), (bits{{0, apbit}}));
    EXPECT_EQ(wal_ps_ap_pdev_held(pdev, nullptr), 0u);
    /* The last station context takes the bit out; the vdev's detach
     * unregisters the handler. */
    msg(WAL_PS_AP_MSG_PEER_DETACH, peer, 0);
    EXPECT_EQ(posted(), bits{});
    msg(WAL_PS_AP_MSG_PEER_DETACH, other, 0);
    EXPECT_EQ(posted(), (bits{{0, apbit}}));
    EXPECT_EQ(wal_ps_ap_pdev_tid_bitmap(pdev), 0u);
    msg(WAL_PS_AP_MSG_PEER_ATTACH, peer, 5);
    msg(WAL_PS_AP_MSG_VDEV_DETACH, ap, 0);
    EXPECT_EQ(posted(), (bits{{1, apbit}, {0, apbit}}));
    EXPECT_EQ(wal_event_handler_find(pdev, wal_ps_ap_pdev_event, nullptr, 0), nullptr);
    EXPECT_EQ(hold_event(WAL_PS_AP_HOLD_SET), bits{});
    pdev->owner = saved;
}

}  // namespace

namespace {

/* A sleeping station's frame completions (peer event 0x20000, registered
 * with its send-N completions while it sleeps): a sent QoS Data frame of
 * a delivery-enabled TID with End Of Service Period ends the period; a
 * PS-Poll that came while the answer to the one before was on its way is
 * not taken as answered by that answer's completion, and the send-N's end
 * answers it; a failed frame changes nothing; a null peer is logged. */
TEST_F(WalPsApClock, AFramesCompletionEndsThePeriodAndLeavesAPollThatCameDuringItsSend)
{
    wal_tid *t0 = tid(peer, 0);
    wal_tid *t16 = tid(peer, 16);
    ASSERT_NE(t0, nullptr);
    ASSERT_NE(t16, nullptr);
    /* The event as the transmit completion publishes it: the MAC's
     * completion time (µs, two words), the caller's value, the TID
     * number, frame control | QoS control << 16. */
    const auto done = [&](wal_peer *p, uint16_t fc, uint16_t qos, uint8_t) {
        wal_peer_event e{};
        e.event = WAL_PEER_EVT_TX_FRAME;
        const uint32_t words[5] = {0x89ABCDEFu, 0x1234u, 0, qos & 0xFu, (uint32_t)fc | (uint32_t)qos << 16};
        memcpy(e.payload, words, sizeof words);
        owner([&] { wal_ps_ap_tx_done(p, &e); });
        pump();
    };
    const auto poll = [&]() {
        owner([&] { (void)wal_ps_ap_pspoll(peer, 1); });
        pump();
    };
    const char *eosp =
        "WAL_AP_PS_DBGID_COMPLETED_EOSP vdev_id | AssocID = %x tx_comp_ts = %u last_rx_trigger_time = %u";
    const char *resp = "WAL_AP_PS_DBGID_PSPOLL_RESP vdev_id = %x AssocID = %x ";
    /* Registered only while asleep. */
    EXPECT_EQ(wal_peer_event_find(peer, nullptr, wal_ps_ap_tx_done), nullptr);
    t16->frq.num_mpdus = 2;
    ASSERT_EQ(pm(peer, 1, 1), 1u);
    EXPECT_NE(wal_peer_event_find(peer, nullptr, wal_ps_ap_tx_done), nullptr);

    /* The first poll is granted; the second comes while its answer goes. */
    poll();
    ASSERT_EQ(tp(t16).sendn_flags, 50u);
    wait_ms(5);
    poll();
    ASSERT_NE(wal_ps_ap_ctx_get(peer)->flags & WAL_PS_BUF_F_POLL_PEND, 0u);
    wait_ms(5);
    uint32_t mark = wlan_log_mem_written();
    done(peer, 0x2288, 0, 0);
    EXPECT_NE(wal_ps_ap_ctx_get(peer)->flags & WAL_PS_BUF_F_POLL_PEND, 0u)
        << "the first answer's completion is no answer to the second poll";
    t16->frq.num_mpdus = 1;
    sendn_done(t16);
    EXPECT_EQ(logs_since(mark, resp).size(), 1u);
    EXPECT_EQ(tp(t16).sendn_flags, 48u) << "the second poll gets the last frame";
    t16->frq.num_mpdus = 0;
    sendn_done(t16);

    /* A service period of one frame: a completion of a frame that is not
     * QoS Data leaves it, the QoS Data frame with EOSP ends it. */
    param(peer, WAL_PS_AP_PARAM_UAPSD, 0x03);
    t0->frq.num_mpdus = 1;
    EXPECT_EQ(qos_null(peer, 0, 8), 1u);
    ASSERT_NE(wal_ps_ap_ctx_get(peer)->flags & WAL_PS_BUF_F_SP_ACTIVE, 0u);
    mark = wlan_log_mem_written();
    wait_ms(2);
    done(peer, 0x2208, 0x10, 1);
    EXPECT_TRUE(logs_since(mark, eosp).empty());
    EXPECT_NE(wal_ps_ap_ctx_get(peer)->flags & WAL_PS_BUF_F_SP_ACTIVE, 0u);
    done(peer, 0x2288, 0x14, 0);
    EXPECT_TRUE(logs_since(mark, eosp).empty()) << "TID 4 does not deliver";
    done(peer, 0x2288, 0x10, 0);
    EXPECT_EQ(logs_since(mark, eosp).size(), 1u);
    EXPECT_EQ(wal_ps_ap_ctx_get(peer)->flags & WAL_PS_BUF_F_SP_ACTIVE, 0u);

    mark = wlan_log_mem_written();
    done(nullptr, 0x88, 0, 0);
    EXPECT_EQ(logs_since(mark, "wal_peer is NULL").size(), 1u);
    t0->frq.num_mpdus = 0;
    ASSERT_EQ(pm(peer, 1, 0), 1u);
    EXPECT_EQ(wal_peer_event_find(peer, nullptr, wal_ps_ap_tx_done), nullptr);
}

}  // namespace

namespace {

/* The stations' contexts come from the pdev's pool, one per peer its
 * configuration supports: every one of them may sleep, the one past them
 * is refused without touching another's, and a context freed makes room;
 * a row of no pool is not freed. */
/* A pdev configured for more stations than a fixed table would hold. */
class WalPsApManyPeers : public WalPsAp {
protected:
    void configure() override
    {
        WalPsAp::configure();
        res.put(WAL_RES_OFF_PEERS, 100);
        cfg.max_peers = 100;
    }
};

TEST_F(WalPsApManyPeers, EveryPeerThePdevSupportsHasAContextFromItsPool)
{
    owner([&] { ASSERT_EQ(wal_ps_ap_vdev_attach(ap), 1u); });
    const uint32_t n = wal_ps_pool_count(pdev, 0);
    ASSERT_EQ(n, 100u);
    EXPECT_GE(wal_ps_pool_count(pdev, 1), (uint32_t)ap->vdev_id + 1u);
    /* Stations the queue cache does not know: only their handles count. */
    std::vector<wal_peer> st(n + 1);
    for (wal_peer &p : st) {
        p.vdev = ap;
        p.pdev = pdev;
        p.sw_peer_id = WAL_SW_PEER_ID_NONE;
    }
    for (uint32_t i = 0; i < n; i++)
        owner([&] { EXPECT_EQ(wal_ps_ap_peer_attach(&st[i], 1 + i % WAL_PS_AP_AID_MAX), 1u) << i; });
    for (uint32_t i = 0; i < n; i++)
        ASSERT_NE(wal_ps_ap_ctx_get(&st[i]), nullptr) << i;
    owner([&] { EXPECT_EQ(wal_ps_ap_peer_attach(&st[n], 7), 0u) << "the pool is full"; });
    EXPECT_EQ(wal_ps_ap_ctx_get(&st[n]), nullptr);
    EXPECT_EQ(wal_ps_ap_ctx_get(&st[0])->aid, 1u);
    /* A row of no pool is not freed; one freed makes room. */
    wal_ps_buf_peer outside{};
    outside.peer = &st[1];
    owner([&] { wal_ps_ctx_free(nullptr, &outside, &st[1]); });
    EXPECT_EQ(outside.peer, &st[1]);
    owner([&] { wal_ps_ap_peer_detach(&st[n / 2]); });
    EXPECT_EQ(wal_ps_ap_ctx_get(&st[n / 2]), nullptr);
    owner([&] { EXPECT_EQ(wal_ps_ap_peer_attach(&st[n], 7), 1u); });
    ASSERT_NE(wal_ps_ap_ctx_get(&st[n]), nullptr);
    EXPECT_EQ(wal_ps_ap_ctx_get(&st[n])->aid, 7u);
    owner([&] {
        for (wal_peer &p : st)
            wal_ps_ap_peer_detach(&p);
        wal_ps_ap_vdev_detach(ap);
    });
    for (wal_peer &p : st)
        EXPECT_EQ(wal_ps_ap_ctx_get(&p), nullptr);
}

}  // namespace

namespace {

/* A multi-link station with two links on this chip, both on the
 * access-point vdev: link 0 is the fixture's peer (the primary link),
 * link 1 a second peer.  The multi-link record is laid by hand and taken
 * off both entries again on tear-down. */
class WalPsApMl : public WalPsAp {
protected:
    wal_peer *peer2 = nullptr;
    wal_ml_peer ml{};
    wal_ml_peer_mlo mlo{};
    cmnos_thread_blk *saved_owner = nullptr;
    void SetUp() override
    {
        WalPsAp::SetUp();
        if (HasFatalFailure())
            return;
        static const uint8_t kMac2[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};
        peer2 = create(ap, kMac2);
        ASSERT_NE(peer2, nullptr);
        qp(peer2)->type_flags |= QPEER_T_QOS;
        EXPECT_EQ(wal_peer_assoc_tx_block(peer2, 0), WAL_TX_PAUSE_POSTED);
        pump();
        ml.mlo = &mlo;
        wal_ml_peer_id_set(&ml, 3);
        const uint32_t chip = platform_mlo_this_chip_id() & 7u;
        wal_peer *links[2] = {peer, peer2};
        for (uint32_t i = 0; i < 2; i++) {
            ml.links[i].link_word = WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE | chip << WAL_ML_LINK_CHIP_SHIFT |
                                    (i + 1) << WAL_ML_LINK_HW_SHIFT | (i == 0 ? WAL_ML_LINK_MASTER : 0u);
            ml.links[i].peer_word = links[i]->sw_peer_id;
            qcache_peer *e = qp(links[i]);
            e->ml_peer = &ml;
            e->qpeer_flags |= QPEER_F_ML_LINK;
            e->type_flags = (e->type_flags & ~(3u << QPEER_T_ML_LINK_IDX_SHIFT)) | i << QPEER_T_ML_LINK_IDX_SHIFT;
        }
        for (uint32_t i = 2; i < WAL_ML_MAX_LINKS; i++)
            ml.links[i].peer_word = WAL_SW_PEER_ID_NONE;
        saved_owner = pdev->owner;
        pdev->owner = cmnos_thread_get_by_id(kPauseOwner);
        (void)threads.take(kPauseOwner);
    }
    void TearDown() override
    {
        for (wal_peer *p : {peer, peer2}) {
            qcache_peer *e = p != nullptr ? qp(p) : nullptr;
            if (e != nullptr && e->ml_peer == &ml) {
                e->ml_peer = nullptr;
                e->qpeer_flags &= ~QPEER_F_ML_LINK;
            }
        }
        if (saved_owner != nullptr)
            pdev->owner = saved_owner;
        WalPsAp::TearDown();
    }
    /* The power states the record holds: {asleep bits, known bits}. */
    std::pair<uint32_t, uint32_t> record() const
    {
        return {mlo.ps_link_pm & WAL_ML_PS_LINK_PM_MASK, mlo.ps_link_pm >> WAL_ML_PS_LINK_KNOWN_SHIFT & 0xFu};
    }
    /* The frame with PM bit of link peer p (AID aid) on the owner; the
     * multi-link forwards it posts are kept for forwards(), the pause
     * requests it makes are served. */
    uint32_t pm(wal_peer *p, uint32_t aid, uint32_t bit)
    {
        uint32_t r = 0;
        owner([&] { r = wal_ps_ap_peer_pm_update(p, aid, bit); });
        for (stand_in::msg &m : threads.take(kPauseOwner)) {
            if (m.id == WAL_PS_MSG_ID_OFFLD)
                posted.push_back(m);
            else if (m.id == WAL_TX_PAUSE_REQ_MSG_ID)
                owner([&] { wal_tx_pause_req_dispatch(nullptr, m.payload.data(), (uint16_t)m.payload.size()); });
        }
        pump();
        return r;
    }
    std::vector<stand_in::msg> posted;
    /* The multi-link forwards posted since the last call: {peer, pm, origin}. */
    std::vector<std::tuple<void *, uint32_t, uint32_t>> forwards()
    {
        std::vector<std::tuple<void *, uint32_t, uint32_t>> out;
        std::vector<stand_in::msg> got;
        got.swap(posted);
        for (const stand_in::msg &m : got) {
            uint32_t type = 0;
            if (m.id != WAL_PS_MSG_ID_OFFLD || m.payload.size() < 4)
                continue;
            memcpy(&type, m.payload.data(), 4);
            if (type != WAL_PS_MSG_ML_PM_FWD)
                continue;
            EXPECT_EQ(m.payload.size(), wal_ps_msg_size(WAL_PS_MSG_ML_PM_FWD));
            void *subject = nullptr;
            wal_ps_ap_ml_fwd f{};
            memcpy(&subject, m.payload.data() + WAL_PS_MSG_HEAD_BYTES, sizeof subject);
            memcpy(&f, m.payload.data() + WAL_PS_MSG_HEAD_BYTES + sizeof subject, sizeof f);
            out.emplace_back(subject, f.pm, f.origin);
        }
        return out;
    }
    static uint32_t link_state(const wal_ml_peer *m, uint32_t i)
    {
        uint32_t st = 0xFF;
        return wal_ml_ps_link_state(m, &m->links[i], &st) ? st : 0xFFu;
    }
};

/* Each link's machine records its own link's power state in the
 * multi-link record, which the link selection reads; a change heard on
 * the link that is not primary goes to the primary link as message 11,
 * one heard on the primary link stays there. */
TEST_F(WalPsApMl, EachLinkRecordsItsPowerStateAndTheOtherLinkForwardsItsChangesToThePrimary)
{
    using fwd = std::vector<std::tuple<void *, uint32_t, uint32_t>>;
    EXPECT_EQ(record(), std::make_pair(0u, 0u));
    EXPECT_EQ(link_state(&ml, 1), 0u) << "a link without a recorded state reads its pdev's";

    ASSERT_EQ(pm(peer2, 2, 1), 1u);
    EXPECT_EQ(record(), std::make_pair(2u, 2u));
    EXPECT_EQ(link_state(&ml, 1), WAL_PS_STATE_PS);
    EXPECT_EQ(link_state(&ml, 0), 0u);
    EXPECT_EQ(forwards(), (fwd{{peer2, 1u, 0u}}));
    EXPECT_EQ(wal_ps_ap_ml_sta_awake(peer2), 1u) << "link 0 of this chip reads its pdev's state, awake";

    ASSERT_EQ(pm(peer, 1, 1), 1u);
    EXPECT_EQ(record(), std::make_pair(3u, 3u));
    EXPECT_EQ(forwards(), fwd{}) << "the primary link forwards nothing";
    EXPECT_EQ(wal_ps_ap_ml_sta_awake(peer2), 0u);

    ASSERT_EQ(pm(peer, 1, 0), 1u);
    EXPECT_EQ(record(), std::make_pair(2u, 3u));
    EXPECT_EQ(wal_ps_ap_ml_sta_awake(peer2), 1u);
    EXPECT_EQ(wal_ml_peer_get_link_pm_bitmap(&ml, nullptr), 1u) << "only link 0 can take frames";

    ASSERT_EQ(pm(peer2, 2, 0), 1u);
    EXPECT_EQ(record(), std::make_pair(0u, 3u));
    EXPECT_EQ(forwards(), (fwd{{peer2, 0u, 0u}}));
    EXPECT_EQ(wal_ml_peer_get_link_pm_bitmap(&ml, nullptr), 3u);

    /* A peer that is no link records and forwards nothing. */
    qcache_peer *e = qp(peer2);
    e->qpeer_flags &= ~QPEER_F_ML_LINK;
    EXPECT_EQ(wal_ps_ap_ml_update_ps_state(peer2, 1), 0u);
    EXPECT_EQ(wal_ps_ap_ml_pm_forward(peer2, 1, 0), 0u);
    EXPECT_EQ(record(), std::make_pair(0u, 3u));
    e->qpeer_flags |= QPEER_F_ML_LINK;
}

/* A sleeping link's traffic-indication bit follows the station: frames
 * waiting on the TIDs its PS-Polls serve, on any link of this chip, set
 * it only while no link of the station is known awake. */
TEST_F(WalPsApMl, ASleepingLinksBitIsSetOnlyWhileNoLinkOfTheStationIsAwake)
{
    wal_tid *t0 = tid(peer, 0);
    ASSERT_NE(t0, nullptr);
    uint8_t bm[WAL_PS_AP_TIM_BYTES] = {};
    const auto bit = [&](uint32_t aid) {
        memset(bm, 0, sizeof bm);
        owner([&] { (void)wal_ps_ap_tim_update(ap, bm, sizeof bm); });
        return bm[aid / 8] >> (aid % 8) & 1u;
    };
    ASSERT_EQ(pm(peer, 1, 0), 0u) << "link 0 is known awake";
    ASSERT_EQ(pm(peer2, 2, 1), 1u);
    t0->frq.num_mpdus = 2;
    EXPECT_EQ(wal_ps_ap_ml_tids_pending(peer2, 0), 1u) << "link 0's frames are the station's";
    EXPECT_EQ(wal_ps_ap_ml_tids_pending(peer2, 0x900u), 0u) << "TIDs 0 and 3 deliver in service periods";
    EXPECT_EQ(bit(2), 0u) << "the station takes them awake on link 0";
    ASSERT_EQ(pm(peer, 1, 1), 1u);
    EXPECT_EQ(bit(2), 1u);
    EXPECT_EQ(bit(1), 1u);
    t0->frq.num_mpdus = 0;
    EXPECT_EQ(bit(2), 0u);
    ASSERT_EQ(pm(peer, 1, 0), 1u);
    ASSERT_EQ(pm(peer2, 2, 0), 1u);
}

/* The transmit links are chosen again when a link falls asleep and no
 * awake link carries the station's traffic while another awake one could;
 * a change on a link that does not carry it, with the traffic carried, is
 * not logged. */
TEST_F(WalPsApMl, ALinkFallingAsleepWithTheTrafficMovesItToAnAwakeLink)
{
    const char *update = "tlt_dbg: update_ps_state: ml_peer_id:%d, sw_peer_id=%u, new_pm=%u, "
                         "active_link_bitmap=0x%x, tlt_bitmap=0x%x, num_active_links=%u";
    const char *reselect = "tlt_dbg trigger_master_tlt_selection ml_peer_id:%d, sw_peer_id=%u, peer_link_idx=%u";
    struct row {
        const char *name;
        uint32_t tlt;          /* TID 0's transmit links */
        uint32_t logged;       /* update lines when link 0 falls asleep */
        uint32_t reselections; /* selections that follow */
    };
    const row rows[] = {
        {"link 0 alone carries it, link 1 awake", 0x1u, 1, 1},
        {"both carry it: link 1 still does", 0x3u, 1, 0},
        {"link 1 carries it", 0x2u, 0, 0},
    };
    /* Both links' contexts, awake. */
    for (wal_peer *p : {peer, peer2}) {
        ASSERT_EQ(pm(p, p == peer ? 1u : 2u, 1), 1u);
        ASSERT_EQ(pm(p, p == peer ? 1u : 2u, 0), 1u);
    }
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        mlo.ps_link_pm = 0x3u << WAL_ML_PS_LINK_KNOWN_SHIFT;
        mlo.tlt_state[0] = r.tlt;
        const uint32_t mark = wlan_log_mem_written();
        ASSERT_EQ(pm(peer, 1, 1), 1u);
        const std::vector<wlan_log_mem_rec> l = logs_since(mark, update);
        ASSERT_EQ(l.size(), r.logged);
        if (!l.empty()) {
            EXPECT_EQ(l[0].args[0], 3u);
            EXPECT_EQ(l[0].args[1], (uint32_t)peer->sw_peer_id);
            EXPECT_EQ(l[0].args[2], 1u);
            EXPECT_EQ(l[0].args[3], 2u) << "link 1 is the awake one";
            EXPECT_EQ(l[0].args[4], r.tlt);
            EXPECT_EQ(l[0].args[5], 1u);
        }
        EXPECT_EQ(logs_since(mark, reselect).size(), r.reselections);
        ASSERT_EQ(pm(peer, 1, 0), 1u);
    }
    mlo.tlt_state[0] = 0;
}

}  // namespace
