// The coexistence controller's settings: PTA arbiters, CXC control bits,
// the TLV registers that pause a MAC, the per-MAC coexistence registers,
// the coexistence band and transmit power limit, and the hand-over to the
// RF transceiver and the hardware scheduler.
#include <gtest/gtest.h>

#include "kora/kora.h"
#include "phy/phyrf_bb.h"
#include "phy/phyrf_hds.h"
#include "tests/support/whal_coex_fixture.h"
#include "whal/whal_coex_mci.h"

namespace {

using namespace whal_coex_test;

class CoexCxc : public CoexFixture {};

TEST_F(CoexCxc, AnArbiterOtherThan0Or1ChangesNothing)
{
    whal_pta_enable(2, 1);
    whal_pta_set_arb(2, 1);
    whal_pta_set_weight_lo(5, 1);
    whal_pta_init_counts(7);
    EXPECT_TRUE(write_addrs().empty());
    EXPECT_EQ(whal_pta_get_weight_lo(3), 255u);
    EXPECT_EQ(whal_pta_get_weight_hi(2), 255u);
}

TEST_F(CoexCxc, ArbiterOnAndOffSetTheirFields)
{
    hwio_write(WHAL_CXC(0x168u), 0xABCD1234u);
    whal_pta_enable(0, 1);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x14Cu)) & 1u, 1u);
    EXPECT_EQ((hwio_read(WHAL_CXC(0x15Cu)) >> 10) & 3u, 2u);
    EXPECT_NE(hwio_read(WHAL_CXC(0x164u)) & (1u << 27), 0u);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x168u)), 0xABCD0000u);
    whal_pta_enable(1, 1);
    EXPECT_NE(hwio_read(WHAL_CXC(0x18Cu)) & (1u << 27), 0u);
    whal_pta_enable(0, 0);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x14Cu)) & 1u, 0u);
    EXPECT_EQ((hwio_read(WHAL_CXC(0x15Cu)) >> 10) & 3u, 3u);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x164u)) & (1u << 27), 0u);
}

TEST_F(CoexCxc, WeightsThresholdsAndArbitrationFields)
{
    whal_pta_set_weight_hi(1, 0x5A);
    whal_pta_set_weight_lo(1, 0x3C);
    EXPECT_EQ(whal_pta_get_weight_hi(1), 0x5Au);
    EXPECT_EQ(whal_pta_get_weight_lo(1), 0x3Cu);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x178u)), 0x005A003Cu);
    whal_pta_set_thresholds(0, 0x11, 0x22);
    whal_pta_init_counts(0);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x154u)), (0x22u << 16) | 1u);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x158u)), (0x11u << 16) | 1u);
    whal_pta_set_arb(0, 1);
    whal_pta_set_arb_field(0, 0x3F);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x15Cu)), (1u << 10) | (0x3Fu << 18));
    EXPECT_EQ((hwio_read(WHAL_CXC(0x14Cu)) >> 6) & 3u, 2u);
}

TEST_F(CoexCxc, PtaModes0And1)
{
    whal_coex_pta_mode(1);
    uint32_t v = hwio_read(WHAL_CXC(0x60u));
    EXPECT_EQ((v >> 8) & 1u, 1u);
    EXPECT_EQ((v >> 23) & 0x3Fu, 1u | (0u << 2) | (2u << 4));
    EXPECT_NE(hwio_read(WHAL_CXC(0x5Cu)) & (1u << 4), 0u);
    whal_coex_pta_mode(0);
    v = hwio_read(WHAL_CXC(0x60u));
    EXPECT_EQ((v >> 8) & 1u, 0u);
    EXPECT_EQ((v >> 23) & 0x3Fu, 0u | (3u << 2) | (3u << 4));
    EXPECT_NE(hwio_read(WHAL_CXC(0x58u)) & (1u << 4), 0u);
    hw_model::write_log_clear();
    whal_coex_pta_mode(2);
    EXPECT_TRUE(write_addrs().empty());
}

