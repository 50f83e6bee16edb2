/*
 * The baseband's PHY debug sub-component through its command ids: the
 * capture configuration applied step by step, the capture presets, re-arming,
 * a PHY's debug switch, the PHYs' debug settings, the chain gains, DAC playback with its
 * waveform, ADC capture, the disable switch and the unknown id, against
 * the chip layer and the PHY model's PHYDBG registers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "phy/dbg/phyrf_debug_stats.h"
#include "phy/hca_HwComponentBb_debug.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_bb.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_debug.h"
#include "rootpd/chipinfo.h"
#include "tests/support/hca_rig.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/log_records.h"
#include "tests/support/phydev_rig.h"

namespace {

constexpr uint32_t B = PHY0_BASE;

class BbDebugSub : public phydev_rig::fixture {
protected:
    void SetUp() override
    {
        phydev_rig::fixture::SetUp();
        hca_rig::components_lay();
        saved_in_ = *phyDevGetGlobalInput();
        phyInput *g = phyDevGetGlobalInput();
        g->phyId = 0;
        phyWr32(g->phyBase, PHY0_BASE);
        saved_regs_ = phyrf_GetPhyCtx(0)->regs;
        phyrf_GetPhyCtx(0)->regs = PHY0_BASE;
        g_phydbg_phy_disable[0] = 0;
        hw_phy_regs::cap_busy_until(hw_phy_regs::FOREVER);
        hw_model::write_log_clear();
    }
    void TearDown() override
    {
        g_phydbg_phy_disable[0] = 0;
        memset(g_phydbg_capture_config, 0, PHYDBG_CFG_BYTES);
        phyrf_GetPhyCtx(0)->regs = saved_regs_;
        *phyDevGetGlobalInput() = saved_in_;
        hca_rig::components_lay();
        phydev_rig::fixture::TearDown();
    }
    static uint32_t send(uint32_t id, const void *rec = nullptr)
    {
        uint32_t a[2] = {hcaPtrWord(phyrf_GetPhyCtx(0)), hcaPtrWord(rec)};
        return hcaBbSend(id, a, 2);
    }
    static std::vector<uint32_t> writes(uint32_t off) { return hw_write_log::writes_to(B + off); }
    static uint32_t peek(uint32_t off) { return hw_model::peek(B + off); }
    phyInput saved_in_{};
    uint32_t saved_regs_ = 0;
};

std::vector<uint8_t> config(uint32_t mask)
{
    std::vector<uint8_t> r(PHYDBG_CFG_BYTES, 0);
    phyWr32(&r[4], 0x1);          /* clear bank 0 */
    phyWr32(&r[64], mask | 0x55); /* mask bits and the first capture word */
    phyWr32(&r[308], 0x7);        /* module 64's event mask */
    phyWr32(&r[504], 0x9);
    phyWr32(&r[92], 0x123);
    phyWr32(&r[88], 0x2);
    return r;
}

TEST_F(BbDebugSub, CaptureConfigWithModuleSixAppliesOnlyEventMaskStepTwoBeforeTriggerAndCapture)
{
    const std::vector<uint8_t> r = config(0x0040);
    const uint32_t m = log_records::mark();
    EXPECT_EQ(send(0xD12, r.data()), 0u);
    std::vector<std::string> steps;
    for (const std::string &f : log_records::formats(m))
        if (f.rfind("PHYDBG: HWS ", 0) == 0)
            steps.push_back(f);
    const std::vector<std::string> want = {"PHYDBG: HWS phyDbgConfigEventMask recipe success phyId: %d \n",
                                           "PHYDBG: HWS phyDbgClearMemoryBank recipe success phyId: %d \n",
                                           "PHYDBG: HWS phyDbgAcquireMutex recipe success phyId: %d \n",
                                           "PHYDBG: HWS phyDbgConfigureTrigger recipe success phyId: %d \n",
                                           "PHYDBG: HWS phyDbgCapture recipe success phyId: %d \n",
                                           "PHYDBG: HWS phyDbgCapture recipe success phyId: %d \n"};
    EXPECT_EQ(steps, want);
    EXPECT_EQ(log_records::of(m, "PHYDBG: HWS phyDbgCapture recipe success phyId: %d \n")[0][0], 0u);
    /* The start step: length 0x123 and the busy bit. */
    EXPECT_EQ(peek(0x291BCCu) & 0x3FFFu, 0x123u);
    EXPECT_EQ(peek(0x291BCCu) & (1u << 14), 1u << 14);
    /* Module bits 6 and 9: two steps. */
    const std::vector<uint8_t> r2 = config(0x0240);
    const uint32_t m2 = log_records::mark();
    EXPECT_EQ(send(0xD12, r2.data()), 0u);
    EXPECT_EQ(log_records::of(m2, "PHYDBG: HWS phyDbgConfigEventMask recipe success phyId: %d \n").size(), 2u);
    /* The stored record applies again through 0xD11. */
    const uint32_t m3 = log_records::mark();
    EXPECT_EQ(send(0xD11), 0u);
    EXPECT_EQ(log_records::of(m3, "PHYDBG: HWS phyDbgConfigEventMask recipe success phyId: %d \n").size(), 2u);
}

