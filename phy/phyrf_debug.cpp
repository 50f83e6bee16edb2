/*
 * PHY debug-trace services: the state block is kept, an entry's
 * programming, the stop command and the baseband debug command are counted
 * and remembered; no PHY register is programmed.
 *
 * The host's PHY debug command (unit-test module 67) reaches the
 * dispatcher here on the host command's thread; it runs the sub-command's
 * row of the command table (phy/dbg/phyrf_debug_table.cpp).  The debug
 * state the commands set (the debug record, the named debug words, the
 * register override list, each PHY's configuration block and PHY-debug
 * settings record) is laid here at the PHY/RF start-up.
 */
#include "phy/phyrf_debug.h"
#include "phy/phyrf_modules.h"

#include <cstdlib>
#include <cstring>

#include "phy/dbg/phyrf_debug_stats.h"
#include "phy/dbg/phyrf_debug_table.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_reset.h"
#include "platform/log/wlan_log.h"

#define PHYRF_DEBUG_LOG_MODULE 67u
#define PHYRF_DEBUG_LOG_LEVEL 4u

/* The record's state after init: thermal, PAPRD for MM, GreenTx, the
 * IMPS/BMPS controls, the IPC handler and the cal DB debug flag on. */
#define PHYRF_DEBUG_INIT_FLAGS                                                                                         \
    (PHYRF_DBG_THERMAL_ENABLE | PHYRF_DBG_PAPRD_MM | PHYRF_DBG_GREENTX | PHYRF_DBG_IMPS | PHYRF_DBG_BMPS |             \
     PHYRF_DBG_IMPS_WAKE_TO_SLEEP | PHYRF_DBG_BMPS_WAKE_TO_SLEEP | PHYRF_DBG_IPC_HANDLER | PHYRF_DBG_CALDB_DEBUG)
#define PHYRF_DEBUG_INIT_MAX_EDCCA 52u
#define PHYRF_DEBUG_INIT_RATE_LAST 481u
#define PHYRF_DEBUG_INIT_XTAL_PPM 8u
/* The baseband debug interface's selection kind that takes the PHY-debug
 * settings records. */
#define PHYRF_DEBUG_D17_KIND_SETTINGS 12u

phyrf_debug_addrval ADDRVAL[PHYRF_DEBUG_ADDRVAL_ROWS];
uint16_t g_XtalCalPPM[PHYRF_MAX_PHYS];
uint32_t g_halphy_debug_mask;
uint32_t phyDebugMask;
uint32_t g_halphy_debug_cal_mask[PHYRF_MAX_PHYS];
uint32_t g_phydbg_phy_disable[PHYRF_MAX_PHYS];
uint32_t g_ani_cca[PHYRF_MAX_PHYS];

namespace {

uint32_t g_cold_boot_state[PHYRF_COLD_BOOT_CAL_STATE_WORDS];
phyrf_debug_trace_state g_state;
phyrf_debug_settings g_settings;
halphyDebugConfigStruct *g_cfg_block[PHYRF_MAX_PHYS];
uint32_t g_phydbg[PHYRF_MAX_PHYS][PHYRF_PHYDBG_SETTING_WORDS];
phyrf_debug_ts_fn g_ts_fn;
phyrf_debug_capture_cfg g_capture_cfg;
uint32_t g_capture_cfg_taken;

}  // namespace

phyrf_debug_config *phyrf_debug_GetDebugConfig(void) { return phyrf_reset_GetDebugConfig(); }

void phyrf_debug_SetBtClock(uint32_t on)
{
    phyrf_debug_config *d = phyrf_debug_GetDebugConfig();
    d->flags = (d->flags & ~(uint32_t)PHYRF_DBG_BT_CLOCK) | ((on & 1u) != 0 ? (uint32_t)PHYRF_DBG_BT_CLOCK : 0u);
}

phyrf_phy_ctx *phyrf_debug_GetPhyHandle(void) { return phyrf_GetPhyCtx(0); }

halphyDebugConfigStruct *phyrf_debug_GetConfigBlock(uint32_t phy_id)
{
    return phy_id < PHYRF_MAX_PHYS ? g_cfg_block[phy_id] : nullptr;
}

phyrf_debug_settings *phyrf_debug_settings_get(void) { return &g_settings; }

void phyrf_debug_SetTsDebugHandler(phyrf_debug_ts_fn fn) { g_ts_fn = fn; }

phyrf_debug_ts_fn phyrf_debug_ts_handler(void) { return g_ts_fn; }

uint32_t phyrf_debug_BbDebugCmdD02_k0(uint32_t a, uint32_t b) { return hcaBbCmdSel_debug_D02(a, b, 0); }
uint32_t phyrf_debug_BbDebugCmdD02_k2(uint32_t a, uint32_t b) { return hcaBbCmdSel_debug_D02(a, b, 2); }

