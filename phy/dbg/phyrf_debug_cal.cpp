/*
 * The calibration, noise-floor and transmit-power commands of the PHY
 * debug command (phyrf_debug_cal.h).  They run on the thread that
 * delivers host and factory-test commands and touch PHY state without
 * locks, like the other debug commands.
 */
#include "phy/dbg/phyrf_debug_cal.h"

#include <cstring>

#include "phy/ctl/phyrf_ctl.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf/phyrf_afc_tpc.h"
#include "phy/phyrf/phyrf_caldb_v3.h"
#include "phy/phyrf_ani.h"
#include "phy/phyrf_attach_ctx.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_bdf_tpc.h"
#include "phy/phyrf_bdf_view.h"
#include "phy/phyrf_cal_stats.h"
#include "phy/phyrf_caldb.h"
#include "phy/phyrf_calsub.h"
#include "phy/phyrf_cbc.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hca.h"
#include "phy/phyrf_hds.h"
#include "phy/phyrf_reset.h"
#include "phy/phyrf_rxcal.h"
#include "phy/phyrf_stats.h"
#include "phy/phyrf_steps.h"
#include "phy/tpc/phyrf_tpc_hm.h"
#include "platform/log/wlan_log.h"
#include "types/le_bytes.h"

/* Log modules: the PHY debug commands', the PHY layer's and the WMI's. */
#define DBG_LOG_MODULE 67u
#define PHY_LOG_MODULE 3u
#define WMI_LOG_MODULE 18u
#define DBG_LOG_LEVEL 4u

#define DLOG(...) WLAN_LOG(DBG_LOG_MODULE, DBG_LOG_LEVEL, __VA_ARGS__)
#define PLOG(...) WLAN_LOG(PHY_LOG_MODULE, DBG_LOG_LEVEL, __VA_ARGS__)

