// The transceiver's test interface and front-end control driven through
// the transceiver's commands: receiver deaf and listening, the chip's
// model name, the debug record's test flag, and the FEM control words the
// board's band limits group gives.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "phy/hca_HwComponentTrxKeld_Pellor_ftm.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "tests/support/bdf_board_rig.h"
#include "tests/support/chip_rec_rig.h"

namespace {

using bdf_board_rig::k_2g;
using bdf_board_rig::k_5g;
using host::bdf_band;
using host::bdf_builder;

/* The band limits group of the 2.4 and 5 GHz sections. */
constexpr size_t k_group_2g = 7980, k_group_5g = 22766;

class TrxFtmFem : public bdf_board_rig::BoardData {
protected:
    void SetUp() override
    {
        BoardData::SetUp();
        saved_flags_ = phyrf_reset_GetDebugConfig()->flags;
    }
    void TearDown() override
    {
        phyrf_reset_GetDebugConfig()->flags = saved_flags_;
        BoardData::TearDown();
    }
    uint32_t handle() { return hcaPtrWord(&phy_); }
    phyrf_phy_ctx phy_{};
    uint32_t saved_flags_ = 0;
};

std::vector<uint8_t> words(uint32_t a, uint32_t b)
{
    std::vector<uint8_t> v(8);
    memcpy(v.data(), &a, 4);
    memcpy(v.data() + 4, &b, 4);
    return v;
}

TEST_F(TrxFtmFem, SetFemCtrlProgramsTheBoardsWordsOrTheDefaults)
{
    const struct {
        const char *what;
        uint16_t mhz;
        uint8_t valid;
        uint32_t w0, w1;
        bool programs;
        uint32_t want0, want1;
    } rows[] = {{"both zero", 2412, 1, 0, 0, true, 0x11111110u, 0x00020211u},
                {"first given", 2412, 1, 0xA5A5A5A5u, 0, true, 0xA5A5A5A5u, 0x00020211u},
                {"both given on 5 GHz", 5180, 1, 0x1u, 0x2u, true, 0x1u, 0x2u},
                {"not valid", 2412, 0, 0x1u, 0x2u, false, 0, 0},
                {"valid flag 2", 2412, 2, 0x1u, 0x2u, false, 0, 0}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        const size_t at = r.mhz < 3000 ? k_group_2g : k_group_5g;
        const bdf_band b = r.mhz < 3000 ? bdf_band::b2g : bdf_band::b5g;
        bdf_builder img(k_2g | k_5g);
        img.band8(b, at + 8, r.valid);
        img.band16(b, at, (uint16_t)r.w0).band16(b, at + 2, (uint16_t)(r.w0 >> 16));
        img.band16(b, at + 4, (uint16_t)r.w1).band16(b, at + 6, (uint16_t)(r.w1 >> 16));
        use(img.build());
        on_channel(r.mhz);
        chip_rec_rig::recording_chip chip;
        chip.in_bytes[261] = 8;
        EXPECT_EQ(send(0x10601, {handle(), 0}), 0u);
        std::vector<chip_rec_rig::call> want;
        if (r.programs)
            want.push_back({261, words(r.want0, r.want1)});
        EXPECT_EQ(chip.calls, want);
    }
}

TEST_F(TrxFtmFem, NoSectionForTheBandProgramsNoFemWords)
{
    use(bdf_builder(k_5g).build());
    on_channel(2412);
    chip_rec_rig::recording_chip chip;
    send(0x10601, {handle(), 0});
    EXPECT_TRUE(chip.calls.empty());
}

TEST_F(TrxFtmFem, TheFemStateIsTheChipsOutputWord)
{
    chip_rec_rig::recording_chip chip;
    chip.output[188] = {0x0D, 0xF0, 0xAD, 0x0B};
    EXPECT_EQ(send(0x10600, {handle()}), 0x0BADF00Du);
    EXPECT_EQ(chip.ids(), std::vector<uint32_t>{188});
}

TEST_F(TrxFtmFem, TheTestFlagSetsOnlyDebugBit19FromBitZero)
{
    const struct {
        uint32_t before, flag, after;
    } rows[] = {{0, 1, 1u << 19}, {0xFFFFFFFFu, 2, 0xFFF7FFFFu}, {0xFFFFFFFFu, 3, 0xFFFFFFFFu}, {0x5, 0, 0x5}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.flag);
        phyrf_reset_GetDebugConfig()->flags = r.before;
        EXPECT_EQ(send(0x10C06, {0, r.flag}), 0u);
        EXPECT_EQ(phyrf_reset_GetDebugConfig()->flags, r.after);
    }
}

TEST_F(TrxFtmFem, DeafAndListenRunTheChipsReceiveOperation)
{
    chip_rec_rig::recording_chip chip;
    chip.in_bytes[260] = 4;
    send(0x10C03, {handle(), 7});
    send(0x10C05, {handle()});
    const std::vector<chip_rec_rig::call> want = {{260, {7, 0, 0, 0}}, {260, {0, 0, 0, 0}}};
    EXPECT_EQ(chip.calls, want);
}

TEST_F(TrxFtmFem, TheChipNameNeedsEightBytes)
{
    const struct {
        int16_t len;
        uint32_t want;
        const char *name;
    } rows[] = {{8, 1, "ravel"}, {12, 1, "ravel"}, {7, 0, ""}, {0, 0, ""}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.len);
        uint8_t buf[16];
        memset(buf, 0xCC, sizeof buf);
        EXPECT_EQ(send(0x10C04, {hcaPtrWord(buf), (uint32_t)(uint16_t)r.len}), r.want);
        for (int16_t i = 0; i < r.len; i++)
            EXPECT_EQ(buf[i], i < (int16_t)strlen(r.name) ? (uint8_t)r.name[i] : 0) << i;
        EXPECT_EQ(buf[r.len], 0xCC) << "nothing past the length";
    }
}

}  // namespace
