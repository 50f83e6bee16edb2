// The board-data wrapper family's other members (the command each sends,
// with the caller's arguments, and the answer as it comes back) and the
// accessors that read the attached board data's band bytes, the
// calibration-done mask and the transceiver's noise offset.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hca.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_reset.h"
#include "phy/phyrf_steps.h"
#include "phy/phyrf_tpccal.h"
#include "phy/phyrf_trx.h"
#include "tests/support/bdf_attached.h"
#include "tests/support/bdf_pair.h"
#include "tests/support/hca_rig.h"
#include "tests/support/log_records.h"

namespace {

using bdf_attached::attached;
using bdf_pair::image;

/* A transceiver that keeps every frame's id and argument block, answers
 * per id (answer otherwise), and, for the ids in fill, writes the byte
 * into the location whose address is the block's first word (a selector's
 * out-argument). */
class trx_double final : public HcaHwComponent {
public:
    struct kept {
        uint32_t id;
        std::vector<uint8_t> block;
        uint32_t word(uint32_t i) const
        {
            uint32_t w = 0;
            if (block.size() >= 4 * (i + 1))
                memcpy(&w, &block[4 * i], 4);
            return w;
        }
    };
    std::vector<kept> frames;
    std::map<uint32_t, uint32_t> answers;
    std::map<uint32_t, uint8_t> fill;
    uint32_t answer = 0;
    /* Bytes read from the record whose address is the first word, for
     * the id record_id (the record travels by address). */
    uint32_t record_id = 0;
    std::vector<uint8_t> record;
    /* Runs on every frame before it is answered (a test's out-arguments). */
    std::function<void(const kept &)> on_frame;

