// The board-data object's field access by command: the common section's
// flag bytes, nibbles and records, the band sections' words, bytes and
// blocks by the PHY's or the current channel's band, the outputs the
// requests fill, and the writes into the image that end with its checksum.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "phy/ctl/phyrf_ctl.h"
#include "phy/ctl/phyrf_tpc_setup.h"
#include "phy/hca_HwComponentTrx_bdf.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_cbc.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "phy/phyrf_trx.h"
#include "tests/support/bdf_board_rig.h"
#include "tests/support/log_records.h"

namespace {

using bdf_board_rig::k_2g;
using bdf_board_rig::k_5g;
using bdf_board_rig::k_6g;
using host::bdf_band;
using host::bdf_builder;

class BdfFieldAccess : public bdf_board_rig::BoardData {
protected:
    void SetUp() override
    {
        BoardData::SetUp();
        // One test switches a debug flag bit, so the whole configuration is kept here and put back
        // in TearDown.
        saved_debug_ = *phyrf_reset_GetDebugConfig();
    }
    void TearDown() override
    {
        *phyrf_reset_GetDebugConfig() = saved_debug_;
        BoardData::TearDown();
    }
    /* Offset of an answered address in the image (0 for none). */
    uint32_t off(uint32_t addr) const { return addr == 0 ? 0u : addr - hcaPtrWord(img_.data()); }
    uint16_t xor_all() const
    {
        // The image is read as little-endian 16-bit words and xor-ed together; an image with a
        // good checksum gives 0xFFFF. A write that changes a byte without updating the checksum
        // therefore shows up here.
        uint16_t x = 0;
        for (size_t i = 0; i + 1 < img_.size(); i += 2)
            x ^= (uint16_t)(img_[i] | img_[i + 1] << 8);
        return x;
    }

private:
    phyrf_debug_config saved_debug_{};
};

/* A board with a distinct value in every field the family reads. */
std::vector<uint8_t> marked_board(uint8_t mask)
{
    // Fields left unset stay 0, and some rows rely on that: byte 26 of the 2.4 GHz band record and
    // byte 27 of the 6 GHz one are not marked, so that their defaults can be seen.
    bdf_builder b(mask);
    b.common8(25926, 9).common8(26640, 0xA5).common8(399, 0x33).common8(25928, 0x44).common8(403, 0x03);
    b.common8(26004, 0x61).common8(26005, 0x62).common16(345, 7);
    // Bytes 376 to 383 get 0x70 to 0x77, one per sub-band, so the value read names the sub-band
    // that was chosen.
    for (uint32_t s = 0; s < 8; s++)
        b.common8(376 + s, (uint8_t)(0x70 + s));
    b.common8(26540 + 11, 0x5B).chain_masks(0x3, 0x1).rf_capability(0x1, 0x30);
    b.band8(bdf_band::b5g, 108, 0x11).band8(bdf_band::b5g, 109, 0x22).band8(bdf_band::b5g, 112, 0x55);
    b.band8(bdf_band::b2g, 68, 0x77).band8(bdf_band::b2g, 72, 0x66);
    b.band8(bdf_band::b5g, 878 + 26, 12).band8(bdf_band::b2g, 324 + 27, 13).band8(bdf_band::b5g, 878 + 51, 3);
    b.band8(bdf_band::b2g, 324 + 51, 4).band8(bdf_band::b6g, 878 + 51, 5);
    b.band8(bdf_band::b5g, 12940, 0x21).band8(bdf_band::b2g, 5584, 0x22);
    b.band8(bdf_band::b5g, 12346 + 189, 0x3C).band8(bdf_band::b2g, 5128 + 189, 0x2C);
    return b.build();
}

TEST_F(BdfFieldAccess, CommonAndBandFieldsAnswerTheirCommands)
{
    // The band comes from three places. 0x1164D and 0x1164E follow the PHY's capability flags (5
    // GHz on this board), 0x1160E, 0x1160F and 0x11615 follow the current channel, and 0x11680 and
    // 0x1165A take it as an argument: 0 is 5 GHz, 1 is 2.4 GHz, and for 0x11680 2 is 6 GHz. A zero
    // in band record byte 26 or 27 stands for the defaults 40 and 45.
    const struct {
        const char *what;
        uint16_t mhz;
        uint32_t id;
        std::vector<uint32_t> args;
        uint32_t want, want_blank; /* on the marked board; on a board of zeros */
    } rows[] = {
        {"common byte 25926 set", 5180, 0x11655, {0}, 1, 0},
        {"low nibble of 26640", 5180, 0x116C4, {0}, 0x5, 0},
        {"high nibble of 26640", 5180, 0x116C4, {1}, 0xA, 0},
        {"26640 set", 5180, 0x116C5, {}, 1, 0},
        {"common byte 399", 5180, 0x116CF, {0}, 0x33, 0},
        {"common byte 25928", 5180, 0x11737, {0}, 0x44, 0},
        {"bit 0 of 403", 5180, 0x11764, {}, 1, 0},
        {"RF settings byte 11 of PHY 0", 5180, 0x116D0, {0}, 0x5B, 0},
        {"RF capability byte 9 bit 4", 5180, 0x116D1, {0}, 1, 0},
        {"RF capability byte 9 bit 5", 5180, 0x1179C, {0}, 1, 0},
        {"no PHY 7", 5180, 0x116D0, {7}, 0, 0},
        {"band word of the PHY's 5 GHz band", 5180, 0x1164D, {0}, 0x2211, 0},
        {"band byte of the PHY's 5 GHz band", 5180, 0x1164E, {0}, 0x55, 0},
        {"band record byte 26 on 5 GHz", 5180, 0x1160E, {}, 12, 40},
        {"band record byte 26 of 0 on 2.4 GHz", 2412, 0x1160E, {}, 40, 40},
        {"band record byte 27 on 2.4 GHz", 2412, 0x1160F, {}, 13, 45},
        {"band record byte 27 on 6 GHz", 5955, 0x1160F, {}, 45, 45},
        {"ACR of 5 GHz", 2412, 0x11680, {0, 0}, 3, 0},
        {"ACR of 2.4 GHz", 2412, 0x11680, {0, 1}, 4, 0},
        {"ACR of 6 GHz", 2412, 0x11680, {0, 2}, 5, 0},
        {"ACR of no band", 2412, 0x11680, {0, 3}, 0, 0},
        {"one-point status of 5 GHz", 2412, 0x1165A, {0, 0}, 0x21, 0},
        {"one-point status of 2.4 GHz", 2412, 0x1165A, {0, 1}, 0x22, 0},
        {"one-point status of no band", 2412, 0x1165A, {0, 9}, 0, 0},
        {"power offset of the current band", 5180, 0x11615, {0}, 0x3C, 0},
        {"power offset on 2.4 GHz", 2437, 0x11615, {0}, 0x2C, 0},
    };
    for (const bool blank : {false, true}) {
        for (const auto &r : rows) {
            SCOPED_TRACE(testing::Message() << r.what << (blank ? ", blank board" : ""));
            // The board is built and installed again for each row, so no row depends on what an
            // earlier command left behind.
            use(blank ? bdf_builder(k_2g | k_5g | k_6g).build() : marked_board(k_2g | k_5g | k_6g));
            on_channel(r.mhz);
            EXPECT_EQ(send(r.id, r.args), blank ? r.want_blank : r.want);
        }
    }
    /* Without the PHY's band section its band fields are 0. */
    use(marked_board(k_2g));
    EXPECT_EQ(send(0x1164D, {0}), 0u);
    EXPECT_EQ(send(0x1164E, {0}), 0u);
}

TEST_F(BdfFieldAccess, TheRssiOffsetIsTheSubBandsByte)
{
    use(marked_board(k_2g | k_5g));
    // The pairs pin the edges that show: 4000 and 4001, 5000 and 5180, 5780 and 5785. Frequencies
    // past the last edge, such as 6115, stay in sub-band 7.
    const struct {
        uint32_t mhz, sub;
    } rows[] = {{2412, 0},
                {4000, 0},
                {4001, 1},
                {5000, 1},
                {5180, 2},
                {5210, 2},
                {5300, 3},
                {5480, 4},
                {5500, 5},
                {5745, 6},
                {5780, 6},
                {5785, 7},
                {6115, 7}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.mhz);
        uint8_t out = 0;
        // The command gives two results: it answers the sub-band and writes that sub-band's byte
        // to the output. For 5180 these are 2 and 0x72.
        EXPECT_EQ(send(0x11623, {r.mhz, hcaPtrWord(&out)}), r.sub);
        EXPECT_EQ(out, 0x70 + r.sub);
    }
}

