/*
 * PAPRD hardware tables through commands 9, 2, 3 and 13: where each table
 * lands in the table memory, the memory-DPD blocks and standalone words,
 * the valid, type and gain fields, the chain mask, the reset and disable,
 * and the temperature scaling bytes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "phy/phycal.h"
#include "phy/phypaprd.h"
#include "tests/support/log_records.h"
#include "tests/support/paprd_frames.h"
#include "tests/support/phycal_rig.h"

namespace {

using paprd_frames::frame;
using paprd_frames::send;
// The tests prepare training state and settings, send command frames to the PHY and read back the
// modelled registers. accepted() sends command 5 and then overwrites the training state by hand,
// so the expected table contents do not hang on a real training run. populate() clears the write
// log and sends command 9; after it peek() gives register values and writes() the addresses
// touched, both relative to B. Where a case resets the hardware model, it does so before
// accepted(). Chain 1's registers lie 0x10000 above chain 0's.
constexpr uint32_t B = PHY0_BASE;
constexpr uint32_t TABLE_MEM = 0x2A01C8u;

class PaprdTables : public phycal_rig::fixture {
protected:
    static uint32_t peek(uint32_t off) { return hw_model::peek(B + off); }
    static void poke(uint32_t off, uint32_t v) { hw_model::poke(B + off, v); }
    /* An accepted memoryless training of (chain, table) with a table whose
     * entry j is (j + 1, -(j + 1)). */
    void accepted(uint8_t chain, uint8_t table, uint8_t type)
    {
        // The frame carries only the low three bits of the table; the full index goes straight
        // into tableIndex below. That is how tables 8 to 15, and the refused 16, are set up. A
        // failed ASSERT here leaves only this helper, not the calling test.
        frame f(5);
        f.target(chain, table & 7u, 0).at(PAPRD_FRM_TX_GAIN, 45);
        ASSERT_EQ(send(in_.p(), f), 1u);
        PaprdStruct *s = phy_paprd_state();
        s->tableIndex = table;
        s->paprdType = type;
        s->training_done_for_curr_table_idx = 1;
        // Wider than the 10-bit register field, so the tests read back just the low bits, 0x345.
        s->smallSignalGain = 0x12345u;
        for (uint32_t j = 0; j < PAPRD_BINS; j++)
            s->paprdTable[j] = paprd_pack((int32_t)j + 1, -(int32_t)j - 1);
    }
    uint32_t populate()
    {
        // Cleared first so that writes() returns what command 9 wrote and nothing from the
        // training command.
        hw_model::write_log_clear();
        frame f(9);
        return send(in_.p(), f);
    }
    static std::vector<uint32_t> writes()
    {
        std::vector<uint32_t> a;
        for (const hw_model::hw_write &w : hw_model::write_log())
            a.push_back(w.addr - B);
        return a;
    }
    phydev_rig::input in_;
};

TEST_F(PaprdTables, MemorylessTableLandsAtItsIndexPlace)
{
    struct row {
        uint8_t t;
        uint32_t byte;
    };
    // The byte offset is 256 * (t & 3) + 1024 * (t >> 3), plus 2048 when bit 2 of t is set. Table
    // 12 gives 0 + 1024 + 2048 = 3072, so tables 8 to 11 sit between 0 to 3 and 4 to 7.
    for (const row r :
         {row{0, 0}, row{3, 768}, row{4, 2048}, row{7, 2816}, row{8, 1024}, row{12, 3072}, row{15, 3840}}) {
        SCOPED_TRACE((int)r.t);
        hw_model::reset();
        accepted(0, r.t, 0);
        EXPECT_EQ(populate(), 1u);
        for (uint32_t j = 0; j < PAPRD_BINS; j++) {
            const uint32_t e = peek(TABLE_MEM + r.byte + 4u * j);
            EXPECT_EQ(paprd_entry_i(e), (int32_t)j + 1) << j;
            EXPECT_EQ(paprd_entry_q(e), -(int32_t)j - 1) << j;
        }
        /* Nothing written outside the table's 256 bytes of table memory. */
        for (const uint32_t a : writes())
            if (a >= TABLE_MEM && a < TABLE_MEM + 4096u)
                EXPECT_TRUE(a >= TABLE_MEM + r.byte && a < TABLE_MEM + r.byte + 256u) << std::hex << a;
        /* Gain index and small-signal gain in the table's fields, valid bit set, type memoryless. */
        const uint32_t t7 = r.t & 7u, i = (r.t & 3u) + 4u * (r.t >> 3);
        // Four gain indexes share a word, one per byte: table 15 is the top byte of 0x2A00CC.
        const uint32_t vg = (t7 < 4 ? 0x2A00B8u : 0x2A00C8u) + (r.t >> 3 ? 4u : 0u);
        EXPECT_EQ((peek(vg) >> (8u * (r.t & 3u))) & 0x3Fu, 45u);
        const uint32_t sg[4] = {0x2A00D0u, 0x2A00D4u, 0x2A00E0u, 0x2A00E4u};
        // Two small-signal gains share a word, odd tables in the upper half: table 15 reads
        // 0x2A00E4 + 8 = 0x2A00EC, shifted by 16.
        EXPECT_EQ((peek(sg[t7 >> 1] + (r.t >> 3 ? 8u : 0u)) >> ((r.t & 1u) ? 16u : 0u)) & 0x3FFu, 0x345u);
        // Tables with bit 2 clear use valid bits 7 to 14, the others 15 to 22. Table 8 has i = 4
        // and so bit 11; table 15 has i = 7 and bit 22.
        EXPECT_EQ((peek(0x2A0000u) >> ((t7 < 4 ? 7u : 15u) + i)) & 1u, 1u);
    }
}