TEST_F(BbDebugSub, DacPlaybackModeWordsOneToThreeProgramNothing)
{
    std::vector<uint8_t> r(4232, 0);
    phyWr32(&r[8], 1);
    phyWr32(&r[36], 2);
    EXPECT_EQ(send(0xD14, r.data()), 0u);
    EXPECT_TRUE(hw_model::write_log().empty());
}

TEST_F(BbDebugSub, DacPlaybackLoadsTheWaveformNoLongerThanItsCopy)
{
    std::vector<uint8_t> r(4232, 0);
    phyWr32(&r[8], 1);
    r[12] = 0x1;
    phyWr32(&r[28], 5000);
    phyWr32(&r[32], 1);
    for (uint32_t i = 0; i < 4096; i++)
        r[136 + i] = (uint8_t)i;
    const uint32_t m = log_records::mark();
    EXPECT_EQ(send(0xD14, r.data()), 1u);
    EXPECT_EQ(writes(0x291B24u).size(), 4096u / 6u) << "the entries the 4096 bytes hold";
    uint32_t e[2];
    hw_phy_regs::cap_entry(0, 1, e);
    EXPECT_EQ(e[0], 0x09080706u);
    EXPECT_EQ(e[1], 0x0B0Au);
    EXPECT_EQ(log_records::of(m, "PHYDBG: DacPlayback: length %d past the waveform's %d entries").size(), 1u);
    EXPECT_EQ(peek(0x291BC4u) >> 31, 1u) << "playback started";
}

TEST_F(BbDebugSub, AdcCaptureWithCountZeroCapturesOnce)
{
    const uint32_t rec[3] = {0, 0, 12};
    EXPECT_EQ(send(0xD1F, rec), 1u);
    EXPECT_EQ(peek(0x291BCCu) & 0x3FFFu, 1u);
    EXPECT_EQ((peek(0x291BC8u) >> 13) & 3u, 2u) << "mode 2";
    EXPECT_EQ(peek(0x291BA0u) & 0xFu, 15u) << "split mode 0: all banks";
}

TEST_F(BbDebugSub, DisabledPhydbgOnlySwitchesThePcssDebugClockOff)
{
    g_phydbg_phy_disable[0] = 1;
    hw_model::poke(B + 0x48230u, 1u);
    const std::vector<uint8_t> r = config(0x0040);
    std::vector<uint8_t> pb(4232, 0);
    phyWr32(&pb[8], 1);
    const uint32_t adc[3] = {4, 0, 10};
    for (const uint32_t id : {0xD11u, 0xD12u, 0xD14u, 0xD1Fu, 0xD05u, 0xD02u, 0xD0Bu}) {
        SCOPED_TRACE(id);
        hw_model::poke(B + 0x48230u, 1u);
        hw_model::write_log_clear();
        (void)send(id, id == 0xD12u ? (const void *)r.data() : id == 0xD14u ? (const void *)pb.data() : adc);
        for (const hw_model::hw_write &w : hw_model::write_log())
            EXPECT_EQ(w.addr, B + 0x48230u);
        EXPECT_EQ(peek(0x48230u) & 1u, 0u);
    }
    hw_model::write_log_clear();
    (void)send(0xD00);
    (void)send(0xD01);
    EXPECT_TRUE(hw_model::write_log().empty()) << "start and stop do nothing while disabled";
}

TEST_F(BbDebugSub, UnknownIdAnswersTheUnknownValue) { EXPECT_EQ(send(0xD09), HCA_CMD_UNKNOWN); }

}  // namespace

