/*
 * The PHY/RF layer's core (phyrf_init.h): the layer state, its mutexes and
 * the start-up.
 *
 * phyrf_init_Init runs once on the thread of the WHAL attach.  The layer's
 * four mutexes are created first, in their fixed order; no path of the
 * layer holds two of them at once.  The start-up then creates the
 * component objects and has the baseband's init sub-component fill PHY
 * 0's handle and the chip layer's input record.  A failed creation walk is
 * not reported here: the walk releases what it made, and the commands that
 * follow answer the unknown-command value without reaching an object.
 */
#include "phy/phyrf_init.h"

#include <cstring>

#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponentBb.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_bb.h"
#include "phy/phyrf_crash.h"
#include "phy/phyrf_hds.h"
#include "phy/phyrf_modules.h"
#include "phy/phyrf_phy.h"
#include "phy/phyrf_util.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"

uint32_t phyRfMode;
uint8_t *pPhyrfCtlArea;

namespace {

struct phyrf_layer {
    uint8_t numPhys;
    uint8_t featureEntered;
    uint8_t featureLeft;
    uint32_t prevMode;
    void *macHandle;
    kora_mutex_t modeMutex; /* PHY/RF-mode mutex: phyrf_LockPhyCtxMutex */
    kora_mutex_t calSmMutex;
    kora_mutex_t rttMutex;
    kora_mutex_t accessMutex; /* PHY access mutex: phyrf_LockCalMutex */
};
phyrf_layer g_layer;
uint8_t g_ctl_area[PHYRF_CTL_AREA_BYTES];
/* The kind of 0x503's selector that sends 0x508, the mode change. */
constexpr uint32_t k_reset_503_mode_change = 24;

/* The present bit of mode's hardware-mode record: 0 for a mode without a
 * record, one the baseband does not mark present or one the board data
 * marks absent. */
uint8_t mode_flags(uint32_t mode)
{
    const uint8_t *rec = mode < PHYRF_MODES ? phyrf_GetHwModeRecord(mode) : nullptr;
    return phyrf_HwModeIsPresent(rec) ? uint8_t{HCA_HW_MODE_ACTIVE} : uint8_t{0};
}

/* The init sub-component's answer to id with n argument words. */
uint32_t init_cmd(uint32_t id, uint32_t *args, uint32_t n) { return hcaBbSend(id, args, n); }

}  // namespace

uint32_t phyrf_ModeIndex(void)
{
    if (phyRfMode >= PHYRF_MODES)
        phyRfMode = 0;
    return phyRfMode;
}

static uint32_t phyrf_soc_hw_mode;

void phyrf_set_hw_mode(uint32_t value) { phyrf_soc_hw_mode = value; }

uint32_t phyrf_get_hw_mode(void) { return phyrf_soc_hw_mode; }

uint32_t phyrf_ModeTableLookup(uint32_t mode, uint32_t phy) { return mode < PHYRF_MODES && phy == 0 ? 1u : 0u; }

uint32_t phyrf_init_GetNumPhys(void) { return g_layer.numPhys; }
uint32_t phyrf_init_GetPhyRfMode(void) { return phyRfMode; }

void phyrf_LockPhyCtxMutex(void) { (void)kora_mutex_lock(&g_layer.modeMutex); }
void phyrf_UnlockPhyCtxMutex(void) { (void)kora_mutex_unlock(&g_layer.modeMutex); }
void phyrf_LockCalMutex(void) { (void)kora_mutex_lock(&g_layer.accessMutex); }
void phyrf_UnlockCalMutex(void) { (void)kora_mutex_unlock(&g_layer.accessMutex); }
uint32_t phyrf_CalMutexHeld(void)
{
    const kora_mutex_t &m = g_layer.accessMutex;
    return m.state != 0 && m.owner == (int32_t)kora_thread_get_id() ? 1u : 0u;
}