TEST_F(BdfFieldAccess, AddressAnswersNameTheirPlaceOrNone)
{
    // Sections follow each other in the order 2.4, 5 and 6 GHz without gaps for absent ones. With
    // all three, 5 GHz starts at 63488 and 6 GHz at 122880; without 2.4 GHz, 5 GHz moves down to
    // 40960. The chip's records go by the command, which is why their rows are on a channel of
    // another band where possible, while 0x11652 goes by the current channel.
    const struct {
        const char *what;
        uint8_t mask;
        uint16_t mhz;
        uint32_t id;
        std::vector<uint32_t> args;
        uint32_t want; /* offset in the image; 0 none */
    } rows[] = {
        {"spur mitigation", k_2g, 2412, 0x11633, {0}, 27972},
        {"RF capability record", k_2g, 2412, 0x11729, {0}, 900},
        {"noise-floor segments", k_2g, 2412, 0x1172A, {0}, 27992},
        {"block 28792", k_2g, 2412, 0x1172B, {0}, 28792},
        {"band block on 2.4 GHz", k_2g | k_5g, 2412, 0x11652, {0}, 40960 + 5547},
        {"band block on 5 GHz", k_2g | k_5g, 5180, 0x11652, {0}, 63488 + 12903},
        {"band block without the section", k_2g, 5180, 0x11652, {0}, 0},
        {"pre-calibration data of 5 GHz", k_5g, 2412, 0x1162C, {0, 0}, 40960 + 12346},
        {"pre-calibration data of a band past three", k_5g, 2412, 0x1162C, {0, 3}, 0},
        {"the image's CTL data", k_5g, 2412, 0x117BF, {0}, 1036},
        {"the chip's board record", k_2g, 2412, 0x1175A, {}, 25964},
        {"the chip's 2.4 GHz record", k_2g | k_5g | k_6g, 5180, 0x1175B, {}, 40960 + 244},
        {"the chip's 5 GHz record", k_2g | k_5g | k_6g, 2412, 0x1175C, {}, 63488 + 704},
        {"the chip's 6 GHz record", k_2g | k_5g | k_6g, 2412, 0x1175D, {}, 122880 + 704},
        {"the chip's 5 GHz record first", k_5g, 5180, 0x1175C, {}, 40960 + 704},
        {"the chip's 6 GHz record without the section", k_2g | k_5g, 5180, 0x1175D, {}, 0},
        {"the chip's 2.4 GHz record without the section", k_5g | k_6g, 2412, 0x1175B, {}, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        use(bdf_builder(r.mask).build());
        on_channel(r.mhz);
        EXPECT_EQ(off(send(r.id, r.args)), r.want);
    }
    /* No image: no address at all. */
    phyrf_bdf_view_override(nullptr, 0);
    // The answers are compared raw here, since an offset from the image would mean nothing without
    // one.
    for (uint32_t id : {0x11633u, 0x11729u, 0x1172Au, 0x11652u, 0x1175Au, 0x1175Bu, 0x1175Cu, 0x1175Du})
        EXPECT_EQ(send(id, {0}), 0u) << std::hex << id;
}

TEST_F(BdfFieldAccess, OutputRequestsFillWhatTheyName)
{
    use(bdf_builder(k_2g | k_5g).chain_masks(0x3, 0x1).common8(26004, 0x61).common8(26005, 0x62).build());
    on_channel(2412);
    uint16_t a = 0xEEEE, b = 0xEEEE;
    // The first output gets mask 0x3 and the second 0x1, and the answer repeats the second.
    EXPECT_EQ(send(0x11613, {0, hcaPtrWord(&a), hcaPtrWord(&b)}), 0x1u);
    EXPECT_EQ(a, 0x3);
    EXPECT_EQ(b, 0x1);
    // The kind is the number of entries written to each output. With kind 1 the second entry keeps
    // 0xEEEE; with kind 2 both entries hold the same mask.
    for (const uint32_t kind : {1u, 2u}) {
        SCOPED_TRACE(kind);
        uint16_t x[2] = {0xEEEE, 0xEEEE}, y[2] = {0xEEEE, 0xEEEE};
        (void)send(0x11637, {0, hcaPtrWord(x), hcaPtrWord(y), kind, 0});
        EXPECT_EQ(x[0], 0x3);
        EXPECT_EQ(y[0], 0x1);
        EXPECT_EQ(x[1], kind == 1 ? 0xEEEE : 0x3);
        EXPECT_EQ(y[1], kind == 1 ? 0xEEEE : 0x1);
    }
    uint8_t two = 0, c4 = 0, c2 = 0;
    uint8_t pair[2] = {};
    (void)send(0x1163C, {0, hcaPtrWord(&two)});
    EXPECT_EQ(two, 2);
    (void)send(0x11683, {0, hcaPtrWord(&c4), hcaPtrWord(&c2)});
    EXPECT_EQ(c4, 4);
    EXPECT_EQ(c2, 2);
    phyrf_phy_ctx phy{};
    (void)send(0x1172E, {hcaPtrWord(&phy), hcaPtrWord(pair)});
    EXPECT_EQ(pair[0], 0x61);
    EXPECT_EQ(pair[1], 0x62);
    EXPECT_EQ(phy.phy_id, 0) << "the handle is not an output";
    // The array is longer than the 16 entries the command may clear, so the entry after the limit
    // shows an overrun. The first call clears three entries and must leave index 3 alone; the
    // second asks for 1000 and must stop after index 15.
    int16_t deltas[20];
    for (int16_t &d : deltas)
        d = 0x5555;
    EXPECT_EQ(send(0x1162D, {hcaPtrWord(deltas), 3}), 0u);
    EXPECT_EQ(deltas[2], 0);
    EXPECT_EQ(deltas[3], 0x5555);
    (void)send(0x1162D, {hcaPtrWord(deltas), 1000});
    EXPECT_EQ(deltas[15], 0);
    EXPECT_EQ(deltas[16], 0x5555) << "at most 16 deltas";
    /* The current transmit chain mask; a word naming no PHY gives 0. */
    phyrf_phy_ctx *phy0 = phyrf_GetPhyCtx(0);
    ASSERT_NE(phy0, nullptr);
    uint16_t was_tx = 0, was_rx = 0, tx = 0xEEEE;
    phyrf_reset_GetCurChanParams(phy0, &was_tx, &was_rx);
    // The transmit mask 0x2 differs from the receive mask 0x3, so an answer taken from the wrong
    // one fails. The earlier masks go back before the check.
    phyrf_reset_SetCurChanMasks(phy0, 0x2, 0x3);
    (void)send(0x11673, {hcaPtrWord(phy0), hcaPtrWord(&tx), 0});
    phyrf_reset_SetCurChanMasks(phy0, was_tx, was_rx);
    EXPECT_EQ(tx, 0x2);
    (void)send(0x11673, {0, hcaPtrWord(&tx), 0});
    EXPECT_EQ(tx, 0);
    // The four outputs are preset to 9, so the zeros of this blank board must have been written.
    // The answer is the address of the first RF settings record, at 26540.
    uint16_t four[4] = {9, 9, 9, 9};
    EXPECT_EQ(
        off(send(0x1177C, {0, hcaPtrWord(&four[0]), hcaPtrWord(&four[1]), hcaPtrWord(&four[2]), hcaPtrWord(&four[3])})),
        26540u);
    for (uint16_t f : four)
        EXPECT_EQ(f, 0);
}

TEST_F(BdfFieldAccess, TheCalibrationVersionStatusComparesTheBoardsVersion)
{
    // A board version of 0 gives status 0 and version 3 gives status 2. The software's own version
    // is not fixed by the test, which just checks that the preset 0xEE was replaced.
    const struct {
        uint16_t board;
        uint8_t status;
    } rows[] = {{0, 0}, {3, 2}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.board);
        use(bdf_builder(k_2g).common16(345, r.board).build());
        uint32_t sw = 0xEE;
        uint16_t board = 0xEEEE;
        uint8_t status = 0xEE;
        (void)send(0x11630, {hcaPtrWord(&sw), hcaPtrWord(&board), hcaPtrWord(&status)});
        EXPECT_EQ(board, r.board);
        EXPECT_EQ(status, r.status);
        EXPECT_NE(sw, 0xEEu) << "the software version is written";
    }
}