namespace {

TEST_F(BbDebugSub, TheLayersWrappersReachTheSubComponent)
{
    /* The MAC's recovery: the stop recipe, then the capture stops. */
    hw_model::poke(B + 0x291BCCu, (1u << 14) | 0x40u);
    const uint32_t m = log_records::mark();
    phyrf_debug_BbDebugCmdD00_k2(phyrf_GetPhyCtx(0));
    EXPECT_EQ(log_records::of(m, "PHYDBG: HWS PHYDBG stop recipe Status %d phyId:%d \n"),
              (std::vector<std::vector<uint32_t>>{{1, 0}}));
    EXPECT_EQ(peek(0x291BCCu), 0u);
    /* The trace stop's selector 5 switches the clock off on a disabled PHY. */
    g_phydbg_phy_disable[0] = 1;
    hw_model::poke(B + 0x48230u, 1u);
    hcaBbCmdSel_debug_D00(0, 5);
    EXPECT_EQ(peek(0x48230u) & 1u, 0u);
    hw_model::write_log_clear();
    hcaBbCmdSel_debug_D00(0, 0x40);
    EXPECT_TRUE(hw_model::write_log().empty()) << "a selector past the range sends nothing";
}

}  // namespace

namespace {

TEST_F(BbDebugSub, DataTlvsSwitchThePcssDebugClockWithTheirEnable)
{
    struct row {
        uint32_t value, disable, bit;
        const char *text;
    };
    for (const row r : {row{0x1A5, 0, 1, "phydbg : Enable Data TLVs"},
                        row{0, 0, 0, "phydbg : Disable Data TLVs"},
                        row{1, 1, 0, "phydbg : Disable Data TLVs"}}) {
        SCOPED_TRACE(r.text);
        g_phydbg_phy_disable[0] = r.disable;
        hw_model::poke(B + 0x48230u, r.bit ? 0u : 1u);
        const uint32_t m = log_records::mark();
        hcaBbCmd_debug_D0D(phyrf_GetPhyCtx(0), r.value);
        EXPECT_EQ(peek(0x48230u) & 1u, r.bit);
        EXPECT_EQ(log_records::of(m, r.text).size(), 1u);
        EXPECT_EQ(log_records::of(m, "phydbg : capture_event_mask:0x%x capture_destination:0x%x"),
                  (std::vector<std::vector<uint32_t>>{{15, 15}}));
    }
}

}  // namespace

