/*
 * The chip layer's PCSS operations through the API: the PHY-off check on
 * both paths against the microcode's pending bit, the control record both
 * ways, the status and statistics reads and the single-field writes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "hw/hwio.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/log_records.h"
#include "tests/support/phydev_rig.h"

namespace {

// peek, poke and writes add this base themselves. Direct calls to hwio_write need it spelled out.
constexpr uint32_t B = PHY0_BASE;

class PcssOpsTest : public phydev_rig::fixture {
protected:
    void TearDown() override
    {
        // The stall switch belongs to the register model, not to this object. Left on, it would
        // keep PHY-off requests pending in later tests.
        hw_phy_regs::phy_off_stall(false);
        phydev_rig::fixture::TearDown();
    }
    uint32_t call(uint32_t id, void *a1, void *a2) { return phyDevApiCall(in_.p(), a1, a2, id); }
    static uint32_t peek(uint32_t off) { return hw_model::peek(B + off); }
    static void poke(uint32_t off, uint32_t v) { hw_model::poke(B + off, v); }
    static std::vector<uint32_t> writes(uint32_t off) { return hw_write_log::writes_to(B + off); }
    phydev_rig::input in_;
};

TEST_F(PcssOpsTest, RestartPathForcesCfActiveLowOnlyWhenHighAndLogsBothTexts)
{
    for (const bool high : {false, true}) {
        SCOPED_TRACE(high ? "CF_active 1" : "CF_active 0");
        hw_model::write_log_clear();
        // CF_active is bit 10: 0xA400 has it set, 0xA000 does not. Both rounds must end at 0xA000.
        poke(0x48000u, high ? 0x0000A400u : 0x0000A000u);
        poke(0x2900C8u, 0x400u);
        uint8_t req[24] = {};
        // Byte 18 selects the restart path; the test of the normal path leaves the whole request
        // at zero.
        req[18] = 1;
        uint8_t result[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        const uint32_t m = log_records::mark();
        EXPECT_EQ(call(202, req, result), 1u);
        EXPECT_EQ(log_records::of(m, "IU_SSR::CheckIfPhyIsOff CF_active: %d"),
                  (std::vector<std::vector<uint32_t>>{{high ? 1u : 0u}}));
        // The second text reports CF_active as 0 in both rounds, since it is logged after the bit
        // was forced low. Its readStatus of 1 comes from the 0x400 poked into 0x2900C8.
        EXPECT_EQ(log_records::of(m, "IU_SSR::CheckIfPhyIsOff CF_active: %d readStatus: %d "),
                  (std::vector<std::vector<uint32_t>>{{0u, 1u}}));
        EXPECT_EQ(log_records::of(m, "IU_SSR::CheckIfPhyIsOff:: Forcing CF_ACTIVE LOW").size(), high ? 1u : 0u);
        EXPECT_EQ(hw_model::write_log().size(), high ? 1u : 0u) << "only the forced CF_active is written";
        EXPECT_EQ(peek(0x48000u), 0x0000A000u) << "the other bits stay";
        EXPECT_EQ(phyRd32(result), 1u) << "readStatus follows the hold register's bit 10";
    }
}

TEST_F(PcssOpsTest, NormalPathAnswersWhetherTheMicrocodeTookThePhyOffRequest)
{
    for (const bool stalled : {false, true}) {
        SCOPED_TRACE(stalled ? "microcode stalled" : "microcode running");
        // Set before the request is posted, so the model already knows whether to take it.
        hw_phy_regs::phy_off_stall(stalled);
        /* The request posted: the microcode takes it unless stalled. */
        hwio_write(B + 0x10BCu, hw_phy_regs::PHY_OFF_PENDING | 0x100u);
        spy();
        uint8_t req[24] = {};
        uint8_t result[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        const uint32_t m = log_records::mark();
        EXPECT_EQ(call(202, req, result), 1u);
        EXPECT_EQ(phyRd32(result), stalled ? 0u : 1u);
        // A stalled microcode leads to a nested call of id 106, which forces the PHY off. The
        // answer is still 0, because it tells whether the request was taken and not whether the
        // PHY was forced off.
        const std::vector<uint32_t> forced = {202, 106};
        const std::vector<uint32_t> plain = {202};
        // Read before the id 192 call below, which would add its own id to the list.
        EXPECT_EQ(phydev_rig::ids_seen(), stalled ? forced : plain);
        EXPECT_EQ(log_records::of(m, "CheckIfPhyIsOff::phyOff was received by uCode via TLV\n").size(),
                  stalled ? 0u : 1u);
        EXPECT_EQ(
            log_records::of(m, "CheckIfPhyIsOff::phyOff was not received by uCode, forcing phyOff via Interrupt\n")
                .size(),
            stalled ? 1u : 0u);
        /* API 192 reads the same pending bit. */
        uint8_t bit[4] = {0xEE};
        // The answer has the opposite sense to id 202: 1 means that the request is still waiting.
        EXPECT_EQ(call(192, req, bit), 1u);
        EXPECT_EQ(bit[0], stalled ? 1u : 0u);
        phydev_ops_install(nullptr);
    }
}

