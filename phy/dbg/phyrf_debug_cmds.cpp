/*
 * The PHY debug dispatcher's own settings and dumps (see
 * phyrf_debug_cmds.h).  Every handler checks its count before it reads a
 * word past a[0], and bounds a PHY id or a row index before it indexes a
 * table with it; a refused command changes nothing.
 */
#include "phy/dbg/phyrf_debug_cmds.h"

#include <cstring>

#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf/phyrf_afc.h"
#include "phy/phyrf_ani.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_debug.h"
#include "phy/phyrf_hds.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_reset.h"
#include "phy/phyrf_spectral.h"
#include "platform/log/wlan_log.h"

#define DBG_LOG_MODULE 67u
#define DBG_LOG_MODULE_PHY 3u
#define DBG_LOG_LEVEL 4u
#define DLOG(...) WLAN_LOG(DBG_LOG_MODULE, DBG_LOG_LEVEL, __VA_ARGS__)

/* The crystal calibration's PPM settings run 0..20. */
#define DBG_XTAL_PPM_STEPS 21u
/* Synthesiser control values of the DSS switch. */
#define DBG_SYNTH_DSS_ON 4u
#define DBG_SYNTH_DSS_OFF 7u
/* The forced synthesiser settings a host may choose: bits of 0..6. */
#define DBG_FORCED_SYNTH_MAX 6u
#define DBG_FORCED_SYNTH_VALID 0x6Eu
/* PBS modes 0..2 are stored with the mode's valid bit. */
#define DBG_PBS_MODE_MAX 2u
#define DBG_PBS_MODE_VALID 0x80u
/* The TPC GLUT dump's mask bit. */
#define DBG_TPC_GLUT_DUMP_MASK 16u
/* The customer transmit-power table: four values spaced three apart. */
#define DBG_CUST_TX_STRIDE 3u
#define DBG_CUST_TX_VALUES 4u
#define DBG_CUST_TX_FIRST_MAX (PHYRF_DEBUG_CUST_TX_BYTES - DBG_CUST_TX_STRIDE * (DBG_CUST_TX_VALUES - 1) - 1)
/* The per-chain TPC power override takes chain powers with selector 2. */
#define DBG_TPC_PER_CHAIN 2u
#define DBG_NO_CHAN 0xFFFFu
#define DBG_NO_BW 0xFFu

namespace {

uint8_t phy_of(uint32_t w) { return (uint8_t)w; }

uint32_t num_phys(void)
{
    const uint32_t n = phyrf_init_GetNumPhys();
    return n < PHYRF_MAX_PHYS ? n : PHYRF_MAX_PHYS;
}

bool phy_below_count(uint32_t phy) { return phy < num_phys(); }

void set_bit(uint32_t *word, uint32_t mask, uint32_t on) { *word = on != 0 ? (*word | mask) : (*word & ~mask); }

phyrf_debug_config *cfg(void) { return phyrf_debug_GetDebugConfig(); }
phyrf_debug_settings *st(void) { return phyrf_debug_settings_get(); }

/* The context of an active PHY, or null after "not active". */
phyrf_phy_ctx *active_phy(uint32_t phy_id)
{
    phyrf_phy_ctx *phy = phy_id < PHYRF_MAX_PHYS ? phyrf_GetPhyCtx(phy_id) : nullptr;
    if (phy == nullptr || phyrf_IsCalProfileBitSet(phy, 0) == 0) {
        DLOG("RADIOTOOL: PHYID is not active \n");
        return nullptr;
    }
    return phy;
}

/* Runs fn on the ANI loop of phy with ANI paused around it. */
template <typename F>
void with_ani_paused(uint32_t phy_id, F fn)
{
    phyrf_ani_loop *loop = phyrf_ani_loop_get(phy_id);
    phyrf_phy_ctx *phy = phy_id < PHYRF_MAX_PHYS ? phyrf_GetPhyCtx(phy_id) : nullptr;
    if (loop == nullptr || phy == nullptr)
        return;
    const uint32_t was = phyrf_ani_enabled(phy);
    if (was != 0)
        phyrf_ani_Enable(phy, 0);
    fn(loop);
    if (was != 0)
        phyrf_ani_Enable(phy, 1);
}

}  // namespace