TEST_F(CoexCxc, TheHoldByteKeepsTheMacTlvRegistersUnwritten)
{
    ctx->tlv->hold = 1;
    whal_coex_tlv_set(0, 0x55);
    whal_coex_tlv_set(1, 0x55);
    EXPECT_TRUE(write_addrs().empty());
    ctx->tlv->hold = 0;
    whal_coex_tlv_set(0, 0x55);
    EXPECT_EQ(writes_to(WHAL_CXC(0x234u)), (std::vector<uint32_t>{0x55}));
}

TEST_F(CoexCxc, TheTlvInitialisationWritesTheStartValues)
{
    EXPECT_EQ(hwio_read(WHAL_CXC(0x21Cu)), 2052u);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x220u)), 2044u);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x244u)), 4u);
    EXPECT_EQ(ctx->tlv->tlv[2], 2052u);
    EXPECT_EQ(ctx->tlv->hold, 0u);
}

TEST_F(CoexCxc, ATlvPauseLeavesAPausedMacAloneAndStillWaits10Microseconds)
{
    hwio_write(WHAL_CXC(0x58u), 1); /* MAC 0 paused */
    hwio_write(WHAL_CXC(0x234u), 0x99u);
    const uint64_t t0 = kora_timer_get_ticks();
    whal_coex_cxc_tlv_config(1);
    const uint64_t t1 = kora_timer_get_ticks();
    EXPECT_EQ(hwio_read(WHAL_CXC(0x234u)), 0x99u);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x238u)), 7u);
    EXPECT_GE(t1 - t0, kora_us_to_ticks(10));
    const auto l = logs("WLAN_COEX_CXC_TLV");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[0], 1u);
    EXPECT_EQ(l[0].args[1], 1u);
    EXPECT_EQ(l[0].args[2], 0u);
    EXPECT_EQ(l[0].args[4], 0x99u);
    EXPECT_EQ(l[0].args[5], 7u);
    /* Releasing writes the MAC's TLV value back. */
    ctx->tlv->tlv[1] = 0x21;
    whal_coex_cxc_tlv_config(0);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x238u)), 0x21u);
}

TEST_F(CoexCxc, PausingAndReleasingAMac)
{
    ctx->tlv->tlv[0] = 0x44;
    whal_coex_mac_pause(0, 1);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x58u)) & 1u, 1u);
    whal_coex_mac_pause(0, 0);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x58u)) & 1u, 0u);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x234u)), 0x44u);
    whal_coex_mac_ctrl12(1, 1);
    EXPECT_NE(hwio_read(WHAL_CXC(0x5Cu)) & (1u << 12), 0u);
}

TEST_F(CoexCxc, TheTransmitPowerLimitFollowsTheCoexistenceBand)
{
    ctx->tx_limit[1] = 12;
    ctx->tx_limit_en[1] = 1;
    const struct {
        uint8_t band;
        uint32_t flag;
        int16_t in, out;
    } rows[] = {{255, 0, 30, 30}, {1, 0, 30, 12}, {1, 0, 8, 8}, {1, 1, 30, 30}, {0, 0, 30, 30}};
    for (const auto &r : rows) {
        cfg->coex_band = r.band;
        int16_t p = r.in;
        whal_coex_limit_tx_power(&p, r.flag);
        EXPECT_EQ(p, r.out) << (int)r.band << " " << r.flag << " " << r.in;
    }
}

TEST_F(CoexCxc, TheCurrentBandLogsNothingAndKeepsTheCoexistenceBand)
{
    cfg->wlan1_band = 1;
    cfg->coex_band = 0;
    whal_mci_set_coex_band(1);
    EXPECT_TRUE(logs("BTCOEX_DBG_MCI_2: Coex Band").empty());
    EXPECT_EQ(cfg->coex_band, 0u);
    whal_mci_set_coex_band(2);
    const auto l = logs("BTCOEX_DBG_MCI_2: Coex Band");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[0], 2u);
    EXPECT_EQ(cfg->wlan1_band, 2u);
    EXPECT_EQ(cfg->coex_band, WHAL_COEX_BAND_UNKNOWN);
}