TEST_F(BdfFieldAccess, WritesIntoTheImageEndWithItsChecksum)
{
    use(bdf_builder(k_2g | k_5g).build());
    on_channel(5180);
    (void)send(0x11619, {0, 0xB7});
    // PHY 0's record starts at 26540 and the command sets its byte 6. The byte was 0 before, so
    // the checksum has to change with it for the xor to stay 0xFFFF.
    EXPECT_EQ(img_[26540 + 6], 0xB7);
    EXPECT_EQ(xor_all(), 0xFFFF);
    (void)send(0x1163D, {});
    EXPECT_EQ(img_[347], 1);
    EXPECT_EQ(img_[348], 1);
    EXPECT_EQ(xor_all(), 0xFFFF);
    /* A PHY past the records writes nothing. */
    const std::vector<uint8_t> before = img_;
    (void)send(0x11619, {7, 0x11});
    // The whole image is compared, checksum included, so neither a stray byte nor a needless
    // checksum update passes.
    EXPECT_EQ(img_, before);
    /* Without an image nothing is written and nothing fails. */
    phyrf_bdf_view_override(nullptr, 0);
    EXPECT_EQ(send(0x11619, {0, 0xB7}), 0u);
    EXPECT_EQ(send(0x1163D, {}), 0u);
}

