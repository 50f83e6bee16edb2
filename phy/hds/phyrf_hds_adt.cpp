/*
 * The API-level (ADT) profiles: named requests of the PHY/RF layer, the
 * WAL receive path, the WHAL capture control and the exit handler run as
 * a profile id with a parameter record.
 *
 * A run counts itself, skips a PHY that is not active in the current RF
 * mode, logs its start (not for the counter profiles 23 to 25), its record
 * while bit 26 of the debug-log mask is set, and runs the profile's list:
 * every shipped row has rerun mask -1 and so always runs.  ADT runs are
 * not timed and do not consult the sequence editor.  Callers run on their
 * own threads; only settings 8 and 39 take the PHY/RF calibration mutex.
 *
 * The settings reach the component objects through command frames and the
 * spectral instances through the PHY/RF spectral module (instance p is its
 * scan mode p), with the per-PHY handle words and configuration records
 * kept here.
 */
#include <cstring>

#include "phy/hca_HwComponent.h"
#include "phy/phyrf_ani.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hds.h"
#include "phy/phyrf_hds_engine.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_rtt.h"
#include "phy/phyrf_spectral.h"
#include "phy/phyrf_steps.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"

#define HDS_LOG_MODULE 3u
#define HDS_LOG_LEVEL 4u
#define ADT_SPECTRAL_INSTANCES 2u
#define ADT_SPECTRAL_CFG_BYTES 64u

hdsSetting phyrf_hds_adtSettings[HDS_NUM_ADT_SETTINGS];
hdsProfile phyrf_hds_adtProfiles[HDS_NUM_ADT_PROFILES];
hdsAdtOp phyrf_hds_adtPreHooks[HDS_NUM_ADT_SETTINGS];
hdsAdtOp phyrf_hds_adtPostHooks[HDS_NUM_ADT_SETTINGS];
hdsAdtOp phyrf_hds_adtOverrides[HDS_NUM_ADT_PROFILES];

/* The PHY's spectral state the ADT settings keep. */
struct adt_spectral_state {
    uint8_t enabled;
    uint8_t started;
    uint32_t handle[ADT_SPECTRAL_INSTANCES];
    uint8_t cfg[ADT_SPECTRAL_INSTANCES][ADT_SPECTRAL_CFG_BYTES]; /* current, saved */
};
adt_spectral_state phyrf_hds_spectral;
/* The open-loop power control's temperature compensation switch. */
uint8_t phyrf_hds_olpcTempComp;

