// Rate control's rate sets, vdev records, non-data and RTS rates, the
// pdev's legacy restrictions, green TX, the OFDMA minimum stay and the
// test commands: a soc with its pdev, rate control attached (the 400-byte
// vdev pool holds one record per vdev the soc allows), a WAL vdev with its
// record and rate-control nodes of peers built in the test.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hostif/wmi/wmi_tlv.h"
#include "phy/phyrf_bdf.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/mem/pool_mgr_api.h"
#include "sched/ratectrl.h"
#include "sched/ratectrl_dbg.h"
#include "sched/ratectrl_gtx.h"
#include "sched/ratectrl_ofdma.h"
#include "sched/ratectrl_testing.h"
#include "sched/ratectrl_vdev.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_rc_vdev.h"
#include "wal/wal_tx.h"
#include "wlan/wlan_peer_rate.h"
#include "wlan/wlan_vdev.h"

using namespace wal_test;

namespace {

const uint8_t kVdevMac[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x31};

// Tests read this before and after a call. A changed index means the call wrote an entry to the
// error trace, whatever the entry holds.
uint32_t trace_index() { return (uint32_t)cmnos_error_trace_get()->index; }

// Fixture with two rate-control nodes on one AP vdev: peer id 1 is the vdev's own peer, id 2 a
// station. The vdev's rate record is not made in SetUp but on the first rec(), so a test can first
// change the channel or the peers' rate sets that the record is computed from.
struct RateVdev : WalSocTest {
    wal_vdev *v = nullptr;
    wlan_peer self_peer{}, sta{};
    rc_node *self_node = nullptr, *sta_node = nullptr;
    rc_rate_obj self_rs{}, sta_rs{};
    // The rate object the station's node received from the pool. Tests that put sta_rs in its
    // place restore this pointer before they end, because TearDown frees the node and the node
    // must then hold the pool's object again.
    rc_rate_obj *sta_pool_rs = nullptr;
    // Static, so it outlives a single test and keeps its contents between them; SetUp clears it
    // for that reason.
    static inline wal_peer self_wp{};
    // Log position from which logged() searches. Tests move it forward to look at the lines of one
    // step alone.
    uint32_t log_seq = 0;