void phyrf_dbgcmd_Stub(uint32_t, const uint32_t *) { DLOG("INVALID CMD: STUB API CALLED"); }

void phyrf_dbgcmd_None(uint32_t, const uint32_t *) {}

void phyrf_dbgcmd_BdfDump(uint32_t n, const uint32_t *a)
{
    if (n == 3)
        DLOG("BDF DUMP: Invalid NV Section  %d", a[1]);
}

void phyrf_dbgcmd_AniOverride(uint32_t n, const uint32_t *a)
{
    if (n == 3) {
        phyrf_phy_ctx *phy = phy_of(a[1]) < PHYRF_MAX_PHYS ? phyrf_GetPhyCtx(phy_of(a[1])) : nullptr;
        if (phy != nullptr)
            (void)hcaBbCmd_ani_111(hcaPtrWord(phy), a[2]);
    } else if (n == 2) {
        set_bit(&cfg()->flags, PHYRF_DBG_ANI_OVERRIDE, a[1] & 1u);
    }
}

void phyrf_dbgcmd_ResetOverrideWord(uint32_t n, const uint32_t *a)
{
    if (n == 3)
        phyrf_reset_struct_get()->dbgOverrideWord = a[2];
}

void phyrf_dbgcmd_ResetOverrideByte(uint32_t n, const uint32_t *a)
{
    if (n == 3)
        phyrf_reset_struct_get()->dbgOverrideByte = (uint8_t)a[2];
}

void phyrf_dbgcmd_XtalPpm(uint32_t n, const uint32_t *a)
{
    if (n != 3)
        return;
    const uint8_t phy = phy_of(a[1]);
    if (!phy_below_count(phy)) {
        DLOG("XTAL: Invalid PHY ID = %d", phy);
        return;
    }
    g_XtalCalPPM[phy] = (uint16_t)(a[2] % DBG_XTAL_PPM_STEPS);
    DLOG("g_XtalCalPPM[%d]=%d", phy, g_XtalCalPPM[phy]);
}

void phyrf_dbgcmd_Thermal(uint32_t n, const uint32_t *a)
{
    if (n != 3)
        return;
    const uint8_t phy = phy_of(a[1]);
    if (!phy_below_count(phy)) {
        DLOG("THERMAL: Invalid PHY ID = %d", phy);
        return;
    }
    set_bit(&cfg()->flags, PHYRF_DBG_THERMAL_ENABLE, a[2] & 1u);
    DLOG("g_ThermalEnable[%d]=%d", phy, a[2] & 1u);
}

void phyrf_dbgcmd_LdoCalOtp(uint32_t n, const uint32_t *a)
{
    if (n != 3)
        return;
    phyrf_reset_struct_get()->enable_ldocal_otp = a[2];
    DLOG("pResetStruct->enable_ldocal_otp = %u", a[2]);
}

void phyrf_dbgcmd_AniLimits(uint32_t n, const uint32_t *a)
{
    if (n == 4) {
        with_ani_paused(phy_of(a[1]), [a](phyrf_ani_loop *l) {
            l->dlMin = (int32_t)a[2];
            l->dlMax = (int32_t)a[3];
        });
    } else if (n == 3) {
        if (phy_of(a[1]) < PHYRF_MAX_PHYS)
            g_ani_cca[phy_of(a[1])] = a[2];
    } else if (n == 2) {
        cfg()->maxEdcca = a[1];
    }
}

void phyrf_dbgcmd_AniErrThreshold(uint32_t n, const uint32_t *a)
{
    if (n == 3)
        with_ani_paused(phy_of(a[1]), [a](phyrf_ani_loop *l) { l->errorThreshold = (int32_t)a[2]; });
}