    uint32_t processCmd(hcaCmdFrame *f) override
    {
        kept k{f->cmdId, {}};
        if (f->args != nullptr)
            k.block.assign(reinterpret_cast<const uint8_t *>(f->args),
                           reinterpret_cast<const uint8_t *>(f->args) + f->argBytes);
        const uint32_t w0 = k.word(0);
        auto fi = fill.find(f->cmdId);
        if (fi != fill.end() && w0 != 0)
            *hcaWordPtr<uint8_t>(w0) = fi->second;
        if (f->cmdId == record_id && w0 != 0)
            record.assign(hcaWordPtr<const uint8_t>(w0), hcaWordPtr<const uint8_t>(w0) + 4 * PHYRF_TRX_19622_K10_ARGS);
        if (on_frame)
            on_frame(k);
        frames.push_back(k);
        auto a = answers.find(f->cmdId);
        return a != answers.end() ? a->second : answer;
    }
    uint32_t queryPair(uint32_t, uint32_t *, uint32_t *) override { return 1; }
};

/* The frame the call sends alone, with the double in the transceiver's
 * slot (answering answer). */
trx_double::kept one_frame(const std::function<void()> &call, uint32_t answer = 0)
{
    trx_double trx;
    trx.answer = answer;
    hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
    call();
    EXPECT_EQ(trx.frames.size(), 1u);
    return trx.frames.empty() ? trx_double::kept{} : trx.frames[0];
}

TEST(BdfMembers, EachMemberSendsItsCommandWithTheCallersArguments)
{
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    ASSERT_NE(phy, nullptr);
    const uint32_t p = hcaPtrWord(phy);
    uint8_t out[4] = {};
    const struct {
        const char *name;
        std::function<void()> call;
        uint32_t id;
        std::vector<uint32_t> words; /* the block's leading words */
    } cases[] = {
        {"10E kind 1", [&] { (void)phyrf_TrxCmd10E_k1(phy, 0x21, 1); }, 0x10E18, {p, 0x21, 1}},
        {"1161F kind 0", [] { (void)phyrf_TrxCmd1161F_k0(5); }, 0x1161F, {0, 5}},
        {"1161F kind 1", [] { (void)phyrf_TrxCmd1161F_k1(5); }, 0x11620, {0, 5}},
        {"11646", [&] { (void)phyrf_TrxCmd11646(phy, 5180, 2, 3); }, 0x11646, {p}},
        {"11710", [&] { (void)phyrf_TrxCmd11710(phy, 5180, 2, 3); }, 0x11710, {p}},
        {"1176F", [&] { (void)phyrf_TrxCmd1176F(phy, 7, 8, 9); }, 0x1176F, {p, 7, 8, 9}},
        {"117B4", [&] { (void)phyrf_TrxCmd117B4(phy, 0x44); }, 0x117B4, {p, 0x44}},
        {"117B5 as 16 bits", [&] { (void)phyrf_TrxCmd117B5(phy, 1, 0x12345); }, 0x117B5, {p, 6, 0x2345}},
        {"117B5 as 8 bits", [&] { (void)phyrf_TrxCmd117B5(phy, 0, 0x12345); }, 0x117B5, {p, 7, 0x45}},
        {"19622 first argument 69", [&] { (void)phyrf_TrxCmd19622_k69(out); }, 0, {69, hcaPtrWord(out)}},
        {"196xx kind 8", [&] { (void)phyrf_TrxCmd196xx_k8(phy); }, 0x19608, {p}},
        {"calibration save", [&] { (void)phyrf_bdf_WriteCalSave(phy, out); }, 0x11745, {p, hcaPtrWord(out)}},
        {"board record kind 20", [&] { (void)phyrf_TrxCmd195xx_k20(phy, out); }, 0x19514, {p, hcaPtrWord(out)}},
        {"board record kind 17", [&] { (void)phyrf_TrxCmd195xx_k17(phy, out); }, 0x19511, {p, hcaPtrWord(out)}},
        {"board record kind 18", [&] { (void)phyrf_TrxCmd195xx_k18b(phy, out); }, 0x19512, {p, hcaPtrWord(out)}},
        {"board record kind 25", [&] { (void)phyrf_TrxCmd195xx_k25(phy, out); }, 0x19519, {p, hcaPtrWord(out)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const trx_double::kept k = one_frame(c.call);
        if (c.id != 0)
            EXPECT_EQ(k.id, c.id);
        for (uint32_t i = 0; i < c.words.size(); i++)
            EXPECT_EQ(k.word(i), c.words[i]) << "word " << i;
    }
    /* The members on a selector send what the selector sends for their
     * kind. */
    const struct {
        const char *name;
        std::function<void()> member, selector;
    } same[] = {
        {"ANI kind 10", [&] { (void)phyrf_TrxCmd1168F_k10(phy); }, [&] { (void)hcaTrxCmdSel_1168F(p, 10); }},
        {"ANI kind 7", [&] { (void)phyrf_TrxCmd1168F_k7(phy); }, [&] { (void)hcaTrxCmdSel_1168F(p, 7); }},
        {"ANI kind 4", [&] { (void)phyrf_TrxCmd1168F_k4(phy); }, [&] { (void)hcaTrxCmdSel_1168F(p, 4); }},
        {"ANI kind 3", [&] { (void)phyrf_TrxCmd1168F_k3(phy); }, [&] { (void)hcaTrxCmdSel_1168F(p, 3); }},
        {"19622 kind 3",
         [&] { (void)phyrf_TrxCmd19622_k69(out); },
         [&] { (void)hcaTrxCmdSel_19622(69, hcaPtrWord(out), 3); }},
        {"11607 kind 5", [&] { (void)phyrf_TrxCmd11607_k5(phy, 1, 2); }, [&] { (void)hcaTrxCmdSel_11607(p, 1, 2, 5); }},
    };
    for (const auto &c : same) {
        SCOPED_TRACE(c.name);
        const trx_double::kept a = one_frame(c.member), b = one_frame(c.selector);
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.block, b.block);
    }
    /* Each kind picks its own command. */
    std::vector<uint32_t> ani;
    for (auto f : {phyrf_TrxCmd1168F_k10, phyrf_TrxCmd1168F_k7, phyrf_TrxCmd1168F_k4, phyrf_TrxCmd1168F_k3})
        ani.push_back(one_frame([&] { (void)f(phy); }).id);
    for (uint32_t i = 0; i < ani.size(); i++)
        for (uint32_t j = i + 1; j < ani.size(); j++)
            EXPECT_NE(ani[i], ani[j]);
}

TEST(BdfMembers, AnswersComeBackUnchangedOrNarrowedToTheMembersType)
{
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    uint32_t u = 0;
    int32_t s = 0;
    (void)one_frame([&] { u = phyrf_TrxCmd1176F(phy, 0, 0, 0); }, 0xCAFE1234u);
    EXPECT_EQ(u, 0xCAFE1234u);
    (void)one_frame([&] { s = phyrf_TrxCmd117B5(phy, 1, 1); }, 0x1FEu);
    EXPECT_EQ(s, -2) << "the low byte as a signed byte";
    (void)one_frame([&] { s = phyrf_TrxCmd1168F_k3(phy); }, 0xF0u);
    EXPECT_EQ(s, -16);
    /* No transceiver: the selector's unknown-command answer. */
    hca_rig::slot_swap none(HCA_COMP_TRX, nullptr);
    EXPECT_EQ(phyrf_TrxCmd117B4(phy, 0), HCA_CMD_UNKNOWN);
    EXPECT_EQ(phyrf_GetDefaultPhyCtx(), phyrf_GetPhyCtx(0));
}

TEST(BdfMembers, ThePersistenceKindSendsNothingWithoutAContext)
{
    trx_double trx;
    trx.answer = 9;
    hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
    uint8_t buf[4] = {};
    EXPECT_EQ(phyrf_TrxCmd195xx_k25(nullptr, buf), 0u);
    EXPECT_TRUE(trx.frames.empty());
    EXPECT_EQ(phyrf_TrxCmd195xx_k25(phyrf_GetPhyCtx(0), buf), 9u);
}

TEST(BdfMembers, TheTwentyArgumentRecordTravelsByAddress)
{
    uint32_t args[PHYRF_TRX_19622_K10_ARGS];
    for (uint32_t i = 0; i < PHYRF_TRX_19622_K10_ARGS; i++)
        args[i] = 0x1000u + i * 3;
    trx_double trx;
    trx.answer = 0x77;
    hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
    trx.record_id = 0xFFFFFFFFu;
    /* The kind-10 command id is the selector's: learn it from the selector
     * itself, then read the record the member sends. */
    uint32_t probe[PHYRF_TRX_19622_K10_ARGS] = {};
    (void)hcaTrxCmdSel_19622(hcaPtrWord(probe), 0, 10);
    ASSERT_EQ(trx.frames.size(), 1u);
    trx.record_id = trx.frames[0].id;
    EXPECT_EQ(phyrf_TrxCmd19622_k10(args), 0x77u);
    ASSERT_EQ(trx.frames.size(), 2u);
    EXPECT_EQ(trx.frames[1].id, trx.record_id);
    ASSERT_EQ(trx.record.size(), sizeof args);
    EXPECT_EQ(memcmp(trx.record.data(), args, sizeof args), 0);
    EXPECT_EQ(phyrf_TrxCmd19622_k10(nullptr), 0u);
    EXPECT_EQ(trx.frames.size(), 2u) << "nothing sent without a record";
}

TEST(BdfMembers, TheCalibrationSaveSetsTheImagesChecksumAgain)
{
    image img(3, 4);
    img.b[500] ^= 0x5A; /* the bytes no longer match the stored checksum */
    attached a(img);
    ASSERT_EQ(phyrf_bdf_ChecksumGood(), 0u);
    uint8_t buf[8] = {};
    (void)one_frame([&] { (void)phyrf_bdf_WriteCalSave(phyrf_GetPhyCtx(0), buf); });
    EXPECT_EQ(phyrf_bdf_ChecksumGood(), 1u);
}

TEST(BdfMembers, TheKindOneRecordGivesItsWordAndByte)
{
    std::vector<uint8_t> rec(16384, 0xEE);
    rec[15152] = 0x34;
    rec[15153] = 0x92;
    rec[14676] = 0x5B;
    {
        trx_double trx;
        trx.answer = hcaPtrWord(rec.data());
        hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
        EXPECT_EQ(phyrf_bdf_GetRecord1Word(nullptr), 0x9234u);
        EXPECT_EQ(phyrf_bdf_GetRecord1Byte(phyrf_GetPhyCtx(0)), 0x5Bu);
        ASSERT_EQ(trx.frames.size(), 2u);
        EXPECT_EQ(trx.frames[0].id, 0x117BFu);
        EXPECT_EQ(trx.frames[0].word(0), hcaPtrWord(phyrf_GetPhyCtx(0))) << "the default PHY";
    }
    for (uint32_t none : {0u, HCA_CMD_UNKNOWN}) {
        trx_double trx;
        trx.answer = none;
        hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
        EXPECT_EQ(phyrf_bdf_GetRecord1Word(nullptr), 0u) << none;
        EXPECT_EQ(phyrf_bdf_GetRecord1Byte(nullptr), 0u) << none;
    }
}

TEST(BdfMembers, TheBeaconFactorIsWhatTheTransceiverFillsIntoThePresetByte)
{
    uint8_t io = 1;
    trx_double trx;
    hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
    EXPECT_EQ(phyrf_GetTrxParam18(phyrf_GetPhyCtx(0), &io, 0, 11), 1u) << "nothing filled: the preset byte";
    ASSERT_EQ(trx.frames.size(), 1u);
    EXPECT_EQ(trx.frames[0].id, 0x1163Cu);
    EXPECT_EQ(trx.frames[0].word(0), hcaPtrWord(&io));
    EXPECT_EQ(trx.frames[0].word(1), 11u);
    trx.fill[0x1163C] = 3;
    io = 1;
    EXPECT_EQ(phyrf_GetTrxParam18(phyrf_GetPhyCtx(0), &io, 1, 11), 3u);
    EXPECT_EQ(trx.frames[1].word(1), 0u) << "no rate";
    EXPECT_EQ(phyrf_GetTrxParam18(phyrf_GetPhyCtx(0), nullptr, 0, 11), 0u);
    EXPECT_EQ(trx.frames.size(), 2u);
}

TEST(BdfMembers, TheKindSixFieldAnswersForItsFlag)
{
    ASSERT_EQ(phyrf_trx_bdf_field_set(6, 1, 0x51), 1u);
    ASSERT_EQ(phyrf_trx_bdf_field_set(6, 0, 0x50), 1u);
    EXPECT_EQ(phyrf_bdf_TrxCmd116xx_k6(1), 0x51u);
    EXPECT_EQ(phyrf_bdf_TrxCmd116xx_k6_0(), 0x50u);
    EXPECT_EQ(phyrf_bdf_TrxCmd116xx_k6(2), 0u) << "a flag it has no field for";
    (void)phyrf_trx_bdf_field_set(6, 1, 0);
    (void)phyrf_trx_bdf_field_set(6, 0, 0);
}

class BdfBandBytes : public ::testing::Test {
protected:
    wal_channel saved_{};
    void SetUp() override { saved_ = phyrf_cs_state_get()->cur_chan; }
    void TearDown() override { phyrf_cs_state_get()->cur_chan = saved_; }
    static void on(uint16_t mhz) { phyrf_cs_state_get()->cur_chan.mhz = mhz; }
};

TEST_F(BdfBandBytes, CalibrationEnableAndHysteresisAreTheCurrentBandsBytes)
{
    constexpr uint32_t kCommon = 40960, k5gAfter2g = 63488;
    const struct {
        const char *name;
        uint32_t mask;
        uint16_t mhz;
        uint32_t section; /* where the band's section starts, 0: absent */
        uint32_t enable_at, hyst_at;
    } cases[] = {
        {"2.4 GHz", 7, 2437, kCommon, 78, 79},
        {"5 GHz after 2.4 GHz", 3, 5180, k5gAfter2g, 118, 119},
        {"5 GHz alone", 2, 5500, kCommon, 118, 119},
        {"6 GHz alone", 4, 5955, kCommon, 118, 119},
        {"6 GHz absent", 3, 5955, 0, 118, 119},
        {"2.4 GHz absent", 2, 2412, 0, 78, 79},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        image img(c.mask, 6);
        if (c.section != 0)
            img.u8(c.section + c.enable_at, 0xA7).u8(c.section + c.hyst_at, 12);
        attached a(img);
        on(c.mhz);
        EXPECT_EQ(phyrf_bdf_GetCalEnable(), c.section != 0 ? 0xA7u : 0u);
        EXPECT_EQ(phyrf_bdf_GetHysteresis(phyrf_GetPhyCtx(0)), c.section != 0 ? 12u : 0u);
    }
    on(2437);
    EXPECT_EQ(phyrf_bdf_GetCalEnable(), 0u) << "no image";
    EXPECT_EQ(phyrf_bdf_GetHysteresis(nullptr), 0u);
}

TEST_F(BdfBandBytes, TheCalDoneDumpLogsTheCurrentBandsBitsOrEveryBands)
{
    /* Band index b: 0 5 GHz, 1 2.4 GHz, 2 6 GHz; full point bit b, one
     * point 6 + b, receive gain 12 + b, noise floor 18 + b, crystal 31. */
    const uint32_t mask = 1u << 1 | 1u << 13 | 1u << 31 | 1u << 6 | 1u << 20;
    image img(7, 2);
    img.u32(393, mask);
    attached a(img);
    const char *summary = "phyrf_bdf_DumpCalDoneMask: fullPointCalDoneMask=%d onePointCalDoneMask=%d "
                          "rxGainCalDoneMask=%d  nfCalDoneMask=%d xtalCalDoneMask=%d";
    const char *head = "phyrf_bdf_DumpCalDoneMask: phyId - %d, cal done mask - 0x%lX";
    const struct {
        uint16_t mhz;
        std::vector<uint32_t> bits;
    } rows[] = {{2437, {1, 0, 1, 0, 1}}, {5180, {0, 1, 0, 0, 1}}, {6115, {0, 0, 0, 1, 1}}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.mhz);
        on(r.mhz);
        const uint32_t m = log_records::mark();
        phyrf_bdf_DumpCalDoneMask(nullptr);
        EXPECT_EQ(log_records::of(m, head), (std::vector<std::vector<uint32_t>>{{0, mask}}));
        EXPECT_EQ(log_records::of(m, summary), (std::vector<std::vector<uint32_t>>{r.bits}));
    }
    /* The detailed dump: the crystal bit and every band's bits. */
    ASSERT_EQ(phyrf_trx_bdf_field_set(13, 0, 1), 1u);
    const uint32_t m = log_records::mark();
    phyrf_bdf_DumpCalDoneMask(phyrf_GetPhyCtx(0));
    (void)phyrf_trx_bdf_field_set(13, 0, 0);
    EXPECT_TRUE(log_records::of(m, summary).empty());
    EXPECT_EQ(log_records::of(m, "xtalCalDoneMask=%d"), (std::vector<std::vector<uint32_t>>{{1}}));
    EXPECT_EQ(log_records::of(m,
                              "phyrf_bdf_DumpCalDoneMask: fullPointCalDoneMask5G=%d fullPointCalDoneMask2G=%d "
                              "fullPointCalDoneMask6G=%d onePointCalDoneMask5G=%d onePointCalDoneMask2G=%d "
                              "onePointCalDoneMask6G=%d"),
              (std::vector<std::vector<uint32_t>>{{0, 1, 0, 1, 0, 0}}));
    EXPECT_EQ(log_records::of(m,
                              "phyrf_bdf_DumpCalDoneMask: rxGainCalDoneMask5G=%d rxGainCalDoneMask2G=%d "
                              "rxGainCalDoneMask6G=%d nfCalDoneMask5G=%d nfCalDoneMask2G=%d nfCalDoneMask6G=%d"),
              (std::vector<std::vector<uint32_t>>{{0, 1, 0, 0, 0, 1}}));
}

TEST(BdfMembers, TheNoiseOffsetAddsTheTransceiversByteAndTheModesBandwidthTerm)
{
    phyrf_reset_struct *rs = phyrf_reset_struct_get();
    const uint32_t saved = rs->resetFlags;
    const struct {
        const char *name;
        uint32_t mode, flags;
        int32_t term;
    } cases[] = {
        {"a +3 mode", 6, 3, 3},
        {"another +3 mode", 12, 0, 3},
        {"a +6 mode", 10, 3, 6},
        {"another +6 mode", 13, 0, 6},
        {"flag bit 0", 0, 1, -3},
        {"flag bit 1", 0, 2, -6},
        {"both flags: bit 0", 0, 3, -3},
        {"no flags", 0, 0, 0},
        {"mode 14 with bit 0", 14, 1, -3},
        {"a mode past the masks", 40, 0, 0},
    };
    trx_double trx;
    hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
    trx.fill[0x11623] = 90;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rs->resetFlags = c.flags;
        EXPECT_EQ(phyrf_bdf_GetNoiseOffset(-20, c.mode), 90 - 20 + c.term - 96);
    }
    trx.fill.clear();
    rs->resetFlags = 0;
    EXPECT_EQ(phyrf_bdf_GetNoiseOffset(5, 0), 5 - 96) << "no byte filled: offset 0";
    rs->resetFlags = saved;
}