    // The configuration, node pool and board limits are process-wide, so they are brought to a
    // known state before rc_attach() and before a vdev or node exists. The rate record is left out
    // here.
    void SetUp() override
    {
        WalSocTest::SetUp();
        rc_cfg_defaults();
        rc_node_pool_reset();
        phyrf_bdf_rate_limit_set(nullptr);
        ASSERT_EQ(rc_attach(nullptr, 0), 0u);
        // Set before a record can exist: the RTS rates and the non-data rates depend on the band,
        // and at 5 GHz there are no CCK rates to choose from.
        pdev->cur_chan.mhz = 5180;
        ASSERT_EQ(wal_vdev_attach_ex(pdev, &v, kVdevMac, WAL_VDEV_TYPE_AP, 0, 0, 1), 0u);
        self_node = rc_node_alloc(&self_peer, 1, RC_RATE_LIMIT_NONE);
        sta_node = rc_node_alloc(&sta, 2, RC_RATE_LIMIT_NONE);
        ASSERT_NE(self_node, nullptr);
        ASSERT_NE(sta_node, nullptr);
        sta_pool_rs = sta_node->rs;
        // The vdev's own peer offers the full legacy set, which the alternate RTS rate needs; a
        // test that wants no alternate clears a bit here before it calls rec().
        self_node->peer_params.legacy_rate_set = RC_LEGACY_ALL;
        memset(&self_wp, 0, sizeof(self_wp));
        self_wp.sw_peer_id = 1;
        // Ties the vdev to its own node: this WAL peer carries id 1, the id self_node was
        // allocated with.
        v->bss_peer = &self_wp;
        // Taken last, so messages written during the setup cannot satisfy a later logged().
        log_seq = wlan_log_mem_written();
    }
    void TearDown() override
    {
        v->bss_peer = nullptr;
        // Also runs after tests that created no record or could not get one, so it has to accept a
        // vdev without a record.
        rc_vdev_free(v);
        rc_node_free(&self_peer);
        rc_node_free(&sta);
        WalSocTest::TearDown();
    }
    // Creates the record on first use and returns the same one afterwards. The result is null when
    // the pool has no entry left, hence the ASSERT_NE in tests that go on to use it. Creation
    // happens after log_seq was taken, so its own log lines are visible to logged().
    rc_vdev *rec()
    {
        if (rc_vdev_get(v) == nullptr)
            rc_vdev_create(v);
        return rc_vdev_get(v);
    }
    bool logged(const char *fmt) { return log_count(log_seq, fmt) != 0; }
};

/* ---- legacy masks --------------------------------------------------------------------------- */

TEST_F(RateVdev, LegacyMaskOfTheRateSet)
{
    struct row {
        uint32_t ni, mhz, phymode, expect;
    };
    // A mask bit is a rate index: 0 to 3 are CCK, with 11 Mbit/s at 0 and 1 Mbit/s at 3, and 4 to
    // 11 are OFDM, with 6 Mbit/s at 7. So 0x0E8 is bits 3, 5, 6 and 7, that is 1, 24, 12 and 6
    // Mbit/s, and 0x08F is the four CCK bits plus bit 7.
    const row rows[] = {
        {0x000, 2412, 1, 0x0E8}, /* nothing advertised: 1, 6, 12, 24 Mbit/s */
        {0x000, 5180, 1, 0x0E0}, /* and no CCK at 5 GHz */
        {0x00F, 2412, 1, 0x08F}, /* CCK only: 6 Mbit/s is added */
        {0x00F, 2412, 2, 0x00F}, /* unless the peer is CCK-only by mode */
        {0xFF0, 5180, 4, 0xFF0},
    };
    rc_vdev *r = rec();
    ASSERT_NE(r, nullptr);
    for (const row &t : rows) {
        rc_peer_params &p = sta_node->peer_params;
        // Starts from cleared parameters, so nothing set for the previous row reaches this one.
        p = rc_peer_params{};
        p.legacy_rate_set = t.ni;
        p.chan_mhz = t.mhz;
        p.phymode = (uint8_t)t.phymode;
        rc_rate_obj_init(&sta_rs);
        sta_node->rs = &sta_rs;
        rc_ctx c;
        rc_ctx_init(&c, sta_node, pdev, 0, 0);
        c.rc_vdev = r;
        rc_validate_rateset(&c);
        EXPECT_EQ(sta_rs.rate_mask[0], t.expect) << std::hex << t.ni << " at " << std::dec << t.mhz;
        // The checks in the loop are EXPECTs, which do not leave the function, so the pool's
        // object is put back on each pass.
        sta_node->rs = sta_pool_rs;
    }
    EXPECT_TRUE(logged("rc_validate_rateset/NON_HT:  After mask update ni_legacy_rate_set 0x%x validTxRateMask 0x%x"));
}

// Two modules restrict the pdev one after the other. The second is noted in restrict_bits but its
// mask is not taken, and the pdev stays restricted until both have lifted their restriction.
TEST_F(RateVdev, TheFirstRestrictingModuleKeepsItsMaskUntilItAndTheOtherAreLifted)
{
    rc_pdev *rp = rc_pdev_get(pdev);
    rc_pdev_update_legacy_rate_allowed(pdev, 1, 0x0F0, RC_LEG_MODULE_BT);
    EXPECT_EQ(rp->rc_legacy_mask[RC_LEG_MODULE_BT], 0x0F0);
    // 0x00F has no bit in common with the 0x0F0 already in force. The BT mask stays as it is and
    // the LTE entry keeps the full set, while both modules now have their bit: 1 | 2 = 3.
    rc_pdev_update_legacy_rate_allowed(pdev, 1, 0x00F, RC_LEG_MODULE_LTE);
    EXPECT_EQ(rp->rc_legacy_mask[RC_LEG_MODULE_LTE], RC_LEGACY_ALL) << "not stored while BT restricts";
    EXPECT_EQ(rp->restrict_bits, 3u);
    // Lifting clears the module's own bit. The LTE bit is still there, so rc_leg_rate_allowed
    // remains 1 although the mask offered by LTE was not stored.
    rc_pdev_update_legacy_rate_allowed(pdev, 0, RC_LEGACY_ALL, RC_LEG_MODULE_BT);
    EXPECT_EQ(rp->rc_leg_rate_allowed, 1u) << "LTE still restricts";
    rc_pdev_update_legacy_rate_allowed(pdev, 0, RC_LEGACY_ALL, RC_LEG_MODULE_LTE);
    EXPECT_EQ(rp->rc_leg_rate_allowed, 0u);
    EXPECT_EQ(rp->restrict_bits, 0u);
    const uint32_t t = trace_index();
    // The log line checked below prints three module masks, so number 3 is one past them. The
    // request is refused with a trace entry, and restrict_bits shows that it set no bit.
    rc_pdev_update_legacy_rate_allowed(pdev, 1, 0x0F0, 3);
    EXPECT_NE(trace_index(), t) << "module 3 is traced";
    EXPECT_EQ(rp->restrict_bits, 0u);
    EXPECT_TRUE(logged("FINAL: pdev_id:%d rc_leg_rate_allowed=0x%x rc_legacy_mask=0x%x  rc_pdev->rc_legacy_mask: "
                       "BT=0x%x LTE_COEX=0x%x HE_ASSOC=0x%x\n"));
}

TEST_F(RateVdev, ARestrictionPostedToThePdevNarrowsTheLegacyRates)
{
    // Empties the list of posted messages, so the count of one below belongs to this request.
    rc_posted_reset();
    /* A legacy minimum of 24 Mbit/s (rix 5). */
    ASSERT_EQ(RATE_EnableCCKRatesInHTMode(pdev, RC_LEG_MODULE_BT, 1, 5), 1u);
    // The request travels as a message to the pdev. The test delivers it by hand and looks at the
    // mask only after that.
    ASSERT_EQ(rc_posted_count(), 1u);
    EXPECT_EQ(rc_posted_at(0)->id, RC_NODE_UPDATE_LEGACY);
    rc_posted_deliver();
    /* 24, 36, 48 and 54 Mbit/s: rix 5, 9, 4 and 8. */
    EXPECT_EQ(rc_pdev_get(pdev)->rc_legacy_mask[RC_LEG_MODULE_BT], 0x330u);
    // The full set goes into the filter, so what comes out is the module's mask itself: bits 4, 5,
    // 8 and 9 give 0x10 + 0x20 + 0x100 + 0x200 = 0x330.
    sta_rs.rate_mask[0] = RC_LEGACY_ALL;
    sta_node->rs = &sta_rs;
    EXPECT_EQ(rc_pdev_legacy_filter(RC_LEGACY_ALL, rc_pdev_get(pdev), sta_node, nullptr), 0x330u);
    sta_node->rs = sta_pool_rs;

    // A zeroed pdev has no vdev attached. The same request then returns 0 and leaves the rejection
    // in the log.
    wal_pdev bare{};
    EXPECT_EQ(RATE_EnableCCKRatesInHTMode(&bare, RC_LEG_MODULE_BT, 1, 5), 0u);
    EXPECT_TRUE(logged("RATE_EnableCCKRatesInHTMode: No vdev's attached to pdev, rejecting WLAN_PDEV_ENABLE_CCK_RATE "
                       "!\n"));
}

/* ---- the vdev record and non-data rates -------------------------------------------------------- */

TEST_F(RateVdev, VdevCreateTakesARecordWithDefaultsAndBoardValuesAndDeleteReturnsIt)
{
    uint8_t blk[PHYRF_BDF_RATE_LIMIT_BYTES] = {};
    blk[0] = 1;
    blk[14] = 4;   /* TPC step */
    // One bit per bandwidth: bit 0 for 20 MHz and bit 1 for 40 MHz.
    blk[17] = 0x3; /* GTX at 20 and 40 MHz */
    blk[24] = 40;
    phyrf_bdf_rate_limit_set(blk);
    // Read before the creation, so the two later comparisons show that one record was taken and
    // that the same number came back.
    const uint32_t free_before = rc_mem_desc_get()->vdev_pool->free_count;
    rc_vdev_create(v);
    rc_vdev *r = rc_vdev_get(v);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(rc_mem_desc_get()->vdev_pool->free_count, free_before - 1);
    EXPECT_EQ(r->valid_mask[0][0], RC_LEGACY_ALL);
    EXPECT_EQ(r->max_nss, 2u);
    EXPECT_EQ(r->gtxTPCstep, 4u);
    EXPECT_EQ(r->gtxBWMask, 0x3u);
    EXPECT_EQ(r->class_max_tpc[0], 40u);
    // The block's bytes not set above are zero and replace the configured defaults too, so the PER
    // threshold is 0 here and not g_ratectrl_cfg.gtx_per_thr.
    EXPECT_EQ(r->gtxPERThreshold, 0u) << "the board's block is taken whole";
    rc_vdev_free(v);
    EXPECT_EQ(rc_vdev_get(v), nullptr);
    EXPECT_EQ(rc_mem_desc_get()->vdev_pool->free_count, free_before) << "the record went back to the pool";
    // Withdraws the board block before the second creation, whose record must then come from the
    // configuration. It also keeps the local array from remaining registered after the test.
    phyrf_bdf_rate_limit_set(nullptr);
    rc_vdev_create(v);
    ASSERT_NE(rc_vdev_get(v), nullptr);
    EXPECT_EQ(rc_vdev_get(v)->gtxPERThreshold, g_ratectrl_cfg.gtx_per_thr) << "an invalid block keeps the defaults";
}

/* A data rate the host fixes for the vdev (vdev parameter 0x15): a
 * legacy code sends data on one stream, any other code gives back the
 * streams of the vdev's rate-control mode; lifting it changes nothing. */
TEST_F(RateVdev, AFixedDataRateFromTheHostSetsTheVdevsStreams)
{
    rc_vdev *r = rec();
    ASSERT_NE(r, nullptr);
    struct row {
        uint32_t mode, code;
        uint8_t nss;
    };
    // The high bits of a code name the preamble: 0x003 is OFDM and therefore legacy, 0x2xx is HT,
    // 0x4xx is HE. 0xFFFF lifts the fixed rate. For the codes that are not legacy the expected
    // count is the mode's own, 2 for mode 2 and 1 for mode 1.
    const row rows[] = {
        {2, 0x003, 1}, /* OFDM 6 Mbit/s */
        {2, 0x227, 2}, /* HT two streams */
        {2, 0xFFFF, 2},
        {1, 0x003, 1},
        {1, 0x405, 1}, /* HE, mode of one stream */
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.code);
        // The mode comes first, because the rate parameter falls back to the mode's stream count.
        rc_vdev_set_mode(v, c.mode);
        ASSERT_EQ(wal_vdev_rate_param_set(v, 0x15, c.code), 1u);
        EXPECT_EQ(r->max_nss, c.nss);
    }
}