namespace {

std::vector<std::string> recipe_steps(uint32_t mark)
{
    std::vector<std::string> steps;
    for (const std::string &f : log_records::formats(mark))
        if (f.rfind("PHYDBG: HWS ", 0) == 0)
            steps.push_back(f);
    return steps;
}

TEST_F(BbDebugSub, CapturePresetsProgramTheirEventMaskTriggerAndCaptureWords)
{
    struct row {
        uint32_t preset, trigger, capture;
        bool step8;
    };
    for (const row r : {row{0, 6, 0x40, false}, row{1, 9, 0x200, true}, row{2, 6, 0x40, true}}) {
        SCOPED_TRACE(r.preset);
        hw_model::poke(B + 0x140080u, 0);
        hw_model::poke(B + 0x291BA8u, 0xFFFFFFFFu);
        hw_model::poke(B + 0x291BC8u, 0xFFFFFFFFu);
        const uint32_t m = log_records::mark();
        uint32_t a[2] = {hcaPtrWord(phyrf_GetPhyCtx(0)), r.preset};
        EXPECT_EQ(hcaBbSend(0xD02, a, 2), 0u);
        const std::vector<std::string> want = {"PHYDBG: HWS phyDbgConfigEventMask recipe success phyId: %d \n",
                                               "PHYDBG: HWS phyDbgAcquireMutex recipe success phyId: %d \n",
                                               "PHYDBG: HWS phyDbgConfigureTrigger recipe success phyId: %d \n",
                                               "PHYDBG: HWS phyDbgCapture recipe success phyId: %d \n"};
        EXPECT_EQ(recipe_steps(m), want);
        EXPECT_EQ(peek(0x291BA8u), r.trigger);
        EXPECT_EQ(peek(0x291BC8u) >> 16, r.capture);
        EXPECT_EQ(peek(0x291BC8u) & 0xFu, 15u) << "destination: every bank";
        EXPECT_EQ(peek(0x140080u) & 3u, r.step8 ? 2u : 0u) << "event-mask step 8 or 2";
    }
}

TEST_F(BbDebugSub, RearmClearsEveryBankAndStartsWithTheStoredWords)
{
    for (uint32_t b = 0; b < hw_phy_regs::CAP_CHAINS; b++)
        hw_phy_regs::cap_entry_set(b, 7, 0x1234u + b, 0x99u);
    phyWr32(g_phydbg_capture_config + 92, 0x155);
    phyWr32(g_phydbg_capture_config + 88, 1);
    EXPECT_EQ(send(0xD0B), 0u);
    for (uint32_t b = 0; b < hw_phy_regs::CAP_CHAINS; b++) {
        uint32_t e[2];
        hw_phy_regs::cap_entry(b, 7, e);
        EXPECT_EQ(e[0], 0u) << "bank " << b;
        EXPECT_EQ(e[1], 0u) << "bank " << b;
    }
    EXPECT_EQ(peek(0x291BCCu) & 0x3FFFu, 0x155u);
    EXPECT_EQ(peek(0x291BCCu) & (1u << 14), 1u << 14) << "capture started";
    /* The re-armed capture takes a trigger; the next re-arm clears what it
     * captured and runs again. */
    constexpr uint32_t kSeed = 0xA11Eu;
    ASSERT_TRUE(hw_phy_regs::capture_trigger(kSeed));
    for (uint32_t b = 0; b < hw_phy_regs::CAP_CHAINS; b++) {
        uint32_t e[2];
        hw_phy_regs::cap_entry(b, 7, e);
        EXPECT_EQ(e[0], hw_phy_regs::pattern_word(kSeed, b, 7, 0)) << "bank " << b;
    }
    EXPECT_EQ(send(0xD0B), 0u);
    for (uint32_t b = 0; b < hw_phy_regs::CAP_CHAINS; b++)
        for (uint32_t n : {0u, 7u, hw_phy_regs::CAP_ENTRIES - 1}) {
            uint32_t e[2];
            hw_phy_regs::cap_entry(b, n, e);
            EXPECT_EQ(e[0], 0u) << "bank " << b << " entry " << n;
            EXPECT_EQ(e[1], 0u) << "bank " << b << " entry " << n;
        }
    EXPECT_EQ(peek(0x291BCCu) & (1u << 14), 1u << 14) << "capture started again";
    /* Disabled: the clock goes off and the banks stay. */
    g_phydbg_phy_disable[0] = 1;
    hw_phy_regs::cap_entry_set(2, 7, 0xABCDu, 0);
    hw_model::poke(B + 0x48230u, 1u);
    hw_model::write_log_clear();
    EXPECT_EQ(send(0xD0B), 0u);
    for (const hw_model::hw_write &w : hw_model::write_log())
        EXPECT_EQ(w.addr, B + 0x48230u);
    EXPECT_EQ(peek(0x48230u) & 1u, 0u);
    uint32_t e[2];
    hw_phy_regs::cap_entry(2, 7, e);
    EXPECT_EQ(e[0], 0xABCDu);
}

TEST_F(BbDebugSub, PhyDebugSwitchOnPhyZeroEnablesTheDataTlvs)
{
    struct row {
        uint32_t phy;
        bool known;
    };
    for (const row r : {row{0, true}, row{PHYRF_MAX_PHYS, false}, row{0xFFFFFFFFu, false}}) {
        SCOPED_TRACE(r.phy);
        g_phydbg_phy_debug[0] = 0;
        hw_model::poke(B + 0x48230u, 0);
        hw_model::write_log_clear();
        const uint32_t m = log_records::mark();
        uint32_t a[1] = {r.phy};
        EXPECT_EQ(hcaBbSend(0xD0E, a, 1), 0u);
        EXPECT_EQ(g_phydbg_phy_debug[0], r.known ? 1u : 0u);
        EXPECT_EQ(peek(0x48230u) & 1u, r.known ? 1u : 0u);
        EXPECT_EQ(log_records::of(m, "phydbg : Enable Data TLVs").size(), r.known ? 1u : 0u);
        if (!r.known)
            EXPECT_TRUE(hw_model::write_log().empty());
    }
    g_phydbg_phy_debug[0] = 0;
}

TEST_F(BbDebugSub, ChainGainsReadTheCurrentReceiveChains)
{
    uint16_t tx0 = 0, rx0 = 0;
    phyrf_reset_GetCurChanParams(phyrf_GetPhyCtx(0), &tx0, &rx0);
    /* Chain c's gain word: fields 4, 4, 6, 8 and 8 bits from the top. */
    const uint32_t g[2] = {(0x9u << 26) | (0x5u << 22) | (0x2Au << 16) | (0x7Eu << 8) | 0x31u,
                           (0x3u << 26) | (0xCu << 22) | (0x11u << 16) | (0x42u << 8) | 0xF0u};
    const uint32_t h[2] = {(0x155u << 19) | (0x2AAu << 9) | 0x1F0u, (0x101u << 19) | (0x0FFu << 9) | 0x123u};
    for (uint32_t c = 0; c < 2; c++) {
        hw_model::poke(B + 0x2A7C50u + c * 0x10000u, g[c]);
        hw_model::poke(B + 0x2A7C58u + c * 0x10000u, h[c]);
    }
    hw_model::poke(B + 0x290220u, 0xCAFE0001u);
    struct row {
        uint16_t rx;
        bool chain1;
    };
    for (const row r : {row{0x1, false}, row{0x3, true}}) {
        SCOPED_TRACE(r.rx);
        phyrf_reset_chan_cmd(phyrf_GetPhyCtx(0), 0x3, r.rx);
        std::vector<uint8_t> out(96, 0xEE);
        uint32_t a[2] = {0, hcaPtrWord(out.data())};
        EXPECT_EQ(hcaBbSend(0xD18, a, 2), 1u);
        const uint8_t b0[5] = {0x9, 0x5, 0x2A, 0x7E, 0x31}, b1[5] = {0x3, 0xC, 0x11, 0x42, 0xF0};
        for (uint32_t k = 0; k < 5; k++) {
            EXPECT_EQ(out[24 + 2 * k], b0[k]) << k;
            EXPECT_EQ(out[25 + 2 * k], r.chain1 ? b1[k] : 0xEEu) << k;
        }
        EXPECT_EQ(phyRd16(&out[34]), 0x155u);
        EXPECT_EQ(phyRd16(&out[38]), 0x2AAu);
        EXPECT_EQ(phyRd16(&out[42]), 0x1F0u);
        EXPECT_EQ(phyRd16(&out[36]), r.chain1 ? 0x101u : 0xEEEEu);
        EXPECT_EQ(phyRd32(&out[48]), 0xCAFE0001u);
    }
    /* A PHY this image does not have reads nothing. */
    std::vector<uint8_t> out(96, 0xEE);
    uint32_t a[2] = {PHYRF_MAX_PHYS, hcaPtrWord(out.data())};
    EXPECT_EQ(hcaBbSend(0xD18, a, 2), 0u);
    EXPECT_EQ(out, std::vector<uint8_t>(96, 0xEE));
    phyrf_reset_chan_cmd(phyrf_GetPhyCtx(0), tx0, rx0);
}

TEST_F(BbDebugSub, TheLayersPresetAndChainGainStubsReachTheSubComponent)
{
    hw_model::poke(B + 0x291BA8u, 0);
    EXPECT_EQ(phyrf_debug_BbDebugCmdD02_k0(hcaPtrWord(phyrf_GetPhyCtx(0)), 1), 0u);
    EXPECT_EQ(peek(0x291BA8u), 9u) << "preset 1's trigger";
    hw_model::poke(B + 0x290220u, 0x5A5A0003u);
    /* The gain words are read for the chains the current channel receives
     * on: chain 0 here, whatever channel an earlier test left. */
    uint16_t tx0 = 0, rx0 = 0;
    phyrf_reset_GetCurChanParams(phyrf_GetPhyCtx(0), &tx0, &rx0);
    phyrf_reset_chan_cmd(phyrf_GetPhyCtx(0), 0x1, 0x1);
    std::vector<uint8_t> out(96, 0);
    EXPECT_EQ(hcaBbCmd_debug_D18(hcaPtrWord(out.data())), 1u);
    EXPECT_EQ(phyRd32(&out[48]), 0x5A5A0003u) << "PHY 0's gain words";
    phyrf_reset_chan_cmd(phyrf_GetPhyCtx(0), tx0, rx0);
}

}  // namespace