namespace {

/* Noise-floor value types: board data and runtime, in dBr and dBm. */
constexpr uint32_t kNfBdfDbr = 0x10, kNfRuntimeDbr = 0x40, kNfBdfDbm = 0x210, kNfRuntimeDbm = 0x240;
constexpr uint32_t kNfChains = 2;
/* The numbers logged for a profile or type without a name. */
constexpr uint32_t kUnknownProfile = 11, kInvalidCalId = 254;

/* Dump selectors (a[2] of the dump command). */
enum : uint32_t {
    kDumpNfBdf = 0,
    kDumpNfRuntime = 1,
    kDumpTpc = 5,
    kDumpCalDb = 7,
    kDumpXtal = 4,
    kDumpPaprd = 10,
    kDumpCalLuts = 16,
};
/* The board data's crystal values (selector of the board-data read). */
constexpr uint32_t kBdfXtalSel = 0;
/* The PAPRD group's dump of the transceiver. */
constexpr uint32_t kPaprdDumpKind = 9;

/* The noise-floor settings' field mask of an action of the NF command
 * (0: not a settings action). */
uint32_t nf_action_mask(uint32_t action)
{
    switch (action) {
    case 1: return 0x20000u;
    case 2: return 0x4000u;
    case 3: return 0x30000u;
    case 4: return 0x14000u;
    case 6: return 0x1000000u;
    case 7: return 0x2000000u;
    case 8: return 0x4000000u;
    case 9: return 0x800u;
    case 10: return 0x1000u;
    case 11: return 0x2000u;
    default: return 0;
    }
}

void nf_action_log(uint32_t action, uint32_t phy_id, uint32_t value)
{
    switch (action) {
    case 1: DLOG("DO_NFCAL_ACTION: Setting NFCAL home channel IterCount to %u for phyId = %u", value, phy_id); return;
    case 2: DLOG("DO_NFCAL_ACTION: Setting NFCal type in home channel for phyId %u to 0x%x", phy_id, value); return;
    case 3: DLOG("DO_NFCAL_ACTION: Setting NFCAL scan channel IterCount to %u for phyId = %u", value, phy_id); return;
    case 4: DLOG("DO_NFCAL_ACTION: Setting NFCal type in scan channel for phyId %u to 0x%x", phy_id, value); return;
    case 6: DLOG("DO_NFCAL_ACTION: Dumping NFCal debug register for phyId %u to 0x%x", phy_id, value); return;
    case 7: DLOG("DO_NFCAL_ACTION: Setting NFCal minccaFirpwrThrDb2 for phyId %u to 0x%x", phy_id, value); return;
    case 8: DLOG("DO_NFCAL_ACTION: Setting NFCal minccaRelpwrThrDb2 for phyId %u to 0x%x", phy_id, value); return;
    case 9:
        DLOG("DO_NFCAL_ACTION: Override NF read type for phyId %u to WHAL_NFCAL_MINCCA_20_MHZ_SUBBANDS_READ. "
             "Override Status %u",
             phy_id,
             value);
        return;
    case 10:
        DLOG("DO_NFCAL_ACTION: Override NF read type for phyId %u to WHAL_NFCAL_MINCCAOUT_20_MHZ_SUBBANDS_READ. "
             "Override Status %u",
             phy_id,
             value);
        return;
    case 11:
        DLOG("DO_NFCAL_ACTION: Override NF read type for phyId %u to WHAL_NFCAL_AVGCCAOUT_20_MHZ_SUBBANDS_READ. "
             "Override Status %u",
             phy_id,
             value);
        return;
    default: return;
    }
}
constexpr uint32_t kNfContinuous = 5, kNfPeriodicDisable = 12;
constexpr uint32_t kNfReadSettings = 0x8000u, kNfContinuousEnabled = 1u << 18;
constexpr uint32_t kNfContinuousStart = 0x80000u, kNfContinuousStop = 0x100000u;
/* The noise-floor settings operation of the transceiver's cal sub-component. */
constexpr uint32_t kNfSettingsKind = 1;

/* A PHY id's context; null for a PHY this image does not have (without
 * the error trace of an unknown id: the id is the host's). */
phyrf_phy_ctx *phy_of(uint32_t id) { return id < PHYRF_MAX_PHYS ? phyrf_GetPhyCtx(id) : nullptr; }

uint32_t nf_settings(phyrf_phy_ctx *phy, uint32_t mask, uint32_t value)
{
    uint32_t v = value;
    (void)hcaTrxCmdSel_10E15(hcaPtrWord(phy), mask, hcaPtrWord(&v), kNfSettingsKind);
    return v;
}

/* ---- dump 7: the cal DB's commands ---- */

void caldb_cmd(phyrf_phy_ctx *phy, uint32_t sub)
{
    (void)phy;
    switch (sub) {
    case 1: {
        uint32_t a = 0, b = 0;
        phyrf_caldb_GetSubbandCounts(&a, &b);
        WLAN_LOG(PHY_LOG_MODULE,
                 DBG_LOG_LEVEL,
                 "CALDB_DEBUG:   \tcalDBEnableSetting=%d, \t CalTimeOutSetting = %d, \tPersistentEnable = %d, "
                 "\tmasterCalDbExist()=%d",
                 hcaTrxCmdSel_Multi2(0),
                 phyrf_cbc_GetCalTimeout(phy),
                 phyrf_cbc_PersistentEnable(),
                 masterCalDbExist());
        PLOG("CALDB_DEBUG: Version info and CALDB Synopsis follows:");
        return;
    }
    case 2: (void)hcaTrxCmdSel_Multi(5); return;
    case 3: (void)hcaTrxCmdSel_Multi(4); return;
    case 4:
        PLOG("CALDB_DEBUG: dumpcaldbFrequencyRanges:");
        phyrf_caldb_InitFreqGroups();
        return;
    case 5: (void)hcaBbCmdSel_ani_115(phy->phy_id, 1); return;
    case 6: phyrf_caldb_debug_override_set(1); return;
    case 7: phyrf_caldb_debug_override_set(0); return;
    case 8: {
        if (masterCalDbExist() != 1)
            return;
        PLOG("REGEN_CALDB: Re-generating cold boot calibration over debug - Command - wait for 60seconds ...\n");
        (void)phyrf_caldb_ClearCalTables();
        const phyrf_cbc_wal_ops *ops = phyrf_cbc_wal_ops_get();
        void *pdev = nullptr;
        if (ops != nullptr && ops->pdev_of != nullptr)
            pdev = ops->pdev_of(phy->phy_id);
        if (pdev == nullptr) {
            PLOG("REGEN_CALDB: wal_pdev is NULL. Skipping");
            return;
        }
        phyrf_caldb_RegenCalDb(phy->phy_id, pdev);
        return;
    }
    case 9:
        if (masterCalDbExist() == 1)
            (void)phyrf_caldb_ClearCalTables();
        return;
    case 12:
    case 13:
        if (phy->phy_id == 0) {
            phyrf_debug_config *cfg = phyrf_reset_GetDebugConfig();
            cfg->flags = sub == 12 ? cfg->flags | PHYRF_DBG_F_CALDB_DEBUG : cfg->flags & ~PHYRF_DBG_F_CALDB_DEBUG;
        }
        return;
    case 14: PLOG("CALDB_DEBUG: caldb_size = %d", phyrf_caldb_GetCalDbSize()); return;
    case 15:
        if (phy->phy_id == 0)
            phyrf_caldb_UpdateChecksum(caldb_tempBinFile, caldb_tempBinLen);
        return;
    case 16:
        if (phyrf_caldb_VerifyChecksum(caldb_tempBinFile, caldb_tempBinLen) != 0)
            PLOG("CalDB checkSum valid");
        else
            PLOG("ERROR: CalDB checkSum Failure");
        return;
    case 17:
        if (masterCalDbExist() == 1)
            (void)phyrf_caldb_ClearSynopsis();
        return;
    case 18: {
        uint32_t a = 0, b = 0;
        phyrf_caldb_GetSubbandCounts(&a, &b);
        PLOG("CALDB: max_group_A_subband: %d", a);
        PLOG("CALDB: max_group_B_subband: %d", b);
        return;
    }
    default: return;
    }
}

void dump_nf(phyrf_phy_ctx *phy, uint32_t id)
{
    const bool bdf = id == kDumpNfBdf;
    int32_t dbr[kNfChains] = {}, dbm[kNfChains] = {};
    (void)phyrf_cal_CopyCalStats(phy, bdf ? kNfBdfDbr : kNfRuntimeDbr, kNfChains, dbr);
    (void)phyrf_cal_CopyCalStats(phy, bdf ? kNfBdfDbm : kNfRuntimeDbm, kNfChains, dbm);
    if (bdf)
        DLOG("RegDumpId %u :: NFCAL_BDF_PER_CHAIN :: Exceptions :: Value = 1 : Chain Unsupported", id);
    else
        DLOG("RegDumpId %u :: NFCAL_RUNTIME_PER_CHAIN :: Exceptions :: Value = 1 : Chain Unsupported, Value = 0 : "
             "NFCAL Convergence Failed",
             id);
    for (uint32_t c = 0; c < kNfChains; c++) {
        if (bdf)
            DLOG("RegDumpId %u :: NFCAL_BDF_PER_CHAIN :: phyId %u :: Chain %u :: %d dBr :: %d dBm",
                 id,
                 (uint32_t)phy->phy_id,
                 c,
                 dbr[c],
                 dbm[c]);
        else
            DLOG("RegDumpId %u :: NFCAL_RUNTIME_PER_CHAIN :: phyId %u :: Chain %u :: %d dBr :: %d dBm",
                 id,
                 (uint32_t)phy->phy_id,
                 c,
                 dbr[c],
                 dbm[c]);
    }
}

void dump_xtal(phyrf_phy_ctx *phy)
{
    uint16_t cap_in[PHYRF_XTAL_PHYS] = {}, cap_out[PHYRF_XTAL_PHYS] = {};
    xtalCal_readReg(phyrf_GetPhyCtx(0), cap_in, cap_out);
    DLOG("RegDumpId %u :: XTAL CAPIN=%u \t CAPOUT=%u\n", kDumpXtal, (uint32_t)cap_in[0], (uint32_t)cap_out[0]);
    uint16_t bdf_in = 0, bdf_out = 0;
    int32_t ppm = 0;
    (void)hcaTrxCmdSel_11639(
        hcaPtrWord(phy), 0, hcaPtrWord(&bdf_in), hcaPtrWord(&bdf_out), hcaPtrWord(&ppm), kBdfXtalSel);
    if (ppm < 0)
        DLOG("BdfDump :: XTAL CAPIN=%u \t CAPOUT=%u \t PPM=-%d \n",
             (uint32_t)bdf_in,
             (uint32_t)bdf_out,
             (uint32_t)(-(int64_t)ppm));
    else
        DLOG("BdfDump :: XTAL CAPIN=%u \t CAPOUT=%u \t PPM=%d \n", (uint32_t)bdf_in, (uint32_t)bdf_out, (uint32_t)ppm);
}

void dump_cal_luts(phyrf_phy_ctx *phy, uint32_t n, const uint32_t *a)
{
    if (n == 4) {
        const uint32_t mask = a[3] & 0xFFu;
        if (mask == 9 || mask == 8) {
            (void)phyrf_reset_TrxCmd10008_k1(phy, mask == 9 ? 1u : 0u);
            return;
        }
        DLOG("RegDumpId %u :: CAL_LUTS_DUMP MASK %u", kDumpCalLuts, mask);
        PLOG("phyrf_cal_DumpCalLuts dumpMask = %d", mask);
        (void)hcaTrxCmd_10E17(hcaPtrWord(phy), mask);
        return;
    }
    if (n == 5) {
        if (a[3] != 0)
            return;
        phyrf_debug_config *cfg = phyrf_reset_GetDebugConfig();
        cfg->flags2 =
            a[4] == 1 ? cfg->flags2 | PHYRF_DBG_F2_DUMP_CUR_CAL_LUTS : cfg->flags2 & ~PHYRF_DBG_F2_DUMP_CUR_CAL_LUTS;
        DLOG("DumpCurrChannelCalLuts Flag = %d", (cfg->flags2 & PHYRF_DBG_F2_DUMP_CUR_CAL_LUTS) != 0 ? 1u : 0u);
        return;
    }
    DLOG("Invalid number of arguments %d", n);
}

/* ---- the TPC debug command's history ---- */

void tpc_hm_history(uint32_t phy_id)
{
    if (phy_id >= PHYRF_MAX_PHYS) {
        DLOG("TPC_HM : Invalid phyID %u", phy_id);
        return;
    }
    const phyrf_tpc_hm *hm = phyrf_tpc_hm_get(phyrf_GetPhyCtx(phy_id));
    if (hm == nullptr)
        return;
    DLOG("TPC_HM TPC Stats(latest at TOP) cur_idx %d phyID %d", (uint32_t)hm->cur, phy_id);
    /* The ring from the newest entry backwards; an entry is valid once the
     * monitor has stored that many. */
    uint32_t order[PHYRF_TPC_HM_RING];
    for (uint32_t k = 0; k < PHYRF_TPC_HM_RING; k++)
        order[k] = (hm->cur + PHYRF_TPC_HM_RING - k) % PHYRF_TPC_HM_RING;
    DLOG("TPC_HM|idx|valid|    tstamp|tx_pwr_perchain|ltst_tgt_pwr|ltst_glut_idx|ltst_txgain_idx|ltst_dac_gain|");
    for (uint32_t k = 0; k < PHYRF_TPC_HM_RING; k++) {
        const phyrf_tpc_hm_entry &e = hm->ring[order[k]];
        DLOG("TPC_HM|%3u|%5u|%10u|%15d|%12d|%13u|%15u|%13d|",
             order[k],
             k < hm->updates ? 1u : 0u,
             (uint32_t)e.time_ms,
             (int32_t)e.pwr,
             (int32_t)e.tgt,
             (uint32_t)e.glut,
             0u,
             (int32_t)e.dac);
    }
    DLOG("TPC_HM|idx|valid| rc|rtIdx|aft_tgt_pwr|aft_ctl|latest_accum_clpc_err|latest_clpc_err|latest_meas_pwr_out|");
    for (uint32_t k = 0; k < PHYRF_TPC_HM_RING; k++) {
        const phyrf_tpc_hm_entry &e = hm->ring[order[k]];
        DLOG("TPC_HM|%3u|%5u|%3d|%5d|%11d|%7d|%21u|%15u|%19u|",
             order[k],
             k < hm->updates ? 1u : 0u,
             (int32_t)e.rateCode,
             (int32_t)e.rtIdx,
             (int32_t)e.tgt,
             0,
             0u,
             0u,
             0u);
    }
}

uint8_t g_plut[256];
uint8_t g_tpc_rec[PHYRF_TPC_REC_BYTES];

/* ---- the calibration statistics' names ---- */

void log_profile(uint32_t p)
{
    switch (p) {
    case 0: DLOG("CAL_STATS: CAL PROFILE - COLD_BOOT_CAL (0x%x)", p); return;
    case 1: DLOG("CAL_STATS: CAL PROFILE - FULL_CHAN_SWITCH (0x%x)", p); return;
    case 2: DLOG("CAL_STATS: CAL PROFILE - SCAN_CHAN_SWITCH (0x%x)", p); return;
    case 3: DLOG("CAL_STATS: CAL PROFILE - DPD_SPLIT_CAL (0x%x)", p); return;
    case 4: DLOG("CAL_STATS: CAL PROFILE - TEMP_TRIGEER_CAL (0x%x)", p); return;
    case 5: DLOG("CAL_STATS: CAL PROFILE - POWER_SAVE_WAKE_UP (0x%x)", p); return;
    case 6: DLOG("CAL_STATS: CAL PROFILE - TIMER_TRIGGER_CAL (0x%x)", p); return;
    case 7: DLOG("CAL_STATS: CAL PROFILE - FTM_TRIGGER_CAL (0x%x)", p); return;
    case 8: DLOG("CAL_STATS: CAL PROFILE - POWER_DOWN_DTIM (0x%x)", p); return;
    case 9: DLOG("CAL_STATS: CAL PROFILE - NOISY_ENV_RXDO (0x%x)", p); return;
    default: DLOG("CAL_STATS: CAL PROFILE - UNKNOWN_PROFILE (0x%x)", kUnknownProfile); return;
    }
}

void log_type(uint32_t t)
{
    switch (t) {
    case 0: DLOG("CAL_STATS: CAL TYPE - ADC (0x%x)", t); return;
    case 1: DLOG("CAL_STATS: CAL TYPE - DAC (0x%x)", t); return;
    case 3: DLOG("CAL_STATS: CAL TYPE - NOISE_FLOOR (0x%x)", t); return;
    case 4: DLOG("CAL_STATS: CAL TYPE - RXDCO (0x%x)", t); return;
    case 5: DLOG("CAL_STATS: CAL TYPE - COMB_TXLO_TXIQ_RXIQ (0x%x)", t); return;
    case 13: DLOG("CAL_STATS: CAL TYPE - DPD_MEMORYLESS (0x%x)", t); return;
    case 14: DLOG("CAL_STATS: CAL TYPE - DPD_MEMORY (0x%x)", t); return;
    case 15: DLOG("CAL_STATS: CAL TYPE - IBF (0x%x)", t); return;
    case 16: DLOG("CAL_STATS: CAL TYPE - PDET_AND_PAL (0x%x)", t); return;
    case 17: DLOG("CAL_STATS: CAL TYPE - RXDCO_IQ (0x%x)", t); return;
    case 18: DLOG("CAL_STATS: CAL TYPE - RXDCO_DTIM (0x%x)", t); return;
    case 21: DLOG("CAL_STATS: CAL TYPE - BWFILTER (0x%x)", t); return;
    case 23: DLOG("CAL_STATS: CAL TYPE - PADROOP (0x%x)", t); return;
    case 25: DLOG("CAL_STATS: CAL TYPE - RXSPUR (0x%x)", t); return;
    default: DLOG("CAL_STATS: CAL TYPE - INVALID_CAL_ID (0x%x)", kInvalidCalId); return;
    }
}

/* The periodic types' name lines (the invalid one logged as 3). */
void log_periodic(uint32_t t)
{
    switch (t) {
    case 0: DLOG("CAL_STATS: CAL TYPE - PERIODIC_NOISE_FLOOR (0x%x)", 0u); return;
    case 1: DLOG("CAL_STATS: CAL TYPE - PERIODIC_DPD_MEMORYLESS (0x%x)", 1u); return;
    default: DLOG("CAL_STATS: CAL TYPE - PERIODIC_INVALID_CAL (0x%x)", 3u); return;
    }
}

/* The test buffer's two chains, 16 entries each (entry k of chain c at
 * 2k + c), four entries a line. */
#define NF_ARGS(c, k)                                                                                                  \
    (c), type, buf[2 * (k) + (c)], buf[2 * ((k) + 1) + (c)], buf[2 * ((k) + 2) + (c)], buf[2 * ((k) + 3) + (c)]
void nf_lines(uint32_t type, const uint32_t *buf)
{
    for (uint32_t c = 0; c < kNfChains; c++) {
        DLOG("CH%u_NFPERCHAIN_TYPE_0x%x 00:%04d, 01:%04d, 02:%04d, 03:%04d", NF_ARGS(c, 0));
        DLOG("CH%u_NFPERCHAIN_TYPE_0x%x 04:%04d, 05:%04d, 06:%04d, 07:%04d", NF_ARGS(c, 4));
        DLOG("CH%u_NFPERCHAIN_TYPE_0x%x 08:%04d, 09:%04d, 10:%04d, 11:%04d", NF_ARGS(c, 8));
        DLOG("CH%u_NFPERCHAIN_TYPE_0x%x 12:%04d, 13:%04d, 14:%04d, 15:%04d", NF_ARGS(c, 12));
    }
}
void nf_reg_lines(uint32_t type, const uint32_t *buf)
{
    for (uint32_t c = 0; c < kNfChains; c++) {
        DLOG("CH%u_NFREGPERCHAIN_TYPE_0x%x 00:%04d, 01:%04d, 02:%04d, 03:%04d", NF_ARGS(c, 0));
        DLOG("CH%u_NFREGPERCHAIN_TYPE_0x%x 04:%04d, 05:%04d, 06:%04d, 07:%04d", NF_ARGS(c, 4));
        DLOG("CH%u_NFREGPERCHAIN_TYPE_0x%x 08:%04d, 09:%04d, 10:%04d, 11:%04d", NF_ARGS(c, 8));
        DLOG("CH%u_NFREGPERCHAIN_TYPE_0x%x 12:%04d, 13:%04d, 14:%04d, 15:%04d", NF_ARGS(c, 12));
    }
}
#undef NF_ARGS

}  // namespace