namespace {

uint32_t le32(const uint8_t *p, uint32_t at)
{
    return p[at] | ((uint32_t)p[at + 1] << 8) | ((uint32_t)p[at + 2] << 16) | ((uint32_t)p[at + 3] << 24);
}
uint32_t le16(const uint8_t *p, uint32_t at) { return p[at] | ((uint32_t)p[at + 1] << 8); }

bool verbose() { return (phyrf_dbgLogMask & HDS_DBG_VERBOSE) != 0; }

/* The ANI settings 0 to 3, 6 and 7 and the temperature compensation
 * switches 89 and 90 do nothing (and answer 1) until the platform has
 * started. */
bool started() { return phyrf_platform_started() != 0; }

/* Parameter byte 0: the spectral instance of settings 8 to 10 and 24 to
 * 27; an instance the state does not hold is refused. */
bool instance_of(const void *params, uint32_t *p)
{
    *p = params != nullptr ? *static_cast<const uint8_t *>(params) : 0u;
    if (*p < ADT_SPECTRAL_INSTANCES)
        return true;
    WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS ADT invalid spectral instance %d", *p);
    return false;
}

uint32_t bb(uint32_t id, phyrf_phy_ctx *c, uint32_t a1, uint32_t a2)
{
    uint32_t w[3] = {hcaPtrWord(c), a1, a2};
    return hcaBbSend(id, w, 3);
}

/* The spectral instance steps: instance p is the spectral scan mode p of
 * the PHY/RF spectral module; its handle word is 1 while started. */
void spectral_start(phyrf_phy_ctx *c, uint32_t p, const uint8_t *cfg)
{
    (void)cfg;
    phyrf_spectral_trigger(c, p);
    phyrf_hds_spectral.handle[p] = 1;
}
void spectral_config(uint32_t p, const uint8_t *cfg)
{
    if (p != 0)
        memcpy(phyrf_hds_spectral.cfg[p], cfg, ADT_SPECTRAL_CFG_BYTES);
}
void spectral_stop(phyrf_phy_ctx *c, uint32_t p)
{
    phyrf_spectral_stop(c, p);
    phyrf_hds_spectral.handle[p] = 0;
}

uint32_t op_ani_configure(phyrf_phy_ctx *c, void *, uint32_t)
{
    if (started())
        phyrf_ani_Configure(c);
    return 1;
}
uint32_t op_ani_hw_on(phyrf_phy_ctx *c, void *, uint32_t)
{
    if (started())
        phyrf_ani_HwOn(c);
    return 1;
}
uint32_t op_ani_hw_off(phyrf_phy_ctx *c, void *, uint32_t)
{
    if (started())
        phyrf_ani_HwOff(c);
    return 1;
}
uint32_t op_ani_restore(phyrf_phy_ctx *c, void *, uint32_t)
{
    if (started())
        phyrf_ani_RestoreLevel(c, phyrf_cs_state_get()->cur_chan.mhz);
    return 1;
}
uint32_t op_ani_start_timer(phyrf_phy_ctx *c, void *, uint32_t)
{
    phyrf_ani_StartTimer(c);
    return 1;
}
uint32_t op_ani_stop_timer(phyrf_phy_ctx *c, void *, uint32_t)
{
    phyrf_ani_StopTimer(c);
    return 1;
}
uint32_t op_ani_enable(phyrf_phy_ctx *c, void *, uint32_t)
{
    if (started())
        phyrf_ani_Enable(c, 1);
    return 1;
}
uint32_t op_ani_disable(phyrf_phy_ctx *c, void *, uint32_t)
{
    if (started())
        phyrf_ani_Enable(c, 0);
    return 1;
}
uint32_t op_spectral_get(phyrf_phy_ctx *c, void *params, uint32_t)
{
    uint32_t p;
    if (!instance_of(params, &p))
        return 0;
    phyrf_LockCalMutex();
    uint32_t h = bb(0x546, c, p, 0);
    if (h == 255)
        h = bb(0xB04, c, p, 0);
    phyrf_hds_spectral.handle[p] = h;
    phyrf_UnlockCalMutex();
    return 1;
}
uint32_t op_spectral_start(phyrf_phy_ctx *c, void *params, uint32_t)
{
    uint32_t p;
    if (!instance_of(params, &p))
        return 0;
    if (phyrf_hds_spectral.handle[p] == 0)
        spectral_start(c, p, phyrf_hds_spectral.cfg[p]);
    return 1;
}
uint32_t op_spectral_config(phyrf_phy_ctx *, void *params, uint32_t)
{
    uint32_t p;
    if (!instance_of(params, &p))
        return 0;
    if (phyrf_hds_spectral.handle[p] == 0)
        spectral_config(p, phyrf_hds_spectral.cfg[0]);
    return 1;
}
uint32_t op_spectral_stop(phyrf_phy_ctx *c, void *params, uint32_t)
{
    uint32_t p;
    if (!instance_of(params, &p))
        return 0;
    if (phyrf_hds_spectral.handle[p] == 1)
        spectral_stop(c, p);
    return 1;
}
uint32_t op_spectral_cmd(phyrf_phy_ctx *c, void *params, uint32_t)
{
    uint32_t p;
    if (!instance_of(params, &p))
        return 0;
    phyrf_spectral_trigger(c, p);
    return 1;
}
uint32_t op_spectral_b05(phyrf_phy_ctx *c, void *params, uint32_t)
{
    uint32_t p;
    if (!instance_of(params, &p))
        return 0;
    (void)bb(0xB05, c, p, 1);
    return 1;
}
/* Settings 19 and 21 (phy mode, operating mode records): the ranging
 * selector with selector 0, the one-byte capture record (0x304). */
uint32_t op_rtt_mode(phyrf_phy_ctx *c, void *params, uint32_t)
{
    hcaBbCmdSel_rtt_305(c, static_cast<const uint8_t *>(params), 0);
    return 1;
}
/* Setting 23 (counter type record): rtt command 0x303. */
uint32_t op_rtt_counter(phyrf_phy_ctx *c, void *params, uint32_t)
{
    (void)bb(0x303, c, hcaPtrWord(params), 1);
    return 1;
}
uint32_t op_rtt_cfg(phyrf_phy_ctx *c, void *params, uint32_t extra)
{
    if (params == nullptr)
        return 1;
    const uint8_t *r = static_cast<const uint8_t *>(params);
    uint8_t rec[4] = {(uint8_t)((r[0] & 1u) | ((r[1] & 1u) << 1) | ((r[5] & 1u) << 2)), r[2], r[3], r[4]};
    /* Selector 0 of the 0x302 family: the RTT INI record. */
    const uint32_t ans = bb(0x302, c, hcaPtrWord(rec), 0);
    if (uint8_t *out = hcaWordPtr<uint8_t>(extra))
        *out = (uint8_t)ans;
    return 1;
}
uint32_t op_ani_level(phyrf_phy_ctx *c, void *params, uint32_t)
{
    if (params == nullptr)
        return 0;
    if (c == nullptr)
        return 1;
    const uint32_t level = le32(static_cast<const uint8_t *>(params), 0);
    WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "YMV_ANI Level= %d", level);
    (void)bb(0x10A, c, level, 0);
    return 1;
}
uint32_t op_agile(phyrf_phy_ctx *, void *, uint32_t)
{
    if (verbose())
        WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS ADT Agile not supported");
    return 1;
}
uint32_t op_spectral_cfg_save(phyrf_phy_ctx *c, void *params, uint32_t)
{
    if (params == nullptr)
        return 1;
    const uint8_t *r = static_cast<const uint8_t *>(params);
    if (le32(r, 8) & 1u)
        (void)bb(0xB02, c, hcaPtrWord(phyrf_hds_spectral.cfg[0]), 0);
    if ((le32(r, 4) & 1u) || (le32(r, 8) & 1u))
        memcpy(phyrf_hds_spectral.cfg[1], phyrf_hds_spectral.cfg[0], ADT_SPECTRAL_CFG_BYTES);
    return 1;
}
uint32_t op_spectral_resume(phyrf_phy_ctx *c, void *, uint32_t)
{
    adt_spectral_state &s = phyrf_hds_spectral;
    if ((s.enabled && s.handle[0] == 0) || (!s.enabled && s.started))
        spectral_start(c, 0, s.cfg[1]);
    return 1;
}
uint32_t op_spectral_restart(phyrf_phy_ctx *c, void *, uint32_t)
{
    adt_spectral_state &s = phyrf_hds_spectral;
    if (!s.enabled)
        return 1;
    s.started = 1;
    phyrf_LockCalMutex();
    s.handle[0] = bb(0xB04, c, 0, 0);
    phyrf_UnlockCalMutex();
    return 1;
}
uint32_t op_spectral_reconfig(phyrf_phy_ctx *, void *, uint32_t)
{
    if (phyrf_hds_spectral.enabled && phyrf_hds_spectral.handle[0] == 0)
        spectral_config(0, phyrf_hds_spectral.cfg[0]);
    return 1;
}
uint32_t op_spectral_cmd0(phyrf_phy_ctx *c, void *, uint32_t)
{
    if (phyrf_hds_spectral.enabled)
        phyrf_spectral_trigger(c, 0);
    return 1;
}
uint32_t op_dfs_on(phyrf_phy_ctx *c, void *, uint32_t) { return (void)bb(0x1509, c, 1, 0), 1u; }
uint32_t op_dfs_off(phyrf_phy_ctx *c, void *, uint32_t) { return (void)bb(0x1509, c, 0, 0), 1u; }
uint32_t op_none(phyrf_phy_ctx *, void *, uint32_t) { return 1; }
uint32_t op_olpc_on(phyrf_phy_ctx *, void *, uint32_t)
{
    if (started())
        phyrf_hds_olpcTempComp = 1;
    return 1;
}
uint32_t op_olpc_off(phyrf_phy_ctx *, void *, uint32_t)
{
    if (started())
        phyrf_hds_olpcTempComp = 0;
    return 1;
}
uint32_t op_glut_info(phyrf_phy_ctx *c, void *, uint32_t)
{
    WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS ADT AdtGetTpcGlutInfo");
    uint32_t w = hcaPtrWord(c);
    (void)hcaBbSend(0x539, &w, 1);
    return 1;
}