TEST(BdfMembers, FrequencyBinsBecomeMegahertzOfTheirBand)
{
    const uint8_t bins[] = {12, 0, 255, 36, 1};
    const struct {
        uint32_t band;
        std::vector<uint16_t> mhz;
    } rows[] = {{1, {2312, 0, 255, 2336, 2301}}, {0, {4860, 0, 255, 4980, 4805}}, {2, {5960, 0, 255, 6080, 5905}}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.band);
        std::vector<uint16_t> out(6, 0xBEEF);
        EXPECT_EQ(phyrf_bdf_CopyFreqBins(bins, out.data(), r.band, 5), 5u);
        EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.begin() + 5), r.mhz);
        EXPECT_EQ(out[5], 0xBEEFu) << "no more than count";
    }
    uint16_t out[1] = {7};
    EXPECT_EQ(phyrf_bdf_CopyFreqBins(bins, out, 3, 1), 0u);
    EXPECT_EQ(out[0], 7u);
    EXPECT_EQ(phyrf_bdf_CopyFreqBins(nullptr, out, 1, 1), 0u);
    EXPECT_EQ(phyrf_bdf_CopyFreqBins(bins, nullptr, 1, 1), 0u);
}

TEST_F(BdfBandBytes, AngleOfArrivalDataIsTheStoredSeriesElseTheTransceiversForTheCurrentChannel)
{
    on(5500);
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    ASSERT_NE(phy, nullptr);
    const uint16_t trx_phase[3] = {0x101, 0x202, 0x303}, trx_gain[3] = {0x1A3, 0x2B4, 0x3C5};
    uint32_t trx_count = 3;
    trx_double trx;
    hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
    /* The block: {PHY, MHz:16, index:8, out phase, out count, out gain}. */
    bool fill = false;
    trx.on_frame = [&](const trx_double::kept &k) {
        if (k.id != 0x11792 || !fill)
            return;
        *hcaWordPtr<uint32_t>(k.word(2)) = hcaPtrWord(trx_phase);
        *hcaWordPtr<uint32_t>(k.word(3)) = trx_count;
        *hcaWordPtr<uint32_t>(k.word(4)) = hcaPtrWord(trx_gain);
    };
    const uint16_t *ph = nullptr, *gn = nullptr;
    uint32_t n = 9;
    uint32_t m = log_records::mark();
    EXPECT_EQ(phyrf_bdf_DisplayAoaEvt(phy, 1, &ph, &n, &gn), 0u) << "the transceiver has none";
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(log_records::of(m, "DISPLAY_AOA_DATA freq %u"), (std::vector<std::vector<uint32_t>>{{5500}}));
    ASSERT_EQ(trx.frames.size(), 1u);
    EXPECT_EQ(trx.frames[0].id, 0x11792u);
    EXPECT_EQ(trx.frames[0].word(0), hcaPtrWord(phy));
    EXPECT_EQ(trx.frames[0].word(1), 5500u | 1u << 16) << "MHz and index";
    fill = true;
    EXPECT_EQ(phyrf_bdf_DisplayAoaEvt(phy, 1, &ph, &n, &gn), 1u);
    EXPECT_EQ(ph, trx_phase);
    EXPECT_EQ(gn, trx_gain);
    EXPECT_EQ(n, 3u);
    uint32_t a = 0, b = 0;
    phyrf_bdf_GetAoaGain(phy, &a, &b);
    EXPECT_EQ(a, 4u * 0xA3u);
    EXPECT_EQ(b, 4u * 0xA3u);
    trx_count = 100000;
    EXPECT_EQ(phyrf_bdf_DisplayAoaEvt(phy, 0, &ph, &n, &gn), 1u);
    EXPECT_EQ(n, PHYRF_BDF_AOA_VALUES) << "a count past the series' room is its room";
    /* A stored series answers without asking the transceiver. */
    const uint16_t phase[2] = {7, 8}, gain[2] = {9, 10};
    ASSERT_EQ(phyrf_bdf_aoa_set(0, 0, phase, gain, 2), 1u);
    const size_t sent = trx.frames.size();
    EXPECT_EQ(phyrf_bdf_DisplayAoaEvt(phy, 0, &ph, &n, &gn), 1u);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(ph[1], 8u);
    EXPECT_EQ(trx.frames.size(), sent);
    ASSERT_EQ(phyrf_bdf_aoa_set(0, 0, nullptr, nullptr, 0), 1u);
    /* An index or PHY out of range asks nothing and logs nothing. */
    m = log_records::mark();
    phyrf_phy_ctx other{};
    other.phy_id = PHYRF_BDF_AOA_PHYS;
    EXPECT_EQ(phyrf_bdf_DisplayAoaEvt(phy, 2, &ph, &n, &gn), 0u);
    EXPECT_EQ(phyrf_bdf_DisplayAoaEvt(&other, 0, &ph, &n, &gn), 0u);
    EXPECT_EQ(phyrf_bdf_DisplayAoaEvt(nullptr, 0, &ph, &n, &gn), 0u);
    EXPECT_EQ(trx.frames.size(), sent);
    EXPECT_TRUE(log_records::of(m, "DISPLAY_AOA_DATA freq %u").empty());
    fill = false;
    phyrf_bdf_GetAoaGain(phy, &a, &b);
    EXPECT_EQ(a + b, 0u) << "no gain from the transceiver";
    phyrf_bdf_GetAoaGain(nullptr, nullptr, nullptr);
}

