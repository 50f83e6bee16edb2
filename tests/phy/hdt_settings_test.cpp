// The register-level default tables as a reset or channel switch runs
// them: the order in which the chip layer and the component objects see a
// profile's settings, the rerun masks in mission and factory-test mode,
// the per-profile overrides, and what single settings do with the
// platform not started, in force-gain mode, with the reset flags that skip
// the WSI set-up, on the regulatory edge channels and as standalone
// calibrations.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "phy/phyrf/phyrf_cal_sm_v3.h"
#include "phy/phyrf_bdf_view.h"
#include "phy/phyrf_steps.h"
#include "platform/platform_init.h"
#include "tests/support/bdf_pair.h"
#include "tests/support/hds_rig.h"
#include "tests/support/log_records.h"
#include "tests/support/phydev_rig.h"

namespace {

using hds_rig::api_calls;
using hds_rig::api_ids;

std::vector<uint32_t> step_kinds()
{
    std::vector<uint32_t> out;
    const phyrf_step_journal *j = phyrf_step_journal_get();
    for (uint32_t i = 0; i < j->n && i < PHYRF_STEP_JOURNAL; i++)
        out.push_back(j->c[i].kind);
    return out;
}

/* The transceiver frames of the settings: the board-record queries that
 * the input record's bind sends while the board id is still unknown
 * (0x11724 to 0x11727, 0x1175A to 0x1175D) are left out, since whether one
 * is sent depends on what the shared input record learned before. */
std::vector<uint32_t> trx_frames()
{
    std::vector<uint32_t> out;
    const hcaJournal *j = hcaJournalGet(HCA_COMP_TRX);
    for (uint32_t i = 0; i < j->n && i < HCA_JOURNAL_FRAMES; i++) {
        const uint32_t id = j->f[i].cmdId;
        const bool board_query = (id >= 0x11724u && id <= 0x11727u) || (id >= 0x1175Au && id <= 0x1175Du);
        if (!board_query)
            out.push_back(id);
    }
    return out;
}

bool logged(uint32_t mark, const std::string &fmt)
{
    const std::vector<std::string> f = log_records::formats(mark);
    return std::find(f.begin(), f.end(), fmt) != f.end();
}

class HdtSettings : public phydev_rig::fixture {
protected:
    void SetUp() override
    {
        phydev_rig::fixture::SetUp();
        saved_started_ = platformStarted;
        platformStarted = 1;
        platform_set_fw_mode(0);
        hds_rig::lay(true);
        phydev_ops_install(hds_rig::api_recorders());
        clear();
    }
    void TearDown() override
    {
        phydev_ops_install(nullptr);
        platform_set_fw_mode(0);
        platformStarted = saved_started_;
        hds_rig::lay();
        phydev_rig::fixture::TearDown();
    }
    void clear()
    {
        api_calls().clear();
        *hcaJournalGet(HCA_COMP_BB) = hcaJournal{};
        *hcaJournalGet(HCA_COMP_TRX) = hcaJournal{};
        phyrf_step_journal_get()->n = 0;
        mark_ = log_records::mark();
    }
    /* Runs setting id's operation alone on PHY 0's input. */
    uint32_t setting(uint32_t id)
    {
        hdsHdtOp op = reinterpret_cast<hdsHdtOp>(phyrf_hds_hdtSettings[id].handler);
        EXPECT_NE(op, nullptr) << "setting " << id;
        return op != nullptr ? op(phyrf_GetPhyCtx(0), &in_.in) : 0u;
    }
    phyrf_hdt_fields &fields() { return *phyrf_hdt_fields_get(); }
    wal_channel &chan() { return phyrf_cs_state_get()->cur_chan; }
    phydev_rig::input in_;
    uint8_t saved_started_ = 0;
    uint32_t mark_ = 0;
};

TEST_F(HdtSettings, AResetProfileTouchesTheChipLayerAndTheBasebandInItsOrder)
{
    hds_rig::run(0);
    /* Setting 2's M3 start finds the model's M3 not running (API 227) and
     * starts its clock (API 225); the baseband's post-reset steps save the
     * ANI defaults (154 twice, 150). */
    const std::vector<uint32_t> want = {227, 225, 254, 253, 252, 251, 249, 250, 248, 245, 247, 244, 242, 240, 238, 237,
                                        236, 234, 233, 371, 229, 94,  93,  228, 92,  154, 154, 150, 243, 204, 88};
    EXPECT_EQ(api_ids(), want);
    const std::vector<uint32_t> bb = hds_rig::bb_frames();
    ASSERT_GE(bb.size(), 5u);
    /* Before the first API: the input refresh and get and setting 2's PCSS
     * selector (its default command); before the reset's first API also
     * the 0x54B reset command. */
    ASSERT_GE(api_calls().size(), 3u);
    EXPECT_EQ(std::vector<uint32_t>(bb.begin(), bb.begin() + api_calls().front().bb_frames_before),
              (std::vector<uint32_t>{0x53A, 0x539, 0x1122}));
    EXPECT_EQ(std::vector<uint32_t>(bb.begin(), bb.begin() + api_calls()[2].bb_frames_before),
              (std::vector<uint32_t>{0x53A, 0x539, 0x1122, 0x54B}));
    /* 0x53C comes right after API 92, before API 243. */
    const auto at92 = std::find_if(api_calls().begin(), api_calls().end(), [](auto &c) { return c.id == 92; });
    ASSERT_NE(at92, api_calls().end());
    ASSERT_LT(at92->bb_frames_before, bb.size());
    EXPECT_EQ(bb[at92->bb_frames_before], 0x53Cu);
    /* The records the settings hand over. */
    const auto rec = [](uint32_t id) {
        for (const auto &c : api_calls())
            if (c.id == id)
                return c.a1;
        return std::vector<uint8_t>{0xEE};
    };
    EXPECT_EQ(rec(371), (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(rec(243), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(rec(204), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(rec(228), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(HdtSettings, TheWarmResetAndScanProfilesRunTheirOwnLists)
{
    hds_rig::run(2);
    const std::vector<uint32_t> bb = hds_rig::bb_frames();
    ASSERT_FALSE(api_calls().empty());
    EXPECT_EQ(api_calls().front().id, 369u);
    const uint32_t before = api_calls().front().bb_frames_before;
    ASSERT_GE(before, 4u);
    EXPECT_EQ(std::vector<uint32_t>(bb.begin() + 2, bb.begin() + before), (std::vector<uint32_t>{0x548, 0x549}));

    clear();
    hds_rig::run(30);
    EXPECT_EQ(api_ids(), (std::vector<uint32_t>{247, 229}));
    EXPECT_EQ(step_kinds(), (std::vector<uint32_t>{PHYRF_STEP_RESET_STEP, PHYRF_STEP_TPC_ENABLE_CLPC}));
    EXPECT_EQ(trx_frames(), (std::vector<uint32_t>{0x10801, 0x1163B}));

    clear();
    hds_rig::run(27);
    EXPECT_TRUE(api_ids().empty());
    EXPECT_EQ(step_kinds(), (std::vector<uint32_t>{PHYRF_STEP_CAL_DPD}));
    /* A profile without a list touches nothing. */
    clear();
    hds_rig::run(5);
    EXPECT_TRUE(api_ids().empty());
    EXPECT_TRUE(step_kinds().empty());
}

TEST_F(HdtSettings, TheFactoryTestSettingRerunsOnlyInFactoryTestMode)
{
    const struct {
        uint32_t ftm;
        uint32_t runs_of_204;
    } cases[] = {{0, 0}, {1, 1}};
    for (const auto &c : cases) {
        hds_rig::lay(true);
        phydev_ops_install(hds_rig::api_recorders());
        hds_rig::run(0);
        clear();
        platform_set_fw_mode(c.ftm ? 1 : 0);
        hds_rig::run(0, 2437, 1, 0, c.ftm);
        const std::vector<uint32_t> ids = api_ids();
        EXPECT_EQ((uint32_t)std::count(ids.begin(), ids.end(), 204u), c.runs_of_204) << "ftm " << c.ftm;
        /* Every other setting of the list runs again. */
        EXPECT_EQ((uint32_t)std::count(ids.begin(), ids.end(), 254u), 1u);
        platform_set_fw_mode(0);
    }
    /* Inserted by hand, the factory-test-only settings do nothing in
     * mission mode and reach the chip layer in factory-test mode. */
    clear();
    EXPECT_EQ(setting(4), 1u);
    EXPECT_EQ(setting(40), 1u);
    EXPECT_TRUE(api_ids().empty());
    platform_set_fw_mode(1);
    setting(4);
    setting(40);
    EXPECT_EQ(api_ids(), (std::vector<uint32_t>{318, 39, 102}));
    EXPECT_EQ(api_calls()[2].a1, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
}

TEST_F(HdtSettings, BeforeThePlatformStartsTheGuardedSettingsCallNothing)
{
    platformStarted = 0;
    for (uint32_t id : {45u, 46u, 47u, 48u, 49u,  50u,  54u,  55u,  56u,  66u, 67u,
                        68u, 69u, 71u, 74u, 121u, 123u, 124u, 143u, 164u, 169u}) {
        clear();
        phyrf_hds_SetContext(0, 0, 2437, 1, 0);
        EXPECT_EQ(setting(id), 1u) << id;
        EXPECT_TRUE(api_ids().empty()) << id;
        EXPECT_TRUE(step_kinds().empty()) << id;
        EXPECT_TRUE(trx_frames().empty()) << id;
        EXPECT_TRUE(hds_rig::bb_frames().empty()) << id;
    }
}

TEST_F(HdtSettings, InForceGainModeTheTpcSettingsOnlyLogTheirSkips)
{
    chan().flags |= 0x400u;
    const struct {
        uint32_t id;
        const char *text;
    } cases[] = {{45, "HdtPreTpc: Skipping in force gain mode"},
                 {46, "HdtTpcClpcMode: Skipping in force gain mode"},
                 {47, "HdtTpcPlutAlut: Skipping in force gain mode"},
                 {48, "HdtTpcEnableClpc: Skipping in force gain mode"},
                 {49, "HdtTpcGlut: Skipping in force gain mode"}};
    for (const auto &c : cases) {
        clear();
        EXPECT_EQ(setting(c.id), 1u);
        EXPECT_TRUE(logged(mark_, c.text)) << c.id;
        EXPECT_TRUE(step_kinds().empty() || step_kinds() == std::vector<uint32_t>{PHYRF_STEP_TPC_MODE}) << c.id;
        EXPECT_TRUE(trx_frames().empty()) << c.id;
    }
    /* Without force gain the same settings run their TPC steps. */
    chan().flags &= ~0x400u;
    chan().flags |= 0x8u;
    clear();
    for (uint32_t id : {45u, 46u, 49u, 48u})
        setting(id);
    EXPECT_EQ(
        step_kinds(),
        (std::vector<uint32_t>{
            PHYRF_STEP_TPC_PRE, PHYRF_STEP_TPC_SET_CLPC_MODE, PHYRF_STEP_TPC_GLUT_UPDATE, PHYRF_STEP_TPC_ENABLE_CLPC}));
    EXPECT_EQ(fields().tpc_status & (1u << 9), 1u << 9);
}

TEST_F(HdtSettings, ResetFlagsThatSkipTheWsiSetUpAlsoTurnTheRfOnAndOff)
{
    const struct {
        uint32_t flags;
        bool skip;
    } cases[] = {{0, false}, {0x800, true}, {0x400000, true}, {0x800000, true}, {0x1000, false}};
    for (const auto &c : cases) {
        fields().reset_flags = c.flags;
        clear();
        setting(20);
        setting(117);
        if (c.skip) {
            EXPECT_EQ(api_ids(), (std::vector<uint32_t>{300, 300})) << std::hex << c.flags;
            ASSERT_EQ(api_calls().size(), 2u);
            EXPECT_EQ(api_calls()[0].a1, (std::vector<uint8_t>{1, 0, 0, 0}));
            EXPECT_EQ(api_calls()[1].a1, (std::vector<uint8_t>{0, 0, 0, 0}));
        } else {
            EXPECT_EQ(api_ids(), (std::vector<uint32_t>{240})) << std::hex << c.flags;
        }
    }
}

TEST_F(HdtSettings, TheRegulatoryEdgeChannelsOfGroupSixPassTheRecordByte)
{
    const struct {
        uint16_t f1;
        uint8_t bw;
        uint32_t ctl;
        uint8_t byte;
    } cases[] = {{2472, 0, 0x60, 1},
                 {2462, 1, 0x61, 1},
                 {2472, 1, 0x60, 0},
                 {2462, 0, 0x60, 0},
                 {2472, 0, 0x50, 0},
                 {2437, 0, 0x60, 0}};
    for (const auto &c : cases) {
        chan().band_center_freq1 = c.f1;
        in_.in.bwCode = c.bw;
        fields().ctl_value = c.ctl;
        clear();
        setting(10);
        setting(12);
        EXPECT_EQ(api_ids(), (std::vector<uint32_t>{251, 247}));
        for (const auto &a : api_calls())
            EXPECT_EQ(a.a1, (std::vector<uint8_t>{c.byte})) << c.f1 << " bw " << (int)c.bw;
        const auto logs = log_records::of(mark_, "isChina %d");
        ASSERT_EQ(logs.size(), 2u);
        EXPECT_EQ(logs[0], (std::vector<uint32_t>{c.byte}));
    }
}

TEST_F(HdtSettings, AStandaloneCalibrationRunsItsOneEntryProfileAndMarksItDoneOnTheHomeContext)
{
    const struct {
        uint32_t id;
        uint8_t entry;
        uint16_t bit;
    } cases[] = {{55, 4, 0x001},
                 {169, 25, 0x400},
                 {143, 0, 0x020},
                 {69, 0x20, 0x008},
                 {67, 9, 0x010},
                 {66, 16, 0x004},
                 {56, 5, 0x002},
                 {54, 21, 0},
                 {68, 1, 0}};
    for (const auto &c : cases) {
        for (uint32_t profile : {0u, 7u}) { /* calling context 1, then 2 */
            fields().standalone_done = 0;
            phyrf_hds_SetContext(profile, 0, 2437, 1, 0);
            const uint32_t cc = profile == 0 ? 1u : 2u;
            clear();
            EXPECT_EQ(setting(c.id), 1u);
            EXPECT_EQ(fields().standalone_done, cc == 1 ? c.bit : 0u) << c.id;
            EXPECT_EQ(phyrf_cal_Profile(cc)[0], c.entry) << c.id;
            EXPECT_EQ(phyrf_cal_Profile(cc)[1], 0xFFu);
            EXPECT_EQ(fields().standalone_cal, 0xFEu);
            EXPECT_EQ(phyrf_curCallingCtx, 11u);
            const phyrf_step_journal *j = phyrf_step_journal_get();
            ASSERT_EQ(j->n, 1u) << c.id;
            EXPECT_EQ(j->c[0].kind, (uint32_t)PHYRF_STEP_CAL_RUN_NO_START);
            EXPECT_EQ(j->c[0].a1, cc);
            EXPECT_EQ(j->c[0].a2, c.entry);
        }
    }
    /* A profile without a calibration context runs nothing. */
    phyrf_hds_SetContext(11, 0, 2437, 1, 0);
    clear();
    EXPECT_EQ(setting(55), 1u);
    EXPECT_EQ(phyrf_step_journal_get()->n, 0u);
}

TEST_F(HdtSettings, AnOverriddenProfileResetsThePhyInsteadOfItsList)
{
    const struct {
        uint32_t profile;
        bool reset;
        uint32_t ctrl_word4;
        bool programs;
    } cases[] = {{0, true, 0, false},
                 {1, true, 0, false},
                 {7, true, 0, false},
                 {30, true, 0, false},
                 {9, true, 0x100003, false},
                 {3, true, 0x100003, true},
                 {5, false, 0, false}};
    for (const auto &c : cases) {
        phyrf_hds_hdtProfiles[c.profile].overrideOn = 1;
        clear();
        EXPECT_EQ(hds_rig::run(c.profile), 1u);
        phyrf_hds_hdtProfiles[c.profile].overrideOn = 0;
        if (!c.reset) {
            EXPECT_TRUE(api_ids().empty());
            continue;
        }
        ASSERT_EQ(api_ids(), (std::vector<uint32_t>{0})) << c.profile;
        const std::vector<uint8_t> &ctrl = api_calls()[0].a1;
        if (c.ctrl_word4 == 0) {
            EXPECT_TRUE(ctrl.empty()) << c.profile;
        } else {
            ASSERT_EQ(ctrl.size(), 24u);
            for (uint32_t i = 0; i < 24; i++)
                EXPECT_EQ(ctrl[i], i >= 16 && i < 20 ? (uint8_t)(c.ctrl_word4 >> (8 * (i - 16))) : 0u) << i;
        }
        EXPECT_EQ(phyDevGetGlobalInput()->loadIniMask, 7u);
        const std::vector<uint32_t> bb = hds_rig::bb_frames();
        EXPECT_EQ(std::count(bb.begin(), bb.end(), 0x53Fu), c.programs ? 1 : 0) << c.profile;
    }
    /* The calibration profile's override records an error trace. */
    phyrf_hds_hdtProfiles[27].overrideOn = 1;
    const uint32_t before = hds_rig::traces_now();
    clear();
    hds_rig::run(27);
    EXPECT_NE(hds_rig::traces_now(), before);
    EXPECT_TRUE(step_kinds().empty());
    phyrf_hds_hdtProfiles[27].overrideOn = 0;
}

}  // namespace

/* Angle of arrival (setting 167) runs on the bands whose angle-of-arrival
 * calibration the board's calibration-done mask marks done (bit 24 + the
 * band index: 5 GHz 24, 2.4 GHz 25, 6 GHz 26), and the verbose log shows
 * the band's bit, the mask and the band. */
TEST_F(HdtSettings, AngleOfArrivalRunsOnTheBandsTheBoardMarksCalibrated)
{
    const uint32_t saved_mhz = chan().mhz;
    const uint32_t saved_mask = phyrf_dbgLogMask;
    phyrf_dbgLogMask |= HDS_DBG_VERBOSE;
    const struct {
        uint32_t mhz;
        bool image;
        uint32_t done; /* the calibration-done mask */
        bool on;
        uint32_t bit, band;
    } cases[] = {{2437, true, 1u << 25, true, 25, 1},
                 {2437, true, (1u << 24) | (1u << 26), false, 25, 1},
                 {5500, true, 1u << 24, true, 24, 0},
                 {5500, true, 1u << 25, false, 24, 0},
                 {6115, true, 0x87000000u, true, 26, 2},
                 {6115, true, 3u << 24, false, 26, 2},
                 {2437, false, 0, false, 25, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mhz << " MHz, mask 0x" << std::hex << c.done);
        bdf_pair::image img(7, 3);
        img.u32(393, c.done);
        phyrf_bdf_view_override(c.image ? img.b.data() : nullptr, c.image ? (uint32_t)img.b.size() : 0u);
        chan().mhz = c.mhz;
        clear();
        EXPECT_EQ(setting(167), 1u);
        const std::vector<uint32_t> k = step_kinds();
        EXPECT_EQ(std::count(k.begin(), k.end(), (uint32_t)PHYRF_STEP_AOA_ENABLE), c.on ? 1 : 0);
        EXPECT_EQ(log_records::of(mark_, "Dump_AOA: %d %d %d %d"),
                  (std::vector<std::vector<uint32_t>>{{1u << c.bit, c.image ? c.done : 0u, 0, c.band}}));
    }
    phyrf_bdf_view_override(nullptr, 0);
    chan().mhz = saved_mhz;
    phyrf_dbgLogMask = saved_mask;
}
