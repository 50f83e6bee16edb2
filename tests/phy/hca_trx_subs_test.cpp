// The transceiver chip's configuration and coexistence sub-components,
// reached through processCmd of a transceiver object, over a recording
// chip layer: which chip-layer operations run with which input bytes, and
// what the commands answer.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "phy/hca_HwComponentTrx.h"
#include "phy/hca_HwComponentTrxKeld_Pellor_subs.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_ctx.h"
#include "platform/platform_init.h"
#include "tests/support/chip_rec_rig.h"
#include "tests/support/efuse_cells.h"
#include "tests/support/hca_rig.h"
#include "tests/support/log_records.h"

namespace {

using chip_rec_rig::call;
using chip_rec_rig::recording_chip;

class TrxSubs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // trx_ is a test object with just the sub-components it needs; the efuse tests add theirs.
        // It is not the registered transceiver, so a test that sends through the component's slot
        // has to put it there with hca_rig::slot_swap.
        trx_.config = new HcaHwComponentTrxKeld_Pellor_config;
        trx_.btcoex = new HcaHwComponentTrxKeld_Pellor_btcoex;
        // The sleep state and firmware mode are globals saved for TearDown, while
        // hcaPhyInactiveMask and hcaBtcoexLastOverride are simply reset to 0 there.
        saved_sleep_ = hcaChipSleepState;
        saved_mode_ = platform_get_fw_mode();
        hcaBtcoexLastOverride = 0;
    }
    void TearDown() override
    {
        hcaChipSleepState = saved_sleep_;
        hcaPhyInactiveMask = 0;
        platform_set_fw_mode(saved_mode_);
        hcaBtcoexLastOverride = 0;
    }
    uint32_t cmd(uint32_t id, std::vector<uint32_t> words)
    {
        // The length is in bytes, so two words give 8. An empty list sends a null pointer with
        // length 0. words is held by value and stays alive until processCmd returns.
        hcaCmdFrame f = {id, (uint32_t)(4 * words.size()), words.empty() ? nullptr : words.data()};
        return trx_.processCmd(&f);
    }
    static uint32_t phy0() { return hcaPtrWord(phyrf_GetPhyCtx(0)); }
    HcaHwComponentTrx trx_;
    recording_chip chip_;

private:
    uint8_t saved_sleep_ = 0, saved_mode_ = 0;
};

TEST_F(TrxSubs, ConfigurationCommandsThatTouchNoHardware)
{
    const struct {
        uint32_t id;
        uint32_t want;
    } rows[] = {{0x10005, 255},
                {0x10006, 1},
                {0x1000A, 1},
                {0x10002, 0},
                {0x1000D, HCA_CMD_UNKNOWN},
                {0x10010, HCA_CMD_UNKNOWN}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(cmd(r.id, {1, 2, 3, 4, 5}), r.want);
    }
    EXPECT_TRUE(chip_.calls.empty());
}

TEST_F(TrxSubs, TheRdlVersionComesFromOperation355)
{
    // The first output byte becomes the high byte: {3, 7} gives 0x0307.
    chip_.output[355] = {3, 7};
    EXPECT_EQ(cmd(0x10009, {}), 0x0307u);
    EXPECT_EQ(chip_.ids(), std::vector<uint32_t>{355});
    chip_.status[355] = PHYDEV_ABSENT;
    EXPECT_EQ(cmd(0x10009, {}), 0u) << "no handler: version 0";
}

TEST_F(TrxSubs, TheHardwareDtimLnaRunsOnlyOnItsSleepStates)
{
    // Operation 84 runs in states 0x80 and 0x84 but not in 0x81, and 85 runs in these three; 0x82
    // and 0x83 run neither. A non-zero inactive mask stops both even in state 0x80.
    const struct {
        uint8_t sleep;
        uint64_t inactive;
        std::vector<uint32_t> ids;
    } rows[] = {
        {0x80, 0, {84, 85}},
        {0x81, 0, {85}},
        {0x82, 0, {}},
        {0x83, 0, {}},
        {0x80, 1, {}},
        {0x84, 0, {84, 85}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.sleep);
        chip_.calls.clear();
        hcaChipSleepState = r.sleep;
        hcaPhyInactiveMask = r.inactive;
        const uint32_t mark = log_records::mark();
        EXPECT_EQ(cmd(0x10001, {0, phy0()}), 0u);
        EXPECT_EQ(chip_.ids(), r.ids);
        // The log line is expected in the rows without a chip call too.
        EXPECT_EQ(log_records::of(mark, "EnableHwDtimSlna: phyId = %d, chainMask = 0x%02x, SLNA_CTRL = %d").size(), 1u);
    }
}