void phyrf_debug_CmdDump(uint32_t n, const uint32_t *a)
{
    if (n < 3 || n > 5)
        return;
    phyrf_phy_ctx *phy = phy_of(a[1] & 0xFFu);
    if (phy == nullptr)
        return;
    const uint32_t id = a[2];
    switch (id) {
    case kDumpNfBdf:
    case kDumpNfRuntime: dump_nf(phy, id); return;
    case kDumpTpc:
        if (n < 4)
            return;
        if (n >= 5)
            phyrf_reset_GetDebugConfig()->tpcDumpArg = a[4];
        DLOG("RegDumpId %u :: TPC_DUMP MASK %u", id, a[3] & 0xFFu);
        (void)hcaTrxCmd_1080E(hcaPtrWord(phy), a[3]);
        return;
    case kDumpCalDb:
        if (n >= 4)
            caldb_cmd(phy, a[3]);
        return;
    case kDumpCalLuts: dump_cal_luts(phy, n, a); return;
    case kDumpXtal: dump_xtal(phy); return;
    case kDumpPaprd: (void)hcaTrxCmdSel_11216(hcaPtrWord(phy), 0, kPaprdDumpKind); return;
    default: return;
    }
}

void phyrf_debug_CmdAniParams(uint32_t n, const uint32_t *a)
{
    if (n < 2)
        return;
    const uint32_t phy_id = a[1] & 0xFFu;
    phyrf_phy_ctx *phy = phy_of(phy_id);
    if (phy == nullptr || phyrf_IsCalProfileBitSet(phy, 0) == 0) {
        DLOG("RADIOTOOL: PHYID is not active \n");
        return;
    }
    phyrf_ani_loop *loop = phyrf_ani_loop_get(phy_id);
    if (loop == nullptr)
        return;
    const uint32_t was_on = phyrf_ani_enabled(phy);
    switch (n) {
    case 3:
        phyrf_ani_Enable(phy, 0);
        loop->rampDown = a[2];
        phyrf_ani_Enable(phy, was_on);
        DLOG("ANI_LOG PHYID%d ani_ramp_down %d \n", 0u, a[2]);
        return;
    case 5:
        phyrf_ani_Enable(phy, 0);
        loop->dlMin = (int32_t)a[2];
        loop->dlMax = (int32_t)a[3];
        loop->errorThreshold = (int32_t)a[4];
        phyrf_ani_Enable(phy, was_on);
        DLOG("ANI_LOG PHYID%d ani_dl_min %d, ani_dl_max %d, error_threshold %d", phy_id, a[2], a[3], a[4]);
        return;
    case 6: {
        const uint32_t want = a[2] & 0xFFu;
        const uint32_t cur = hcaBbCmd_ani_116();
        if (cur != want) {
            DLOG("ANI_LOG_ERR - Before- value of ANI histogram=%d", cur);
            (void)hcaBbCmdSel_ani_115(want, 0);
            DLOG("ANI_LOG_ERR - After - value of ANI histogram=%d", (uint32_t)hcaBbCmd_ani_116());
        }
        DLOG("ANI_LOG_ERR VREG ERR COUNTER VALUES");
        return;
    }
    case 8:
        phyrf_ani_SetStaticLevel(phy, a[4]);
        loop->dlMin = (int32_t)a[5];
        loop->dlMax = (int32_t)a[6];
        loop->errorThreshold = (int32_t)a[7];
        (void)phyrf_TrxCmd1163B_k1(phy, a[2]);
        phyrf_ani_Enable(phy, a[2] != 0 ? 1u : 0u);
        return;
    default: return;
    }
}

