// The baseband rtt sub-component through the baseband object down to the
// 2.4 GHz chip layer's registers: the peer vreg, the RTT INI switches, the
// 802.11az thresholds, and the ranging selector's choice of command.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponentBb.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_rtt.h"
#include "tests/support/hca_rig.h"
#include "tests/support/log_records.h"
#include "tests/support/phydev_rig.h"

namespace {

constexpr uint32_t B = PHY0_BASE;

class BbRttSub : public phydev_rig::fixture {
protected:
    void SetUp() override
    {
        phydev_rig::fixture::SetUp();
        hca_rig::components_lay();
        uint8_t wlan[4];
        phyWr32(wlan, PHY0_BASE - 0x300000u);
        ASSERT_EQ(phyDevApiCall(nullptr, (void *)1, wlan, 365), 1u);
        // The copy is taken after the API call above, so TearDown puts back the input that call
        // left, not the phyBase written on the next line.
        saved_ = *phyDevGetGlobalInput();
        phyWr32(phyDevGetGlobalInput()->phyBase, PHY0_BASE);
        // Setup itself may write registers. Clearing the log here makes a later look at it show
        // the test's own writes.
        hw_model::write_log_clear();
    }
    void TearDown() override
    {
        *phyDevGetGlobalInput() = saved_;
        hca_rig::components_lay();
        phydev_rig::fixture::TearDown();
    }
    static phyrf_phy_ctx *phy() { return phyrf_GetPhyCtx(0); }
    static uint32_t send(uint32_t id, const void *rec)
    {
        uint32_t a[2] = {hcaPtrWord(phy()), hcaPtrWord(rec)};
        return hcaBbSend(id, a, 2);
    }
    static uint32_t peek(uint32_t off) { return hw_model::peek(B + off); }
    phyInput saved_{};
};

TEST_F(BbRttSub, APeerVregReachesItsRegister)
{
    const struct {
        uint8_t index;
        uint32_t answer;
    } rows[] = {{3, 1}, {15, 1}, {16, 0}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.index);
        /* {vreg index, lmr-encrypted, peer 0x123, aid 9, associated} */
        const uint8_t rec[HCA_RTT_VREG_REC_BYTES] = {r.index, 1, 0x23, 0x01, 9, 0, 1};
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(send(0x305, rec), r.answer);
        EXPECT_EQ(log_records::of(seq,
                                  "setsepeerIDAID:setVreg %x,isImrEncrypted %x,swPeerID %x, aidRSID %x, vregindex %x, "
                                  "isAssoc %x"),
                  (std::vector<std::vector<uint32_t>>{{1, 1, 0x123, 9, r.index, 1}}));
        // Index 3 lands at 0x15C0 + 12 = 0x15CC with 0x123 | 0x10000 | 0x20000 | 0x900000 =
        // 0x930123. Index 15 is the last one with a register; 16 is still logged with its fields
        // but then refused with answer 0.
        if (r.answer == 1)
            EXPECT_EQ(peek(0x15C0u + 4u * r.index), 0x123u | 1u << 16 | 1u << 17 | 9u << 20);
        else
            EXPECT_EQ(log_records::of(seq, "phyRttSetVreg: illegal vregindex %d, should be in range 0..%d").size(), 1u);
    }
}

TEST_F(BbRttSub, TheIniSwitchesAndThresholdsProgramTheChip)
{
    /* 0x302: per-burst capture on with its three fields, per-frame off. */
    const uint8_t on[4] = {1, 0x11, 0x22, 0x33};
    EXPECT_EQ(send(0x302, on), 1u);
    EXPECT_EQ(peek(0x200C38u), 0x9140001u);
    // The three field bytes pack lowest first, so 0x11, 0x22, 0x33 read back as 0x332211. The mask
    // leaves the register's top byte out of the comparison.
    EXPECT_EQ(peek(0x1258u) & 0xFFFFFFu, 0x332211u);
    const uint8_t off[4] = {2, 0, 0, 0};
    EXPECT_EQ(send(0x302, off), 1u);
    EXPECT_EQ(peek(0x200C38u), 0u) << "per-burst capture restored";
    EXPECT_EQ(peek(0x1288u) & 1u, 1u) << "per-frame capture on";

    /* 0x308: the 802.11az block's first two delta thresholds, power
     * scales and limits. */
    uint8_t az[HCA_RTT_11AZ_REC_BYTES] = {};
    // The record is little-endian halfwords, and a register takes two of them with the first in
    // the low half: 0x0102 and 0x0304 give 0x03040102. Entries 2 and 3 of both arrays are filled
    // but not compared here.
    const uint16_t delta[4] = {0x0102, 0x0304, 5, 6}, scale[4] = {0x0708, 0x090A, 7, 8};
    memcpy(az, delta, 8);
    memcpy(az + 8, scale, 8);
    az[16] = 0x0B, az[17] = 0x0C;
    EXPECT_EQ(send(0x308, az), 1u);
    EXPECT_EQ(peek(0x12B8u), 0x03040102u);
    EXPECT_EQ(peek(0x12C0u), 0x090A0708u);
    EXPECT_EQ(peek(0x12C8u) & 0xFFFFu, 0x0C0Bu);

    /* Without a record or a PHY nothing is programmed. */
    hw_model::write_log_clear();
    EXPECT_EQ(send(0x305, nullptr), 0u);
    // 0x1234 stands where the PHY context's address belongs. The record word is valid, so the
    // refusal can come from the PHY word alone.
    uint32_t stranger[2] = {0x1234, hcaPtrWord(on)};
    EXPECT_EQ(hcaBbSend(0x302, stranger, 2), 0u);
    EXPECT_TRUE(hw_model::write_log().empty());
    EXPECT_NE(hcaBbSend(0x300, nullptr, 0), 0u) << "the object's address";
    EXPECT_EQ(send(0x306, on), 0u);
    EXPECT_EQ(send(0x309, on), HCA_CMD_UNKNOWN);
}

TEST_F(BbRttSub, TheRangingSelectorSendsVregsAndThe11azBlock)
{
    const uint8_t vreg[8] = {5, 0, 0x40, 0, 2, 0, 1, 0};
    hcaBbCmdSel_rtt_305(phy(), vreg, 2);
    // Here the encrypted byte is 0 and bit 16 is clear while bit 17 stays set, which shows that
    // bit 16 carries the encryption flag. Index 5 gives offset 20 and the value 0x220040.
    EXPECT_EQ(peek(0x15C0u + 20u), 0x40u | 1u << 17 | 2u << 20);
    // The last argument picks the record's meaning: 2 sent a vreg above, 1 sends this block. Its
    // first halfword, bytes 0x21 and 0x43, arrives as 0x4321.
    uint8_t az[HCA_RTT_11AZ_REC_BYTES] = {0x21, 0x43};
    hcaBbCmdSel_rtt_305(phy(), az, 1);
    EXPECT_EQ(peek(0x12B8u) & 0xFFFFu, 0x4321u);
    EXPECT_EQ(peek(0x15C0u), 0u) << "the 802.11az block is no vreg";
}

}  // namespace
