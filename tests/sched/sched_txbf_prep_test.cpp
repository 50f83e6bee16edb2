// The beamforming preparation of a downlink result's users: the codes of
// the per-user choice (stored record, new sounding, no sounding), the
// sounding plan's MU slots, the sub-record words the baseband reads, a DL
// OFDMA result left alone, and the release of a user that falls back.
#include <gtest/gtest.h>

#include <vector>

#include "kora/kora_sim.h"
#include "sched/sched_txbf_prep.h"
#include "tests/support/sched_txbf_rig.h"
#include "whal/whal_xmit.h"

namespace sched_txbf_prep_test {

using cbf_report_test::cbf_report;
using sched_txbf_rig::SchedTxbf;

constexpr uint32_t kHe = 4;

/* A user of the peer with nss streams, bandwidth bw and its lower ones. */
sched_txbf_user user_of(wal_peer *p, uint32_t nss, uint32_t bw)
{
    sched_txbf_user u{};
    u.peer = p;
    u.rate_code = wal_rc_make(WAL_RATE_PREAMBLE_HE, nss - 1u, 5);
    u.bw = u.max_bw = (uint8_t)bw;
    u.phy_class = kHe;
    u.bw_mask = (uint16_t)((1u << (bw + 1u)) - 1u);
    return u;
}

/* The last 26-tone RU index inside bandwidth index bw, from the MAC's map of
 * RUs to 20 MHz channels. */
uint32_t last_ru26_within(uint32_t bw)
{
    const uint32_t chans = (1u << (1u << bw)) - 1u;
    uint32_t last = 0;
    for (uint32_t i = 0; i < 148; i++) {
        const uint32_t m = whal_xmit_ru_chan_mask(0, i);
        if (m != 0 && (m & ~chans) == 0)
            last = i;
    }
    return last;
}

class SchedTxbfPrep : public SchedTxbf {
protected:
    sched_txbf_plan plan{};
    std::vector<sched_txbf_user> users;