void phyrf_dbgcmd_PaprdMm(uint32_t n, const uint32_t *a)
{
    if (n != 3)
        return;
    set_bit(&cfg()->flags, PHYRF_DBG_PAPRD_MM, a[2] & 1u);
    DLOG("PAPRD: Phy ID %d | Enable for MM = %d", phy_of(a[1]), a[2] & 1u);
}

void phyrf_dbgcmd_ForcedRxGain(uint32_t n, const uint32_t *a)
{
    if (n != 3)
        return;
    cfg()->forcedRxGainIdx = (uint8_t)a[2];
    cfg()->flags |= PHYRF_DBG_FORCED_RX_GAIN;
}

void phyrf_dbgcmd_AddrVal(uint32_t n, const uint32_t *a)
{
    if (n == 1) {
        for (uint32_t i = 0; i < PHYRF_DEBUG_ADDRVAL_ROWS; i++)
            DLOG("ADDRVAL: indx = %d addr = 0x%X val = 0x%X en=%d", i, ADDRVAL[i].addr, ADDRVAL[i].val, ADDRVAL[i].en);
        return;
    }
    if ((n != 2 && n != 4) || a[1] >= PHYRF_DEBUG_ADDRVAL_ROWS)
        return;
    phyrf_debug_addrval &r = ADDRVAL[a[1]];
    if (n == 4)
        r = phyrf_debug_addrval{a[2], a[3], 0};
    else
        r.en = 1;
}

void phyrf_dbgcmd_DebugWord(uint32_t n, const uint32_t *a)
{
    if (n == 2)
        cfg()->debugWord = a[1];
}

void phyrf_dbgcmd_PhyDbgDisable(uint32_t n, const uint32_t *a)
{
    if (n != 3)
        return;
    if (a[1] == 3) {
        g_phydbg_phy_disable[0] = a[2];
        DLOG("PHYDBG: g_phydbg_phy_disable[%d] = %d", 0u, a[2]);
    } else if (phy_below_count(a[1])) {
        g_phydbg_phy_disable[a[1]] = a[2];
    }
}

void phyrf_dbgcmd_PhyDbgReconfigure(uint32_t n, const uint32_t *a)
{
    if (n != 3)
        return;
    DLOG("phydbg_reconfigure : PHYID = %d ,Event = %d\n", phy_of(a[1]), a[2]);
    st()->phyDbgEvent = a[2];
}

void phyrf_dbgcmd_DssEnable(uint32_t n, const uint32_t *a)
{
    if (n != 2 && n != 3)
        return;
    const uint32_t phy = n == 3 ? phy_of(a[1]) : 0u;
    const uint32_t on = n == 3 ? a[2] : a[1];
    if (phy >= PHYRF_MAX_PHYS)
        return;
    st()->synthControl[phy] = on != 0 ? DBG_SYNTH_DSS_ON : DBG_SYNTH_DSS_OFF;
    DLOG("DSS: SYNTH_CONTROL=%d FOR PHYID %d", st()->synthControl[phy], phy);
}

void phyrf_dbgcmd_DssCfoThreshold(uint32_t n, const uint32_t *a)
{
    if (n != 3 || active_phy(phy_of(a[1])) == nullptr)
        return;
    st()->dssCfoThreshold[phy_of(a[1])] = a[2];
    DLOG("SetDssWarCFODeltaThreshold: cfo_threshold=%d FOR PHYID %d \n", a[2], phy_of(a[1]));
}

void phyrf_dbgcmd_DssCfoEnable(uint32_t n, const uint32_t *a)
{
    if (n != 3 || active_phy(phy_of(a[1])) == nullptr)
        return;
    st()->dssCfoEnable[phy_of(a[1])] = a[2];
    DLOG("EnableDssWarCFO: enable=%d FOR PHYID %d \n", a[2], phy_of(a[1]));
}

