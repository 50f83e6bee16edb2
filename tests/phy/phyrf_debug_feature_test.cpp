// The PHY debug dispatcher's feature commands: the FCS/RRI enable bits,
// software profile overrides, the RXTD event log, the angle-of-arrival
// dump, the 11az ranging settings, the AFC state and the settings editor,
// each driven through the dispatcher as the host's unit-test command is.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "phy/dbg/phyrf_debug_feature.h"
#include "phy/phyrf/phyrf_afc.h"
#include "phy/phyrf_hds_swprofile.h"
#include "tests/support/hca_rig.h"
#include "tests/support/hds_rig.h"
#include "tests/support/phydbg_cmd.h"

namespace {

using phydbg_cmd::logged;
using phydbg_cmd::run;

constexpr uint32_t CMD_ONOFF = 62, CMD_AFC = 89, CMD_SW_PROFILE = 93, CMD_FCS = 103, CMD_EDITOR = 121, CMD_RXTD = 122,
                   CMD_AOA = 134, CMD_RTT11AZ = 138;

const char *const k_fcs_bad = "phyrf_debug_MMHostCmdEnableDisableFcs: Command arguments Invalid, num_args:%d, args "
                              "1:%d, 2:%d, 3:%d,";
const char *const k_fcs_log = "rri_iwpriv RRI Enable/Disable iwpriv: value of rriEnableFlag = %d\n";
const char *const k_editor_disabled = "HDS_SEQ_EDITOR: feature is disabled, you can enable it with this cmd: "
                                      "radiotool brel0 setUnitTestCmd 67 3 121 0 1";

class PhyDebugFeature : public ::testing::Test {
protected:
    void SetUp() override
    {
        hds_rig::lay();
        phyrf_debug_feature_forget();
        phyrf_afc_set_hooks(nullptr);
        phyrf_afc_reset_state();
    }
    void TearDown() override
    {
        phyrf_debug_feature_forget();
        phyrf_afc_set_hooks(nullptr);
        phyrf_afc_reset_state();
        hds_rig::lay();
    }
};

/* The WAL's side of the on/off test as the test sees it: each call in
 * order. */
std::vector<std::string> g_onoff_calls;
const phyrf_debug_phy_onoff_ops k_onoff_ops = {
    [](uint32_t) { g_onoff_calls.push_back("off"); },
    [](uint32_t) { g_onoff_calls.push_back("on"); },
    [](uint32_t) { g_onoff_calls.push_back("pcu"); },
    [](uint32_t) { g_onoff_calls.push_back("dma"); },
};

TEST_F(PhyDebugFeature, PhyOnOffSequenceTurnsThePhyOffTheWayAskedAndBackOn)
{
    struct row {
        uint32_t how;
        std::vector<std::string> calls;
        uint32_t vreg_offs;
        const char *log;
    };
    const row rows[] = {
        {0, {"off", "pcu", "on"}, 1, "DebugCmdPhyOnOffSeq : Validating vreg based phyOff for phyId %u"},
        {1,
         {"off", "pcu", "dma", "on"},
         1,
         "DebugCmdPhyOnOffSeq : Validating tlv based phyOff followed by vreg based phyOff for phyId %u"},
        {2, {"off", "pcu", "on"}, 2, "DebugCmdPhyOnOffSeq : Validating calling vreg based phyOff twice for phyId %u"},
        {7, {"off", "pcu", "dma", "on"}, 0, "DebugCmdPhyOnOffSeq : Validating tlv based phyOff for phyId %u"},
    };
    hca_rig::frame_keeper bb;
    bb.answer = 9;
    hca_rig::slot_swap swap(HCA_COMP_BB, &bb);
    phyrf_debug_phy_onoff_ops_register(&k_onoff_ops);
    const char *post = "DebugCmdPhyOnOffSeq : Posttest Counter phyId %u, cfActiveLow_Fail_cnt %04u, "
                       "cfActiveLow_Pass_cnt %04u, phyOffThroughVregCnt %04u , phyoff_status=%d";
    uint32_t offs = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(r.how);
        g_onoff_calls.clear();
        bb.frames.clear();
        const uint32_t seq = log_records::mark();
        run({CMD_ONOFF, 0, r.how});
        EXPECT_EQ(g_onoff_calls, r.calls);
        EXPECT_EQ(bb.frames.size(), r.vreg_offs);
        EXPECT_EQ(log_records::of(seq, r.log).size(), 1u);
        offs += r.vreg_offs;
        const auto p = log_records::of(seq, post);
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0][3], offs);
        EXPECT_EQ(p[0][4], r.vreg_offs != 0 ? bb.answer : 0u);
        EXPECT_EQ(phyrf_debug_PhyOnOffStatus(), r.vreg_offs != 0 ? bb.answer : 0u);
    }
    /* Refusals touch nothing. */
    g_onoff_calls.clear();
    EXPECT_TRUE(logged(run({CMD_ONOFF, 0}), "DebugCmdPhyOnOffSeq : Invalid test arguments"));
    EXPECT_TRUE(logged(run({CMD_ONOFF, 1, 0}), "DebugCmdPhyOnOffSeq : Invalid phyId %u"));
    EXPECT_TRUE(g_onoff_calls.empty());
    phyrf_debug_phy_onoff_ops_register(nullptr);
}