namespace {

TEST_F(BbDebugSub, ThePhysDebugSettingsTakeEffectAndClearThroughTheLayer)
{
    uint32_t *r = phyrf_debug_PhyDebugSettings(0);
    ASSERT_NE(r, nullptr);
    const std::vector<uint32_t> saved(r, r + PHYRF_PHYDBG_SETTING_WORDS);
    phyrf_debug_PhyDebugSettingDefaults(0);
    const phyrf_phydbg_entry six = {6, 0x111, 0x222}, nine = {9, 0x333, 0};
    phyrf_debug_SetPhyDebugSetting(0, &six);
    phyrf_debug_SetPhyDebugSetting(0, &nine);
    hw_phy_regs::cap_entry_set(1, 3, 0x77u, 0x88u);
    phyWr32(g_phydbg_capture_config + 92, 0x42);
    hw_model::poke(B + 0x48230u, 0);
    const uint32_t m = log_records::mark();
    const phyrf_phydbg_entry go = {0, 0x5, 0};
    phyrf_debug_SetPhyDebugSetting(0, &go);
    EXPECT_EQ(log_records::of(m, "phydbg VDSS: eventmask: %d"),
              (std::vector<std::vector<uint32_t>>{{(1u << 6) | (1u << 9)}}));
    EXPECT_EQ(peek(0x48230u) & 1u, 1u) << "data TLVs on";
    uint32_t e[2];
    hw_phy_regs::cap_entry(1, 3, e);
    EXPECT_EQ(e[0], 0u) << "re-armed: banks cleared";
    EXPECT_EQ(peek(0x291BCCu) & 0x3FFFu, 0x42u) << "re-armed: capture started";
    bool on = false;
    const uint32_t *v = phydbg_vdss_settings(0, &on);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(on);
    EXPECT_EQ(std::vector<uint32_t>(v, v + PHYRF_PHYDBG_SETTING_WORDS),
              std::vector<uint32_t>(r, r + PHYRF_PHYDBG_SETTING_WORDS));
    /* Clearing: the event mask goes, the settings are out of force and
     * the PHY debug clock is off. */
    const uint32_t m2 = log_records::mark();
    hcaBbCmdSel_debug_D00(0, 0x16);
    v = phydbg_vdss_settings(0, &on);
    EXPECT_FALSE(on);
    EXPECT_EQ(v[0], 0u);
    EXPECT_EQ(v[1], 0x111u) << "the other settings stay";
    EXPECT_EQ(peek(0x48230u) & 1u, 0u);
    EXPECT_EQ(log_records::of(m2, "PHYDBG DISABLE: HcaHwComponentBbBase_debug::PHYDBG_disable").size(), 1u);
    /* A PHY this image does not have is refused. */
    EXPECT_EQ(phydbg_vdss_settings(PHYRF_MAX_PHYS, &on), nullptr);
    uint32_t a[2] = {hcaPtrWord(r), PHYRF_MAX_PHYS};
    const uint32_t m3 = log_records::mark();
    EXPECT_EQ(hcaBbSend(0xD15, a, 2), 0u);
    EXPECT_TRUE(log_records::of(m3, "phydbg VDSS: eventmask: %d").empty());
    std::copy(saved.begin(), saved.end(), r);
}

}  // namespace

