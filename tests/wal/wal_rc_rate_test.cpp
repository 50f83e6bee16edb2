// The rate glue of a peer, a vdev and a pdev: the fixed-rate adjustment,
// the small rate helpers, the vdev rate setters with the adaptive
// non-data rate, the chainmasks and the unicast rate query, on a pdev,
// an access-point vdev and a peer (id 7) laid by hand, with the peer's
// rate-control node from rate control's pool.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "phy/phyrf_ctx.h"
#include "sched/ratectrl.h"
#include "sched/ratectrl_testing.h"
#include "sched/sched_algo_run.h"
#include "tests/support/lpi_rig.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_rc.h"
#include "wal/wal_rc_pdev.h"
#include "wal/wal_rc_pdev_testing.h"
#include "wal/wal_rc_peer.h"
#include "wal/wal_rc_vdev.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_wmi.h"
#include "wlan/wlan_peer.h"

using namespace wal_test;

namespace {

// A flag word asks for a bandwidth by its index shifted up by this, so 2u << kBw means index 2, 80
// MHz.
constexpr uint32_t kBw = WAL_RC_FLAG_BW_SHIFT;

uint32_t gi_of(uint32_t f) { return wal_rc_flags_gi(f); }
uint32_t ltf_of(uint32_t f) { return wal_rc_flags_ltf(f); }
// The reverse of rt_code_to_index. An index past the last row gives 0xFFFF, so a query that ends
// without a rate fails a comparison instead of reading outside the table.
uint32_t code_of(uint32_t rix) { return rix <= WAL_RATE_LAST_RIX ? wal_rate_table.rows[rix].rate_code : 0xFFFFu; }

// Common ground for the tests. SetUp lays a 5 GHz pdev with one transmit chain, default vdev rates
// and a rate-control node for the peer. A test then stores rates with rate_set(), builds a request
// with req(), runs query() and reads the answer from rs, retry and out. Tests that leave global or
// pdev state changed put back what a later step would trip over.
class RcRate : public WalHandPeerTest {
protected:
    void SetUp() override
    {
        WalHandPeerTest::SetUp();
        // The glue's pdev state and the node pool are not members of the fixture, so they would
        // otherwise carry chainmasks and nodes from one test into the next.
        wal_rc_pdev_reset();
        rc_node_pool_reset();
        // Several expectations lean on 5 GHz: CCK codes are refused here and the non-data rate is
        // OFDM 6 Mbit/s (0x003). Tests that need another band change only the frequency, not the
        // band field.
        pdev_.cur_chan.mhz = 5180;
        pdev_.cur_chan.band = WAL_CHAN_BAND_5G;
        // Gives the vdev the defaults that tests read without setting them, such as non-data code
        // 0x003 and the GI and LTF word 0x198000.
        wal_vdev_rate_init(&vdev_, nullptr);
        node = rc_node_alloc(&wpeer, 7, RC_RATE_LIMIT_NONE);
        // A fatal failure in SetUp keeps the test body from running, which matters because the
        // bodies dereference the node without a check.
        ASSERT_NE(node, nullptr);
        chains(1);
        tid.tid_info = 0; /* TID 0 */
        tid.owner = &q_;
        // Taken last, so records written during the setup are not counted by logged() or
        // logs_since().
        seq = wlan_log_mem_written();
    }
    void TearDown() override
    {
        // The node is given back under the same peer it was allocated for, before the base fixture
        // takes its objects down.
        rc_node_free(&wpeer);
        WalHandPeerTest::TearDown();
    }
    /* One-stream (mask 0x1) or two-stream (0x3) transmit chains. */
    void chains(uint32_t n)
    {
        // Both entries of the pair get the same mask. The 3 passed below writes both;
        // ChainmaskForARate passes 2 and entry 0 keeps its old value. A count other than 1 means
        // two chains.
        const uint8_t m = n == 1 ? 0x1 : 0x3;
        const uint8_t masks[2] = {m, m};
        wal_rc_set_tx_chainmask(&pdev_, 3, masks);
    }
    wal_rc_rate_req req(uint32_t selector = 0)
    {
        wal_rc_rate_req r{};
        r.selector = selector;
        // The query writes the retry count through this pointer, so the request must not outlive
        // the fixture, and a test sees the result in its own retry member.
        r.retry = &retry;
        r.fixed_word = WAL_RC_FIXED_WORD_NONE;
        return r;
    }
    void query(wal_rc_rate_req *r)
    {
        const wal_rate_tbl *t = nullptr;
        // Only out is cleared here. The schedule rs is reused as it stands, so after a second
        // query look at bw_mask before trusting a per-bandwidth entry, or assign a fresh
        // rate_sched first.
        out = 0;
        wal_rc_pdev_query_rate_info_unicast(&pdev_, &rs, &t, &tid, r, &out);
        EXPECT_EQ(t, &wal_rate_table);
    }
    // Stores a rate set for selector 0 from pairs of row index and flag word. The list must fit
    // the arrays of rc_rate_set, as nothing here checks its length. An empty list is valid and
    // leaves a set with no entries.
    void rate_set(std::initializer_list<std::pair<uint32_t, uint32_t>> entries)
    {
        rc_rate_set s{};
        // Row 0 is a real rate, CCK 11 Mbit/s, so a zeroed field would name it; "no rate" has to
        // be written explicitly.
        s.prot_rix = WAL_RATE_NONE;
        s.override_rix = WAL_RATE_NONE;
        for (const auto &e : entries) {
            // The flags are stored first because the next line advances num_entries inside its
            // subscript.
            s.rc_flags[s.num_entries] = e.second;
            s.rix[s.num_entries++] = (uint16_t)e.first;
        }
        wal_rc_peer_set_ratemask(node, &s, 0);
    }
    uint32_t logged(const char *fmt) const { return log_count(seq, fmt); }