TEST_F(PcssOpsTest, Mode103SetsTheTwoBitsAndLeavesOtherModesAlone)
{
    struct row {
        uint32_t mode, want;
        bool written;
    };
    // The field is bits 1-2, both set in the start value 0xF6. Mode 2 leaves bit 1, mode 1 leaves
    // bit 2 and mode 0 clears both. Mode 0x100 must be refused; cut down to its low byte it would
    // pass for mode 0.
    for (const row r : {row{2, 0xF0u | 2u, true},
                        row{1, 0xF4u, true},
                        row{0, 0xF0u, true},
                        row{3, 0xF6u, false},
                        row{0x100, 0xF6u, false}}) {
        SCOPED_TRACE(r.mode);
        poke(0x200398u, 0xF6u);
        hw_model::write_log_clear();
        uint8_t a1[4];
        phyWr32(a1, r.mode);
        EXPECT_EQ(call(103, a1, nullptr), 1u);
        EXPECT_EQ(peek(0x200398u), r.want);
        // Counting the writes tells a register that was left alone from one rewritten with its old
        // value.
        EXPECT_EQ(writes(0x200398u).size(), r.written ? 1u : 0u);
    }
}

TEST_F(PcssOpsTest, StatisticsReadLeavesTheAnswerAloneForSelectorsWithoutARegister)
{
    struct row {
        uint8_t sel;
        uint32_t reg; /* 0: none */
    };
    // Several rows are the ends of runs with 4 bytes per selector: 15 to 23 spans 0xCF8 + 8 * 4 =
    // 0xD18, and 49 to 77 spans 0xDE0 + 28 * 4 = 0xE50. The steps between runs are irregular, as
    // from 14 to 15, and selectors 0 and 36 share a register.
    const row rows[] = {{0, 0xCC4},
                        {36, 0xCC4},
                        {6, 0xCD0},
                        {9, 0xCDC},
                        {14, 0xCF0},
                        {15, 0xCF8},
                        {23, 0xD18},
                        {24, 0xDB8},
                        {32, 0xDD8},
                        {35, 0xCA8},
                        {48, 0xD4C},
                        {49, 0xDE0},
                        {77, 0xE50},
                        {4, 0},
                        {5, 0},
                        {33, 0},
                        {34, 0},
                        {78, 0},
                        {200, 0}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.sel);
        if (r.reg != 0)
            poke(r.reg, 0x5A000000u | r.sel);
        // Byte 8 stays 0 for a read and byte 9 holds the selector.
        uint8_t a1[12] = {};
        a1[9] = r.sel;
        uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(call(105, a1, out), 1u);
        // Selectors without a register still return 1, so the caller can only notice them by an
        // answer that did not change.
        EXPECT_EQ(phyRd32(out), r.reg != 0 ? 0x5A000000u | r.sel : 0xEEEEEEEEu);
    }
    /* The write direction: selectors 0-3 only. */
    uint8_t a1[12] = {};
    // Byte 8 at 1 turns the call into a write of the word at bytes 4-7, and a2 is not needed.
    a1[8] = 1;
    phyWr32(a1 + 4, 0x12345678u);
    a1[9] = 3;
    hw_model::write_log_clear();
    EXPECT_EQ(call(105, a1, nullptr), 1u);
    // Selector 3 writes 0xCD8 and not 0xCC4 + 3 * 4 = 0xCD0, so write addresses cannot be worked
    // out by counting up from selector 0.
    EXPECT_EQ(writes(0xCD8u), (std::vector<uint32_t>{0x12345678u}));
    a1[9] = 4;
    hw_model::write_log_clear();
    EXPECT_EQ(call(105, a1, nullptr), 1u);
    EXPECT_TRUE(hw_model::write_log().empty());
}