TEST_F(RateVdev, WithThePoolExhaustedTheVdevHasNoRecordAndNoNonDataRate)
{
    std::vector<void *> held;
    // Takes entries until the pool returns null, keeping them so that they can be given back.
    while (void *e = _pool_alloc(rc_mem_desc_get()->vdev_pool))
        held.push_back(e);
    rc_vdev_create(v);
    EXPECT_EQ(rc_vdev_get(v), nullptr);
    // Without a record the lookup answers RC_NONDATA_NONE, a value callers must handle as "no
    // rate".
    EXPECT_EQ(rc_get_nondata_rc(v, sta_node, 0), RC_NONDATA_NONE);
    // Nothing between draining and this loop can leave the test early, so the entries go back even
    // when a check fails.
    for (void *e : held)
        pool_mgr_free_to_pool(rc_mem_desc_get()->vdev_pool, e);
}

TEST_F(RateVdev, NonDataRatesTakeTheSlowestRateBothAllow)
{
    rc_vdev *r = rec();
    ASSERT_NE(r, nullptr);
    // The eight OFDM rates without CCK. Since no CCK rate is on offer, the third argument, which
    // forbids CCK, makes no difference to the result.
    sta_node->peer_params.legacy_rate_set = 0x0FF0;
    EXPECT_EQ(rc_get_nondata_rc(v, sta_node, 0), 0x003u) << "6 Mbit/s";
    EXPECT_EQ(rc_get_nondata_rc(v, sta_node, 1), 0x003u);
    pdev->cur_chan.mhz = 2412;
    // Now the peer has the four CCK rates alone. On 2.4 GHz with CCK permitted the slowest common
    // rate is index 3, code 0x103.
    sta_node->peer_params.legacy_rate_set = 0x000F;
    EXPECT_EQ(rc_get_nondata_rc(v, sta_node, 0), 0x103u) << "1 Mbit/s";
    // 0x0F3F clears bits 6 and 7. With CCK forbidden, the peer's 0x000F has no OFDM rate to share
    // with the vdev, so the choice falls back to the vdev's mask alone. That still holds 9, 18,
    // 24, 36, 48 and 54 Mbit/s, of which 9 is the slowest.
    r->valid_mask[0][0] = 0x0F3F; /* no 6 or 12 Mbit/s */
    EXPECT_EQ(rc_get_nondata_rc(v, sta_node, 1), 0x007u) << "9 Mbit/s, the vdev's slowest OFDM rate";
    EXPECT_TRUE(logged("rc_get_nondata_rc: %x for peer:%p disable_cck=%d"));
}

// The setting picks the non-data rate of the pdev's vdevs: 1 gives CCK and 0 gives OFDM. It does
// nothing on a 5 GHz channel, and a repeated value causes no second notification.
TEST_F(RateVdev, TheBandRateMaskWritesCckOrOfdmOnlyOn24GhzAndOnlyOnChange)
{
    rc_vdev *r = rec();
    ASSERT_NE(r, nullptr);
    /* Each write is the vdev's notified non-data rate and its log line. */
    const wal_vdev_rate *w = wal_vdev_rate_get(v);
    ASSERT_NE(w, nullptr);
    static const char kNotify[] =
        "RATECTRL_DBGID wal_vdev_set_non_data_rc_pdg_notify vdev non data notify rc %x phy_mode %d";
    // A position of its own, because creating the record may already have logged a notification.
    // The counts below add up from here: 0, 1, 1, 2.
    const uint32_t seq = wlan_log_mem_written();
    rc_pdev_set_band_rate_mask(pdev, 1);
    EXPECT_EQ(log_count(seq, kNotify), 0u) << "5 GHz pdev";
    pdev->cur_chan.mhz = 2437;
    rc_pdev_set_band_rate_mask(pdev, 1);
    EXPECT_EQ(log_count(seq, kNotify), 1u);
    EXPECT_EQ(w->non_data_rc, 0x103u);
    EXPECT_EQ(w->notified_rc, 0x103u);
    EXPECT_EQ(w->notify, 1u);
    // Index 0 keeps the rate with CCK permitted and index 1 the rate with CCK forbidden, matching
    // the third argument of rc_get_nondata_rc().
    EXPECT_EQ(r->nondata_rc[0], 0x103u);
    rc_pdev_set_band_rate_mask(pdev, 1);
    EXPECT_EQ(log_count(seq, kNotify), 1u) << "unchanged";
    rc_pdev_set_band_rate_mask(pdev, 0);
    EXPECT_EQ(log_count(seq, kNotify), 2u);
    EXPECT_EQ(w->notified_rc, 0x003u);
    EXPECT_EQ(r->nondata_rc[1], 0x003u);
}

/* ---- RTS/CTS ---------------------------------------------------------------------------------- */