namespace {

TEST_F(BbDebugSub, TxGainControlForcesTheGainOfTheChainsInItsMask)
{
    /* Chain c's gain command, value and trigger registers. */
    auto reg = [](uint32_t c, uint32_t k) { return 0x2A9528u + c * 0x10000u + k * 8u; };
    struct row {
        uint32_t mask, gain;
    };
    for (const row r : {row{0x5, 0x21}, row{0x12, 0xFF}}) {
        SCOPED_TRACE(r.mask);
        for (uint32_t c = 0; c < 4; c++) {
            hw_model::poke(B + reg(c, 0), 0xAB00u);
            hw_model::poke(B + reg(c, 1), 0xFFFC0000u);
            hw_model::poke(B + reg(c, 2), 0);
        }
        const uint32_t m = log_records::mark();
        EXPECT_EQ(hcaBbCmd_debug_D0A(hcaPtrWord(phyrf_GetPhyCtx(0)), r.mask, r.gain, 0, 0), 0u);
        for (uint32_t c = 0; c < 4; c++) {
            const bool on = (r.mask & 0xFu & (1u << c)) != 0;
            EXPECT_EQ(peek(reg(c, 0)), on ? 0xAB08u : 0xAB00u) << c;
            EXPECT_EQ(peek(reg(c, 1)), on ? 0xFFFC0000u | ((r.gain << 10) & 0x3FFFFu) : 0xFFFC0000u) << c;
            EXPECT_EQ(peek(reg(c, 2)) & 1u, on ? 1u : 0u) << c;
        }
        EXPECT_EQ(log_records::of(m,
                                  "PHYDBG: HWS phyDbgTxGainCtrl recipe success phyId: %d, chain_mask: %d, gain_idx: "
                                  "%d \n"),
                  (std::vector<std::vector<uint32_t>>{{0, r.mask, r.gain}}));
    }
    /* A frame naming no PHY of this image programs nothing. */
    hw_model::write_log_clear();
    EXPECT_EQ(hcaBbCmd_debug_D0A(0x1234u, 0xF, 3, 0, 0), 0u);
    EXPECT_TRUE(hw_model::write_log().empty());
}

TEST_F(BbDebugSub, ClearRecordClearsElevenWordsAndNoMore)
{
    std::vector<uint32_t> r(12, 0x5A5A5A5Au);
    EXPECT_EQ(send(0xD1B, r.data()), 0u);
    EXPECT_EQ(std::vector<uint32_t>(r.begin(), r.begin() + 11), std::vector<uint32_t>(11, 0u));
    EXPECT_EQ(r[11], 0x5A5A5A5Au);
    EXPECT_EQ(send(0xD1B, nullptr), 0u) << "no record: nothing";
}

}  // namespace