TEST(BdfMembers, TheLockedCommandGoesUnderThePhyAccessMutex)
{
    trx_double trx;
    hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
    std::vector<uint32_t> held;
    trx.on_frame = [&](const trx_double::kept &) { held.push_back(phyrf_CalMutexHeld()); };
    (void)phyrf_TrxCmd10E07Locked(phyrf_GetPhyCtx(0));
    EXPECT_EQ(phyrf_CalMutexHeld(), 0u) << "released after the command";
    /* A caller that holds it keeps it. */
    phyrf_LockCalMutex();
    (void)phyrf_TrxCmd10E07Locked(phyrf_GetPhyCtx(0));
    const uint32_t still = phyrf_CalMutexHeld();
    phyrf_UnlockCalMutex();
    EXPECT_EQ(still, 1u);
    EXPECT_EQ(held, (std::vector<uint32_t>{1, 1}));
    ASSERT_EQ(trx.frames.size(), 2u);
    EXPECT_EQ(trx.frames[0].id, 0x10E07u);
}

TEST(BdfMembers, ACustomBoardFlagIsItsBitOfTheBoardDatasFlagWord)
{
    /* The board data's four custom flag words start at byte 26087. */
    constexpr uint32_t kFlagsAt = 26087;
    hca_rig::components_lay();
    image img(3, 8);
    img.u32(kFlagsAt, 0x80000001u).u32(kFlagsAt + 4, 0x100u).u32(kFlagsAt + 12, 0x40000000u);
    attached a(img);
    const struct {
        uint32_t bit, on;
    } cases[] = {{0, 1}, {31, 1}, {1, 0}, {40, 1}, {41, 0}, {126, 1}, {127, 0}, {128, 0}, {0xFFFFFFFFu, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bit);
        const uint32_t m = log_records::mark();
        EXPECT_EQ(phyrf_bdf_CustBoardFlag(c.bit), c.on);
        EXPECT_EQ(log_records::of(m, "CustBoardSpecificFlags : flagBitNum %d flag_enabled %d"),
                  (std::vector<std::vector<uint32_t>>{{c.bit, c.on}}));
    }
    hca_rig::slot_swap none(HCA_COMP_TRX, nullptr);
    EXPECT_EQ(phyrf_bdf_CustBoardFlag(0), 0u) << "no transceiver";
    hca_rig::components_lay();
}