TEST_F(PaprdTables, InvalidOrUnacceptedTableWritesNothing)
{
    accepted(0, 16, 0);
    const uint32_t m = log_records::mark();
    // The command returns 1 for a refused table too, so only the log record and the empty write
    // list show the refusal.
    EXPECT_EQ(populate(), 1u);
    EXPECT_EQ(log_records::of(m, "Invalid tableType").size(), 1u);
    EXPECT_TRUE(writes().empty());
    accepted(0, 2, 0);
    // Index 2 is valid, so the cleared done flag alone is what stops the writes.
    phy_paprd_state()->training_done_for_curr_table_idx = 0;
    EXPECT_EQ(populate(), 1u);
    EXPECT_TRUE(writes().empty());
}

TEST_F(PaprdTables, ChainOneTablesStayInChainOnesBlock)
{
    in_.in.txChMask = 2;
    accepted(1, 2, 0);
    EXPECT_EQ(populate(), 1u);
    for (const uint32_t a : writes())
        EXPECT_GE(a, 0x2B0000u) << std::hex << a;
    EXPECT_EQ(paprd_entry_i(peek(0x10000u + TABLE_MEM + 512u)), 1);
    EXPECT_EQ(peek(TABLE_MEM + 512u), 0u);
}

TEST_F(PaprdTables, MemoryTablesFillTheLookupBlocksAndStandaloneWords)
{
    struct row {
        uint8_t t;
        uint32_t lut1, standalone;
    };
    // Both places follow from t. The look-up block adds 128 * (t & 3), 512 * (t >> 3) and, with
    // bit 2 set, 0x2800 to 0x2A1AA8 + 0x400. The standalone words add 24 * (t & 7), 96 * (t >> 3)
    // and, with bit 2 set, 96 to 0x2A6AA8; table 9 gives 24 + 96 = 120, which is 0x2A6B20.
    for (const row r : {row{5, 0x2A4728u, 0x2A6AA8u + 24u * 5 + 96u},
                        row{9, 0x2A1AA8u + 0x400u + 128u + 512u, 0x2A6B20u},
                        row{15, 0x2A1AA8u + 0x400u + 384u + 512u + 0x2800u, 0x2A6AA8u + 24u * 7 + 96u + 96u}}) {
        SCOPED_TRACE((int)r.t);
        hw_model::reset();
        accepted(0, r.t, 1);
        paprdMemDpdOut *o = phy_paprd_memdpd_out();
        memset(o, 0, sizeof(*o));
        for (uint32_t e = 0; e < 16; e++)
            o->lutQ[1][e] = ((uint64_t)0x155u << 32) | (0x1000u + e) << 16 | (e + 1);
        // The top nibble is set here and expected to be gone in the register: word 0 goes in as
        // 0xF0010007 and reads back as 0x00010007.
        for (uint32_t c = 0; c < 6; c++)
            o->standalone[c] = 0xF0000000u | ((c + 1) << 16) | (c + 7);
        EXPECT_EQ(populate(), 1u);
        for (uint32_t m = 0; m < 8; m++) {
            // Even entries lie 16 bytes apart, low word first and the bits above 31 in the next
            // word: m = 3 reads entry 6 as 0x10060007, then 0x155.
            EXPECT_EQ(peek(r.lut1 + 16u * m), ((0x1000u + 2u * m) << 16) | (2u * m + 1)) << m;
            EXPECT_EQ(peek(r.lut1 + 16u * m + 4u), 0x155u) << m;
        }
        for (uint32_t c = 0; c < 6; c++)
            EXPECT_EQ(peek(r.standalone + 4u * c), ((c + 1) << 16) | (c + 7)) << c;
        EXPECT_EQ(peek(0x2A0000u) & (1u << 7), 0u); /* only the table's own valid bit */
        const uint32_t tt = (r.t & 7u) < 4 ? 0x2A00A8u : 0x2A00B0u;
        EXPECT_EQ((peek(tt) >> ((r.t & 3u) + 4u * (r.t >> 3))) & 1u, 1u);
        /* Every write of the look-up tables stays below the standalone words. */
        for (const uint32_t a : writes())
            if (a >= 0x2A1AA8u && a < 0x2A6AA8u)
                EXPECT_LT(a, 0x2A6AA8u);
    }
}

