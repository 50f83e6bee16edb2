/*
 * The PHY debug block through the chip layer: module event masks, mode,
 * stop, the event and ADC capture set-up (API 80, 71) and the memory dump
 * (API 70) against the PHY model's four capture banks.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "phy/phydev_dbg.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/log_records.h"
#include "tests/support/phydev_rig.h"

namespace {

constexpr uint32_t B = PHY0_BASE;
constexpr const char *BANNER_A = "DEBUG>> ~~~~~~~~~~~~~~~~~~~~~~ DUMP PHYDBG MEM ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~";
constexpr const char *BANNER_B = "DEBUG>> ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~";

/* Bank b, entry e of the model holds {b << 24 | e, ~(b << 24 | e)}. */
void fill_banks()
{
    // Each word names its source: entry 1023 of bank 2 holds 0x020003FF. The complement in the
    // second word shows up halves that were swapped or copied twice.
    for (uint32_t b = 0; b < hw_phy_regs::CAP_CHAINS; b++)
        for (uint32_t e = 0; e < hw_phy_regs::CAP_ENTRIES; e++)
            hw_phy_regs::cap_entry_set(b, e, b << 24 | e, ~(b << 24 | e));
}

// Builds the request for ids 80 and 71. The buffer starts at zero, so a field that is not set
// reads as 0, and the setters return the record so that they can be chained.
struct capture_rec {
    std::vector<uint8_t> b = std::vector<uint8_t>(PHYDBG_CAP_BYTES, 0);
    capture_rec &w(uint32_t at, uint32_t v)
    {
        phyWr32(&b[at], v);
        return *this;
    }
    // Modules count from 1: module 10 sets mask bit 9, and its words start at slot 9 *
    // PHYDBG_CAP_WORDS_PER_MODULE. The mask is ORed, so several modules can be added. A list
    // longer than the words per module would run into the slots of the next one.
    capture_rec &module(uint32_t n, std::vector<uint32_t> c)
    {
        w(PHYDBG_CAP_MODULES, phyRd32(&b[PHYDBG_CAP_MODULES]) | (1u << (n - 1)));
        for (uint32_t k = 0; k < c.size(); k++)
            w(PHYDBG_CAP_MODULE_WORDS + 4u * ((n - 1) * PHYDBG_CAP_WORDS_PER_MODULE + k), c[k]);
        return *this;
    }
    uint8_t *p() { return b.data(); }
};

// Stores the address of the vector's data in 32 bits along with its current size, so the vector
// must neither be resized nor destroyed before the dump.
struct dump_req {
    uint8_t b[PHYDBG_DUMP_REQ_BYTES] = {};
    dump_req(uint32_t type, std::vector<uint8_t> &dst, uint32_t bank = 0)
    {
        phyWr32(b + PHYDBG_DUMP_TYPE, type);
        phyWr32(b + PHYDBG_DUMP_BANK, bank);
        phyWr32(b + PHYDBG_DUMP_DEST, (uint32_t)(uintptr_t)dst.data());
        phyWr32(b + PHYDBG_DUMP_SIZE, (uint32_t)dst.size());
    }
};

class PhyDbgTest : public phydev_rig::fixture {
protected:
    uint32_t call(uint32_t id, void *a1, void *a2 = nullptr) { return phyDevApiCall(in_.p(), a1, a2, id); }
    // Returns the number of bytes the API reports through a2. The API's own result must be 1 even
    // for a refused dump, so a refusal shows only as a count of 0.
    uint32_t dump(dump_req &r)
    {
        uint8_t n[4] = {};
        EXPECT_EQ(call(70, r.b, n), 1u);
        return phyRd32(n);
    }
    static uint32_t peek(uint32_t off) { return hw_model::peek(B + off); }
    static void poke(uint32_t off, uint32_t v) { hw_model::poke(B + off, v); }
    static std::vector<uint32_t> writes(uint32_t off) { return hw_write_log::writes_to(B + off); }
    phydev_rig::input in_;
};