TEST_F(RateVdev, ThirteenFailuresInSixteenRtsExchangesMoveToTheAlternate)
{
    rc_vdev *r = rec();
    ASSERT_NE(r, nullptr);
    /* 5 GHz: the default is 6 Mbit/s (rix 7), an OFDM rate, so the
     * alternate is 24 Mbit/s (rix 5). */
    EXPECT_EQ(r->rts_def_rix, 7);
    EXPECT_EQ(r->rts_alt_rix, 5);
    EXPECT_TRUE(logged("_RATE_SetRtsCtsRate: Def RTS Rate Rix %d Alt RTS Rate Rix %d "));
    // The first 13 of the 16 exchanges fail, 81.25 %, which is enough to leave the default. The
    // second round has 12 failures, 75 %, and stays, so the switching point lies between the two.
    for (uint32_t i = 0; i < 16; i++)
        rc_rts_count(r, r->rts_def_rix, i < 13);
    // The second argument is the data rate in kbit/s. 100 Mbit/s is well above the alternate's 24
    // Mbit/s, so only the failure count decides here.
    EXPECT_EQ(rc_rts_rate_choose(r, 100000), 5);
    EXPECT_EQ(r->rts_cur_rix, 5);
    EXPECT_EQ(r->rts_def_uses, 0u) << "counters clear";
    /* Twelve failures: 64 > 60, the default stays. */
    r->rts_cur_rix = r->rts_def_rix;
    // Starts from the counters cleared by the switch above; left-over counts would distort the
    // share of this round.
    for (uint32_t i = 0; i < 16; i++)
        rc_rts_count(r, r->rts_def_rix, i < 12);
    EXPECT_EQ(rc_rts_rate_choose(r, 100000), 7);
    /* An alternate faster than the data rate gives way to the default. */
    r->rts_cur_rix = r->rts_alt_rix;
    // At a data rate of 6 Mbit/s the 24 Mbit/s alternate would be sent faster than the frame it
    // protects, so the default is returned even though the alternate is current.
    EXPECT_EQ(rc_rts_rate_choose(r, 6000), 7);
}

// Same rule as the previous test, but driven through the completion path: the completion finds the
// node by peer id, the node leads to the vdev, and the vdev's record holds the RTS counters.
TEST_F(RateVdev, CompletionsCountRtsExchangesAndTheNextRateChoiceSwitches)
{
    rc_vdev *r = rec();
    ASSERT_NE(r, nullptr);
    rc_peer_params &p = sta_node->peer_params;
    p.phymode = 0;
    p.peer_nss = 1;
    p.legacy_rate_set = 0xFF0;
    p.chan_mhz = 5180;
    // Linked by hand, as the node was allocated without an association. The completion handler
    // needs both pointers to reach the record.
    sta_node->pdev = pdev;
    sta_node->wal_vdev_ptr = v;
    rc_rate_obj_init(sta_node->rs);
    rc_ctx c;
    rc_ctx_init(&c, sta_node, pdev, 0, 0);
    c.rc_vdev = r;
    rc_validate_rateset(&c);
    qcache_peer qp{};
    // The id sta_node was allocated with.
    qp.sw_peer_id = 2;
    for (uint32_t i = 0; i < 16; i++) {
        rc_txcomp_info info{};
        info.n_series = 1;
        info.time_ms = 1000 + i;
        info.series[0].rate_code = 0x003;
        info.series[0].nFrames = 1;
        // Completions 0 to 12 fail, one bad frame and no ack; 13 to 15 succeed.
        info.series[0].nBad = i < 13 ? 1 : 0;
        info.series[0].ack = i < 13 ? 0 : 1;
        // Marks the series as sent with RTS, which is what makes it count as an RTS exchange.
        info.series[0].flags = RC_SER_F_RTS;
        // Checked before each update, the last time with 15 completions counted. Even after 13
        // failures in a row the rate has not moved: the decision waits for the sixteenth exchange,
        // and the switch shows only after the loop.
        EXPECT_EQ(r->rts_cur_rix, 7) << "completion " << i;
        rc_txcomp_update(pdev, &qp, &info);
    }
    EXPECT_EQ(r->rts_cur_rix, r->rts_alt_rix);
    EXPECT_EQ(r->rts_cur_rix, 5);
}

TEST_F(RateVdev, TheAlternateRtsRateExistsOnlyWhenTheOwnPeerHasIt)
{
    // Removes 24 Mbit/s from the vdev's own peer. This must come before rec(), since the RTS rates
    // are worked out when the record is created.
    self_node->peer_params.legacy_rate_set = RC_LEGACY_ALL & ~(1u << 5);
    rc_vdev *r = rec();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->rts_def_rix, 7);
    EXPECT_EQ(r->rts_alt_rix, RC_RTS_NONE);
    /* A CCK default on 2.4 GHz takes 11 Mbit/s as the alternate. */
    self_node->peer_params.legacy_rate_set = RC_LEGACY_ALL;
    pdev->cur_chan.mhz = 2412;
    v->flags |= 1u << 3; /* variant 0: CCK allowed */
    // The record already exists, so the new band, flag and rate set take effect only through this
    // explicit recalculation. Index 3 is 1 Mbit/s and index 0 is 11 Mbit/s.
    _RATE_SetRtsCtsRate(v, r, RC_NONDATA_NONE);
    EXPECT_EQ(r->rts_def_rix, 3);
    EXPECT_EQ(r->rts_alt_rix, 0);
    v->flags &= ~(1u << 3);
}

/* ---- green TX --------------------------------------------------------------------------------- */

struct GreenTx : RateVdev {
    // Two completions of ten frames at 6 Mbit/s: ok has no bad frame and is acknowledged, xr has
    // all ten bad and no ack, which counts as excessive retries.
    rc_txcomp_info ok{}, xr{};
    uint32_t rix = 0;
    void SetUp() override
    {
        RateVdev::SetUp();
        rc_vdev *r = rec();
        ASSERT_NE(r, nullptr);
        // With a step of 4, the moves of three steps checked below are 12 units. Bit 0 in the mask
        // allows 20 MHz alone, and a minimum of 0 sets a floor that these tests do not reach.
        r->gtxTPCstep = 4;
        r->gtxBWMask = 0x1;
        r->gtxPERThreshold = 30;
        r->gtxPERMargin = 10;
        r->gtxTPCMin = 0;
        // Without this bit green TX writes no log lines, and the tests that read them would find
        // nothing.
        r->rc_flags |= RC_VDEV_F_GTX_LOG;
        rc_gtx_node_reset(sta_node, r);
        // Set after the reset, so that 60 is the maximum whatever the reset leaves there.
        for (uint32_t g = 0; g < RC_GTX_GROUPS; g++)
            sta_node->max_tpc[g] = 60;
        rix = rt_code_to_index(0x003, 0);
        ok.n_series = xr.n_series = 1;
        ok.series[0].rate_code = xr.series[0].rate_code = 0x003;
        ok.series[0].nFrames = xr.series[0].nFrames = 10;
        ok.series[0].ack = 1;
        xr.series[0].nBad = 10;
    }
    // Feeds one completion to green TX and returns the TPC it settles on. The bandwidth defaults
    // to 20 MHz, the one enabled in the mask.
    uint32_t run(const rc_txcomp_info &i, uint32_t bw = 0) { return rc_gtx_update(rec(), sta_node, &i, bw, rix, 0); }
    /* The TPC after n clean completions. */
    uint32_t clean(uint32_t n)
    {
        // Returned unchanged for n = 0, where it stands for no TPC at all. Otherwise the result of
        // the last completion is returned and the intermediate ones are dropped.
        uint32_t t = 0;
        for (uint32_t i = 0; i < n; i++)
            t = run(ok);
        return t;
    }
};