struct adt_op_row {
    uint8_t id;
    hdsAdtOp op;
};
const adt_op_row k_ops[] = {
    {0, op_ani_configure},
    {1, op_ani_hw_on},
    {2, op_ani_hw_off},
    {3, op_ani_restore},
    {4, op_ani_start_timer},
    {5, op_ani_stop_timer},
    {6, op_ani_enable},
    {7, op_ani_disable},
    {8, op_spectral_get},
    {9, op_spectral_start},
    {10, op_spectral_config},
    {19, op_rtt_mode},
    {21, op_rtt_mode},
    {23, op_rtt_counter},
    {24, op_spectral_stop},
    {25, op_none},
    {26, op_spectral_cmd},
    {27, op_spectral_b05},
    {28, op_none},
    {29, op_rtt_cfg},
    {30, op_ani_level},
    {31, op_agile},
    {32, op_spectral_cfg_save},
    {33, op_agile},
    {34, op_spectral_resume},
    {35, op_agile},
    {36, op_agile},
    {37, op_agile},
    {38, op_agile},
    {39, op_spectral_restart},
    {40, op_spectral_reconfig},
    {41, op_none},
    {42, op_spectral_cmd0},
    {43, op_dfs_on},
    {44, op_dfs_off},
    {89, op_olpc_on},
    {90, op_olpc_off},
    {94, op_glut_info},
};