TEST_F(TrxSubs, TheReceiveChainSwitchLogsAndRunsOperation29)
{
    // hcaTrxCmdSel_1177A sends through the registered transceiver, so trx_ has to take that slot
    // until s goes out of scope.
    hca_rig::slot_swap s(HCA_COMP_TRX, &trx_);
    const uint32_t mark = log_records::mark();
    // in_bytes sets how many input bytes the recorder keeps for an operation; here two, the chain
    // index and the enable value.
    chip_.in_bytes[29] = 2;
    EXPECT_EQ(hcaTrxCmdSel_1177A(phy0(), 2, 1, 1), 0u) << "kind 1 of the bdf selector sends 0x1000F";
    ASSERT_EQ(chip_.calls.size(), 1u);
    EXPECT_EQ(chip_.calls[0].id, 29u);
    EXPECT_EQ(chip_.calls[0].in[0], 2u);
    EXPECT_EQ(chip_.calls[0].in[1], 1u);
    EXPECT_EQ(log_records::of(mark, "RxChainSwitch chainIdx %d enableDisable %d"),
              (std::vector<std::vector<uint32_t>>{{2, 1}}));
}

TEST_F(TrxSubs, ValueForwardingCommandsReachTheOperationOfTheirKind)
{
    const struct {
        uint32_t id;
        std::vector<uint32_t> ids;
    } rows[] = {{0x10200, {187}},
                {0x10201, {186}},
                {0x10202, {185}},
                {0x10207, {180}},
                {0x1020B, {176}},
                {0x1020C, {}},
                {0x1020D, {175}},
                {0x1020E, {174}},
                {0x10210, {}}};
    for (uint32_t id : {174u, 175u, 176u, 177u, 178u, 179u, 180u, 185u, 186u, 187u})
        chip_.in_bytes[id] = 4;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.id);
        chip_.calls.clear();
        // The value reaches the chip least significant byte first, so 0x11223344 is recorded as 44
        // 33 22 11.
        EXPECT_EQ(cmd(r.id, {phy0(), 0x11223344}), 0u);
        EXPECT_EQ(chip_.ids(), r.ids);
        if (!r.ids.empty())
            EXPECT_EQ(chip_.calls[0].in, (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));
    }
    EXPECT_EQ(cmd(0x10211, {1}), 1u);
    EXPECT_EQ(cmd(0x10214, {1}), 255u);
}

TEST_F(TrxSubs, TheGainOverrideRunsOnceInFactoryModeOnly)
{
    hca_rig::slot_swap s(HCA_COMP_TRX, &trx_);
    // The command remembers the last override in hcaBtcoexLastOverride and skips a repeat: {2, 2}
    // gives one call, {2, 1} two.
    const struct {
        const char *what;
        uint8_t fw_mode, sleep;
        std::vector<uint8_t> modes;
        uint32_t calls;
    } rows[] = {
        {"factory mode, the same mode twice", 1, 0, {2, 2}, 1},
        {"factory mode, two modes", 1, 0, {2, 1}, 2},
        {"mission mode", 0, 0, {2, 2}, 0},
        {"registers asleep", 1, 0x80, {2}, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        chip_.calls.clear();
        // Without this reset the 2 left by the first row would make the second row's first command
        // a repeat, and its count would be 1, not 2.
        hcaBtcoexLastOverride = 0;
        platform_set_fw_mode(r.fw_mode);
        hcaChipSleepState = r.sleep;
        for (uint8_t m : r.modes)
            EXPECT_EQ(cmd(0x10212, {phy0(), m}), 0u);
        EXPECT_EQ(chip_.calls.size(), r.calls);
        for (const call &c : chip_.calls)
            EXPECT_EQ(c.id, 172u);
    }
    chip_.calls.clear();
    chip_.in_bytes[172] = 8;
    hcaBtcoexLastOverride = 0;
    hcaChipSleepState = 0;
    platform_set_fw_mode(1);
    (void)cmd(0x10212, {phy0(), 2});
    ASSERT_EQ(chip_.calls.size(), 1u);
    EXPECT_EQ(chip_.calls[0].in[5], 2u) << "the override value of mode 2";
}

}  // namespace