TEST(BdfMembers, TheTargetRateToPowerTableCommandsAnswerIsLogged)
{
    trx_double trx;
    trx.answer = 3;
    hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
    const uint32_t m = log_records::mark();
    EXPECT_EQ(phyrf_bdf_SetTgtR2PTable(phyrf_GetPhyCtx(0)), 3u);
    ASSERT_EQ(trx.frames.size(), 1u);
    EXPECT_EQ(trx.frames[0].id, 0x11780u);
    EXPECT_EQ(trx.frames[0].word(0), hcaPtrWord(phyrf_GetPhyCtx(0)));
    EXPECT_EQ(log_records::of(m, "SETTGTR2PTABLE return status %d\n"), (std::vector<std::vector<uint32_t>>{{3}}));
}

}  // namespace

namespace {

/* The versions by kind: 3 the meta bytes at 397-398, 2 the template's
 * major and minor at 400-401, both read back as written and logged; kind
 * 1 and the others only log, and read back as no version (255).  No
 * checksum update follows a write. */
TEST(BdfMembers, VersionsOfKindsThreeAndTwoAreTheirBytesTheOthersOnlyLog)
{
    const struct {
        uint32_t kind;
        uint32_t at; /* 0: not stored */
        const char *set_log, *get_log;
        std::vector<uint32_t> set_args, get_args;
    } cases[] = {
        {3, 397, "phyrf_Set_BDFVersion: meta: %u", "phyrf_Get_BDFVersion: meta: %u", {0x0A05}, {0x0A05}},
        {2,
         400,
         "phyrf_Set_BDFVersion: major: %d, minor : %d",
         "phyrf_Get_BDFVersion: SW major : %d , SW minor : %d",
         {5, 10},
         {5, 10}},
        {1,
         0,
         "phyrf_Set_BDFVersion: setting BDF tpl ver.",
         "phyrf_Get_Versiondetails: Functionality unavailable now ",
         {},
         {}},
        {4,
         0,
         "phyrf_Set_BDFVersion: Feature support unavailable",
         "phyrf_Set_BDFVersion: Feature support unavailable",
         {},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        image img(1, 3);
        attached a(img);
        const std::vector<uint8_t> before = img.b;
        const uint8_t bytes[2] = {5, 10};
        uint32_t mark = log_records::mark();
        phyrf_Set_BDFVersion(bytes, c.kind);
        const auto set_rows = log_records::of(mark, c.set_log);
        ASSERT_EQ(set_rows.size(), 1u);
        EXPECT_EQ(set_rows[0], c.set_args);
        std::vector<uint8_t> want = before;
        if (c.at != 0)
            want[c.at] = 5, want[c.at + 1] = 10;
        EXPECT_EQ(img.b == want, true) << "only the kind's bytes change, the checksum stays";
        uint8_t block[PHYRF_BDF_VER_BLOCK] = {};
        mark = log_records::mark();
        phyrf_Get_BDFVersion(c.kind, block);
        const auto get_rows = log_records::of(mark, c.get_log);
        ASSERT_EQ(get_rows.size(), 1u);
        EXPECT_EQ(get_rows[0], c.get_args);
        EXPECT_EQ(block[0], c.at != 0 ? 5u : (uint32_t)PHYRF_BDF_VER_NONE);
        if (c.at != 0)
            EXPECT_EQ(block[1], 10u);
    }
}

/* The board's calibration version is the transceiver's when it has one
 * (bytes 345-346, logged); a zero version leaves the bytes and says why. */
TEST(BdfMembers, TheBoardCalibrationVersionIsTheTransceiversUnlessItIsZero)
{
    const struct {
        uint32_t answer;
        uint32_t want;
        const char *log;
        std::vector<uint32_t> args;
    } cases[] = {
        {0x0203, 0x0203, "phyrf_bdf_SetBoardCalVersion: New CalVersion %d is programmed", {0x0203}},
        {0x70009, 0x0009, "phyrf_bdf_SetBoardCalVersion: New CalVersion %d is programmed", {0x0009}},
        {0,
         0x1111,
         "phyrf_bdf_SetBoardCalVersion: SwCalVersion is zero, if MergeBDF() not executed due to NO-caldata in the "
         "board.",
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        image img(1, 4);
        img.b[345] = 0x11, img.b[346] = 0x11;
        attached a(img);
        trx_double trx;
        trx.answers[0x1162F] = c.answer;
        hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
        const uint32_t m = log_records::mark();
        phyrf_bdf_SetBoardCalVersion(phyrf_GetPhyCtx(0));
        ASSERT_EQ(trx.frames.size(), 1u);
        EXPECT_EQ(trx.frames[0].id, 0x1162Fu);
        EXPECT_EQ((uint32_t)(img.b[345] | img.b[346] << 8), c.want);
        EXPECT_EQ(log_records::of(m, c.log), (std::vector<std::vector<uint32_t>>{c.args}));
    }
}

}  // namespace
