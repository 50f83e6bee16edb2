/*
 * Peak-detector calibration through the calibration runner (kind 12): the
 * threshold made from the measured DCOC resolution, a chain that never
 * finishes, and the save and restore of the result.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "phy/phycal.h"
#include "tests/support/log_records.h"
#include "tests/support/phydev_rig.h"

namespace {

constexpr uint32_t B = PHY0_BASE;
constexpr uint32_t KIND_PKDET = 12;
constexpr uint32_t W0 = 0x2E1000u, STEP = 0x8000u;

class PkdetTest : public phydev_rig::fixture {
protected:
    uint32_t run(uint8_t *cmd, uint8_t *data = nullptr) { return phyPdlCalRun(in_.p(), cmd, data, KIND_PKDET); }
    static uint32_t peek(uint32_t off) { return hw_model::peek(B + off); }
    static void ro(uint32_t c, uint32_t status, uint32_t res)
    {
        hw_model::poke(B + W0 + STEP * c + 0xF0u, (status << 7) | res);
    }
    phydev_rig::input in_;
};

TEST(PkdetThreshold, FollowsTheResolutionTheFormAndTheStatus)
{
    struct row {
        uint32_t form, status, res, want;
    };
    for (const row r : {row{0, 2, 40, 50},
                        row{1, 2, 40, 35},
                        row{0, 2, 200, 127},
                        row{1, 2, 200, 127},
                        row{1, 2, 3, 127} /* 3 - 5 wraps to 254 */,
                        row{0, 1, 40, 53},
                        row{1, 0, 90, 53}})
        EXPECT_EQ(pkdet_threshold(r.form, r.status, r.res), r.want) << r.form << " " << r.status << " " << r.res;
}

TEST_F(PkdetTest, CalibrationProgramsEachChainsThreshold)
{
    struct row {
        uint8_t band;
        uint32_t status0, res0, status1, res1;
        uint32_t want0, want1, result;
    };
    const row rows[] = {{1, 2, 40, 2, 127, 35, 122, 1}, {0, 2, 40, 2, 90, 50, 85, 1}, {1, 2, 60, 1, 60, 55, 53, 0}};
    in_.in.rxChMask = 3;
    for (const row &r : rows) {
        SCOPED_TRACE(r.band);
        in_.in.bandCode = r.band;
        ro(0, r.status0, r.res0);
        ro(1, r.status1, r.res1);
        hw_model::poke(B + 0x20C008u, 0x155u);
        hw_model::poke(B + 0x2D42C0u, 0xFFFFFFFFu);
        uint8_t cmd[12] = {1, 0};
        const uint32_t m = log_records::mark();
        EXPECT_EQ(run(cmd), r.result);
        EXPECT_EQ((peek(W0 + 0xECu) >> 6) & 0x7Fu, r.want0);
        EXPECT_EQ((peek(W0 + STEP + 0xECu) >> 6) & 0x7Fu, r.want1);
        EXPECT_EQ((peek(W0 + 0xECu) >> 13) & 1u, 1u);
        EXPECT_EQ((peek(W0 + 0xECu) >> 19) & 0x1Fu, r.band == 0 ? 0xC80000u >> 19 : 0x780000u >> 19);
        EXPECT_EQ(peek(W0 + 0xE4u) & 0xC000000Fu, 0u);
        /* The detector override and the saved word come back. */
        EXPECT_EQ(peek(0x20C008u) & 0x3FFu, 0x155u);
        EXPECT_EQ(peek(0x2D42C0u), 0xFFF00001u);
        const size_t failures =
            log_records::of(m, "calStatus check failed,  remainingChains = %x chain = %d calStatus=%d").size();
        EXPECT_EQ(failures, r.result ? 0u : 3u);
    }
}

TEST_F(PkdetTest, SaveThenRestoreGivesBackTheSavedValues)
{
    struct row {
        uint8_t chain, sbs;
    };
    for (const row r : {row{0, 0}, row{1, 0}, row{1, 1}}) {
        SCOPED_TRACE(r.chain * 10 + r.sbs);
        in_.in.isSBS = r.sbs;
        const uint32_t w = W0 + STEP * r.chain;
        hw_model::poke(B + w + 0xE4u, 0xABCDEF5Fu);
        hw_model::poke(B + w + 0xECu, 0x1234567Fu);
        std::vector<uint8_t> buf(48, 0);
        uint8_t data[8] = {};
        phyWr32(data + 4, (uint32_t)(uintptr_t)buf.data());
        uint8_t save[12] = {16, r.chain};
        EXPECT_EQ(run(save, data), 1u);
        const uint32_t at = r.sbs * 24u + r.chain * 12u;
        EXPECT_EQ(phyRd32(&buf[at]), 0xABCDEF50u);
        EXPECT_EQ(phyRd32(&buf[at + 4]), 0x12345640u);
        hw_model::poke(B + w + 0xE4u, 0);
        hw_model::poke(B + w + 0xECu, 0);
        uint8_t restore[12] = {2, r.chain};
        phyWr32(restore + 8, (uint32_t)(uintptr_t)buf.data());
        EXPECT_EQ(run(restore), 1u);
        EXPECT_EQ(peek(w + 0xE4u), 0xABCDEF50u);
        EXPECT_EQ(peek(w + 0xECu), 0x12345640u);
    }
}

TEST_F(PkdetTest, BadChainsMissingDataAndNoPhyContextAnswerZero)
{
    std::vector<uint8_t> buf(48, 0);
    uint8_t data[8] = {};
    phyWr32(data + 4, (uint32_t)(uintptr_t)buf.data());
    uint8_t save2[12] = {16, 2};
    EXPECT_EQ(run(save2, data), 0u);
    uint8_t save_nobuf[12] = {16, 0};
    uint8_t empty[8] = {};
    EXPECT_EQ(run(save_nobuf, empty), 0u);
    EXPECT_EQ(run(save_nobuf, nullptr), 0u);
    uint8_t restore2[12] = {2, 2};
    phyWr32(restore2 + 8, (uint32_t)(uintptr_t)buf.data());
    EXPECT_EQ(run(restore2), 0u);
    uint8_t restore_null[12] = {2, 0};
    hw_model::write_log_clear();
    EXPECT_EQ(run(restore_null), 0u);
    EXPECT_TRUE(hw_model::write_log().empty());
    in_.in.phyId = 5;
    ro(0, 2, 40);
    uint8_t cal[12] = {1, 0};
    EXPECT_EQ(run(cal), 0u);
}

}  // namespace