namespace {

using efuse_cells::fake_efuse;

TEST_F(TrxSubs, TheMacAddressComesFromTheFirstNonEmptyArea)
{
    trx_.efuse = new HcaHwComponentTrxKeld_Pellor_efuse;
    // Reads rise by six for each area tried: 6, 12, 18. The address cells are not contiguous: the
    // first area leaves out 1079 and the second 1071. In the last row only 1079 is filled, so the
    // three areas look empty and the answer is 0 after 18 reads.
    const struct {
        const char *what;
        std::vector<uint32_t> locations;
        uint32_t want;
        std::vector<uint8_t> mac;
        size_t reads;
    } rows[] = {
        {"the first area", {1077, 1078, 1080, 1081, 1082, 1083}, 1, {1, 2, 3, 4, 5, 6}, 6},
        {"the first area empty, the second holding it",
         {1070, 1072, 1073, 1074, 1075, 1076},
         1,
         {1, 2, 3, 4, 5, 6},
         12},
        {"only the third", {1064, 1065, 1066, 1067, 1068, 1069}, 1, {1, 2, 3, 4, 5, 6}, 18},
        {"the skipped location does not count", {1079}, 0, {0, 0, 0, 0, 0, 0}, 18},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        fake_efuse e;
        for (size_t i = 0; i < r.locations.size(); i++)
            e.cells[r.locations[i]] = (uint8_t)(i + 1);
        e.install(chip_);
        chip_.calls.clear();
        uint8_t mac[6] = {};
        EXPECT_EQ(cmd(0x1040B, {hcaPtrWord(mac), 6}), r.want);
        EXPECT_EQ(std::vector<uint8_t>(mac, mac + 6), r.mac);
        EXPECT_EQ(chip_.calls.size(), r.reads);
    }
    chip_.calls.clear();
    uint8_t mac[6] = {};
    EXPECT_EQ(cmd(0x1040B, {hcaPtrWord(mac), 5}), 0u);
    EXPECT_TRUE(chip_.calls.empty()) << "a length of 5 reads nothing";
}

TEST_F(TrxSubs, AnEfuseWriteCarriesItsBytesInTheRequest)
{
    trx_.efuse = new HcaHwComponentTrxKeld_Pellor_efuse;
    /* {offset, count, a source word, the bytes}. */
    chip_.in_bytes[144] = 13;
    chip_.status[144] = 0;
    const uint8_t data[3] = {0xAA, 0xBB, 0xCC};
    // The recorded input is 13 bytes: offset 0x10 and count 3 as four bytes each, low byte first,
    // then two zero bytes, then the three data bytes from index 10.
    EXPECT_EQ(cmd(0x10401, {0x10, 3, hcaPtrWord(data)}), 0u);
    ASSERT_EQ(chip_.calls.size(), 1u);
    EXPECT_EQ(chip_.calls[0].id, 144u);
    EXPECT_EQ(chip_.calls[0].in, (std::vector<uint8_t>{0x10, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0xAA, 0xBB, 0xCC}));
    /* More than the largest write, or bytes missing: refused untouched. */
    chip_.calls.clear();
    // data holds only three bytes, so a count of 257 must be refused before the source is read.
    EXPECT_EQ(cmd(0x10401, {0x10, 257, hcaPtrWord(data)}), 1u);
    EXPECT_EQ(cmd(0x10401, {0x10, 4, 0}), 1u);
    EXPECT_TRUE(chip_.calls.empty());
}

TEST_F(TrxSubs, CrystalTrimsPackIntoThreeBytesBehindTheGuards)
{
    trx_.efuse = new HcaHwComponentTrxKeld_Pellor_efuse;
    uint32_t ga = 0, gb = 0;
    // Fetches the two guard words that the trim commands compare; a read or write must pass both
    // back exactly.
    EXPECT_EQ(cmd(0x1040A, {0, hcaPtrWord(&ga), hcaPtrWord(&gb), 0}), 0u);
    // Operation 348 supplies ten bits and 346 nine, packed as 0x3FF | 0x1FF << 10 = 0x7FFFF, which
    // is FF FF 07 00 in memory. The record starts as 0xAA so that the zero top byte proves it was
    // written.
    chip_.output[348] = {0xFF, 0x03, 0, 0};
    chip_.output[346] = {0xFF, 0x01, 0, 0};
    uint8_t rec[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(cmd(0x10406, {phy0(), 1, ga, gb, hcaPtrWord(rec)}), 0u);
    EXPECT_EQ(std::vector<uint8_t>(rec, rec + 4), (std::vector<uint8_t>{0xFF, 0xFF, 0x07, 0x00}));

    chip_.calls.clear();
    chip_.in_bytes[347] = 4;
    chip_.in_bytes[345] = 4;
    chip_.status[345] = 9;
    // Unpacks the other way: the word is 0x051234, whose low ten bits are 0x234 for operation 347,
    // and the next nine, 0x051234 >> 10, are 0x144 for operation 345.
    uint8_t w[4] = {0x34, 0x12, 0x05, 0};
    EXPECT_EQ(cmd(0x10407, {phy0(), 1, ga, gb, hcaPtrWord(w)}), 9u) << "the last operation's result";
    EXPECT_EQ(chip_.calls, (std::vector<call>{{347, {0x34, 0x02, 0, 0}}, {345, {0x44, 0x01, 0, 0}}}));

    // One wrong guard is enough to refuse, whichever of the two it is, and neither trim operation
    // runs then.
    const struct {
        uint32_t a, b;
    } wrong[] = {{ga + 1, gb}, {ga, gb ^ 1}, {0, 0}};
    for (const auto &g : wrong) {
        chip_.calls.clear();
        EXPECT_EQ(cmd(0x10406, {phy0(), 1, g.a, g.b, hcaPtrWord(rec)}), HCA_CMD_UNKNOWN);
        EXPECT_EQ(cmd(0x10407, {phy0(), 1, g.a, g.b, hcaPtrWord(w)}), HCA_CMD_UNKNOWN);
        EXPECT_TRUE(chip_.calls.empty());
    }
}

}  // namespace