const uint8_t k_empty[] = {HDS_SEQ_END};
const uint8_t k_p0[] = {7, 90, HDS_SEQ_END};
const uint8_t k_p4[] = {6, HDS_SEQ_END};
const uint8_t k_p5[] = {7, HDS_SEQ_END};
const uint8_t k_p6[] = {8, 9, 10, HDS_SEQ_END};
const uint8_t k_p7[] = {19, HDS_SEQ_END};
const uint8_t k_p8[] = {21, HDS_SEQ_END};
const uint8_t k_p9[] = {8, 24, HDS_SEQ_END};
const uint8_t k_p10[] = {25, 26, HDS_SEQ_END};
const uint8_t k_p11[] = {27, 28, HDS_SEQ_END};
const uint8_t k_p12[] = {29, HDS_SEQ_END};
const uint8_t k_p13[] = {31, 32, 33, 34, 35, 33, 36, 37, 38, 39, 34, 40, 41, 42, HDS_SEQ_END};
const uint8_t k_p34[] = {23, HDS_SEQ_END};
const uint8_t k_p39[] = {6, 89, HDS_SEQ_END};
const uint8_t k_p57[] = {88, HDS_SEQ_END};
const uint8_t k_p59[] = {94, HDS_SEQ_END};

const uint8_t *default_list(uint32_t p)
{
    switch (p) {
    case 0: return k_p0;
    case 4: return k_p4;
    case 5: return k_p5;
    case 6: return k_p6;
    case 7: return k_p7;
    case 8: return k_p8;
    case 9: return k_p9;
    case 10: return k_p10;
    case 11: return k_p11;
    case 12: return k_p12;
    case 13: return k_p13;
    case 34: return k_p34;
    case 39: return k_p39;
    case 57: return k_p57;
    case 59: return k_p59;
    default: return k_empty;
    }
}

