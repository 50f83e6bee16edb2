/*
 * Peak-detector calibration through the calibration runner (kind 12): the
 * threshold made from the measured DCOC resolution, a chain that never
 * finishes, the save and restore of the result, and what the board's
 * detector flag, the chains, the channel and the temperature choose.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "phy/phycal.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_bdf_testing.h"
#include "platform/platform_init.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/log_records.h"
#include "tests/support/phydev_rig.h"
#include "tests/support/rfa_rig.h"
#include "tests/support/trx_temp.h"

namespace {

constexpr uint32_t B = PHY0_BASE;
constexpr uint32_t KIND_PKDET = 12;
// Chain c's registers start at W0 + c * STEP; the offsets 0xE4, 0xEC and 0xF0 used below are
// within that window.
constexpr uint32_t W0 = 0x2E1000u, STEP = 0x8000u;

class PkdetTest : public phydev_rig::fixture {
protected:
    uint32_t run(uint8_t *cmd, uint8_t *data = nullptr) { return phyPdlCalRun(in_.p(), cmd, data, KIND_PKDET); }
    static uint32_t peek(uint32_t off) { return hw_model::peek(B + off); }
    static void ro(uint32_t c, uint32_t status, uint32_t res)
    {
        // Sets what the calibration reads back for chain c: the resolution in bits 0-6 and the
        // status from bit 7 up, so status 2 with resolution 40 is 0x128. A resolution above 127
        // would spill into the status.
        hw_model::poke(B + W0 + STEP * c + 0xF0u, (status << 7) | res);
    }
    phydev_rig::input in_;
};

TEST(PkdetThreshold, FollowsTheResolutionTheFormAndTheStatus)
{
    struct row {
        uint32_t form, status, res, want;
    };
    // Status 2 is a finished measurement. Form 0 then adds 10 (40 gives 50), form 1 takes 5 off
    // (40 gives 35), and a result above 127 is held at 127, the most the 7-bit field takes. The
    // subtraction is unsigned, so resolution 3 lands on 127 rather than near 0. Statuses 0 and 1
    // give 53 whatever the resolution.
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
    // Band 1 takes 5 off on both chains, 40 to 35 and 127 to 122. In band 0 chain 0 adds 10, 40 to
    // 50, while chain 1 still takes 5 off, 90 to 85. In the last row chain 1 ends with status 1:
    // it gets the fallback 53 and the whole run answers 0, though chain 0 is programmed as usual.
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
        // Bits 19-23 depend on the band: 25 in band 0 and 15 in band 1.
        EXPECT_EQ((peek(W0 + 0xECu) >> 19) & 0x1Fu, r.band == 0 ? 0xC80000u >> 19 : 0x780000u >> 19);
        EXPECT_EQ(peek(W0 + 0xE4u) & 0xC000000Fu, 0u);
        /* The detector override and the saved word come back. */
        EXPECT_EQ(peek(0x20C008u) & 0x3FFu, 0x155u);
        EXPECT_EQ(peek(0x2D42C0u), 0xFFF00001u);
        const size_t failures =
            log_records::of(m, "calStatus check failed,  remainingChains = %x chain = %d calStatus=%d").size();
        // The one chain that does not finish leaves three records; chains that finish leave none.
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
        // Both words have low bits set that the save drops: bits 0-3 of the first and 0-5 of the
        // second, so 0x5F is stored as 0x50 and 0x7F as 0x40.
        hw_model::poke(B + w + 0xE4u, 0xABCDEF5Fu);
        hw_model::poke(B + w + 0xECu, 0x1234567Fu);
        std::vector<uint8_t> buf(48, 0);
        uint8_t data[8] = {};
        phyWr32(data + 4, (uint32_t)(uintptr_t)buf.data());
        uint8_t save[12] = {16, r.chain};
        EXPECT_EQ(run(save, data), 1u);
        // Records are 12 bytes, two chains to a group, with the SBS group behind the other: chain
        // 1 with SBS is at 24 + 12 = 36, the last place in the 48-byte buffer. A save finds the
        // buffer at offset 4 of the data record, a restore at offset 8 of its command.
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
    // Chain 2 is past the last chain. The destination is valid, so the chain number alone causes
    // the refusal.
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
    // Cleared here so that the check below speaks for the restore without a source: it has to give
    // up before it writes a register.
    hw_model::write_log_clear();
    EXPECT_EQ(run(restore_null), 0u);
    EXPECT_TRUE(hw_model::write_log().empty());
    in_.in.phyId = 5;
    // The chain would finish with a usable result, which leaves the PHY id as the reason for the
    // 0.
    ro(0, 2, 40);
    uint8_t cal[12] = {1, 0};
    EXPECT_EQ(run(cal), 0u);
}

