// The calibration state machines' cal DB shadow tables: the reset's
// buffers and markers, the reload from a stored cal DB (only from an area
// that holds every section, only with a master cal DB), and the cold
// calibration that writes them back into the cal DB it uploads.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "phy/phyrf_caldb.h"
#include "phy/phyrf_calsm_tables.h"
#include "tests/support/cold_cal_rig.h"

namespace {

using cold_cal_rig::ColdCalRig;
using cold_cal_rig::the_board;

// The sum is cut to 8 bits: table 1, byte 2 gives 0x40 + 14 + 1 = 0x4F. The + 1 makes byte 0 of
// tables 0 to 3 non-zero (0x01, 0x41, 0x81, 0xC1), so a cleared buffer fails holds_pattern at its
// first byte.
uint8_t section_byte(uint32_t t, uint32_t k) { return (uint8_t)(0x40 * t + k * 7 + 1); }

class CalSmShadow : public ColdCalRig {
protected:
    void SetUp() override
    {
        ColdCalRig::SetUp();
        phyrf_calsm_ShadowReset();
    }
    void TearDown() override
    {
        // The shadow buffers are not members of the fixture, so they are cleared on both sides of
        // a test; a pattern left here could otherwise reach a later one.
        phyrf_calsm_ShadowReset();
        ColdCalRig::TearDown();
    }
    /* An area of len bytes whose sections hold their pattern. */
    void stored(uint32_t len)
    {
        image_.assign(len, 0);
        for (uint32_t t = 0; t < PHYRF_CALSM_SHADOW_TABLES; t++)
            for (uint32_t k = 0; k < phyrf_calsm_ShadowBytes(t); k++)
                if (phyrf_calsm_ShadowOffset(t) + k < len)
                    image_[phyrf_calsm_ShadowOffset(t) + k] = section_byte(t, k);
        // The pointer aims into image_, whose storage a later assign may move, so it is taken
        // after the fill and again on every call.
        caldb_tempBinFile = image_.data();
        caldb_tempBinLen = len;
    }
    static bool holds_pattern(uint32_t t, const uint8_t *p)
    {
        for (uint32_t k = 0; k < phyrf_calsm_ShadowBytes(t); k++)
            if (p[k] != section_byte(t, k))
                return false;
        return true;
    }
    static bool zero(uint32_t t)
    {
        const uint8_t *p = phyrf_calsm_ShadowTables()[t];
        for (uint32_t k = 0; k < phyrf_calsm_ShadowBytes(t); k++)
            if (p[k] != 0)
                return false;
        return true;
    }
    std::vector<uint8_t> image_;
};

TEST_F(CalSmShadow, TheResetLaysFourClearedBuffersAndItsMarkers)
{
    EXPECT_EQ(phyrf_calsm_ShadowMarker(), 0xFFFFu);
    EXPECT_EQ(phyrf_calsm_ShadowMarkByte(), 0xFFu);
    const uint32_t sizes[] = {1184, 288, 3552, 864};
    for (uint32_t t = 0; t < PHYRF_CALSM_SHADOW_TABLES; t++) {
        ASSERT_NE(phyrf_calsm_ShadowTables()[t], nullptr);
        EXPECT_EQ(phyrf_calsm_ShadowBytes(t), sizes[t]);
        EXPECT_TRUE(zero(t)) << t;
    }
    EXPECT_EQ(phyrf_calsm_ShadowOffset(3) + phyrf_calsm_ShadowBytes(3), 0x1C4FD4u) << "5888 bytes from 0x1C38D4";
}

TEST_F(CalSmShadow, TheReloadTakesEverySectionOnlyFromAnAreaThatHoldsThemAll)
{
    // One past the last byte of section 3: the shortest area that holds every section.
    const uint32_t end = phyrf_calsm_ShadowOffset(3) + phyrf_calsm_ShadowBytes(3);
    struct row {
        uint32_t len;
        bool master;
        uint32_t want;
    };
    // The successful row has to stay last: its reload leaves the pattern in the shadow buffers,
    // and the write-back below takes it from there. An area of end - 1 bytes lacks a single byte
    // of section 3, yet sections 0 to 2 must stay cleared as well.
    for (const row &c : {row{end - 1, true, 0}, row{end, false, 0}, row{end, true, 1}}) {
        SCOPED_TRACE(c.len);
        phyrf_calsm_ShadowReset();
        stored(c.len);
        phyrf_caldb_debug_override_set(c.master ? 0 : 1);
        EXPECT_EQ(phyrf_calsm_ShadowReload(), c.want);
        for (uint32_t t = 0; t < PHYRF_CALSM_SHADOW_TABLES; t++)
            EXPECT_EQ(holds_pattern(t, phyrf_calsm_ShadowTables()[t]), c.want == 1) << t;
        if (c.want == 0)
            for (uint32_t t = 0; t < PHYRF_CALSM_SHADOW_TABLES; t++)
                EXPECT_TRUE(zero(t)) << "nothing is taken from a short area: " << t;
    }
    phyrf_caldb_debug_override_set(0);
    /* A write-back into a short area writes only the sections it holds. */
    std::vector<uint8_t> shortish(phyrf_calsm_ShadowOffset(2) + 10, 0xEE);
    // The area ends 10 bytes into section 2, so section 1 fits and section 2 does not. A partial
    // copy would put section_byte(2, 9) = 0x80 + 63 + 1 = 0xC0 in the last byte in place of 0xEE.
    EXPECT_EQ(phyrf_calsm_ShadowWriteBack(shortish.data(), (uint32_t)shortish.size()), 0u);
    EXPECT_TRUE(holds_pattern(1, shortish.data() + phyrf_calsm_ShadowOffset(1)));
    EXPECT_EQ(shortish.back(), 0xEEu);
}

TEST_F(CalSmShadow, TheColdCalibrationUploadsTheTablesTheStoredCalDbGave)
{
    const uint32_t size = phyrf_caldb_GetCalDbSize();
    stored(size);
    ASSERT_EQ(phyrf_calsm_ShadowReload(), 1u);
    // With the stored image dropped before the area is lent, the pattern found in area_ after the
    // run has to come from the shadow buffers.
    caldb_tempBinFile = nullptr;
    caldb_tempBinLen = 0;
    lend();
    the_board().list_flag = 1;
    the_board().lists[0] = {2412};
    phyrf_caldb_ColdCalibration();
    EXPECT_EQ(word(PHYRF_CALDB_HDR_TRX_TABLES), 1u);
    for (uint32_t t = 0; t < PHYRF_CALSM_SHADOW_TABLES; t++)
        EXPECT_TRUE(holds_pattern(t, area_.data() + phyrf_calsm_ShadowOffset(t))) << t;
}

}  // namespace