void phyrf_debug_CmdSignalLevel(uint32_t n, const uint32_t *a)
{
    if (n != 6) {
        PLOG("GetSignalLevel : Invalid test arguments ");
        return;
    }
    const uint32_t phy_id = a[1] & 0xFFu;
    phyrf_phy_ctx *phy = phy_of(phy_id);
    if (phy == nullptr) {
        PLOG("GetSignalLevel : pHandle not found");
        return;
    }
    const uint32_t snr = a[2], mask = a[3] & 0xFFFFu, bw = a[4] & 0xFFu, comb = a[5];
    PLOG("GetSignalLevel phyId %u, snrInput %u, chainMask %x, bandwidth %u, combRssi %u", phy_id, snr, mask, bw, comb);
    uint8_t in[PHYRF_SIGNAL_VALUES] = {};
    int32_t out[PHYRF_SIGNAL_VALUES] = {};
    constexpr uint32_t kSnrMod = 128, kSegments = 2, kSubbands = 8, kSegStride = 64, kChainStride = 8;
    if (comb == 1) {
        in[0] = (uint8_t)(snr % kSnrMod);
        PLOG("GetSignalLevel : SNR Input %u", (uint32_t)in[0]);
    } else {
        for (uint32_t c = 0; c < kNfChains; c++)
            for (uint32_t s = 0; s < kSegments; s++)
                for (uint32_t k = 0; k < kSubbands; k++)
                    in[s * kSegStride + c * kChainStride + k] = (uint8_t)((snr + 2 * s + k) % kSnrMod);
        /* Each segment's eight bytes as one 64-bit value, high word first. */
        for (uint32_t c = 0; c < kNfChains; c++)
            for (uint32_t s = 0; s < kSegments; s++) {
                const uint8_t *b = in + s * kSegStride + c * kChainStride;
                PLOG("GetSignalLevel : SNR BW Segment Input %8x%8x for Chain %u", le::rd32(b + 4), le::rd32(b), c);
            }
    }
    const uint32_t r = phyrf_bdf_GetSignalLevel(phy, in, mask, bw, out, comb == 1 ? 1u : 0u);
    if (r == PHYRF_SIGNAL_EINVAL) {
        PLOG("GetSignalLevel : Returns %u (WHAL_EINVAL)", r);
        return;
    }
    if (r != 0)
        return;
    if (comb == 1) {
        PLOG("GetSignalLevel : SNR=%u RSSI=%d", (uint32_t)in[0], out[0]);
        return;
    }
    for (uint32_t c = 0; c < kNfChains; c++)
        for (uint32_t s = 0; s < kSegments; s++)
            for (uint32_t k = 0; k < kSubbands; k++) {
                const uint32_t i = s * kSegStride + c * kChainStride + k;
                PLOG("GetSignalLevel : SNR[%d][%u][%u]=%u RSSI[%d][%u][%u]=%d",
                     c,
                     s,
                     k,
                     (uint32_t)in[i],
                     c,
                     s,
                     k,
                     out[i]);
            }
}