/* A calibration of a board whose band record names (or not) the QXM
 * front-end module, every chain finishing with DCOC_RES 60. */
class PkdetBoardTest : public PkdetTest {
protected:
    void SetUp() override
    {
        PkdetTest::SetUp();
        // The firmware mode outlives the fixture, so it is saved here and put back in TearDown;
        // otherwise later tests would run in the mode set last.
        saved_mode_ = platform_get_fw_mode();
        board_.attach(in_.p());
        in_.in.rxChMask = 1;
        in_.in.bandCode = 1;
        ro(0, 2, 60);
        // Chain 1 is outside the default mask but made ready too, since the AGC test also runs
        // with masks 2 and 3.
        ro(1, 2, 60);
    }
    void TearDown() override
    {
        platform_set_fw_mode(saved_mode_);
        phyrf_bdf_reset();
        PkdetTest::TearDown();
    }
    void qxm(bool on) { board_.word(7740, on ? 1u << 19 : 0u); }
    uint32_t cal()
    {
        uint8_t cmd[12] = {1, 0};
        return run(cmd);
    }
    /* The detector's AGC fields the run left: 0x2002F8 bits 0-5, the top
     * byte of 0x200140, the low byte of 0x200144. */
    static std::vector<uint32_t> agc()
    {
        return {peek(0x2002F8u) & 0x3Fu, peek(0x200140u) >> 24, peek(0x200144u) & 0xFFu};
    }
    rfa_rig::board board_;
    uint8_t saved_mode_ = 0;
};

TEST_F(PkdetBoardTest, AQxmBoardMeasuresOneModeHigherKeepsItsPathAndRunsWithTheChannelsMode)
{
    struct row {
        const char *name;
        bool qxm;
        uint8_t fw, sbs;
        uint32_t freq;
        uint32_t measured, after; /* DCOC resolution mode while measuring, and after */
    };
    // Without the module the mode is 1, except in factory mode without SBS, where the channel
    // chooses: 2 for 2437, 1 for 2442. The module adds 1 while measuring. Afterwards the factory
    // rows without SBS drop back to the channel's own mode, as 2472 goes from 3 to 2, while the
    // mission mode and SBS rows keep the raised 2.
    const row rows[] = {
        {"mission mode", false, 0, 0, 2437, 1, 1},
        {"factory 2437", false, 1, 0, 2437, 2, 2},
        {"factory 2442", false, 1, 0, 2442, 1, 1},
        {"factory SBS", false, 1, 1, 2437, 1, 1},
        {"QXM mission mode", true, 0, 0, 2437, 2, 2},
        {"QXM factory 2472", true, 1, 0, 2472, 3, 2},
        {"QXM factory 2452", true, 1, 0, 2452, 2, 1},
        {"QXM factory SBS", true, 1, 1, 2412, 2, 2},
    };
    const uint32_t params = B + W0 + 0xECu, path = B + 0x2E001Cu;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        qxm(r.qxm);
        platform_set_fw_mode(r.fw);
        in_.in.isSBS = r.sbs;
        in_.freq1(r.freq);
        hw_model::poke(path, 0);
        hw_model::poke(params, 0);
        hw_model::write_log_clear();
        const uint32_t m = log_records::mark();
        EXPECT_EQ(cal(), 1u);
        /* The measuring write is the first that sets bits 29-31. */
        std::vector<uint32_t> measured;
        for (uint32_t v : hw_write_log::writes_to(params))
            if ((v >> 29) == 7u)
                measured.push_back((v >> 25) & 3u);
        ASSERT_FALSE(measured.empty());
        EXPECT_EQ(measured[0], r.measured);
        EXPECT_EQ((peek(W0 + 0xECu) >> 25) & 3u, r.after);
        // Writes with bit 31 set are counted, so a write that clears the word is not taken for use
        // of the switch.
        size_t path_writes = 0;
        for (uint32_t v : hw_write_log::writes_to(path))
            path_writes += (v >> 31) != 0;
        EXPECT_EQ(path_writes != 0, !r.qxm) << "the calibration path switch of a board without the module";
        const auto sel = log_records::of(m, "QXM_SEL4 = %d\n");
        ASSERT_EQ(sel.size(), r.qxm ? 1u : 0u);
        if (r.qxm)
            EXPECT_EQ(sel[0][0], 8u) << "the front-end module selector";
    }
}

