/*
 * Calibration control (phyrf_cal_v3.h): the alternate table index and the
 * channel class.
 */
#include "phy/phyrf/phyrf_cal_v3.h"

#include "phy/hca_HwComponent.h"
#include "phy/phyrf/phyrf_caldb_v3.h"
#include "phy/phyrf_bb.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_bdf_view.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_mc_paprd.h"
#include "phy/phyrf_reset.h"
#include "phy/phyrf_steps.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"

#define CALCTL_LOG_MODULE 3u
#define CALCTL_LOG_LEVEL 4u
#define CALCTL_FW_MODE_CAL 5u
#define CALCTL_PHY_MODE_320 30u

uint64_t phyrf_cal_class1ModeMask = (uint64_t)0x1u << 32 | 0x024212C0u;
uint8_t phyrf_cal_requestPending;
uint8_t phyrf_cal_disableByte;

namespace {

const wal_channel &cur_chan() { return phyrf_cs_state_get()->cur_chan; }

}  // namespace

uint32_t phyrf_cal_DetermineAltTblIdx(phyrf_phy_ctx *phy, uint32_t home)
{
    phyrf_reset_struct *rs = phyrf_reset_struct_get();
    phyrf_cal_requestPending = 1;
    WLAN_LOG(CALCTL_LOG_MODULE,
             CALCTL_LOG_LEVEL,
             "phyrf_cal_DetermineAltTblIdx: phyId %d current setting bHomeChan:%d  pResetStruct->cur_tbl_idx:%d, "
             "cur_tbl_freq[0]:%d cur_tbl_freq[1]:%d ",
             phy != nullptr ? phy->phy_id : 0u,
             home,
             rs->cur_tbl_idx,
             rs->cur_tbl_freq[0],
             rs->cur_tbl_freq[1]);
    const wal_channel &c = cur_chan();
    const uint16_t f1 = c.band_center_freq1;
    if (home == 0) {
        rs->cur_tbl_idx = 1;
    } else if (platform_get_fw_mode() == CALCTL_FW_MODE_CAL) {
        rs->cur_tbl_freq[0] = f1;
        rs->cur_tbl_idx = 0;
        return 0;
    } else {
        uint8_t idx;
        if (f1 == rs->cur_tbl_freq[0])
            idx = c.mhz == rs->home[1].primary ? 0 : 1;
        else if (f1 == rs->cur_tbl_freq[1])
            idx = 1;
        else
            idx = rs->cur_tbl_freq[0] != 0 ? 1 : 0;
        rs->cur_tbl_freq[idx] = f1;
        rs->cur_tbl_idx = idx;
        if (rs->cur_tbl_freq[1] != 0) {
            rs->cur_tbl_freq[1] = 0;
            rs->cur_tbl_idx = 0;
        }
    }
    WLAN_LOG(CALCTL_LOG_MODULE,
             CALCTL_LOG_LEVEL,
             "phyrf_cal_DetermineAltTblIdx: Updated settings pResetStruct->cur_tbl_idx:%d, cur_tbl_freq[0]:%d "
             "cur_tbl_freq[1]:%d ",
             rs->cur_tbl_idx,
             rs->cur_tbl_freq[0],
             rs->cur_tbl_freq[1]);
    return rs->cur_tbl_idx;
}

uint32_t phyrf_cal_GetChanClass(phyrf_phy_ctx *chanCtx)
{
    phyrf_LockCalMutex();
    const uint16_t f1 = cur_chan().band_center_freq1;
    const uint32_t mode = cur_chan().phy_mode;
    phyrf_UnlockCalMutex();
    const wal_channel &c = cur_chan();
    uint32_t cls;
    const uint64_t b = mode < 64 ? (uint64_t)1u << mode : 0u;
    if (mode == CALCTL_PHY_MODE_320)
        cls = 5;
    else if ((c.flags & 3u) != 0)
        cls = 0;
    else if (b & 0x8121093Fu)
        cls = 0;
    else if (b & phyrf_cal_class1ModeMask)
        cls = 1;
    else if (b & 0x04842400u)
        cls = 2;
    else if (b & 0x1818C000u)
        cls = phyrf_reset_BbResetCmd505_k8(chanCtx) != 0 ? 3u : 2u;
    else
        cls = 0;
    if (c.band_center_freq1 != f1 || c.phy_mode != mode)
        return PHYRF_CAL_CLASS_CHANGED;
    return cls;
}

uint32_t phyrf_cal_IsCalAllowed(phyrf_phy_ctx *chanCtx)
{
    (void)chanCtx;
    const uint32_t band = phyrf_bdf_BandOfFreq(cur_chan().mhz);
    const uint32_t at = band == PHYRF_BDF_BAND_2G ? PHYRF_BDF_CAL_ENABLE_2G : PHYRF_BDF_CAL_ENABLE_5G6G;
    return phyrf_bdf_rd8(phyrf_bdf_view_current(), band, at) != 0 && phyrf_cal_disableByte == 0 ? 1u : 0u;
}

/* ---- temperature recalibration ---- */

uint8_t phyrf_cal_cachedTemperature = PHYRF_TEMP_INVALID;
uint8_t phyrf_cal_tempCheck;
uint8_t phyrf_cal_recalPending;

namespace {

const phyrf_cal_temp_ops *g_temp_ops;

bool home_channel() { return (cur_chan().flags & PHYRF_RESET_F_HOME) != 0; }

}  // namespace