void phyrf_dbgcmd_PbsModeByte(uint32_t n, const uint32_t *a)
{
    if (n != 3 || active_phy(phy_of(a[1])) == nullptr)
        return;
    const uint8_t mode = a[2] <= DBG_PBS_MODE_MAX ? (uint8_t)(a[2] ^ DBG_PBS_MODE_VALID) : (uint8_t)0;
    phyrf_reset_struct_get()->pbsMode = mode;
    DLOG("Setting PBS Mode to %d\n", mode);
}

void phyrf_dbgcmd_ForcedSynth(uint32_t n, const uint32_t *a)
{
    if (n != 3)
        return;
    const uint8_t phy = phy_of(a[1]);
    if (!phy_below_count(phy)) {
        DLOG("FORCED_SYNTH: Invalid PHY ID = %d", phy);
        return;
    }
    if (a[2] <= DBG_FORCED_SYNTH_MAX && ((DBG_FORCED_SYNTH_VALID >> a[2]) & 1u) != 0)
        st()->synthControl[phy] = a[2];
}

void phyrf_dbgcmd_PbsMode(uint32_t n, const uint32_t *a)
{
    if (n != 3)
        return;
    phyrf_reset_struct_get()->pbsMode = (uint8_t)a[2];
    DLOG("Setting PBS Mode to %d\n", (uint8_t)a[2]);
}

void phyrf_dbgcmd_DebugMasks(uint32_t n, const uint32_t *a)
{
    if (n != 3)
        return;
    if (a[1] == 0)
        g_halphy_debug_mask = a[2];
    else if (a[1] == 2)
        phyDebugMask = a[2];
}

void phyrf_dbgcmd_BtClock(uint32_t n, const uint32_t *a)
{
    if (n != 2)
        return;
    phyrf_debug_SetBtClock(a[1]);
    WLAN_LOG(DBG_LOG_MODULE_PHY, DBG_LOG_LEVEL, "BT_CLOCK_ENABLE: %d", a[1] & 1u);
}

void phyrf_dbgcmd_ChainMaskOverride(uint32_t n, const uint32_t *a)
{
    phyrf_debug_config *d = cfg();
    if (n == 1 || n == 2) {
        d->flags &= ~(uint32_t)PHYRF_DBG_CHAINMASK_OVERRIDE;
        if (n == 1)
            d->txChainMaskOverride = d->rxChainMaskOverride = 0;
    } else if (n == 5) {
        set_bit(&d->flags, PHYRF_DBG_CHAINMASK_OVERRIDE, a[2] & 1u);
        d->txChainMaskOverride = (uint16_t)a[3];
        d->rxChainMaskOverride = (uint16_t)a[4];
        phyrf_phy_ctx *phy = phy_of(a[1]) < PHYRF_MAX_PHYS ? phyrf_GetPhyCtx(phy_of(a[1])) : nullptr;
        if ((a[2] & 1u) != 0 && (a[3] | a[4]) != 0 && phy != nullptr)
            phyrf_reset_ReapplyChannel(
                phy, &phyrf_cs_state_get()->cur_chan, d->txChainMaskOverride, d->rxChainMaskOverride);
    } else {
        return;
    }
    DLOG("CHAINMASKOVERRIDE %d - phy[%d]: txChMask 0x%x; rxChMask 0x%x",
         (d->flags & PHYRF_DBG_CHAINMASK_OVERRIDE) != 0 ? 1u : 0u,
         n > 1 ? phy_of(a[1]) : 0u,
         d->txChainMaskOverride,
         d->rxChainMaskOverride);
}

void phyrf_dbgcmd_GreenTx(uint32_t n, const uint32_t *a)
{
    if (n != 3)
        return;
    const uint8_t phy = phy_of(a[1]);
    if (!phy_below_count(phy)) {
        DLOG("GTXENABLE: Invalid PHY ID = %d", phy);
        return;
    }
    set_bit(&cfg()->flags, PHYRF_DBG_GREENTX, a[2] & 1u);
    DLOG("GreenTx Enable[%d]=%d", phy, a[2] & 1u);
}

