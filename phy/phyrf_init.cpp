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

#include "phy/hca_HwComponent.h"
#include "phy/phyrf_hds.h"
#include "platform/cmnos/cmnos_thread.h"

uint32_t phyRfMode;

namespace {

struct phyrf_layer {
    uint8_t numPhys;
    kora_mutex_t modeMutex; /* PHY/RF-mode mutex: phyrf_LockPhyCtxMutex */
    kora_mutex_t calSmMutex;
    kora_mutex_t rttMutex;
    kora_mutex_t accessMutex; /* PHY access mutex: phyrf_LockCalMutex */
};
phyrf_layer g_layer;

/* The init sub-component's answer to id with n argument words. */
uint32_t init_cmd(uint32_t id, uint32_t *args, uint32_t n) { return hcaBbSend(id, args, n); }

}  // namespace

uint32_t phyrf_ModeIndex(void)
{
    if (phyRfMode >= PHYRF_MODES)
        phyRfMode = 0;
    return phyRfMode;
}

uint32_t phyrf_ModeTableLookup(uint32_t mode, uint32_t phy) { return mode < PHYRF_MODES && phy == 0 ? 1u : 0u; }

uint32_t phyrf_init_GetNumPhys(void) { return g_layer.numPhys; }
uint32_t phyrf_init_GetPhyRfMode(void) { return phyRfMode; }

void phyrf_LockPhyCtxMutex(void) { (void)kora_mutex_lock(&g_layer.modeMutex); }
void phyrf_UnlockPhyCtxMutex(void) { (void)kora_mutex_unlock(&g_layer.modeMutex); }
void phyrf_LockCalMutex(void) { (void)kora_mutex_lock(&g_layer.accessMutex); }
void phyrf_UnlockCalMutex(void) { (void)kora_mutex_unlock(&g_layer.accessMutex); }

uint32_t hcaBbCmd_init_700(phyrf_phy_ctx *phy)
{
    uint32_t args[2] = {hcaPtrWord(phy), hcaPtrWord(phy != nullptr ? &phy->regs : nullptr)};
    return init_cmd(0x700, args, 2);
}
uint32_t hcaBbCmd_init_703(void) { return init_cmd(0x703, nullptr, 0); }
uint32_t hcaBbCmd_init_704(void) { return init_cmd(0x704, nullptr, 0); }
uint32_t hcaBbCmd_init_705(void) { return init_cmd(0x705, nullptr, 0); }
uint32_t hcaBbCmd_init_709(void) { return init_cmd(0x709, nullptr, 0); }

uint32_t phyrf_init_Init(void)
{
    cmnos_mutex_init(&g_layer.modeMutex);
    cmnos_mutex_init(&g_layer.calSmMutex);
    cmnos_mutex_init(&g_layer.rttMutex);
    cmnos_mutex_init(&g_layer.accessMutex);
    (void)hcaConfigInit(hcaComponentDescTable);
    phyRfMode = hcaBbCmd_init_704();
    const uint32_t phys = hcaBbCmd_init_705();
    g_layer.numPhys = phys != 0 && phys != HCA_CMD_UNKNOWN ? 1u : 0u;
    phyrf_phy_ctx *phy0 = phyrf_GetPhyCtx(0);
    phy0->regs = 0;
    phy0->phyBaseExt = 0;
    (void)hcaBbCmd_init_700(phy0);
    (void)hcaBbCmd_init_703();
    (void)hcaBbCmd_init_709();
    phyrf_hds_Attach();
    return 1;
}