TEST_F(PcssOpsTest, Api198PulsesBit16OfTheControlRegister)
{
    poke(0x1C00D0u, 0x3u);
    uint8_t a1[4] = {};
    EXPECT_EQ(call(198, a1, nullptr), 1u);
    // The final value equals the first one written, so only the full sequence proves the pulse.
    // Bit 0 is already cleared by the first write, while bit 16 is still low.
    EXPECT_EQ(writes(0x1C00D0u), (std::vector<uint32_t>{0x2u, 0x10002u, 0x2u}));
}

TEST_F(PcssOpsTest, ControlRecordWrittenReadsBackInTheReadLayout)
{
    // With a null a2 the record is written to the registers, otherwise it is read back. The two
    // layouts agree up to byte 16; from byte 24 of the written record on, each field reads back
    // one byte lower.
    uint8_t w[56] = {};
    phyWr32(w, 0xCAFEF00Du);
    w[4] = 1, w[6] = 1;
    w[8] = 0x34, w[9] = 0x05;   /* 0x534 */
    w[10] = 0xFF, w[11] = 0x0F; /* 0xFFF: 11 bits kept */
    w[12] = 0x9C, w[13] = 0x11, w[14] = 0x22, w[15] = 1, w[16] = 0;
    w[19] = 1;
    phyWr32(w + 24, 0x01020304u);
    phyWr32(w + 28, 0x0A0B0C0Du);
    w[32] = 0x77;
    // The third word is 3 but reads back as 1, so a single bit of it is kept.
    phyWr32(w + 36, 1), phyWr32(w + 40, 0), phyWr32(w + 44, 3);
    w[48] = 0x66, w[52] = 3, w[53] = 1, w[54] = 0xAB, w[55] = 0xCD;
    poke(0x2B9518u, 0x100u);
    EXPECT_EQ(call(86, w, nullptr), 1u);
    uint8_t rq[56] = {};
    uint8_t r[56];
    // The fill marks bytes the read does not touch, which the check of byte 17 relies on.
    memset(r, 0xEE, sizeof r);
    EXPECT_EQ(call(86, rq, r), 1u);
    EXPECT_EQ(phyRd32(r), 0xCAFEF00Du);
    EXPECT_EQ((std::vector<uint8_t>(r + 4, r + 8)), (std::vector<uint8_t>{1, 0, 1, 0}));
    EXPECT_EQ(phyRd16(r + 8), 0x534u);
    EXPECT_EQ(phyRd16(r + 10), 0x7FFu);
    EXPECT_EQ((std::vector<uint8_t>(r + 12, r + 17)), (std::vector<uint8_t>{0x9C, 0x11, 0x22, 1, 0}));
    EXPECT_EQ(r[17], 0xEEu) << "bytes 17-22 are not written";
    // Byte 24 of the written record is found at 23 here, an odd offset, so the words are fetched
    // from a byte position and not through a structure.
    EXPECT_EQ(phyRd32(r + 23), 0x01020304u);
    EXPECT_EQ(phyRd32(r + 27), 0x0A0B0C0Du);
    EXPECT_EQ(phyRd32(r + 31), 0x77u);
    EXPECT_EQ(phyRd32(r + 35), 1u);
    EXPECT_EQ(phyRd32(r + 39), 0u);
    EXPECT_EQ(phyRd32(r + 43), 1u);
    EXPECT_EQ(phyRd32(r + 47), 0x66u);
    EXPECT_EQ((std::vector<uint8_t>(r + 51, r + 55)), (std::vector<uint8_t>{3, 1, 0xAB, 0xCD}));
}