TEST_F(PhyDbgTest, RxtdValueTakesTheUpperByteOnlyWhenItIsSet)
{
    struct row {
        uint32_t c, want;
    };
    // The low byte of c goes to bits 8-15, and bit 0 is set. The upper byte goes to the top with
    // its highest bit dropped, so 0xFF becomes 0x7F, and an upper byte of 0 is replaced by 0x11.
    for (const row r : {row{0x0005, 0x11000501u}, row{0x0305, 0x03000501u}, row{0xFF00, 0x7F000001u}}) {
        SCOPED_TRACE(r.c);
        capture_rec rec;
        rec.module(10, {r.c});
        const uint32_t m = log_records::mark();
        EXPECT_EQ(call(80, rec.p()), 1u);
        EXPECT_EQ(peek(0x200488u), r.want);
        EXPECT_EQ(log_records::of(m, ">> Programming RXTD_PHYDBG_CTRL_L with 0x%x")[0][0], r.want);
        EXPECT_EQ(log_records::of(m, ">> Reading reg RXTD_PHYDBG_CTRL_L gives 0x%x")[0][0], r.want);
    }
}

TEST_F(PhyDbgTest, MpiSecondWordPicksItsTwoRegistersOrLeavesThem)
{
    struct row {
        uint32_t c1;
        uint32_t w5c, w80;
    };
    for (const row r : {row{1, 0x200000u, 0xC0u}, row{0, 0, 0}, row{2, 0x1234u, 0x5678u}}) {
        SCOPED_TRACE(r.c1);
        // Nonzero start values tell the row that writes zeros from the row that leaves both
        // registers alone.
        poke(0x1C005Cu, 0x1234u), poke(0x1C0080u, 0x5678u), poke(0x1C0050u, 0x30000u);
        hw_model::write_log_clear();
        capture_rec rec;
        rec.module(6, {0xAB, r.c1});
        EXPECT_EQ(call(80, rec.p()), 1u);
        EXPECT_EQ(peek(0x1C005Cu), r.w5c);
        EXPECT_EQ(peek(0x1C0080u), r.w80);
        if (r.c1 > 1)
            EXPECT_TRUE(writes(0x1C005Cu).empty() && writes(0x1C0080u).empty());
        EXPECT_EQ(peek(0x1C0050u), 0xAB00u) << "bits 16-17 cleared, c0 in bits 8-15";
        EXPECT_EQ(peek(0x1C309Cu) >> 24 & 1u, 1u);
    }
}

TEST_F(PhyDbgTest, EventCaptureClearsOnlyTheBanksOfTheMaskAndStopsInTwoWrites)
{
    fill_banks();
    // Without this the model could end the capture and the run bit checked below might already be
    // clear.
    hw_phy_regs::cap_busy_until(hw_phy_regs::FOREVER); /* the capture runs on */
    poke(0x291BCCu, 0x7FFFu);
    capture_rec rec;
    // Bank mask 0x5 is bits 0 and 2, so banks 1 and 3 must keep the pattern from fill_banks.
    rec.w(PHYDBG_CAP_BANKS, 0x5).w(PHYDBG_CAP_VALUE, 0xBEEF).w(PHYDBG_CAP_ENABLE, 1).w(PHYDBG_CAP_LENGTH, 0x1234);
    rec.w(PHYDBG_CAP_MODE + 8, 3); /* a3 */
    in_.ext(PHY0_BASE + 0x100000u);
    const uint32_t m = log_records::mark();
    EXPECT_EQ(call(80, rec.p()), 1u);
    EXPECT_EQ(log_records::of(m, "Clearing phyDbg bank: %d"), (std::vector<std::vector<uint32_t>>{{0}, {2}}));
    for (uint32_t bk = 0; bk < 4; bk++) {
        uint32_t e[2];
        // Looks at the last entry, which a clear that stops short would miss.
        hw_phy_regs::cap_entry(bk, 1023, e);
        const bool cleared = bk == 0 || bk == 2;
        EXPECT_EQ(e[0], cleared ? 0u : (bk << 24 | 1023u)) << bk;
    }
    /* StopCapture's two writes come first, then the run with the length. */
    const std::vector<uint32_t> cu = writes(0x291BCCu);
    ASSERT_GE(cu.size(), 4u);
    // Stopping first drops bit 14, the run bit, from 0x7FFF and keeps the length; the second write
    // then clears the rest.
    EXPECT_EQ(cu[0], 0x3FFFu);
    EXPECT_EQ(cu[1], 0u);
    EXPECT_EQ(peek(0x291BCCu), (1u << 14) | 0x1234u);
    // The value fills the upper half, and bit 15 is set along with it.
    EXPECT_EQ(peek(0x291BC8u), 0xBEEF8000u);
    EXPECT_EQ(hw_model::peek(PHY0_BASE + 0x100000u + 0x291BA0u) >> 8 & 7u, 3u) << "a3 of 3 reaches the second PHY";
    EXPECT_EQ(log_records::formats(m).back(), "Configure phyDbg event capture : END");
}