void phyrf_debug_CmdNfCalAction(uint32_t n, const uint32_t *a)
{
    if (n != 4) {
        DLOG("DO_NFCAL_ACTION Invalid Command");
        return;
    }
    const uint32_t phy_id = a[1];
    if (phy_id >= PHYRF_MAX_PHYS) {
        DLOG("DO_NFCAL_ACTION: Invalid PHY ID = %u", phy_id);
        return;
    }
    phyrf_phy_ctx *phy = phy_of(phy_id);
    if (phy == nullptr)
        return;
    const uint32_t action = a[2], value = a[3];
    if (const uint32_t mask = nf_action_mask(action)) {
        nf_action_log(action, phy_id, value);
        (void)nf_settings(phy, mask, value);
        return;
    }
    if (action == kNfContinuous) {
        if ((nf_settings(phy, kNfReadSettings, 0) & kNfContinuousEnabled) == 0) {
            DLOG("DO_NFCAL_ACTION: WHAL_NFCAL_CONTINUOUS_ENABLE to be enabled before stop/start of continuous NF for "
                 "phyId %u to 0x%x",
                 phy_id,
                 value);
            return;
        }
        if (value != 0) {
            DLOG("DO_NFCAL_ACTION: WHAL_NFCAL_CONTINUOUS_START for phyId %u to 0x%x", phy_id, value);
            (void)hcaTrxCmd_10E08(hcaPtrWord(phy), kNfContinuousStart);
        } else {
            DLOG("DO_NFCAL_ACTION: WHAL_NFCAL_CONTINUOUS_STOP for phyId %u to 0x%x", phy_id, value);
            (void)hcaTrxCmd_10E08(hcaPtrWord(phy), kNfContinuousStop);
        }
        return;
    }
    if (action == kNfPeriodicDisable) {
        DLOG("DO_NFCAL_ACTION: phyId %d, g_periodicNFcalDisable is %d, new val is %d",
             phy_id,
             g_periodicNFcalDisable,
             value);
        g_periodicNFcalDisable = value;
    }
}

