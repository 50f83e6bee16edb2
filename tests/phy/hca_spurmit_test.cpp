/*
 * The baseband's spur-mitigation sub-component through its command 0xF00
 * and its near-channel answer: the board entry chosen for the channel, the
 * width limits, and the 10 MHz window around the segment centres.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "phy/hca_HwComponent_api.h"
#include "phy/hca_spurmit.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hca.h"
#include "tests/support/hca_rig.h"
#include "tests/support/log_records.h"
#include "tests/support/phydev_rig.h"

namespace {

// These format strings double as lookup keys: log_records::of returns the records logged with this
// text, one row of argument words each. Index 2 in v[0][2] below is spurDistMin and index 5 in
// taken[1][5] is spurOffset_x10, so the order of the placeholders matters too.
const char *kValid = "ValidateSpurConfigParams : isDWValid : %d, isDMValid : %d, spurDistMin : %d";
const char *kOldTaken =
    "SPUR_MIT:: spurChanFreq %d bwCode %d spurStr %d spurChainmask %d spurFlag 0x%x spurOffset_x10 %d";

/* Old-format board tables: 80 entries of 10 bytes and their 16-byte
 * configuration records (four coefficient words). */
struct old_tables {
    std::vector<uint8_t> entries = std::vector<uint8_t>(800, 0);
    std::vector<uint8_t> cfg = std::vector<uint8_t>(80 * 16, 0);
    // Fills row i and the third word of its configuration record, then returns the object so that
    // rows can be chained. The offset is in tenths of a MHz, low byte first: -25 is 0xFFE7, stored
    // as E7, FF. i indexes both vectors directly and must stay below 80.
    old_tables &entry(uint32_t i, uint32_t mhz, uint8_t width, int8_t strength, uint8_t mask, int16_t off,
                      uint32_t coeff2)
    {
        uint8_t *e = &entries[i * 10];
        phyWr32(e, mhz);
        e[4] = width, e[5] = (uint8_t)strength, e[6] = mask, e[7] = 0;
        e[8] = (uint8_t)off, e[9] = (uint8_t)((uint16_t)off >> 8);
        phyWr32(&cfg[i * 16 + 8], coeff2);
        return *this;
    }
    // Hands over the addresses of the vectors as 32-bit words, so the tables must stay alive while
    // the command may read them.
    void install(bool validate)
    {
        phyrf_trx_bdf_field_set(HCA_SPUR_KIND_OLD_ENTRIES, 0, (uint32_t)(uintptr_t)entries.data());
        phyrf_trx_bdf_field_set(HCA_SPUR_KIND_OLD_CFG, 0, (uint32_t)(uintptr_t)cfg.data());
        phyrf_trx_bdf_field_set(HCA_SPUR_KIND_VALIDATE, 0, validate ? 1u : 0u);
    }
};

class SpurMitTest : public phydev_rig::fixture {
protected:
    void SetUp() override
    {
        phydev_rig::fixture::SetUp();
        hca_rig::components_lay();
        // Cleared here and again in TearDown, because the fields can hold addresses of tables that
        // were locals of a test.
        phyrf_trx_bdf_fields_clear();
        saved_ = phyrf_cs_state_get()->cur_chan;
        chan(2452, 2452);
    }
    void TearDown() override
    {
        phyrf_cs_state_get()->cur_chan = saved_;
        phyrf_trx_bdf_fields_clear();
        phydev_rig::fixture::TearDown();
    }
    static void chan(uint16_t mhz, uint16_t f1, uint16_t f2 = 0)
    {
        wal_channel &c = phyrf_cs_state_get()->cur_chan;
        c.mhz = mhz, c.band_center_freq1 = f1, c.band_center_freq2 = f2, c.phy_mode = 1, c.flags = 0;
    }
    static uint32_t apply() { return hcaBbCmd_spurMit_F00(hcaPtrWord(phyrf_GetPhyCtx(0))); }
    wal_channel saved_{};
};

TEST_F(SpurMitTest, LaterOldFormatEntryOfTheChannelApplies)
{
    old_tables t;
    // Rows 3 and 9 both match the channel and are logged as taken, while row 10 differs in width
    // and is not. The later match overwrites the earlier one, so the record ends with offset -25,
    // mask 3 and 0x222.
    t.entry(3, 2452, 0, -20, 1, 15, 0x111).entry(9, 2452, 0, -30, 3, -25, 0x222).entry(10, 2452, 1, -40, 3, 5, 0x333);
    t.install(true);
    const uint32_t m = log_records::mark();
    apply();
    EXPECT_EQ(hcaSpurMitActive, 1u);
    const auto taken = log_records::of(m, kOldTaken);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[1][5], (uint32_t)-25);
    EXPECT_EQ(phyRd32(hcaSpurRecord() + 228), 0x222u);
    EXPECT_EQ((int32_t)phyRd32(hcaSpurRecord() + 204), -25);
    EXPECT_EQ(hcaSpurRecord()[196], 3u);
}