void log_params(uint32_t profile, const void *params)
{
    const uint8_t *r = static_cast<const uint8_t *>(params);
    switch (profile) {
    case 14:
    case 15:
    case 16:
    case 18:
    case 25:
    case 26:
    case 38:
    case 39: WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS ADT No parameters"); return;
    default: break;
    }
    if (r == nullptr)
        return;
    switch (profile) {
    case 6:
    case 9:
    case 10:
    case 11: WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS ADT scanMode %d", r[0]); break;
    case 7:
    case 8:
    case 34: {
        const uint32_t f = le16(r, 0);
        WLAN_LOG(HDS_LOG_MODULE,
                 HDS_LOG_LEVEL,
                 "HDS ADT enableCfr %u enableCfrPerFrame %u enableCir %u enableCirPerFrame %u enableChanCap %u",
                 f & 1u,
                 (f >> 1) & 1u,
                 (f >> 2) & 1u,
                 (f >> 3) & 1u,
                 (f >> 4) & 1u);
        break;
    }
    case 12:
        WLAN_LOG(HDS_LOG_MODULE,
                 HDS_LOG_LEVEL,
                 "HDS ADT enaRttPerBurst %d enaRttPerFrame %d enaContChanCapture %d enaFixedStrChain %d "
                 "fixedStrChainIdx %d fixedStrChainIdxExt80 %d",
                 r[0],
                 r[1],
                 r[5],
                 r[2],
                 r[3],
                 r[4]);
        break;
    case 13:
        WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS ADT resetFlags %d resetCause %d", le32(r, 4), le32(r, 8));
        break;
    case 17: WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS ADT ocl_flag %d", r[0] | (r[1] << 2)); break;
    case 19: WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS ADT phymode %u", r[0]); break;
    case 20: WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS ADT chain_mask %u", le16(r, 0)); break;
    case 21: WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS ADT opMode %d operation %d", r[0], r[1]); break;
    case 22:
    case 28: WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS ADT value %u", le32(r, 0)); break;
    case 23: WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS ADT counter_type %u", r[0]); break;
    case 24:
        WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS ADT counter %u counter_value %u", le32(r, 0), le32(r, 4));
        break;
    case 27: WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS ADT setLpl %d", r[0]); break;
    case 29: WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS ADT enableRfaToggling %d", le32(r, 0)); break;
    case 30: WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS ADT tile_num %d power_off %d", le32(r, 0), le32(r, 4)); break;
    case 31: WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS ADT hwMode %d", le32(r, 0)); break;
    case 32:
        WLAN_LOG(HDS_LOG_MODULE,
                 HDS_LOG_LEVEL,
                 "HDS ADT flag %u maxNumTxOps %u msdTimerInus %u msdSwitchBackTimerInus %u ccaThrDbm %d",
                 le32(r, 0),
                 le32(r, 4),
                 le32(r, 8),
                 le32(r, 12),
                 le32(r, 16));
        break;
    case 33: WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS ADT forceXlnaOff %d", le32(r, 0)); break;
    case 35:
    case 36:
    case 40:
        WLAN_LOG(HDS_LOG_MODULE,
                 HDS_LOG_LEVEL,
                 "HDS ADT step %u scale %u gpio10 %u gpio11 %u wlStatusClrSel %u wlStatusSetSel %u wlStatusVal %u "
                 "wlan2lteEn %u lte2wlanEn %u",
                 le16(r, 0),
                 r[2],
                 r[3],
                 r[4],
                 r[5],
                 r[6],
                 r[7],
                 r[8],
                 r[9]);
        WLAN_LOG(HDS_LOG_MODULE,
                 HDS_LOG_LEVEL,
                 "HDS ADT intEn %u baudrate %u enableStatusCheck %u",
                 r[10],
                 le32(r, 12),
                 le16(r, 16));
        break;
    case 37: WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS ADT module %u", r[0]); break;
    default: break;
    }
}

}  // namespace

