/*
 * The PHY debug dispatcher's board, PAPRD, polarisation and notice
 * commands (see phyrf_debug_misc.h).  They run on the thread that delivers
 * the host's commands; the PHY layer reads what they set at its next use
 * (the LPI chain limit of the next packet, the DPD state of the channel).
 */
#include "phy/dbg/phyrf_debug_misc.h"

#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf/phyrf_regulatory_v2.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_debug.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_mc_paprd.h"
#include "phy/phyrf_reset.h"
#include "phy/tpc/phyrf_tpc_lpi.h"
#include "platform/log/wlan_log.h"

#define MISC_LOG_MODULE 67u
#define MISC_LOG_LEVEL 4u
#define MLOG(...) WLAN_LOG(MISC_LOG_MODULE, MISC_LOG_LEVEL, __VA_ARGS__)

/* Command 77's enable word 2 clears the diversity setting. */
#define MISC_POLDIV_CLEAR 2u
/* The baseband's version read-back kinds: the PHY device library's word
 * and the transceiver's RF device library word, each major << 8 | minor. */
#define MISC_VER_KIND_PDL 0u
#define MISC_VER_KIND_RDL 2u
/* The board data's custom board flag words (four of 32 bits). */
#define MISC_CUST_FLAG_WORDS 4u
#define MISC_CUST_FLAG_BITS (MISC_CUST_FLAG_WORDS * 32u)
/* Command 119: the sub-command and the table's eight values. */
#define MISC_R2P_WORDS 9u
/* Command 91's queries and the code kinds its query 1 takes. */
#define MISC_REGDB_SELECTED 0u
#define MISC_REGDB_CODE 1u
#define MISC_REGDB_CURRENT 2u
#define MISC_REGDB_KIND_PAIR 1u
/* Command 78's a[2] that starts DPD; any other value stops it. */
#define MISC_PAPRD_START 1u

namespace {

uint8_t phy_of(uint32_t w) { return (uint8_t)w; }

/* The context of PHY id, or null for a PHY this image does not have. */
phyrf_phy_ctx *phy_ctx(uint32_t phy_id) { return phy_id < PHYRF_MAX_PHYS ? phyrf_GetPhyCtx(phy_id) : nullptr; }

uint32_t popcount16(uint16_t v)
{
    uint32_t c = 0;
    for (; v != 0; v &= (uint16_t)(v - 1))
        c++;
    return c;
}

/* The version bytes of board-data version type kind, as {major, minor};
 * {0xFF, 0xFF} when the image has none. */
void bdf_version(uint32_t kind, uint32_t *major, uint32_t *minor)
{
    static uint8_t block[PHYRF_BDF_VER_BLOCK];
    phyrf_Get_BDFVersion(kind, block);
    const bool none = block[0] == PHYRF_BDF_VER_NONE;
    *major = none ? PHYRF_BDF_VER_NONE : block[0];
    *minor = none ? PHYRF_BDF_VER_NONE : block[1];
}

}  // namespace

void phyrf_dbgcmd_Versions(uint32_t, const uint32_t *)
{
    const uint32_t pdl = hcaBbCmdSel_init_706(MISC_VER_KIND_PDL);
    const uint32_t rdl = hcaBbCmdSel_init_706(MISC_VER_KIND_RDL);
    MLOG("PDL Version : %d.%d - RDL Version : %d.%d", (pdl >> 8) & 0xFFu, pdl & 0xFFu, (rdl >> 8) & 0xFFu, rdl & 0xFFu);
}

void phyrf_dbgcmd_PcssStart(uint32_t n, const uint32_t *a)
{
    if (n != 2)
        return;
    const uint8_t phy = phy_of(a[1]);
    if (phy >= phyrf_init_GetNumPhys() || phy_ctx(phy) == nullptr) {
        MLOG("PCSS: Invalid PHY ID = %d", phy);
        return;
    }
    (void)hcaBbCmd_pcssIf_110E();
}

void phyrf_dbgcmd_BoardCalDetails(uint32_t n, const uint32_t *)
{
    if (n != 1)
        return;
    uint32_t sw_major, sw_minor, meta_major, meta_minor;
    bdf_version(PHYRF_BDF_VER_TEMPLATE, &sw_major, &sw_minor);
    bdf_version(PHYRF_BDF_VER_META, &meta_major, &meta_minor);
    MLOG("GET BOARD CAL DETAILS : BDF SW version %d.%d", sw_major, sw_minor);
    MLOG("GET BOARD CAL DETAILS : BDF META version %d.%d", meta_major, meta_minor);
    MLOG("GET BOARD CAL DETAILS : radiotool : ProjectID to OTP unsupported!");
}

void phyrf_dbgcmd_BoardIdToOtp(uint32_t, const uint32_t *)
{
    MLOG("SET BOARD ID TO OTP : radiotool : BoardID to OTP unsupported!");
}

void phyrf_dbgcmd_StartEndFreq(uint32_t n, const uint32_t *a)
{
    if (n != 2 || phyrf_debug_CheckPhyId(a[1]) == 0)
        return;
    const phyrf_reset_struct *rs = phyrf_reset_struct_get();
    /* The ranges the PHY accepts channels in: the board's own record when
     * it gives one, else the reset state's. */
    const phyrf_freq_limits *l = rs->pDevCapsStruct != nullptr ? rs->pDevCapsStruct->own_limits : nullptr;
    if (l == nullptr || (l->lo2g == 0 && l->lo5g == 0))
        l = rs->pFreqLimits;
    if (l == nullptr)
        return;
    MLOG("START_END_FREQ: phy %d 2 GHz start %d MHz end %d MHz", a[1], l->lo2g, l->hi2g);
    MLOG("START_END_FREQ: phy %d 5 GHz start %d MHz end %d MHz", a[1], l->lo5g, l->hi5g);
}