void phyrf_dbgcmd_ImpsBmps(uint32_t n, const uint32_t *a)
{
    uint32_t *f = &cfg()->flags;
    if (n == 3) {
        set_bit(f,
                PHYRF_DBG_IMPS | PHYRF_DBG_BMPS | PHYRF_DBG_IMPS_WAKE_TO_SLEEP | PHYRF_DBG_BMPS_WAKE_TO_SLEEP,
                a[2] & 1u);
    } else if (n == 4) {
        set_bit(f,
                a[2] == 0 ? (PHYRF_DBG_IMPS_WAKE_TO_SLEEP | PHYRF_DBG_BMPS_WAKE_TO_SLEEP)
                          : (PHYRF_DBG_IMPS | PHYRF_DBG_BMPS),
                a[3] & 1u);
    } else if (n == 5) {
        const uint32_t bit = a[2] == 0 ? (a[3] != 0 ? PHYRF_DBG_IMPS_WAKE_TO_SLEEP : PHYRF_DBG_IMPS)
                                       : (a[3] != 0 ? PHYRF_DBG_BMPS_WAKE_TO_SLEEP : PHYRF_DBG_BMPS);
        set_bit(f, bit, a[4] & 1u);
    }
}

void phyrf_dbgcmd_DfsEnable(uint32_t n, const uint32_t *a)
{
    if (n != 4 || a[1] != 0)
        return;
    const uint32_t bit = a[2] == 0 ? PHYRF_DBG_DFS_DISABLE : PHYRF_DBG_DFS_ENABLE;
    set_bit(&cfg()->flags, bit, a[3] == 0 ? 1u : 0u);
}

void phyrf_dbgcmd_TpcRegDump(uint32_t n, const uint32_t *a)
{
    if (n == 2) {
        st()->tpcRegDumpMask = a[1];
        return;
    }
    if (n < 4 || a[3] != 0)
        return;
    if (a[2] == 1 && n >= 6) {
        st()->tpcRegDumpMask = a[1];
        cfg()->tpcDumpRateFirst = (uint16_t)a[4];
        cfg()->tpcDumpRateLast = (uint16_t)a[5];
    } else if (a[2] == 2) {
        st()->tpcPhyLogMask = a[1];
    }
}

void phyrf_dbgcmd_TpcGlutDump(uint32_t n, const uint32_t *a)
{
    if (n != 2)
        return;
    if (a[1] == 1)
        st()->tpcGlutDumpMask = DBG_TPC_GLUT_DUMP_MASK;
    else if (a[1] == 0)
        st()->tpcGlutDumpMask = 0;
}

void phyrf_dbgcmd_IpcHandler(uint32_t n, const uint32_t *a)
{
    if (n == 3 && a[1] == 0)
        set_bit(&cfg()->flags, PHYRF_DBG_IPC_HANDLER, a[2] & 1u);
}

void phyrf_dbgcmd_CcaThreshold(uint32_t n, const uint32_t *a)
{
    if (n != 5 || a[1] != 0)
        return;
    set_bit(&cfg()->flags, PHYRF_DBG_CCA_OVERRIDE, a[2] & 1u);
    cfg()->ccaThreshold = a[3];
    cfg()->ccaThreshold2 = (uint8_t)a[4];
}

void phyrf_dbgcmd_TpcPowerOverride(uint32_t n, const uint32_t *a)
{
    /* The per-chain form carries a power word per chain after the
     * selector: each one present is taken. */
    if ((n != 3 && n != 5 && n != 6) || a[1] != 0)
        return;
    set_bit(&cfg()->flags, PHYRF_DBG_TPC_POWER_OVERRIDE, a[2] & 1u);
    if (n < 5 || a[3] != DBG_TPC_PER_CHAIN)
        return;
    for (uint32_t c = 0; c < 2 && 4 + c < n; c++) {
        cfg()->tpcPowerOverride[c] = (uint16_t)a[4 + c];
        DLOG("TpcPowerOverride: chain %d: power: %d", c, a[4 + c]);
    }
}

