// The baseband's M3 through the PHY device API: its status, the release
// from reset with the bounded wait for the boot byte (the model's M3 boots
// a chosen number of reads after the resets are released, or never), the
// configuration words by INI mode and the fixed table, the 40 MHz channel
// words and the OFDMA tone shift.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hw/hw_model.h"
#include "hw/hw_phy_regs.h"
#include "hw/hwio.h"
#include "phy/phydev.h"
#include "tests/support/log_records.h"
#include "tests/support/phydev_rig.h"

namespace {

class PhyDevM3 : public phydev_rig::fixture {
protected:
    static uint32_t api(uint32_t id, phyInput *in, void *a1 = nullptr, void *a2 = nullptr)
    {
        return phyDevApiCall(in, a1, a2, id);
    }
    static uint32_t reg(uint32_t off) { return hw_model::peek(PHY0_BASE + off); }
};

TEST_F(PhyDevM3, StatusIsOneOnlyWithTheM3RunningAndItsBootByteSet)
{
    struct status_case {
        uint32_t ctrl, boot;
        uint8_t want;
    };
    for (const status_case c :
         {status_case{3, 0x21, 1}, status_case{3, 0, 0}, status_case{1, 0x21, 0}, status_case{2, 0x21, 0}}) {
        SCOPED_TRACE(c.ctrl);
        hw_model::poke(hw_phy_regs::M3_CTRL, c.ctrl);
        hw_model::poke(hw_phy_regs::M3_STATUS, c.boot);
        phydev_rig::input in;
        uint8_t out[4] = {0xEE};
        api(227, in.p(), nullptr, out);
        EXPECT_EQ(out[0], c.want);
    }
}

TEST_F(PhyDevM3, BootReleasesTheResetsInOrderAndWaitsBoundedForTheBootByte)
{
    phyCalDbgFlags = 1u << 16;
    struct boot_case {
        uint32_t after;
        uint32_t want;
        const char *text;
    };
    for (const boot_case c : {boot_case{40, 1, "M3 is idle"},
                              boot_case{hw_phy_regs::FOREVER, 0, "Error: Could not detect M3 Boot completion"}}) {
        SCOPED_TRACE(c.text);
        hw_model::poke(hw_phy_regs::M3_CTRL, 0);
        hw_model::poke(hw_phy_regs::M3_STATUS, 0);
        hw_phy_regs::m3_boot_after(c.after);
        hw_model::write_log_clear();
        phydev_rig::input in;
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(api(92, in.p()), c.want);
        std::vector<uint32_t> order;
        for (const hw_model::hw_write &w : hw_model::write_log())
            if (w.addr == hw_phy_regs::M3_CTRL || w.addr == PHY0_BASE + 0x48230u)
                order.push_back((w.addr == hw_phy_regs::M3_CTRL ? 0u : 0x100u) | w.value);
        EXPECT_EQ(order, (std::vector<uint32_t>{0x2, 0x101, 0x6, 0xE})) << "bit 1, the clock, bit 2, bit 3";
        EXPECT_EQ(log_records::of(seq, "M3 Reset de-asserted [Running @640MHz]").size(), 1u);
        EXPECT_EQ(log_records::of(seq, c.text).size(), 1u);
        EXPECT_EQ(log_records::of(seq, "Warning: Max Poll Count Exceeded").size(), c.want == 1 ? 0u : 1u);
    }
}

TEST_F(PhyDevM3, ConfigurationWordsGoToTheM3WindowByModeAndInTableOrder)
{
    phydev_rig::input in;
    in.in.bandCode = 0;
    in.in.bwCode = 3; /* 160 MHz on 5 GHz */
    hw_model::write_log_clear();
    api(93, in.p());
    const std::vector<hw_model::hw_write> w = hw_model::write_log();
    ASSERT_EQ(w.size(), 9u);
    EXPECT_EQ(w.back().addr, PHY0_BASE + 0xC30u + 0x620u);
    hw_model::write_log_clear();
    api(94, in.p());
    const std::vector<hw_model::hw_write> f = hw_model::write_log();
    ASSERT_EQ(f.size(), 66u);
    EXPECT_EQ(f.front().addr, PHY0_BASE + 0xC30u);
    EXPECT_EQ(f.front().value, 0x10083u);
    EXPECT_EQ(f.back().addr, PHY0_BASE + 0xC30u + 0x50u);
    EXPECT_EQ(f.back().value, 0x8000100u);
}

TEST_F(PhyDevM3, FortyMegahertzWordsFollowTheCentreAndOtherChannelsClearThem)
{
    struct c40 {
        uint32_t bw, centre, word0;
    };
    for (const c40 c : {c40{1, 2437, 0x3F9403E0u}, c40{1, 2412, 0}, c40{0, 2437, 0}}) {
        SCOPED_TRACE(c.centre);
        hw_model::poke(PHY0_BASE + 0x1D40u, 0xDEADu);
        phydev_rig::input in;
        in.in.bwCode = (uint8_t)c.bw;
        in.freq1(c.centre);
        api(228, in.p());
        EXPECT_EQ(reg(0x1D40), c.word0);
        EXPECT_EQ(reg(0x1154) & 0xFFFFu, c.centre);
    }
}

TEST_F(PhyDevM3, ToneShiftOfAWideBssFollowsThePrimaryOnA20MhzPhy)
{
    struct ts {
        uint32_t pri, bw_code, want;
    };
    for (const ts c : {ts{2432, 0, 1}, ts{2412, 0, 0}, ts{2432, 1, 0}}) {
        SCOPED_TRACE(c.pri);
        phydev_rig::input in;
        in.in.bwCode = (uint8_t)c.bw_code;
        in.in.pri20_freq[0] = (uint8_t)c.pri;
        in.in.pri20_freq[1] = (uint8_t)(c.pri >> 8);
        uint8_t a1[64] = {};
        a1[44] = (uint8_t)2442, a1[45] = (uint8_t)(2442 >> 8);
        a1[48] = 2;
        api(57, in.p(), a1);
        EXPECT_EQ(reg(0x10E0) >> 24, c.want);
        EXPECT_EQ(reg(0x1208) & 0xFFu, 0u);
    }
}

TEST_F(PhyDevM3, ClockStartSelectsTheSubsystemClockThenReleasesTheM3Clock)
{
    phydev_rig::input in;
    hwio_write(0xE5B6802Cu, 0xFFFFFFFFu);
    hwio_write(PHY0_BASE + 0x48018u, 0xFFFFFFFCu);
    hwio_write(PHY0_BASE + 0x48010u, 0);
    hw_model::write_log_clear();
    EXPECT_EQ(api(225, &in.in), 1u);
    /* Bits 22-25 := 2, then bits 19-21 := 2, the other bits kept; bits
     * 0-1 of the clock select := 1; bit 0 of the control register last. */
    const std::vector<hw_model::hw_write> want = {{0xE5B6802Cu, 0xFCBFFFFFu},
                                                  {0xE5B6802Cu, 0xFC97FFFFu},
                                                  {PHY0_BASE + 0x48018u, 0xFFFFFFFDu},
                                                  {PHY0_BASE + 0x48010u, 0x1u}};
    EXPECT_EQ(hw_model::write_log(), want);
}

TEST_F(PhyDevM3, FortyMegahertzSettingFollowsTheInputBytesAndKeepsItsOtherBits)
{
    struct row {
        uint8_t bw, b99, b101;
        uint32_t want;
    } rows[] = {
        {1, 1, 0, 0x05FF0101u},
        {1, 1, 1, 0x06FF0101u},
        {1, 0, 0, 0x06FF0101u},
        {0, 1, 0, 0xFFFFFFFFu}, /* not a 40 MHz PHY: untouched */
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::to_string(r.bw) + "/" + std::to_string(r.b99) + "/" + std::to_string(r.b101));
        phydev_rig::input in;
        in.in.bwCode = r.bw;
        reinterpret_cast<uint8_t *>(&in.in)[99] = r.b99;
        reinterpret_cast<uint8_t *>(&in.in)[101] = r.b101;
        hwio_write(PHY0_BASE + 0x1140u, 0xFFFFFFFFu);
        (void)api(1, &in.in);
        EXPECT_EQ(reg(0x1140u), r.want);
    }
}