    void TearDown() override
    {
        for (sched_txbf_user &u : users)
            sched_txbf_user_done(bf, &u);
        SchedTxbf::TearDown();
    }
    /* A stored one-column SU report of the peer at bandwidth bw. */
    void store(uint32_t bw)
    {
        cbf_report r = report_of(peer);
        r.bw = (uint8_t)bw;
        deliver(r);
        ASSERT_NE(slot(0), nullptr);
    }
};

struct choice_case {
    const char *name;
    uint32_t seq_type, chains, nss;
    bool stored; /* the peer has a stored one-column report */
    uint32_t want;
};

TEST_F(SchedTxbfPrep, TheChoiceOfAUserFollowsItsStreamsAndStoredRecords)
{
    const choice_case cases[] = {
        {"MU-MIMO, 2 streams, 4 chains: no one-column record steers it",
         SCHED_TXBF_SEQ_DL_MU_MIMO_HE,
         4,
         2,
         true,
         SCHED_TXBF_CODE_NO_SOUNDING},
        {"MU-MIMO, 2 streams on 2 chains", SCHED_TXBF_SEQ_DL_MU_MIMO_HE, 2, 2, true, SCHED_TXBF_CODE_MU_ALL_CHAINS},
        {"SU, 1 stream with a stored SU record", SCHED_TXBF_SEQ_DL_SU, 4, 1, true, SCHED_TXBF_CODE_STORED},
        {"SU, 1 stream without a record: a new sounding", SCHED_TXBF_SEQ_DL_SU, 4, 1, false, SCHED_TXBF_CODE_SOUNDING},
        {"SU on all chains", SCHED_TXBF_SEQ_DL_SU, 2, 2, false, SCHED_TXBF_CODE_SU_ALL_CHAINS},
        {"MU-MIMO, 1 stream without a record: a new sounding",
         SCHED_TXBF_SEQ_DL_MU_MIMO_HE,
         4,
         1,
         false,
         SCHED_TXBF_CODE_SOUNDING},
    };
    for (const choice_case &c : cases) {
        SCOPED_TRACE(c.name);
        sched_txbf_peer_cleanup(peer, pdev);
        wal_peer_txbf_of(peer)->state &= ~(WAL_PEER_TXBF_ST_SU_PENDING | WAL_PEER_TXBF_ST_MU_PENDING);
        if (c.stored)
            store(0);
        sched_txbf_result res{};
        res.seq_type = c.seq_type;
        sched_txbf_user u = user_of(peer, c.nss, 0);
        EXPECT_EQ(sched_txbf_user_select(bf, &plan, &res, &u, 0, c.chains), c.want);
        if (c.want == SCHED_TXBF_CODE_STORED) {
            EXPECT_EQ(u.ref, slot(0));
            EXPECT_EQ(sched_txbf_busy(slot(0)), 1u);
        } else {
            EXPECT_EQ(u.ref, nullptr);
        }
        if (c.want == SCHED_TXBF_CODE_SOUNDING) {
            const uint32_t mark =
                c.seq_type == SCHED_TXBF_SEQ_DL_SU ? WAL_PEER_TXBF_ST_SU_PENDING : WAL_PEER_TXBF_ST_MU_PENDING;
            EXPECT_TRUE(wal_peer_txbf_of(peer)->state & mark);
        }
        sched_txbf_user_done(bf, &u);
        EXPECT_EQ(u.rec, nullptr);
        EXPECT_EQ(u.ref, nullptr);
    }
}

/* The choice on the virtual clock: a stored SU record steers the user
 * within its lifetime (100 ms, the peer's) and, once that has passed, is
 * released by the choice, which asks for a new sounding; while the
 * peer's report of that sounding is awaited, the user goes as it is. */
struct lifetime_choice_case {
    const char *name;
    uint32_t after_ms;
    uint32_t want;
    bool record_left;
};

TEST_F(SchedTxbfPrep, AnExpiredRecordIsReleasedAndTheUserSoundedAgain)
{
    const lifetime_choice_case cases[] = {
        {"50 ms after the report", 50, SCHED_TXBF_CODE_STORED, true},
        {"150 ms after the report", 150, SCHED_TXBF_CODE_SOUNDING, false},
    };
    for (const lifetime_choice_case &c : cases) {
        SCOPED_TRACE(c.name);
        sched_txbf_peer_cleanup(peer, pdev);
        wal_peer_txbf_of(peer)->state &= ~(WAL_PEER_TXBF_ST_SU_PENDING | WAL_PEER_TXBF_ST_MU_PENDING);
        store(0);
        kora_sim::advance_ticks(kora_us_to_ticks(c.after_ms * 1000ull));
        sched_txbf_result res{};
        res.seq_type = SCHED_TXBF_SEQ_DL_SU;
        sched_txbf_user u = user_of(peer, 1, 0);
        EXPECT_EQ(sched_txbf_user_select(bf, &plan, &res, &u, 0, 4), c.want);
        EXPECT_EQ(slot(0) != nullptr, c.record_left);
        EXPECT_EQ(stored_records(), c.record_left ? 1u : 0u);
        sched_txbf_user_done(bf, &u);
        if (c.want != SCHED_TXBF_CODE_SOUNDING)
            continue;
        /* The sounding's report is awaited: the next choice sends none. */
        wal_peer_txbf_of(peer)->state |= WAL_PEER_TXBF_ST_SU_PENDING;
        sched_txbf_user v = user_of(peer, 1, 0);
        EXPECT_EQ(sched_txbf_user_select(bf, &plan, &res, &v, 0, 4), SCHED_TXBF_CODE_PENDING);
        EXPECT_EQ(v.rec, nullptr);
        sched_txbf_user_done(bf, &v);
    }
}

TEST_F(SchedTxbfPrep, TheThirdMuUserNeedingASoundingFindsNoSlot)
{
    sched_txbf_result res{};
    res.seq_type = SCHED_TXBF_SEQ_DL_MU_MIMO_HE;
    users = {user_of(peer, 1, 0), user_of(bss, 1, 0), user_of(peer, 1, 0)};
    EXPECT_EQ(sched_txbf_user_select(bf, &plan, &res, &users[0], 0, 4), SCHED_TXBF_CODE_SOUNDING);
    EXPECT_EQ(sched_txbf_user_select(bf, &plan, &res, &users[1], 1, 4), SCHED_TXBF_CODE_SOUNDING);
    /* The first user's streams are not counted in the attempts. */
    EXPECT_EQ(res.attempts, 1u);
    EXPECT_NE(users[0].rec->slot, users[1].rec->slot);
    const int trace = error_traces();
    EXPECT_EQ(sched_txbf_user_select(bf, &plan, &res, &users[2], 2, 4), SCHED_TXBF_CODE_NO_SOUNDING);
    EXPECT_NE(error_traces(), trace);
    EXPECT_EQ(res.attempts, 2u);
}

TEST_F(SchedTxbfPrep, EachBandwidthsSubRecordCarriesTheSlotsControlWordAndItsRuEnd)
{
    sched_txbf_result res{};
    res.seq_type = SCHED_TXBF_SEQ_DL_MU_MIMO_HE;
    users = {user_of(peer, 1, 4), user_of(bss, 1, 4)};
    for (uint32_t i = 0; i < users.size(); i++) {
        ASSERT_EQ(sched_txbf_user_select(bf, &plan, &res, &users[i], i, 4), SCHED_TXBF_CODE_SOUNDING);
        const sched_txbf_user_rec *r = users[i].rec;
        EXPECT_EQ(r->slot, i);
        for (uint32_t b = 0; b < 5; b++) {
            SCOPED_TRACE(testing::Message() << "user " << i << " bandwidth " << b);
            const sched_txbf_sub *s = r->sub[0][b];
            ASSERT_NE(s, nullptr);
            const uint32_t end = last_ru26_within(b);
            EXPECT_EQ(s->ctrl, 0x11000000u + r->slot * 1024u);
            EXPECT_EQ((s->ru_word >> 18) & 0xFFFu, end);
            EXPECT_EQ((s->ru_word >> 2) & 7u, 0u);
            EXPECT_EQ((s->ru_word >> 6) & 0xFFFu, 0u);
            EXPECT_TRUE(s->ru_word & (1u << 5));
            EXPECT_EQ((s->user_word >> 12) & 0xFFFu, end);
            EXPECT_EQ(s->user_word >> 24, r->slot + 1u);
            EXPECT_EQ(s->ru26, end + 1u);
            EXPECT_EQ(s->position, i + 1u);
        }
    }
}

TEST_F(SchedTxbfPrep, ADlOfdmaResultIsLeftAlone)
{
    for (uint32_t seq : {SCHED_TXBF_SEQ_DL_OFDMA_HE, SCHED_TXBF_SEQ_DL_OFDMA_EHT}) {
        SCOPED_TRACE(seq);
        sched_txbf_result res{};
        res.seq_type = seq;
        res.attempts = 3;
        users = {user_of(peer, 1, 0), user_of(bss, 2, 1)};
        const uint32_t state = wal_peer_txbf_of(peer)->state, free_recs = bf->user_pool->free_count;
        EXPECT_EQ(sched_txbf_result_prepare(bf, &plan, &res, users.data(), 2, 4), 0u);
        for (const sched_txbf_user &u : users) {
            EXPECT_EQ(u.rec, nullptr);
            EXPECT_EQ(u.ref, nullptr);
            EXPECT_EQ(u.sounding_flags, 0u);
        }
        EXPECT_EQ(res.attempts, 3u);
        EXPECT_EQ(wal_peer_txbf_of(peer)->state, state);
        EXPECT_EQ(bf->user_pool->free_count, free_recs);
    }
}

TEST_F(SchedTxbfPrep, AUserThatFallsBackGivesBackItsReferenceAndPendingMark)
{
    store(0);
    sched_txbf_result res{};
    res.seq_type = SCHED_TXBF_SEQ_DL_SU;
    users = {user_of(peer, 1, 0), user_of(bss, 1, 0)};
    const uint32_t free_recs = bf->user_pool->free_count, free_subs = bf->sub_pool->free_count;
    ASSERT_EQ(sched_txbf_user_select(bf, &plan, &res, &users[0], 0, 4), SCHED_TXBF_CODE_STORED);
    ASSERT_EQ(sched_txbf_user_select(bf, &plan, &res, &users[1], 1, 4), SCHED_TXBF_CODE_SOUNDING);
    ASSERT_TRUE(wal_peer_txbf_of(bss)->state & WAL_PEER_TXBF_ST_SU_PENDING);
    wal_peer_txbf_of(peer)->state |= WAL_PEER_TXBF_ST_SU_PENDING;
    for (sched_txbf_user &u : users)
        sched_txbf_user_done(bf, &u);
    EXPECT_EQ(sched_txbf_busy(slot(0)), 0u);
    EXPECT_FALSE(wal_peer_txbf_of(peer)->state & WAL_PEER_TXBF_ST_SU_PENDING);
    EXPECT_FALSE(wal_peer_txbf_of(bss)->state & WAL_PEER_TXBF_ST_SU_PENDING);
    EXPECT_EQ(bf->user_pool->free_count, free_recs);
    EXPECT_EQ(bf->sub_pool->free_count, free_subs);
}

TEST_F(SchedTxbfPrep, AResultFailsAtItsFirstUserThatCannotGo)
{
    sched_txbf_result res{};
    res.seq_type = SCHED_TXBF_SEQ_DL_MU_MIMO_HE;
    users = {user_of(peer, 1, 0), user_of(bss, 2, 0)};
    const uint32_t free_recs = bf->user_pool->free_count;
    EXPECT_EQ(sched_txbf_result_prepare(bf, &plan, &res, users.data(), 2, 2), 3u);
    EXPECT_NE(users[0].rec, nullptr) << "the first user went";
    EXPECT_EQ(users[1].rec, nullptr) << "the failed user's record went back";
    EXPECT_EQ(bf->user_pool->free_count, free_recs - 1);
}

}  // namespace sched_txbf_prep_test