void phyrf_dbgcmd_ClpcSwitch(uint32_t n, const uint32_t *a)
{
    if (n == 3 && a[1] == 0)
        DLOG("TPC CLPC: TO BE IMPLEMENTED");
}

void phyrf_dbgcmd_CalMask(uint32_t n, const uint32_t *a)
{
    if (n == 3 && phy_below_count(phy_of(a[1])))
        g_halphy_debug_cal_mask[phy_of(a[1])] = a[2];
}

void phyrf_dbgcmd_ColdBootCal(uint32_t n, const uint32_t *)
{
    if (n == 2)
        DLOG("Coldboot Calibration Feature Not Supported");
}

void phyrf_dbgcmd_DpdEnable(uint32_t n, const uint32_t *a)
{
    if (n == 3 && a[1] == 0)
        DLOG("Set g_halphy_dpd_disable[%d] =0x%x\n", a[1], a[2]);
}

void phyrf_dbgcmd_GlobalDebugWord(uint32_t n, const uint32_t *a)
{
    if (n == 2)
        st()->debugWord65 = a[1];
}

void phyrf_dbgcmd_FtmOverrides(uint32_t n, const uint32_t *a)
{
    if (n != 4)
        return;
    if (a[2] == 0)
        set_bit(&cfg()->flags, PHYRF_DBG_FCS_DISABLE, a[3] & 1u);
    else if (a[2] == 1)
        set_bit(&cfg()->flags, PHYRF_DBG_FTM_MCC_DISABLE, a[3] & 1u);
}

void phyrf_dbgcmd_ChanChangeBreakdown(uint32_t n, const uint32_t *a)
{
    if (n == 2)
        st()->chanChangeBreakdown = a[1] != 0 ? 1 : 0;
}

void phyrf_dbgcmd_PerPktChainMask(uint32_t n, const uint32_t *a)
{
    if (n == 2)
        st()->perPktChainMask = a[1];
}

void phyrf_dbgcmd_PaprdTimerOverride(uint32_t n, const uint32_t *a)
{
    if (n != 3 && n != 4)
        return;
    set_bit(&cfg()->flags, PHYRF_DBG_PAPRD_TIMER_OVERRIDE, a[2] & 1u);
    if (n == 4)
        cfg()->paprdTimerOverrideMs = (uint16_t)a[3];
}

void phyrf_dbgcmd_OpModeOverride(uint32_t n, const uint32_t *a)
{
    if ((n != 3 && n != 4) || a[1] != 0)
        return;
    st()->opModeOverride = a[2];
    if (n == 4)
        st()->opModeValue = a[3];
}

void phyrf_dbgcmd_AfcGraceTime(uint32_t n, const uint32_t *a)
{
    if (n != 3 || a[2] == 0 || a[2] > PHYRF_AFC_GRACE_MAX)
        return;
    const uint32_t sum = (uint32_t)g_afc_grace_count + a[2];
    g_afc_grace_count = (uint16_t)(sum < PHYRF_AFC_GRACE_MAX ? sum : PHYRF_AFC_GRACE_MAX);
}

void phyrf_dbgcmd_TempOverride(uint32_t n, const uint32_t *a)
{
    if (n != 3 && n != 4)
        return;
    set_bit(&cfg()->flags, PHYRF_DBG_TEMP_OVERRIDE, a[2] & 1u);
    if (n == 4)
        cfg()->tempOverride = (int8_t)a[3];
}