TEST_F(SpurMitTest, OffsetPastTheWidthLimitIsNotApplied)
{
    // Offsets are tenths of a MHz: 95 sits exactly on the limit and passes, 96 is over it, and -96
    // shows that the magnitude counts. The last row applies 96 because validation is off.
    struct row {
        int16_t off;
        bool validate;
        uint32_t dw, active;
    };
    /* 20 MHz: offset limit 9.5 MHz, distance limit 19 MHz. */
    for (const row r : {row{96, true, 0, 0}, row{95, true, 1, 1}, row{-96, true, 0, 0}, row{96, false, 1, 1}}) {
        SCOPED_TRACE(r.off);
        old_tables t;
        t.entry(0, 2452, 0, -20, 1, r.off, 0x111);
        t.install(r.validate);
        const uint32_t m = log_records::mark();
        apply();
        EXPECT_EQ(hcaSpurMitActive, r.active);
        const auto v = log_records::of(m, kValid);
        if (r.validate) {
            ASSERT_EQ(v.size(), 1u);
            EXPECT_EQ(v[0][0], r.dw);
            EXPECT_EQ(v[0][2], 190u);
        } else {
            EXPECT_TRUE(v.empty());
        }
        EXPECT_EQ(log_records::of(m, kOldTaken).size(), r.active);
        // The row with 95 has just written 0x111 here, so a zero after the refused -96 means the
        // command clears the old coefficient itself.
        if (!r.active)
            EXPECT_EQ(phyRd32(hcaSpurRecord() + 228), 0u);
    }
}

TEST_F(SpurMitTest, MissingOrDisabledBoardTablesApplyNothing)
{
    const uint32_t m = log_records::mark();
    apply();
    EXPECT_EQ(log_records::of(m, "SPUR_MIT:: SpurMit not enabled in BDF \n").size(), 1u);
    old_tables t;
    t.entry(0, 2452, 0, -20, 1, 5, 0x111);
    t.install(true);
    phyrf_trx_bdf_field_set(HCA_SPUR_KIND_DISABLE, 0, 1);
    apply();
    EXPECT_EQ(log_records::of(m, "SPUR_MIT:: SpurMit Disbaled in BDF \n").size(), 1u);
    EXPECT_EQ(hcaSpurMitActive, 0u);
}

TEST_F(SpurMitTest, SpurWithinTenMhzOfASegmentCentreIsNear)
{
    // Traced at the limits: -125 truncates to -12 MHz, which puts the spur at 2440, 10 MHz from
    // 2430 and so near. 19 truncates to 1, giving 2453: 2463 is near and 2464 is not. With centres
    // 2441 and 2461 the distances are 11 and 9, and one near segment is enough.
    struct row {
        uint16_t f1, f2;
        int16_t off;
        uint32_t near;
    };
    /* The board entry at 2452 MHz (its offset truncated to whole MHz); the
     * current channel's centres vary. */
    for (const row r : {row{2442, 0, 0, 1},
                        row{2441, 0, 0, 0},
                        row{2462, 0, 0, 1},
                        row{2463, 0, 0, 0},
                        row{2441, 2463, 0, 0},
                        row{2441, 2461, 0, 1},
                        row{2430, 0, -125, 1},
                        row{2463, 0, 19, 1},
                        row{2464, 0, 19, 0}}) {
        SCOPED_TRACE(std::to_string(r.f1) + "/" + std::to_string(r.off));
        std::vector<uint8_t> image(4096, 0);
        // Row 5 of the 10-byte entries, which start at byte 2028 of the board image, so this one
        // begins at 2078.
        uint8_t *e = &image[2028 + 5 * 10];
        phyWr32(e, 2452);
        e[4] = 0;
        e[8] = (uint8_t)r.off, e[9] = (uint8_t)((uint16_t)r.off >> 8);
        chan(r.f1, r.f1, r.f2);
        phydev_rig::input in;
        in.freq1(2452);
        phyWr32(in.in.bdfImage, (uint32_t)(uintptr_t)image.data());
        EXPECT_EQ(hcaSpurNearChannel(in.p()), r.near);
    }
}

}  // namespace