namespace sched_txbf_prep_test {

/* The result's sounding-needed mark, from users of one peer that a stored
 * one-column MU record steers (each DL MU-MIMO user of one stream): the
 * attempts count the streams of every user but the first, and a result
 * counting 7 is not marked; the other conditions each clear it. */
struct needed_case {
    const char *name;
    uint32_t users;
    uint32_t tx_mode, seq_type;
    uint32_t h;
    uint8_t cv_enc;
    uint32_t attempts, needed;
};

TEST_F(SchedTxbfPrep, TheSoundingNeededMarkCountsTheStreamsOfTheLaterUsers)
{
    const uint32_t mu = SCHED_TXBF_SEQ_DL_MU_MIMO_HE;
    const needed_case cases[] = {
        {"seven users: six attempts, the first not counted", 7, 2, mu, 0, 0, 6, 1},
        {"eight users: seven attempts", 8, 2, mu, 0, 0, 7, 0},
        {"two users", 2, 2, mu, 0, 0, 1, 1},
        {"every user passed the multi-link SU check", 2, 2, mu, SCHED_TXBF_RES_H_ML_SU, 0, 1, 0},
        {"another CV encoding", 2, 2, mu, 0, 1, 1, 0},
        {"a DL SU result", 1, 0, SCHED_TXBF_SEQ_DL_SU, 0, 0, 0, 0},
    };
    wal_peer_txbf_of(peer)->mu_cv_lifetime_ms = 100;
    for (const needed_case &c : cases) {
        SCOPED_TRACE(c.name);
        sched_txbf_peer_cleanup(peer, pdev);
        cbf_report r = report_of(peer);
        r.fb_type = c.seq_type == mu ? 1 : 0;
        deliver(r);
        ASSERT_NE(slot(0), nullptr);
        sched_txbf_result res{};
        res.seq_type = c.seq_type;
        res.tx_mode = c.tx_mode;
        res.h = c.h;
        res.cv_enc = c.cv_enc;
        users.assign(c.users, user_of(peer, 1, 0));
        ASSERT_EQ(sched_txbf_result_prepare(bf, &plan, &res, users.data(), c.users, 4), 0u);
        for (const sched_txbf_user &u : users)
            EXPECT_EQ(u.ref, slot(0)) << "every user is steered by the record";
        EXPECT_EQ(sched_txbf_busy(slot(0)), c.users);
        EXPECT_EQ(res.attempts, c.attempts);
        EXPECT_EQ(res.sounding_needed, c.needed);
        EXPECT_TRUE(res.g & SCHED_TXBF_RES_G_STORED) << "steered from the stored CV";
        EXPECT_EQ(users[0].sounding_flags, SCHED_TXBF_UF_STORED | SCHED_TXBF_UF_SWITCH);
        for (sched_txbf_user &u : users)
            sched_txbf_user_done(bf, &u);
        users.clear();
        EXPECT_EQ(sched_txbf_busy(slot(0)), 0u);
    }
}

/* A user whose rate lacks the beamforming mark goes unsteered (52) and the
 * result goes on; a user that cannot go (a bandwidth index above 4: 1)
 * fails the result, but a DL SU burst goes on with its other users. */
struct burst_case {
    const char *name;
    bool no_bf_rate; /* else a bandwidth index above 4 */
    bool burst;
    uint32_t code, prepared;
};

TEST_F(SchedTxbfPrep, AUserThatCannotGoFailsTheResultButNotABurst)
{
    const burst_case cases[] = {
        {"no beamforming rate", true, false, SCHED_TXBF_CODE_NO_BF_RATE, 0},
        {"a bandwidth index above 4", false, false, SCHED_TXBF_CODE_BAD_BW, 3},
        {"a bandwidth index above 4 in a DL SU burst", false, true, SCHED_TXBF_CODE_BAD_BW, 0},
    };
    for (const burst_case &c : cases) {
        SCOPED_TRACE(c.name);
        sched_txbf_peer_cleanup(peer, pdev);
        wal_peer_txbf_of(peer)->state &= ~(WAL_PEER_TXBF_ST_SU_PENDING | WAL_PEER_TXBF_ST_MU_PENDING);
        wal_peer_txbf_of(bss)->state &= ~(WAL_PEER_TXBF_ST_SU_PENDING | WAL_PEER_TXBF_ST_MU_PENDING);
        sched_txbf_result res{};
        res.seq_type = SCHED_TXBF_SEQ_DL_SU;
        res.f = c.burst ? SCHED_TXBF_RES_F_DL_BURST : 0u;
        users = {user_of(bss, 1, 0), user_of(peer, 1, 0)};
        if (c.no_bf_rate)
            users[0].no_bf_rate = 1;
        else
            users[0].max_bw = 5;
        EXPECT_EQ(sched_txbf_user_select(bf, &plan, &res, &users[0], 0, 4), c.code);
        EXPECT_EQ(users[0].rec, nullptr);
        EXPECT_EQ(sched_txbf_result_prepare(bf, &plan, &res, users.data(), 2, 4), c.prepared);
        EXPECT_EQ(users[0].rec, nullptr);
        EXPECT_EQ(users[1].rec != nullptr, c.prepared == 0) << "the second user is prepared when the result goes";
        if (c.prepared == 0) {
            EXPECT_EQ(users[1].sounding_flags, SCHED_TXBF_UF_SOUND);
            EXPECT_TRUE(res.g & SCHED_TXBF_RES_G_SOUNDING);
        }
        for (sched_txbf_user &u : users)
            sched_txbf_user_done(bf, &u);
        users.clear();
    }
}

}  // namespace sched_txbf_prep_test