TEST_F(PhyDebugFeature, FcsItemsSetAndClearTheirGroupsBits)
{
    struct row {
        uint32_t group, item;
        uint32_t want; /* the flag word after enabling the item alone */
    };
    /* One item of each kind; item 2 of group 1 is bits 3 and 5. */
    const row rows[] = {{0, 0, 0x1}, {1, 1, 0x10}, {1, 2, 0x28}, {0, 3, 0x7}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.group * 10 + r.item);
        phyrf_debug_feature_forget();
        EXPECT_TRUE(logged(run({CMD_FCS, r.group, r.item, 1}), k_fcs_log));
        EXPECT_EQ(phyrf_debug_FcsState()->rriEnableFlag, r.want);
        /* The other group's bits stay when this item is disabled. */
        phyrf_debug_FcsState()->rriEnableFlag |= r.group == 0 ? 0x38u : 0x7u;
        phyrf_fcs_group_state &g = phyrf_debug_FcsState()->group[r.group];
        memset(&g, 0xA5, sizeof g);
        run({CMD_FCS, r.group, r.item, 0});
        EXPECT_EQ(phyrf_debug_FcsState()->rriEnableFlag, r.group == 0 ? 0x38u : 0x7u);
        const uint8_t *item_bytes[] = {g.item0, &g.item1, g.item2, g.item3};
        const size_t item_sizes[] = {sizeof g.item0, sizeof g.item1, sizeof g.item2, sizeof g.item3};
        for (size_t k = 0; k < item_sizes[r.item]; k++)
            EXPECT_EQ(item_bytes[r.item][k], 0u);
        if (r.item == 2)
            EXPECT_EQ(g.item2_value, 0u);
    }
}

TEST_F(PhyDebugFeature, FcsRefusesOutOfRangeArgumentsWithoutAChange)
{
    const std::vector<std::vector<uint32_t>> bad = {
        {CMD_FCS}, {CMD_FCS, 0, 0}, {CMD_FCS, 2, 0, 1}, {CMD_FCS, 0, 4, 1}, {CMD_FCS, 0, 0, 2}, {CMD_FCS, 0, 0, 1, 9}};
    for (const auto &a : bad) {
        SCOPED_TRACE(a.size());
        const auto f = run(a);
        EXPECT_TRUE(logged(f, k_fcs_bad));
        EXPECT_FALSE(logged(f, k_fcs_log));
        EXPECT_EQ(phyrf_debug_FcsState()->rriEnableFlag, 0u);
    }
}

