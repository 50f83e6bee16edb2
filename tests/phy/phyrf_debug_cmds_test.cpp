// The PHY debug dispatcher and its own settings and dumps, driven with the
// host's words as unit-test module 67 hands them on: what each setting
// changes in the debug record or the component, the count and PHY-id
// refusals that change nothing, the dumps' log lines, the start values of
// the debug record and the PHY-debug settings record.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "phy/hca_HwComponent.h"
#include "phy/phyrf/phyrf_afc.h"
#include "phy/phyrf_ani.h"
#include "phy/phyrf_modules.h"
#include "phy/phyrf_spectral.h"
#include "tests/support/phydbg_rig.h"

namespace {

using phydbg_rig::run;
using phydbg_rig::snapshot;
using words = std::vector<uint32_t>;

// The log checks look lines up by their format text, so these strings must match exactly, down to
// the space before the newline in kNotActive.
const char *const kEntry = "HALPHY DUMP: RADIOTOOL issued with subcommand ID %d";
const char *const kUnsupported = "Invalid or Unsupported halphy debug sub command: %d";
const char *const kNotActive = "RADIOTOOL: PHYID is not active \n";
constexpr uint32_t kDebugModule = 67;

// Lets a table of unsigned words carry a negative argument: u(-62) is 0xFFFFFFC2, which a command
// reads back as -62.
uint32_t u(int32_t v) { return (uint32_t)v; }
phyrf_debug_config *cfg() { return phyrf_debug_GetDebugConfig(); }
phyrf_debug_settings *st() { return phyrf_debug_settings_get(); }
phyrf_reset_struct *rs() { return phyrf_reset_struct_get(); }
// True if any of the given bits is set. It reads the live debug record at each call, so it can be
// used before and after a command.
bool flag(uint32_t bit) { return (cfg()->flags & bit) != 0; }

class PhyDebugCmds : public phydbg_rig::fixture {};

/* ---- the dispatcher ---- */

TEST_F(PhyDebugCmds, TheDispatcherLogsTheEntryAndRefusesIdsWithoutAHandler)
{
    const struct {
        words w;
        // The formats expected in order, with nothing else in between: a served command without
        // effect logs just the entry line, a refused id logs the entry line and then the refusal.
        std::vector<std::string> logged;
    } rows[] = {
        {{}, {kEntry}},
        {{139, 0}, {kEntry, kUnsupported}},
        {{0xFFFFFFFFu}, {kEntry, kUnsupported}},
        {{72}, {kEntry, kUnsupported}},
        {{137, 0, 1}, {kEntry, kUnsupported}},
        {{123, 0}, {kEntry, kUnsupported}},
        {{34, 0}, {kEntry}},  /* served, with no effect */
        {{135, 0}, {kEntry}}, /* likewise */
    };
    for (const auto &r : rows) {
        // The mark and the snapshot are both taken right before the run, so each row is judged
        // only by its own log lines and changes.
        const uint32_t m = log_records::mark();
        const snapshot before = snapshot::take();
        run(r.w);
        EXPECT_EQ(log_records::formats(m), r.logged) << (r.w.empty() ? 0u : r.w[0]);
        // An empty list is logged as sub-command 0 but not handled as one: it stops after the
        // entry line, whereas an explicit 0 also logs the stub notice that the dump test expects.
        const uint32_t sub = r.w.empty() ? 0u : r.w[0];
        EXPECT_EQ(log_records::of(m, kEntry), (std::vector<std::vector<uint32_t>>{{sub}}));
        EXPECT_TRUE(snapshot::take() == before) << sub;
        for (const std::string &f : r.logged)
            for (uint32_t mod : phydbg_rig::modules_of(m, f.c_str()))
                EXPECT_EQ(mod, kDebugModule) << f;
    }
}

TEST_F(PhyDebugCmds, TheArgumentChecksLogUnderTheDebugModule)
{
    // The first two numbers are the limits and the last is the count given: 3 lies within 3 to 3,
    // while 4 in the next call is above the maximum and is refused with 0.
    EXPECT_EQ(phyrf_debug_CheckNumArgs(3, 3, 3), 1u);
    EXPECT_EQ(phyrf_debug_CheckNumArgs(3, 3, 4), 0u);
    EXPECT_EQ(phyrf_debug_CheckPhyId(0), 1u);
    EXPECT_EQ(phyrf_debug_CheckPhyId(2), 0u);
    // The list has exactly two lines, so the two accepted checks must have logged nothing.
    EXPECT_EQ(
        phydbg_rig::formats_of_module(mark_, kDebugModule),
        (std::vector<std::string>{"Input arguments invalid, provided args = %d, min_expected = %d, max_expected = %d",
                                  "Invalid PHY ID = %d"}));
}

/* ---- the start values ---- */

TEST_F(PhyDebugCmds, InitLaysTheRecordAndTheSettingsAtTheirStartValues)
{
    /* Whatever the commands left is forgotten by the next start-up. */
    run({14, 0, 0});
    // These commands leave marks that the checks below look for: row 4 gets address 1, the crystal
    // PPM becomes 3 and the skip word 7. Without them a start value could pass simply because it
    // had never been changed.
    run({20, 4, 1, 2});
    run({13, 0, 3});
    phyrf_debug_GetConfigBlock(0)->skipCalDbRestore = 7;
    *hcaJournalGet(HCA_COMP_BB) = hcaJournal{};
    phyrf_debug_Init();

    const uint32_t on = PHYRF_DBG_THERMAL_ENABLE | PHYRF_DBG_PAPRD_MM | PHYRF_DBG_GREENTX | PHYRF_DBG_IMPS |
                        PHYRF_DBG_BMPS | PHYRF_DBG_IMPS_WAKE_TO_SLEEP | PHYRF_DBG_BMPS_WAKE_TO_SLEEP |
                        PHYRF_DBG_IPC_HANDLER | PHYRF_DBG_CALDB_DEBUG;
    EXPECT_EQ(cfg()->flags, on);
    // The names above show which flags start set; the literal also pins their positions. 0x127B2
    // has bits 1, 4, 5, 7, 8, 9, 10, 13 and 16 set, nine bits for the nine names.
    EXPECT_EQ(cfg()->flags, 0x127B2u);
    EXPECT_EQ(cfg()->maxEdcca, 52u);
    EXPECT_EQ(cfg()->tpcPowerOverrideWord, -1);
    EXPECT_EQ(cfg()->tpcDumpRateFirst, 0u);
    EXPECT_EQ(cfg()->tpcDumpRateLast, 481u);
    // ORing the three words lets one compare with 0 cover them all.
    EXPECT_EQ(cfg()->txChainMaskOverride | cfg()->rxChainMaskOverride | cfg()->flags2, 0u);
    // Both accessors must return the same record, so that a setting made by a debug command is
    // seen by the reset code without a copy step.
    EXPECT_EQ(phyrf_debug_GetDebugConfig(), phyrf_reset_GetDebugConfig());
    EXPECT_EQ(g_XtalCalPPM[0], 8u);
    EXPECT_EQ(ADDRVAL[4].addr, 0u);
    ASSERT_NE(phyrf_debug_GetConfigBlock(0), nullptr);
    EXPECT_EQ(phyrf_debug_GetConfigBlock(0)->skipCalDbRestore, 0u);
    EXPECT_EQ(phyrf_debug_GetConfigBlock(1), nullptr);
    /* The baseband's debug interface is initialised. */
    const hcaJournal *j = hcaJournalGet(HCA_COMP_BB);
    // The journal was cleared right before the init, so this counts the init's commands alone.
    ASSERT_EQ(j->n, 1u);
    EXPECT_EQ(j->f[0].cmdId, 0xD19u);
}

/* ---- what each setting changes ---- */

TEST_F(PhyDebugCmds, EachSettingChangesWhatItNames)
{
    // Fetched once and captured by the predicates, although the rig is laid anew for each row. The
    // rows therefore rely on the loop staying at this address.
    phyrf_ani_loop *ani = phyrf_ani_loop_get(0);
    ASSERT_NE(ani, nullptr);
    const struct {
        const char *name;
        // The number of words often selects the form: {16, 77} sets the EDCCA maximum, {16, 0, 9}
        // the ANI CCA value and {16, 0, -3, 20} the two level limits. Values may be reduced before
        // they are stored: 0x1A5 is kept as the byte 0xA5, and 25 becomes 25 % 21 = 4.
        words w;
        // Must be false on a freshly laid rig and true after the command, so a new row needs a
        // value that differs from the start value, as 77 does from the EDCCA start of 52.
        std::function<bool()> changed;
    } rows[] = {
        {"ANI override flag", {7, 1}, [] { return flag(PHYRF_DBG_ANI_OVERRIDE); }},
        {"reset override word", {8, 0, 0x12345678}, [] { return rs()->dbgOverrideWord == 0x12345678u; }},
        {"reset override byte", {9, 0, 0x1A5}, [] { return rs()->dbgOverrideByte == 0xA5u; }},
        {"crystal PPM modulo 21", {13, 0, 25}, [] { return g_XtalCalPPM[0] == 4u; }},
        {"thermal off", {14, 0, 2}, [] { return !flag(PHYRF_DBG_THERMAL_ENABLE); }},
        {"LDO cal from OTP", {15, 0, 1}, [] { return rs()->enable_ldocal_otp == 1u; }},
        {"maximum EDCCA", {16, 77}, [] { return cfg()->maxEdcca == 77u; }},
        {"ANI CCA", {16, 0, 9}, [] { return g_ani_cca[0] == 9u; }},
        {"ANI level limits", {16, 0, u(-3), 20}, [ani] { return ani->dlMin == -3 && ani->dlMax == 20; }},
        {"ANI error threshold", {17, 0, 11}, [ani] { return ani->errorThreshold == 11; }},
        {"PAPRD for MM off", {18, 0, 0}, [] { return !flag(PHYRF_DBG_PAPRD_MM); }},
        {"forced receive gain",
         {19, 0, 42},
         [] { return cfg()->forcedRxGainIdx == 42u && flag(PHYRF_DBG_FORCED_RX_GAIN); }},
        {"debug word", {21, 0xABCD}, [] { return cfg()->debugWord == 0xABCDu; }},
        {"PHY debug disable via 3", {27, 3, 5}, [] { return g_phydbg_phy_disable[0] == 5u; }},
        {"PHY debug disable", {27, 0, 6}, [] { return g_phydbg_phy_disable[0] == 6u; }},
        {"DSS off", {29, 0, 0}, [] { return st()->synthControl[0] == 7u; }},
        {"DSS on, short form", {29, 1}, [] { return st()->synthControl[0] == 4u; }},
        {"CFO threshold", {31, 0, 33}, [] { return st()->dssCfoThreshold[0] == 33u; }},
        {"CFO workaround", {32, 0, 1}, [] { return st()->dssCfoEnable[0] == 1u; }},
        {"forced synthesiser", {36, 0, 5}, [] { return st()->synthControl[0] == 5u; }},
        {"PBS mode", {41, 0, 3}, [] { return rs()->pbsMode == 3u; }},
        {"HAL PHY debug mask", {42, 0, 0x55}, [] { return g_halphy_debug_mask == 0x55u && phyDebugMask == 0; }},
        {"PHY debug mask", {42, 2, 0x66}, [] { return phyDebugMask == 0x66u && g_halphy_debug_mask == 0; }},
        {"BT clock", {44, 1}, [] { return flag(PHYRF_DBG_BT_CLOCK); }},
        {"GreenTx off", {48, 0, 0}, [] { return !flag(PHYRF_DBG_GREENTX); }},
        {"IMPS/BMPS all off",
         {49, 0, 0},
         [] {
             // Command 49 has three forms, told apart by length. Three words switch all four flags
             // together, as here; four words switch two of them; five words switch a single one.
             return !flag(PHYRF_DBG_IMPS) && !flag(PHYRF_DBG_BMPS) && !flag(PHYRF_DBG_IMPS_WAKE_TO_SLEEP) &&
                    !flag(PHYRF_DBG_BMPS_WAKE_TO_SLEEP);
         }},
        {"IMPS pair off",
         {49, 0, 0, 0},
         [] {
             // With 0 as the third word, the four-word form clears the two wake-to-sleep flags and
             // leaves PHYRF_DBG_IMPS and PHYRF_DBG_BMPS set.
             return flag(PHYRF_DBG_IMPS) && flag(PHYRF_DBG_BMPS) && !flag(PHYRF_DBG_IMPS_WAKE_TO_SLEEP) &&
                    !flag(PHYRF_DBG_BMPS_WAKE_TO_SLEEP);
         }},
        {"BMPS pair off",
         {49, 0, 1, 0},
         [] {
             // With 1 as the third word it is the other way round: the two plain flags are cleared
             // and the wake-to-sleep flags stay.
             return !flag(PHYRF_DBG_IMPS) && !flag(PHYRF_DBG_BMPS) && flag(PHYRF_DBG_IMPS_WAKE_TO_SLEEP) &&
                    flag(PHYRF_DBG_BMPS_WAKE_TO_SLEEP);
         }},
        {"one bit: BMPS wake-to-sleep off",
         {49, 0, 1, 1, 0},
         [] {
             // The three flags that must survive are checked too, so a command that cleared a
             // whole pair would fail here.
             return flag(PHYRF_DBG_IMPS) && flag(PHYRF_DBG_BMPS) && flag(PHYRF_DBG_IMPS_WAKE_TO_SLEEP) &&
                    !flag(PHYRF_DBG_BMPS_WAKE_TO_SLEEP);
         }},
        {"DFS disable set", {50, 0, 0, 0}, [] { return flag(PHYRF_DBG_DFS_DISABLE) && !flag(PHYRF_DBG_DFS_ENABLE); }},
        {"DFS enable set", {50, 0, 1, 0}, [] { return flag(PHYRF_DBG_DFS_ENABLE) && !flag(PHYRF_DBG_DFS_DISABLE); }},
        {"TPC dump mask", {51, 7}, [] { return st()->tpcRegDumpMask == 7u; }},
        {"TPC dump rate range",
         {51, 3, 1, 0, 10, 20},
         [] { return st()->tpcRegDumpMask == 3u && cfg()->tpcDumpRateFirst == 10u && cfg()->tpcDumpRateLast == 20u; }},
        {"TPC per-PHY log mask", {51, 9, 2, 0}, [] { return st()->tpcPhyLogMask == 9u && st()->tpcRegDumpMask == 0; }},
        {"TPC GLUT dump", {52, 1}, [] { return st()->tpcGlutDumpMask == 16u; }},
        {"IPC handler off", {53, 0, 0}, [] { return !flag(PHYRF_DBG_IPC_HANDLER); }},
        {"CCA threshold",
         {54, 0, 1, u(-62), 5},
         [] { return flag(PHYRF_DBG_CCA_OVERRIDE) && cfg()->ccaThreshold == u(-62) && cfg()->ccaThreshold2 == 5u; }},
        {"TPC power override",
         {55, 0, 1},
         [] { return flag(PHYRF_DBG_TPC_POWER_OVERRIDE) && cfg()->tpcPowerOverride[0] == 0; }},
        {"TPC power per chain",
         {55, 0, 1, 2, 17, 18},
         [] { return cfg()->tpcPowerOverride[0] == 17u && cfg()->tpcPowerOverride[1] == 18u; }},
        {"TPC power, chain 0 only given",
         {55, 0, 1, 2, 17},
         [] { return cfg()->tpcPowerOverride[0] == 17u && cfg()->tpcPowerOverride[1] == 0u; }},
        {"cal mask", {57, 0, 0xF}, [] { return g_halphy_debug_cal_mask[0] == 0xFu; }},
        {"global debug word", {65, 9}, [] { return st()->debugWord65 == 9u; }},
        {"FCS disable", {66, 0, 0, 1}, [] { return flag(PHYRF_DBG_FCS_DISABLE) && !flag(PHYRF_DBG_FTM_MCC_DISABLE); }},
        {"FTM MCC disable",
         {66, 0, 1, 1},
         [] { return flag(PHYRF_DBG_FTM_MCC_DISABLE) && !flag(PHYRF_DBG_FCS_DISABLE); }},
        {"channel-change breakdown", {68, 5}, [] { return st()->chanChangeBreakdown == 1u; }},
        {"per-packet chain mask", {73, 1}, [] { return st()->perPktChainMask == 1u; }},
        {"PAPRD timer override",
         {79, 0, 1, 250},
         [] { return flag(PHYRF_DBG_PAPRD_TIMER_OVERRIDE) && cfg()->paprdTimerOverrideMs == 250u; }},
        {"operating mode override",
         {80, 0, 1, 7},
         [] { return st()->opModeOverride == 1u && st()->opModeValue == 7u; }},
        {"temperature override",
         {86, 0, 1, u(-5)},
         [] { return flag(PHYRF_DBG_TEMP_OVERRIDE) && cfg()->tempOverride == -5; }},
        {"forced transmit power", {88, 1, 0, 17}, [] { return flag(PHYRF_DBG_FORCED_TX_POWER); }},
        {"receive EVM mask", {96, 3}, [] { return st()->rxEvmDebugMask == 3u; }},
        {"HDS crash hook, defaults",
         {98, 0, 10, 1},
         [] {
             // The channel and bandwidth words were left out, so both fields take all-ones values,
             // 0xFFFF and 0xFF; the six-word form in the next row replaces them.
             return st()->hdsCrashSwProfile == 10u && st()->hdsCrashPrePost == 1u && st()->hdsCrashChan == 0xFFFFu &&
                    st()->hdsCrashBw == 0xFFu;
         }},
        {"HDS crash hook, all",
         {98, 0, 10, 1, 2437, 2},
         [] { return st()->hdsCrashChan == 2437u && st()->hdsCrashBw == 2u; }},
        {"PAPRD recovery disable", {108, 0, 1, 1}, [] { return flag(PHYRF_DBG_PAPRD_RECOVERY_DISABLE); }},
        {"DPD on GLUT change", {108, 0, 3, 1}, [] { return (cfg()->flags2 & PHYRF_DBG2_DPD_ON_GLUT_CHANGE) != 0; }},
        {"PAPRD debug log", {108, 0, 4, 1, 2}, [] { return (cfg()->flags2 & PHYRF_DBG2_PAPRD_DEBUG_LOG) != 0; }},
        {"RFAT disabled", {110, 0, 1}, [] { return st()->rfatDisabled[0] == 1u; }},
        {"receive EVM enable", {107, 0, 1}, [] { return st()->rxEvmEnable[0] == 1u; }},
        {"verbose", {112, 0, 1}, [] { return st()->verbose[0] == 1u; }},
        {"agile verbose", {113, 0, 1}, [] { return st()->agileVerbose[0] == 1u; }},
        {"receive state", {114, 0, 1}, [] { return st()->rxEnabled[0] == 1u; }},
        {"receive deaf", {115, 0, 1}, [] { return st()->rxDeaf[0] == 1u; }},
        {"DPD back-off", {116, 0, 6}, [] { return cfg()->dpdBackoffOverride == 6u; }},
        {"PHY debug mode", {117, 0, 2}, [] { return st()->phyDbgMode == 2u; }},
        {"skip cal DB restore", {128, 0, 3}, [] { return phyrf_debug_GetConfigBlock(0)->skipCalDbRestore == 3u; }},
    };
    for (const auto &r : rows) {
        // A fresh rig for each row keeps one command's changes from satisfying or spoiling a later
        // row. The PHY is then brought up because some commands, such as 31 and 32, are refused on
        // an inactive one.
        phydbg_rig::lay();
        phydbg_rig::set_phy_up(true);
        // Guards against an empty success: if the predicate already held, the check after the
        // command would prove nothing.
        EXPECT_FALSE(r.changed()) << r.name << ": already so before the command";
        run(r.w);
        EXPECT_TRUE(r.changed()) << r.name;
    }
}

TEST_F(PhyDebugCmds, CountsAndIndicesOutsideACommandsFormChangeNothing)
{
    // Many rows sit right next to an accepted form. Command 20 takes one, two or four words, so
    // three and five are listed; command 36 accepts 5, so 4 and 7 are listed. Command 27 acts on
    // PHY 0 when given 0 or 3, yet refuses 1.
    const words rows[] = {
        {6},
        {7},
        {7, 0, 1, 2},
        {8, 0},
        {8, 0, 1, 2},
        {9},
        {13, 0},
        {14, 0, 1, 1},
        {16},
        {16, 0, 1, 2, 3},
        {17, 0},
        {19, 0, 1, 2},
        {20, 0, 1},
        {20, 10, 1, 2},    /* row past the list */
        {20, 0xFFFFFFFFu}, /* likewise, enabling */
        {20, 0, 1, 2, 3},
        {21},
        {27, 1, 4}, /* a PHY this image does not have */
        {29},
        {36, 0, 4}, /* not a forced synthesiser setting */
        {36, 0, 7},
        {42, 1, 5},
        {44},
        {45, 0, 1},
        {45, 0, 1, 2, 3, 4},
        {49, 0},
        {49, 0, 1, 1, 1, 1},
        {50, 1, 0, 0},
        {51},
        {51, 1, 1},
        {51, 1, 1, 0},
        {51, 1, 1, 0, 10},
        {51, 1, 1, 1, 10, 20},
        {52, 2},
        {53, 1, 0},
        {54, 0, 1, 2},
        {55, 1, 0},
        {55, 0, 1, 2},
        {55, 0, 1, 2, 3, 4, 5},
        {57, 1, 5},
        {65},
        {66, 0, 2, 1},
        {68},
        {79, 0},
        {80, 1, 1},
        {82, 0, 0},
        {82, 0, 289},
        {82, 0},
        {86, 0, 1, 2, 3},
        {98, 0, 1},
        {98, 0, 1, 2, 3, 4, 5},
        {108, 0, 1},
        {108, 0, 4, 1}, /* the debug-log form needs its mode */
        {109, 0, 1, 2, 3},
        {109, 3, 1, 2, 3, 4},
        {109, 0xFFFFFFFFu, 1, 2, 3, 4},
        {110, 0},
        {112, 0, 2},
        {114, 1, 1},
        {115, 1, 1},
        {116, 0},
        {117, 1, 1},
        {128, 1, 1},
        {107, 1, 1},
        {107, 0},
    };
    // Checked apart from the snapshot, and once after the loop, so a failure here does not name
    // the row; the candidates are the rows of command 82.
    const uint16_t grace = g_afc_grace_count;
    for (const words &w : rows) {
        // Taken anew for each row, so one bad row is reported once and does not make the rows
        // after it fail as well.
        const snapshot before = snapshot::take();
        run(w);
        EXPECT_TRUE(snapshot::take() == before) << "sub-command " << w[0] << " with " << w.size() << " words";
    }
    EXPECT_EQ(g_afc_grace_count, grace);
}

TEST_F(PhyDebugCmds, APhyIdOutsideTheImageIsLoggedAndChangesNothing)
{
    const struct {
        words w;
        // Null where the row's own line is not checked in the loop; the XTAL row that uses it is
        // covered by the check after the loop.
        const char *log;
    } rows[] = {
        {{13, 1, 5}, "XTAL: Invalid PHY ID = %d"},
        {{13, 0x101, 5}, nullptr}, /* the low byte is the PHY: PHY 1 */
        {{14, 1, 0}, "THERMAL: Invalid PHY ID = %d"},
        {{36, 1, 1}, "FORCED_SYNTH: Invalid PHY ID = %d"},
        {{48, 2, 0}, "GTXENABLE: Invalid PHY ID = %d"},
        {{112, 1, 1}, "Invalid PHY ID = %d"},
        {{113, 3, 1}, "Invalid PHY ID = %d"},
        {{104, 1, 0}, "Invalid PHY ID = %d"},
    };
    for (const auto &r : rows) {
        const uint32_t m = log_records::mark();
        const snapshot before = snapshot::take();
        run(r.w);
        EXPECT_TRUE(snapshot::take() == before) << r.w[0];
        if (r.log != nullptr)
            EXPECT_EQ(log_records::of(m, r.log).size(), 1u) << r.w[0];
    }
    // Both XTAL rows must log PHY 1. The argument 0x101 is cut to its low byte before the check
    // and the log, so the line shows 1 and not 257.
    EXPECT_EQ(log_records::of(mark_, "XTAL: Invalid PHY ID = %d"), (std::vector<std::vector<uint32_t>>{{1}, {1}}));
}

TEST_F(PhyDebugCmds, CommandsThatNeedAnActivePhyRefuseAnInactiveOne)
{
    phydbg_rig::set_phy_up(false);
    // The last entry names PHY 1 and still gets the not-active notice, not an invalid-id line, so
    // for command 33 that is the answer for both ids.
    for (const words &w : {words{31, 0, 5}, words{32, 0, 1}, words{33, 0, 1}, words{33, 1, 1}}) {
        const uint32_t m = log_records::mark();
        const snapshot before = snapshot::take();
        run(w);
        EXPECT_TRUE(snapshot::take() == before) << w[0];
        // The exact list shows that the command stops at the refusal: the entry line, the notice,
        // and no line about a setting being made.
        EXPECT_EQ(log_records::formats(m), (std::vector<std::string>{kEntry, kNotActive})) << w[0];
    }
}

TEST_F(PhyDebugCmds, ThePbsModeByteCarriesItsValidBitForModesUpToTwo)
{
    const struct {
        uint32_t arg;
        // The expected byte is the mode with bit 7 set for 0 to 2, so 2 gives 128 + 2 = 130.
        // Anything larger gives 0, with no valid bit. Command 41, by contrast, stores its argument
        // as it is.
        uint8_t mode;
    } rows[] = {{0, 128}, {1, 129}, {2, 130}, {3, 0}, {200, 0}};
    for (const auto &r : rows) {
        // A filler that equals none of the expected results, so a command that left the byte alone
        // would fail.
        rs()->pbsMode = 0x55;
        const uint32_t m = log_records::mark();
        run({33, 0, r.arg});
        EXPECT_EQ(rs()->pbsMode, r.mode) << r.arg;
        // The line reports the stored byte, not the argument: for argument 2 it reads 130.
        EXPECT_EQ(log_records::of(m, "Setting PBS Mode to %d\n"), (std::vector<std::vector<uint32_t>>{{r.mode}}));
    }
}

TEST_F(PhyDebugCmds, TheChainMaskOverrideKeepsOrClearsItsMasksByCount)
{
    const char *const kLog = "CHAINMASKOVERRIDE %d - phy[%d]: txChMask 0x%x; rxChMask 0x%x";
    // The words after the PHY are the switch, the transmit mask and the receive mask.
    run({45, 0, 1, 3, 5});
    EXPECT_TRUE(flag(PHYRF_DBG_CHAINMASK_OVERRIDE));
    /* The current channel is re-applied with the masks. */
    EXPECT_EQ(rs()->curTxMask, 3u);
    EXPECT_EQ(rs()->curRxMask, 5u);
    // The two-word form turns the override off but keeps the stored masks, whereas the bare {45}
    // further down clears them as well.
    run({45, 0});
    EXPECT_FALSE(flag(PHYRF_DBG_CHAINMASK_OVERRIDE));
    EXPECT_EQ(cfg()->txChainMaskOverride, 3u);
    EXPECT_EQ(cfg()->rxChainMaskOverride, 5u);
    // Stores the masks again, so that the zeros after the next command are its own doing.
    run({45, 0, 1, 3, 5});
    run({45});
    EXPECT_FALSE(flag(PHYRF_DBG_CHAINMASK_OVERRIDE));
    EXPECT_EQ(cfg()->txChainMaskOverride | cfg()->rxChainMaskOverride, 0u);
    /* Off with masks given stores them and re-applies nothing. */
    rs()->curTxMask = rs()->curRxMask = 1;
    // Both current masks were just set to 1, so a re-applied channel would show up as 7. Only the
    // stored override masks may change here, and the last log line confirms that they did.
    run({45, 0, 0, 7, 7});
    EXPECT_EQ(rs()->curTxMask, 1u);
    // One line for each of the five commands, with the switch, the PHY and the two masks as
    // arguments. The second line still has 3 and 5, the fourth has zeros.
    EXPECT_EQ(
        log_records::of(mark_, kLog),
        (std::vector<std::vector<uint32_t>>{{1, 0, 3, 5}, {0, 0, 3, 5}, {1, 0, 3, 5}, {0, 0, 0, 0}, {0, 0, 7, 7}}));
}

TEST_F(PhyDebugCmds, TheAfcGraceCountNeverPassesTheAfcLayersMaximum)
{
    // The count is a global that the loop overwrites, so the test keeps the old value and puts it
    // back itself.
    const uint16_t saved = g_afc_grace_count;
    const struct {
        uint16_t start;
        uint32_t add;
        // A sum above the maximum is capped: 20 below it plus 21 ends at the maximum. An addition
        // that is itself above the maximum is refused outright, so the count stays at 100 and is
        // not capped. Adding 0 changes nothing.
        uint32_t after;
    } rows[] = {
        {100, 50, 150},
        {PHYRF_AFC_GRACE_MAX - 20, 20, PHYRF_AFC_GRACE_MAX},
        {PHYRF_AFC_GRACE_MAX - 20, 21, PHYRF_AFC_GRACE_MAX},
        {1, PHYRF_AFC_GRACE_MAX, PHYRF_AFC_GRACE_MAX},
        {PHYRF_AFC_GRACE_MAX, 1, PHYRF_AFC_GRACE_MAX},
        {100, 0, 100},
        {100, PHYRF_AFC_GRACE_MAX + 1, 100},
    };
    for (const auto &r : rows) {
        g_afc_grace_count = r.start;
        run({82, 0, r.add});
        EXPECT_EQ(g_afc_grace_count, r.after) << r.start << " + " << r.add;
    }
    g_afc_grace_count = saved;
}

TEST_F(PhyDebugCmds, TheRegisterOverrideListSetsEnablesAndLogsItsTenRows)
{
    const char *const kRow = "ADDRVAL: indx = %d addr = 0x%X val = 0x%X en=%d";
    // Command 20 works by length: four words set a row's address and value, two words enable a
    // row, and the bare command logs the whole list.
    run({20, 3, 0xA000, 0x55});
    run({20, 9, 0xB000, 0x66});
    run({20, 3});
    run({20, 9, 0xB004, 0x77}); /* setting a row again disables it */
    run({20});
    std::vector<std::vector<uint32_t>> want;
    // Row 3 was set and then enabled, so it alone has en = 1. Row 9 shows the second pair, 0xB004
    // and 0x77, and the untouched rows are all zero.
    for (uint32_t i = 0; i < 10; i++)
        want.push_back({i, i == 3 ? 0xA000u : i == 9 ? 0xB004u : 0u, i == 3 ? 0x55u : i == 9 ? 0x77u : 0u, i == 3});
    // The list is logged once, at the end, so exactly ten lines in row order are expected.
    EXPECT_EQ(log_records::of(mark_, kRow), want);
}

TEST_F(PhyDebugCmds, TheDumpsAndNoticesLogTheirLines)
{
    const struct {
        words w;
        const char *log;
        // Arguments as logged, which can differ from the words sent: 41 appears as 41 % 21 = 20 in
        // the crystal row, and the PHY debug mode 9 is reported as 0.
        std::vector<uint32_t> args;
    } rows[] = {
        {{0}, "INVALID CMD: STUB API CALLED", {}},
        {{5, 1, 2}, "INVALID CMD: STUB API CALLED", {}},
        {{6, 4, 0}, "BDF DUMP: Invalid NV Section  %d", {4}},
        {{13, 0, 41}, "g_XtalCalPPM[%d]=%d", {0, 20}},
        {{14, 0, 1}, "g_ThermalEnable[%d]=%d", {0, 1}},
        {{15, 0, 2}, "pResetStruct->enable_ldocal_otp = %u", {2}},
        {{18, 0, 1}, "PAPRD: Phy ID %d | Enable for MM = %d", {0, 1}},
        {{27, 3, 1}, "PHYDBG: g_phydbg_phy_disable[%d] = %d", {0, 1}},
        {{28, 0, 6}, "phydbg_reconfigure : PHYID = %d ,Event = %d\n", {0, 6}},
        {{29, 0, 1}, "DSS: SYNTH_CONTROL=%d FOR PHYID %d", {4, 0}},
        {{31, 0, 8}, "SetDssWarCFODeltaThreshold: cfo_threshold=%d FOR PHYID %d \n", {8, 0}},
        {{32, 0, 1}, "EnableDssWarCFO: enable=%d FOR PHYID %d \n", {1, 0}},
        {{41, 0, 2}, "Setting PBS Mode to %d\n", {2}},
        {{48, 0, 1}, "GreenTx Enable[%d]=%d", {0, 1}},
        {{55, 0, 1, 2, 20, 21}, "TpcPowerOverride: chain %d: power: %d", {1, 21}},
        {{56, 0, 1}, "TPC CLPC: TO BE IMPLEMENTED", {}},
        {{58, 0}, "Coldboot Calibration Feature Not Supported", {}},
        {{61, 0, 3}, "Set g_halphy_dpd_disable[%d] =0x%x\n", {0, 3}},
        {{117, 0, 9}, "PhyDbgMode: %d", {0}},
        {{125}, "EEPROM_COMPRESSION: Entered into phyrf_debug_FtmLzmaCompressDecompress", {}},
    };
    for (const auto &r : rows) {
        const uint32_t m = log_records::mark();
        run(r.w);
        const auto got = log_records::of(m, r.log);
        // Must stop the test, because calling back() on an empty list is undefined.
        ASSERT_FALSE(got.empty()) << r.log;
        // Only the last matching line is compared, since a command may log the same format several
        // times; the power override row looks at the line for chain 1.
        EXPECT_EQ(got.back(), r.args) << r.log;
        EXPECT_EQ(phydbg_rig::modules_of(m, r.log).back(), kDebugModule) << r.log;
    }
    /* The Bluetooth clock and receive notices go to the PHY's module. */
    const uint32_t m = log_records::mark();
    run({44, 1});
    run({114, 0, 1});
    run({115, 0, 0});
    for (const char *f : {"BT_CLOCK_ENABLE: %d", "SetRxState: Enable %d", "SetRxDeaf: %d"})
        EXPECT_EQ(phydbg_rig::modules_of(m, f), (std::vector<uint32_t>{3})) << f;
}

TEST_F(PhyDebugCmds, TheForcedTransmitPowerCommandChecksItsWordsFirst)
{
    const char *const kEnable = "phyrf_debug_MMHostCmdForceTxPower: Enabling Forced Tx Power. Pwr = %d dBm";
    const char *const kDisable = "phyrf_debug_MMHostCmdForceTxPower: Disabling Forced Tx Power";
    const struct {
        words w;
        const char *log;
        // State of the flag after the row. The rows build on one another: the refused ones must
        // leave it clear, the fourth sets it and the fifth clears it again.
        bool forced;
    } rows[] = {
        {{88, 1, 0}, "CTL_DISABLE: Invalid test arguments", false},
        {{88, 1, 0, 17, 1}, "CTL_DISABLE: Invalid test arguments", false},
        {{88, 1, 1, 17}, "CTL_DISABLE: Invalid phyId", false},
        {{88, 1, 0, 17}, kEnable, true},
        {{88, 0, 0, 17}, kDisable, false},
    };
    for (const auto &r : rows) {
        const uint32_t m = log_records::mark();
        // Command 88 needs exactly four words: the switch, the PHY and the power follow the id.
        // Three and five words are refused with the argument message, and PHY 1 with its own.
        run(r.w);
        EXPECT_EQ(log_records::of(m, r.log).size(), 1u) << r.log;
        EXPECT_EQ(flag(PHYRF_DBG_FORCED_TX_POWER), r.forced) << r.log;
    }
    // Over the whole test the enable line appears once and carries the 17 dBm given, so no refused
    // row got as far as enabling.
    EXPECT_EQ(log_records::of(mark_, kEnable), (std::vector<std::vector<uint32_t>>{{17}}));
}

TEST_F(PhyDebugCmds, TheSpectralCommandStartsAndStopsScanZeroOfPhyZeroOnly)
{
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    const struct {
        words w;
        const char *log;
        // Whether the scan runs after the row. The state carries over from row to row: the 1
        // starts it, the 2 leaves it running and the 0 stops it, so the order of the rows matters.
        uint32_t running;
    } rows[] = {
        {{47, 1, 0, 1}, "SPECTRAL_ENABLE: Invalid phyId", 0},
        {{47, 0, 1, 1}, "SPECTRAL_ENABLE: Invalid scanMode", 0},
        {{47, 0, 0}, nullptr, 0},
        {{47, 0, 0, 1}, nullptr, 1},
        {{47, 0, 0, 2}, nullptr, 1}, /* neither start nor stop */
        {{47, 0, 0, 0}, "SSCAN: Deactivating spectral scan ", 0},
    };
    for (const auto &r : rows) {
        const uint32_t m = log_records::mark();
        run(r.w);
        EXPECT_EQ(phyrf_spectral_is_running(phy, 0), r.running) << r.w.size() << " words";
        if (r.log != nullptr)
            EXPECT_EQ(log_records::of(m, r.log).size(), 1u) << r.log;
    }
}

TEST_F(PhyDebugCmds, ThePcssCommandHandsItsWholeArgumentListToTheBaseband)
{
    const words w = {46, 0, 7, 9};
    *hcaJournalGet(HCA_COMP_BB) = hcaJournal{};
    // Called directly and not through run, because the check below needs the address of the very
    // array that is handed over.
    phyrf_debug_HalphyDebugDispatch((uint32_t)w.size(), w.data());
    const hcaJournal *j = hcaJournalGet(HCA_COMP_BB);
    ASSERT_EQ(j->n, 1u);
    // The count includes the sub-command word itself: 46, 0, 7 and 9 make 4.
    EXPECT_EQ(j->f[0].w[0], 4u);
    // The frame holds a pointer to the caller's words, not the words themselves, so the array must
    // stay alive while the command is handled.
    EXPECT_EQ(j->f[0].w[1], hcaPtrWord(w.data()));
}

TEST_F(PhyDebugCmds, TheResetGainTableTakesItsRowsOrOnePairDoubled)
{
    // The five-word form fills all rows from a single pair, each value doubled: 5 and 6 become 10
    // and 12. The values as given are kept in resetGainValues.
    run({10, 0, 0x33, 5, 6});
    for (uint32_t r = 0; r < PHYRF_DEBUG_GAIN_ROWS; r++) {
        EXPECT_EQ(st()->resetGainTable[r][0], 10u) << r;
        EXPECT_EQ(st()->resetGainTable[r][1], 12u) << r;
    }
    EXPECT_EQ(st()->resetGainWord, 0x33u);
    EXPECT_EQ(st()->resetGainValues[0], 5u);
    EXPECT_EQ(st()->resetGainValues[1], 6u);
    // The full form has three leading words and two for each row, and stores its values without
    // doubling: row 0 gets 100 and 101, row 1 gets 102 and 103.
    words full = {10, 0, 0x44};
    for (uint32_t i = 0; i < 2 * PHYRF_DEBUG_GAIN_ROWS; i++)
        full.push_back(100 + i);
    run(full);
    for (uint32_t r = 0; r < PHYRF_DEBUG_GAIN_ROWS; r++) {
        EXPECT_EQ(st()->resetGainTable[r][0], 100u + 2 * r) << r;
        EXPECT_EQ(st()->resetGainTable[r][1], 101u + 2 * r) << r;
    }
    EXPECT_EQ(st()->resetGainWord, 0x44u);
    /* Any other count leaves the table. */
    const snapshot before = snapshot::take();
    // One word short of the full form. The two runs after it lie one word below and one above the
    // single-pair form, so both accepted lengths are checked at their edges.
    full.pop_back();
    run(full);
    run({10, 0, 1, 2});
    run({10, 0, 1, 2, 3, 4});
    EXPECT_TRUE(snapshot::take() == before);
}

TEST_F(PhyDebugCmds, TheAniCommandsReachTheBasebandOrTheLoopAndLeaveAniRunning)
{
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    *hcaJournalGet(HCA_COMP_BB) = hcaJournal{};
    // With three words command 7 sends a frame to the baseband; with two words, as in {7, 1}, it
    // sets the override flag in the debug record. The flag check further down shows that the
    // longer form leaves it alone.
    run({7, 0, 0x2A});
    const hcaJournal *j = hcaJournalGet(HCA_COMP_BB);
    ASSERT_EQ(j->n, 1u);
    EXPECT_EQ(j->f[0].w[0], hcaPtrWord(phy));
    // Only the low byte is compared, so the upper bits of this word are left open.
    EXPECT_EQ(j->f[0].w[1] & 0xFFu, 0x2Au);
    run({7, 1, 0x2A}); /* no such PHY: nothing sent */
    // j points at the live journal, so n is read afresh; a frame for PHY 1 would have made it 2.
    EXPECT_EQ(j->n, 1u);
    EXPECT_FALSE(flag(PHYRF_DBG_ANI_OVERRIDE));

    // Run with ANI on and then off, so that a command which always switched ANI on, or always off,
    // fails in one of the passes. Adding on to the values gives 13 and 31 first, then 12 and 30,
    // so the second pass cannot succeed on leftovers.
    for (uint32_t on : {1u, 0u}) {
        phyrf_ani_Enable(phy, on);
        run({16, 0, 2, 12 + on});
        run({17, 0, 30 + on});
        EXPECT_EQ(phyrf_ani_enabled(phy), on);
        EXPECT_EQ(phyrf_ani_loop_get(0)->dlMax, (int32_t)(12 + on));
        EXPECT_EQ(phyrf_ani_loop_get(0)->errorThreshold, (int32_t)(30 + on));
    }
}

/* The command-timing debug as the factory test installs it. */
std::vector<words> &ts_calls()
{
    // The handler is a plain function that takes no context argument, so its calls are gathered in
    // this static list. The list lasts for the whole program and must be cleared before each use.
    static std::vector<words> c;
    return c;
}
void ts_keep(uint32_t action, uint32_t phy, uint32_t v1, uint32_t v2) { ts_calls().push_back({action, phy, v1, v2}); }

TEST_F(PhyDebugCmds, TheTimingDebugCommandHandsItsActionOnForPhyZeroOnly)
{
    ts_calls().clear();
    phyrf_debug_SetTsDebugHandler(ts_keep);
    const struct {
        words w;
        // Each call is recorded as action, PHY and two values. Action 3 passes the extra word as
        // the first value and action 4 as the second; action 2 ignores it, so its 9 arrives as 0.
        // An empty list means the handler must not be called.
        std::vector<words> calls;
    } rows[] = {
        {{104, 0, 0}, {{0, 0, 0, 0}}},
        {{104, 0, 2, 9}, {{2, 0, 0, 0}}},
        {{104, 0, 3, 9}, {{3, 0, 9, 0}}},
        {{104, 0, 4, 9}, {{4, 0, 0, 9}}},
        {{104, 0, 3}, {}}, /* the value word is missing */
        {{104, 0, 4}, {}},
        {{104, 0, 5, 9}, {}},
        {{104, 1, 0}, {}}, /* another PHY is refused */
        {{104, 0}, {}},
    };
    for (const auto &r : rows) {
        ts_calls().clear();
        run(r.w);
        EXPECT_EQ(ts_calls(), r.calls) << r.w.size() << " words";
    }
    // The handler would otherwise stay installed for the tests that follow. The last command then
    // checks that a missing handler is tolerated.
    phyrf_debug_SetTsDebugHandler(nullptr);
    run({104, 0, 0}); /* no handler: nothing to call */
}

TEST_F(PhyDebugCmds, TheCustomerPowerTableTakesFourValuesThreeApart)
{
    // The first argument is the position within each group of three bytes, so 1 puts the values at
    // offsets 1, 4, 7 and 10. The bytes in between hold 0xFF.
    run({109, 1, 0x10, 0x20, 0x30, 0x40});
    const uint8_t golden1[] = {0xFF, 0x10, 0xFF, 0xFF, 0x20, 0xFF, 0xFF, 0x30, 0xFF, 0xFF, 0x40, 0xFF};
    EXPECT_EQ(memcmp(st()->custTxPower, golden1, sizeof golden1), 0);
    // With position 2 the values go to offsets 2, 5, 8 and 11, and those of the first command are
    // gone, so each command fills the table afresh. 0x104 is kept as its low byte, 0x04.
    run({109, 2, 1, 2, 3, 0x104});
    const uint8_t golden2[] = {0xFF, 0xFF, 0x01, 0xFF, 0xFF, 0x02, 0xFF, 0xFF, 0x03, 0xFF, 0xFF, 0x04};
    EXPECT_EQ(memcmp(st()->custTxPower, golden2, sizeof golden2), 0);
}

/* ---- the PHY-debug settings record ---- */

TEST_F(PhyDebugCmds, EachPhyDebugSettingSetsItsFlagAndItsWords)
{
    const struct {
        uint32_t id;
        // The bit set in word 0 of the record. Several settings share one: 6, 20, 23 and 24 all
        // set bit 6 but write different words.
        int bit;         /* -1: none */
        // The words that take the entry's two values. 0 can stand for none because word 0 holds
        // the flags.
        uint32_t wx, wy; /* 0: none */
    } rows[] = {
        {1, 1, 0, 0},     {5, 5, 0, 0},     {7, 7, 0, 0},     {6, 6, 1, 2},     {20, 6, 3, 4},    {23, 6, 9, 10},
        {24, 6, 11, 0},   {8, 8, 74, 0},    {9, 9, 30, 0},    {25, 9, 31, 32},  {26, 9, 33, 34},  {10, 10, 36, 37},
        {11, 11, 35, 0},  {12, 12, 58, 59}, {13, 13, 0, 0},   {14, 14, 48, 0},  {15, 15, 49, 0},  {16, 16, 60, 61},
        {17, 16, 62, 63}, {18, 16, 0, 0},   {19, 16, 0, 0},   {27, -1, 64, 65}, {31, -1, 72, 73}, {32, -1, 75, 0},
        {33, -1, 76, 77}, {34, -1, 78, 79}, {35, -1, 12, 13}, {43, -1, 28, 29}, {44, -1, 38, 39}, {48, -1, 46, 47},
    };
    for (const auto &r : rows) {
        phyrf_debug_PhyDebugSettingDefaults(0);
        uint32_t *rec = phyrf_debug_PhyDebugSettings(0);
        // Starts from the defaults and changes just what the setting should change. Comparing the
        // whole record then also catches a write to some other word.
        std::vector<uint32_t> want(rec, rec + PHYRF_PHYDBG_SETTING_WORDS);
        if (r.bit >= 0)
            want[0] |= 1u << r.bit;
        if (r.wx != 0)
            want[r.wx] = 0xA1;
        if (r.wy != 0)
            want[r.wy] = 0xB2;
        // Two different values, so that a swap of the two target words is noticed. Setting 20, for
        // example, must leave 0xA1 in word 3 and 0xB2 in word 4.
        const phyrf_phydbg_entry e{r.id, 0xA1, 0xB2};
        phyrf_debug_SetPhyDebugSetting(0, &e);
        EXPECT_EQ(std::vector<uint32_t>(rec, rec + PHYRF_PHYDBG_SETTING_WORDS), want) << "setting " << r.id;
    }
}

TEST_F(PhyDebugCmds, ASettingIdAbove48RestoresTheDefaultsAndIdZeroSendsTheRecords)
{
    uint32_t *rec = phyrf_debug_PhyDebugSettings(0);
    // A copy, since rec points at the live record that the loop below changes.
    const std::vector<uint32_t> defaults(rec, rec + PHYRF_PHYDBG_SETTING_WORDS);
    EXPECT_EQ(defaults[1], 30u);
    EXPECT_EQ(defaults[58], 125u);
    // Covers the first id above 48, the one after it and the largest word, so the bound has to be
    // unsigned and must have no upper end.
    for (uint32_t id : {49u, 50u, 0xFFFFFFFFu}) {
        // These settings disturb the flag word and words 1, 30, 48, 49 and 58 among others, so the
        // restore has something to undo.
        for (uint32_t s : {6u, 9u, 12u, 14u, 15u})
            phyrf_debug_SetPhyDebugSetting(0, std::vector<phyrf_phydbg_entry>{{s, 7, 8}}.data());
        // Written directly, because none of the settings used here reaches word 52; the restore
        // must cover it too.
        rec[52] = 99;
        phyrf_debug_SetPhyDebugSetting(0, std::vector<phyrf_phydbg_entry>{{id, 5, 5}}.data());
        EXPECT_EQ(rec[0], 0u) << id;
        for (uint32_t w : {1u, 30u, 35u, 36u, 48u, 49u, 52u, 58u})
            EXPECT_EQ(rec[w], defaults[w]) << id << " word " << w;
    }
    *hcaJournalGet(HCA_COMP_BB) = hcaJournal{};
    // Id 0 sets no flag: its first value goes into the last word of the record, and the record's
    // address is then sent to the baseband.
    const phyrf_phydbg_entry send{0, 0x77, 0};
    phyrf_debug_SetPhyDebugSetting(0, &send);
    EXPECT_EQ(rec[PHYRF_PHYDBG_SETTING_WORDS - 1], 0x77u);
    const hcaJournal *j = hcaJournalGet(HCA_COMP_BB);
    ASSERT_EQ(j->n, 1u);
    EXPECT_EQ(j->f[0].w[0], hcaPtrWord(rec));
    /* An entry for a PHY the image does not have, or none, is ignored. */
    phyrf_debug_SetPhyDebugSetting(1, &send);
    // With the call for PHY 1 just before, this must send nothing, so the frame count stays at 1.
    phyrf_debug_SetPhyDebugSetting(0, nullptr);
    EXPECT_EQ(j->n, 1u);
}

TEST_F(PhyDebugCmds, RandomCountsAndWordsNeverReadPastTheArguments)
{
    /* Every sub-command with every count up to 8 words, the words past the
     * count unreadable (the vector holds just n). */
    uint32_t seed = 12345;
    for (uint32_t sub = 0; sub <= 140; sub++)
        for (uint32_t n = 1; n <= 8; n++) {
            if (sub == 121)
                continue; /* the sequence editor has its own tests */
            words w(n);
            w[0] = sub;
            for (uint32_t i = 1; i < n; i++) {
                // A small generator with a fixed seed, relying on unsigned wrap-around, so each
                // run uses the same words and a failure can be repeated.
                seed = seed * 1103515245u + 12345u;
                // Word 1 is often the PHY id, so it is kept to 0 to 3; that way PHY 0 comes up
                // regularly and the code behind the id checks is reached. The later words take the
                // upper 24 bits of the state.
                w[i] = (i == 1 ? (seed >> 16) % 4 : seed >> 8);
            }
            // No result is checked: the test passes if every command returns.
            run(w);
        }
    // The random commands may have left any setting behind, so the rig is laid again at the end.
    phydbg_rig::lay();
}

}  // namespace