namespace sched_txbf_prep_test {

/* The CV layout of a stored one-column report of the peer for each
 * bandwidth of the user: a bandwidth below the report's takes the span of
 * its lowest 20 or 40 MHz, the report's own bandwidth the whole report,
 * one above it nothing; the angles start at the CV data (bit 37 of the
 * address set), the SNRs follow the report's angles, and no span reaches
 * past the CV buffer. */
struct layout_case {
    const char *name;
    uint8_t report_bw, ng, cb, fb_type, nr;
    uint32_t b;
    uint32_t angle_len, snr_len;
};

TEST_F(SchedTxbfPrep, AStoredReportsCvIsLaidOutPerBandwidthWithinItsBuffer)
{
    const layout_case cases[] = {
        /* HE 80 MHz, grouping 0, SU codebook 0 (6 bits a group and angle pair), NR index 1. */
        {"20 MHz of an 80 MHz SU report", 2, 0, 0, 0, 1, 0, (6 * 62 + 63) / 64, 0},
        {"40 MHz of an 80 MHz SU report", 2, 0, 0, 0, 1, 1, (6 * 125 + 63) / 64, 0},
        {"the whole 40 MHz SU report", 1, 0, 1, 0, 1, 1, (512 * 18 + 63) / 64, 0},
        {"20 MHz of a 40 MHz SU report, grouping 1", 1, 1, 1, 0, 1, 0, (10 * 16 + 63) / 64, 0},
        {"above the report's bandwidth", 0, 0, 0, 0, 1, 1, 0, 0},
    };
    for (const layout_case &c : cases) {
        SCOPED_TRACE(c.name);
        sched_txbf_peer_cleanup(peer, pdev);
        wal_peer_txbf_of(peer)->state &= ~(WAL_PEER_TXBF_ST_SU_PENDING | WAL_PEER_TXBF_ST_MU_PENDING);
        cbf_report r = report_of(peer);
        r.bw = c.report_bw;
        r.ng = c.ng;
        r.cb = c.cb;
        r.fb_type = c.fb_type;
        r.nr = c.nr;
        r.asnr = 0x1234;
        deliver(r);
        sched_txbf_rec *rec = slot(0);
        ASSERT_NE(rec, nullptr);
        sched_txbf_result res{};
        res.seq_type = SCHED_TXBF_SEQ_DL_SU;
        sched_txbf_user u = user_of(peer, 1, c.report_bw);
        u.max_bw = (uint8_t)(c.b > c.report_bw ? c.b : c.report_bw);
        u.bw_mask = (uint16_t)((1u << (u.max_bw + 1u)) - 1u);
        const uint32_t code = sched_txbf_user_select(bf, &plan, &res, &u, 0, 4);
        if (c.b > c.report_bw) {
            /* The record does not reach the user's bandwidth: no record
             * steers it, so lay the report out for it directly. */
            EXPECT_NE(code, SCHED_TXBF_CODE_STORED);
            sched_txbf_user_done(bf, &u);
            ASSERT_EQ(sched_txbf_user_rec_alloc(bf, &u, 1), 0u);
            u.ref = sched_txbf_sounding_ref(peer, 0);
            ASSERT_EQ(u.ref, rec);
            sched_txbf_cv_layout(&res, &u);
        } else {
            ASSERT_EQ(code, SCHED_TXBF_CODE_STORED);
        }
        const sched_txbf_sub *s = u.rec->sub[0][c.b];
        ASSERT_NE(s, nullptr);
        const uint64_t data = sched_txbf_cv_buf_bus(rec->cv) + 24;
        EXPECT_EQ(s->angle_addr, data | 1ull << 37);
        EXPECT_EQ(s->angle_bit_off, 0u);
        EXPECT_EQ(s->angle_len, c.angle_len);
        EXPECT_EQ(s->snr_len, c.snr_len) << "an SU report has no SNR span";
        EXPECT_LE((s->angle_addr & ~(1ull << 37)) + 8ull * s->angle_len, sched_txbf_cv_buf_bus(rec->cv) + 2048);
        EXPECT_GT(s->snr_addr & ~(1ull << 37), data) << "the SNRs follow the angles";
        EXPECT_EQ(s->fb_word, rec->fb_word);
        EXPECT_EQ(s->asnr, 0x1234u);
        EXPECT_EQ(s->ru26, sched_txbf_ru26(c.b));
        EXPECT_EQ((s->ru_word >> 18) & 0xFFFu, sched_txbf_ru26(c.b));
        EXPECT_EQ((s->ru_word >> 6) & 0xFFFu, 0u);
        sched_txbf_user_done(bf, &u);
    }
}

/* An MU report of 80 MHz: its SNRs start 512 x 37 bits into the CV data,
 * beyond the 2048-byte buffer, so their span is empty; at 40 MHz they lie
 * inside and are counted. */
TEST_F(SchedTxbfPrep, AnMuReportsSnrSpanNeverReachesPastItsBuffer)
{
    wal_peer_txbf_of(peer)->mu_cv_lifetime_ms = 100;
    for (const uint8_t bw : {(uint8_t)1, (uint8_t)2}) {
        SCOPED_TRACE(bw);
        sched_txbf_peer_cleanup(peer, pdev);
        cbf_report r = report_of(peer);
        r.bw = bw;
        r.fb_type = 1;
        deliver(r);
        sched_txbf_rec *rec = slot(0);
        ASSERT_NE(rec, nullptr);
        sched_txbf_result res{};
        res.seq_type = SCHED_TXBF_SEQ_DL_MU_MIMO_HE;
        sched_txbf_user u = user_of(peer, 1, bw);
        ASSERT_EQ(sched_txbf_user_select(bf, &plan, &res, &u, 0, 4), SCHED_TXBF_CODE_STORED + 1);
        const uint64_t end = sched_txbf_cv_buf_bus(rec->cv) + 2048;
        for (uint32_t b = 0; b <= bw; b++) {
            const sched_txbf_sub *s = u.rec->sub[0][b];
            ASSERT_NE(s, nullptr);
            const uint64_t snr = s->snr_addr & ~(1ull << 37);
            EXPECT_LE(snr + 8ull * s->snr_len, end > snr ? end : snr) << b;
            EXPECT_LE((s->angle_addr & ~(1ull << 37)) + 8ull * s->angle_len, end) << b;
            if (bw == 2)
                EXPECT_EQ(s->snr_len, 0u) << "beyond the buffer";
        }
        if (bw == 1)
            EXPECT_GT(u.rec->sub[0][0]->snr_len, 0u);
        sched_txbf_user_done(bf, &u);
    }
}

}  // namespace sched_txbf_prep_test