const phyrf_cal_temp_ops *phyrf_cal_temp_ops_register(const phyrf_cal_temp_ops *ops)
{
    const phyrf_cal_temp_ops *held = g_temp_ops;
    g_temp_ops = ops;
    return held;
}

uint32_t phyrf_GetCurTemperature(phyrf_phy_ctx *chanCtx)
{
    const int16_t t = readCurrentTemp(chanCtx);
    return t < 0 || t >= (int16_t)PHYRF_TEMP_INVALID ? PHYRF_TEMP_INVALID : (uint32_t)t;
}

namespace {
/* The summary record of the current channel in the database in use. */
uint32_t cur_entry()
{
    const wal_channel &c = cur_chan();
    uint32_t tpc = c.mhz, cls = 0;
    phyrf_caldb_GetTpcFreq(c.mhz, c.phy_mode, &tpc, &cls);
    return phyrf_caldb_FindEntry(tpc, cls);
}
/* The temperature of the last calibration: the database's record of the
 * channel, or the cached one without a database. */
uint32_t cal_temperature()
{
    return phyrf_caldb() != nullptr ? phyrf_caldb_CalTemperature(cur_entry()) : phyrf_cal_cachedTemperature;
}
}  // namespace

uint32_t phyrf_caldb_NeedTempRecal(phyrf_phy_ctx *chanCtx)
{
    const uint32_t t = phyrf_GetCurTemperature(chanCtx);
    const uint32_t ref = cal_temperature();
    if (t == PHYRF_TEMP_INVALID || ref >= PHYRF_TEMP_INVALID)
        return 0;
    const uint8_t d = (uint8_t)(t > ref ? t - ref : ref - t);
    const uint32_t thr = phyrf_bdf_GetHysteresis(chanCtx);
    return thr != 0 && d >= thr ? 1u : 0u;
}

void phyrf_caldb_StoreTemperature(phyrf_phy_ctx *chanCtx)
{
    const uint32_t t = phyrf_GetCurTemperature(chanCtx);
    if (t == PHYRF_TEMP_INVALID)
        return;
    if (phyrf_caldb() != nullptr) {
        phyrf_caldb_SetCalTemperature(cur_entry(), t);
    } else {
        WLAN_LOG(CALCTL_LOG_MODULE, CALCTL_LOG_LEVEL, " masterCalDbExist = 0x0, Caching temperature to reset struct");
        phyrf_cal_cachedTemperature = (uint8_t)t;
    }
}

void phyrf_cal_CacheTemperature(phyrf_phy_ctx *chanCtx)
{
    phyrf_step_note(PHYRF_STEP_CAL_CACHE_TEMP, hcaPtrWord(chanCtx), 0, 0);
    if (platform_get_fw_mode() != CALCTL_FW_MODE_CAL)
        phyrf_caldb_StoreTemperature(chanCtx);
    phyrf_cal_tempCheck = 0;
}

void phyrf_cal_StartTempRecalTimer(phyrf_phy_ctx *chanCtx)
{
    phyrf_step_note(PHYRF_STEP_CAL_TEMP_TIMER, hcaPtrWord(chanCtx), 0, 0);
    phyrf_reset_struct *rs = phyrf_reset_struct_get();
    if (chanCtx == nullptr || platform_get_fw_mode() == CALCTL_FW_MODE_CAL || !home_channel() || rs->homeTimerArmed)
        return;
    if (!cmnos_timer_is_armed(&rs->homeTimer))
        cmnos_timer_setfn(&rs->homeTimer, phyrf_cal_TempRecalTimer, chanCtx->phy_id);
    (void)cmnos_timer_disarm(&rs->homeTimer);
    cmnos_timer_arm(&rs->homeTimer, PHYRF_TEMP_RECAL_PERIOD_US, 1);
    rs->homeTimerArmed = 1;
}

void phyrf_cal_TempRecalTimer(cmnos_timer *timer, uint32_t phyId)
{
    (void)timer;
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(phyId);
    if (phy == nullptr) {
        WLAN_LOG(CALCTL_LOG_MODULE, CALCTL_LOG_LEVEL, "TEMPRECAL:: Phy not mapped to valid PhyId");
        return;
    }
    if (!home_channel()) {
        WLAN_LOG(CALCTL_LOG_MODULE,
                 CALCTL_LOG_LEVEL,
                 "Periodic TempRCal Timer not enabled for non-home channel, CurChan %d",
                 cur_chan().mhz);
        return;
    }
    const phyrf_cal_temp_ops *o = g_temp_ops;
    if (o == nullptr || !phyrf_cal_IsCalAllowed(phy) || phyrf_cal_recalPending || !phyrf_caldb_NeedTempRecal(phy))
        return;
    void *pdev = o->pdev_of != nullptr ? o->pdev_of(phyId) : nullptr;
    if (pdev == nullptr)
        return;
    o->pause_tx(pdev);
    (void)o->reset(pdev, PHYRF_CAL_RESET_TYPE, PHYRF_CAL_RESET_FLAGS, PHYRF_CAL_RESET_REASON);
    o->resume_tx(pdev);
}

void phyrf_cal_CheckTempRecal(phyrf_phy_ctx *chanCtx)
{
    if (phyrf_cal_tempCheck != 0)
        return;
    if (platform_get_fw_mode() == 0 && !home_channel())
        return;
    phyrf_cal_tempCheck = (uint8_t)phyrf_caldb_NeedTempRecal(chanCtx);
    if (phyrf_cal_tempCheck)
        phyrf_reset_struct_get()->tempReCalCnt++;
}