void phyrf_debug_CmdNfReadTest(uint32_t n, const uint32_t *a)
{
    if (n != 5)
        return;
    const uint32_t phy_id = a[1];
    phyrf_phy_ctx *phy = phy_of(phy_id);
    if (phy == nullptr || phyrf_IsCalProfileBitSet(phy, 0) == 0) {
        DLOG("NFCAL_READ_TEST : phyId %u not available for test", phy_id);
        return;
    }
    const uint32_t type = a[2], valid = a[4];
    /* The host's count byte is capped at the test buffer. */
    uint32_t count = a[3] & 0xFFu;
    if (count > PHYRF_DEBUG_NF_TEST_WORDS)
        count = PHYRF_DEBUG_NF_TEST_WORDS;
    uint32_t buf[PHYRF_DEBUG_NF_TEST_WORDS] = {};
    uint32_t *out = valid != 0 ? buf : nullptr;
    int32_t r = phyrf_cal_CopyCalStats(phy, type, count, reinterpret_cast<int32_t *>(out));
    DLOG("NFCAL_READ_TEST : phyId %u, nfType 0x%x, bufferSize %u, validBuffer %u, bufferPointer 0x%x, returns %d",
         phy_id,
         type,
         count,
         valid,
         hcaPtrWord(out),
         r);
    if (r != 0)
        return;
    nf_lines(type, buf);
    memset(buf, 0, sizeof buf);
    r = phyrf_cal_GetNfRegPerChain(phy, type, count, out);
    if (r == 0)
        nf_reg_lines(type, buf);
}