namespace sched_txbf_prep_test {

/* A DL SU user without a stored record is sounded only when its peer may
 * be: each reason it may not has its own answer. */
struct snd_case {
    const char *name;
    uint32_t clear, set; /* peer state bits */
    uint32_t su_switch;
    uint32_t want;
};

TEST_F(SchedTxbfPrep, APeerThatMayNotBeSoundedSaysWhy)
{
    const snd_case cases[] = {
        {"both sounding marks", 0, 0, 1, SCHED_TXBF_CODE_SOUNDING},
        {"mark 13 missing", 1u << 13, 0, 1, SCHED_TXBF_CODE_NO_MARK13},
        {"mark 12 missing", 1u << 12, 0, 1, SCHED_TXBF_CODE_NO_MARK12},
        {"an SU sounding awaited with the switch off", 0, WAL_PEER_TXBF_ST_SU_PENDING, 0, SCHED_TXBF_CODE_AWAITED},
        {"an SU sounding awaited with the switch on", 0, WAL_PEER_TXBF_ST_SU_PENDING, 1, SCHED_TXBF_CODE_PENDING},
        {"the switch above 1 sounds a peer without marks", WAL_PEER_TXBF_ST_SND_CAPS, 0, 2, SCHED_TXBF_CODE_SOUNDING},
    };
    const uint32_t state = wal_peer_txbf_of(peer)->state;
    for (const snd_case &c : cases) {
        SCOPED_TRACE(c.name);
        sched_txbf_peer_cleanup(peer, pdev);
        wal_peer_txbf_of(peer)->state =
            (state & ~(c.clear | WAL_PEER_TXBF_ST_SU_PENDING | WAL_PEER_TXBF_ST_MU_PENDING)) | c.set;
        g_sched_txbf_cfg.su_sounding = c.su_switch;
        sched_txbf_result res{};
        res.seq_type = SCHED_TXBF_SEQ_DL_SU;
        sched_txbf_user u = user_of(peer, 1, 0);
        EXPECT_EQ(sched_txbf_user_select(bf, &plan, &res, &u, 0, 4), c.want);
        EXPECT_EQ((wal_peer_txbf_of(peer)->state & WAL_PEER_TXBF_ST_SU_PENDING) != 0,
                  c.want == SCHED_TXBF_CODE_SOUNDING || (c.set & WAL_PEER_TXBF_ST_SU_PENDING) != 0);
        sched_txbf_user_done(bf, &u);
    }
    g_sched_txbf_cfg.su_sounding = 1;
    wal_peer_txbf_of(peer)->state = state;
}

/* The vdev's and the peer's rules of an SU user: a vdev of the no-6 GHz
 * type on a 6 GHz channel beamforms no one (8); a no-sounding peer on a
 * vdev whose no-sounding setting is negative, as a 20 MHz user below the
 * VHT class, takes any stored report that still lives (the no-sounding
 * pick) whatever its class, goes without a sounding when it has none and
 * may not be sounded, and in a DL SU burst takes no pick. */
struct rule_case {
    const char *name;
    uint8_t vdev_type;
    uint16_t mhz;
    int8_t no_snd;   /* the vdev's no-sounding setting */
    uint8_t snd_cap; /* the peer's no-sounding capability */
    uint8_t cls;     /* the user's PHY class */
    bool stored;     /* the peer has a stored HE report */
    bool marks;      /* the peer's sounding marks */
    bool burst;      /* the result is a DL SU burst */
    uint32_t after_ms;
    uint32_t want;
    bool referenced; /* the user holds the stored record */
    uint16_t flags;  /* its sounding flags */
};

TEST_F(SchedTxbfPrep, TheVdevsAndThePeersRulesDecideAnSuUsersSounding)
{
    constexpr uint8_t kAp = 0, kNo6g = SCHED_TXBF_VDEV_TYPE_NO_6G, kHt = 2;
    const rule_case cases[] = {
        {"no-6 GHz vdev type on 5955 MHz",
         kNo6g,
         5955,
         0,
         0,
         kHe,
         false,
         true,
         false,
         0,
         SCHED_TXBF_CODE_6GHZ,
         false,
         0},
        {"the same vdev type on 5180 MHz",
         kNo6g,
         5180,
         0,
         0,
         kHe,
         false,
         true,
         false,
         0,
         SCHED_TXBF_CODE_SOUNDING,
         false,
         SCHED_TXBF_UF_SOUND},
        {"an access point on 5955 MHz",
         kAp,
         5955,
         0,
         0,
         kHe,
         false,
         true,
         false,
         0,
         SCHED_TXBF_CODE_SOUNDING,
         false,
         SCHED_TXBF_UF_SOUND},
        {"the pick takes the HE report for an HT user",
         kAp,
         5180,
         -1,
         1,
         kHt,
         true,
         true,
         false,
         0,
         SCHED_TXBF_CODE_STORED,
         true,
         SCHED_TXBF_UF_STORED | SCHED_TXBF_UF_SWITCH},
        {"without the pick no HE report steers an HT user",
         kAp,
         5180,
         0,
         1,
         kHt,
         true,
         true,
         false,
         0,
         SCHED_TXBF_CODE_SOUNDING,
         false,
         SCHED_TXBF_UF_SOUND},
        {"the pick passes an expired report over",
         kAp,
         5180,
         -1,
         1,
         kHt,
         true,
         true,
         false,
         150,
         SCHED_TXBF_CODE_SOUNDING,
         false,
         SCHED_TXBF_UF_SOUND},
        {"nothing picked, not soundable: goes without a sounding",
         kAp,
         5180,
         -1,
         1,
         kHt,
         false,
         false,
         false,
         0,
         SCHED_TXBF_CODE_SOUNDING,
         false,
         SCHED_TXBF_UF_NO_SOUNDING},
        {"in a burst: no pick, not soundable",
         kAp,
         5180,
         -1,
         1,
         kHt,
         true,
         false,
         true,
         0,
         SCHED_TXBF_CODE_NO_MARK13,
         false,
         0},
    };
    const uint32_t state = wal_peer_txbf_of(peer)->state;
    for (const rule_case &c : cases) {
        SCOPED_TRACE(c.name);
        sched_txbf_peer_cleanup(peer, pdev);
        wal_peer_txbf_of(peer)->state = state & ~(WAL_PEER_TXBF_ST_SU_PENDING | WAL_PEER_TXBF_ST_MU_PENDING);
        if (c.stored)
            store(0);
        if (!c.marks)
            wal_peer_txbf_of(peer)->state &= ~WAL_PEER_TXBF_ST_SND_CAPS;
        if (c.after_ms != 0)
            kora_sim::advance_ticks(kora_us_to_ticks(c.after_ms * 1000ull));
        const uint32_t expired = bf->stats.nsp_expired;
        sched_txbf_result res{};
        res.seq_type = SCHED_TXBF_SEQ_DL_SU;
        if (c.burst)
            res.f |= SCHED_TXBF_RES_F_DL_BURST;
        sched_txbf_user u = user_of(peer, 1, 0);
        u.vdev_type = c.vdev_type;
        u.vdev_mhz = c.mhz;
        u.vdev_no_snd = c.no_snd;
        u.no_snd_cap = c.snd_cap;
        u.phy_class = c.cls;
        EXPECT_EQ(sched_txbf_user_select(bf, &plan, &res, &u, 0, 4), c.want);
        EXPECT_EQ(u.ref != nullptr, c.referenced);
        if (c.referenced)
            EXPECT_EQ(sched_txbf_busy(u.ref), 1u);
        EXPECT_EQ(u.sounding_flags, c.flags);
        EXPECT_EQ(bf->stats.nsp_expired - expired, c.after_ms != 0 ? 1u : 0u);
        sched_txbf_user_done(bf, &u);
    }
    wal_peer_txbf_of(peer)->state = state;
}

/* G bit 11 (an NDP-only sounding) of a result whose user is sounded: only
 * with the scheduler option, for an HE or EHT user of a single DL SU
 * result on an access point's vdev whose peer allows it and has no
 * no-sounding capability; any of these missing leaves it clear. */
struct ndp_only_case {
    const char *name;
    bool option;
    uint8_t vdev_type, cls, snd_cap;
    uint16_t cap_half;
    uint32_t seq_next;
    bool burst;
    bool set;
};

TEST_F(SchedTxbfPrep, AnNdpOnlySoundingIsMarkedOnlyWhenEveryConditionHolds)
{
    constexpr uint16_t kAllows = 1u << 7, kOther = 2u << 7;
    const ndp_only_case cases[] = {
        {"every condition", true, 0, kHe, 0, kAllows, 0, false, true},
        {"an EHT user", true, 0, 5, 0, kAllows, 0, false, true},
        {"without the option", false, 0, kHe, 0, kAllows, 0, false, false},
        {"a station's vdev", true, 1, kHe, 0, kAllows, 0, false, false},
        {"a VHT user", true, 0, 3, 0, kAllows, 0, false, false},
        {"the peer's half-word says otherwise", true, 0, kHe, 0, kOther, 0, false, false},
        {"a no-sounding peer", true, 0, kHe, 1, kAllows, 0, false, false},
        {"a sequence word after the type", true, 0, kHe, 0, kAllows, 1, false, false},
        {"a DL SU burst", true, 0, kHe, 0, kAllows, 0, true, false},
    };
    for (const ndp_only_case &c : cases) {
        SCOPED_TRACE(c.name);
        sched_txbf_peer_cleanup(peer, pdev);
        wal_peer_txbf_of(peer)->state &= ~(WAL_PEER_TXBF_ST_SU_PENDING | WAL_PEER_TXBF_ST_MU_PENDING);
        g_sched_txbf_cfg.sched_options = c.option ? SCHED_TXBF_OPT_NDP_ONLY : 0u;
        sched_txbf_result res{};
        res.seq_type = SCHED_TXBF_SEQ_DL_SU;
        res.seq_next = c.seq_next;
        res.g = SCHED_TXBF_RES_G_NDP_ONLY; /* left from an earlier user */
        if (c.burst)
            res.f |= SCHED_TXBF_RES_F_DL_BURST;
        sched_txbf_user u = user_of(peer, 1, 0);
        u.vdev_type = c.vdev_type;
        u.phy_class = c.cls;
        u.no_snd_cap = c.snd_cap;
        u.cap_half = c.cap_half;
        EXPECT_EQ(sched_txbf_user_select(bf, &plan, &res, &u, 0, 4), SCHED_TXBF_CODE_SOUNDING);
        EXPECT_TRUE(res.g & SCHED_TXBF_RES_G_SOUNDING);
        EXPECT_EQ((res.g & SCHED_TXBF_RES_G_NDP_ONLY) != 0, c.set);
        sched_txbf_user_done(bf, &u);
    }
}

}  // namespace sched_txbf_prep_test