TEST_F(PhyDebugFeature, SoftwareProfileOverridesGoToTheSequencer)
{
    struct row {
        std::vector<uint32_t> a;
        const char *log; /* nullptr: nothing but the entry line */
        uint32_t profile;
        uint8_t want;
    };
    const row rows[] = {
        {{CMD_SW_PROFILE, 1, 0, 5, 7}, nullptr, 5, 7},
        {{CMD_SW_PROFILE, 1, 255, 82, 0}, nullptr, 82, 0},
        {{CMD_SW_PROFILE, 1, 0, 83, 1}, "OverrideSwProfile: Invalid SW profile", 83, HDS_SW_PROFILE_NO_OVERRIDE},
        {{CMD_SW_PROFILE, 1, 0, 4, 83}, "OverrideSwProfile: Invalid SW profile", 4, HDS_SW_PROFILE_NO_OVERRIDE},
        {{CMD_SW_PROFILE, 1, 1, 4, 3}, "OverrideSwProfile: Invalid phyId", 4, HDS_SW_PROFILE_NO_OVERRIDE},
        {{CMD_SW_PROFILE, 1, 0, 4},
         "OverrideSwProfile: Invalid sub command; should be 0 or 1",
         4,
         HDS_SW_PROFILE_NO_OVERRIDE},
        {{CMD_SW_PROFILE, 2, 0, 4, 3},
         "OverrideSwProfile: Invalid sub command; should be 0 or 1",
         4,
         HDS_SW_PROFILE_NO_OVERRIDE},
        {{CMD_SW_PROFILE, 1, 0},
         "OverrideSwProfile: Invalid number of  arguments %u. Must be 4 or 5",
         0,
         HDS_SW_PROFILE_NO_OVERRIDE},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.a.size() > 3 ? r.a[3] : 0);
        phyrf_hds_swprofile_forget();
        const auto f = run(r.a);
        if (r.log != nullptr)
            EXPECT_TRUE(logged(f, r.log));
        else
            EXPECT_EQ(f.size(), 1u);
        EXPECT_EQ(phyrf_hds_GetSwProfileOverride(r.profile), r.want);
    }
    /* A clear of one profile, then of all. */
    run({CMD_SW_PROFILE, 1, 0, 5, 7});
    run({CMD_SW_PROFILE, 1, 0, 6, 8});
    EXPECT_EQ(phyrf_hds_SwProfileOverrideCount(), 2u);
    run({CMD_SW_PROFILE, 0, 0, 5});
    EXPECT_EQ(phyrf_hds_GetSwProfileOverride(5), HDS_SW_PROFILE_NO_OVERRIDE);
    EXPECT_EQ(phyrf_hds_GetSwProfileOverride(6), 8u);
    run({CMD_SW_PROFILE, 0, 0, 255});
    EXPECT_EQ(phyrf_hds_SwProfileOverrideCount(), 0u);
}

TEST_F(PhyDebugFeature, RxtdBypassIsKeptForPhy0AndTheRequestGoesToTheBaseband)
{
    struct row {
        uint32_t value;
        uint32_t bypass;
    };
    const row rows[] = {{64, 1}, {63, 0}, {0, 0}, {64, 1}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.value);
        *hcaJournalGet(HCA_COMP_BB) = hcaJournal{};
        const auto f = run({CMD_RXTD, 0, r.value, 5, 6});
        EXPECT_TRUE(logged(f, "VregDbgFeatureRxtdEvtLogOp bypass phyId %d enable %d"));
        const phyrf_rxtd_state *s = phyrf_debug_RxtdState(0);
        EXPECT_EQ(s->bypass, r.bypass);
        EXPECT_EQ(s->configured, 1u);
        EXPECT_EQ(s->enable_mask & 1u, r.bypass);
        EXPECT_EQ(hcaJournalGet(HCA_COMP_BB)->n, 1u);
    }
    /* A PHY without a context does nothing. */
    *hcaJournalGet(HCA_COMP_BB) = hcaJournal{};
    run({CMD_RXTD, 1, 64});
    run({CMD_RXTD});
    EXPECT_EQ(hcaJournalGet(HCA_COMP_BB)->n, 0u);
}

TEST_F(PhyDebugFeature, AoaGroupsSelectAThirdOfTheEntries)
{
    struct row {
        uint32_t count, group, first, end;
    };
    const row rows[] = {{5, 0, 0, 1},
                        {5, 1, 1, 2},
                        {5, 2, 2, 3},
                        {5, 3, 0, 5},
                        {9, 2, 6, 9},
                        {9, 7, 0, 9},
                        {2, 1, 0, 0},
                        {0, 0, 0, 0},
                        {30, 1, 10, 20},
                        {255, 2, 170, 255}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.count * 10 + r.group);
        uint32_t first = 99, end = 99;
        phyrf_debug_AoaGroupRange(r.count, r.group, &first, &end);
        EXPECT_EQ(first, r.first);
        EXPECT_EQ(end, r.end);
    }
}

