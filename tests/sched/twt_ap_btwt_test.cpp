/*
 * Broadcast TWT on the access point in process: the host's schedules and
 * their countdowns as the beacons announce them, stations joining and
 * leaving, and what is refused.  Each beacon's element is read back octet
 * by octet; the records the element builder posts to the scheduler thread
 * run after the beacon, as they would there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sched/twt_ap_internal.h"
#include "tests/support/twt_ap_rig.h"

namespace {

using namespace twt_rig;

/* The schedule of the tests: interval 102400 µs (100 x 2^10), 8192 µs. */
constexpr uint32_t kIntvl = 102400, kMant = 100, kDura = 8192;
/* A station that may join broadcast schedules (capability bit 2) and
 * use trigger-enabled ones. */
constexpr uint32_t kBtwtCaps = 0x4u | TWT_PEER_CAP_TRIG_TWT;

class TwtBtwt : public Rig {
protected:
    void up(uint32_t mode = 2)
    {
        ap_up();
        vdev_mode(mode);
    }
    /* Station i asks to join; its answer is acknowledged. */
    twt_setup_details join(uint32_t i, const breq &r)
    {
        const size_t n = g_sent.size();
        rx_frame(i, bsetup_body(r));
        EXPECT_EQ(g_sent.size(), n + 1) << "one answer";
        if (g_sent.size() != n + 1)
            return {};
        complete(n, 0);
        return setup_of(n);
    }
};

TEST_F(TwtBtwt, HostScheduleIsOneSetOfTheBeaconsElement)
{
    up();
    btwt_add(1, kIntvl, kMant, kDura);
    ASSERT_NE(bsession(1), nullptr);
    const std::vector<uint8_t> ie = beacon();
    /* The target wake time: 32768 µs after the beacon reference, bits 10-25. */
    const uint64_t twt = (g_bcn_ref_us + 32768) & ~0x3FFull;
    const uint16_t t16 = (uint16_t)(twt >> 10);
    const std::vector<uint8_t> want = {216,
                                       10,
                                       0x08, /* broadcast negotiation */
                                       0x28,
                                       0x28, /* Accept, last set, exponent 10 */
                                       (uint8_t)t16,
                                       (uint8_t)(t16 >> 8), /* TWT bits 10-25 */
                                       32,                  /* 8192 µs in 256 µs units */
                                       100,
                                       0, /* mantissa */
                                       0x08,
                                       0xFF}; /* id 1, persistence 255 */
    EXPECT_EQ(ie, want);
    EXPECT_TRUE(g_posted.empty());
}

TEST_F(TwtBtwt, TeardownIsAnnouncedForItsPersistenceThenTheSessionGoes)
{
    up();
    btwt_add(1, kIntvl, kMant, kDura);
    btwt_del(1, 3);
    std::vector<uint32_t> persist;
    for (int b = 0; b < 4; b++) {
        const auto sets = bsets(beacon());
        ASSERT_EQ(sets.size(), 1u) << "beacon " << b;
        EXPECT_EQ(sets[0].cmd, (uint32_t)TWT_CMD_REJECT);
        EXPECT_EQ(sets[0].id, 1u);
        persist.push_back(sets[0].persistence);
    }
    EXPECT_EQ(persist, (std::vector<uint32_t>{3, 2, 1, 0}));
    ASSERT_NE(bsession(1), nullptr) << "the session stays until the announcement ends";
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_TRUE(beacon().empty()) << "the fifth beacon carries no element";
    EXPECT_EQ(bsession(1), nullptr);
    EXPECT_EQ(twt_rig::log_count(seq, "ap_btwt_session_free: session id:%d"), 1u);
    EXPECT_TRUE(beacon().empty());
}