TEST_F(CoexCxc, EnableBitsMakeMac0TheCoexistenceMacOnlyWithTheSelector)
{
    cfg->coex_mac = WHAL_COEX_MAC_NONE;
    whal_coex_enable_bits(0);
    EXPECT_EQ(hwio_read(WHAL_PMH_MAC_CTRL) & 0x3Eu, 0x32u);
    EXPECT_EQ(cfg->coex_mac, WHAL_COEX_MAC_NONE);
    EXPECT_EQ(ctx->bits_set, 1u);
    whal_coex_enable_bits(1);
    EXPECT_EQ(hwio_read(WHAL_PMH_MAC_CTRL) & 0x3Eu, 0x3Eu);
    EXPECT_EQ(cfg->coex_mac, 0u);
    EXPECT_EQ((hwio_read(WHAL_CXC(0x60u)) >> 23) & 0x3Fu, 0x3Cu);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x1D0u)) & 1u, 1u);
}

TEST_F(CoexCxc, SmallControlFields)
{
    whal_coex_set_wlan_prio_hold(1, 0);
    EXPECT_NE(hwio_read(WHAL_CXC(0x60u)) & (1u << 29), 0u);
    EXPECT_EQ(cfg->wlan_prio_hold, 0u);
    whal_coex_set_wlan_prio_hold(3, 1);
    EXPECT_EQ(cfg->wlan_prio_hold, 3u);
    whal_coex_set_ctrl15(2);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x60u)) & (1u << 15), 0u);
    whal_coex_set_ctrl15(1);
    EXPECT_NE(hwio_read(WHAL_CXC(0x60u)) & (1u << 15), 0u);
    whal_coex_set_cxc_param(0xAB, 0xCD);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x100u)), 0x00ABCD00u);
    whal_coex_set_slot_times(2, 0x123, 0x456);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x1FCu)), 0x04560123u);
    hw_model::write_log_clear();
    whal_coex_set_slot_times(3, 1, 1);
    whal_coex_cxc_slot_init(11);
    whal_coex_set_pta_ctrl(2, 1);
    EXPECT_TRUE(write_addrs().empty());
    whal_coex_set_pta_ctrl(1, 1);
    EXPECT_NE(hwio_read(0xE5B50258u) & (1u << 11), 0u);
    whal_coex_set_link_ctrl(0);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x1C0u)) & 3u, 2u);
}

TEST_F(CoexCxc, ClearingTheControlKeepsUnpoweredMacsAlone)
{
    hwio_write(WHAL_CXC(0x60u), 0x36u);
    hwio_write(WHAL_CXC(0x58u), 0xC00u);
    hwio_write(WHAL_CXC(0x5Cu), 0xC00u);
    cfg->mac_state = WHAL_COEX_MAC_POWERED(0);
    cfg->coex_mac = 0;
    whal_coex_cxc_clear_ctrl();
    EXPECT_EQ(hwio_read(WHAL_CXC(0x60u)), 0x04u);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x58u)), 0u);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x5Cu)), 0xC00u);
}

TEST_F(CoexCxc, TheMacCoexistenceRegistersLiveOnlyOnMac0)
{
    whal_coex_mac_hw_enable(0, 1);
    EXPECT_NE(hwio_read(WHAL_PMAC0_REGS + 0x18u) & (1u << 3), 0u);
    EXPECT_EQ(hwio_read(WHAL_PMAC0_REGS + 0x177BCu), 0x20003u);
    whal_coex_mac_hw_enable(0, 0);
    EXPECT_EQ(hwio_read(WHAL_PMAC0_REGS + 0x177BCu), 0u);
    whal_coex_set_mac_reg1503c(0, 0x1234);
    EXPECT_EQ(hwio_read(WHAL_PMAC0_REGS + 0x1503Cu) & 0xFFFFu, 0x1234u);
    hw_model::write_log_clear();
    whal_coex_mac_hw_enable(1, 1);
    whal_coex_mac_off_bit(1, 1);
    whal_coex_set_mac_reg1503c(1, 1);
    EXPECT_TRUE(write_addrs().empty());
}