    /* The rate glue's global switches go back as they were after each test. */
    struct cfg_guard {
        // Copied when the fixture object is built, before SetUp, and written back by the
        // destructor, after TearDown. A test that leaves early through a failed ASSERT therefore
        // restores the switches too.
        wal_rc_glob_cfg saved = g_wal_rc_cfg;
        ~cfg_guard() { g_wal_rc_cfg = saved; }
    } cfg_;
    wlan_peer wpeer{};
    rc_node *node = nullptr;
    wal_tid tid{};
    rate_sched rs{};
    uint8_t retry = 0;
    uint32_t seq = 0;
    uint32_t out = 0; /* the query's out flags */
};

const char kAdjustLog[] = "FIXED_RATE_ADJUST: adjust nss from tx_chain_mask:0x%x old_nss:%d new_nss:%d \n";

/* ---- the fixed-rate adjustment --------------------------------------------------------------- */

TEST_F(RcRate, FixedRateAdjustTable)
{
    // Codes carry the preamble from bit 8 up, the streams less one in bits 5 to 7 and the MCS
    // below. 0x227 is preamble 2 (HT), stream field 1 (two streams) and MCS 7; lowering it to one
    // stream clears bit 5 and gives 0x207.
    struct row {
        uint32_t code, bw, selector, chains, flags, expect_code;
    };
    const row rows[] = {
        {0x227, 0, 0, 1, 0, 0x207}, /* two HT streams on one chain */
        {0x227, 2, 0, 1, 0, 0x207},
        {0x329, 3, 0, 2, 0, 0x329}, /* VHT two streams MCS 9 at 160 MHz stays */
        {0x349, 3, 0, 2, 0, 0x329}, /* three streams there become two */
        {0x001, 0, 2, 1, 0, 0x401}, /* selector 2: OFDM 24 Mbit/s becomes HE MCS 1 */
        {0x52E, 1, 0, 2, 0, 0x500}, /* EHT MCS 14 at 40 MHz: MCS 0, one stream */
        {0x52E, 2, 0, 2, 0, 0x50E}, /* at 80 MHz MCS 14 on one stream */
    };
    for (const row &t : rows) {
        chains(t.chains);
        // The adjustment rewrites the code and the flags in place, so it works on copies of the
        // constant row.
        uint32_t code = t.code, flags = t.flags;
        wal_rc_rate_req r = req(t.selector);
        const uint16_t rix = wal_rc_peer_fixed_rate_adjust(&peer_, t.bw, &code, &flags, &r);
        EXPECT_EQ(code, t.expect_code) << std::hex << t.code << " bw " << t.bw;
        // A row depends on the bandwidth as well as the code, so the returned index is compared
        // with the lookup of the adjusted code at the same bandwidth.
        EXPECT_EQ(rix, rt_code_to_index(t.expect_code, t.bw)) << std::hex << t.code;
    }
}

TEST_F(RcRate, FixedRateAdjustLogsTheLoweredStreams)
{
    uint32_t code = 0x227, flags = 0;
    wal_rc_rate_req r = req();
    wal_rc_peer_fixed_rate_adjust(&peer_, 0, &code, &flags, &r);
    ASSERT_EQ(code, 0x207u);
    const auto recs = logs_since(seq, kAdjustLog);
    ASSERT_EQ(recs.size(), 1u);
    // The arguments are the chainmask 0x1 and then the stream fields, which hold the streams less
    // one: going from two streams to one is logged as 1 and 0.
    EXPECT_EQ(recs[0].args[0], 1u);
    EXPECT_EQ(recs[0].args[1], 1u);
    EXPECT_EQ(recs[0].args[2], 0u);
    // The flags went in as 0, so the chainmask bits seen here were filled in by the adjustment.
    EXPECT_EQ(flags & WAL_RC_FLAG_CHAINMASK_MASK, 1u);
}

TEST_F(RcRate, TriggerBasedSelectorKeepsOnlyItsGuardIntervalPairs)
{
    struct row {
        uint32_t gi, ltf, expect_gi, expect_ltf;
    };
    // GI 0.8 us with LTF 0 is not a pair that selector 3 accepts and becomes GI 3.2 us with LTF 3.
    // GI 1.6 us with LTF 2 is accepted and passes through unchanged.
    const row rows[] = {{WAL_RATE_GI_0_8, 0, WAL_RATE_GI_3_2, 3}, {WAL_RATE_GI_1_6, 2, WAL_RATE_GI_1_6, 2}};
    for (const row &t : rows) {
        uint32_t code = 0x405, flags = t.gi << WAL_RC_FLAG_GI_SHIFT | t.ltf << WAL_RC_FLAG_LTF_SHIFT;
        wal_rc_rate_req r = req(3);
        wal_rc_peer_fixed_rate_adjust(&peer_, 0, &code, &flags, &r);
        EXPECT_EQ(gi_of(flags), t.expect_gi) << t.gi;
        EXPECT_EQ(ltf_of(flags), t.expect_ltf) << t.gi;
    }
}

/* The host's fixed rate is checked before it is stored. */
TEST_F(RcRate, HostFixedRateWithoutARowIsRefused)
{
    // A good rate is stored first, so the refusals below have something they must leave alone.
    ASSERT_EQ(wal_rc_peer_set_fixed_rate(&peer_, 0x227, 2u << kBw), WAL_RC_PEER_OK);
    EXPECT_TRUE(q_.rate_opt & QPEER_RATE_OPT_FIXED);
    EXPECT_TRUE(q_.rate_opt & QPEER_RATE_OPT_NO_AGGRESSIVE);
    // The host's rate lands in entry 0 of the node's rate set 0, and that is where a half-done
    // store would show.
    const uint16_t kept = node->rate_set[0].rix[0];
    // Code and flags are judged together: 0x207 is a good code that fails only for its bandwidth
    // index, and 0x300 only because VHT has no 320 MHz.
    const uint32_t bad[][2] = {
        {0x607, 0},         /* preamble 6 */
        {0x247, 0},         /* three HT streams */
        {0x209, 0},         /* HT MCS 9 */
        {0x30C, 0},         /* VHT MCS 12 */
        {0x207, 5u << kBw}, /* bandwidth index 5 */
        {0x300, 4u << kBw}, /* VHT at 320 MHz */
        {0xFFFF, 0},
    };
    for (const auto &b : bad) {
        EXPECT_EQ(wal_rc_peer_set_fixed_rate(&peer_, b[0], b[1]), WAL_RC_PEER_EINVAL) << std::hex << b[0];
        EXPECT_EQ(node->rate_set[0].rix[0], kept);
    }
    wal_rc_peer_clear_fixed_rate(&peer_);
    EXPECT_FALSE(q_.rate_opt & QPEER_RATE_OPT_FIXED);
}

/* ---- helpers ---------------------------------------------------------------------------------- */

TEST_F(RcRate, NonDataTries)
{
    EXPECT_EQ(wal_rc_non_data_tries(&pdev_, 0x84), 4u); /* block-ack request */
    EXPECT_EQ(wal_rc_non_data_tries(&pdev_, 0x50), 3u); /* probe response, parameter 149 = 0 */
    // A value of 0 in this parameter stands for the built-in 3 tries; another value replaces it.
    pdev_.tuning.b149 = 6;
    EXPECT_EQ(wal_rc_non_data_tries(&pdev_, 0x50), 6u);
}

TEST_F(RcRate, NextLowerRateAsksTheValidityHook)
{
    // Rows are not sorted by rate: the step down from row 8 goes to row 4, and from row 0 to row
    // 1. The walk also stays within its modulation, so the lowest OFDM, CCK and HT rows have
    // nothing below them.
    EXPECT_EQ(wal_rc_next_lower_rix(7, &peer_), WAL_RATE_NONE); /* 6 Mbit/s */
    EXPECT_EQ(wal_rc_next_lower_rix(8, &peer_), 4u);            /* 54 -> 48 */
    EXPECT_EQ(wal_rc_next_lower_rix(3, &peer_), WAL_RATE_NONE); /* CCK 1 Mbit/s */
    EXPECT_EQ(wal_rc_next_lower_rix(0, &peer_), 1u);            /* 11 -> 5.5 */
    EXPECT_EQ(wal_rc_next_lower_rix(19, &peer_), 18u);          /* HT MCS 7 -> 6 */
    EXPECT_EQ(wal_rc_next_lower_rix(12, &peer_), WAL_RATE_NONE);
    // Bit n of this word refuses row n. With row 4 refused, the step from 54 Mbit/s passes over 48
    // and lands on row 9, the next lower OFDM rate.
    wal_rc_phy_answers_get(0)->invalid_rix_bits[0] |= 1u << 4; /* 48 Mbit/s refused */
    EXPECT_EQ(wal_rc_next_lower_rix(8, &peer_), 9u);
}

TEST_F(RcRate, FloatRound)
{
    // Halves go away from zero, 2.5 to 3 and -2.5 to -3, unlike the round-half-to-even of the
    // default floating-point mode. The half values are exact in a float, so the ties are real
    // ones.
    const std::pair<float, int32_t> rows[] = {{0.5f, 1}, {-0.5f, -1}, {1.49f, 1}, {2.5f, 3}, {-2.5f, -3}, {0.0f, 0}};
    for (const auto &r : rows)
        EXPECT_EQ(wal_float_round(r.first), r.second) << r.first;
    // Converting a NaN to an integer is undefined in C++, so the helper's fixed answer for it is
    // pinned here.
    EXPECT_EQ(wal_float_round(std::nanf("")), -1);
}

/* ---- vdev rate settings ------------------------------------------------------------------------ */

TEST_F(RcRate, UplinkDataRate)
{
    const char kLog[] = "RATECTRL_DBGID_WAL_SET_VDEV_UL_DATA_RC rc=0x%x data_rc=0x%x";
    wal_vdev_rate *r = wal_vdev_rate_get(&vdev_);
    ASSERT_NE(r, nullptr);
    // 0x42D is HE, two streams, MCS 13. The 0x40E tried next is MCS 14, which is refused, so the
    // stored code stays.
    wal_vdev_set_ul_data_rc(&vdev_, 0x42D);
    EXPECT_EQ(r->ul_data_rc, 0x42Du);
    wal_vdev_set_ul_data_rc(&vdev_, 0x40E);
    EXPECT_EQ(r->ul_data_rc, 0x42Du);
    // A refused code is not logged: two calls so far, one record. The setter for the data rate
    // behaves differently and logs its refusals.
    EXPECT_EQ(logged(kLog), 1u);
    // 0xFFFF has no row but is accepted, since it takes the uplink rate away again.
    wal_vdev_set_ul_data_rc(&vdev_, 0xFFFF);
    EXPECT_EQ(r->ul_data_rc, 0xFFFFu);
}

TEST_F(RcRate, DataNssLowersOnlyTwoStreams)
{
    wal_vdev_rate *r = wal_vdev_rate_get(&vdev_);
    // Code, wanted streams, expected code. 0x227 loses its second stream when one is asked for;
    // 0x003 is OFDM, has no stream field to lower and stays.
    const uint32_t rows[][3] = {{0x227, 1, 0x207}, {0x227, 2, 0x227}, {0x003, 1, 0x003}};
    for (const auto &t : rows) {
        r->data_rc = (uint16_t)t[0];
        wal_vdev_set_data_nss(&vdev_, t[1]);
        EXPECT_EQ(r->data_rc, t[2]) << std::hex << t[0] << " nss " << t[1];
    }
}

TEST_F(RcRate, DataRateRefusesCckAt5GHzAndStillLogs)
{
    const char kLog[] = "RATECTRL_DBGID_WAL_SET_VDEV_DATA_RX: rc=0x%x data_rc=0x%x";
    wal_vdev_rate *r = wal_vdev_rate_get(&vdev_);
    RATECTRL_DBGID_WAL_SET_VDEV_DATA_RX(&vdev_, 0x207);
    EXPECT_EQ(r->data_rc, 0x207u);
    // 0x100 is a CCK code, which a 5 GHz channel cannot send.
    RATECTRL_DBGID_WAL_SET_VDEV_DATA_RX(&vdev_, 0x100);
    EXPECT_EQ(r->data_rc, 0x207u);
    const auto recs = logs_since(seq, kLog);
    ASSERT_EQ(recs.size(), 2u);
    // The record holds the requested code first and then the code in force, so a refused request
    // shows up as two different values.
    EXPECT_EQ(recs[1].args[0], 0x100u);
    EXPECT_EQ(recs[1].args[1], 0x207u);
}

TEST_F(RcRate, HeGiLtfWordsWithoutLtfOrBit16AreIgnored)
{
    // Bit 15 alone has neither an LTF value nor bit 16, so the default 0x198000 stays: 3 at bit 15
    // and 3 at bit 19.
    wal_vdev_set_he_gi_ltf(&vdev_, 1u << 15);
    EXPECT_EQ(wal_vdev_get_he_gi_ltf(&vdev_), 0x198000u);
    wal_vdev_set_he_gi_ltf(&vdev_, 2u << 15 | 1u << 19);
    EXPECT_EQ(wal_vdev_get_he_gi_ltf(&vdev_), 2u << 15 | 1u << 19);
    // Accepted without an LTF value, because bit 16 is set; 2u << 15 in the word before sets the
    // same bit.
    wal_vdev_set_he_gi_ltf(&vdev_, 1u << 16);
    EXPECT_EQ(wal_vdev_get_he_gi_ltf(&vdev_), 1u << 16);
}

TEST_F(RcRate, HostParameterIdsReachTheSetters)
{
    const wal_vdev_rate *r = wal_vdev_rate_get(&vdev_);
    EXPECT_EQ(wal_vdev_rate_param_set(&vdev_, 0x23, 0x42D), 1u);
    EXPECT_EQ(r->ul_data_rc, 0x42Du);
    EXPECT_EQ(wal_vdev_rate_param_set(&vdev_, 0x1B, 2), 1u);
    EXPECT_EQ(r->bw, 2u);
    // The return value says that the parameter id is known, not that the value was stored: 9 is
    // beyond the last bandwidth index, yet the call still answers 1.
    EXPECT_EQ(wal_vdev_rate_param_set(&vdev_, 0x1B, 9), 1u);
    EXPECT_EQ(r->bw, 2u) << "out of range";
    EXPECT_EQ(wal_vdev_rate_param_set(&vdev_, 0x19, 0x103), 1u);
    EXPECT_EQ(r->non_data_rc, 0x103u);
    // Changing the non-data code also raises the vdev's notify mark.
    EXPECT_EQ(r->notify, 1u);
    // An id the rate settings do not know returns 0 and is left to the caller.
    EXPECT_EQ(wal_vdev_rate_param_set(&vdev_, 0x2, 1), 0u);
}

TEST_F(RcRate, AdaptiveNonDataRate)
{
    wal_vdev_rate *r = wal_vdev_rate_get(&vdev_);
    // With no peer counted nothing holds the rate down, so the fastest legacy row is chosen. Once
    // a peer is counted, its rate is the ceiling.
    EXPECT_EQ(wal_vdev_select_non_data_rix(&vdev_), 8u); /* no peer counted: 54 Mbit/s */
    wal_vdev_legacy_rate_ref(&vdev_, 6, 1);              /* a peer at 12 Mbit/s */
    EXPECT_EQ(wal_vdev_select_non_data_rix(&vdev_), 6u);
    // A last argument of 0 drops the reference again; without this the 12 Mbit/s peer would still
    // decide the selections below.
    wal_vdev_legacy_rate_ref(&vdev_, 6, 0);
    // The bitmap is indexed by row. With 6, 12 and 24 Mbit/s basic and a peer at 18 Mbit/s, 24 is
    // too fast, so 12 Mbit/s (row 6) is the fastest basic rate the peer can hear.
    r->basic_rate_bitmap = 1u << 7 | 1u << 6 | 1u << 5; /* 6, 12, 24 Mbit/s */
    wal_vdev_legacy_rate_ref(&vdev_, 10, 1);            /* a peer at 18 Mbit/s */
    EXPECT_EQ(wal_vdev_select_non_data_rix(&vdev_), 6u);
    // Dropping a reference that was never taken is counted as an underflow.
    wal_vdev_legacy_rate_ref(&vdev_, 3, 0); /* nothing counted there */
    EXPECT_EQ(r->underflow_cnt, 1u);
    // Row 12 is the first HT row. The counters cover the legacy rows 0 to 11, so this reference is
    // only counted as out of range.
    wal_vdev_legacy_rate_ref(&vdev_, 12, 1);
    EXPECT_EQ(r->oor_cnt, 1u);
}

TEST_F(RcRate, NonDataRateRecordBytes)
{
    wal_vdev_rate *r = wal_vdev_rate_get(&vdev_);
    // Two peers at 12 Mbit/s and one at 9 Mbit/s give two different counts at two different rows,
    // so a wrong offset or width in the record would show. The selection must run before the
    // record is made, because the record reports its choice.
    wal_vdev_legacy_rate_ref(&vdev_, 6, 1);
    wal_vdev_legacy_rate_ref(&vdev_, 6, 1);
    wal_vdev_legacy_rate_ref(&vdev_, 11, 1);
    (void)wal_vdev_select_non_data_rix(&vdev_);
    // The two bytes differ, so the record's low-byte-first order is visible as 0x02, 0x01.
    r->underflow_cnt = 0x0102;
    uint8_t b[WAL_VDEV_RATE_PKTLOG_BYTES];
    wal_vdev_non_data_rate_record(&vdev_, b);
    // From byte 8 on there is a 16-bit count per legacy row: row 6 at 8 + 2 x 6 = byte 20 holds 2,
    // and row 11 at byte 30 holds 1.
    const uint8_t expect[WAL_VDEV_RATE_PKTLOG_BYTES] = {
        11, 0, 0, 0, 0x02, 0x01, 1, 0, /* chosen 9 Mbit/s, forced 0, underflow, adaptive */
        0,  0, 0, 0, 0,    0,    0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    EXPECT_EQ(memcmp(b, expect, sizeof(b)), 0);
}

/* ---- chainmasks --------------------------------------------------------------------------------- */

TEST_F(RcRate, ChainmaskForARate)
{
    chains(2);
    EXPECT_EQ(wal_rc_tx_num_streams(&pdev_), 2u);
    EXPECT_EQ(wal_pdev_get_tx_chainmask_for_nss(&pdev_, 0x227), 3u);
    // The override applies to legacy codes such as 0x003, and a mask of 0 takes it away again.
    wal_rc_set_legacy_chainmask_override(&pdev_, 0, 0x1);
    EXPECT_EQ(wal_pdev_get_tx_chainmask_for_nss(&pdev_, 0x003), 0x1u);
    wal_rc_set_legacy_chainmask_override(&pdev_, 0, 0);
    EXPECT_EQ(wal_pdev_get_tx_chainmask_for_nss(&pdev_, 0x003), 3u);
    // Written with selection 2, so only entry 1 changes; the 0x1 for entry 0 is not taken and
    // entry 0 keeps 0x3 from chains(2).
    const uint8_t empty1[2] = {0x1, 0};
    wal_rc_set_tx_chainmask(&pdev_, 2, empty1);
    EXPECT_EQ(wal_pdev_get_tx_chainmask_for_nss(&pdev_, 0x227), 3u) << "entry 1 empty: entry 0";
}

/* A pdev whose stream count is still 0 reads entry 0, never past the two. */
TEST_F(RcRate, StreamCountZeroReadsEntryZero)
{
    // Undoes the chains(1) of SetUp, which would have left a stream count behind.
    wal_rc_pdev_reset();
    const uint8_t m[2] = {0x1, 0};
    wal_rc_set_tx_chainmask(&pdev_, 1, m);
    const uint8_t none[2] = {0, 0};
    wal_rc_set_tx_chainmask(&pdev_, 2, none);
    // The stream field of 7 would index far beyond the two entries if it were not bounded by the
    // stream count.
    EXPECT_EQ(wal_pdev_get_tx_chainmask_for_nss(&pdev_, 0x2E7), 0x1u); /* NSS field 7 */
}

TEST_F(RcRate, ChainGain)
{
    // The gain is 10 x log10(n) in hundredths of a dB, rounded: 2 chains give 301, 5 give 698.97
    // and so 699. No chains gives 0, because the logarithm of 0 has no value.
    const uint32_t expect[9] = {0, 0, 301, 477, 602, 699, 778, 845, 903};
    for (uint32_t n = 0; n <= 8; n++)
        EXPECT_EQ(wal_rate_chain_gain(n), expect[n]) << n;
}

/* ---- the unicast rate query --------------------------------------------------------------------- */

TEST_F(RcRate, HostFixedRateOnOneChainAtEveryBandwidth)
{
    // Two streams are stored while one chain is active. The stored rate is kept as the host gave
    // it, and the streams are lowered when the query runs.
    ASSERT_EQ(wal_rc_peer_set_fixed_rate(&peer_, 0x227, 2u << kBw), WAL_RC_PEER_OK);
    wal_vdev_set_bw(&vdev_, 2);
    wal_pdev_set_multi_bw(&pdev_, 1);
    wal_rc_rate_req r = req();
    query(&r);
    // One bit per bandwidth index. The vdev's 80 MHz is the upper bound and the multi-bandwidth
    // setting adds the narrower ones, giving bits 0 to 2.
    EXPECT_EQ(rs.bw_mask, 0x7u);
    for (uint32_t bw = 0; bw <= 2; bw++) {
        EXPECT_EQ(code_of(rs.rix[bw]), 0x207u) << bw;
        EXPECT_EQ(wal_rc_flags_bw(rs.rc_flags[bw]), bw);
        EXPECT_EQ(rs.rc_flags[bw] & WAL_RC_FLAG_CHAINMASK_MASK, 1u);
    }
    EXPECT_EQ(rs.num_series, 1u);
    EXPECT_EQ(rs.tries[0], 1u);
    // The adjustment runs once per bandwidth and logs each time, hence three records for one
    // query.
    EXPECT_EQ(logged(kAdjustLog), 3u);
}

TEST_F(RcRate, ManagementTidTakesTheNonDataRate)
{
    // Set only to be passed over: the management TID must not pick up the peer's fixed rate.
    ASSERT_EQ(wal_rc_peer_set_fixed_rate(&peer_, 0x227, 0), WAL_RC_PEER_OK);
    // The TID number sits from bit 5 up in tid_info.
    tid.tid_info = 18u << 5;
    wal_rc_rate_req r = req();
    query(&r);
    EXPECT_EQ(rs.bw_mask, 1u);
    EXPECT_EQ(code_of(rs.rix[0]), 0x003u);
}

TEST_F(RcRate, LegacyWidestRateGetsFourTriesAndRetryOne)
{
    rate_set({{7, 0}});
    // A starting value the query would not produce here, so the 1 expected below must have been
    // written by it.
    retry = 9;
    wal_rc_rate_req r = req();
    // Handed in set to show that the query clears it; the request's flags are an output as well as
    // an input.
    r.flags = WAL_RC_REQ_F_CHANGED;
    query(&r);
    EXPECT_EQ(rs.rix[0], 7u);
    EXPECT_EQ(rs.tries[0], 4u);
    EXPECT_EQ(retry, 1u);
    EXPECT_EQ(r.flags & WAL_RC_REQ_F_CHANGED, 0u);
}

TEST_F(RcRate, StreamCapMovesToTheOneStreamRow)
{
    const uint16_t he2 = rt_code_to_index(0x425, 0);
    rate_set({{he2, 0}});
    // The feature word and the cap act together to limit the rate to one stream: 0x425 loses bit 5
    // and becomes 0x405, still MCS 5.
    wal_pdev_feature_word_set(0, 0x30000);
    wal_pdev_rate_cap_set(0, 1);
    wal_rc_rate_req r = req();
    r.category = 0;
    retry = 9;
    query(&r);
    EXPECT_EQ(code_of(rs.rix[0]), 0x405u);
    /* The capped rate lowers the retries by the request's category. */
    EXPECT_TRUE(r.flags & WAL_RC_REQ_F_CAPPED);
    EXPECT_TRUE(out & WAL_RC_OUT_F_CAPPED);
    EXPECT_EQ(retry, 4u);
    // The query wrote into the old request, so the second category starts from a fresh one. The
    // same 9 retries become 4 in category 0 and 0 in category 3.
    r = req();
    r.category = 3;
    retry = 9;
    query(&r);
    EXPECT_EQ(retry, 0u);
    // These two settings are kept by pdev index and not in the fixture, so they are put back by
    // hand.
    wal_pdev_feature_word_set(0, 0);
    wal_pdev_rate_cap_set(0, 0);
}

/* A queue marked as data goes out at the node's current bandwidth;
 * extended range at 20 MHz needs the node's permission. */
TEST_F(RcRate, DataQueueTakesTheNodesBandwidthAndExtendedRangeNeedsTheNodesLeave)
{
    const uint16_t he = rt_code_to_index(0x400, 0);
    rate_set({{he, WAL_RC_FLAG_HE_ER_SU}});
    wal_rc_rate_req r = req();
    query(&r);
    EXPECT_EQ(rs.rc_flags[0] & WAL_RC_FLAG_HE_ER_SU, 0u);
    node->er_data_ok = 1;
    query(&r);
    EXPECT_TRUE(rs.rc_flags[0] & WAL_RC_FLAG_HE_ER_SU);
    const uint16_t he80 = rt_code_to_index(0x405, 2);
    // The row is the 80 MHz one while the flags say 20 MHz, so the two queries below can tell the
    // set's bandwidth from the node's.
    rate_set({{he80, 0u << kBw}});
    // The node's current bandwidth index starts at bit 3 of this byte; 2 is 80 MHz.
    node->bw_byte = 2u << 3;
    query(&r);
    EXPECT_EQ(rs.bw_mask, 0x1u) << "an unmarked queue keeps the set's bandwidth";
    tid.byte_flags = WAL_RC_TID_BF_DATA;
    query(&r);
    EXPECT_EQ(rs.bw_mask, 0x4u);
    EXPECT_EQ(rs.rix[2], he80);
    tid.byte_flags = 0;
}

TEST_F(RcRate, RetrySeriesStopWhereTheHookRefuses)
{
    rate_set({{14, 0}}); /* HT MCS 2 */
    wal_rc_rate_req r = req();
    query(&r);
    // The entry's own rate makes series 0, and series 1 and 2 step down one row at a time: 14, 13,
    // 12.
    ASSERT_EQ(rs.num_series, 3u);
    EXPECT_EQ(rs.series_rix[1][0], 13u);
    EXPECT_EQ(rs.series_rix[2][0], 12u);
    // With the bottom HT row refused there is no third rate to fall to, so the series end after
    // row 13.
    wal_rc_phy_answers_get(0)->invalid_rix_bits[0] |= 1u << 12;
    query(&r);
    EXPECT_EQ(rs.num_series, 2u);
}

TEST_F(RcRate, FixedRateWordChainmaskOutsideThePdevs)
{
    const char kLog[] =
        "CHAINMASk_DBG overwrite tx chainmask, peer%p, sw_peer_id:%d  rate_Sched_chainmask %d tx_mask %d";
    rate_set({{19, 0}});
    wal_rc_rate_req r = req();
    // The word carries the code in its low bits and a chainmask from bit 11. It asks for 0x3 on a
    // pdev that has only 0x1, so the pdev's mask replaces it and the replacement is logged.
    r.fixed_word = 0x207ull | 0x3ull << 11 | 1ull << 40;
    r.fixed_bw_mask = 1;
    query(&r);
    EXPECT_EQ(rs.rc_flags[0] & WAL_RC_FLAG_CHAINMASK_MASK, 1u);
    EXPECT_EQ(code_of(rs.rix[0]), 0x207u);
    EXPECT_EQ(logged(kLog), 1u);
}

/* The host's word cannot index past the five bandwidths. */
TEST_F(RcRate, FixedRateWordBandwidthsAreBounded)
{
    rs = rate_sched{};
    // A bandwidth field of 7 is beyond the last index 4. The whole word is refused and the
    // schedule stays untouched.
    EXPECT_EQ(wal_rc_apply_fixed_rate_word(&peer_, &rs, nullptr, 0, 0x207ull | 7ull << 19 | 1ull << 38, 0xFFFF),
              WAL_RC_PEER_EINVAL);
    EXPECT_EQ(rs.bw_mask, 0u);
    // 0xFFE1 has bits 5 to 15 set besides bit 0. Those bits name no bandwidth and are dropped,
    // which leaves 20 MHz.
    EXPECT_EQ(wal_rc_apply_fixed_rate_word(&peer_, &rs, nullptr, 0, 0x207ull, 0xFFE1), 0u);
    EXPECT_EQ(rs.bw_mask, 1u);
    /* The power is capped on every band. */
    wal_rc_phy_answers_get(0)->max_power = 10;
    pdev_.cur_chan.mhz = 5955;
    // The word asks for power 0x40 (64). The PHY's maximum of 10 comes out as 20 in the schedule,
    // so the schedule counts in half steps of the PHY's unit.
    EXPECT_EQ(wal_rc_apply_fixed_rate_word(&peer_, &rs, nullptr, 0, 0x207ull | 1ull << 33 | 0x40ull << 47, 1), 0u);
    EXPECT_EQ(rs.power[0], 20u);
}

/* ---- the non-data rate --------------------------------------------------------------------------------- */

TEST_F(RcRate, NonDataRateForms)
{
    const char kLog[] = "wal_rc_peer_non_data_rc_param_setup: rc_flags=0x%x, notify=%x, phy_mode=0x%x";
    wal_vdev_rate *v = wal_vdev_rate_get(&vdev_);
    const wal_rate_tbl *t = nullptr;
    // The mask 0x1F lets all five bandwidths through, so what narrows the result below is the rate
    // settings and not the frame.
    wal_rc_nd_frame f{WAL_RC_ND_F_LEGACY, 0x84, 0, 0x1F};
    /* The vdev's own frame: its non-data code at its non-data bandwidth. */
    EXPECT_EQ(wal_rc_peer_non_data_rc_param_setup(nullptr, &vdev_, &rs, &t, &f, 0), &wal_rate_table);
    EXPECT_EQ(t, &wal_rate_table);
    EXPECT_EQ(rs.bw_mask, 1u);
    EXPECT_EQ(code_of(rs.rix[0]), 0x003u);
    EXPECT_EQ(rs.tries[0], 4u) << "a block-ack request";
    EXPECT_EQ(rs.num_series, 1u);
    EXPECT_EQ(f.flags & WAL_RC_ND_F_LEGACY, 0u) << "legacy codes clear frame flag bit 1";
    EXPECT_EQ(logged(kLog), 0u);
    /* An HE-capable peer with an HE code goes at HE MCS 0 with extended
     * range when both switches are on, and adds its DCM capability. */
    v->non_data_rc = 255;
    node->nondata_rc = 0x401;
    q_.type_flags |= QPEER_T_HE;
    f = {0, 0, 0, 0x1F};
    // Cleared before a repeated call, so flags left by the call before cannot satisfy an
    // expectation.
    rs = rate_sched{};
    wal_rc_peer_non_data_rc_param_setup(&peer_, &vdev_, &rs, nullptr, &f, 0);
    EXPECT_EQ(code_of(rs.rix[0]), 0x401u) << "switches off";
    EXPECT_EQ(logged(kLog), 1u);
    // Both switches are needed, together with the peer's HE bit. The peer's 0x401 then drops to
    // MCS 0, and bit 19 of its feature word adds DCM.
    g_wal_rc_cfg.er_switch[0] = g_wal_rc_cfg.er_switch[1] = 1;
    q_.feature_word = 1u << 19;
    rs = rate_sched{};
    wal_rc_peer_non_data_rc_param_setup(&peer_, &vdev_, &rs, nullptr, &f, 0);
    EXPECT_EQ(code_of(rs.rix[0]), 0x400u);
    EXPECT_TRUE(rs.rc_flags[0] & WAL_RC_FLAG_HE_ER_SU);
    EXPECT_TRUE(rs.rc_flags[0] & WAL_RC_FLAG_DCM);
    node->er_opt_out = 1;
    rs = rate_sched{};
    wal_rc_peer_non_data_rc_param_setup(&peer_, &vdev_, &rs, nullptr, &f, 0);
    EXPECT_EQ(code_of(rs.rix[0]), 0x401u) << "the peer opted out";
    EXPECT_EQ(rs.rc_flags[0] & (WAL_RC_FLAG_HE_ER_SU | WAL_RC_FLAG_DCM), 0u);
    node->er_opt_out = 0;
    // Switched off again so that the extended range seen next can come only from the vdev's flag.
    g_wal_rc_cfg.er_switch[0] = g_wal_rc_cfg.er_switch[1] = 0;
    /* The vdev's second flag word bit 18 and the radio's extended-range mode. */
    v->flags2 = 1u << 18;
    rs = rate_sched{};
    wal_rc_peer_non_data_rc_param_setup(&peer_, &vdev_, &rs, nullptr, &f, 0);
    EXPECT_EQ(code_of(rs.rix[0]), 0x400u);
    EXPECT_EQ(rs.rc_flags[0] & 0x1F8000u, 0x198000u | WAL_RC_FLAG_HE_ER_SU);
    v->flags2 = 0;
    // Bits 15 to 20 of the flags by mode. Mode 1 has just the GI and LTF values, mode 2 adds bit
    // 18, and mode 3 adds bits 17 and 18. Entry 0 is a filler, as the loop starts at 1.
    const uint32_t er_flags[4] = {0, 0x198000u, 0x1D8000u, 0x1F8000u};
    for (uint32_t m = 1; m <= 3; m++) {
        g_wal_rc_cfg.er_mode[0] = (uint8_t)m;
        rs = rate_sched{};
        // There is no peer and the vdev's code is still 255, so the HE MCS 0 comes from the mode
        // itself.
        wal_rc_peer_non_data_rc_param_setup(nullptr, &vdev_, &rs, nullptr, &f, 0);
        EXPECT_EQ(code_of(rs.rix[0]), 0x400u) << m;
        EXPECT_EQ(rs.rc_flags[0] & 0x1F8000u, er_flags[m]) << m;
    }
    g_wal_rc_cfg.er_mode[0] = 0;
}

/* With the debug switch on, each non-data rate counts at (code bits 4-5)
 * + 32 x its widest bandwidth + (code bits 0-3). */
TEST_F(RcRate, NonDataRateHistogram)
{
    g_wal_rc_cfg.nd_rate_hist = 1;
    wal_rc_nd_frame f{0, 0, 0, 0x1F};
    wal_rc_peer_non_data_rc_param_setup(nullptr, &vdev_, &rs, nullptr, &f, 0);
    const uint32_t *h = wal_rc_nd_rate_hist();
    ASSERT_NE(h, nullptr);
    // The histogram is global and may hold earlier counts, so the test looks at differences. 0x003
    // at 20 MHz counts at 0 + 0 + 3; 0x425 at 40 MHz counts at 2 + 32 + 5 = 39.
    const uint32_t before20 = h[3], before40 = h[2 + 32 + 5];
    wal_rc_peer_non_data_rc_param_setup(nullptr, &vdev_, &rs, nullptr, &f, 0);
    EXPECT_EQ(h[3], before20 + 1);
    wal_vdev_rate *v = wal_vdev_rate_get(&vdev_);
    v->non_data_rc = 0x425; /* HE two streams MCS 5 at 40 MHz: bits 4-5 2, bits 0-3 5 */
    v->non_data_bw = 1;
    wal_rc_peer_non_data_rc_param_setup(nullptr, &vdev_, &rs, nullptr, &f, 0);
    EXPECT_EQ(h[2 + 32 + 5], before40 + 1);
}

TEST_F(RcRate, NonDataBandwidthRange)
{
    wal_vdev_rate *v = wal_vdev_rate_get(&vdev_);
    wal_rc_nd_frame f{0, 0, 0, 0x1F};
    /* 6 GHz OFDM duplicates up to the vdev's bandwidth. */
    pdev_.cur_chan.mhz = 5955;
    v->bw = 2;
    wal_rc_peer_non_data_rc_param_setup(nullptr, &vdev_, &rs, nullptr, &f, 0);
    EXPECT_EQ(rs.bw_mask, 0x1u) << "duplicate switch off";
    // With the switch on, the OFDM frame is repeated on every bandwidth up to the vdev's index 2,
    // so bits 0 to 2 are set.
    g_wal_rc_cfg.dup_6g = 1;
    rs = rate_sched{};
    wal_rc_peer_non_data_rc_param_setup(nullptr, &vdev_, &rs, nullptr, &f, 0);
    EXPECT_EQ(rs.bw_mask, 0x7u);
    EXPECT_EQ(rs.widest_bw, 2u);
    // 20 and 80 MHz only: the frame's mask 0x5 cuts 40 MHz out of the 0x7 above.
    f.bw_mask = 0x5;
    rs = rate_sched{};
    wal_rc_peer_non_data_rc_param_setup(nullptr, &vdev_, &rs, nullptr, &f, 0);
    EXPECT_EQ(rs.bw_mask, 0x5u) << "only the frame's bandwidths";
    pdev_.cur_chan.mhz = 5180;
    /* An extended-range frame of a peer goes up to the peer's widest. */
    f = {WAL_RC_ND_F_ER, 0, 0, 0x1F};
    // This bit says the peer goes up to 80 MHz, which bounds the extended-range frame to mask 0x7.
    q_.feature_word = 1u << 26;
    rs = rate_sched{};
    wal_rc_peer_non_data_rc_param_setup(&peer_, &vdev_, &rs, nullptr, &f, 0);
    EXPECT_EQ(rs.bw_mask, 0x7u);
    EXPECT_EQ(code_of(rs.rix[2]), 0x400u);
    /* A bound above 4 fills nothing. */
    v->non_data_bw = 5;
    f = {0, 0, 0, 0x1F};
    rs = rate_sched{};
    wal_rc_peer_non_data_rc_param_setup(nullptr, &vdev_, &rs, nullptr, &f, 0);
    EXPECT_EQ(rs.bw_mask, 0u);
    v->non_data_bw = 0;
    /* The CCK override and the forced non-data chainmask. */
    v->non_data_rc = 0x103;
    // CCK can be sent only at 2.4 GHz, so the channel moves there before the CCK codes are tried.
    pdev_.cur_chan.mhz = 2412;
    g_wal_rc_cfg.cck_override_rc = 0x003;
    rs = rate_sched{};
    wal_rc_peer_non_data_rc_param_setup(nullptr, &vdev_, &rs, nullptr, &f, 0);
    EXPECT_EQ(code_of(rs.rix[0]), 0x003u);
    // 0 turns the override off; otherwise the short-preamble code below would be replaced too.
    g_wal_rc_cfg.cck_override_rc = 0;
    v->non_data_rc = 0x105; /* CCK 2 Mbit/s, short preamble */
    wal_pdev_set_nd_chain_override(&pdev_, 1, 0x2);
    rs = rate_sched{};
    wal_rc_peer_non_data_rc_param_setup(nullptr, &vdev_, &rs, nullptr, &f, 0);
    EXPECT_EQ(rs.rix[0], rt_code_to_index(0x105, 0));
    EXPECT_EQ(rs.cck_short, 1u);
    // The result is the pdev's own 0x1 with the forced 0x2 added; without the override it falls
    // back to 0x1.
    EXPECT_EQ(rs.rc_flags[0] & 0xFFu, 0x3u);
    wal_pdev_set_nd_chain_override(&pdev_, 1, 0);
    rs = rate_sched{};
    wal_rc_peer_non_data_rc_param_setup(nullptr, &vdev_, &rs, nullptr, &f, 0);
    EXPECT_EQ(rs.rc_flags[0] & 0xFFu, 0x1u);
}

/* ---- the aggregation limit ----------------------------------------------------------------------- */

TEST_F(RcRate, AggregationLimit)
{
    wal_vdev_rate *r = wal_vdev_rate_get(&vdev_);
    r->aggr_limit[0] = 9;
    r->aggr_limit[2] = 5;
    // The class that picks the entry of aggr_limit starts at bit 22 of the type word.
    tid.type_word = 2u << 22; /* class 2 */
    EXPECT_EQ(wal_rc_peer_get_aggr_limit(&tid), 1u) << "TID not in the pdev's bitmap";
    // The bitmap has one bit per TID number. The limit applies only when the TID is marked and the
    // peer is associated; before that the answer is 1.
    wal_pdev_set_aggr_tid_bitmap(&pdev_, 1u << 0);
    EXPECT_EQ(wal_rc_peer_get_aggr_limit(&tid), 1u) << "no association";
    q_.type_flags |= 2u << QPEER_T_ASSOC_SHIFT;
    EXPECT_EQ(wal_rc_peer_get_aggr_limit(&tid), 5u);
    tid.type_word = 7u << 22; /* classes above 3 count as 0 */
    EXPECT_EQ(wal_rc_peer_get_aggr_limit(&tid), 9u);
    node->aggr_limit = 0xC4; /* own limit 4 (6 bits) */
    EXPECT_EQ(wal_rc_peer_get_aggr_limit(&tid), 9u) << "global flag off";
    g_wal_rc_cfg.aggr_limit_flag = 1;
    EXPECT_EQ(wal_rc_peer_get_aggr_limit(&tid), 4u);
    // The cap brings the limit from 4 down to 3. It yields to a 160 MHz vdev and to bit 3 of the
    // peer's flags, which the next steps test one at a time.
    r->aggr_cap = 1;
    EXPECT_EQ(wal_rc_peer_get_aggr_limit(&tid), 3u);
    r->bw = WAL_RATE_BW_160;
    EXPECT_EQ(wal_rc_peer_get_aggr_limit(&tid), 4u) << "no cap at 160 MHz";
    r->bw = 0;
    q_.qpeer_flags = q_.qpeer_flags | 1u << 3;
    EXPECT_EQ(wal_rc_peer_get_aggr_limit(&tid), 4u) << "no cap for a flagged peer";
    EXPECT_EQ(wal_rc_peer_get_aggr_limit(nullptr), 1u);
}

/* ---- the rate histogram ---------------------------------------------------------------------------- */

TEST_F(RcRate, RateHistogramCountsByKind)
{
    wal_rc_rate_hist h{};
    const wal_rc_rate_rec ofdm{0x003, 0, 0}, ht{0x205, 1, 1}, ht7{0x207, 0, 0}, he2{0x42B, 2, 0}, he_bad{0x44B, 0, 0},
        bw_bad{0x403, 5, 0};
    wal_rc_peer_rate_stat_inc(&h, &ofdm, 0);
    // The last argument is the direction, 0 or 1, and it picks the first index of the tables.
    wal_rc_peer_rate_stat_inc(&h, &ofdm, 1);
    wal_rc_peer_rate_stat_inc(&h, &ht, 0);
    wal_rc_peer_rate_stat_inc(&h, &ht7, 0);
    wal_rc_peer_rate_stat_inc(&h, &he2, 1);
    wal_rc_peer_rate_stat_inc(&h, &he_bad, 0);
    wal_rc_peer_rate_stat_inc(&h, &bw_bad, 0);
    wal_rc_peer_rate_stat_inc(&h, &ofdm, 2);
    EXPECT_EQ(h.legacy[0][0][3], 1u);
    EXPECT_EQ(h.legacy[1][0][3], 1u);
    EXPECT_EQ(h.ht[0][1][5], 1u);
    EXPECT_EQ(h.rate[1][2][11], 1u);
    // An expected image with just the four counts. Comparing the whole structure also catches a
    // count that landed in a wrong place.
    wal_rc_rate_hist zero{};
    zero.legacy[0][0][3] = 1;
    zero.legacy[1][0][3] = 1;
    zero.ht[0][1][5] = 1;
    zero.rate[1][2][11] = 1;
    EXPECT_EQ(memcmp(&h, &zero, sizeof(h)), 0) << "HT MCS 7, three streams, bandwidth 5, direction 2 count nothing";
    // The flag stops counting but leaves the old counts readable.
    h.flags = WAL_RC_HIST_F_DISABLED;
    wal_rc_peer_rate_stat_inc(&h, &ofdm, 0);
    EXPECT_EQ(h.legacy[0][0][3], 1u);
}

/* ---- series and bandwidths -------------------------------------------------------------------------- */

TEST_F(RcRate, SeriesAndBandwidthsConvertBothWays)
{
    // Rates at 20 and 80 MHz with a gap at 40, so the bandwidth index and the position in the
    // packed list differ.
    rate_set({{19, 0u << kBw}, {rt_code_to_index(0x207, 2), 2u << kBw}});
    wal_rc_rate_req r = req();
    query(&r);
    ASSERT_EQ(rs.bw_mask, 0x5u);
    wal_rc_bw_list list{};
    wal_rc_series_from_bw(&rs, &list);
    EXPECT_EQ(list.count, 2u);
    EXPECT_EQ(list.bw[0], 0u);
    EXPECT_EQ(list.bw[1], 2u);
    rate_sched back = rs;
    // The copy is wiped so that the rates and the mask have to be rebuilt from the series and the
    // list.
    memset(back.rix, 0, sizeof(back.rix));
    back.bw_mask = 0;
    wal_rc_bw_from_series(&back, &list);
    EXPECT_EQ(back.bw_mask, 0x5u);
    EXPECT_EQ(back.widest_bw, 2u);
    EXPECT_EQ(back.rix[2], rs.rix[2]);
    /* Only the listed entries whose bandwidth has a rate. */
    wal_rc_bw_list pick{{2, 1}, 2, 0x3};
    wal_rc_fill_series_from_list(&rs, &peer_, 0, 0, &pick);
    EXPECT_EQ(rs.series_mask[0], 0x1u);
    EXPECT_EQ(rs.series_rix[0][0], rs.rix[2]);
    // Bit 2 alone is 80 MHz, which becomes entry 0 of series 0.
    const wal_rc_tx_status_bw st{0x4};
    wal_rc_series_from_tx_status(&st, &rs);
    EXPECT_EQ(rs.series_mask[0], 0x1u);
    EXPECT_EQ(wal_rc_flags_bw(rs.series_rc_flags[0][0]), 2u);
}

/* ---- the LPI chain limit ------------------------------------------------------------------------------ */

TEST_F(RcRate, LpiChainLimitBelowTheMcsThreshold)
{
    chains(2);
    rate_set({{rt_code_to_index(0x227, 0), 3u}});
    wal_rc_rate_req r = req();
    query(&r);
    EXPECT_EQ(rs.rc_flags[0] & 0xFFu, 3u);
    EXPECT_EQ(rs.policy_flags & WAL_RC_SCHED_F_LPI, 0u) << "the PHY reports no limit";
    wal_rc_phy_answers *a = wal_rc_phy_answers_get(0);
    a->lpi_chain_limit = 1;
    a->lpi_chainmask = 0x1;
    // The limit applies to an MCS strictly below the threshold, so the entry's MCS 7 escapes at 7
    // and is caught at 8.
    g_wal_rc_cfg.lpi_mcs_thresh = 7;
    query(&r);
    EXPECT_EQ(rs.rc_flags[0] & 0xFFu, 3u) << "MCS 7 is not below the threshold";
    EXPECT_TRUE(rs.policy_flags & WAL_RC_SCHED_F_LPI);
    g_wal_rc_cfg.lpi_mcs_thresh = 8;
    query(&r);
    EXPECT_EQ(rs.rc_flags[0] & 0xFFu, 1u);
    // Bandwidth entries and series hold separate copies of the flags, and both must carry the
    // narrowed mask.
    EXPECT_EQ(rs.series_rc_flags[0][0] & 0xFFu, 1u);
    wal_vdev_rate_get(&vdev_)->lpi_opt_out = 1;
    query(&r);
    EXPECT_EQ(rs.rc_flags[0] & 0xFFu, 3u) << "the vdev opts out";
    EXPECT_EQ(rs.policy_flags & WAL_RC_SCHED_F_LPI, 0u);
}

/* ---- per-type words ------------------------------------------------------------------------------------ */

TEST_F(RcRate, PerTypeWords)
{
    wal_vdev_rate *v = wal_vdev_rate_get(&vdev_);
    v->type_word_default = 0x11;
    v->type_word_tid18 = 0x18;
    v->type_word_other = 0x99;
    rate_set({{19, 0}});
    struct row {
        uint32_t tid, selector, flags, pdev_table;
        uint64_t fixed;
        uint32_t expect;
    };
    const row rows[] = {
        {0, 0, 0, 0, WAL_RC_FIXED_WORD_NONE, 0x11},
        {0, 0, 0, 1, WAL_RC_FIXED_WORD_NONE, 0x77}, /* the pdev's entry of the vdev */
        {0, 2, 0, 1, WAL_RC_FIXED_WORD_NONE, 0x11}, /* not for selector 2 */
        {0, 0, WAL_RC_REQ_F_VDEV_RATES, 1, WAL_RC_FIXED_WORD_NONE, 0x11},
        {18, 0, 0, 1, WAL_RC_FIXED_WORD_NONE, 0x18},
        {20, 0, 0, 1, WAL_RC_FIXED_WORD_NONE, 0x99},
        {20, 0, 0, 1, 0x003, 0x77}, /* a fixed-rate word keeps the pdev's */
    };
    for (const row &t : rows) {
        wal_rc_pdev_reset();
        // The reset clears a pdev entry left by the row before, but the chainmask goes with it, so
        // the chains are laid again.
        chains(1);
        if (t.pdev_table != 0)
            wal_pdev_set_type_word(&pdev_, vdev_.vdev_id, 0x77);
        tid.tid_info = (uint16_t)(t.tid << 5);
        wal_rc_rate_req r = req(t.selector);
        r.flags = t.flags;
        r.fixed_word = t.fixed;
        r.fixed_bw_mask = 1;
        query(&r);
        for (uint32_t w : rs.type_words)
            EXPECT_EQ(w, t.expect) << "tid " << t.tid << " selector " << t.selector << " flags " << t.flags;
    }
    // Turns the words off altogether: the result is 0 although the pdev's entry from the last row
    // is still set.
    v->type_words_off = 1;
    tid.tid_info = 0;
    wal_rc_rate_req r = req();
    query(&r);
    EXPECT_EQ(rs.type_words[0], 0u);
}

/* ---- firmware-generated frames --------------------------------------------------------------------------- */

TEST_F(RcRate, SelfGeneratedFrameRatesByType)
{
    wal_vdev_rate *v = wal_vdev_rate_get(&vdev_);
    // Two distinct codes, 0x006 for the vdev's management rate and 0x001 as the global default,
    // show which source a frame type draws on.
    v->mgmt_rc = 0x006; /* OFDM 9 Mbit/s */
    g_wal_rc_cfg.selfgen_default_rc = 0x001;
    struct row {
        uint32_t type, bw_mask, expect_code;
    };
    const row rows[] = {
        {1, 0x1, 0x300},
        {8, 0x3, 0x400},
        {13, 0x1, 0x400},
        {11, 0x1, 0x003},
        {33, 0x1, 0x003},
        {6, 0x1, 0x000},
        {40, 0x1, 0x000},
        {2, 0x1, 0x001},
        {27, 0x1, 0x001},
        {25, 0x1, 0x006},
        {0, 0x1, 0x003}, /* the peer's non-data code on this 5 GHz vdev */
    };
    for (const row &t : rows) {
        const wal_rate_tbl *tb = nullptr;
        wal_rc_self_gen_rate_sched(&pdev_, &peer_, &rs, &tb, t.type, 0, t.bw_mask);
        EXPECT_EQ(tb, &wal_rate_table);
        EXPECT_EQ(rs.bw_mask, t.bw_mask) << t.type;
        for (uint32_t bw = 0; bw < BW_CNT; bw++) {
            if (!(t.bw_mask & (1u << bw)))
                continue;
            // The expectation goes through the table as well, so a code without a row at that
            // bandwidth expects 0xFFFF rather than a bare code.
            EXPECT_EQ(code_of(rs.rix[bw]),
                      rt_code_to_index(t.expect_code, bw) <= WAL_RATE_LAST_RIX
                          ? wal_rate_table.rows[rt_code_to_index(t.expect_code, bw)].rate_code
                          : 0xFFFFu)
                << "type " << t.type << " bw " << bw;
            EXPECT_EQ(rs.rc_flags[bw] & 0x198000u, 0x198000u) << t.type;
            EXPECT_EQ(rs.rc_flags[bw] & 0xFFu, 1u) << "the pdev's one chain";
        }
        EXPECT_EQ(rs.num_series, 1u);
        EXPECT_EQ(rs.tries[0], 1u);
    }
    /* HE above 20 MHz carries LDPC; a CCK code beyond 20 MHz takes the
     * default code. */
    wal_rc_self_gen_rate_sched(&pdev_, &peer_, &rs, nullptr, 8, 0, 0x3);
    EXPECT_EQ(rs.rc_flags[0] & WAL_RC_FLAG_LDPC, 0u);
    EXPECT_TRUE(rs.rc_flags[1] & WAL_RC_FLAG_LDPC);
    // CCK exists only at 20 MHz. The mask 0x3 also asks for 40 MHz, so the global default 0x001
    // replaces it, even in the 20 MHz entry.
    v->mgmt_rc = 0x103;
    wal_rc_self_gen_rate_sched(&pdev_, &peer_, &rs, nullptr, 24, 0, 0x3);
    EXPECT_EQ(code_of(rs.rix[0]), 0x001u);
    /* The vdev and the global switch keep the GI. */
    v->selfgen_keep_gi = 1;
    g_wal_rc_cfg.selfgen_keep_gi = 1;
    wal_rc_self_gen_rate_sched(&pdev_, &peer_, &rs, nullptr, 8, 0, 0x1);
    EXPECT_EQ(rs.rc_flags[0] & 0x198000u, 0u);
    /* LPI types take the limit when the global switch is on. */
    wal_rc_phy_answers *a = wal_rc_phy_answers_get(0);
    a->lpi_chain_limit = 1;
    // Different from the pdev's 0x1, so the result tells whether a type takes the limit (type 0)
    // or ignores it (type 1).
    a->lpi_chainmask = 0x2;
    g_wal_rc_cfg.lpi_switch = 1;
    wal_rc_self_gen_rate_sched(&pdev_, &peer_, &rs, nullptr, 0, 0, 0x1); /* type 0 is an LPI type */
    EXPECT_EQ(rs.rc_flags[0] & 0xFFu, 2u);
    wal_rc_self_gen_rate_sched(&pdev_, &peer_, &rs, nullptr, 1, 0, 0x1);
    EXPECT_EQ(rs.rc_flags[0] & 0xFFu, 1u);
}

/* ---- the query's rate mode, slots, trigger rules, EHT mark and spacing ------------------------------------ */

TEST_F(RcRate, RateModeBitsSendTheNonDataRate)
{
    rate_set({{19, 0}});
    wal_vdev_rate *v = wal_vdev_rate_get(&vdev_);
    // 3 in bits 4 to 7 of the mode sends the frame at the non-data rate instead of row 19, unless
    // the frame asks to keep fixed rates.
    v->mode = 0x30;
    wal_rc_rate_req r = req();
    query(&r);
    EXPECT_EQ(code_of(rs.rix[0]), 0x003u);
    r.frame_flags = WAL_RC_REQ_FRAME_KEEP_FIXED;
    query(&r);
    EXPECT_EQ(rs.rix[0], 19u) << "kept fixed rates";
    v->mode = 0x29;
    r.frame_flags = 0;
    r.flags = WAL_RC_REQ_F_TRUSTED;
    query(&r);
    EXPECT_EQ(code_of(rs.rix[0]), 0x003u) << "a trusted caller";
    // The data mark outranks the trusted caller, so the rate set is used again.
    tid.byte_flags = WAL_RC_TID_BF_DATA;
    query(&r);
    EXPECT_EQ(rs.rix[0], 19u) << "a queue marked as data";
    tid.byte_flags = 0;
    r.flags = 0;
    rate_set({});
    query(&r);
    EXPECT_EQ(code_of(rs.rix[0]), 0x003u) << "an empty rate set";
}

TEST_F(RcRate, VdevFixedRateSlotsGiveOneLanePerBandwidth)
{
    rate_set({{19, 0}});
    wal_vdev_rate *v = wal_vdev_rate_get(&vdev_);
    wal_vdev_set_bw(&vdev_, 3);
    wal_pdev_set_multi_bw(&pdev_, 1);
    // The narrower of vdev and peer decides: the vdev allows 160 MHz and the peer 80, so the
    // fourth lane is not used.
    q_.feature_word = 1u << 26; /* the peer goes up to 80 MHz */
    // Four 16-bit lanes, the lowest for 20 MHz: 0x207, 0x206, 0x205 and 0x204 for bandwidth
    // indexes 0 to 3.
    wal_vdev_set_fixed_rate_slot(&vdev_, 1, 0x0207ull | 0x0206ull << 16 | 0x0205ull << 32 | 0x0204ull << 48);
    wal_vdev_set_fixed_rate_slot_en(&vdev_, 1);
    wal_rc_rate_req r = req();
    query(&r);
    EXPECT_EQ(rs.rix[0], 19u) << "the pdev's switch is off";
    wal_pdev_set_rate_slot_switch(&pdev_, 1);
    r.flags = WAL_RC_REQ_F_CHANGED;
    query(&r);
    EXPECT_EQ(rs.bw_mask, 0x7u);
    EXPECT_EQ(code_of(rs.rix[0]), 0x207u);
    EXPECT_EQ(code_of(rs.rix[1]), 0x206u);
    EXPECT_EQ(code_of(rs.rix[2]), 0x205u);
    EXPECT_EQ(rs.widest_bw, 2u);
    EXPECT_EQ(rs.override_rix, 0u);
    EXPECT_EQ(rs.tries[0], 1u);
    // An exact comparison: the slot mark is set and the change mark that went in is gone.
    EXPECT_EQ(r.flags, WAL_RC_REQ_F_SLOT);
    /* The first word wins when it is set; an empty lane is skipped. */
    v->mode = 0x30 | 0x40; /* mode bits set: lane 0 at 0 no longer counts */
    // Only lane 1 (40 MHz) holds a code; lanes with 0 are empty.
    wal_vdev_set_fixed_rate_slot(&vdev_, 0, 0x0203ull << 16);
    wal_pdev_set_multi_bw(&pdev_, 0);
    // The mode bits set above would otherwise turn the query to the non-data rate before the slots
    // are looked at.
    r.frame_flags = WAL_RC_REQ_FRAME_KEEP_FIXED;
    query(&r);
    EXPECT_EQ(rs.rix[0], 19u) << "only the widest (80 MHz) lane, which is empty: the rate set";
    wal_pdev_set_multi_bw(&pdev_, 1);
    query(&r);
    EXPECT_EQ(rs.bw_mask, 0x2u);
    EXPECT_EQ(code_of(rs.rix[1]), 0x203u);
    r.selector = 1;
    query(&r);
    EXPECT_EQ(rs.rix[0], 19u) << "selector 1 takes the rate set";
    /* The 64-bit slot has no lane for 320 MHz. */
    r.selector = 0;
    q_.feature_word = 1u << 28;
    wal_vdev_set_bw(&vdev_, 4);
    wal_vdev_set_fixed_rate_slot(&vdev_, 0, 0x0207ull | 0x0206ull << 16 | 0x0205ull << 32 | 0x0204ull << 48);
    query(&r);
    EXPECT_EQ(rs.bw_mask, 0xFu);
}

TEST_F(RcRate, TriggerBasedHeRatesLeaveGi08)
{
    const uint16_t he = rt_code_to_index(0x405, 0);
    rc_rate_set s{};
    s.prot_rix = WAL_RATE_NONE;
    s.override_rix = WAL_RATE_NONE;
    s.num_entries = 1;
    s.rix[0] = he;
    s.rc_flags[0] = WAL_RC_FLAG_LDPC | WAL_RC_FLAG_STBC | 1u;
    // Rate sets are kept per selector, so this one must be stored under 3 for a request with
    // selector 3 to find it.
    wal_rc_peer_set_ratemask(node, &s, 3);
    wal_rc_rate_req r = req(3);
    query(&r);
    EXPECT_EQ(gi_of(rs.rc_flags[0]), (uint32_t)WAL_RATE_GI_3_2);
    EXPECT_EQ(ltf_of(rs.rc_flags[0]), 3u);
    EXPECT_EQ(rs.rc_flags[0] & (WAL_RC_FLAG_LDPC | WAL_RC_FLAG_STBC), 0u);
    EXPECT_EQ(gi_of(rs.series_rc_flags[0][0]), (uint32_t)WAL_RATE_GI_3_2);
    // Without this bit the trigger-based set loses its LDPC flag; with it LDPC survives.
    s.tb_flags = RC_RATE_SET_F_TB_LDPC;
    wal_rc_peer_set_ratemask(node, &s, 3);
    query(&r);
    EXPECT_TRUE(rs.rc_flags[0] & WAL_RC_FLAG_LDPC);
    /* Selector 0 keeps GI 0.8 us. */
    wal_rc_peer_set_ratemask(node, &s, 0);
    r = req(0);
    query(&r);
    EXPECT_EQ(gi_of(rs.rc_flags[0]), (uint32_t)WAL_RATE_GI_0_8);
    /* Selector 2 with the trigger switch marks series 0 with bit 13. */
    wal_rc_peer_set_ratemask(node, &s, 2);
    g_wal_rc_cfg.trig_switch = 1;
    r = req(2);
    query(&r);
    EXPECT_TRUE(rs.series_rc_flags[0][0] & (1u << 13));
    // The forbid switch outranks the trigger switch, which is still on.
    g_wal_rc_cfg.trig_forbid = 1;
    query(&r);
    EXPECT_EQ(rs.series_rc_flags[0][0] & (1u << 13), 0u);
}

TEST_F(RcRate, EhtMarkAndMpduSpacing)
{
    const uint16_t eht = rt_code_to_index(0x505, 0);
    rate_set({{eht, 0}});
    wal_vdev_rate *v = wal_vdev_rate_get(&vdev_);
    wal_rc_rate_req r = req();
    query(&r);
    EXPECT_EQ(rs.policy_flags & WAL_RC_SCHED_F_EHT_PUNCT, 0u);
    v->mode = 0x31; /* bits 4-7 3, puncturing mode 1 */
    r.frame_flags = WAL_RC_REQ_FRAME_KEEP_FIXED;
    query(&r);
    EXPECT_TRUE(rs.policy_flags & WAL_RC_SCHED_F_EHT_PUNCT);
    /* The peer's density code (peer parameter 1) against the global minimum. */
    const uint8_t expect[8] = {0, 1, 1, 1, 2, 4, 8, 16};
    for (uint32_t c = 0; c < 8; c++) {
        data_[WAL_PEER_DATA_P01_OFF] = (uint8_t)c;
        query(&r);
        EXPECT_EQ(rs.min_spacing_us, expect[c]) << c;
    }
    // The larger of the two wins: code 4 means 2 us, which the global minimum raises to 3.
    g_wal_rc_cfg.min_spacing_us = 3;
    data_[WAL_PEER_DATA_P01_OFF] = 4;
    query(&r);
    EXPECT_EQ(rs.min_spacing_us, 3u);
    data_[WAL_PEER_DATA_P01_OFF] = 0;
}

TEST_F(RcRate, ProtectionRateOrder)
{
    rc_rate_set s{};
    // The sources are added one after the other and none is removed, so each result shows which
    // outranks the ones before: the rate set, then the vdev's fixed rate, then the radio's
    // protection code.
    s.prot_rix = 6; /* 12 Mbit/s from the rate set */
    s.override_rix = WAL_RATE_NONE;
    s.num_entries = 1;
    s.rix[0] = 19;
    wal_rc_peer_set_ratemask(node, &s, 0);
    wal_rc_rate_req r = req();
    query(&r);
    EXPECT_EQ(rs.rts_rix, 6u);
    wal_vdev_set_fixed_rate(&vdev_, 0x001);
    query(&r);
    EXPECT_EQ(rs.rts_rix, rt_code_to_index(0x001, 0)) << "the vdev's fixed rate";
    wal_pdev_set_prot_rate(&pdev_, 1, 0x002);
    query(&r);
    EXPECT_EQ(rs.rts_rix, rt_code_to_index(0x002, 0)) << "the radio's protection code";
    wal_pdev_set_prot_rate(&pdev_, 1, 0x103);
    query(&r);
    EXPECT_EQ(rs.rts_rix, rt_code_to_index(0x003, 0)) << "no CCK at 5 GHz: the band default";
}

TEST_F(RcRate, FastestTxRateOfAPeer)
{
    rate_set({{14, 0}, {19, 0}});
    EXPECT_EQ(wal_rc_peer_get_tx_rate(&peer_, 0, 0), 19u);
    /* A management TID: the fastest of the vdev's non-data (6), management
     * (24) and flagged-frame (12 Mbit/s) rates. */
    wal_vdev_rate *v = wal_vdev_rate_get(&vdev_);
    // With 6, 24 and 12 Mbit/s on offer, 24 must win even though its row number 5 is the lowest of
    // the three.
    v->mgmt_rc = 0x001;
    v->flagged_rc = 0x002;
    EXPECT_EQ(wal_rc_peer_get_tx_rate(&peer_, 18, 0), rt_code_to_index(0x001, 0));
    EXPECT_EQ(wal_rc_peer_get_tx_rate(&peer_, 18, 2), WAL_RATE_NONE);
    q_.type_flags |= QPEER_T_TYPE1;
    // With this bit set, even the data TID 0 takes the vdev's rates instead of the peer's rate
    // set.
    EXPECT_EQ(wal_rc_peer_get_tx_rate(&peer_, 0, 0), rt_code_to_index(0x001, 0)) << "state bit 13";
    // Deletion is set while the bit above is still on, so it is shown to win: no rate at all.
    q_.qpeer_flags = q_.qpeer_flags | QPEER_F_DELETE_IN_PROGRESS;
    EXPECT_EQ(wal_rc_peer_get_tx_rate(&peer_, 0, 0), WAL_RATE_NONE);
    q_.qpeer_flags = 0;
    q_.type_flags &= ~QPEER_T_TYPE1;
}

}  // namespace

/* ---- the rate glue's callers and the host's settings --------------------------------------------------- */

/* The scheduler's A-MSDU count of a TID is the peer's aggregation limit,
 * 1 to 63: one MSDU per MPDU until the pdev's TID bitmap marks the TID. */
TEST_F(RcRate, SchedulerMsduCountFollowsTheAggregationLimit)
{
    wal_vdev_rate *r = wal_vdev_rate_get(&vdev_);
    r->aggr_limit[0] = 5;
    EXPECT_EQ(wal_rc_peer_max_ampdu_bytes(&tid), 1u) << "TID outside the pdev's bitmap";
    wal_pdev_set_aggr_tid_bitmap(&pdev_, 1u << 0);
    q_.type_flags |= 2u << QPEER_T_ASSOC_SHIFT;
    struct row {
        uint8_t limit;
        uint32_t msdus;
    };
    // The limit is clamped, not cut to 6 bits: 200 gives 63, where its low 6 bits would give 8. A
    // limit of 0 gives 1, so there is still one MSDU per MPDU.
    for (const row c : {row{5, 5}, row{1, 1}, row{0, 1}, row{63, 63}, row{200, 63}}) {
        SCOPED_TRACE(c.limit);
        r->aggr_limit[0] = c.limit;
        EXPECT_EQ(wal_rc_peer_max_ampdu_bytes(&tid), c.msdus);
    }
    /* The aggregation sizing packs 100-byte MSDUs up to that count. */
    r->aggr_limit[0] = 5;
    uint32_t msdus = 0;
    // Five MSDUs of 100 bytes make 500, half of the 1000 bytes available, so it is the count that
    // stops the packing.
    EXPECT_EQ(sched_algo_aggr_mpdu_bytes(1000, 100, 1000, wal_rc_peer_max_ampdu_bytes(&tid), &msdus), 500u);
    EXPECT_EQ(msdus, 5u);
    wal_pdev_set_aggr_tid_bitmap(&pdev_, 0);
}

/* The LPI chain limit the host sets (device parameter 221, which the WLAN
 * layer hands the WAL as its pdev parameter 138) is the limited chainmask
 * of a 6 GHz channel's rates while the PHY/RF layer says the LPI
 * optimisation applies there. */
TEST_F(RcRate, LpiChainLimitTheHostSetsOn6GHz)
{
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    // The limit depends on what the PHY/RF layer reports, so the pdev needs its PHY context for
    // this test; it is taken away again at the end.
    pdev_.phy = phy;
    static wlan_pdev wpd{};
    static wlan_ctx dev{};
    wpd.wal_dev = &pdev_;
    dev.pdevs[0] = &wpd;
    dev.default_wal_dev = &pdev_;
    lpi_rig::state lpi(5955);
    chains(2);
    rate_set({{rt_code_to_index(0x227, 0), 3u}});
    wal_rc_rate_req r = req();
    pdev_.cur_chan.mhz = 5955;
    wlan_pdev_set_param(&dev, 1, 221, 0x101);
    query(&r);
    EXPECT_EQ(rs.rc_flags[0] & 0xFFu, 1u);
    EXPECT_EQ(rs.series_rc_flags[0][0] & 0xFFu, 1u);
    EXPECT_TRUE(rs.policy_flags & WAL_RC_SCHED_F_LPI);
    /* The PHY/RF layer's LPI optimisation off: the host's mask is kept
     * but limits nothing. */
    for (const auto &off : {std::function<void()>([] { lpi_rig::state::optimisation(false); }),
                            std::function<void()>([] { lpi_rig::state::power_type(PHYRF_POWER_TYPE_SP); })}) {
        off();
        query(&r);
        EXPECT_EQ(rs.rc_flags[0] & 0xFFu, 3u) << "no LPI optimisation";
        EXPECT_EQ(rs.policy_flags & WAL_RC_SCHED_F_LPI, 0u);
        lpi_rig::state::optimisation(true);
        lpi_rig::state::power_type(PHYRF_POWER_TYPE_LPI);
    }
    // The frequency is held both by the pdev and by the PHY/RF layer, so the two are moved
    // together.
    pdev_.cur_chan.mhz = 5180;
    lpi_rig::state::chan(5180);
    query(&r);
    EXPECT_EQ(rs.rc_flags[0] & 0xFFu, 3u) << "no LPI limit outside 6 GHz";
    EXPECT_EQ(rs.policy_flags & WAL_RC_SCHED_F_LPI, 0u);
    pdev_.cur_chan.mhz = 5955;
    lpi_rig::state::chan(5955);
    // 0 removes the host's mask, although the channel and the LPI optimisation are again as they
    // were when the limit applied.
    wlan_pdev_set_param(&dev, 1, 221, 0);
    query(&r);
    EXPECT_EQ(rs.rc_flags[0] & 0xFFu, 3u) << "the host lifted the limit";
    pdev_.phy = nullptr;
    pdev_.cur_chan.mhz = 5180;
}

/* An entry with as many streams as the request's maximum NSS or more
 * goes at the same MCS with fewer streams; without a maximum, or below
 * it, the entry's own rate. */
TEST_F(RcRate, MaximumNssPicksTheSameMcsWithFewerStreams)
{
    chains(2);
    const uint16_t he2 = rt_code_to_index(0x425, 0); /* HE two streams MCS 5 */
    rate_set({{he2, 3u}});
    struct row {
        uint8_t max_nss;
        uint32_t code;
    };
    // A maximum of 0 means none, and 2 still fits the two-stream entry. With 1, 0x425 becomes
    // 0x405: one stream, the same MCS 5.
    for (const row c : {row{0, 0x425}, row{2, 0x425}, row{1, 0x405}}) {
        SCOPED_TRACE(c.max_nss);
        wal_rc_rate_req r = req();
        r.max_nss = c.max_nss;
        query(&r);
        ASSERT_TRUE(rs.bw_mask & 1u);
        EXPECT_EQ(code_of(rs.rix[0]), c.code);
        // The series copy is checked too, since a rate changed in only one of the two places would
        // leave them in conflict.
        EXPECT_EQ(code_of(rs.series_rix[0][0]), c.code);
    }
    rate_set({{rt_code_to_index(0x003, 0), 1u}});
    wal_rc_rate_req r = req();
    r.max_nss = 1;
    query(&r);
    EXPECT_EQ(code_of(rs.rix[0]), 0x003u) << "legacy rates have one stream";
}

/* Retry series of lower rates go to the TIDs the peer's vdev enables
 * them for. */
TEST_F(RcRate, RetrySeriesFollowTheVdevsEnable)
{
    rate_set({{14, 0}}); /* HT MCS 2 */
    wal_vdev_rate *v = wal_vdev_rate_get(&vdev_);
    wal_rc_rate_req r = req();
    v->retry_series_en = WAL_VDEV_RETRY_SERIES_OTHER;
    query(&r);
    EXPECT_EQ(rs.num_series, 1u) << "data TIDs without retry series";
    v->retry_series_en = WAL_VDEV_RETRY_SERIES_DATA;
    query(&r);
    EXPECT_EQ(rs.num_series, 3u);
    rate_sched s{};
    s.bw_mask = 1;
    s.rix[0] = 14;
    s.num_series = 1;
    // Retry series step down from series 0, so that one has to be laid from the bandwidth entry
    // first.
    wal_rc_series_from_bw(&s);
    // The last argument false marks a TID that is not data, which the enable for data alone does
    // not cover.
    wal_rc_fill_retry_series(&peer_, &s, 0, false);
    EXPECT_EQ(s.num_series, 1u) << "other TIDs are not enabled";
    v->retry_series_en = WAL_VDEV_RETRY_SERIES_DATA | WAL_VDEV_RETRY_SERIES_OTHER;
    // The refused call left the schedule as it was, so the same one can be filled now that both
    // kinds are enabled.
    wal_rc_fill_retry_series(&peer_, &s, 0, false);
    EXPECT_EQ(s.num_series, 3u);
}