uint32_t *phyrf_debug_PhyDebugSettings(uint32_t phy_id) { return phy_id < PHYRF_MAX_PHYS ? g_phydbg[phy_id] : nullptr; }

void phyrf_debug_PhyDebugSettingDefaults(uint32_t phy_id)
{
    uint32_t *r = phyrf_debug_PhyDebugSettings(phy_id);
    if (r == nullptr)
        return;
    r[0] = 0;
    r[1] = 30;
    r[30] = 30;
    r[35] = 0;
    r[36] = 10;
    r[48] = 8;
    r[49] = 2;
    r[58] = 125;
    for (uint32_t w = 50; w <= 56; w++)
        r[w] = 0;
}

namespace {

/* Where a setting id puts its values: the flags bit it sets (0xFF none),
 * and the words of x and y (0 none; word 0 is the flags word). */
struct phydbg_place {
    uint8_t bit, wx, wy;
};

phydbg_place place_of(uint32_t id)
{
    constexpr uint8_t N = 0xFF;
    if (id >= 1 && id <= 5)
        return {(uint8_t)id, 0, 0};
    switch (id) {
    case 6: return {6, 1, 2};
    case 7: return {7, 0, 0};
    case 8: return {8, 74, 0};
    case 9: return {9, 30, 0};
    case 10: return {10, 36, 37};
    case 11: return {11, 35, 0};
    case 12: return {12, 58, 59};
    case 13: return {13, 0, 0};
    case 14: return {14, 48, 0};
    case 15: return {15, 49, 0};
    case 16: return {16, 60, 61};
    case 17: return {16, 62, 63};
    case 18:
    case 19: return {16, 0, 0};
    case 24: return {6, 11, 0};
    case 32: return {N, 75, 0};
    case 33: return {N, 76, 77};
    case 34: return {N, 78, 79};
    default: break;
    }
    if (id >= 20 && id <= 23)
        return {6, (uint8_t)(3 + 2 * (id - 20)), (uint8_t)(4 + 2 * (id - 20))};
    if (id == 25 || id == 26)
        return {9, (uint8_t)(31 + 2 * (id - 25)), (uint8_t)(32 + 2 * (id - 25))};
    if (id >= 27 && id <= 31)
        return {N, (uint8_t)(64 + 2 * (id - 27)), (uint8_t)(65 + 2 * (id - 27))};
    if (id >= 35 && id <= 43)
        return {N, (uint8_t)(12 + 2 * (id - 35)), (uint8_t)(13 + 2 * (id - 35))};
    return {N, (uint8_t)(38 + 2 * (id - 44)), (uint8_t)(39 + 2 * (id - 44))}; /* 44..48 */
}

}  // namespace

void phyrf_debug_SetPhyDebugSetting(uint32_t phy_id, const phyrf_phydbg_entry *entry)
{
    uint32_t *r = phyrf_debug_PhyDebugSettings(phy_id);
    if (r == nullptr || entry == nullptr)
        return;
    if (entry->id >= PHYRF_PHYDBG_SETTING_IDS) {
        phyrf_debug_PhyDebugSettingDefaults(phy_id);
        return;
    }
    if (entry->id == 0) {
        r[PHYRF_PHYDBG_SETTING_WORDS - 1] = entry->x;
        (void)hcaBbCmdSel_debug_D17(hcaPtrWord(g_phydbg), phy_id, PHYRF_DEBUG_D17_KIND_SETTINGS);
        return;
    }
    const phydbg_place p = place_of(entry->id);
    if (p.bit != 0xFF)
        r[0] |= 1u << p.bit;
    if (p.wx != 0)
        r[p.wx] = entry->x;
    if (p.wy != 0)
        r[p.wy] = entry->y;
}

uint32_t *phyrf_debug_GetColdBootCalState(void)
{
    return g_cold_boot_state;
}

void phyrf_debug_trace_entry_program(uint32_t phy_id, const void *entry, phyrf_phy_ctx *phy, uint8_t in_use)
{
    (void)phy_id, (void)phy;
    if (entry == nullptr || !in_use)
        return;
    uint32_t words[4];
    memcpy(words, entry, sizeof(words));
    g_state.entries_programmed++;
    memcpy(g_state.last_values, words + 1, sizeof(g_state.last_values));
}

/* Command 0xD00 + sel of the debug range to PHY phy_id's debug
 * sub-component; a PHY without a context or a selector past the range
 * sends nothing. */
void hcaBbCmdSel_debug_D00(uint32_t phy_id, uint32_t sel)
{
    g_state.d00_calls++;
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(phy_id);
    if (phy == nullptr || sel > 0x2Bu)
        return;
    static constexpr uint8_t w[] = {4};
    const uint32_t v[] = {hcaPtrWord(phy)};
    (void)hcaCmdSend(HCA_COMP_BB, 0xD00u + sel, w, 1, v);
}