TEST_F(PcssOpsTest, StatusSelectorSevenIsZeroOnNarrowChannelsWithBit8Set)
{
    struct row {
        uint8_t bw;
        uint32_t reg, want;
    };
    // Bit 0 of the register is the status. Bit 8 forces it to 0 for bandwidth codes 0 and 1 but
    // not for 2, and with bit 8 clear the narrow channel reports 1.
    for (const row r : {row{0, 0x101, 0}, row{1, 0x101, 0}, row{2, 0x101, 1}, row{0, 0x001, 1}}) {
        SCOPED_TRACE(std::to_string(r.bw) + "/" + std::to_string(r.reg));
        in_.in.bwCode = r.bw;
        poke(0x2901B4u, r.reg);
        uint8_t a1[16] = {};
        a1[9] = 7;
        uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(call(101, a1, out), 1u);
        EXPECT_EQ(phyRd32(out), r.want);
    }
    uint8_t a1[16] = {};
    a1[9] = 6;
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(call(101, a1, out), 1u);
    EXPECT_EQ(phyRd32(out), 0xEEEEEEEEu) << "selector 6 writes nothing";
}

TEST_F(PcssOpsTest, FieldWritesKeepTheirMasks)
{
    uint8_t a1[32] = {};
    /* 195: bit 8 of +0x10BC from a1 byte 1, the rest masked. */
    poke(0x10BCu, 0xFFFFFFFFu);
    // Byte 1 is 0, so bit 8 drops while the low byte keeps its ones. The two upper bytes are each
    // reduced to their lowest bit.
    a1[0] = 1, a1[1] = 0;
    EXPECT_EQ(call(195, a1, nullptr), 1u);
    EXPECT_EQ(peek(0x10BCu), 0x010100FFu & ~hw_phy_regs::PHY_OFF_PENDING);
    /* 201: only with bytes 8-11 zero. */
    poke(0x10C0u, 0xFFFFFFFFu);
    memset(a1, 0, sizeof a1);
    // All the fields are filled in, so byte 8 alone is what holds the write back.
    a1[8] = 1, a1[12] = 1, a1[19] = 0x5A, a1[20] = 0x3F;
    hw_model::write_log_clear();
    EXPECT_EQ(call(201, a1, nullptr), 1u);
    EXPECT_TRUE(hw_model::write_log().empty());
    a1[8] = 0;
    EXPECT_EQ(call(201, a1, nullptr), 1u);
    // Byte 19 supplies bits 0-7 and byte 20 bits 8-13: 0x5A and 0x3F make 0x3F5A.
    EXPECT_EQ(peek(0x10D8u) & 0x3FFFu, 0x3F5Au);
    EXPECT_EQ(peek(0x10C0u), 0x01010101u);
    /* 102: a read reports bit 8 clear as 1. */
    poke(0x10C0u, 0x100u);
    memset(a1, 0, sizeof a1);
    uint8_t out[4] = {};
    EXPECT_EQ(call(102, a1, out), 1u);
    // The register bit is inverted in the answer, so 0x100 reads as 0.
    EXPECT_EQ(phyRd32(out), 0u);
    // Byte 8 asks for a write. The value bytes are still zero, and by the same inversion a 0 sets
    // bit 8, so the register stays at 0x100.
    a1[8] = 1;
    EXPECT_EQ(call(102, a1, nullptr), 1u);
    EXPECT_EQ(peek(0x10C0u), 0x100u);
    /* 197: the two counters' low halves. */
    poke(0x140194u, 0xABCD1234u), poke(0x140190u, 0x00015678u);
    uint8_t cnt[8];
    memset(cnt, 0xEE, sizeof cnt);
    EXPECT_EQ(call(197, nullptr, cnt), 1u);
    // The counter at the higher address, 0x140194, comes first in the answer. Both upper halves
    // are dropped.
    EXPECT_EQ(phyRd32(cnt), 0x1234u);
    EXPECT_EQ(phyRd32(cnt + 4), 0x5678u);
}

}  // namespace