TEST_F(GreenTx, CleanCompletionsStepDownAndExcessiveRetriesStepUpByThreeSteps)
{
    EXPECT_EQ(clean(10), 48u) << "the first step is 12 below the maximum";
    // After the first drop of 12, ten more clean completions lower the TPC by a single step of 4.
    EXPECT_EQ(clean(10), 44u);
    EXPECT_EQ(clean(10), 40u);
    // One bad completion is enough to go up: 40 + 12 = 52. The next would give 64 and is cut to
    // 60.
    EXPECT_EQ(run(xr), 52u);
    EXPECT_EQ(run(xr), 60u) << "capped at the maximum";
    EXPECT_EQ(run(xr), 60u);
}

TEST_F(GreenTx, DisabledLoweredMaximumAndOtherBandwidthsKeepTheMaximum)
{
    rec()->rc_flags |= RC_VDEV_F_GTX_DISABLE;
    EXPECT_EQ(clean(40), 60u);
    rec()->rc_flags &= (uint8_t)~RC_VDEV_F_GTX_DISABLE;
    // The 40 completions seen while disabled have not been credited: ten new ones give the first
    // step, 60 to 48, and no more.
    EXPECT_EQ(clean(10), 48u);
    // The new maximum lies below the 48 in use. The next completion returns 40 and clears the
    // stored TPC, so that stepping begins again from the lowered maximum.
    sta_node->max_tpc[0] = 40;
    EXPECT_EQ(run(ok), 40u);
    EXPECT_TRUE(logged("RATECTRL_DBGID_GTX_UPDATE: GTX disable, MAX TX Power changed, last_tpc_used=0x%x "
                       "halphy_tpc=0x%x"));
    EXPECT_EQ(sta_node->last_tpc_used[0], 0u);
    // The same completion marked as 40 MHz, a width missing from the mask. Twenty are more than a
    // step takes, yet the maximum stays; it is still 60, because only group 0 was lowered.
    rc_txcomp_info at40 = ok;
    at40.series[0].bw_word = 1u << 21;
    for (uint32_t i = 0; i < 20; i++)
        EXPECT_EQ(run(at40, 1), 60u);
}

TEST_F(GreenTx, EachEvaluationClosesWithItsTpcsAndADisableRecordsItsInputs)
{
    // The arguments used below are 0 for the packed bandwidth, streams and maximum, 1 for the rate
    // code, 2 for the previous TPC, 3 for the new one and 6 for the error rate of this completion
    // in percent. With the upper two fields at zero, argument 0 reads as plain 60.
    const char *exit_fmt = "GTX RATECTRL_DBGID_GTX_UPDATE: EXIT: BW:8/NSS:8/MAX_TPC:8 0x%08x / RC 0x%x / TPC_1 0x%x, "
                           "TPC 0x%x / NEW_PPER 0x%x / OLD_PPER 0x%x/ NEW_RPER 0x%x";
    EXPECT_EQ(clean(10), 48u);
    std::vector<wlan_log_mem_rec> exits = logs_since(log_seq, exit_fmt);
    // Fatal on purpose: back() on an empty vector would be undefined.
    ASSERT_EQ(exits.size(), 10u) << "one per evaluated completion";
    /* The tenth clean completion steps from the maximum to 12 below it. */
    EXPECT_EQ(exits.back().args[0], 60u);
    EXPECT_EQ(exits.back().args[1], 0x003u);
    EXPECT_EQ(exits.back().args[2], 60u);
    EXPECT_EQ(exits.back().args[3], 48u);
    log_seq = wlan_log_mem_written();
    EXPECT_EQ(run(xr), 60u);
    exits = logs_since(log_seq, exit_fmt);
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0].args[2], 48u);
    EXPECT_EQ(exits[0].args[3], 60u);
    EXPECT_EQ(exits[0].args[6], 100u) << "every MPDU failed";
    /* A disable names the bandwidth, rate, series flags, maximum, last TPC
     * and the MCC state, and evaluates nothing. */
    log_seq = wlan_log_mem_written();
    rec()->rc_flags |= RC_VDEV_F_GTX_DISABLE;
    EXPECT_EQ(run(ok), 60u);
    const std::vector<wlan_log_mem_rec> off =
        logs_since(log_seq, "RATECTRL_DBGID_GTX_DISABLE: 0x%x 0x%x 0x%x 0x%08x 0x%x 0x%x");
    ASSERT_EQ(off.size(), 1u);
    // Argument 0 is the bandwidth, 1 the rate index rather than the rate code, 3 the maximum and 4
    // the last TPC, which is 60 from the bad completion above.
    EXPECT_EQ(off[0].args[0], 0u);
    EXPECT_EQ(off[0].args[1], rix);
    EXPECT_EQ(off[0].args[3], 60u);
    EXPECT_EQ(off[0].args[4], 60u);
    EXPECT_EQ(off[0].args[5], 0u);
    EXPECT_TRUE(logs_since(log_seq, exit_fmt).empty());
    /* Without the vdev's log bit nothing is written. */
    rec()->rc_flags &= (uint8_t) ~(RC_VDEV_F_GTX_DISABLE | RC_VDEV_F_GTX_LOG);
    log_seq = wlan_log_mem_written();
    // Twelve completions are more than the ten a step takes, so a change of TPC would go unlogged
    // as well.
    clean(12);
    EXPECT_TRUE(logs_since(log_seq, exit_fmt).empty());
}

/* ---- OFDMA minimum stay and the uplink boost ---------------------------------------------------- */