namespace {

/* The capture state read back: a started capture a trigger fills with a
 * seeded pattern, the state polled, the capture stopped or left, the banks in
 * the capture buffer the sub-component took at its creation. */
TEST_F(BbDebugSub, CaptureStateStopsARunningCaptureOnRequestAndHandsBackTheBanks)
{
    constexpr uint32_t kSeed = 0xC0FFEEu;
    struct row {
        uint32_t version;    /* the chip version at the sub-component's creation */
        uint32_t busy_until; /* the poll at which the capture ends */
        uint32_t stop;
        uint8_t split;
        bool stopped;
        uint32_t size;
    };
    const row rows[] = {
        {2, hw_phy_regs::FOREVER, 1, 0, true, 4 * 8192},
        {2, hw_phy_regs::FOREVER, 0, 0, false, 4 * 8192},
        {2, 3, 1, 0, false, 4 * 8192},
        {0, hw_phy_regs::FOREVER, 1, 0, true, 4 * 16384},
        {2, hw_phy_regs::FOREVER, 1, 1, true, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::to_string(r.version) + "/" + std::to_string(r.busy_until) + "/" + std::to_string(r.stop) +
                     "/" + std::to_string(r.split));
        rootpd_chipinfo_set_result(272, (int)r.version);
        hca_rig::components_lay();
        g_phydbg_split_mode = r.split;
        phyWr32(g_phydbg_capture_config + 92, 0x80);
        EXPECT_EQ(send(0xD00), 0u);
        ASSERT_TRUE(hw_phy_regs::capture_trigger(kSeed)) << "the started capture runs";
        hw_phy_regs::cap_busy_until(r.busy_until);
        hw_model::write_log_clear();
        uint32_t size = 0xFFFFu;
        uint32_t a[4] = {hcaPtrWord(phyrf_GetPhyCtx(0)), 0, r.stop, hcaPtrWord(&size)};
        const uint32_t m = log_records::mark();
        const uint32_t buf = hcaBbSend(0xD03, a, 4);
        ASSERT_NE(buf, 0u);
        EXPECT_EQ(log_records::of(m, "PHYDBG: HWS phyDbgGetCsrCapInfo recipe success phyId: %d \n").size(), 1u);
        EXPECT_EQ(size, r.size);
        const std::vector<uint32_t> cw = writes(0x291BCCu);
        EXPECT_EQ(!cw.empty() && cw.back() == 0u, r.stopped);
        const uint8_t *b = hcaWordPtr<const uint8_t>(buf);
        const uint32_t bank = r.version == 2 ? 8192u : 16384u;
        const uint32_t banks = r.split == 0 ? 4u : 2u;
        for (uint32_t k = 0; k < banks; k++)
            for (uint32_t e : {0u, 511u, 1023u}) {
                EXPECT_EQ(phyRd32(b + k * bank + 8 * e), hw_phy_regs::pattern_word(kSeed, k, e, 0)) << k << "/" << e;
                EXPECT_EQ(phyRd32(b + k * bank + 8 * e + 4), hw_phy_regs::pattern_word(kSeed, k, e, 1))
                    << k << "/" << e;
            }
    }
    /* Disabled: the PCSS debug clock goes off and nothing is read. */
    g_phydbg_phy_disable[0] = 1;
    hw_model::write_log_clear();
    uint32_t size = 0xFFFFu;
    uint32_t a[4] = {hcaPtrWord(phyrf_GetPhyCtx(0)), 0, 1, hcaPtrWord(&size)};
    EXPECT_EQ(hcaBbSend(0xD03, a, 4), 0u);
    EXPECT_EQ(size, 0u);
    for (const hw_model::hw_write &w : hw_model::write_log())
        EXPECT_EQ(w.addr, B + 0x48230u);
    g_phydbg_phy_disable[0] = 0;
    g_phydbg_split_mode = 0;
    rootpd_chipinfo_reset();
    hca_rig::components_lay();
}

}  // namespace