TEST_F(CoexCxc, TheSchedulerHandOverAppliesTheContextSettings)
{
    ctx->hwsch_opt = 3;
    whal_coex_hwsch_apply(0);
    EXPECT_EQ(hwio_read(WHAL_PMAC0_REGS + 0x17948u), 0xFFFFu);
    EXPECT_EQ(hwio_read(WHAL_PMAC0_REGS + 0x1794Cu), 0x3FFFFu);
    EXPECT_EQ((hwio_read(WHAL_PMAC0_REGS + 0x17980u) >> 8) & 0xFFu, 0xFFu);
    EXPECT_NE(hwio_read(WHAL_CXC(0x19Cu)) & (1u << 6), 0u);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x1F8u)), 3u);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x1FCu)), 3u);
    hw_model::write_log_clear();
    whal_coex_hwsch_apply(WHAL_COEX_MAC_NONE);
    EXPECT_TRUE(write_addrs().empty());
}

TEST_F(CoexCxc, TheTransceiverGetsTheEnableSequenceAndTheWeight)
{
    phyrf_reset_state *rs = phyrf_reset_state_get(dev->phy_ctx);
    if (rs != nullptr)
        rs->cal_profile |= 1u;
    whal_coex_trx_enable();
    whal_mci_set_coex_weight(255);
    EXPECT_EQ(trx_rec_rig::cmds(), (std::vector<uint32_t>{0x10200, 0x10202, 0x10201, 0x10203, 0x10212}));
    const uint32_t h = hcaPtrWord(whal_coex_trx_obj(0));
    using w = hca_rig::words;
    EXPECT_EQ(hca_rig::frames(HCA_COMP_TRX, 0x10200), (w{{h, 1}}));
    EXPECT_EQ(hca_rig::frames(HCA_COMP_TRX, 0x10202), (w{{h, 1}}));
    EXPECT_EQ(hca_rig::frames(HCA_COMP_TRX, 0x10201), (w{{h, 0}}));
    EXPECT_EQ(hca_rig::frames(HCA_COMP_TRX, 0x10203), (w{{h}}));
    EXPECT_EQ(hca_rig::frames(HCA_COMP_TRX, 0x10212), (w{{h, 255}}))
        << "the weight is the block's byte after the handle";
    hca_rig::frame_keeper bb;
    {
        hca_rig::slot_swap in_slot(HCA_COMP_BB, &bb);
        EXPECT_EQ(whal_coex_set_bb_param(0, 77), 0);
        EXPECT_EQ(whal_coex_set_bb_param(1, 77), -1) << "only MAC 0 has the object";
    }
    ASSERT_EQ(bb.frames.size(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(bb.frames[0].frame.begin(), bb.frames[0].frame.begin() + 8),
              hca_rig::le_words({0x523, 8}))
        << "the coexistence parameter is the reset interface's 0x523";
    EXPECT_EQ(bb.frames[0].args, hca_rig::le_words({h, 77}));
    EXPECT_EQ(whal_coex_trx_obj(1), nullptr);
    EXPECT_NE(whal_coex_trx_obj(255), nullptr);
}

TEST_F(CoexCxc, TheBandModeGoesToTheTransceiverOfMacZeroOnly)
{
    EXPECT_EQ(whal_coex_band_mode_set(0, 0x1F2), 0u);
    EXPECT_EQ(hca_rig::frames(HCA_COMP_TRX, 0x10216), (hca_rig::words{{hcaPtrWord(whal_coex_trx_obj(0)), 0xF2}}))
        << "the mode's low byte";
    EXPECT_EQ(whal_coex_band_mode_set(1, 3), 0xFFFFFFFFu);
    EXPECT_EQ(trx_rec_rig::cmds(), std::vector<uint32_t>{0x10216}) << "no object for MAC 1";
}

}  // namespace