TEST_F(PaprdTables, KernelKindKeepsOrWritesDelaysAndTaps)
{
    struct row {
        uint16_t memlessMask;
        bool written;
    };
    // Either nonzero mask must leave the delay and tap registers alone.
    for (const row r : {row{0, true}, row{1, false}, row{2, false}}) {
        SCOPED_TRACE(r.memlessMask);
        hw_model::reset();
        accepted(0, 1, 1);
        phy_paprd_settings()->memlessMask[0][0] = r.memlessMask;
        PaprdStruct *s = phy_paprd_state();
        const uint8_t delays[6] = {6, 5, 7, 8, 9, 10};
        memcpy(s->memDpdDelay, delays, 6);
        for (uint32_t f = 0; f < 18; f++)
            s->memDpdTapSel[f] = (uint8_t)(f % 7 + 1);
        // Presets the bits above the three 6-bit delays, so the check shows that they survive the
        // update.
        poke(0x2A004Cu, 0xFFFC0000u);
        EXPECT_EQ(populate(), 1u);
        if (r.written) {
            EXPECT_EQ(peek(0x2A004Cu), 0xFFFC0000u | 6u | (5u << 6) | (7u << 12));
            EXPECT_EQ(peek(0x2A0050u), 8u | (9u << 6) | (10u << 12));
            EXPECT_EQ(peek(0x2A0038u), 1u | (2u << 8) | (3u << 16) | (4u << 24));
            // Taps are packed four to a word from 0x2A0038, so taps 16 and 17 land here: 16 % 7 +
            // 1 = 3 and 17 % 7 + 1 = 4.
            EXPECT_EQ(peek(0x2A0048u), 3u | (4u << 8));
        } else {
            EXPECT_EQ(peek(0x2A004Cu), 0xFFFC0000u);
            // The write log is searched because a rewrite of an unchanged value would not show in
            // the register.
            for (uint32_t a = 0x2A0038u; a <= 0x2A0050u; a += 4u)
                for (const uint32_t w : writes())
                    EXPECT_NE(w, a) << std::hex << a;
        }
    }
}

TEST_F(PaprdTables, ResetDisableAndTemperatureScalingFollowTheChainMask)
{
    for (const uint8_t mask : {1, 2, 3}) {
        SCOPED_TRACE((int)mask);
        hw_model::reset();
        // All ones in both chains make a cleared register, and a chain left alone, both visible.
        for (uint32_t c = 0; c < 2; c++)
            for (uint32_t r = 0x2A0000u; r <= 0x2A00ECu; r += 4u)
                poke(r + 0x10000u * c, 0xFFFFFFFFu);
        in_.in.txChMask = mask;
        frame f5(5);
        ASSERT_EQ(send(in_.p(), f5), 1u);
        frame t(13);
        t.word(PAPRD_FRM_WORD, 256);
        EXPECT_EQ(send(in_.p(), t), 1u);
        for (uint32_t c = 0; c < 2; c++) {
            const bool in = mask & (1u << c);
            // A scaling word of 256 appears as 0x80 in each of the four bytes.
            EXPECT_EQ(peek(0x2A0088u + 0x10000u * c), in ? 0x80808080u : 0xFFFFFFFFu) << c;
        }
        frame r3(3);
        EXPECT_EQ(send(in_.p(), r3), 1u);
        for (uint32_t c = 0; c < 2; c++) {
            const bool in = mask & (1u << c);
            for (const uint32_t r : {0x2A0000u, 0x2A00B8u, 0x2A00BCu, 0x2A00C8u, 0x2A00CCu, 0x2A00D0u, 0x2A00ECu})
                EXPECT_EQ(peek(r + 0x10000u * c), in ? 0u : 0xFFFFFFFFu) << c << std::hex << r;
            // The reset must not zero the temperature scaling word.
            EXPECT_EQ(peek(0x2A0088u + 0x10000u * c) != 0, true);
        }
        // Set again because the reset has just cleared this register on the selected chains.
        poke(0x2A0000u, 0xFFu);
        poke(0x2B0000u, 0xFFu);
        poke(0x290158u, 0xFu);
        frame d(2);
        EXPECT_EQ(send(in_.p(), d), 1u);
        // The disable drops bit 0 on both chains whatever the mask, and the low two bits of
        // 0x290158.
        EXPECT_EQ(peek(0x2A0000u), 0xFEu);
        EXPECT_EQ(peek(0x2B0000u), 0xFEu);
        EXPECT_EQ(peek(0x290158u), 0xCu);
    }
}

}  // namespace