void phyrf_debug_CmdCtlDisable(uint32_t n, const uint32_t *a)
{
    if (n != 3 && n != 4) {
        PLOG("CTL_DISABLE DEBUG : invalid test arguments. num_args is %d", n);
        return;
    }
    const uint32_t phy_id = a[1];
    if (phy_id != 0) {
        PLOG("CTL_DISABLE DEBUG : invalid phyId %u", phy_id);
        return;
    }
    if (phy_of(phy_id) == nullptr) {
        PLOG("CTL_DISABLE DEBUG : invalid pHandle for phyId %u", phy_id);
        return;
    }
    PLOG("CTL_DISABLE DEBUG : num_args %d cmd_id %d phy_id %d ctl_enable %d", n, a[0], phy_id, a[2]);
    if (n == 3) {
        phyrf_debug_config *cfg = phyrf_reset_GetDebugConfig();
        if ((a[2] & 0xFFu) == 0) {
            PLOG("CTL_DISABLE DEBUG : enabling back CTL power limits!");
            cfg->flags &= ~PHYRF_DBG_F_CTL_DISABLED;
        } else {
            PLOG("CTL_DISABLE DEBUG : disabling CTL power limits!");
            cfg->flags |= PHYRF_DBG_F_CTL_DISABLED;
        }
        return;
    }
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    uint8_t *field = phyrf_bdf_at(v, PHYRF_BDF_COMMON, PHYRF_CTL_HC_ENABLE_AT, 1);
    if (field == nullptr)
        return;
    const uint32_t in = a[3];
    PLOG("CTL_DISABLE DEBUG: HC offset enable/disable command is invoked. Previous state: BDF "
         "HC_offset_ext_feature_enable field: %d, hcOffsetEnable Debug Input: %d",
         (uint32_t)*field,
         in);
    if ((in & 1u) == *field) {
        PLOG("CTL_DISABLE DEBUG: HC offset enable/disable command exit since the current state and input state are "
             "same");
    } else {
        *field = (uint8_t)((*field & ~1u) | (in & 1u));
        (void)phyrf_bdf_UpdateImageChecksum(v);
        PLOG("CTL_DISABLE DEBUG: HC offset enable/disable command state changed.");
    }
    PLOG("CTL_DISABLE DEBUG: HC offset enable/disable command is executed. Current state: BDF "
         "HC_offset_ext_feature_enable field: %d, hcOffsetEnable Debug Input: %d",
         (uint32_t)*field,
         in & 1u);
}

void phyrf_debug_MMHostCmdTPCDebug(uint32_t n, const uint32_t *a)
{
    if (n <= 2) {
        DLOG("phyrf_debug_MMHostCmdTPCDebug Invalid commands");
        return;
    }
    if (a[2] == 1 && n > 3)
        DLOG("phyrf_debug_MMHostCmdTPCDebug g_clpc_corr_thr %d ", a[3]);
    /* The ten points are a[3..12] (PDADC) and a[8..17] (power): a shorter
     * list builds no table. */
    if (a[2] == 2 && n >= PHYRF_DEBUG_PLUT_ARGS) {
        uint8_t points[PHYRF_TPC_CLPC_CHAIN_BYTES] = {};
        for (uint32_t i = 0; i < PHYRF_DEBUG_PLUT_POINTS; i++) {
            points[4 * i] = (uint8_t)a[3 + i];
            points[4 * i + 1] = (uint8_t)a[8 + i];
            DLOG("phyrf_debug_MMHostCmdTPCDebug pdadc_read %d meas_pwr %d",
                 (uint32_t)points[4 * i],
                 (uint32_t)points[4 * i + 1]);
        }
        phyrf_tpc_BuildPlut(points, g_plut, 0, 2);
        for (int32_t i = 255; i >= 0; i--)
            DLOG("phyrf_debug_MMHostCmdTPCDebug PLUT[%d] = %d", (uint32_t)i, (uint32_t)g_plut[i]);
    }
    if (a[1] == 3)
        tpc_hm_history(a[2]);
    if (a[1] == 4) {
        if (phyrf_tpc_hm *hm = phyrf_tpc_hm_get(nullptr))
            hm->threshold = (uint8_t)a[2];
        DLOG("TPC_HM g_tpc_histogram_pwr_threshold %d", a[2] & 0xFFu);
    }
}

const uint8_t *phyrf_debug_LastPlut(void) { return g_plut; }

void phyrf_debug_MMHostCmdCalStats(uint32_t n, const uint32_t *a)
{
    if (n < 3)
        return;
    const uint32_t phy_id = a[1];
    if (phy_id >= PHYRF_MAX_PHYS) {
        DLOG("MMHostCmdCalStats : Invalid phyId %u", phy_id);
        return;
    }
    phyrf_cal_stats *s = phyrf_cal_stats_get(phy_id);
    if (phy_of(phy_id) == nullptr || s == nullptr) {
        DLOG("MMHostCmdCalStats : Invalid pHandle for phyId %u", phy_id);
        return;
    }
    DLOG("MMHostCmdCalStats : num_args %d cmd_id %d phy_id %d sub_cmd_id %d", n, a[0], phy_id, a[2]);
    switch (a[2]) {
    case 0:
        DLOG("CAL_STATS : Reset calibration stats");
        phyrf_cal_stats_ResetCounters(phy_id);
        return;
    case 1:
        DLOG("CAL_STATS : Valid Cal profiles and cal types");
        for (uint32_t p = 0; p < PHYRF_CAL_STATS_PROFILES; p++) {
            if (s->valid[p] == 0)
                continue;
            log_profile(p);
            DLOG("CAL_STATS : Number of cal types in this profile = %u", s->num_types[p]);
            for (uint32_t t = 0; t < PHYRF_CAL_STATS_TYPES; t++)
                if (s->used[p][t] != 0)
                    log_type(t);
        }
        return;
    case 2:
        DLOG("CAL_STATS : Calibration stats for valid Cal profiles and cal types");
        for (uint32_t p = 0; p < PHYRF_CAL_STATS_PROFILES; p++) {
            if (s->valid[p] == 0)
                continue;
            DLOG("************************************************");
            log_profile(p);
            for (uint32_t t = 0; t < PHYRF_CAL_STATS_TYPES; t++) {
                if (s->used[p][t] == 0)
                    continue;
                const uint32_t *c = s->ctr.cnt[p][t];
                log_type(t);
                DLOG("CAL_STATS : cal_type = %u | cal_triggered_cnt = %u | cal_fail_cnt = %u | cal_fcs_cnt = %u | "
                     "cal_fcs_fail_cnt = %u",
                     t,
                     c[PHYRF_CAL_STATS_TRIGGERED],
                     c[PHYRF_CAL_STATS_FAILED],
                     c[PHYRF_CAL_STATS_FCS],
                     c[PHYRF_CAL_STATS_FCS_FAILED]);
            }
            DLOG("**************************************************");
        }
        return;
    case 3:
        DLOG("CAL_STATS : Calibration stats for valid Periodic Cal profiles and cal types");
        DLOG("CAL_STATS : PERIODIC CAL cal_profile = %u", 0u);
        for (uint32_t t = 0; t < PHYRF_CAL_STATS_PERIODIC; t++) {
            log_periodic(t);
            DLOG("CAL_STATS : cal_type = %u | cal_triggered_cnt = %u | cal_fail_cnt = %u ",
                 t,
                 s->ctr.periodic[t][0],
                 s->ctr.periodic[t][1]);
        }
        return;
    default: return;
    }
}