TEST(RateOfdma, MinimumStayFollowsTheFailureShare)
{
    rc_cfg_defaults();
    // The feature is off in the defaults, so it has to be enabled for the table below.
    g_ratectrl_cfg.ofdma_min_stay = 1;
    // fails and total are the counted frames, stay is the minimum stay before the call and
    // since_update the time since its last change, both in ms.
    struct row {
        uint32_t fails, total, stay, since_update, expect;
    };
    // Going up, 200 x 5 = 1000, while 400 x 5 = 2000 is cut to 1500. Going down, 400 / 5 = 80,
    // while 100 / 5 = 20 is raised to 50. A reduction also needs time since the last change: one
    // second is too short in the 9 % row, two seconds are enough.
    const row rows[] = {
        {10, 25, 200, 0, 1000}, /* 40 %: times 5 */
        {10, 25, 400, 0, 1500}, /* capped */
        {6, 25, 400, 0, 400},   /* 24 %: but 7 or fewer failures never change it */
        {7, 7, 400, 0, 400},
        {6, 20, 400, 0, 400},
        {8, 100, 400, 2000, 80},  /* 8 %, last update 2 s ago: divided by 5 */
        {9, 100, 400, 1000, 400}, /* 9 %, 1 s ago */
        {9, 100, 100, 2000, 50},  /* never below 50 ms */
        {15, 100, 400, 0, 800},   /* 15 %: times 2 */
        {25, 100, 400, 0, 1200},  /* 25 %: times 3 */
    };
    for (const row &t : rows) {
        rc_ofdma_user u;
        rc_ofdma_user_init(&u, 7);
        u.min_stay_ms = t.stay;
        // A base of 10 s, to which the row's time is added in the call below.
        u.last_min_stay_update_ms = 10000;
        for (uint32_t i = 0; i < t.total; i++)
            rc_ofdma_count(&u, i < t.fails);
        rc_ofdma_min_stay(&u, 10000 + t.since_update, 5);
        EXPECT_EQ(u.min_stay_ms, t.expect) << t.fails << "/" << t.total << " from " << t.stay;
    }
    // The configuration is global; without this the enabled feature would carry over into later
    // tests.
    rc_cfg_defaults();
}

TEST(RateOfdma, AFasterRateHalvesTheStayNotBelowFiftyAndTheBoostKeepsBadTrials)
{
    rc_cfg_defaults();
    rc_ofdma_user u;
    rc_ofdma_user_init(&u, 7);
    const uint32_t slow = rt_code_to_index(wal_rc_make(WAL_RATE_PREAMBLE_HE, 0, 2), 0);
    const uint32_t fast = rt_code_to_index(wal_rc_make(WAL_RATE_PREAMBLE_HE, 0, 5), 0);
    // The first call gives the user its reference rate, against which the next change is judged
    // faster or slower.
    rc_ofdma_rate_change(nullptr, &u, slow, 0);
    u.min_stay_ms = 400;
    rc_ofdma_rate_change(nullptr, &u, fast, 10);
    EXPECT_EQ(u.min_stay_ms, 200u);
    EXPECT_EQ(u.ref_rix, fast);
    // Half of 80 is 40, which is raised to the floor of 50.
    u.min_stay_ms = 80;
    rc_ofdma_rate_change(nullptr, &u, rt_code_to_index(wal_rc_make(WAL_RATE_PREAMBLE_HE, 0, 7), 0), 20);
    EXPECT_EQ(u.min_stay_ms, 50u);
    rc_ofdma_rate_change(nullptr, &u, slow, 30);
    EXPECT_EQ(u.min_stay_ms, 200u) << "a slower rate stays 200 ms with the feature off";
    EXPECT_EQ(u.break_even_per, 100u);

    // A boost needs both the reference and the tried rate to be usable indexes. With a good
    // reference, the bad trials 412 and 5000 come back unchanged; with 412 as the reference, the
    // good trial does.
    rc_ul_user ul{};
    ul.ref_rix = (uint16_t)slow;
    EXPECT_EQ(rc_ul_psd_boost(0, &ul, 412), 412u);
    EXPECT_EQ(rc_ul_psd_boost(0, &ul, 5000), 5000u);
    ul.ref_rix = 412;
    EXPECT_EQ(rc_ul_psd_boost(0, &ul, fast), fast) << "no valid reference";
}

/* ---- test commands ----------------------------------------------------------------------------- */

TEST_F(RateVdev, TestCommands)
{
    rc_vdev *r = rec();
    ASSERT_NE(r, nullptr);
    struct row {
        std::vector<uint32_t> args;
        bool changes;
    };
    // The first value is the command number. These rows hold unknown commands, wrong argument
    // counts and values out of range, none of which may alter the configuration.
    const row quiet[] = {
        {{5, 1}, false},
        {{90, 1}, false},
        {{15, 3}, false},
        {{15}, false},
        {{6, 1}, false},
        {{42, 3}, false},
        {{42, 0, 0}, false},
        {{73, 0}, false},
        {{73, 1}, false},
        {{73, 101}, false},
        {{35, 1, 0, 100, 1, 1}, false},
        {{35, 1, 256, 100, 1, 1}, false},
        {{43, 1, 100, 1, 1, 0, 1, 1}, false},
        {{0}, false},
    };
    for (const row &t : quiet) {
        // A copy of the whole structure, compared byte by byte, so a change in any field is
        // noticed and not just in the one the command is about.
        const rc_cfg before = g_ratectrl_cfg;
        ratectrl_unit_test((uint32_t)t.args.size(), t.args.data());
        EXPECT_EQ(memcmp(&before, &g_ratectrl_cfg, sizeof(before)), 0) << "command " << t.args[0];
    }
    // The argument is a percentage, stored as 2 failures in 10 frames. The rows above show 0, 1
    // and 101 being refused.
    const uint32_t c73[] = {73, 20};
    ratectrl_unit_test(2, c73);
    EXPECT_EQ(g_ratectrl_cfg.accum_frames, 10u);
    EXPECT_EQ(g_ratectrl_cfg.accum_fails, 2u);
    EXPECT_TRUE(logged("SAWF_DBG_LOG :: per :: per_thr_mpdu = %d accumilation_mpdu = %d"));
    const uint32_t c3_6[] = {3, v->vdev_id, 6, 0};
    ratectrl_unit_test(4, c3_6);
    EXPECT_TRUE(logged("_RATE_GTX_dbg: INAVLID CMD: %d"));
    // The last argument reads as "enable": 0 sets the disable flag and 1 clears it.
    const uint32_t c3_3[] = {3, v->vdev_id, 3, 0};
    ratectrl_unit_test(4, c3_3);
    EXPECT_TRUE(r->rc_flags & RC_VDEV_F_GTX_DISABLE);
    const uint32_t c3_3_on[] = {3, v->vdev_id, 3, 1};
    ratectrl_unit_test(4, c3_3_on);
    EXPECT_FALSE(r->rc_flags & RC_VDEV_F_GTX_DISABLE);
    const uint32_t c3_none[] = {3, 99, 0, 0};
    ratectrl_unit_test(4, c3_none);
    EXPECT_TRUE(logged("_RATE_GTX_dbg: VDEV ID:%d wal_vdev is NULL"));
    // The argument is not stored as given: 1 selects preset 2 and 2 selects preset 1. 3 was among
    // the refused values above.
    for (uint32_t a1 : {0u, 1u, 2u}) {
        const uint32_t c42[] = {42, a1};
        ratectrl_unit_test(2, c42);
        EXPECT_EQ(g_ratectrl_cfg.preset_sel, a1 == 0 ? 0u : a1 == 1 ? 2u : 1u) << a1;
    }
    const uint32_t c15[] = {15, 2};
    ratectrl_unit_test(2, c15);
    EXPECT_EQ(g_ratectrl_cfg.txbf_nss_limit, 2u);
    const uint32_t c35[] = {35, 40, 6, 100, 120, 480};
    ratectrl_unit_test(6, c35);
    EXPECT_EQ(g_ratectrl_cfg.beta_exp_avg[0], 6u);
    EXPECT_EQ(g_ratectrl_cfg.rc_probe_period_cur_nss_min[0], 50u);
    EXPECT_EQ(g_ratectrl_cfg.rc_probe_period_cur_nss_max[0], 200u);
    EXPECT_TRUE(logged("ratectrl_unit_test, case=%u,num_args=%u,args=0x%x 0x%x 0x%x 0x%x 0x%x 0x%x"));
}

