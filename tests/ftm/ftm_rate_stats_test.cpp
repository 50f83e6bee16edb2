// The per-rate records of the transmit and receive tests: rate bits get
// their slots' records from the pool of ten (a slot keeps the record it
// has, a single slot past the table is refused), the receive report takes
// the capture's chain values by the current chain mask, the transmit
// accounting counts completed frames into the current slot, and the
// finalisations average, take the EVM means in the power domain, copy the
// record into the test command buffer and give it back (or hold it).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ftm/tcmd_tx.h"
#include "tests/support/ftm_rec_rig.h"

namespace {

using ftm_rec_rig::set_word;
using ftm_rec_rig::word;

// The tests work on global state: the selection in ftmRxRateSel, the slot tables in ftmTestStats
// and the shared pool of records. A record taken from the pool stays taken until it is released
// through its slot or by a new assignment.
class FtmTestRec : public ftm_rec_rig::FtmRecRig {};

/* The slots that got a record, lowest first. */
std::vector<uint32_t> rx_slots_with_records()
{
    // Reads the slot table directly, so a slot that was selected but got no record because the
    // pool was empty is missing from the list.
    std::vector<uint32_t> v;
    for (uint32_t s = 0; s < FTM_RATE_SLOTS; s++)
        if (ftmTestStats.rxSlot[s] != nullptr)
            v.push_back(s);
    return v;
}

TEST_F(FtmTestRec, RateBitsTakeTheirSlotsRecordsFromThePool)
{
    struct row {
        const char *what;
        uint8_t flags;
        std::vector<std::pair<uint32_t, uint32_t>> masks; /* (mask, value) */
        std::vector<uint32_t> slots;
        uint32_t taken;
    };
    // Bits do not map to slots one to one: bits 1, 2 and 4 of mask 0 give slots 1, 150 and 151,
    // while bits 12 to 31 of mask 5 all give slot 80 and cost one record. In single-slot mode the
    // first word is a slot number, not a mask, so 200 means slot 200.
    const row rows[] = {
        {"bits 1, 2 and 4 of mask 0", 0, {{0, 0x16}}, {1, 150, 151}, 3},
        {"eleven distinct slots: the eleventh stays empty",
         0,
         {{0, 0xFFFFF000u}},
         {8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
         10},
        {"twenty bits of one slot share one record", 0, {{5, 0xFFFFF000u}}, {80}, 1},
        {"single-slot mode takes the slot from the first word", FTM_RX_SEL_SINGLE, {{0, 200}}, {200}, 1},
        {"a single slot past the table is refused", FTM_RX_SEL_SINGLE, {{0, FTM_RATE_SLOTS}}, {}, 0},
        {"the last masks' bits", 0, {{8, 0x80000001u}, {6, 0x40000000u}}, {182, 203, 218}, 3},
    };
    for (const row &r : rows) {
        // Cleared for each row, or the masks of earlier rows would add their slots. The records
        // need no release between rows, as the assignment sees to that.
        ftmRxRateSel = {};
        ftmRxRateSel.flags = r.flags;
        for (const auto &m : r.masks)
            ftmRxRateSel.masks[m.first] = m.second;
        ftm_RxRecAssign();
        EXPECT_EQ(rx_slots_with_records(), r.slots) << r.what;
        EXPECT_EQ(ftm_TestRecTaken(), r.taken) << r.what;
    }
    /* A new assignment gives every record back first. */
    ftmRxRateSel = {};
    ftm_RxRecAssign();
    EXPECT_EQ(ftm_TestRecTaken(), 0u);
}

TEST_F(FtmTestRec, AnAssignedRecordCarriesItsRateBit)
{
    ftmRxRateSel = {};
    ftmRxRateSel.masks[3] = 1u << 7;
    ftm_RxRecAssign();
    const uint8_t *r = ftmTestStats.rxSlot[ftm_RateBitSlot(3, 7)];
    ASSERT_NE(r, nullptr);
    // The rate bit is numbered across all masks, 32 to a mask: bit 7 of mask 3 is 3 * 32 + 7 =
    // 103.
    EXPECT_EQ(word(r, FTM_REC_RATE_BIT_AT), 3 * 32 + 7);
}

TEST_F(FtmTestRec, ThePoolGivesTenClearedRecordsAndTakesThemBack)
{
    uint8_t *recs[FTM_REC_POOL];
    // Taken by reference, so the array keeps the pointers and one of them can be released below.
    for (uint8_t *&r : recs) {
        r = ftm_TestRecGet();
        ASSERT_NE(r, nullptr);
        // Dirties the whole record. The later check for zeros then proves that the pool clears a
        // record when it is handed out again.
        memset(r, 0x5A, FTM_REC_BYTES);
    }
    EXPECT_EQ(ftm_TestRecGet(), nullptr);
    // Release takes the address of the holder's pointer and sets it to null, so the holder cannot
    // go on using a record that is back in the pool.
    ftm_TestRecRelease(&recs[3]);
    EXPECT_EQ(recs[3], nullptr);
    uint8_t *again = ftm_TestRecGet();
    ASSERT_NE(again, nullptr);
    for (uint32_t i = 0; i < FTM_REC_BYTES; i++)
        ASSERT_EQ(again[i], 0u) << i;
    /* An empty slot releases nothing. */
    uint8_t *none = nullptr;
    ftm_TestRecRelease(&none);
    // The count is back at ten after the release and the new take; releasing the empty slot must
    // not lower it.
    EXPECT_EQ(ftm_TestRecTaken(), FTM_REC_POOL);
}

TEST_F(FtmTestRec, TheReceiveReportTakesTheCapturedChainsOfTheChainMask)
{
    struct row {
        uint16_t mask;
        bool chain0, chain1;
    };
    // Mask 4 selects neither of the two captured chains: the values stay 0, yet the report is
    // still marked as filled.
    const row rows[] = {{1, true, false}, {2, false, true}, {3, true, true}, {4, false, false}};
    for (const row &r : rows) {
        memset(ftmRxReport, 0, sizeof ftmRxReport);
        chains(r.mask);
        ftmRxCapture = {};
        ftmRxCapture.valid = 1;
        ftmRxCapture.n = 3;
        // The whole array is filled although n is 3, so a report that ignored the count would show
        // a nonzero fourth value.
        for (uint32_t k = 0; k < FTM_RX_CAP_VALUES; k++) {
            ftmRxCapture.chain[0][k] = (uint8_t)(40 + k);
            ftmRxCapture.chain[1][k] = (uint8_t)(60 + k);
        }
        ftm_RxReportFill();
        const uint8_t *b = cmd_buf();
        for (uint32_t k = 0; k < 4; k++) {
            // Values are 16 bits, low byte first, with chain 0 from byte 10 and chain 1 from byte
            // 138. They are reported negated: a captured 40 becomes -40, stored as 0xD8, 0xFF.
            const int16_t c0 = (int16_t)(b[10 + 2 * k] | b[11 + 2 * k] << 8);
            const int16_t c1 = (int16_t)(b[138 + 2 * k] | b[139 + 2 * k] << 8);
            EXPECT_EQ(c0, r.chain0 && k < 3 ? -(int16_t)(40 + k) : 0) << r.mask << " " << k;
            EXPECT_EQ(c1, r.chain1 && k < 3 ? -(int16_t)(60 + k) : 0) << r.mask << " " << k;
        }
        EXPECT_EQ(b[1037], 1u) << r.mask;
    }
    /* A count beyond the capture's arrays stops at their end. */
    chains(1);
    memset(ftmRxReport, 0, sizeof ftmRxReport);
    // 255 values of two bytes would run from byte 10 to byte 519, across chain 1's array. Chain 1
    // is masked off, so byte 138 can only change through such an overrun.
    ftmRxCapture.n = 255;
    ftm_RxReportFill();
    EXPECT_EQ(cmd_buf()[138], 0u) << "chain 0's values stay in their array";
    /* An invalid capture leaves the report unfilled. */
    memset(ftmRxReport, 0, sizeof ftmRxReport);
    ftmRxCapture.valid = 0;
    ftm_RxReportFill();
    EXPECT_EQ(cmd_buf()[1037], 0u);
}

TEST(FtmTestUtil, ByteListAndChainIndexList)
{
    const uint8_t list[4] = {1, 2, 3, 0xFE};
    struct row {
        int32_t value, want;
    };
    // The answer is 1 or -1, not a position, and only the low byte is compared: -2 and 0x1FE both
    // end in 0xFE and are found.
    for (const row &r : {row{5, -1}, row{1, 1}, row{3, 1}, row{-2, 1}, row{0x1FE, 1}, row{0, -1}})
        EXPECT_EQ(ftm_IsInByteList4(list, r.value), r.want) << r.value;
    // The fill value shows which entries are written: mask 0b1010 sets two, and the third must
    // keep 0xEE, as the list gets no end mark.
    memset(ftmChainIdxList, 0xEE, sizeof ftmChainIdxList);
    ftm_ChainMaskToIdxList(0b1010);
    EXPECT_EQ(ftmChainIdxList[0], 1u);
    EXPECT_EQ(ftmChainIdxList[1], 3u);
    EXPECT_EQ(ftmChainIdxList[2], 0xEEu);
    ftm_ChainMaskToIdxList(0);
    EXPECT_EQ(ftmChainIdxList[0], 1u) << "a mask of 0 writes nothing";
    ftm_ChainMaskToIdxList(0x80000000u);
    EXPECT_EQ(ftmChainIdxList[0], 31u);
}

/* floor(-100 * log10(mean of 10^(-x/10))), the mean power in tenths. */
uint32_t db_mean_reference(const std::vector<uint8_t> &v)
{
    double s = 0;
    for (uint8_t x : v)
        s += std::pow(10.0, -(double)x / 10.0);
    // The small addition keeps a result that should be whole, such as 300, from being rounded down
    // to 299 by floating point error.
    return (uint32_t)std::floor(-100.0 * std::log10(s / (double)v.size()) + 1e-9);
}

TEST(FtmDbMean, TheMeanInThePowerDomainInTenths)
{
    struct row {
        std::vector<uint8_t> in;
        uint32_t want;
        std::vector<uint8_t> after;
    };
    // For 1 and 3 the mean power is about 0.6478, or 18.86 tenths, cut to 18; a plain average
    // would give 20. Inputs above 50 are limited to 50 in the caller's own array, hence the after
    // column. A single 0 makes the result 0, and so does an empty list.
    const row rows[] = {
        {{30, 30}, 300, {30, 30}},
        {{1, 3}, 18, {1, 3}},
        {{37, 37}, 372, {37, 37}},
        {{60, 60}, 500, {50, 50}},
        {{25, 0, 25}, 0, {25, 0, 25}},
        {{5}, 50, {5}},
        {{}, 0, {}},
    };
    for (const row &r : rows) {
        std::vector<uint8_t> v = r.in;
        EXPECT_EQ(ftm_DbMeanTenths(v.data(), (uint32_t)v.size()), r.want) << r.in.size();
        EXPECT_EQ(v, r.after);
    }
    // Up to 36 the function has to agree exactly with the floating point reference; the table
    // above already expects 372 for a pair of 37.
    for (uint8_t x = 1; x <= 36; x++)
        for (uint32_t n : {2u, 3u, 7u}) {
            std::vector<uint8_t> v(n, x);
            EXPECT_EQ(ftm_DbMeanTenths(v.data(), n), db_mean_reference(v)) << (int)x << " x" << n;
            // The second call on the same array gives the same answer, as values up to 50 are not
            // altered. The mean of equal values is the value itself, in tenths.
            EXPECT_EQ(ftm_DbMeanTenths(v.data(), n), 10u * x);
        }
}

class FtmRateStats : public ftm_rec_rig::FtmRecRig {};

TEST_F(FtmRateStats, TheTransmitAccountingCountsIntoTheCurrentSlotOnly)
{
    uint8_t *r = ftm_TestRecGet();
    ftmTestStats.txSlot[7] = r;
    struct row {
        uint32_t cur;
        bool counts;
    };
    // Slot 8 is inside the table but has no record, and the last two lie past the table; all three
    // must be passed over without touching slot 7's record.
    for (const row &w : {row{7, true}, row{8, false}, row{FTM_RATE_SLOTS, false}, row{0xFFFFFFFFu, false}}) {
        memset(r, 0, FTM_REC_BYTES);
        // A nonzero start value makes the write of 0 to this byte visible.
        r[185] = 0x77;
        ftmTestStats.txCurSlot = w.cur;
        tcmd_state[0].tcmdTxGo = 1;
        ftm_TxRecUpdate(1500, 4, 3);
        ftm_TxRecUpdate(1500, 5, 4);
        EXPECT_EQ(word(r, FTM_TXREC_COMPLETIONS_AT), w.counts ? 2 : 0) << w.cur;
        // The two counts are those of the last call, 5 and 4, not the sums 9 and 7, while the
        // completions do add up. The bytes are 4 * 1500 = 6000.
        EXPECT_EQ(word(r, FTM_TXREC_COUNT_AT), w.counts ? 5 : 0) << w.cur;
        EXPECT_EQ(word(r, FTM_TXREC_COUNT2_AT), w.counts ? 4 : 0) << w.cur;
        EXPECT_EQ(word(r, FTM_TXREC_BYTES_AT), w.counts ? 6000 : 0) << w.cur;
        EXPECT_EQ(r[184], w.counts ? 1u : 0u) << w.cur;
        EXPECT_EQ(r[185], w.counts ? 0u : 0x77u) << w.cur;
    }
}

TEST_F(FtmRateStats, TheTransmitFinishAveragesCopiesAndReleases)
{
    uint8_t *r = ftm_TestRecGet();
    ftmTestStats.txSlot[4] = r;
    tcmd_state[0].stopOnCount = 1; /* a counted run: the frame counts stay */
    // Differs from the 4 completions, so a division by the wrong count would show: the averages
    // are taken over completions.
    set_word(r, FTM_TXREC_COUNT_AT, 9);
    set_word(r, FTM_TXREC_COMPLETIONS_AT, 4);
    set_word(r, FTM_TXREC_SUM_AT, -10);
    set_word(r, FTM_TXREC_CHAIN_SUMS_A_AT, 41);
    set_word(r, FTM_TXREC_CHAIN_SUMS_A_AT + 4, -41);
    set_word(r, FTM_TXREC_CHAIN_SUMS_B_AT, 8);
    set_word(r, FTM_TXREC_CHAIN_SUMS_B_AT + 4, 7);
    r[203] = 0xAB;
    r[204] = 0xCD;
    memset(ftm_unified_cmd_buf(), 0, 300);
    EXPECT_EQ(ftm_TxRecFinish(4), 1u);
    const uint8_t *b = cmd_buf();
    EXPECT_EQ(word(b, FTM_TXREC_COUNT_AT), 9);
    // Division cuts towards zero: -10 / 4 is -2, -41 / 4 is -10 and 7 / 4 is 1. An arithmetic
    // shift would give -3 and -11 for the negative ones.
    EXPECT_EQ(word(b, FTM_TXREC_SUM_AT), -2);
    EXPECT_EQ(word(b, FTM_TXREC_CHAIN_SUMS_A_AT), 10);
    EXPECT_EQ(word(b, FTM_TXREC_CHAIN_SUMS_A_AT + 4), -10);
    EXPECT_EQ(word(b, FTM_TXREC_CHAIN_SUMS_B_AT), 2);
    EXPECT_EQ(word(b, FTM_TXREC_CHAIN_SUMS_B_AT + 4), 1);
    EXPECT_EQ(b[203], 0xABu);
    EXPECT_EQ(b[204], 0u) << "the report is 204 bytes";
    EXPECT_EQ(ftmTestStats.txSlot[4], nullptr);
    EXPECT_EQ(ftm_TestRecTaken(), 0u);
    /* An empty slot or one past the table answers 0. */
    EXPECT_EQ(ftm_TxRecFinish(4), 0u);
    EXPECT_EQ(ftm_TxRecFinish(FTM_RATE_SLOTS), 0u);
    /* No completion leaves the sums. */
    r = ftm_TestRecGet();
    ftmTestStats.txSlot[4] = r;
    set_word(r, FTM_TXREC_SUM_AT, -10);
    EXPECT_EQ(ftm_TxRecFinish(4), 1u);
    EXPECT_EQ(word(cmd_buf(), FTM_TXREC_SUM_AT), -10);
    // tcmd_state is global, so the flag is put back for the tests that follow.
    tcmd_state[0].stopOnCount = 0;
}

TEST_F(FtmRateStats, TheReceiveFinishTakesTheEvmRowsOfTheCapturedFrames)
{
    struct row {
        uint32_t frames;
        uint32_t rows; /* history rows that enter the mean */
    };
    // The history starts at frame 20 and has 20 rows: 30 frames give 10 rows, 21 give one and 20
    // give none. With 45 frames the rows are those of frames 20 to 39, and the last five do not
    // enter the mean.
    for (const row &w : {row{30, 10}, row{45, 20}, row{21, 1}, row{20, 0}, row{5, 0}}) {
        chains(1);
        uint8_t *r = rx_rec(9);
        /* Rows of history frame 20 + r hold 20 + r; the mean of rows
         * 0..R-1 in the power domain is the reference. */
        capture(w.frames, 1, 4, [](uint32_t f, uint32_t, uint32_t) { return (uint8_t)(f < 20 ? 5 : f - 10); });
        std::vector<uint8_t> ref;
        // Frame f stores f - 10, so history row i holds i + 10, four times as the capture has four
        // values per chain. The frames before 20 hold 5, which would pull the mean off if they
        // were counted.
        for (uint32_t i = 0; i < w.rows; i++)
            ref.insert(ref.end(), 4, (uint8_t)(i + 10));
        const int32_t want = ref.empty() ? 0 : -(int32_t)ftm_DbMeanTenths(ref.data(), (uint32_t)ref.size());
        EXPECT_EQ(ftm_RxRecFinish(9), 1u);
        EXPECT_EQ(word(cmd_buf(), FTM_RXREC_EVM_CHAIN_AT), want) << w.frames;
        EXPECT_EQ(cmd_buf()[FTM_RXREC_EVM_SCALE_AT], FTM_EVM_SCALE_TENTHS) << w.frames;
        EXPECT_EQ(cmd_buf()[FTM_RXREC_CHAINMASK_AT], 1u);
        EXPECT_EQ(walRxEvmCap.flags[0] | walRxEvmCap.flags[1], 0) << "collection ends";
        (void)r;
    }
}

TEST_F(FtmRateStats, PilotValuesByChainCount)
{
    struct row {
        uint32_t k;
        uint16_t mask;
    };
    // A chain count of 7 must give the same result as 2, since only two chains are kept.
    for (const row &w : {row{1, 1}, row{2, 3}, row{7, 3}}) {
        chains(w.mask);
        rx_rec(0);
        // 25 frames give five history rows with the same values, so the mean over the rows changes
        // nothing and each pilot can be checked on its own.
        capture(25, w.k, 64, [](uint32_t, uint32_t c, uint32_t i) { return (uint8_t)(c == 0 ? 1 + i % 40 : 3); });
        ASSERT_EQ(ftm_RxRecFinish(0), 1u);
        for (uint32_t i = 0; i < WAL_EVM_PILOTS; i++) {
            const int32_t v = word(cmd_buf(), FTM_RXREC_EVM_PILOT_AT + 4 * i);
            if (w.k == 1) {
                EXPECT_EQ(v, -10 * (int32_t)(1 + i % 40)) << i;
            } else {
                uint8_t p[2] = {(uint8_t)(1 + i % 40), 3};
                // With two chains a pilot's value is the power mean over both: pilot 0 has 1 and
                // 3, which gives -18.
                EXPECT_EQ(v, -(int32_t)ftm_DbMeanTenths(p, 2)) << w.k << " " << i;
            }
        }
    }
}

TEST_F(FtmRateStats, ChainMaskTwoWithOneChainWritesTheSecondMeanOnly)
{
    chains(2);
    uint8_t *r = rx_rec(3);
    // The marker has to survive: with chain mask 2 the only captured chain belongs to the second
    // word, and the first is not written, not even with 0.
    set_word(r, FTM_RXREC_EVM_CHAIN_AT, 0x11223344);
    capture(22, 1, 2, [](uint32_t, uint32_t, uint32_t) { return (uint8_t)12; });
    ASSERT_EQ(ftm_RxRecFinish(3), 1u);
    EXPECT_EQ(word(cmd_buf(), FTM_RXREC_EVM_CHAIN_AT), 0x11223344);
    EXPECT_EQ(word(cmd_buf(), FTM_RXREC_EVM_CHAIN_AT + 4), -120);
}

TEST_F(FtmRateStats, TheReceiveSumsAreAveragedByTheirCountsAndZeroCountsLeaveThem)
{
    struct row {
        int32_t c1, c2;
        uint8_t chains_in_status;
    };
    // In the last row the frame status claims 200 chains. The divisions must still stop after two,
    // or the third chain's 400 would be changed.
    for (const row &w : {row{4, 2, 2}, row{0, 0, 2}, row{4, 2, 200}}) {
        chains(3);
        uint8_t *r = rx_rec(11);
        set_word(r, FTM_RXREC_COUNT1_AT, w.c1);
        set_word(r, FTM_RXREC_COUNT2_AT, w.c2);
        set_word(r, FTM_RXREC_SUM1_AT, -40);
        set_word(r, FTM_RXREC_CHAIN_SUMS1_A_AT, 40);
        set_word(r, FTM_RXREC_CHAIN_SUMS1_A_AT + 4, 41);
        set_word(r, FTM_RXREC_CHAIN_SUMS1_A_AT + 8, 400); /* a third chain: never divided */
        set_word(r, FTM_RXREC_CHAIN_SUMS1_B_AT + 4, 8);
        set_word(r, FTM_RXREC_SUM2_AT, 9);
        // The second set of chain sums has three groups 64 bytes apart; offset 4 within each is
        // the second chain.
        for (uint32_t p = 0; p < 3; p++)
            set_word(r, FTM_RXREC_CHAIN_SUMS2_AT + 64 * p + 4, -7);
        capture(2, w.chains_in_status, 8, [](uint32_t, uint32_t, uint32_t) { return (uint8_t)20; });
        ASSERT_EQ(ftm_RxRecFinish(11), 1u);
        const uint8_t *b = cmd_buf();
        const bool d1 = w.c1 != 0, d2 = w.c2 != 0;
        // Here too division cuts towards zero: 41 / 4 is 10, 9 / 2 is 4 and -7 / 2 is -3. With a
        // count of 0 the raw sum is left, which also avoids dividing by zero.
        EXPECT_EQ(word(b, FTM_RXREC_SUM1_AT), d1 ? -10 : -40);
        EXPECT_EQ(word(b, FTM_RXREC_CHAIN_SUMS1_A_AT), d1 ? 10 : 40);
        EXPECT_EQ(word(b, FTM_RXREC_CHAIN_SUMS1_A_AT + 4), d1 ? 10 : 41);
        EXPECT_EQ(word(b, FTM_RXREC_CHAIN_SUMS1_A_AT + 8), 400);
        EXPECT_EQ(word(b, FTM_RXREC_CHAIN_SUMS1_B_AT + 4), d1 ? 2 : 8);
        EXPECT_EQ(word(b, FTM_RXREC_SUM2_AT), d2 ? 4 : 9);
        for (uint32_t p = 0; p < 3; p++)
            EXPECT_EQ(word(b, FTM_RXREC_CHAIN_SUMS2_AT + 64 * p + 4), d2 ? -3 : -7);
        /* Fewer than 21 frames: no history row, a mean of 0. */
        EXPECT_EQ(word(b, FTM_RXREC_EVM_CHAIN_AT), 0);
        EXPECT_EQ(word(b, FTM_RXREC_EVM_CHAIN_AT + 4), 0);
    }
}

TEST_F(FtmRateStats, TheReleaseOptionHoldsOrReturnsTheRecord)
{
    struct row {
        uint8_t running, release;
        bool kept;
    };
    // The record is held only while a report is running and release is not asked for; the other
    // two rows return it to the pool.
    for (const row &w : {row{1, 0, true}, row{1, 1, false}, row{0, 0, false}}) {
        rx_rec(17);
        ftmRxStatusFlags.reportRunning = w.running;
        ftmRxStatusFlags.release = w.release;
        ASSERT_EQ(ftm_RxRecFinish(17), 1u);
        EXPECT_EQ(ftmTestStats.rxSlot[17] != nullptr, w.kept) << (int)w.release;
        // Empties the slot in the row that held its record as well; otherwise the finish after the
        // loop would find a record and not answer 0.
        ftm_TestRecRelease(&ftmTestStats.rxSlot[17]);
    }
    EXPECT_EQ(ftm_RxRecFinish(17), 0u);
    EXPECT_EQ(ftm_RxRecFinish(FTM_RATE_SLOTS), 0u);
}

TEST_F(FtmRateStats, ARunningSweepKeepsACopyPerStep)
{
    uint8_t *r = rx_rec(2);
    // A marker near the end of the record shows that the copy in the history reaches at least this
    // far.
    r[1035] = 0x42;
    ftmRxSweep.running = 1;
    ftmRxSweep.step = 3;
    ASSERT_EQ(ftm_RxRecFinish(2), 1u);
    EXPECT_EQ(ftmRxSweep.hist[3][1035], 0x42u);
    r = rx_rec(2);
    // Step FTM_SWEEP_STEPS is the first index past hist. The finish still answers 1, as only the
    // extra copy is skipped.
    ftmRxSweep.step = FTM_SWEEP_STEPS; /* past the history: not kept */
    EXPECT_EQ(ftm_RxRecFinish(2), 1u);
}

}  // namespace

namespace {

/* The receive path's capture: frames counted and rows filled from frame
 * 20 while collecting; nothing while held or before a start; chains past
 * two are not kept. */
TEST(WalRxEvm, TheCaptureCountsFramesAndFillsTheHistoryFromFrameTwenty)
{
    wal_rx_evm_reset();
    uint8_t p[4 * WAL_EVM_PILOTS];
    // Each chain has its own value: chain 0 is all 1 and chain 1 all 2, so the history shows which
    // chain a byte came from.
    for (uint32_t i = 0; i < sizeof p; i++)
        p[i] = (uint8_t)(i / WAL_EVM_PILOTS + 1);
    wal_rx_evm_capture(2, 8, p);
    EXPECT_EQ(walRxEvmCap.nFrames, 0u) << "not collecting";
    wal_rx_evm_start();
    // 200 bytes per chain is more than a row holds, so the stored size is limited to
    // WAL_EVM_PILOTS. 45 frames also run past the last history row, which frame 39 fills, while
    // the frame count goes on to 45.
    for (uint32_t f = 0; f < 45; f++)
        wal_rx_evm_capture(4, 200, p);
    EXPECT_EQ(walRxEvmCap.nFrames, 45u);
    EXPECT_EQ(walRxEvmCap.nChains, 4u) << "the frame status's count, clamped where it is used";
    EXPECT_EQ(walRxEvmCap.bytesPerChain, WAL_EVM_PILOTS);
    EXPECT_EQ(walRxEvmHist[19][0], 1u);
    EXPECT_EQ(walRxEvmHist[19][WAL_EVM_PILOTS], 2u);
    walRxEvmCap.flags[WAL_EVM_HOLD] = 1;
    wal_rx_evm_capture(1, 8, p);
    EXPECT_EQ(walRxEvmCap.nFrames, 45u) << "a held capture takes nothing";
    // The capture state is global; the reset also drops the hold flag set above.
    wal_rx_evm_reset();
}

}  // namespace