TEST_F(PhyDbgTest, SecondPhyModeOnlyForThePairModes)
{
    in_.ext(PHY0_BASE + 0x100000u);
    capture_rec rec;
    // Mode 1 reaches only the first PHY, whereas mode 3 in the test above also shows up in bits
    // 8-10 of the second PHY's register.
    rec.w(PHYDBG_CAP_MODE + 8, 1);
    hw_model::write_log_clear();
    EXPECT_EQ(call(71, rec.p()), 1u);
    EXPECT_TRUE(hw_write_log::writes_to(PHY0_BASE + 0x100000u + 0x291BA0u).empty());
    EXPECT_EQ(peek(0x291BA0u) >> 8 & 7u, 1u);
}

TEST_F(PhyDbgTest, AdcDumpOfOneChainCopiesEachSelectedBankFromItsOwnStart)
{
    fill_banks();
    hw_phy_regs::cap_busy_until(hw_phy_regs::FOREVER);
    capture_rec rec;
    // Select 0x6 means banks 1 and 2. The chain mask 4 is bit 2, which is why the dump logs chain
    // 2.
    rec.w(PHYDBG_CAP_MODE + 16, 0x6).w(PHYDBG_CAP_ADC_FIELD4, 4).w(PHYDBG_CAP_LENGTH, 100);
    EXPECT_EQ(call(71, rec.p()), 1u);
    EXPECT_EQ(peek(0x291BC8u) & 0xFu, 4u);
    EXPECT_EQ(peek(0x291BCCu), (1u << 14) | 100u);
    std::vector<uint8_t> dst(4 * PHYDBG_BANK_BYTES, 0xEE);
    dump_req r(2, dst);
    const uint32_t m = log_records::mark();
    EXPECT_EQ(dump(r), 2 * PHYDBG_BANK_BYTES);
    EXPECT_EQ(log_records::of(m, "DEBUG>> ADC-IQ for Chain %d")[0][0], 2u);
    for (uint32_t k = 0; k < 2; k++) {
        const uint32_t bank = k + 1; /* banks 1 and 2 of select 0x6 */
        for (uint32_t e : {0u, 1023u}) {
            // The selected banks are packed one after the other, so bank 1 starts at offset 0 and
            // bank 2 at PHYDBG_BANK_BYTES. An entry takes 8 bytes.
            const uint8_t *p = &dst[k * PHYDBG_BANK_BYTES + 8 * e];
            EXPECT_EQ(phyRd32(p), bank << 24 | e) << "bank " << bank << " entry " << e;
            EXPECT_EQ(phyRd32(p + 4), ~(bank << 24 | e));
        }
    }
    EXPECT_EQ(dst[2 * PHYDBG_BANK_BYTES], 0xEEu) << "nothing past the two banks";
    /* A destination too small for the selected banks is not written. */
    std::vector<uint8_t> small(PHYDBG_BANK_BYTES, 0xEE);
    dump_req rs(2, small);
    EXPECT_EQ(dump(rs), 0u);
    EXPECT_EQ(small[0], 0xEEu);
}