/* ---- the peer rate report ---------------------------------------------------------------------- */

TEST_F(RateVdev, ThePeerRateReportIsFiveTlvsTheEventDefinitionAccepts)
{
    rc_peer_params &p = sta_node->peer_params;
    p.phymode = 10;
    p.ni_flags = (1u << 25) | (1u << 13) | (1u << 26);
    p.peer_nss = 2;
    p.ht_mcs_set[0] = p.ht_mcs_set[1] = 0xFF;
    // Two bits per stream, lowest stream first: 0xA is binary 1010, MCS 0 to 9 on streams one and
    // two, and the remaining pairs of ones mean that the stream is not supported.
    p.vht_rx_mcs_map = 0xFFFAu;
    p.legacy_rate_set = 0xFF0;
    p.chan_mhz = 5180;
    rc_rate_obj_init(&sta_rs);
    sta_node->rs = &sta_rs;
    rc_ctx c;
    rc_ctx_init(&c, sta_node, pdev, 0, 0);
    rc_validate_rateset(&c);
    // Sixteen bytes longer than the report and filled with 0xEE, so a write past the end shows up.
    std::vector<uint8_t> out(RC_RATE_REPORT_BYTES + 16, 0xEE);
    const uint8_t mac[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x40};
    ASSERT_EQ(rc_peer_rate_report_fill(sta_node, mac, 0, out.data()), RC_RATE_REPORT_BYTES);
    // Puts a little-endian word together from single bytes, which works at any offset and on any
    // host.
    auto w = [&](size_t off) {
        return (uint32_t)out[off] | (uint32_t)out[off + 1] << 8 | (uint32_t)out[off + 2] << 16 |
               (uint32_t)out[off + 3] << 24;
    };
    // A TLV header has the tag in the upper half and the length in the lower, not counting the
    // header's own 4 bytes. The offsets checked here follow from that: 0 + 4 + 20 = 24, 24 + 4 +
    // 48 = 76, 76 + 4 + 0 = 80, 80 + 4 + 1152 = 1236, and the last TLV ends at 1256.
    EXPECT_EQ(w(0), 0x1DAu << 16 | 20);
    // The MAC address fills two little-endian words: 02 0a f5 10 reads as 0x10f50a02, and 20 40
    // with zero padding as 0x4020.
    EXPECT_EQ(w(4), 0x10f50a02u);
    EXPECT_EQ(w(8), 0x4020u);
    EXPECT_EQ(w(12), 2u);
    EXPECT_EQ(w(24), 0x12u << 16 | 48);
    EXPECT_EQ(w(76), 0x1E9u << 16);
    EXPECT_EQ(w(80), 0x12u << 16 | 1152);
    EXPECT_EQ(w(1236), 0x1EAu << 16 | 16);
    EXPECT_EQ(out[RC_RATE_REPORT_BYTES], 0xEE) << "nothing past the report";
    /* The legacy record: its mask and its rates slowest first. */
    EXPECT_EQ(out[84], 0u);
    EXPECT_EQ(out[85], 8u) << "eight OFDM rates";
    EXPECT_EQ(w(88), 0xFF0u);
    EXPECT_EQ(out[96] | out[97] << 8, 7) << "6 Mbit/s first";
    EXPECT_EQ(wmi_tlv_check_event(out.data(), RC_RATE_REPORT_BYTES, 0x6008), 0);
    sta_node->rs = sta_pool_rs;
}

/* ---- transmit modes -------------------------------------------------------------------------- */

TEST_F(RateVdev, MultiUserModesNeedAnHePeerOnAVdevThatAllowsThem)
{
    wlan_vdev wv{};
    wv.wal_vdev_ptr = v;
    rec()->mu_setting = RC_VDEV_MU_RATES;
    struct row {
        uint32_t ni_flags, ext_flags, mu_setting;
        uint8_t peer_type;
        uint32_t want; /* bit per mode 0-3 */
    };
    // Comparing the second and fourth rows shows which modes are multi-user: without the vdev's
    // permission 0xF shrinks to 0x3, so modes 2 and 3 go and 0 and 1 stay.
    const row rows[] = {
        {0, 0, RC_VDEV_MU_RATES, 0, 0x1},        /* no HE: mode 0 only */
        {1u << 10, 0, RC_VDEV_MU_RATES, 0, 0xF}, /* HE: all four */
        {0, 1u, RC_VDEV_MU_RATES, 0, 0xF},       /* EHT by the extended flag */
        {1u << 10, 0, 0, 0, 0x3},                /* the vdev allows no multi-user rates */
        {1u << 10, 0, RC_VDEV_MU_RATES, 6, 0x1}, /* a peer of type 6 */
    };
    for (const row &r : rows) {
        sta_node->peer_params.ni_flags = r.ni_flags;
        sta_node->peer_params.ni_ext_flags = r.ext_flags;
        sta_node->peer_params.phymode = 10;
        sta_node->peer_type = r.peer_type;
        rec()->mu_setting = (uint8_t)r.mu_setting;
        uint32_t got = 0;
        // rc_mode_allowed() answers 0 or 1, so shifting by the mode number collects the answers in
        // one mask.
        for (uint32_t m = 0; m < RC_TX_MODES; m++)
            got |= rc_mode_allowed(&wv, sta_node, m) << m;
        EXPECT_EQ(got, r.want) << r.ni_flags << " " << r.ext_flags << " " << r.mu_setting << " " << (int)r.peer_type;
    }
    // The last row left type 6 in the node.
    sta_node->peer_type = 0;
}

}  // namespace

