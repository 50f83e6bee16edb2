// MAC initialisation and the quiesce engines: the inter-frame times and
// their registers by band and rate class, the slot-time override, the
// response times, the clock written back, the MAC engine's table and a
// quiesce that never completes; the DMAC-common engine's table by channel
// mask, its run when the model holds an answer, the DMAC-common
// initialisation by firmware mode and the DMAC-common clock.
#include <gtest/gtest.h>

#include "platform/cmnos/cmnos_thread.h"
#include "platform/platform_init.h"
#include "tests/support/whal_mac_fixture.h"
#include "whal/whal_dmcmn.h"
#include "whal/whal_mac_init.h"

namespace {

using hw_quiesce::engine;
using whal_mac_test::MacFixture;

class MacInit : public MacFixture {
protected:
    void SetUp() override
    {
        MacFixture::SetUp();
        t = whal_mac_timing_get(0);
        ASSERT_NE(t, nullptr);
        *t = whal_mac_timing{};
        saved_mode_ = platform_get_fw_mode();
    }
    void TearDown() override
    {
        st->slot_override = 0;
        platform_set_fw_mode(saved_mode_);
        MacFixture::TearDown();
    }
    uint32_t fail_code() const
    {
        return WHAL_MAC_INIT_TRACE_FAIL | (cmnos_thread_get_current_id() & 0x1Fu) << 8 | (uint32_t)dev->mac_id << 28;
    }
    whal_mac_timing *t = nullptr;

private:
    uint8_t saved_mode_ = 0;
};

/* ---- inter-frame times ------------------------------------------------------------ */

TEST_F(MacInit, InterFrameTimesAndTheirRegistersByBandAndRateClass)
{
    struct row {
        const char *name;
        uint32_t band, cls;
        uint32_t sifs, slot, pifs, difs, eifs, rate_shift, ifs_word;
        uint32_t r15264, r152e4, r12000, rc_hi;
    };
    const row rows[] = {
        {"band 2", 2, 0, 16, 9, 25, 34, 92, 0, 0x3A3A2626u, 2000, 2560, 5108, 25},
        {"band 1, class 0", 1, 0, 10, 9, 19, 28, 342, 0, 0x34342020u, 1040, 1584, 3188, 19},
        {"band 1, half clock", 1, 1, 20, 13, 33, 46, 674, 2, 0x74744C4Cu, 2640, 3184, 3188, 19},
        {"band 1, quarter clock", 1, 2, 40, 21, 61, 82, 1338, 4, 0xFFFF9898u, 5840, 6384, 3188, 19},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        *t = whal_mac_timing{};
        ASSERT_EQ(whal_mac_init(dev, r.band, t, r.cls, 0), 0);
        EXPECT_EQ(t->clock_mhz, 160u) << "a clock of 0 is taken as 160 and written back";
        EXPECT_EQ(t->sifs, r.sifs);
        EXPECT_EQ(t->slot, r.slot);
        EXPECT_EQ(t->pifs, r.pifs);
        EXPECT_EQ(t->difs, r.difs);
        EXPECT_EQ(t->eifs, r.eifs);
        EXPECT_EQ(t->slot2m1, 2 * r.slot - 1);
        EXPECT_EQ(t->rate_shift, r.rate_shift);
        EXPECT_EQ(t->ifs_word, r.ifs_word);
        EXPECT_EQ(field(0x15264, 8, 15), r.r15264);
        EXPECT_EQ(reg(0x152E4), r.r152e4);
        EXPECT_EQ(field(0x12000, 0, 16), r.r12000);
        EXPECT_EQ(field(0x15030, 0, 16), r.eifs);
        EXPECT_EQ(field(0xC, 8, 8), r.rc_hi);
        EXPECT_EQ(field(0xC0BC, 25, 1), r.band == 2 ? 0u : 1u);
        EXPECT_EQ(reg(0xF000), r.ifs_word);
        EXPECT_EQ(field(0x0, 8, 5), r.rate_shift);
        EXPECT_EQ(field(0x0, 13, 1), r.rate_shift != 0 ? 1u : 0u);
        EXPECT_EQ(reg(0x1764C) & 0x3FFu, 159u);
    }
}

TEST_F(MacInit, ASlotTimeOverrideReplacesTheDefaultSlotEverywhere)
{
    st->slot_override = 20;
    ASSERT_EQ(whal_mac_init(dev, 2, t, 0, 0), 0);
    EXPECT_EQ(t->slot, 20u);
    EXPECT_EQ(t->pifs, 36u);
    EXPECT_EQ(t->difs, 56u);
    EXPECT_EQ(t->eifs, 42u + 16 + 40 + 16);
    EXPECT_EQ(t->slot2m1, 39u);
    EXPECT_EQ(field(0x15268, 1, 15), 2u * 160 * (20 - 3));
    EXPECT_EQ(field(0x1502C, 0, 8), 20u);
    EXPECT_EQ(field(0x1502C, 8, 9), 36u);
    EXPECT_EQ(field(0xC, 0, 8), 20u);
    EXPECT_EQ(field(0x152A0, 0, 8), 39u);
    EXPECT_EQ(field(0x15030, 0, 16), 114u);
}

TEST_F(MacInit, ResponseTimesAtTheMacClock)
{
    struct row {
        uint32_t phymode;
        uint32_t a;
    };
    /* X = 11200 with the phy-mode flag, 11700 without: a = X 160 / 1000. */
    for (const row &r : {row{1, 1792}, row{0, 1872}}) {
        SCOPED_TRACE(r.phymode);
        whal_mac_timing_resp_setup(dev, 2, 0, 160, r.phymode);
        EXPECT_EQ(field(0x10EC8, 0, 16), r.a);
        EXPECT_EQ(field(0x10EC8, 16, 16), 2240u);
        EXPECT_EQ(field(0x10ED8, 0, 16), r.a);
        EXPECT_EQ(field(0xC09C, 0, 16), 25u * 160 - 1);
        EXPECT_EQ(field(0xF05C, 19, 1), 1u);
    }
}

TEST_F(MacInit, TheMacEngineGetsItsSevenChannelsAndTheFinalStepItsSelectors)
{
    t->clock_mhz = 240;
    ASSERT_EQ(whal_mac_init(dev, 2, t, 0, 0), 0);
    EXPECT_EQ(t->clock_mhz, 240u);
    const uint32_t b = win(WHAL_MAC_QUIESCE_OFS);
    for (uint32_t i = 0; i < 7; i++)
        for (uint32_t w : {0x0u, 0x30u, 0x198u})
            EXPECT_EQ(writes_to(b + w + 4 * i).size(), 1u) << i << " " << w;
    EXPECT_EQ(reg(0x6000), 16u);
    EXPECT_EQ(reg(0x6030), 89u);
    EXPECT_EQ(reg(0x6198 + 4 * 6), 40u);
    EXPECT_TRUE(writes_to(b + 4 * 7).empty()) << "channels 7 to 11 of a MAC engine are not written";
    EXPECT_EQ(writes_to(b + 0xF8), std::vector<uint32_t>{704});
    EXPECT_EQ(writes_to(b + 0x664), (std::vector<uint32_t>{127, 0}));
    EXPECT_EQ(hw_quiesce::starts(engine::mac), 1u);
    EXPECT_EQ(field(0xF024, 8, 6), 19u) << "the 240 MHz setting";
    EXPECT_EQ(reg(0x301C), 0x221FFFFFu);
    EXPECT_EQ(reg(0x3058), 0x22000004u);
    EXPECT_EQ(reg(0x3070), 0x1FFFFFu);
    EXPECT_EQ(field(0x211C8, 0, 10), 239u);
    EXPECT_EQ(reg(0x2100C), 8192u);
}

/* A quiesce that never completes leaves the MAC uninitialised: the caller
 * learns it, the failure is counted and traced. */
TEST_F(MacInit, AQuiesceThatNeverCompletesIsReportedCountedAndTraced)
{
    hw_quiesce::hold_not_done(engine::mac, true);
    const uint32_t fails = whal_mac_init_failures();
    const uint32_t cnt = trace_cnt();
    set_reg(0xF000, 0xABCD);
    hw_model::write_log_clear();
    EXPECT_EQ(whal_mac_init(dev, 2, t, 0, 0), -1);
    EXPECT_EQ(whal_mac_init_failures(), fails + 1);
    const auto tr = traces(cnt, fail_code(), 1);
    ASSERT_EQ(tr.size(), 1u);
    EXPECT_EQ(tr[0][0], (uint32_t)dev->mac_id);
    EXPECT_EQ(t->clock_mhz, 160u);
    EXPECT_EQ(t->sifs, 16u) << "the defaults are written first";
    EXPECT_EQ(reg(0xF000), 0xABCDu);
    EXPECT_TRUE(writes_to(win(0x15264)).empty());
    EXPECT_EQ(field(0xC5A8, 3, 1), 1u);
    EXPECT_EQ(field(0xF040, 1, 1), 1u);
    EXPECT_EQ(reg(0x301C), 0x221FFFFFu) << "the final step still runs";
}

/* ---- the DMAC-common engine ------------------------------------------------------ */

class Dmcmn : public MacInit {};

TEST_F(Dmcmn, TheChannelMaskSelectsWhichChannelsGetTheirValues)
{
    const uint32_t b = WHAL_DMCMN_QUIESCE_BASE;
    auto loaded = [&](uint32_t i) {
        return std::vector<uint32_t>{hwio_read(b + 4 * i), hwio_read(b + 0x30 + 4 * i), hwio_read(b + 0x198 + 4 * i)};
    };
    /* Every channel's values with every bit of the mask set. */
    ASSERT_EQ(whal_dmcmn_quiesce(0xFFF), 1);
    std::vector<std::vector<uint32_t>> all;
    for (uint32_t i = 0; i < 12; i++)
        all.push_back(loaded(i));
    EXPECT_EQ(all[0], (std::vector<uint32_t>{8, 45, 8}));
    EXPECT_EQ(all[10], (std::vector<uint32_t>{22, 48, 11}));
    EXPECT_EQ(hwio_read(0xE59030B8u) & 0xFFFFFFu, 4u | 4u << 6) << "the channel set-up";
    struct row {
        uint32_t mask, loaded; /* loaded: channels that get their values */
    };
    for (const row &r : {row{0, 0}, row{0xFFFFF000u, 0}, row{0x15, 0x15}}) {
        SCOPED_TRACE(r.mask);
        hw_model::write_log_clear();
        const uint32_t starts = hw_quiesce::starts(engine::dmcmn);
        EXPECT_EQ(whal_dmcmn_quiesce(r.mask), 1);
        EXPECT_EQ(hw_quiesce::starts(engine::dmcmn), starts + 1) << "the run goes on";
        for (uint32_t i = 0; i < 12; i++) {
            const bool on = (r.loaded >> i) & 1u;
            EXPECT_EQ(writes_to(b + 4 * i).size(), 1u) << i;
            EXPECT_EQ(loaded(i), (on ? all[i] : std::vector<uint32_t>{0, 0, 0})) << i;
        }
        EXPECT_EQ(writes_to(b + 0xF8), std::vector<uint32_t>{176});
        EXPECT_EQ(writes_to(b + 0x200), (std::vector<uint32_t>{1023, 0}));
    }
}

TEST_F(Dmcmn, AHeldReadyIsWaitedOutAHeldDoneBitFailsTheRunAndTheInitialisation)
{
    hw_quiesce::hold_not_ready(engine::dmcmn, true);
    EXPECT_EQ(whal_dmcmn_quiesce(0xFFF), 1) << "the ready wait never fails";
    hw_quiesce::hold_not_ready(engine::dmcmn, false);

    hw_quiesce::hold_not_done(engine::dmcmn, true);
    EXPECT_EQ(whal_dmcmn_quiesce(0xFFF), -1);
    hw_model::write_log_clear();
    EXPECT_EQ(whal_dmcmn_init(), -1);
    EXPECT_TRUE(writes_to(0xE591E018u).empty()) << "nothing after the quiesce";
    EXPECT_FALSE(wrote_in(0xE5921000u, 0xE5925000u));
}

TEST_F(Dmcmn, TheLimitRegistersAreWrittenInFirmwareMode1Only)
{
    for (uint8_t mode : {0, 5, 1}) {
        SCOPED_TRACE(mode);
        platform_set_fw_mode(mode);
        hw_model::write_log_clear();
        EXPECT_EQ(whal_dmcmn_init(), (int32_t)0xC7FFC7FFu) << "the last value written";
        EXPECT_EQ(hwio_read(0xE591E018u) >> 18 & 1u, 1u);
        const bool written = mode == 1;
        EXPECT_EQ(writes_to(0xE5921010u).size(), written ? 1u : 0u);
        EXPECT_EQ(writes_to(0xE5924084u).size(), written ? 1u : 0u);
        if (written) {
            EXPECT_EQ(hwio_read(0xE5921010u), 0x036DB6DBu);
            EXPECT_EQ(hwio_read(0xE5924084u), 0x3FFFFu);
            EXPECT_EQ(hwio_read(0xE59240D4u), 63u);
            EXPECT_TRUE(writes_to(0xE5924010u).empty()) << "instance 0 only";
        }
        EXPECT_EQ(hwio_read(0xE5955000u) & 0xFFFFu, 32000u);
        EXPECT_EQ(hwio_read(0xE59445A0u), 24000u | 24000u << 16);
    }
}

TEST_F(Dmcmn, TheClockRegisterTakesTheClockClass)
{
    struct row {
        uint32_t mhz, want;
    };
    for (const row &r : {row{160, 159}, row{319, 159}, row{320, 319}, row{383, 319}, row{384, 383}, row{400, 383}}) {
        SCOPED_TRACE(r.mhz);
        hwio_write(WHAL_DMCMN_CLOCK_REG, 0xFFFFFC00u);
        whal_dmcmn_set_clock(r.mhz);
        EXPECT_EQ(hwio_read(WHAL_DMCMN_CLOCK_REG), 0xFFFFFC00u | r.want);
    }
}

}  // namespace