namespace {

/* The reset statistics as the PHY/RF layer's statistics ask for them:
 * the record and the CCA value, the registers' read-back in words 17 to
 * 23, the rest of the record the caller's. */
TEST_F(BbDebugSub, ResetStatisticsReadTheSevenRegistersIntoTheHostsRecord)
{
    struct reg {
        uint32_t off, value, word;
    };
    const reg regs[] = {{0x1C2FB0u, 0x12345678u, 0x12345678u},
                        {0x240960u, 0xFFFFFFF5u, 5u},
                        {0x200158u, 0x00A0B0C0u, 0x00A0B0C0u},
                        {0x10C4u, 0xBEEF0099u, 0x0099u},
                        {0x10D0u, 0xF6000010u, 0xF6000010u},
                        {0x200100u, 0x00880000u, 0x00880000u},
                        {0x2901A0u, 0x2u, 1u}};
    for (const reg &r : regs)
        hw_model::poke(B + r.off, r.value);
    std::vector<uint32_t> body(PHYRF_DBG_RESET_STATS_WORDS, 0xEEEEEEEEu);
    const uint32_t m = log_records::mark();
    EXPECT_EQ(hcaBbCmdSel_debug_D17(hcaPtrWord(body.data()), 0x42, 9), 0u);
    for (uint32_t i = 0; i < PHYRF_DBG_RESET_STATS_WORDS; i++)
        if (i < 17 || i > 23)
            EXPECT_EQ(body[i], 0xEEEEEEEEu) << i;
    std::vector<uint32_t> want;
    for (const reg &r : regs)
        want.push_back(r.word);
    EXPECT_EQ(std::vector<uint32_t>(body.begin() + 17, body.begin() + 24), want);
    EXPECT_EQ(log_records::of(m,
                              "phyGetResetStats recipe success cck_fir_settings: %d, phy_dyn_pri_chan: %d, "
                              "cca_threshold: %d, chan_num: %d,            rxdesense_thresh_sw: %d, "
                              "rxdesense_thresh_hw: %d, cur_table_index: %d\n"),
              (std::vector<std::vector<uint32_t>>{want}));
    /* Without a register window nothing is read. */
    phyrf_GetPhyCtx(0)->regs = 0;
    std::vector<uint32_t> none(PHYRF_DBG_RESET_STATS_WORDS, 0xEEEEEEEEu);
    const uint32_t m2 = log_records::mark();
    EXPECT_EQ(hcaBbCmdSel_debug_D17(hcaPtrWord(none.data()), 0x42, 9), 0u);
    EXPECT_EQ(none, std::vector<uint32_t>(PHYRF_DBG_RESET_STATS_WORDS, 0xEEEEEEEEu));
    EXPECT_EQ(log_records::of(m2, "phyGetResetStats recipe failed \n").size(), 1u);
    phyrf_GetPhyCtx(0)->regs = PHY0_BASE;
}

}  // namespace

namespace {

/* The register-block write reaches its device operation for a PHY the
 * image has (which in this chip logs the band while the band log is on),
 * and nothing for a word that names no PHY. */
TEST_F(BbDebugSub, RegisterBlockWriteReachesItsDeviceOperationForAKnownPhyOnly)
{
    const uint32_t saved = phyCalDbgFlags;
    phyCalDbgFlags = PHY_DBG_BAND;
    struct row {
        uint32_t phy_word;
        size_t band_logs;
    };
    for (const row r : {row{hcaPtrWord(phyrf_GetPhyCtx(0)), 1}, row{0, 0}, row{0xFFFFFFF0u, 0}}) {
        SCOPED_TRACE(r.phy_word);
        const uint32_t m = log_records::mark();
        uint32_t a[3] = {r.phy_word, 0x1234u, 0x5678u};
        EXPECT_EQ(hcaBbSend(0xD25, a, 3), 0u);
        EXPECT_EQ(log_records::of(m, "this is Keld 2.4G Band").size() +
                      log_records::of(m, "this is Pellor 5/6G Band").size(),
                  r.band_logs);
    }
    phyCalDbgFlags = saved;
}

}  // namespace