namespace {

const uint8_t kStaMac[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x40};

/* A node initialised the way the association's update does it: a WAL
 * vdev with its rate record on a 2.4 GHz pdev and a WAL peer created on it,
 * so the peer has its queue-cache entry. */
struct RateNodeInit : WalSocTest {
    wal_vdev *v = nullptr;
    wal_peer *wp = nullptr;
    wlan_vdev wv{};
    wlan_peer pe{};
    rc_node *node = nullptr;

    void configure() override { peer_records_configure(*this); }
    void SetUp() override
    {
        WalSocTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only. Without this check
        // the code below would go on with a soc or pdev that may not exist.
        if (HasFatalFailure())
            return;
        rc_cfg_defaults();
        rc_node_pool_reset();
        phyrf_bdf_rate_limit_set(nullptr);
        ASSERT_EQ(rc_attach(nullptr, 0), 0u);
        // Set before the record is created, so that CCK rates are available and the two non-data
        // rates differ.
        pdev->cur_chan.mhz = 2412;
        ASSERT_EQ(wal_vdev_attach_ex(pdev, &v, kVdevMac, WAL_VDEV_TYPE_AP, 0, 0, 1), 0u);
        rc_vdev_create(v);
        ASSERT_NE(rc_vdev_get(v), nullptr);
        ASSERT_EQ(wal_peer_alloc(v, &wp, kStaMac, nullptr, this, 0, pdev), 0u);
        wv.wal_vdev_ptr = v;
        wv.ic_opmode = WLAN_IC_OPMODE_AP;
        memcpy(wv.mac_addr, kVdevMac, 6);
        pe.wal_peer_ptr = wp;
        memcpy(pe.mac, kStaMac, 6);
        // Allocated under the id the WAL peer was given, so the node and the peer's queue-cache
        // entry refer to the same station.
        node = rc_node_alloc(&pe, wp->sw_peer_id, RC_RATE_LIMIT_NONE);
        ASSERT_NE(node, nullptr);
        ASSERT_NE(node->rs, nullptr);
        rc_peer_params &p = node->peer_params;
        p.phymode = 10;
        p.ni_flags = (1u << 25) | (1u << 13) | (1u << 26); /* VHT at 80 MHz */
        p.peer_nss = 2;
        p.ht_mcs_set[0] = p.ht_mcs_set[1] = 0xFF;
        p.vht_rx_mcs_map = 0xFFFAu;
        p.legacy_rate_set = RC_LEGACY_ALL;
    }
    // Takes things down in reverse order: node, peer, vdev, then the soc. The null checks are
    // there because SetUp may have stopped at a failed ASSERT, and TearDown still runs in that
    // case.
    void TearDown() override
    {
        if (node != nullptr)
            rc_node_free(&pe);
        if (wp != nullptr)
            peer_unwind(wp);
        if (v != nullptr) {
            v->peer_head = v->peer_tail = nullptr;
            rc_vdev_free(v);
            wal_vdev_detach(v);
        }
        WalSocTest::TearDown();
        platform_mem_region_reset();
        peer_create_restore();
    }
    // Thread whose messages the test reads: the pdev's owner, or 1 when it has none.
    uint32_t owner_thread() const { return pdev->owner != nullptr ? pdev->owner->thread_id : 1u; }
};

/* The initialisation keeps the non-data rate of both variants (CCK for
 * data-class frames on 2.4 GHz, the slowest OFDM rate for management),
 * writes the peer's PHY class into its queue-cache rate word and, while the
 * pdev keeps rate statistics, posts the statistics refresh to the pdev's
 * thread. */
TEST_F(RateNodeInit, KeepsBothNonDataRatesThePhyClassAndPostsTheStatisticsRefresh)
{
    threads.install({owner_thread()});
    qcache_peer *q = _wal_get_qcache_peer(wp->sw_peer_id);
    ASSERT_NE(q, nullptr);
    // Fills the three-bit field with ones first. The check for WLAN_PEER_BW_80 then proves that
    // the initialisation replaces the field rather than OR-ing into it.
    q->rate_opt |= 7u << 21;
    rc_node_init(&wv, &pe, &node->peer_params);
    EXPECT_NE(node->mode_bmap, 0u);
    EXPECT_EQ(node->nondata_rc, 0x103u) << "1 Mbit/s CCK";
    EXPECT_EQ(node->nondata_rc_mgmt, 0x003u) << "6 Mbit/s: management frames take no CCK";
    EXPECT_EQ(q->rate_opt >> 21 & 7u, WLAN_PEER_BW_80);
    // Taking the messages also empties the queue, so the second part sees only what the second
    // initialisation posts.
    for (const msg &m : take(owner_thread()))
        EXPECT_NE(m.id, RC_STATS_REFRESH_MSG) << "no statistics: no refresh";

    const uint32_t before = rc_stats_refresh_count();
    // Switched on for this one call and off again before the checks, so a failing check cannot
    // leave statistics enabled.
    pdev->rc->stats_flag = 1;
    rc_node_init(&wv, &pe, &node->peer_params);
    pdev->rc->stats_flag = 0;
    EXPECT_EQ(rc_stats_refresh_count(), before + 1);
    uint32_t refreshes = 0;
    for (const msg &m : take(owner_thread())) {
        if (m.id != RC_STATS_REFRESH_MSG)
            continue;
        refreshes++;
        // Fatal, because the memcpy below would read past a shorter payload.
        ASSERT_EQ(m.payload.size(), sizeof(rc_stats_refresh_msg));
        rc_stats_refresh_msg r;
        memcpy(&r, m.payload.data(), sizeof(r));
        EXPECT_EQ(r.node, node);
        EXPECT_EQ(r.rs, node->rs);
        // The message carries the first four bytes of the rate object as well as its address; they
        // are compared with the object's present contents.
        uint32_t first = 0;
        memcpy(&first, node->rs, sizeof(first));
        EXPECT_EQ(r.first_word, first);
    }
    EXPECT_EQ(refreshes, 1u);
}

}  // namespace