TEST_F(PhyDevM3, TableEntriesAndTheEnableByteOfTheSecondGroup)
{
    phydev_rig::input in;
    hwio_write(PHY0_BASE + 0x1250u, 0xAA00AAAAu);
    uint8_t on[9] = {0, 0, 0, 0, 0, 0, 1, 0, 0};
    (void)api(334, &in.in, on);
    EXPECT_EQ(reg(0x1250u), 0xAA01AAAAu);
    uint8_t off[9] = {0, 0, 0, 0, 0, 0, 4, 0, 0}; /* bits 0-1 of byte 6 are 0 */
    (void)api(334, &in.in, off);
    EXPECT_EQ(reg(0x1250u), 0xAA00AAAAu);
    /* Entry 9 (byte 6 = 38): {bytes 0-1, 2-3} and {bytes 4-5, 7, 8}. */
    uint8_t entry[9] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 38, 0x77, 0x88};
    hwio_write(PHY0_BASE + 0x1CDCu + 72, 0xFFFFFFFFu);
    (void)api(334, &in.in, entry);
    EXPECT_EQ(reg(0x1CD8u + 72), 0x44332211u);
    EXPECT_EQ(reg(0x1CDCu + 72), 0x88776655u);
    /* Byte 6 = 42 lies past the table: nothing is written. */
    uint8_t past[9] = {1, 2, 3, 4, 5, 6, 42, 7, 8};
    hw_model::write_log_clear();
    (void)api(334, &in.in, past);
    EXPECT_TRUE(hw_model::write_log().empty());
}

TEST_F(PhyDevM3, FrequencyOffsetWordsGoToTheirRegistersInOrder)
{
    phydev_rig::input in;
    hwio_write(PHY0_BASE + 0x1208u, 0x00ABCDEFu);
    hw_model::write_log_clear();
    uint8_t a1[7] = {0x34, 0x12, 0x9C, 0x78, 0x56, 0x34, 0x12};
    (void)api(194, &in.in, a1);
    const std::vector<hw_model::hw_write> want = {{PHY0_BASE + 0x10ECu, 0x1234u},
                                                  {PHY0_BASE + 0x1208u, 0x9CABCDEFu},
                                                  {PHY0_BASE + 0x120Cu, 0x12345678u},
                                                  {PHY0_BASE + 0x123Cu, 4u}};
    EXPECT_EQ(hw_model::write_log(), want);
}

}  // namespace