TEST_F(PhyDebugFeature, AoaDumpFillsTheGainsEachStopIndexCloses)
{
    const uint16_t phase[] = {100, 512, 1023, 7, 9};
    const uint16_t stop[] = {1, 0x0103, 5, 6, 9};
    const uint32_t seq = log_records::mark();
    phyrf_debug_AoaGroupDump(phase, stop, 5, 1, 1);
    /* Group 1 of 5 entries is entry 1 alone: gains 0..3 then its stop. */
    const auto gains = log_records::of(seq, "Dump_AOA: Extrapol: Gain[%u] = %u:%dd");
    ASSERT_EQ(gains.size(), 4u);
    for (uint32_t g = 0; g < 4; g++)
        EXPECT_EQ(gains[g], (std::vector<uint32_t>{g, 512, 180}));
    const auto stops = log_records::of(seq, "Dump_AOA: AoaGrpStopIdx[%u] = %u : %d");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0], (std::vector<uint32_t>{3, 512, 180}));
    /* Without the degree flag the degrees read -1. */
    const uint32_t seq2 = log_records::mark();
    phyrf_debug_AoaGroupDump(phase, stop, 5, 0, 0);
    const auto g0 = log_records::of(seq2, "Dump_AOA: Extrapol: Gain[%u] = %u:%dd");
    ASSERT_EQ(g0.size(), 2u);
    EXPECT_EQ(g0[1], (std::vector<uint32_t>{1, 100, 0xFFFFFFFFu}));
}

TEST_F(PhyDebugFeature, AoaCommandRefusesBadArgumentsAndReportsNoData)
{
    struct row {
        std::vector<uint32_t> a;
        const char *log;
    };
    const row rows[] = {
        {{CMD_AOA, 0, 0}, " Dump_AOA: Invalid case"},
        {{CMD_AOA, 1}, " Dump_AOA: Invalid case"},
        {{CMD_AOA, 1, 1, 0}, "Dump_AOA : Invalid phyId %u"},
        {{CMD_AOA, 1, 1, 2, 0, 1}, "Dump_AOA : Invalid phyId %u"},
        {{CMD_AOA, 1, 0, 0}, " Dump_AOA: No Data Available"},
        {{CMD_AOA, 1, 1, 0, 5, 1}, " Dump_AOA: No Data Available"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.a.size());
        EXPECT_TRUE(logged(run(r.a), r.log));
    }
}

TEST_F(PhyDebugFeature, Rtt11azKeepsTheSettingsAndProgramsThem)
{
    struct row {
        uint32_t choice;
        const char *log;
    };
    const row rows[] = {{0, "RTT_11AZ: Updating global for delta thresholds"},
                        {1, "RTT_11AZ: Updating global for power scale"},
                        {2, "RTT_11AZ: Updating global for number_corrupted_che_limit"},
                        {3, "RTT_11AZ: invalid choice"}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.choice);
        EXPECT_TRUE(logged(run({CMD_RTT11AZ, 0, r.choice, 10 + r.choice, 20, 30, 0x1FF}), r.log));
    }
    const phyrf_rtt11az_settings *s = phyrf_debug_Rtt11azSettings(0);
    EXPECT_EQ(s->block.delta_threshold[0], 10u);
    EXPECT_EQ(s->block.power_scale[0], 11u);
    EXPECT_EQ(s->block.corrupted_che_limit[0], 12u);
    EXPECT_EQ(s->block.corrupted_che_limit[3], 0xFFu);
    EXPECT_EQ(s->block.delta_threshold[3], 0x1FFu);
    EXPECT_EQ(s->integrity_programmed, 0u);
    /* The program step hands the block to the baseband's 802.11az
     * threshold command. */
    *hcaJournalGet(HCA_COMP_BB) = hcaJournal{};
    EXPECT_TRUE(logged(run({CMD_RTT11AZ, 0, 3}), "RTT_11AZ: Program PHY Integrity VREG for security level tuning"));
    EXPECT_EQ(s->integrity_programmed, 1u);
    const auto frames = hca_rig::frames(HCA_COMP_BB, 0x308);
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_GE(frames[0].size(), 3u);
    uint8_t golden[20];
    memcpy(golden, hcaWordPtr<const uint8_t>(frames[0][1]), sizeof golden);
    const uint8_t want[20] = {10, 0, 20, 0, 30, 0, 0xFF, 1, 11, 0, 20, 0, 30, 0, 0xFF, 1, 12, 20, 30, 0xFF};
    EXPECT_EQ(0, memcmp(golden, want, sizeof want));
    EXPECT_EQ(frames[0][2], 1u);
    /* Other counts and PHYs are refused. */
    EXPECT_TRUE(logged(run({CMD_RTT11AZ, 0, 0, 1}),
                       "RTT_11AZ: invalid test arguments. input num_args is %d required "
                       "args is 7 for updating global<0/1/2> and 3 - Program Vreg<3>"));
    EXPECT_TRUE(logged(run({CMD_RTT11AZ, 1, 3}), "RTT_11AZ: invalid phyId %u"));
    EXPECT_EQ(s->block.delta_threshold[0], 10u);
}