void phyrf_dbgcmd_BdfFeatureFlags(uint32_t n, const uint32_t *a)
{
    if (n < 2 || n > 3 || a[1] != 0)
        return;
    uint32_t words[MISC_CUST_FLAG_WORDS];
    for (uint32_t i = 0; i < MISC_CUST_FLAG_WORDS; i++) {
        words[i] = hcaTrxCmd_117CE(i);
        MLOG("BDF_FEATURE_FLAGS: custom board flags word %d = 0x%x", i, words[i]);
    }
    if (n != 3)
        return;
    if (a[2] >= MISC_CUST_FLAG_BITS) {
        MLOG("BDF_FEATURE_FLAGS: invalid bit %d", a[2]);
        return;
    }
    MLOG("BDF_FEATURE_FLAGS: bit %d = %d", a[2], (words[a[2] / 32u] >> (a[2] % 32u)) & 1u);
}

void phyrf_dbgcmd_PolDiversity(uint32_t n, const uint32_t *a)
{
    if (n < 4)
        return;
    phyrf_phy_ctx *phy = phy_ctx(phy_of(a[1]));
    if (phy == nullptr)
        return;
    phyrf_debug_config *d = phyrf_debug_GetDebugConfig();
    phyrf_lpi_config *lpi = phyrf_lpi_config_get();
    if (a[2] == MISC_POLDIV_CLEAR) {
        d->flags &= ~(uint32_t)PHYRF_DBG_POL_DIVERSITY;
        lpi->polDiv = 0;
        lpi->polDivMask = 0;
        lpi->polDivNTx = 0;
        MLOG("POL_DIV: phy %d cleared", phy_of(a[1]));
        return;
    }
    /* The diversity mask keeps only chains the PHY transmits on now. */
    uint16_t tx = 0, rx = 0;
    phyrf_reset_GetCurChanParams(phy, &tx, &rx);
    const uint16_t mask = (uint16_t)(a[3] & tx);
    /* The record's enable bit follows the enable word, as the LPI
     * configuration's does. */
    if ((a[2] & 1u) != 0)
        d->flags |= PHYRF_DBG_POL_DIVERSITY;
    else
        d->flags &= ~(uint32_t)PHYRF_DBG_POL_DIVERSITY;
    lpi->polDiv = (uint8_t)(a[2] & 1u);
    lpi->polDivMask = mask;
    lpi->polDivNTx = (uint8_t)popcount16(mask);
    MLOG("POL_DIV: phy %d enable %d txChainMask 0x%x nTx %d", phy_of(a[1]), a[2] & 1u, mask, lpi->polDivNTx);
}

void phyrf_dbgcmd_PaprdTrigger(uint32_t n, const uint32_t *a)
{
    if (n != 3)
        return;
    phyrf_phy_ctx *phy = phy_ctx(phy_of(a[1]));
    if (phy == nullptr)
        return;
    phyrf_mc_PaprdChannel(phy, phyrf_cs_state_get()->cur_chan.mhz, a[2] == MISC_PAPRD_START ? 1u : 0u);
}

void phyrf_dbgcmd_CoexSemCrash(uint32_t n, const uint32_t *a)
{
    if (n == 2)
        MLOG("COEX_SEM_CRASH: value = %d", a[1]);
}

void phyrf_dbgcmd_ForcedRxGainMode(uint32_t n, const uint32_t *a)
{
    if (n == 3 && a[1] == 0)
        MLOG("FORCED_RX_GAIN_MODE: mode = %d", a[2]);
}

void phyrf_dbgcmd_RegDbQuery(uint32_t n, const uint32_t *a)
{
    if (n < 3 || phyrf_debug_CheckPhyId(a[1]) == 0)
        return;
    switch (a[2]) {
    case MISC_REGDB_SELECTED: {
        const phyrf_reg_tables *t = phyrf_regulatory_Tables();
        MLOG("REGDB_QUERY: regdb selected %d from board data %d countries %d domain pairs %d",
             t != nullptr ? 1u : 0u,
             t != nullptr ? t->from_board : 0u,
             t != nullptr ? t->n_countries : 0u,
             t != nullptr ? t->n_pairs : 0u);
        return;
    }
    case MISC_REGDB_CODE:
        if (n < 5 || a[3] > MISC_REGDB_KIND_PAIR) {
            MLOG("REGDB_QUERY: invalid code query, num_args %d", n);
            return;
        }
        MLOG("REGDB_QUERY: code type %d code 0x%x known %d", a[3], a[4], phyrf_regulatory_FindCode(a[4], a[3]));
        return;
    case MISC_REGDB_CURRENT: {
        uint32_t country = 0, pair = 0;
        phyrf_regulatory_Programmed(&country, &pair);
        MLOG("REGDB_QUERY: current country 0x%x domain pair 0x%x", country, pair);
        return;
    }
    default: MLOG("REGDB_QUERY: invalid query %d", a[2]); return;
    }
}

void phyrf_dbgcmd_SetTgtR2pTable(uint32_t n, const uint32_t *a)
{
    if (n != MISC_R2P_WORDS)
        return;
    const uint32_t status = hcaTrxCmd_11780(a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    MLOG("SETTGTR2PTABLE return status = %d\n", status);
}