TEST_F(TwtBtwt, UpdateShowsOldAndNewThenTheNewSetApplies)
{
    up();
    btwt_add(1, kIntvl, kMant, kDura);
    /* The new schedule: twice the interval, half the duration. */
    btwt_add(1, 2 * kIntvl, kMant, kDura / 2, 2);
    std::vector<uint32_t> persist;
    for (int b = 0; b < 3; b++) {
        const auto sets = bsets(beacon());
        ASSERT_EQ(sets.size(), 2u) << "beacon " << b;
        for (const bset &s : sets)
            EXPECT_EQ(s.cmd, (uint32_t)TWT_CMD_ALTERNATE);
        EXPECT_EQ(sets[0].exp, 10u) << "old set first";
        EXPECT_EQ(sets[0].dur, 32u);
        EXPECT_EQ(sets[1].exp, 11u) << "then the new one";
        EXPECT_EQ(sets[1].dur, 16u);
        EXPECT_EQ(sets[0].last, 0u);
        EXPECT_EQ(sets[1].last, 1u);
        EXPECT_EQ(sets[0].persistence, sets[1].persistence);
        persist.push_back(sets[0].persistence);
    }
    EXPECT_EQ(persist, (std::vector<uint32_t>{2, 1, 0}));
    EXPECT_EQ(bsession(1)->cur.wake_intvl_us, kIntvl) << "old parameters in force while announced";
    for (int b = 0; b < 2; b++) {
        const auto sets = bsets(beacon());
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0].cmd, (uint32_t)TWT_CMD_ACCEPT);
        EXPECT_EQ(sets[0].persistence, 255u);
        EXPECT_EQ(sets[0].exp, 11u);
    }
    twt_ap_btwt_session_t *bs = bsession(1);
    ASSERT_NE(bs, nullptr);
    EXPECT_EQ(bs->cur.wake_intvl_us, 2 * kIntvl);
    EXPECT_EQ(bs->cur.wake_dura_us, kDura / 2);
}

TEST_F(TwtBtwt, ApplyThatFindsNoRoomIsPostedAgainByTheNextBeacon)
{
    up();
    btwt_add(1, kIntvl, kMant, kDura);
    btwt_add(1, 2 * kIntvl, kMant, kDura, 0);
    EXPECT_EQ(bsets(beacon()).size(), 2u);
    g_post_status = 1;
    EXPECT_EQ(bsets(beacon())[0].cmd, (uint32_t)TWT_CMD_ACCEPT);
    EXPECT_EQ(bsession(1)->cur.wake_intvl_us, kIntvl) << "nothing reached the scheduler thread";
    g_post_status = 0;
    EXPECT_EQ(bsets(beacon())[0].cmd, (uint32_t)TWT_CMD_ACCEPT);
    EXPECT_EQ(bsession(1)->cur.wake_intvl_us, 2 * kIntvl);
}

/* The persistence rules, for a teardown (with the limit) and an update. */
TEST_F(TwtBtwt, PersistenceChecks)
{
    struct row {
        const char *name;
        uint32_t running; /* a teardown countdown already running from this persistence, 0xFF none */
        uint32_t next;
        bool refused;
        const char *log;
    };
    const row rows[] = {
        {"255 for a teardown", 0xFF, 255, true, "ap_btwt_check_persist error: b_twt_persistence(%u) > 254"},
        {"254 for a teardown", 0xFF, 254, false, nullptr},
        {"running 10 lowered to 5", 9, 5, true, "ap_btwt_check_persist error: reducing more than 1, cur=%u, new=%u"},
        {"running 10 lowered to 9", 9, 9, false, nullptr},
        {"running 10 raised to 20", 9, 20, false, nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        up();
        btwt_add(1, kIntvl, kMant, kDura);
        if (r.running != 0xFF) {
            btwt_del(1, r.running);
            ASSERT_EQ(bsession(1)->countdown, r.running + 1);
        }
        const uint32_t before = bsession(1)->countdown;
        const uint32_t seq = wlan_log_mem_written();
        btwt_del(1, r.next);
        EXPECT_EQ(bsession(1)->countdown, r.refused ? before : r.next + 1);
        if (r.log != nullptr)
            EXPECT_EQ(twt_rig::log_count(seq, r.log), 1u);
    }
}

/* Host requests the tables cannot hold are refused and change nothing. */
TEST_F(TwtBtwt, HostRequestsOutsideTheTablesAreRefused)
{
    struct row {
        const char *name;
        uint32_t id, intvl, mant, dura;
    };
    const row rows[] = {
        {"id 32", 32, kIntvl, kMant, kDura},
        {"id 255", 255, kIntvl, kMant, kDura},
        {"duration 0", 2, kIntvl, kMant, 0},
        {"duration not in 256 µs units", 2, kIntvl, kMant, 1000},
        {"interval not the mantissa times a power of two", 2, 102401, kMant, kDura},
        {"interval not above the duration", 2, 8192, 1, 8192},
    };
    up();
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        btwt_add(r.id, r.intvl, r.mant, r.dura);
        EXPECT_EQ(twt_ap_vdev_of(&vdev)->btwt_count, 0u);
        EXPECT_EQ(twt_ap_vdev_of(&vdev)->btwt_bitmap, 0u);
        EXPECT_TRUE(beacon().empty());
    }
    const uint32_t seq = wlan_log_mem_written();
    btwt_del(40, 0);
    EXPECT_EQ(twt_rig::log_count(seq, "ap_btwt_session == NULL, session_id=%d"), 1u);
}