uint32_t hcaBbCmd_init_700(phyrf_phy_ctx *phy)
{
    uint32_t args[2] = {hcaPtrWord(phy), hcaPtrWord(phy != nullptr ? &phy->regs : nullptr)};
    return init_cmd(0x700, args, 2);
}
uint32_t hcaBbCmd_init_703(void) { return init_cmd(0x703, nullptr, 0); }
uint32_t hcaBbCmd_init_704(void) { return init_cmd(0x704, nullptr, 0); }
uint32_t hcaBbCmd_init_705(void) { return init_cmd(0x705, nullptr, 0); }
uint32_t hcaBbCmd_init_709(void) { return init_cmd(0x709, nullptr, 0); }

void phyrf_init_SetMacHandle(void *soc) { g_layer.macHandle = soc; }

uint32_t phyrf_init_GetPhyBase(const phyrf_phy_ctx *phy)
{
    if (phy == nullptr) {
        cmnos_error_trace_record();
        return 0;
    }
    return phy->regs;
}

uint32_t phyrf_init_GetPrevPhyRfMode(void) { return g_layer.prevMode; }
uint8_t phyrf_init_GetFeatureEntered(void) { return g_layer.featureEntered; }
uint8_t phyrf_init_GetFeatureLeft(void) { return g_layer.featureLeft; }

void phyrf_init_SetPhyRfMode(uint32_t mode)
{
    if (mode >= PHYRF_MODES)
        cmnos_error_trace_record();
    phyrf_LockPhyCtxMutex();
    g_layer.featureEntered = 0;
    g_layer.featureLeft = 0;
    if (phyRfMode >= PHYRF_MODES)
        phyRfMode = 0;
    g_layer.prevMode = phyRfMode;
    const uint8_t was = mode_flags(g_layer.prevMode) & HCA_HW_MODE_ACTIVE;
    const uint8_t now = mode_flags(mode) & HCA_HW_MODE_ACTIVE;
    if (was == 0 && now != 0)
        g_layer.featureEntered |= HCA_HW_MODE_ACTIVE;
    if (was != 0 && now == 0)
        g_layer.featureLeft |= HCA_HW_MODE_ACTIVE;
    phyRfMode = mode;
    phyrf_phy_ctx *phy0 = phyrf_GetPhyCtx(0);
    hcaBbCmdSel_reset_503(phy0, k_reset_503_mode_change);
    phyrf_reset_UpdateModeLimits(phy0);
    phyrf_UnlockPhyCtxMutex();
}

uint32_t phyrf_init_Init(void)
{
    phyrf_dump_ops_register();
    cmnos_mutex_init(&g_layer.modeMutex);
    cmnos_mutex_init(&g_layer.calSmMutex);
    cmnos_mutex_init(&g_layer.rttMutex);
    cmnos_mutex_init(&g_layer.accessMutex);
    (void)hcaConfigInit(hcaComponentDescTable);
    /* An empty baseband slot answers the unknown value: no mode index. */
    const uint32_t mode = hcaBbCmd_init_704();
    phyRfMode = mode < PHYRF_MODES ? mode : 0;
    const uint32_t phys = hcaBbCmd_init_705();
    g_layer.numPhys = phys != 0 && phys != HCA_CMD_UNKNOWN ? 1u : 0u;
    phyrf_phy_ctx *phy0 = phyrf_GetPhyCtx(0);
    phy0->regs = 0;
    phy0->phyBaseExt = 0;
    (void)hcaBbCmd_init_700(phy0);
    phy0->word0 = 0;
    phy0->word1 = 0;
    phy0->tail = 0;
    phy0->pMacHandle = g_layer.macHandle;
    pPhyrfCtlArea = g_ctl_area;
    memset(g_ctl_area, 0, sizeof g_ctl_area);

    phyrf_ani_Init();
    phyrf_mc_PaprdInit();
    phyrf_wifiradar_Init();
    for (uint32_t i = 0; i < g_layer.numPhys; i++)
        phyrf_mc_PaprdSendBbParams(phyrf_GetPhyCtx(i));
    phyrf_reset_Init();
    phyrf_debug_Init();
    phyrf_calctrl_Init();
    (void)hcaBbCmd_pcssIf_110E();
    phyrf_spectral_Init();

    phyrf_phy_InitCalStats();
    (void)hcaBbCmd_init_703();
    (void)hcaBbCmd_init_709();
    return phyrf_hds_Attach();
}