TEST_F(PhyDebugFeature, AfcCommandsReachTheAfcState)
{
    struct row {
        std::vector<uint32_t> a;
        const char *log;
    };
    const row rows[] = {
        {{CMD_AFC, 1, 0, 1}, "AFC Debug cmd: PHY HANDLE Invalid"},
        {{CMD_AFC}, "AFC Debug cmd: PHY HANDLE Invalid"},
        {{CMD_AFC, 0, 0}, "AFC Debug cmd: Invalid number of test arguments "},
        {{CMD_AFC, 0, 0, 3}, "AFC Debug cmd: Invalid test arguments"},
        {{CMD_AFC, 0, 0, 2}, "AFC Debug cmd: reset status %d"},
        {{CMD_AFC, 0, 1, 1}, "AFC Debug cmd: Payload status= %u"},
        {{CMD_AFC, 0, 1, 9}, "Invalid argument"},
        {{CMD_AFC, 0, 2, 1}, "AFC Debug cmd: is_tx_allowed %d"},
        {{CMD_AFC, 0, 2, 2}, "Invalid argument"},
        {{CMD_AFC, 0, 3, 1}, "AFC_CTL : CTL regenerattion logs"},
        {{CMD_AFC, 0, 4, 1}, "Invalid sub cmd ID"},
        /* Without the WLAN layer's hook the clear fails. */
        {{CMD_AFC, 0, 1, 2}, "AFC Debug cmd: AFC Payload clear failed"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.a.size() > 3 ? r.a[2] * 10 + r.a[3] : 0);
        EXPECT_TRUE(logged(run(r.a), r.log));
    }
    /* A reset without the WLAN layer keeps the flag for the next query. */
    g_afc_reset_flag = 0;
    EXPECT_TRUE(logged(run({CMD_AFC, 0, 0, 1}), "AFC Debug cmd: Afc Query already enabled,saving the reset Flag"));
    EXPECT_EQ(g_afc_reset_flag, 1u);
    /* Action 3 clears the payload here. */
    phyrf_afc_SetPayloadValid();
    EXPECT_TRUE(logged(run({CMD_AFC, 0, 1, 3}), "AFC Debug cmd: AFC Payload cleared"));
    EXPECT_LE(g_AFC_payload_status, 0);
}

TEST_F(PhyDebugFeature, EditorRefusesChangesWhileDisabledAndKeepsAnInsertedKey)
{
    EXPECT_TRUE(logged(run({CMD_EDITOR, 1, 3, 4}), k_editor_disabled));
    EXPECT_EQ(phyrf_hds_SeqEditorFind((3 << 8) | 4, 0), 0u);
    run({CMD_EDITOR, 0, 1});
    run({CMD_EDITOR, 2, 3, 4, 7});
    ASSERT_EQ(phyrf_hds_SeqEditorFind((3 << 8) | 4, 1), 1u);
    const auto f = run({CMD_EDITOR, 2, 3, 4, 9});
    EXPECT_TRUE(logged(f, "HDS_SEQ_EDITOR: key already exists in insertion setting database"));
    EXPECT_EQ(phyrf_hds_SeqEditorGetInserted((3 << 8) | 4), 7u);
}

}  // namespace