void phyrf_dbgcmd_ForceTxPower(uint32_t n, const uint32_t *a)
{
    if (n != 4) {
        DLOG("CTL_DISABLE: Invalid test arguments");
        return;
    }
    if (a[2] != 0) {
        DLOG("CTL_DISABLE: Invalid phyId");
        return;
    }
    if (a[1] == 0) {
        cfg()->flags &= ~(uint32_t)PHYRF_DBG_FORCED_TX_POWER;
        DLOG("phyrf_debug_MMHostCmdForceTxPower: Disabling Forced Tx Power");
    } else {
        cfg()->flags |= PHYRF_DBG_FORCED_TX_POWER;
        DLOG("phyrf_debug_MMHostCmdForceTxPower: Enabling Forced Tx Power. Pwr = %d dBm", a[3]);
    }
}

void phyrf_dbgcmd_RxEvmDebugMask(uint32_t n, const uint32_t *a)
{
    if (n == 2)
        st()->rxEvmDebugMask = a[1];
}

void phyrf_dbgcmd_HdsCrash(uint32_t n, const uint32_t *a)
{
    if (n < 4 || n > 6)
        return;
    st()->hdsCrashSwProfile = a[2];
    st()->hdsCrashPrePost = a[3];
    st()->hdsCrashChan = n > 4 ? a[4] : DBG_NO_CHAN;
    st()->hdsCrashBw = n > 5 ? a[5] : DBG_NO_BW;
}

void phyrf_dbgcmd_FtmTsDebug(uint32_t n, const uint32_t *a)
{
    /* The command-timing debug keeps PHY 0 only: another PHY is refused. */
    if (n < 3 || phyrf_debug_CheckPhyId(a[1]) == 0)
        return;
    phyrf_debug_ts_fn fn = phyrf_debug_ts_handler();
    if (fn == nullptr)
        return;
    if (a[2] <= 2)
        fn(a[2], a[1], 0, 0);
    else if (a[2] == 3 && n >= 4)
        fn(3, a[1], a[3], 0);
    else if (a[2] == 4 && n >= 4)
        fn(4, a[1], 0, a[3]);
}

void phyrf_dbgcmd_PaprdSettings(uint32_t n, const uint32_t *a)
{
    if (n != 4 && n != 5)
        return;
    if (a[2] == 1)
        set_bit(&cfg()->flags, PHYRF_DBG_PAPRD_RECOVERY_DISABLE, a[3] & 1u);
    else if (a[2] == 3)
        set_bit(&cfg()->flags2, PHYRF_DBG2_DPD_ON_GLUT_CHANGE, a[3] & 1u);
    else if (a[2] == 4 && n == 5)
        set_bit(&cfg()->flags2, PHYRF_DBG2_PAPRD_DEBUG_LOG, a[3] & 1u);
}

void phyrf_dbgcmd_CustTxPower(uint32_t n, const uint32_t *a)
{
    /* Four values at a[1], a[1] + 3, a[1] + 6, a[1] + 9 of the table: the
     * four words must be there and the last place inside it. */
    if (n < 2 + DBG_CUST_TX_VALUES || a[1] > DBG_CUST_TX_FIRST_MAX)
        return;
    uint8_t t[PHYRF_DEBUG_CUST_TX_BYTES];
    memset(t, 0xFF, sizeof t);
    for (uint32_t k = 0; k < DBG_CUST_TX_VALUES; k++)
        t[a[1] + DBG_CUST_TX_STRIDE * k] = (uint8_t)a[2 + k];
    memcpy(st()->custTxPower, t, sizeof t);
}

void phyrf_dbgcmd_Rfat(uint32_t n, const uint32_t *a)
{
    if (n >= 3 && phy_of(a[1]) < PHYRF_MAX_PHYS)
        st()->rfatDisabled[phy_of(a[1])] = a[2] != 0 ? 1 : 0;
}

void phyrf_dbgcmd_Verbose(uint32_t n, const uint32_t *a)
{
    if (n == 3 && phyrf_debug_CheckPhyId(a[1]) != 0 && a[2] <= 1)
        st()->verbose[0] = (uint8_t)a[2];
}

