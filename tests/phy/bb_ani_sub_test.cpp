// The baseband ani sub-component through the baseband object: the OFDM
// thresholds of a level, the EDCCA offsets within their ceiling and the
// strong-detect work-around's gain limit, as the PHY device layer
// receives them.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponentBb.h"
#include "phy/phyrf_ani.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "tests/support/chip_rec_rig.h"
#include "tests/support/hca_rig.h"
#include "tests/support/log_records.h"
#include "tests/support/phydev_rig.h"

namespace {

class BbAniSub : public phydev_rig::fixture {
protected:
    void SetUp() override
    {
        phydev_rig::fixture::SetUp();
        hca_rig::components_lay();
        phyrf_ani_hw_reset(k_max_gain);
        saved_mask_ = g_phyrf_chainmask_config;
        chip_.emplace();
        const std::pair<uint32_t, std::vector<hcaAniHwRec> *> sinks[] = {{156u, &ofdm_}, {149u, &gain_}, {151u, &ed_}};
        for (const auto &sink : sinks)
            chip_->handler[sink.first] = [into = sink.second](void *in, void *) {
                into->push_back(*static_cast<const hcaAniHwRec *>(in));
                return 1u;
            };
    }
    void TearDown() override
    {
        chip_.reset();
        g_phyrf_chainmask_config = saved_mask_;
        phyrf_ani_hw_reset(0);
        hca_rig::components_lay();
        phydev_rig::fixture::TearDown();
    }
    static constexpr uint32_t k_max_gain = 30;
    static uint32_t handle() { return hcaPtrWord(phyrf_GetPhyCtx(0)); }
    static uint32_t send(uint32_t id, uint32_t arg)
    {
        uint32_t a[2] = {handle(), arg};
        return hcaBbSend(id, a, 2);
    }
    static phyrf_ani_hw *state() { return phyrf_ani_hw_get(0); }
    std::optional<chip_rec_rig::recording_chip> chip_;
    std::vector<hcaAniHwRec> ofdm_, gain_, ed_;
    uint32_t saved_mask_ = 0;
};

TEST_F(BbAniSub, ALevelProgramsItsIndexAndThresholdWord)
{
    const struct {
        uint32_t chains_mask, level;
        int8_t floor;
        uint32_t index, word;
    } rows[] = {
        {0x1, 9, 0, 9, 0x0C0C0C14u},
        {0xF, 9, 0, 15, 0x0C0C0C14u},
        {0x3, 0, 0, 3, 0x03030303u},
        {0x3, 2, 7, 5, 0x07070707u},
        {0x7, 1, -4, 6, 0x06060606u},
        {0x1, 8, 0, 8, 0x0C0B0B14u},
        {0x1, 10, 0, 10, 0x0D0D0D14u},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(::testing::Message() << "mask " << r.chains_mask << " level " << r.level);
        g_phyrf_chainmask_config = r.chains_mask;
        for (int8_t &f : state()->ofdmFloor)
            f = r.floor;
        ofdm_.clear();
        EXPECT_EQ(send(0x10A, r.level), 1u);
        ASSERT_EQ(ofdm_.size(), 1u);
        EXPECT_EQ(ofdm_[0].index, (int32_t)r.index);
        EXPECT_EQ(ofdm_[0].thresholds, r.word);
        EXPECT_EQ(state()->dlOfdm, r.level);
    }
    /* A word that names no PHY programs nothing. */
    ofdm_.clear();
    uint32_t bad[2] = {0x1234, 3};
    EXPECT_EQ(hcaBbSend(0x10A, bad, 2), 0u);
    EXPECT_TRUE(ofdm_.empty());
}

TEST_F(BbAniSub, EdccaOffsetsStopAtTheCeiling)
{
    phyrf_ani_hw *s = state();
    s->edccaOn = 1;
    s->maxEdCca = 0x40;
    s->edA = 0x3F201000u;
    s->edB = 0x01020304u;
    s->edC = 0;
    s->edAU = 0x30;
    const struct {
        uint32_t offset, edA, edB;
        uint8_t edAU;
    } rows[] = {
        {0, 0x3F201000u, 0x01020304u, 0x30},
        {2, 0x40221202u, 0x03040506u, 0x32},
        {0x100, 0x40404040u, 0x40404040u, 0x40},
        {0xFFFFFFFFu, 0x40404040u, 0x40404040u, 0x40},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.offset);
        ed_.clear();
        (void)send(0x113, r.offset);
        ASSERT_EQ(ed_.size(), 1u);
        EXPECT_EQ(ed_[0].ed[0], r.edA);
        EXPECT_EQ(ed_[0].ed[1], r.edB);
        EXPECT_EQ(ed_[0].edU[0], r.edAU);
        EXPECT_EQ(ed_[0].vreg, 0u);
    }
    EXPECT_EQ(s->edA, 0x3F201000u) << "the saved base stays";
}