void hds_adt_attach(void)
{
    for (uint32_t i = 0; i < HDS_NUM_ADT_SETTINGS; i++) {
        phyrf_hds_adtSettings[i] = hdsSetting{nullptr, -1, 0, 0};
        phyrf_hds_adtPreHooks[i] = nullptr;
        phyrf_hds_adtPostHooks[i] = nullptr;
    }
    for (const adt_op_row &r : k_ops)
        phyrf_hds_adtSettings[r.id].handler = reinterpret_cast<void *>(r.op);
    for (uint32_t p = 0; p < HDS_NUM_ADT_PROFILES; p++) {
        phyrf_hds_adtProfiles[p] = hdsProfile{default_list(p), 0, {}};
        phyrf_hds_adtOverrides[p] = nullptr;
    }
    phyrf_hds_spectral = adt_spectral_state{};
}

void phyrf_hds_AdtRun(phyrf_phy_ctx *chanCtx, uint32_t profile, void *params, uint32_t extra)
{
    phyrf_hds_runRecord.adtProfileCounter++;
    if (profile >= HDS_NUM_ADT_PROFILES) {
        cmnos_error_trace_record();
        WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "ADT Profile %d is not a profile", profile);
        return;
    }
    if (!phyrf_IsCalProfileBitSet(phyrf_GetPhyCtx(0), 0)) {
        WLAN_LOG(HDS_LOG_MODULE,
                 HDS_LOG_LEVEL,
                 "Skipping ADT Profile since call is on inactive PHY - PHYID:%d, Profile:%d",
                 0u,
                 profile);
        return;
    }
    if (profile < 23 || profile > 25)
        WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "ADT Profile Start - PHYID:%d, Profile:%d", 0u, profile);
    if (verbose())
        log_params(profile, params);
    const hdsProfile &row = phyrf_hds_adtProfiles[profile];
    if (row.overrideOn && phyrf_hds_adtOverrides[profile] != nullptr) {
        (void)phyrf_hds_adtOverrides[profile](chanCtx, params, extra);
    } else if (row.sequence != nullptr) {
        for (const uint8_t *s = row.sequence; *s != HDS_SEQ_END; s++) {
            if (*s >= HDS_NUM_ADT_SETTINGS)
                continue;
            hdsSetting &set = phyrf_hds_adtSettings[*s];
            if (set.rerunMask != -1 && set.ranOnce != 0)
                continue;
            if (set.hooksOn && phyrf_hds_adtPreHooks[*s] != nullptr)
                (void)phyrf_hds_adtPreHooks[*s](chanCtx, params, extra);
            hdsAdtOp op = reinterpret_cast<hdsAdtOp>(set.handler);
            if (op == nullptr) {
                WLAN_LOG(HDS_LOG_MODULE,
                         HDS_LOG_LEVEL,
                         "HDS_SEQ_EDITOR: Profile %u has NULL pointer at setting %u",
                         profile,
                         *s);
                continue;
            }
            const uint32_t status = op(chanCtx, params, extra);
            set.ranOnce = 1;
            if (verbose())
                WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "ADT - SEQ ID %d", *s);
            if (set.hooksOn && phyrf_hds_adtPostHooks[*s] != nullptr)
                (void)phyrf_hds_adtPostHooks[*s](chanCtx, params, extra);
            if (status == HDS_STATUS_STOP)
                break;
        }
    }
    WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "ADT Profile End");
}