void phyrf_dbgcmd_AgileVerbose(uint32_t n, const uint32_t *a)
{
    if (n == 3 && phyrf_debug_CheckPhyId(a[1]) != 0 && a[2] <= 1)
        st()->agileVerbose[0] = (uint8_t)a[2];
}

void phyrf_dbgcmd_RxState(uint32_t n, const uint32_t *a)
{
    if (n != 3 || a[1] != 0)
        return;
    st()->rxEnabled[0] = a[2] != 0 ? 1 : 0;
    WLAN_LOG(DBG_LOG_MODULE_PHY, DBG_LOG_LEVEL, "SetRxState: Enable %d", a[2]);
}

void phyrf_dbgcmd_RxDeaf(uint32_t n, const uint32_t *a)
{
    if (n != 3 || a[1] != 0)
        return;
    st()->rxDeaf[0] = a[2] != 0 ? 1 : 0;
    WLAN_LOG(DBG_LOG_MODULE_PHY, DBG_LOG_LEVEL, "SetRxDeaf: %d", a[2]);
}

void phyrf_dbgcmd_DpdBackoff(uint32_t n, const uint32_t *a)
{
    if (n >= 3)
        cfg()->dpdBackoffOverride = (uint16_t)a[2];
}

void phyrf_dbgcmd_PhyDbgMode(uint32_t n, const uint32_t *a)
{
    if (n != 3 || a[1] != 0)
        return;
    st()->phyDbgMode = a[2] == 1 || a[2] == 2 ? a[2] : 0u;
    DLOG("PhyDbgMode: %d", st()->phyDbgMode);
}

void phyrf_dbgcmd_EepromCompression(uint32_t, const uint32_t *)
{
    DLOG("EEPROM_COMPRESSION: Entered into phyrf_debug_FtmLzmaCompressDecompress");
}

void phyrf_dbgcmd_SkipCalDbRestore(uint32_t n, const uint32_t *a)
{
    halphyDebugConfigStruct *b = phyrf_debug_GetConfigBlock(0);
    if (n == 3 && a[1] == 0 && b != nullptr)
        b->skipCalDbRestore = a[2];
}

void phyrf_dbgcmd_PcssCommand(uint32_t n, const uint32_t *a) { (void)hcaBbCmd_pcssIf_111C(n, hcaPtrWord(a)); }

void phyrf_dbgcmd_SpectralEnable(uint32_t n, const uint32_t *a)
{
    if (n != 4)
        return;
    if (a[1] != 0) {
        DLOG("SPECTRAL_ENABLE: Invalid phyId");
        return;
    }
    if (a[2] != 0) {
        DLOG("SPECTRAL_ENABLE: Invalid scanMode");
        return;
    }
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    if (a[3] == 0) {
        phyrf_spectral_stop(phy, 0);
    } else if (a[3] == 1) {
        phyrf_spectral_enable(phy, 0);
        phyrf_spectral_trigger(phy, 0);
    }
}

void phyrf_dbgcmd_RxEvmEnable(uint32_t n, const uint32_t *a)
{
    if (n == 3 && phy_below_count(phy_of(a[1])))
        st()->rxEvmEnable[phy_of(a[1])] = 1;
}

void phyrf_dbgcmd_ResetGainTable(uint32_t n, const uint32_t *a)
{
    /* The whole table (3 + 2 rows words) or one pair for every row. */
    if (n != 5 && n != 3 + 2 * PHYRF_DEBUG_GAIN_ROWS)
        return;
    phyrf_debug_settings *s = st();
    s->resetGainWord = a[2];
    for (uint32_t r = 0; r < PHYRF_DEBUG_GAIN_ROWS; r++) {
        s->resetGainTable[r][0] = n == 5 ? a[3] * 2u : a[3 + 2 * r];
        s->resetGainTable[r][1] = n == 5 ? a[4] * 2u : a[4 + 2 * r];
    }
    s->resetGainValues[0] = (uint16_t)a[3];
    s->resetGainValues[1] = (uint16_t)a[4];
}