TEST_F(BbAniSub, TheStrongDetectLimitStaysInItsRangeAndRisesAfterQuiet)
{
    phyrf_ani_hw *s = state();
    const uint32_t start = s->gainLimit;
    /* Many noisy checks walk the limit to its floor and no further. */
    for (int i = 0; i < 20; i++) {
        s->sdFailures = 50;
        (void)send(0x112, 0);
        EXPECT_GE(s->gainLimit, k_max_gain - 10);
        EXPECT_LE(s->gainLimit, k_max_gain);
    }
    EXPECT_EQ(s->gainLimit, k_max_gain - 10);
    EXPECT_EQ(gain_.size(), start - (k_max_gain - 10)) << "each step down is programmed once";
    EXPECT_EQ(gain_.back().gainOn, 0u);
    /* Quiet checks: the limit rises once the quiet total passes the
     * hold-off with two quiet checks in a row. */
    const uint32_t floor = s->gainLimit;
    uint32_t checks = 0;
    while (s->gainLimit == floor && checks < 20) {
        s->sdFailures = 0;
        (void)send(0x112, 0);
        checks++;
    }
    EXPECT_EQ(s->gainLimit, floor + 1);
    EXPECT_EQ(checks, s->sdHoldoffStart + 1) << "more quiet checks than the hold-off";
    EXPECT_EQ(gain_.back().gainOn, 1u);
    EXPECT_EQ(gain_.back().gainLimit, floor + 1);
    /* Many quiet checks walk it to the ceiling and no further. */
    for (int i = 0; i < 60; i++) {
        s->sdFailures = 0;
        (void)send(0x112, 0);
        EXPECT_LE(s->gainLimit, k_max_gain);
    }
    EXPECT_EQ(s->gainLimit, k_max_gain);
}

TEST_F(BbAniSub, TheOptionWordAndStaticModeAnswer)
{
    uint32_t v = 0x5Au;
    (void)hcaBbSend(0x115, &v, 1);
    EXPECT_EQ(hcaBbSend(0x116, nullptr, 0), 0x5Au);
    EXPECT_EQ(send(0x119, 0), 0u);
    state()->mode = PHYRF_ANI_MODE_STATIC;
    EXPECT_EQ(send(0x119, 0), 1u);
    for (uint32_t id : {0x100u, 0x102u, 0x108u, 0x10Bu})
        EXPECT_EQ(send(id, 0), HCA_CMD_UNKNOWN) << std::hex << id;
}

}  // namespace

namespace {

TEST_F(BbAniSub, TheChipLayerTakesEveryRecordWithoutReadingPastIt)
{
    chip_.reset(); /* the image's own PHY device operations */
    state()->edccaOn = 1;
    for (uint32_t id : {0x10Au, 0x10Cu, 0x10Du, 0x10Eu, 0x10Fu, 0x110u, 0x111u, 0x113u, 0x118u})
        for (uint32_t arg : {0u, 9u, 0xFFFFFFFFu}) {
            SCOPED_TRACE(::testing::Message() << std::hex << id << " " << arg);
            (void)send(id, arg);
        }
    for (int i = 0; i < 3; i++) {
        state()->sdFailures = (uint32_t)(i * 40);
        (void)send(0x112, 0);
    }
}

}  // namespace

namespace {

TEST_F(BbAniSub, FieldAndErrorReadsAnswerTheChipsRegisters)
{
    chip_.reset(); /* the image's own PHY device operations */
    const phyInput saved = *phyDevGetGlobalInput();
    phyWr32(phyDevGetGlobalInput()->phyBase, PHY0_BASE);
    hw_model::poke(PHY0_BASE + 0x2003E8u, 0x14131211u); /* the OFDM thresholds */
    hw_model::poke(PHY0_BASE + 0x200104u, 0x2Au);       /* the enable bits */
    hw_model::poke(PHY0_BASE + 0xCA8u, 321u);           /* the OFDM error counter */
    const struct {
        uint32_t id, arg, answer;
    } rows[] = {{0x10C, 0, 0x14131211u}, {0x10C, 2, 0x2Au}, {0x10F, 0, 321u}, {0x10F, 47, 0u}};
    for (const auto &r : rows) {
        SCOPED_TRACE(::testing::Message() << std::hex << r.id << " " << r.arg);
        EXPECT_EQ(send(r.id, r.arg), r.answer);
    }
    *phyDevGetGlobalInput() = saved;
}

}  // namespace