void phyrf_debug_CmdTempRecal(uint32_t n, const uint32_t *a)
{
    if (n < 3 || n > 5) {
        DLOG("DO_TEMP_RECAL_ACTION Invalid Command");
        return;
    }
    if (phy_of(a[1]) == nullptr)
        return;
    phyrf_reset_struct *rs = phyrf_reset_struct_get();
    if (n == 3) {
        DLOG("DO_TEMP_RECAL_ACTION: tempReCalCnt %d", (uint32_t)rs->tempReCalCnt);
        return;
    }
    if (n == 4) {
        const uint8_t on = a[3] != 0 ? 1u : 0u;
        if (a[2] == 1) {
            rs->tempReCalControl = on;
            DLOG("DO_TEMP_RECAL_ACTION: Setting pResetStruct->tempReCalControl to %u for phyId = %u",
                 (uint32_t)on,
                 a[1]);
        } else if (a[2] == 2) {
            rs->tempPeriodicReCalControl = on;
            DLOG("DO_TEMP_RECAL_ACTION: Setting pResetStruct->tempPeriodicReCalControl to %u for phyId %u",
                 (uint32_t)on,
                 a[1]);
        }
        return;
    }
    if (a[2] == 3) {
        phyrf_debug_config *cfg = phyrf_reset_GetDebugConfig();
        cfg->flags =
            a[3] != 0 ? cfg->flags | PHYRF_DBG_F_TEMP_RECAL_OVERRIDE : cfg->flags & ~PHYRF_DBG_F_TEMP_RECAL_OVERRIDE;
        cfg->tempRecalOverride = (uint8_t)a[4];
    }
}

namespace {

/* Puts count {frequency, power} pairs of the arguments, frequencies from
 * a[from] and powers after them, into the record's lists. */
void tpc_list(uint8_t *rec, uint32_t freq_at, uint32_t pwr_at, const uint32_t *a, uint32_t from, uint32_t count)
{
    for (uint32_t k = 0; k < count; k++) {
        le::wr32(rec + freq_at + 4 * k, a[from + k]);
        le::wr32(rec + pwr_at + 4 * k, a[from + count + k]);
    }
}

}  // namespace

void phyrf_debug_CmdTpcWmiSim(uint32_t n, const uint32_t *a)
{
    phyrf_phy_ctx *phy = n >= 2 ? phy_of(a[1]) : nullptr;
    if (phy == nullptr) {
        DLOG(" PHY HANDLE Invalid");
        return;
    }
    DLOG("num_args %d", n);
    /* The fields are a[3..10]; each list's words follow from a[11] and
     * must be in the arguments and fit the record's lists. */
    constexpr uint32_t kFirstList = 11;
    if (n < kFirstList)
        return;
    const uint32_t levels = a[7], psd = a[8], eirp = a[9], type = a[10];
    uint32_t need = kFirstList;
    if (type == 0) {
        if (levels > PHYRF_TPC_REC_LIST_MAX)
            return;
        need += 2 * levels;
    } else if (type == 1) {
        if (psd > PHYRF_TPC_REC_LIST_MAX || eirp > PHYRF_TPC_REC_LIST_MAX)
            return;
        need += 2 * (psd + eirp);
    }
    if (need > n)
        return;
    uint8_t *rec = g_tpc_rec;
    memset(rec, 0, PHYRF_TPC_REC_BYTES);
    rec[PHYRF_TPC_REC_PSD_POWER] = (uint8_t)a[3];
    rec[PHYRF_TPC_REC_EIRP_POWER] = (uint8_t)a[4];
    rec[PHYRF_TPC_REC_POWER_MODE] = (uint8_t)a[5];
    rec[PHYRF_TPC_REC_NUM_LEVELS] = (uint8_t)levels;
    rec[PHYRF_TPC_REC_BOTH_PSD_EIRP] = (uint8_t)a[6];
    rec[PHYRF_TPC_REC_PSD_NUM] = (uint8_t)psd;
    rec[PHYRF_TPC_REC_EIRP_NUM] = (uint8_t)eirp;
    if (type == 0) {
        tpc_list(rec, PHYRF_TPC_REC_CHAN_CFREQ, PHYRF_TPC_REC_CHAN_POWER, a, kFirstList, levels);
    } else if (type == 1) {
        tpc_list(rec, PHYRF_TPC_REC_PSD_CFREQ, PHYRF_TPC_REC_PSD_POWER_LIST, a, kFirstList, psd);
        tpc_list(rec, PHYRF_TPC_REC_EIRP_CFREQ, PHYRF_TPC_REC_EIRP_POWER_LIST, a, kFirstList + 2 * psd, eirp);
    }
    WLAN_LOG(WMI_LOG_MODULE, DBG_LOG_LEVEL, "radiotool SET TPC WMI simulation sent successfully");
    (void)phyrf_afc_TpcRecordCompliance(phy, rec);
}

const uint8_t *phyrf_debug_LastTpcRecord(void) { return g_tpc_rec; }