/* 32 schedules, each announcing an update (two sets each), do not fit one
 * element: it stops at its one-octet length, and the schedules left out
 * keep their countdowns for a later beacon. */
TEST_F(TwtBtwt, ElementNeverPassesItsLengthOrBuffer)
{
    up();
    for (uint32_t id = 0; id < 32; id++)
        btwt_add(id, kIntvl, kMant, kDura);
    EXPECT_EQ(twt_ap_vdev_of(&vdev)->btwt_count, 32u);
    for (uint32_t id = 0; id < 32; id++)
        btwt_add(id, 2 * kIntvl, kMant, kDura, 5);
    uint8_t buf[AP_BTWT_IE_BUF_BYTES + 16];
    memset(buf, 0xA5, sizeof buf);
    uint32_t r = 0;
    run([&] { r = ap_btwt_update_ie(&vdev, buf); });
    ASSERT_EQ(r, 1u);
    for (size_t i = AP_BTWT_IE_BUF_BYTES; i < sizeof buf; i++)
        EXPECT_EQ(buf[i], 0xA5) << "octet " << i << " past the buffer";
    const std::vector<uint8_t> ie(buf, buf + 2 + buf[1]);
    const auto sets = bsets(ie);
    ASSERT_EQ(sets.size(), 28u) << "28 sets of 9 octets fill the length";
    EXPECT_EQ(sets.back().last, 1u);
    for (size_t i = 0; i + 1 < sets.size(); i++)
        EXPECT_EQ(sets[i].last, 0u);
    for (uint32_t id = 0; id < 32; id++)
        EXPECT_EQ(bsession(id)->countdown, id < 14 ? 5u : 6u) << "id " << id;
}

/* Each schedule runs the broadcast machine of its MAC: created into
 * active, through deleting into deleted, every change logged under the
 * machine's module with the vdev and the schedule's id; a deleted
 * schedule's record goes back to its pool and its SPs stop. */
TEST_F(TwtBtwt, ScheduleMachineFromCreationToDeletion)
{
    static const char *const kChange =
        "[SM:ChgSta] CurS:%x->NxtS:%x mod_id/inst/evt_q=%x vapid=%d ext1/2/3=0x%x/0x%x/0x%x";
    auto changes = [](uint32_t seq) {
        std::vector<std::pair<uint32_t, uint32_t>> v;
        for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
            wlan_log_mem_rec r;
            if (wlan_log_mem_read(i, &r) && strcmp(wlan_log_desc_at(r.desc_index)->fmt, kChange) == 0 && r.nargs == 7 &&
                r.args[2] >> 24 == 78u) {
                EXPECT_EQ(r.args[3], 1u) << "the vdev";
                EXPECT_EQ(r.args[4] & 0xFFu, 5u) << "the schedule's id";
                v.emplace_back(r.args[0], r.args[1]);
            }
        }
        return v;
    };
    using tr = std::pair<uint32_t, uint32_t>;
    up();
    sta(0, kBtwtCaps);
    /* Far more rounds than the pool holds schedules. */
    for (int round = 0; round < 150; round++) {
        SCOPED_TRACE(round);
        uint32_t seq = wlan_log_mem_written();
        btwt_add(5, kIntvl, kMant, kDura);
        ASSERT_NE(bsession(5), nullptr) << "the pool has the record back";
        EXPECT_EQ(changes(seq), (std::vector<tr>{{TWT_BS_INIT, TWT_BS_ACTIVE}}));
        if (round == 0) {
            breq j;
            j.id = 5;
            ASSERT_EQ(join(0, j).sets[0].setup_cmd, (uint32_t)TWT_CMD_ACCEPT);
            advance(bsession(5)->cur.target_wake_time - g_tsf_us);
            EXPECT_NE(tpeer(0)->flags & TWT_PEER_F_IN_SP, 0u);
        }
        seq = wlan_log_mem_written();
        btwt_del(5, 0);
        EXPECT_EQ(bsets(beacon())[0].persistence, 0u);
        EXPECT_TRUE(beacon().empty());
        EXPECT_EQ(bsession(5), nullptr);
        EXPECT_EQ(changes(seq), (std::vector<tr>{{TWT_BS_ACTIVE, TWT_BS_DELETING}, {TWT_BS_DELETING, TWT_BS_DELETED}}));
        EXPECT_EQ(ap_btwt_is_member(tpeer(0), 5), 0u);
        EXPECT_EQ(tpeer(0)->flags & TWT_PEER_F_IN_SP, 0u) << "out of the SP with the schedule";
    }
    /* No timer of a deleted schedule runs on. */
    const uint32_t seq = wlan_log_mem_written();
    advance(10 * kIntvl);
    EXPECT_EQ(twt_rig::log_count(seq, "ap_twt_txpz_arbiter peer_twt_flags = 0x%x"), 0u);
}