TEST_F(BdfFieldAccess, TheAniSettingWriteTakesTheCurrentBandsKindOneByte)
{
    use(bdf_builder(k_2g | k_5g).build());
    for (const auto &[mhz, v] : {std::pair<uint16_t, uint8_t>{2412, 0xF3}, {5180, 0x1C}}) {
        SCOPED_TRACE(mhz);
        on_channel(mhz);
        (void)send(HCA_BDF_SET_ANI_SETTING_BYTE, {0, v});
        // The byte is read back as a signed number: 0xF3 is -13. The getter also goes by the
        // current band, so the channel set for the write has to stay in place for the read.
        EXPECT_EQ(phyrf_bdf_GetAniSettingByte(1), (int8_t)v);
        EXPECT_EQ(xor_all(), 0xFFFF);
    }
    /* The 2.4 GHz write stays when the 5 GHz byte is written. */
    on_channel(2412);
    EXPECT_EQ(phyrf_bdf_GetAniSettingByte(1), (int8_t)0xF3);
}

TEST_F(BdfFieldAccess, CalDbChannelListSettingsOfThePhysBandAndTheFactorySkip)
{
    struct {
        const char *name;
        uint16_t rf_flags; /* bit 0: 5 GHz, bit 1: 2.4 GHz */
        const char *flag_log, *repeat_log;
        uint8_t flag, repeat;
    } cases[] = {
        {"2.4 GHz", 2, "CALDB: chlistFlag from 2G BDF is : %d", "CALDB: chlist_repeat_count 2G: %d", 1, 3},
        {"5 GHz", 1, "CALDB: chlistFlag from 5G BDF is : %d", "CALDB: chlist_repeat_count 5G: %d", 1, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both sections are present with the flag set to 1 and differ in the repeat count, 3
        // against 2. The count and the log text show which section was read; the flag value alone
        // would not.
        bdf_builder b(k_2g | k_5g);
        b.rf_capability(c.rf_flags, 0);
        b.band8(bdf_band::b2g, 164, 1).band8(bdf_band::b2g, 165, 3);
        b.band8(bdf_band::b5g, 414, 1).band8(bdf_band::b5g, 415, 2);
        use(b.build());
        const uint32_t seq = log_records::mark();
        uint8_t flag = 0xEE, repeat = 0xEE;
        (void)send(HCA_BDF_GET_CAL_DB_CHANNEL_LIST_FLAG, {0, hcaPtrWord(&flag)});
        (void)send(HCA_BDF_GET_CAL_DB_CHANNEL_LIST_REPEAT, {0, hcaPtrWord(&repeat)});
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(repeat, c.repeat);
        EXPECT_EQ(log_records::of(seq, c.flag_log), (std::vector<std::vector<uint32_t>>{{c.flag}}));
        EXPECT_EQ(log_records::of(seq, c.repeat_log), (std::vector<std::vector<uint32_t>>{{c.repeat}}));
    }
    /* The factory test's skip of the regeneration, as it set it. */
    for (uint32_t skip : {1u, 0u}) {
        SCOPED_TRACE(skip);
        phyrf_caldb_SetSkipRegen(skip);
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(send(HCA_BDF_GET_FTM_CAL_DB_SKIP_REGEN, {}), skip);
        EXPECT_EQ(log_records::of(seq,
                                  skip != 0 ? "FTM CALDB: Skipping regeneration of CALDB:\n"
                                            : "FTM CALDB: NOT Skipping regeneration of CALDB:\n")
                      .size(),
                  1u);
    }
    phyrf_caldb_SetSkipRegen(0);
}

TEST_F(BdfFieldAccess, CcaRegionsAreKeptAndTheAcrSettingLoggedUnderTpcDebug)
{
    use(marked_board(k_2g | k_5g | k_6g));
    // The object is made here and called through bdfOp, not by a sent command, so that the regions
    // it keeps can be read from its fields.
    HcaHwComponentTrxKeld_Pellor_bdf bdf;
    bool handled = false;
    // 0x11762 takes the 2.4 GHz region first and the 5 GHz region second. The values differ, so a
    // swap would show.
    const uint32_t r6[1] = {3}, r25[2] = {1, 2};
    (void)bdf.bdfOp(0x11761, r6, &handled);
    (void)bdf.bdfOp(0x11762, r25, &handled);
    EXPECT_EQ(bdf.ccaRegion6G, 3);
    EXPECT_EQ(bdf.ccaRegion2G, 1);
    EXPECT_EQ(bdf.ccaRegion5G, 2);
    EXPECT_EQ(log_records::of(seq_, "ccaRegion6G: %d\n"), (std::vector<std::vector<uint32_t>>{{3}}));
    EXPECT_EQ(log_records::of(seq_, "ccaRegion2G: %d, ccaRegion5G: %d\n"),
              (std::vector<std::vector<uint32_t>>{{1, 2}}));

    const char *acr = "ACR : isG[2G=1,5G=0,6G=2]=%d, acrSetting=%d";
    // Bit 9 of the debug flags switches this log. The same command is sent with the bit clear and
    // then set, and exactly one record in the end proves that the first send logged nothing.
    phyrf_reset_GetDebugConfig()->flags &= ~(1u << 9);
    (void)send(0x11680, {0, 1});
    EXPECT_TRUE(log_records::of(seq_, acr).empty());
    phyrf_reset_GetDebugConfig()->flags |= 1u << 9;
    (void)send(0x11680, {0, 1});
    EXPECT_EQ(log_records::of(seq_, acr), (std::vector<std::vector<uint32_t>>{{1, 4}}));
}

}  // namespace