TEST_F(PhyDbgTest, FourChainDumpChecksItsBankSelect)
{
    fill_banks();
    struct row {
        uint32_t sel, bytes;
        bool invalid;
    };
    // With four chains the banks go in pairs, 0 with 1 and 2 with 3. Select 0x6 takes one bank
    // from each pair and is refused.
    for (const row r :
         {row{0x6, 0, true}, row{0x3, 2 * PHYDBG_BANK_BYTES, false}, row{0xF, 4 * PHYDBG_BANK_BYTES, false}}) {
        SCOPED_TRACE(r.sel);
        // The dump takes bank select and chain mask from the registers, so they can be poked
        // without a capture set-up.
        poke(0x291BA0u, r.sel);
        poke(0x291BC8u, 15);
        std::vector<uint8_t> dst(4 * PHYDBG_BANK_BYTES, 0xEE);
        dump_req q(2, dst);
        const uint32_t m = log_records::mark();
        EXPECT_EQ(dump(q), r.bytes);
        EXPECT_EQ(log_records::of(m, "DEBUG>> Invalid CSR_CAPTURE_BANK").size(), r.invalid ? 1u : 0u);
        EXPECT_EQ(log_records::of(m, "DEBUG>> Valid values: 0x3, 0xC, 0xF").size(), r.invalid ? 1u : 0u);
        if (r.invalid)
            EXPECT_EQ(dst[0], 0xEEu);
        if (r.sel == 0x3) {
            /* Entry e: bank 0's then bank 1's. */
            EXPECT_EQ(phyRd32(&dst[16 * 5]), 5u);
            EXPECT_EQ(phyRd32(&dst[16 * 5 + 8]), 1u << 24 | 5u);
        }
    }
}

TEST_F(PhyDbgTest, DumpTypesBankRegionAndNothing)
{
    fill_banks();
    std::vector<uint8_t> dst(PHYDBG_BANK_BYTES, 0);
    for (uint32_t bank : {0u, 3u, 7u}) {
        dump_req r(0, dst, bank);
        EXPECT_EQ(dump(r), PHYDBG_BANK_BYTES);
        // Bank numbers above 3 end up at the last bank, so 7 gives the contents of bank 3.
        const uint32_t b = bank < 3 ? bank : 3u;
        EXPECT_EQ(phyRd32(&dst[8 * 17]), b << 24 | 17u) << bank;
    }
    /* Type 1: the two banners only. */
    std::vector<uint8_t> d1(16, 0xEE);
    dump_req t1(1, d1);
    hw_model::write_log_clear();
    const uint32_t m = log_records::mark();
    EXPECT_EQ(dump(t1), 0u);
    EXPECT_EQ(log_records::formats(m), (std::vector<std::string>{BANNER_A, BANNER_B}));
    EXPECT_TRUE(hw_model::write_log().empty());
    /* Region dump: refused into a short destination, copied into one that holds it. */
    std::vector<uint8_t> shortd(PHYDBG_REGION_BYTES - 8, 0xEE);
    dump_req rs(4, shortd);
    EXPECT_EQ(dump(rs), 0u);
    EXPECT_EQ(shortd[0], 0xEEu);
    std::vector<uint8_t> full(PHYDBG_REGION_BYTES, 0xEE);
    poke(0x10u, 0x600DF00Du);
    dump_req rf(4, full);
    EXPECT_EQ(dump(rf), PHYDBG_REGION_BYTES);
    // The region starts at PHY0_BASE, so the word poked at offset 0x10 lies at the same offset in
    // the dump.
    EXPECT_EQ(phyRd32(&full[0x10]), 0x600DF00Du);
    /* A bank dump for a selector other than 0 writes nothing. */
    in_.in.phyId = 1;
    std::vector<uint8_t> d2(PHYDBG_BANK_BYTES, 0xEE);
    dump_req r2(0, d2);
    EXPECT_EQ(dump(r2), 0u);
    EXPECT_EQ(d2[0], 0xEEu);
}

TEST_F(PhyDbgTest, InvalidChainMaskFillsOnlyWhatTheDestinationHolds)
{
    // Mask 3 is neither a single chain nor all four.
    poke(0x291BC8u, 3);
    std::vector<uint8_t> dst(800, 0);
    dump_req r(5, dst);
    // Unlike the bank and region dumps, which refuse a short destination, this fill stops at its
    // end. The pattern must reach the last 8 bytes, which start at 792, and the count equals the
    // size given.
    EXPECT_EQ(dump(r), 800u);
    EXPECT_EQ(phyRd32(&dst[792]), 0xDEADBEEFu);
}

}  // namespace