TEST_F(TwtBtwt, StationAskingForIdZeroGetsTheLowestFreeIdAndBecomesAMember)
{
    up();
    btwt_add(1, kIntvl, kMant, kDura);
    btwt_add(3, kIntvl, kMant, kDura);
    sta(0, kBtwtCaps);
    const twt_setup_details a = join(0, breq{});
    EXPECT_EQ(a.twt_ie.flags & TWT_IE_F_BROADCAST, (uint32_t)TWT_IE_F_BROADCAST);
    EXPECT_EQ(a.sets[0].setup_cmd, (uint32_t)TWT_CMD_ACCEPT);
    EXPECT_EQ(a.sets[0].btwt_id, 2u);
    EXPECT_EQ(g_sent.back().ctx, (uint32_t)TWT_AP_CTX_BTWT_ACCEPT);
    twt_ap_btwt_session_t *bs = bsession(2);
    ASSERT_NE(bs, nullptr);
    EXPECT_EQ(bs->members, 1u);
    EXPECT_EQ(ap_btwt_is_member(tpeer(0), 2), 1u);
    /* The beacon now names members in the new schedule. */
    const auto sets = bsets(beacon());
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[2].id, 2u);
    EXPECT_EQ(sets[2].sched, 1u);
    EXPECT_EQ(sets[0].sched, 0u);
}

/* The schedule a station's request makes: without a target wake time
 * its SPs start 32768 µs after a beacon, on a 1024 µs boundary; with one
 * they start at the station's time, bits 10-25 of the TSF replaced; its
 * trigger and flow types are the request's. */
TEST_F(TwtBtwt, AStationsScheduleTakesItsRequest)
{
    struct row {
        const char *name;
        uint32_t cmd;
        uint16_t twt16;
        bool trigger;
    };
    const row rows[] = {
        {"request without a time", TWT_CMD_REQUEST, 0, false},
        {"suggested time", TWT_CMD_SUGGEST, 0x1234, false},
        {"trigger-enabled", TWT_CMD_REQUEST, 0, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        up();
        sta(0, kBtwtCaps);
        breq q;
        q.cmd = r.cmd;
        q.trigger = r.trigger;
        std::vector<uint8_t> body = bsetup_body(q);
        body[8] = (uint8_t)r.twt16;
        body[9] = (uint8_t)(r.twt16 >> 8);
        rx_frame(0, body);
        ASSERT_EQ(g_sent.size(), 1u);
        ASSERT_EQ(setup_of(0).sets[0].setup_cmd, (uint32_t)TWT_CMD_ACCEPT);
        twt_ap_btwt_session_t *bs = bsession(1);
        ASSERT_NE(bs, nullptr);
        EXPECT_EQ(bs->cur.flags & TWT_BP_F_HOST, 0u);
        EXPECT_EQ((bs->cur.flags & TWT_BP_F_TRIGGER) != 0, r.trigger);
        EXPECT_EQ(bs->cur.wake_intvl_us, kIntvl);
        EXPECT_EQ(bs->cur.wake_dura_us, kDura);
        if (r.cmd == TWT_CMD_REQUEST) {
            EXPECT_EQ(bs->cur.twt_offset_us, 32768u);
            EXPECT_EQ(bs->cur.target_wake_time, (g_bcn_ref_us + 32768) & ~0x3FFull);
        } else {
            EXPECT_EQ(bs->cur.twt_offset_us, 0xFFFFFFFFu) << "the station's own time";
            EXPECT_EQ((bs->cur.target_wake_time >> 10) & 0xFFFF, r.twt16);
            EXPECT_EQ(bs->cur.target_wake_time >> 26, g_tsf_us >> 26);
        }
    }
}

/* The host's TWT offset is taken when its top octet is 0xFE; otherwise
 * the schedule starts 32768 µs after a beacon. */
TEST_F(TwtBtwt, TheHostsOffsetMarkedWith0xFe)
{
    struct row {
        uint32_t offset, used;
    };
    const row rows[] = {{0xFE004000u, 0x4000u}, {0x00004000u, 32768u}, {0xFE000000u, 0u}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.offset);
        TearDown();
        SetUp();
        up();
        twt_ap_event e{};
        e.kind = TWT_AP_EVT_ADD_DIALOG;
        e.a = &vdev;
        e.u.add.p.dialog_id = 2;
        e.u.add.p.setup_cmd = TWT_CMD_ACCEPT;
        e.u.add.p.wake_intvl_us = kIntvl;
        e.u.add.p.mantissa = (uint16_t)kMant;
        e.u.add.p.wake_dura_us = kDura;
        e.u.add.p.twt_offset_us = r.offset;
        e.u.add.flags = TWT_AP_ADD_F_BROADCAST;
        post(e, sizeof(e.u.add));
        twt_ap_btwt_session_t *bs = bsession(2);
        ASSERT_NE(bs, nullptr);
        EXPECT_EQ(bs->cur.twt_offset_us, r.used);
        EXPECT_EQ(bs->cur.target_wake_time, (g_bcn_ref_us + r.used) & ~0x3FFull);
    }
}