TEST_F(PkdetBoardTest, DetectorAgcFieldsFollowChannelGroupChainsBoardAndTemperatureBand)
{
    /* The fields of a run on freq with the mask, a board with or without
     * the module and a transceiver reading (or none: -1). */
    const trx_temp::scope temps(0);
    auto fields = [&](uint32_t freq, uint8_t mask, bool q, int32_t temp) {
        qxm(q);
        in_.freq1(freq);
        in_.in.rxChMask = mask;
        phyrf_bdf_reset();
        // 0 degrees is a valid reading, so a negative value stands for none.
        if (temp >= 0)
            trx_temp::reading(temp);
        else
            trx_temp::none();
        // Cleared so that fields left by the previous combination cannot pass for this one's.
        for (uint32_t a : {0x2002F8u, 0x200140u, 0x200144u})
            hw_model::poke(B + a, 0);
        const uint32_t m = log_records::mark();
        EXPECT_EQ(cal(), 1u);
        const auto t = log_records::of(
            m, "calChainMask == %d pkdet_docal phyrf_bdf_Temperature_Reading >=0 GetCurrentTempInDegC = %d");
        EXPECT_EQ(t.size(), temp >= 0 ? 1u : 0u) << freq << " " << temp;
        if (!t.empty())
            EXPECT_EQ(t[0], (std::vector<uint32_t>{mask, (uint32_t)temp}));
        return agc();
    };
    /* A channel of no group, one chain, no module, no reading. */
    EXPECT_EQ(fields(2442, 1, false, -1), (std::vector<uint32_t>{44, 0xDE, 222}));

    /* Channel groups: equal within a group, different across groups. */
    const std::vector<std::vector<uint32_t>> groups = {{2412}, {2437, 2452, 2462}, {2447}, {2472}, {2442, 2422, 2484}};
    std::vector<std::vector<uint32_t>> of_group;
    for (const auto &g : groups) {
        const auto first = fields(g[0], 1, false, -1);
        for (uint32_t f : g)
            EXPECT_EQ(fields(f, 1, false, -1), first) << f;
        // Compared with all the groups before it, so any two groups are known to differ.
        for (const auto &other : of_group)
            EXPECT_NE(first, other) << g[0];
        of_group.push_back(first);
    }

    /* One chain is one chain, whichever; both chains choose another row,
     * and so does the module. */
    EXPECT_EQ(fields(2437, 2, false, -1), fields(2437, 1, false, -1));
    EXPECT_NE(fields(2437, 3, false, -1), fields(2437, 1, false, -1));
    EXPECT_NE(fields(2437, 1, true, -1), fields(2437, 1, false, -1));

    /* Temperature bands: below 4, below 9, below 24, then warmer; without a
     * reading the run takes the band of 9 to 23 degrees. */
    const std::vector<std::vector<int32_t>> bands = {{0, 3}, {4, 8}, {9, 23}, {24, 60}};
    std::vector<std::vector<uint32_t>> of_band;
    for (const auto &b : bands) {
        const auto lo = fields(2437, 3, false, b[0]);
        EXPECT_EQ(fields(2437, 3, false, b[1]), lo) << b[1];
        // A band is compared with the one just below it, so this does not show that bands further
        // apart differ.
        if (!of_band.empty())
            EXPECT_NE(lo, of_band.back()) << b[0];
        of_band.push_back(lo);
    }
    EXPECT_EQ(fields(2437, 3, false, -1), of_band[2]);
}

}  // namespace