namespace {

class BdfChainConfigMode : public bdf_board_rig::BoardData {};

/* The chain configuration mode comes from the mode bits of the image's RF
 * capability record, whatever the record's address. */
TEST_F(BdfChainConfigMode, ComesFromTheBoardsRfCapabilityFlags)
{
    // The mode is the low two bits of the flags: 0x1011 gives 1, 0xFFFE gives 2, and 0x0100 gives
    // 0 because its set bit lies above them.
    const struct {
        uint16_t flags;
        uint32_t mode;
    } rows[] = {{0x0000, 0}, {0x0001, 1}, {0x0002, 2}, {0x0003, 3}, {0x1011, 1}, {0xFFFE, 2}, {0x0100, 0}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.flags);
        use(bdf_builder(k_2g | k_5g).rf_capability(r.flags, 0).build());
        EXPECT_EQ(phyrf_bdf_GetChainConfigMode(nullptr), r.mode);
    }
    phyrf_bdf_view_override(nullptr, 0);
    EXPECT_EQ(phyrf_bdf_GetChainConfigMode(nullptr), 0u) << "no image";
}

}  // namespace

namespace {

class BdfXtalCalValue : public bdf_board_rig::BoardData {};

/* The crystal trims the board keeps reach the crystal code's outputs, at
 * the PHY's place; a board that keeps none leaves the crystal code's own
 * settings. */
TEST_F(BdfXtalCalValue, TheBoardsTrimsAnswerUnlessItKeepsNone)
{
    // The pair is judged as a whole. A single zero is still a kept trim, so 0 and 5 are both
    // taken; the board counts as empty when both are 0 or both are 0xFFFF.
    const struct {
        const char *what;
        uint16_t in, out;
        bool taken;
    } rows[] = {{"both kept", 600, 200, true},
                {"one of them zero", 0, 5, true},
                {"both zero", 0, 0, false},
                {"both unset", 0xFFFF, 0xFFFF, false}};
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    ASSERT_NE(phy, nullptr);
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        use(bdf_builder(k_2g | k_5g).common16(26308, r.in).common16(26310, r.out).build());
        // Place 0 holds the values the crystal code starts from, 639 and 255, and must survive an
        // empty board. The 7s belong to other PHYs, so a write at the wrong place changes them.
        uint16_t in[3] = {639, 7, 7}, out[3] = {255, 7, 7};
        int32_t ppm = 12;
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(hcaTrxCmdSel_11639(hcaPtrWord(phy), 1, hcaPtrWord(in), hcaPtrWord(out), hcaPtrWord(&ppm), 0), 0u);
        EXPECT_EQ(in[0], r.taken ? r.in : 639);
        EXPECT_EQ(out[0], r.taken ? r.out : 255);
        EXPECT_EQ(in[1], 7) << "another PHY's place";
        EXPECT_EQ(ppm, 12);
        const auto logged = log_records::of(seq, "capIn - %d, capOut - %d");
        // The log line comes with a taken pair and stays away otherwise, so it can be used to tell
        // whether the board's trims were applied.
        if (r.taken)
            EXPECT_EQ(logged, (std::vector<std::vector<uint32_t>>{{r.in, r.out}}));
        else
            EXPECT_TRUE(logged.empty());
    }
    phyrf_bdf_view_override(nullptr, 0);
    // With no image the outputs keep their starting values, the same result as for a board whose
    // trims are empty. The ppm address is 0 in this call.
    uint16_t in[3] = {639}, out[3] = {255};
    (void)hcaTrxCmdSel_11639(hcaPtrWord(phy), 1, hcaPtrWord(in), hcaPtrWord(out), 0, 0);
    EXPECT_EQ(in[0], 639) << "no image";
    EXPECT_EQ(out[0], 255) << "no image";
}

}  // namespace