void phyrf_debug_BbDebugCmdD00_k2(phyrf_phy_ctx *phy)
{
    g_state.bb_debug_calls++;
    g_state.bb_debug_sel = PHYRF_BB_DEBUG_SEL_D0C;
    g_state.bb_debug_phy = phy != nullptr ? phy->phy_id : 0xFFu;
    if (phy == nullptr)
        return;
    /* The MAC's recovery stops the PHY debug capture (PhydbgStop). */
    static constexpr uint8_t w[] = {4};
    const uint32_t v[] = {hcaPtrWord(phy)};
    (void)hcaCmdSend(HCA_COMP_BB, 0xD0Cu, w, 1, v);
}

void phyrf_debug_BbDebugCmdD00_k6(const phyrf_debug_capture_cfg *req)
{
    if (req == nullptr)
        return;
    g_capture_cfg = *req;
    g_capture_cfg_taken++;
}

const phyrf_debug_capture_cfg *phyrf_debug_CaptureCfg(uint32_t *taken)
{
    if (taken != nullptr)
        *taken = g_capture_cfg_taken;
    return &g_capture_cfg;
}

const phyrf_debug_trace_state *phyrf_debug_trace_state_get(void)
{
    return &g_state;
}

uint32_t phyrf_debug_CheckNumArgs(uint32_t min, uint32_t max, uint32_t provided)
{
    if (provided == min)
        return 1;
    WLAN_LOG(PHYRF_DEBUG_LOG_MODULE,
             PHYRF_DEBUG_LOG_LEVEL,
             "Input arguments invalid, provided args = %d, min_expected = %d, max_expected = %d",
             provided,
             min,
             max);
    return 0;
}

uint32_t phyrf_debug_CheckPhyId(uint32_t phy_id)
{
    if (phy_id == 0)
        return 1;
    WLAN_LOG(PHYRF_DEBUG_LOG_MODULE, PHYRF_DEBUG_LOG_LEVEL, "Invalid PHY ID = %d", phy_id);
    return 0;
}

void phyrf_debug_HalphyDebugDispatch(uint32_t n, const uint32_t *a)
{
    if (a == nullptr)
        n = 0;
    const uint32_t sub = n != 0 ? a[0] : 0;
    WLAN_LOG(PHYRF_DEBUG_LOG_MODULE, PHYRF_DEBUG_LOG_LEVEL, "HALPHY DUMP: RADIOTOOL issued with subcommand ID %d", sub);
    if (n == 0)
        return;
    if (phyrf_debug_cmd_fn fn = phyrf_debug_cmd_handler(sub)) {
        fn(n, a);
        return;
    }
    WLAN_LOG(PHYRF_DEBUG_LOG_MODULE, PHYRF_DEBUG_LOG_LEVEL, "Invalid or Unsupported halphy debug sub command: %d", sub);
}

/* The module's initialisation, run by the PHY/RF start-up after the reset's:
 * the debug record and settings at their start values, each PHY's
 * configuration block allocated (once) and cleared, and the baseband's
 * debug interface initialised; the PRDD report starts disabled in mode 1. */
void phyrf_debug_Init(void)
{
    for (uint32_t p = 0; p < PHYRF_MAX_PHYS; p++) {
        g_XtalCalPPM[p] = PHYRF_DEBUG_INIT_XTAL_PPM;
        if (g_cfg_block[p] == nullptr)
            g_cfg_block[p] = static_cast<halphyDebugConfigStruct *>(malloc(sizeof(halphyDebugConfigStruct)));
        if (g_cfg_block[p] != nullptr)
            memset(g_cfg_block[p], 0, sizeof(halphyDebugConfigStruct));
        g_halphy_debug_cal_mask[p] = 0;
        g_phydbg_phy_disable[p] = 0;
        g_ani_cca[p] = 0;
        memset(g_phydbg[p], 0, sizeof g_phydbg[p]);
        phyrf_debug_PhyDebugSettingDefaults(p);
    }
    g_halphy_debug_mask = 0;
    phyDebugMask = 0;
    g_periodicNFcalDisable = 0;
    memset(ADDRVAL, 0, sizeof ADDRVAL);
    g_settings = phyrf_debug_settings{};
    phyrf_debug_config *d = phyrf_debug_GetDebugConfig();
    *d = phyrf_debug_config{};
    d->flags = PHYRF_DEBUG_INIT_FLAGS;
    d->maxEdcca = PHYRF_DEBUG_INIT_MAX_EDCCA;
    d->tpcPowerOverrideWord = -1;
    d->tpcDumpRateFirst = 0;
    d->tpcDumpRateLast = PHYRF_DEBUG_INIT_RATE_LAST;
    (void)hcaBbCmd_debug_D19();
    phyrf_debug_PrddInit(1);
}