TEST_F(TwtBtwt, JoinsAreRefusedWithReject)
{
    struct row {
        const char *name;
        uint32_t caps;
        uint32_t mode;
        breq r;
        bool answered;
    };
    breq rtwt;
    rtwt.recommendation = 4;
    breq no_request;
    no_request.request = false;
    breq trig;
    trig.trigger = true;
    const row rows[] = {
        {"restricted TWT from a peer without it", kBtwtCaps, 3, rtwt, true},
        {"restricted TWT in mode 2", kBtwtCaps | TWT_PEER_CAP_RTWT, 2, rtwt, true},
        {"no TWT Request", kBtwtCaps, 2, no_request, true},
        {"trigger-enabled from a peer without it", 0x4u, 2, trig, true},
        {"U-APSD in force", kBtwtCaps | TWT_PEER_CAP_UAPSD, 2, breq{}, true},
        {"individual mode only", kBtwtCaps, 1, breq{}, true},
        {"no broadcast capability", TWT_PEER_CAP_TRIG_TWT, 2, breq{}, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        up(r.mode);
        sta(0, r.caps);
        rx_frame(0, bsetup_body(r.r));
        ASSERT_EQ(g_sent.size(), r.answered ? 1u : 0u);
        EXPECT_EQ(twt_ap_vdev_of(&vdev)->btwt_count, 0u);
        if (!r.answered)
            continue;
        const twt_setup_details d = setup_of(0);
        EXPECT_EQ(d.sets[0].setup_cmd, (uint32_t)TWT_CMD_REJECT);
        EXPECT_EQ(d.sets[0].flags & TWT_PS_F_REQUEST, 0u);
        EXPECT_EQ(g_sent[0].ctx, (uint32_t)TWT_AP_CTX_BTWT_REJECT);
        complete(0, 0);
        EXPECT_EQ(twt_ap_vdev_of(&vdev)->btwt_count, 0u);
    }
}

TEST_F(TwtBtwt, FullScheduleRejectsTheNextMember)
{
    up();
    btwt_add(1, kIntvl, kMant, kDura);
    sta(0, kBtwtCaps);
    /* The pools hold fewer stations than a schedule's 100 members: the
     * count stands for the others. */
    run([&] { bsession(1)->members = 100; });
    const uint32_t seq = wlan_log_mem_written();
    breq r;
    r.id = 1;
    rx_frame(0, bsetup_body(r));
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(setup_of(0).sets[0].setup_cmd, (uint32_t)TWT_CMD_REJECT);
    EXPECT_EQ(
        twt_rig::log_count(seq,
                           "ap_btwt_setup_frame_handler(!ap_btwt_session): session has max peers already! peer=%d, "
                           "session_id=%d"),
        1u);
    EXPECT_EQ(bsets(beacon())[0].sched, 2u) << "a full schedule says so";
}

/* A station's frames cannot make it hold more than eight SP-bearing
 * agreements: each id-0 request would otherwise make one more schedule. */
TEST_F(TwtBtwt, NinthAgreementOfAStationIsRejected)
{
    up();
    sta(0, kBtwtCaps);
    for (uint32_t n = 0; n < 8; n++) {
        breq r;
        r.token = (uint8_t)(20 + n);
        EXPECT_EQ(join(0, r).sets[0].setup_cmd, (uint32_t)TWT_CMD_ACCEPT) << n;
    }
    EXPECT_EQ(tpeer(0)->btwt_members, 8u);
    breq r;
    r.token = 40;
    rx_frame(0, bsetup_body(r));
    EXPECT_EQ(setup_of(g_sent.size() - 1).sets[0].setup_cmd, (uint32_t)TWT_CMD_REJECT);
    EXPECT_EQ(twt_ap_vdev_of(&vdev)->btwt_count, 8u);
}

/* Broadcast memberships count against a station's eight SP-bearing
 * agreements when it or the host then asks for individual sessions: the
 * request past the eighth is answered with Reject and the host's add sends
 * nothing.  (A station with 3 memberships once got all 7 sessions.) */
TEST_F(TwtBtwt, IndividualSessionsAfterMembershipsStopAtEightAgreements)
{
    struct row {
        const char *name;
        uint32_t memberships;
        bool host_add;
        uint32_t sessions; /* the individual sessions made */
    };
    const row rows[] = {
        {"1 membership: the 7 sessions of a station", 1, false, 7},
        {"3 memberships, station requests", 3, false, 5},
        {"7 memberships, station requests", 7, false, 1},
        {"3 memberships, host adds", 3, true, 5},
        {"8 memberships, host adds", 8, true, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        up();
        sta(0, 1u | kBtwtCaps);
        for (uint32_t n = 0; n < r.memberships; n++) {
            breq b;
            b.token = (uint8_t)(20 + n);
            ASSERT_EQ(join(0, b).sets[0].setup_cmd, (uint32_t)TWT_CMD_ACCEPT) << n;
        }
        ASSERT_EQ(tpeer(0)->btwt_members, r.memberships);
        uint32_t accepted = 0;
        for (uint32_t n = 0; n < 8; n++) {
            const size_t sent = g_sent.size();
            if (r.host_add) {
                add_dialog(0, 40 + n, 524288, 512, 8192);
            } else {
                req q;
                q.token = (uint8_t)(60 + n);
                q.flow = 0; /* no session's id: each asks for a new one */
                rx_setup(0, q);
            }
            if (g_sent.size() == sent)
                continue;
            if (setup_of(sent).sets[0].setup_cmd == TWT_CMD_ACCEPT)
                accepted++;
            complete(sent, 0);
        }
        EXPECT_EQ(accepted, r.sessions);
        EXPECT_EQ(tpeer(0)->session_count, r.sessions);
        EXPECT_LE(tpeer(0)->session_count + tpeer(0)->btwt_members, MAX_TWT_SESSION_PER_STA);
        if (!r.host_add)
            EXPECT_EQ(setup_of(g_sent.size() - 1).sets[0].setup_cmd, (uint32_t)TWT_CMD_REJECT)
                << "the last request is answered";
    }
}

/* A membership taken between an individual Accept and its
 * acknowledgement takes the eighth place: the acknowledged agreement is
 * not made and its id is free again. */
TEST_F(TwtBtwt, AMembershipTakenBeforeTheAcceptsAcknowledgementKeepsTheEighthPlace)
{
    up();
    sta(0, 1u | kBtwtCaps);
    for (uint32_t n = 0; n < 7; n++) {
        breq b;
        b.token = (uint8_t)(20 + n);
        ASSERT_EQ(join(0, b).sets[0].setup_cmd, (uint32_t)TWT_CMD_ACCEPT) << n;
    }
    req q;
    q.token = 60;
    q.flow = 0;
    rx_setup(0, q);
    const size_t accept = g_sent.size() - 1;
    ASSERT_EQ(setup_of(accept).sets[0].setup_cmd, (uint32_t)TWT_CMD_ACCEPT);
    breq b;
    b.token = 61;
    ASSERT_EQ(join(0, b).sets[0].setup_cmd, (uint32_t)TWT_CMD_ACCEPT);
    complete(accept, 0);
    EXPECT_EQ(tpeer(0)->btwt_members, 8u);
    EXPECT_EQ(tpeer(0)->session_count, 0u);
    EXPECT_EQ(tpeer(0)->session_bitmap, 0u);
}

TEST_F(TwtBtwt, EmptiedSchedules)
{
    struct row {
        const char *name;
        bool host;
        bool no_auto; /* control flag bit 6 */
        bool countdown;
    };
    const row rows[] = {
        {"a station's schedule starts its teardown", false, false, true},
        {"unless control flag bit 6 is set", false, true, false},
        {"a host's schedule stays", true, false, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        enable();
        if (r.no_auto) {
            twt_ap_enable_cmd cmd{};
            cmd.flags = 0x80;
            enable(cmd);
        }
        post(TWT_AP_EVT_VDEV_CREATE, &pdev, &vdev, 0, 0);
        post(TWT_AP_EVT_VDEV_UP, &pdev, &vdev, 100);
        post(TWT_AP_EVT_VDEV_BEACONING, &pdev, &vdev, 0, 0);
        vdev_mode(2);
        sta(0, kBtwtCaps);
        breq j;
        if (r.host) {
            btwt_add(1, kIntvl, kMant, kDura);
            j.id = 1;
        }
        EXPECT_EQ(join(0, j).sets[0].btwt_id, 1u);
        /* The station leaves with a broadcast teardown of id 1. */
        rx_frame(0, {TWT_ACTION_CATEGORY, TWT_ACTION_TEARDOWN, (uint8_t)(1u | 3u << 5)});
        twt_ap_btwt_session_t *bs = bsession(1);
        ASSERT_NE(bs, nullptr);
        EXPECT_EQ(bs->members, 0u);
        EXPECT_EQ((bs->state_flags & TWT_BS_F_TEARDOWN) != 0, r.countdown);
        if (r.countdown)
            EXPECT_EQ(bsets(beacon())[0].cmd, (uint32_t)TWT_CMD_REJECT);
    }
}

TEST_F(TwtBtwt, VdevModeKeepsOrDeletesSchedules)
{
    up(3);
    btwt_add(1, kIntvl, kMant, kDura);
    sta(0, kBtwtCaps | TWT_PEER_CAP_RTWT);
    breq j;
    j.id = 1;
    ASSERT_EQ(join(0, j).sets[0].setup_cmd, (uint32_t)TWT_CMD_ACCEPT);
    const uint32_t seq = wlan_log_mem_written();
    run([&] {
        tpeer(0)->rtwt_dl_tids[1] = 0x0F;
        tpeer(0)->rtwt_ul_tids[1] = 0xF0;
    });
    vdev_mode(2);
    ASSERT_NE(bsession(1), nullptr) << "3 to 2 keeps the schedules";
    EXPECT_EQ(tpeer(0)->rtwt_dl_tids[1], 0u);
    EXPECT_EQ(tpeer(0)->rtwt_ul_tids[1], 0u);
    EXPECT_EQ(twt_rig::log_count(seq, "twt_ap_vdev_config_cmd_handler: RTWT support Disabled for session id=%d"), 1u);
    vdev_mode(1);
    EXPECT_EQ(bsession(1), nullptr) << "2 to 1 deletes them";
    EXPECT_TRUE(beacon().empty());
}

}  // namespace

namespace {

using namespace twt_rig;

class TwtBtwtInvite : public TwtBtwt {
protected:
    void member_evt(uint32_t kind, uint32_t i, uint32_t id)
    {
        twt_ap_event e{};
        e.kind = kind;
        e.a = &vdev;
        e.b = &peers[i];
        e.u.member.btwt_id = id;
        post(e, sizeof(e.u.member));
    }
};

/* The host invites a station into a schedule and removes it again with
 * unsolicited setup frames; membership follows their acknowledgements. */
TEST_F(TwtBtwtInvite, InviteAndRemove)
{
    up();
    btwt_add(1, kIntvl, kMant, kDura);
    sta(0, kBtwtCaps);
    member_evt(TWT_AP_EVT_BTWT_INVITE, 0, 1);
    ASSERT_EQ(g_sent.size(), 1u);
    twt_setup_details d = setup_of(0);
    EXPECT_EQ(d.dialog_token, 0u);
    EXPECT_NE(d.twt_ie.flags & TWT_IE_F_UNSOLICITED, 0u);
    EXPECT_EQ(d.sets[0].setup_cmd, (uint32_t)TWT_CMD_ACCEPT);
    EXPECT_EQ(d.sets[0].btwt_id, 1u);
    EXPECT_EQ(ap_btwt_is_member(tpeer(0), 1), 0u) << "not before the acknowledgement";
    complete(0, 0);
    EXPECT_EQ(ap_btwt_is_member(tpeer(0), 1), 1u);
    member_evt(TWT_AP_EVT_BTWT_INVITE, 0, 1);
    EXPECT_EQ(g_sent.size(), 1u) << "a member is not invited again";
    member_evt(TWT_AP_EVT_BTWT_REMOVE, 0, 1);
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(setup_of(1).sets[0].setup_cmd, (uint32_t)TWT_CMD_REJECT);
    complete(1, 1);
    EXPECT_EQ(ap_btwt_is_member(tpeer(0), 1), 1u) << "an unacknowledged removal changes nothing";
    member_evt(TWT_AP_EVT_BTWT_REMOVE, 0, 1);
    complete(2, 0);
    EXPECT_EQ(ap_btwt_is_member(tpeer(0), 1), 0u);
    member_evt(TWT_AP_EVT_BTWT_INVITE, 0, 40);
    EXPECT_EQ(g_sent.size(), 3u) << "no schedule 40";
}

}  // namespace

namespace {

using namespace twt_rig;

/* Restricted TWT (recommendation 4) in vdev mode 3: a station's join
 * names its TID bitmaps, which the Accept repeats and the acknowledged
 * Accept stores for the station and that schedule; an invitation without
 * bitmaps gives the schedule's own; a removal clears them; beacons carry
 * the restricted sets without their bitmaps. */
class TwtBtwtRestricted : public TwtBtwtInvite {
protected:
    void rtwt_add(uint32_t id, uint8_t dl, uint8_t ul)
    {
        twt_ap_event e{};
        e.kind = TWT_AP_EVT_ADD_DIALOG;
        e.a = &vdev;
        e.u.add.p.dialog_id = (uint8_t)id;
        e.u.add.p.setup_cmd = TWT_CMD_ACCEPT;
        e.u.add.p.wake_intvl_us = kIntvl;
        e.u.add.p.mantissa = (uint16_t)kMant;
        e.u.add.p.wake_dura_us = kDura;
        e.u.add.p.b_twt_recommendation = TWT_B_RECOMMEND_RTWT;
        e.u.add.p.rtwt_dl_tids = dl;
        e.u.add.p.rtwt_ul_tids = ul;
        e.u.add.flags = TWT_AP_ADD_F_BROADCAST;
        post(e, sizeof(e.u.add));
    }
    /* A station's restricted join of id with its TID bitmaps. */
    static std::vector<uint8_t> rtwt_join(uint32_t id, uint8_t dl, uint8_t ul)
    {
        breq r;
        r.id = id;
        r.recommendation = TWT_B_RECOMMEND_RTWT;
        std::vector<uint8_t> b = bsetup_body(r);
        b[4] = (uint8_t)(b[4] + TWT_B_RTWT_INFO_LEN); /* the element's length */
        b[13] |= TWT_BI_RTWT;
        b.push_back(TWT_RTWT_DL_VALID | TWT_RTWT_UL_VALID);
        b.push_back(dl);
        b.push_back(ul);
        return b;
    }
};

TEST_F(TwtBtwtRestricted, TidBitmapsOfTheMembers)
{
    up(3);
    rtwt_add(1, 0x0F, 0xF0);
    ASSERT_NE(bsession(1), nullptr);
    sta(0, kBtwtCaps | TWT_PEER_CAP_RTWT);
    sta(1, kBtwtCaps | TWT_PEER_CAP_RTWT);
    rx_frame(0, rtwt_join(1, 0x03, 0x0C));
    ASSERT_EQ(g_sent.size(), 1u);
    const twt_setup_details a = setup_of(0);
    complete(0, 0);
    ASSERT_EQ(a.sets[0].setup_cmd, (uint32_t)TWT_CMD_ACCEPT);
    EXPECT_EQ(a.sets[0].btwt_id, 1u);
    EXPECT_EQ(a.sets[0].rtwt_dl_tids, 0x03u) << "the request's bitmaps";
    EXPECT_EQ(a.sets[0].rtwt_ul_tids, 0x0Cu);
    EXPECT_EQ(tpeer(0)->rtwt_dl_tids[1], 0x03u);
    EXPECT_EQ(tpeer(0)->rtwt_ul_tids[1], 0x0Cu);
    member_evt(TWT_AP_EVT_BTWT_INVITE, 1, 1);
    ASSERT_EQ(g_sent.size(), 2u);
    const twt_setup_details inv = setup_of(1);
    EXPECT_EQ(inv.sets[0].rtwt_dl_tids, 0x0Fu) << "the schedule's own bitmaps";
    EXPECT_EQ(inv.sets[0].rtwt_ul_tids, 0xF0u);
    complete(1, 0);
    EXPECT_EQ(tpeer(1)->rtwt_dl_tids[1], 0x0Fu);
    EXPECT_EQ(tpeer(1)->rtwt_ul_tids[1], 0xF0u);
    EXPECT_EQ(bsession(1)->members, 2u);
    const std::vector<uint8_t> ie = beacon();
    ASSERT_EQ(ie.size(), 2u + 1u + TWT_B_PARAM_SET_LEN) << "no bitmaps in the beacon's set";
    EXPECT_EQ(ie[10] & TWT_BI_RTWT, 0u);
    EXPECT_EQ(bsets(ie)[0].recommendation, (uint32_t)TWT_B_RECOMMEND_RTWT);
    member_evt(TWT_AP_EVT_BTWT_REMOVE, 0, 1);
    complete(2, 0);
    EXPECT_EQ(ap_btwt_is_member(tpeer(0), 1), 0u);
    EXPECT_EQ(tpeer(0)->rtwt_dl_tids[1], 0u);
    EXPECT_EQ(tpeer(0)->rtwt_ul_tids[1], 0u);
    EXPECT_EQ(tpeer(1)->rtwt_dl_tids[1], 0x0Fu) << "the other member keeps its own";
}

}  // namespace
